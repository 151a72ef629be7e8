// What every component object of one loaded library shares: the name of
// its one class, the period of its timer and the capability level the host
// reported. The host reads and writes the level on its own thread only.
#pragma once

#include <chrono>

#include "host/types.h"

namespace corvane {

// The class GetClassNames lists and the extension name the object
// registers as.
inline constexpr char16_t kClassName[] = u"Corvane";

// The capability level the host last reported; eAppCapabilitiesInvalid
// until it reports one.
AppCapabilities PlatformCapabilities() noexcept;
void SetPlatformCapabilitiesLevel(AppCapabilities level) noexcept;

// The period of the objects' "Timer" events: a second in the shipped
// library. A test build of the library sets a shorter one
// (CORVANE_TIMER_PERIOD_MS, in timer_period.cpp, which each library
// compiles), so that its timer tests do not wait for seconds of real time;
// nothing the host sees can change it.
std::chrono::milliseconds TimerPeriod() noexcept;

}  // namespace corvane
