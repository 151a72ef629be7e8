/*
 * Fixes the timer period at compile time: the build's macro, else the timer service's constant.
 */
#include "component/module_state.h"

#include "services/timer_events.h"

namespace corvane {

std::chrono::milliseconds TimerPeriod() noexcept {
#if defined(CORVANE_TIMER_PERIOD_MS)
  return std::chrono::milliseconds(CORVANE_TIMER_PERIOD_MS);
#else
  return services::Timer::kPeriod;
#endif
}

}  // namespace corvane
