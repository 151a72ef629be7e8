#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "platform/timer_queue.h"
#include "platform/timer_registry.h"

namespace corvane::platform {

namespace {

// The system's timer queue; callbacks run on the system thread pool.
struct QueueSource : TimerQueue::State {
  struct Timer {
    QueueSource* source;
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
};

QueueSource* Source(TimerQueue::State* state) {
  return static_cast<QueueSource*>(state);
}

// Plain data with a static initialiser: usable while the library's other
// static objects are being destroyed.
SRWLOCK registryLock = SRWLOCK_INIT;

class SourceLock {
 public:
  explicit SourceLock(QueueSource* source) : source_(source) {
    AcquireSRWLockExclusive(&source_->lock);
  }
  SourceLock(const SourceLock&) = delete;
  SourceLock& operator=(const SourceLock&) = delete;
  ~SourceLock() { ReleaseSRWLockExclusive(&source_->lock); }

 private:
  QueueSource* source_;
};

void CALLBACK Tick(void* parameter, BOOLEAN /*fired*/) {
  auto* const timer = static_cast<QueueSource::Timer*>(parameter);
  QueueSource* const source = timer->source;
  QueueSource::Running self{GetCurrentThreadId(), nullptr};
  {
    const SourceLock lock(source);
    if (source->closed) {
      return;
    }
    self.next = source->running;
    source->running = &self;
  }
  timer->callback(timer->context);
  {
    const SourceLock lock(source);
    QueueSource::Running** link = &source->running;
    while (*link != &self) {
      link = &(*link)->next;
    }
    *link = self.next;
  }
  WakeAllConditionVariable(&source->idle);
}

// Whether the calling thread is inside a callback of `source`. Called with
// the source's lock held.
bool InCallback(const QueueSource* source) {
  const DWORD me = GetCurrentThreadId();
  for (const QueueSource::Running* r = source->running; r != nullptr;
       r = r->next) {
    if (r->thread == me) {
      return true;
    }
  }
  return false;
}

// Closes the queue to new callbacks. From inside one of its callbacks, also
// waits until that callback is the only one left. Returns whether the
// calling thread is inside a callback of the queue.
bool Close(QueueSource* source) {
  const SourceLock lock(source);
  source->closed = true;
  if (!InCallback(source)) {
    return false;
  }
  while (source->running->next != nullptr) {
    SleepConditionVariableSRW(&source->idle, &source->lock, INFINITE, 0);
  }
  return true;
}

// Deletes the system's timers and queue, waiting for callbacks in progress.
// Each timer is deleted on its own first: that wait ends when the timer's
// callbacks have returned, while deleting a queue with waiting also waits
// for the queue's own thread to end on some systems (Wine), which needs the
// loader lock at unload time.
void DeleteWaiting(QueueSource* source) {
  for (const auto& timer : source->timers) {
    DeleteTimerQueueTimer(source->queue, timer->handle, INVALID_HANDLE_VALUE);
  }
  DeleteTimerQueueEx(source->queue, nullptr);
  source->queue = nullptr;
}

// Deletes the system's timers and queue from inside one of their callbacks,
// which cannot be waited for: completion events say when they are done.
void DeleteFromCallback(QueueSource* source) {
  for (const auto& timer : source->timers) {
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DeleteTimerQueueTimer(source->queue, timer->handle, done);
    source->completions.push_back(done);  // capacity reserved by AddTimer
  }
  DeleteTimerQueueEx(source->queue, nullptr);
  source->queue = nullptr;
}

using ShutdownQuery = BOOLEAN(WINAPI*)();

ShutdownQuery shutdownInProgress = nullptr;

}  // namespace

void LockTimerRegistry() noexcept { AcquireSRWLockExclusive(&registryLock); }

void UnlockTimerRegistry() noexcept { ReleaseSRWLockExclusive(&registryLock); }

TimerQueue::State* StartTimerSource() noexcept {
  auto* source = new (std::nothrow) QueueSource;
  if (source == nullptr) {
    return nullptr;
  }
  source->queue = CreateTimerQueue();
  if (source->queue == nullptr) {
    delete source;
    return nullptr;
  }
  return source;
}

bool StopTimerSource(TimerQueue::State* state) noexcept {
  QueueSource* const source = Source(state);
  if (Close(source)) {
    DeleteFromCallback(source);
    return true;
  }
  DeleteWaiting(source);
  return false;
}

bool OnTimerSourceThread(TimerQueue::State* state) noexcept {
  QueueSource* const source = Source(state);
  const SourceLock lock(source);
  return InCallback(source);
}

// A timer whose completion event could not be made is never known done.
bool TimerSourceDrained(TimerQueue::State* state, bool wait) noexcept {
  const QueueSource* const source = Source(state);
  return std::all_of(source->completions.begin(), source->completions.end(),
                     [wait](HANDLE done) {
                       return done != nullptr &&
                              WaitForSingleObject(done, wait ? INFINITE : 0) ==
                                  WAIT_OBJECT_0;
                     });
}

void FreeTimerSource(TimerQueue::State* state) noexcept {
  QueueSource* const source = Source(state);
  for (HANDLE done : source->completions) {
    if (done != nullptr) {
      CloseHandle(done);
    }
  }
  delete source;
}

// Looked up here, outside the loader lock, once.
void PrepareTimerUnload() noexcept {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll != nullptr) {
    shutdownInProgress =
        reinterpret_cast<ShutdownQuery>(reinterpret_cast<void (*)()>(
            GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
  }
}

// The unload runs inside DllMain's process-detach, under the loader lock.
// On FreeLibrary the pool threads still run, so waiting for callbacks
// already in progress is sound; at process exit they have been terminated
// and a wait could never end, so nothing is done then.
bool TimerUnloadMayWait() noexcept {
  return shutdownInProgress == nullptr || shutdownInProgress() == 0;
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
  QueueSource* const source = Source(state_);
  std::unique_ptr<QueueSource::Timer> timer(new (
      std::nothrow) QueueSource::Timer{source, callback, context, nullptr});
  if (timer == nullptr) {
    return false;
  }
  try {
    source->timers.reserve(source->timers.size() + 1);
    source->completions.reserve(source->timers.size() + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // A first callback waits for the lock, so a callback that deletes the
  // queue finds this timer listed with its handle.
  const SourceLock lock(source);
  if (CreateTimerQueueTimer(&timer->handle, source->queue, Tick, timer.get(),
                            static_cast<DWORD>(due.count()),
                            static_cast<DWORD>(period.count()),
                            WT_EXECUTEDEFAULT) == 0) {
    return false;
  }
  source->timers.push_back(std::move(timer));  // capacity reserved above
  return true;
}

}  // namespace corvane::platform
