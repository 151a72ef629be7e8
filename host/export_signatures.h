// The signatures of the four functions a component library exports by
// name, as the host resolves them. Each is a plain C function with no name
// decoration.
#pragma once

#include "component_base.h"
#include "types.h"

extern "C" {
using GetClassObjectFn = long (*)(const WCHAR_T* name, IComponentBase** slot);
using DestroyObjectFn = long (*)(IComponentBase** slot);
using GetClassNamesFn = const WCHAR_T* (*)();
using SetPlatformCapabilitiesFn = AppCapabilities (*)(AppCapabilities level);
}
