// The once-a-second "Timer" external event.
//
// Each Timer belongs to one component object and reports to the sink it
// was started with, that object's connection: two objects' timers never mix
// their events, and stopping one leaves the others ticking. Ticks run on
// worker threads (services never see the host's types; the component
// adapts its connection to TimerEventSink); the sink must accept events
// from there and must not wait in them for the host's thread, because
// stopping a timer waits for a tick that is reporting.
//
// Lifetimes: a Timer is used on the host's thread, or from inside one of
// its own ticks (a host that reacts to the event at once). Stop, Start and
// the destructor end the timer's ticks and wait for one in progress on
// another thread; once they return no tick of it touches the sink it had
// again. Called from inside a tick, they cannot wait for that tick: it
// goes on until its ExternalEvent returns and touches nothing after it.
// Unloading the library cancels whatever timers still run before its code
// goes (see platform/timer_queue.h).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/timer_queue.h"

namespace corvane::services {

// Where a timer's events go. Called on the timer's worker threads.
class TimerEventSink {
 public:
  virtual void ExternalEvent(std::u16string_view source,
                             std::u16string_view message,
                             std::u16string_view data) noexcept = 0;

 protected:
  TimerEventSink() = default;
  TimerEventSink(const TimerEventSink&) = default;
  TimerEventSink& operator=(const TimerEventSink&) = default;
  ~TimerEventSink() = default;
};

// The event's data: whole seconds since 1970-01-01 00:00 UTC in decimal,
// zero-filled to 65 units (at most 20 digits, so always terminated).
using TimerEventData = std::array<char16_t, 65>;
TimerEventData FormatTimerEventData(std::uint64_t seconds) noexcept;

// Whole seconds since 1970-01-01 00:00 UTC; 0 for earlier times.
std::uint64_t SecondsSinceEpoch(
    std::chrono::system_clock::time_point time) noexcept;

// One tick: sends `sink` ExternalEvent("ComponentNative", "Timer", the
// digits of the data for `now`). Null does nothing.
void ReportTick(TimerEventSink* sink,
                std::chrono::system_clock::time_point now) noexcept;

class Timer {
 public:
  static constexpr std::chrono::milliseconds kPeriod{1000};

  // `period` is both the first delay and the interval; tests shorten it.
  explicit Timer(std::chrono::milliseconds period = kPeriod) noexcept
      : period_(period) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer() { Stop(); }

  // StartTimer: stops the ticks that run, then starts ticks reporting to
  // `sink`, the first one period from now. Returns whether they now
  // run: false when the system refuses a queue or a timer.
  bool Start(TimerEventSink* sink) noexcept;

  // StopTimer and Done: the ticks end (see the lifetimes above). Stopping
  // a stopped timer does nothing.
  void Stop() noexcept;

  bool IsRunning() const noexcept { return queue_ != nullptr; }

 private:
  static void OnTick(void* timer) noexcept;

  std::chrono::milliseconds period_;
  std::unique_ptr<platform::TimerQueue> queue_;
  // Written while no tick runs, read by ticks.
  std::atomic<TimerEventSink*> sink_{nullptr};
};

}  // namespace corvane::services
