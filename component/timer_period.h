// The period of the objects' "Timer" events.
#pragma once

#include <chrono>

namespace corvane {

// A second in the shipped library. A test build of the library sets a
// shorter one (CORVANE_TIMER_PERIOD_MS), so that its timer tests do not
// wait for seconds of real time; nothing the host sees can change it.
std::chrono::milliseconds TimerPeriod() noexcept;

}  // namespace corvane
