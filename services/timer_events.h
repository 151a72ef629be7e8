// The once-a-second "Timer" external event.
//
// Every running timer of the library reports to one module-wide connection,
// `timerEventSink`: starting a timer makes its connection the sink of all
// of them, stopping one silences all of them. Ticks run on worker threads
// (services never see the host's value records); the connection must accept
// ExternalEvent from there and must not wait in it for the host's thread,
// because stopping a timer or destroying its owner waits for a tick that is
// reporting.
//
// Lifetimes: a Timer belongs to one component object and is used on the
// host's thread, or from inside a tick (a host that reacts to the event at
// once). Its destructor stops its ticks and, if the sink is the connection
// it started with, clears the sink and waits until no tick on another
// thread is still reporting to that connection; after that no tick touches
// the connection again. Unloading the library cancels whatever timers still
// run before its code goes (see platform/timer_queue.h).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "host/connection.h"
#include "host/types.h"
#include "platform/timer_queue.h"

namespace corvane::services {

// The connection ticks report to; null when no tick should report. Read on
// tick threads, written on the host's thread.
extern std::atomic<IAddInDefBase*> timerEventSink;

// The event's data: whole seconds since 1970-01-01 00:00 UTC in decimal,
// zero-filled to 65 units (at most 20 digits, so always terminated).
using TimerEventData = std::array<WCHAR_T, 65>;
TimerEventData FormatTimerEventData(std::uint64_t seconds) noexcept;

// Whole seconds since 1970-01-01 00:00 UTC; 0 for earlier times.
std::uint64_t SecondsSinceEpoch(
    std::chrono::system_clock::time_point time) noexcept;

// One tick: if there is a sink, sends it ExternalEvent("ComponentNative",
// "Timer", data for `now`). The sink is read when the tick starts and again
// when it reports; null at either read means no event.
void ReportTick(std::chrono::system_clock::time_point now) noexcept;

// The timer callback: ReportTick with the current time. `unused` is ignored.
void OnTimerTick(void* unused) noexcept;

// Clears the sink if it is `connection`, then waits until no tick on
// another thread is still reporting to `connection`. Null does nothing.
void DetachTimerEventSink(IAddInDefBase* connection) noexcept;

class Timer {
 public:
  static constexpr std::chrono::milliseconds kPeriod{1000};

  // `period` is both the first delay and the interval; tests shorten it.
  explicit Timer(std::chrono::milliseconds period = kPeriod) noexcept
      : period_(period) {}
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;
  ~Timer();

  // StartTimer: stops this timer's ticks if they run (waiting for one in
  // progress), makes `connection` the sink of every tick, and starts ticks,
  // the first one period from now. Returns whether ticks now run: false
  // when the system refuses a timer, the sink being set all the same.
  bool Start(IAddInDefBase* connection) noexcept;

  // StopTimer: Cancel(), then the sink is null.
  void Stop() noexcept;

  // Done: this timer's ticks end (waiting for one in progress unless called
  // from inside it); the sink is left as it is.
  void Cancel() noexcept;

  bool IsRunning() const noexcept { return queue_ != nullptr; }

 private:
  std::chrono::milliseconds period_;
  std::unique_ptr<platform::TimerQueue> queue_;
  IAddInDefBase* connection_ = nullptr;  // the sink this timer last set
};

}  // namespace corvane::services
