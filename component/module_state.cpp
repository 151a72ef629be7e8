#include "component/module_state.h"

#include "component/class_name.h"

namespace corvane {

namespace {

AppCapabilities platformCapabilities = eAppCapabilitiesInvalid;

}  // namespace

const WCHAR_T* ClassNamesText() noexcept { return kClassName; }

AppCapabilities PlatformCapabilities() noexcept { return platformCapabilities; }

void SetPlatformCapabilitiesLevel(AppCapabilities level) noexcept {
  platformCapabilities = level;
}

}  // namespace corvane
