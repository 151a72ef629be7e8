// A queue of periodic timers whose callbacks run on worker threads.
//
// Windows: the system's timer queues; callbacks run on the system thread
// pool (WT_EXECUTEDEFAULT). POSIX: one worker thread per queue runs the
// callbacks of all its timers, one at a time.
//
// Schedule: a timer's first callback comes `due` after AddTimer, then one
// every `period` on a fixed schedule: tick k is due at start + k x period,
// however long the callbacks take. A callback that overruns the next tick
// delays it; the ticks it overran completely are dropped, not bunched, and
// the schedule does not shift (see NextDeadline).
//
// Deleting a queue (destroying the object) cancels all its timers. Once the
// destructor returns, no callback of the queue is running and none will
// start. The one exception is a queue destroyed from inside one of its own
// callbacks: that callback cannot be waited for, so it goes on until it
// returns, while no other callback of the queue runs or starts once the
// destructor has returned.
//
// Library unload: queues still alive when the library's static objects are
// destroyed are cancelled first, with the same guarantee; their objects do
// nothing when destroyed afterwards. On Windows this runs under the loader
// lock and waits only for the timers' own callbacks, never for a thread to
// end; at process exit (other threads already gone) nothing is waited for.
//
// Threads: an object has one owner at a time; its operations may be called
// from any thread, inside callbacks included. Callbacks are not serialised
// against the owner: whatever they share with it needs its own guard.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>

namespace corvane::platform {

// Runs on a worker thread, never on the thread that added the timer.
using TimerCallback = void (*)(void* context);

class TimerQueue {
 public:
  // A new queue without timers, or null when the system refuses one.
  static std::unique_ptr<TimerQueue> Create() noexcept;

  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;
  ~TimerQueue();

  // Adds a timer calling callback(context) first `due` after this call, then
  // every `period`. `context` stays the caller's and must outlive the queue.
  // Returns false when refused (period not positive, due negative, beyond
  // what the system takes, or no resources); the queue is then unchanged.
  bool AddTimer(TimerCallback callback, void* context,
                std::chrono::milliseconds due,
                std::chrono::milliseconds period) noexcept;

  // Queues created in this library and not yet deleted.
  static std::size_t LiveCount() noexcept;

  struct State;  // the registry's part; each OS derives its queue from it

 private:
  explicit TimerQueue(State* state) noexcept : state_(state) {}

  State* state_;
};

// The deadline that follows a tick due at `due` of a timer with `period`,
// seen at `now` once that tick's callback is about to run: due + period, or,
// if `now` is already past that, the first point of the same schedule at or
// after `now`. `period` must be positive.
inline std::chrono::steady_clock::time_point NextDeadline(
    std::chrono::steady_clock::time_point due,
    std::chrono::steady_clock::duration period,
    std::chrono::steady_clock::time_point now) {
  const auto next = due + period;
  if (now <= next) {
    return next;
  }
  const auto late = now - next;
  const auto missed =
      (late + period - std::chrono::steady_clock::duration(1)) / period;
  return next + missed * period;
}

}  // namespace corvane::platform
