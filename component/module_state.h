// State shared by every component object of one loaded library. The host
// reads and writes it on its own thread only.
#pragma once

#include "host/types.h"

namespace corvane {

// "Corvane" with its terminator, built when the library is loaded and
// released when it is unloaded.
const WCHAR_T* ClassNamesText();

// The capability level the host last reported; eAppCapabilitiesInvalid
// until it reports one.
AppCapabilities PlatformCapabilities();
void SetPlatformCapabilitiesLevel(AppCapabilities level);

}  // namespace corvane
