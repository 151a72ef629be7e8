// What every component object of one loaded library shares: the name of
// its one class, and the capability level the host reported. The host
// reads and writes the level on its own thread only.
#pragma once

#include "host/types.h"

namespace corvane {

// The class GetClassNames lists and the extension name the object
// registers as.
inline constexpr char16_t kClassName[] = u"Corvane";

// The capability level the host last reported; eAppCapabilitiesInvalid
// until it reports one.
AppCapabilities PlatformCapabilities() noexcept;
void SetPlatformCapabilitiesLevel(AppCapabilities level) noexcept;

}  // namespace corvane
