#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/live_list.h"
#include "platform/timer_queue.h"

namespace corvane::platform {

struct TimerQueue::State {
  struct Timer {
    State* state;
    TimerCallback callback;
    void* context;
    HANDLE handle;
  };
  // One per callback in progress, on the stack of the thread running it.
  struct Running {
    DWORD thread;
    Running* next;
  };

  HANDLE queue = nullptr;
  std::vector<std::unique_ptr<Timer>> timers;
  // Set when the queue is deleted from inside one of its callbacks: one
  // event per timer, signalled once its last callback has returned.
  std::vector<HANDLE> completions;

  SRWLOCK lock = SRWLOCK_INIT;
  CONDITION_VARIABLE idle = CONDITION_VARIABLE_INIT;
  bool closed = false;  // no callback enters the caller's code any more
  Running* running = nullptr;

  // Registry links, guarded by the registry's lock.
  State** owner = nullptr;  // the owning object's pointer to this state
  LiveLinks<State> liveLinks;
  State* nextRetired = nullptr;
};

namespace {

using State = TimerQueue::State;

// Every queue of this library, so that unloading it can end them. Plain
// data with a static initialiser: usable while the library's other static
// objects are being destroyed.
struct Registry {
  SRWLOCK lock;
  LiveList<State> live;
  // Queues deleted from inside their own callbacks, freed once their
  // completion events are signalled.
  State* retired;
};

Registry registry = {SRWLOCK_INIT, {}, nullptr};

class RegistryLock {
 public:
  RegistryLock() { AcquireSRWLockExclusive(&registry.lock); }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  ~RegistryLock() { ReleaseSRWLockExclusive(&registry.lock); }
};

class StateLock {
 public:
  explicit StateLock(State* state) : state_(state) {
    AcquireSRWLockExclusive(&state_->lock);
  }
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;
  ~StateLock() { ReleaseSRWLockExclusive(&state_->lock); }

 private:
  State* state_;
};

void CALLBACK Tick(void* parameter, BOOLEAN /*fired*/) {
  auto* const timer = static_cast<State::Timer*>(parameter);
  State* const state = timer->state;
  State::Running self{GetCurrentThreadId(), nullptr};
  {
    const StateLock lock(state);
    if (state->closed) {
      return;
    }
    self.next = state->running;
    state->running = &self;
  }
  timer->callback(timer->context);
  {
    const StateLock lock(state);
    State::Running** link = &state->running;
    while (*link != &self) {
      link = &(*link)->next;
    }
    *link = self.next;
  }
  WakeAllConditionVariable(&state->idle);
}

// Whether the calling thread is inside a callback of `state`. Called with
// the state's lock held.
bool InCallback(const State* state) {
  const DWORD me = GetCurrentThreadId();
  for (const State::Running* r = state->running; r != nullptr; r = r->next) {
    if (r->thread == me) {
      return true;
    }
  }
  return false;
}

// Closes the queue to new callbacks. From inside one of its callbacks, also
// waits until that callback is the only one left. Returns whether the
// calling thread is inside a callback of the queue.
bool Close(State* state) {
  const StateLock lock(state);
  state->closed = true;
  if (!InCallback(state)) {
    return false;
  }
  while (state->running->next != nullptr) {
    SleepConditionVariableSRW(&state->idle, &state->lock, INFINITE, 0);
  }
  return true;
}

// Deletes the system's timers and queue, waiting for callbacks in progress.
// Each timer is deleted on its own first: that wait ends when the timer's
// callbacks have returned, while deleting a queue with waiting also waits
// for the queue's own thread to end on some systems (Wine), which needs the
// loader lock at unload time.
void DeleteWaiting(State* state) {
  for (const auto& timer : state->timers) {
    DeleteTimerQueueTimer(state->queue, timer->handle, INVALID_HANDLE_VALUE);
  }
  DeleteTimerQueueEx(state->queue, nullptr);
  state->queue = nullptr;
}

// Deletes the system's timers and queue from inside one of their callbacks,
// which cannot be waited for: completion events say when they are done.
void DeleteFromCallback(State* state) {
  for (const auto& timer : state->timers) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DeleteTimerQueueTimer(state->queue, timer->handle, done);
    state->completions.push_back(done);  // capacity reserved by AddTimer
  }
  DeleteTimerQueueEx(state->queue, nullptr);
  state->queue = nullptr;
}

// Whether every callback of a retired queue has returned; waits for them
// when `wait`. A timer whose event could not be made is never known done.
bool Drained(const State* state, bool wait) {
  return std::all_of(state->completions.begin(), state->completions.end(),
                     [wait](HANDLE done) {
                       return done != nullptr &&
                              WaitForSingleObject(done, wait ? INFINITE : 0) ==
                                  WAIT_OBJECT_0;
                     });
}

void Free(State* state) {
  for (HANDLE done : state->completions) {
    if (done != nullptr) {
      CloseHandle(done);
    }
  }
  delete state;
}

// Frees retired queues whose callbacks have all returned; with `wait`, waits
// for them first (except for a queue the calling thread is a callback of).
void SweepRetired(bool wait) {
  State* pending = nullptr;
  {
    const RegistryLock lock;
    pending = registry.retired;
    registry.retired = nullptr;
  }
  State* keep = nullptr;
  while (pending != nullptr) {
    State* const state = pending;
    pending = state->nextRetired;
    bool inside = false;
    {
      const StateLock lock(state);
      inside = InCallback(state);
    }
    if (!inside && Drained(state, wait)) {
      Free(state);
    } else {
      state->nextRetired = keep;
      keep = state;
    }
  }
  if (keep != nullptr) {
    const RegistryLock lock;
    State* last = keep;
    while (last->nextRetired != nullptr) {
      last = last->nextRetired;
    }
    last->nextRetired = registry.retired;
    registry.retired = keep;
  }
}

void Retire(State* state) {
  const RegistryLock lock;
  state->nextRetired = registry.retired;
  registry.retired = state;
}

// Ends an unlinked queue and frees it, or retires it when called from one of
// its own callbacks. Returns whether it was freed.
bool End(State* state) {
  if (Close(state)) {
    DeleteFromCallback(state);
    Retire(state);
    return false;
  }
  DeleteWaiting(state);
  Free(state);
  return true;
}

using ShutdownQuery = BOOLEAN(WINAPI*)();

// Runs inside DllMain's process-detach, under the loader lock. On
// FreeLibrary the pool threads still run, so waiting for callbacks already
// in progress is sound; at process exit they have been terminated and a
// wait could never end, so nothing is done then.
class UnloadGuard {
 public:
  UnloadGuard() {
    // Looked up here, outside the loader lock, once.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll != nullptr) {
      shutdownInProgress_ =
          reinterpret_cast<ShutdownQuery>(reinterpret_cast<void (*)()>(
              GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
    }
  }
  UnloadGuard(const UnloadGuard&) = delete;
  UnloadGuard& operator=(const UnloadGuard&) = delete;
  ~UnloadGuard() {
    if (shutdownInProgress_ != nullptr && shutdownInProgress_() != 0) {
      return;
    }
    for (;;) {
      State* state = nullptr;
      {
        const RegistryLock lock;
        state = registry.live.head;
        if (state != nullptr) {
          registry.live.Unlink(state);
          // An owner destroyed later finds nothing left to do.
          *state->owner = nullptr;
        }
      }
      if (state == nullptr) {
        break;
      }
      End(state);
    }
    SweepRetired(true);
  }

 private:
  ShutdownQuery shutdownInProgress_ = nullptr;
};

}  // namespace

std::unique_ptr<TimerQueue> TimerQueue::Create() noexcept {
  // Constructed on first use, so it is destroyed before every static object
  // of the library that existed earlier, which callbacks may still use.
  static UnloadGuard unloadGuard;
  SweepRetired(false);
  auto* state = new (std::nothrow) State;
  if (state == nullptr) {
    return nullptr;
  }
  state->queue = CreateTimerQueue();
  if (state->queue == nullptr) {
    delete state;
    return nullptr;
  }
  std::unique_ptr<TimerQueue> queue(new (std::nothrow) TimerQueue(state));
  if (queue == nullptr) {
    End(state);
    return nullptr;
  }
  const RegistryLock lock;
  state->owner = &queue->state_;
  registry.live.Link(state);
  return queue;
}

TimerQueue::~TimerQueue() {
  State* state = nullptr;
  {
    const RegistryLock lock;
    // Null once the library's unload has ended the queue.
    state = state_;
    if (state == nullptr || !registry.live.Unlink(state)) {
      return;
    }
  }
  if (End(state)) {
    SweepRetired(false);
  }
}

bool TimerQueue::AddTimer(TimerCallback callback, void* context,
                          std::chrono::milliseconds due,
                          std::chrono::milliseconds period) noexcept {
  constexpr std::chrono::milliseconds::rep kLongest = 0x7FFFFFFF;
  if (callback == nullptr || period.count() <= 0 || due.count() < 0 ||
      period.count() > kLongest || due.count() > kLongest ||
      state_ == nullptr) {
    return false;
  }
  std::unique_ptr<State::Timer> timer(
      new (std::nothrow) State::Timer{state_, callback, context, nullptr});
  if (timer == nullptr) {
    return false;
  }
  try {
    state_->timers.reserve(state_->timers.size() + 1);
    state_->completions.reserve(state_->timers.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A first callback waits for the lock, so a callback that deletes the
  // queue finds this timer listed with its handle.
  const StateLock lock(state_);
  if (CreateTimerQueueTimer(&timer->handle, state_->queue, Tick, timer.get(),
                            static_cast<DWORD>(due.count()),
                            static_cast<DWORD>(period.count()),
                            WT_EXECUTEDEFAULT) == 0) {
    return false;
  }
  state_->timers.push_back(std::move(timer));  // capacity reserved above
  return true;
}

std::size_t TimerQueue::LiveCount() noexcept {
  const RegistryLock lock;
  return registry.live.count;
}

}  // namespace corvane::platform
