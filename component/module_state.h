// State shared by every component object of one loaded library. The host
// reads and writes it on its own thread only.
#pragma once

#include "host/types.h"

namespace corvane {

// The capability level the host last reported; eAppCapabilitiesInvalid
// until it reports one.
AppCapabilities PlatformCapabilities() noexcept;
void SetPlatformCapabilitiesLevel(AppCapabilities level) noexcept;

}  // namespace corvane
