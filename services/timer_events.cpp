#include "services/timer_events.h"

namespace corvane::services {

TimerEventData FormatTimerEventData(std::uint64_t seconds) noexcept {
  TimerEventData data{};
  char16_t digits[20];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + seconds % 10);
    seconds /= 10;
  } while (seconds != 0);
  for (std::size_t i = 0; i < count; ++i) {
    data[i] = digits[count - 1 - i];
  }
  return data;
}

std::uint64_t SecondsSinceEpoch(
    std::chrono::system_clock::time_point time) noexcept {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch())
          .count();
  return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

void ReportTick(TimerEventSink* sink,
                std::chrono::system_clock::time_point now) noexcept {
  if (sink == nullptr) {
    return;
  }
  const TimerEventData data = FormatTimerEventData(SecondsSinceEpoch(now));
  sink->ExternalEvent(u"ComponentNative", u"Timer", data.data());
}

void Timer::OnTick(void* timer) noexcept {
  // The host may destroy the timer from inside the event, so nothing of it
  // is read after this.
  TimerEventSink* sink = static_cast<Timer*>(timer)->sink_.load();
  ReportTick(sink, std::chrono::system_clock::now());
}

bool Timer::Start(TimerEventSink* sink) noexcept {
  Stop();
  sink_.store(sink);
  // Stored before the timer is added, so a tick that stops it finds it.
  queue_ = platform::TimerQueue::Create();
  if (queue_ == nullptr) {
    return false;
  }
  if (!queue_->AddTimer(OnTick, this, period_, period_)) {
    queue_.reset();
    return false;
  }
  return true;
}

void Timer::Stop() noexcept { queue_.reset(); }

}  // namespace corvane::services
