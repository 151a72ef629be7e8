// What the timer queues of every operating system share: the registry of
// the library's live queues, the retiring of a queue deleted from inside
// its own callback, and the ending of all queues when the library unloads.
// Each OS's file derives its queue from TimerQueue::State and provides the
// seam below: the registry's lock, starting and stopping the periodic
// source, and asking whether the calling thread is one of its callbacks'.
#pragma once

#include "platform/live_list.h"
#include "platform/timer_queue.h"

namespace corvane::platform {

// The registry's part of a queue; its links are guarded by the registry's
// lock.
struct TimerQueue::State {
  State** owner = nullptr;  // the owning object's pointer to this state
  LiveLinks<State> liveLinks;
  State* nextRetired = nullptr;
};

// Provided by each OS. None of these may throw.

// The registry's one lock. Usable before any static object of the library
// is constructed and after every one is destroyed.
void LockTimerRegistry() noexcept;
void UnlockTimerRegistry() noexcept;

// A new queue with its periodic source running and no timers, or null when
// the system refuses one.
TimerQueue::State* StartTimerSource() noexcept;

// Stops the queue's source, so that no callback enters the caller's code
// any more, and returns whether the calling thread runs one of the queue's
// callbacks. If it does not, FreeTimerSource may follow at once; if it
// does, that callback cannot be waited for: the queue is retired, and
// TimerSourceDrained says when its callbacks are done.
bool StopTimerSource(TimerQueue::State* state) noexcept;

// Whether the calling thread runs a callback of the (stopped) queue.
bool OnTimerSourceThread(TimerQueue::State* state) noexcept;

// Whether a stopped queue may be freed: every callback has returned. With
// `wait`, waits for that.
bool TimerSourceDrained(TimerQueue::State* state, bool wait) noexcept;

// Frees a stopped queue, waiting first for a callback of it still in
// progress. Never called from one of its callbacks.
void FreeTimerSource(TimerQueue::State* state) noexcept;

// Called once before the first queue is made, outside any loader lock.
void PrepareTimerUnload() noexcept;

// Whether the library's unload may wait for callbacks: not when the
// process is exiting and their threads are already gone.
bool TimerUnloadMayWait() noexcept;

}  // namespace corvane::platform
