#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/timer_queue.h"
#include "platform/timer_registry.h"

namespace corvane::platform {

namespace {

using Clock = std::chrono::steady_clock;

// One worker thread runs the callbacks of all the queue's timers.
struct QueueSource : TimerQueue::State {
  struct Timer {
    TimerCallback callback;
    void* context;
    Clock::duration period;
    Clock::time_point deadline;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Timer> timers;
  bool stopping = false;
  bool finished = false;  // the worker has left its loop
  std::thread worker;
};

QueueSource* Source(TimerQueue::State* state) {
  return static_cast<QueueSource*>(state);
}

// Its members need no destruction, so it stays usable while the library's
// other static objects are being destroyed.
std::mutex registryMutex;
static_assert(std::is_trivially_destructible_v<std::mutex>);

void Run(QueueSource* source) {
  std::unique_lock<std::mutex> lock(source->mutex);
  while (!source->stopping) {
    const auto due = std::min_element(
        source->timers.begin(), source->timers.end(),
        [](const QueueSource::Timer& a, const QueueSource::Timer& b) {
          return a.deadline < b.deadline;
        });
    if (due == source->timers.end()) {
      source->changed.wait(lock);
      continue;
    }
    const auto now = Clock::now();
    if (now < due->deadline) {
      // A copy: the vector may grow while the lock is released.
      const Clock::time_point deadline = due->deadline;
      source->changed.wait_until(lock, deadline);
      continue;
    }
    const TimerCallback callback = due->callback;
    void* const context = due->context;
    due->deadline = NextDeadline(due->deadline, due->period, now);
    lock.unlock();
    callback(context);
    lock.lock();
  }
  source->finished = true;
}

}  // namespace

void LockTimerRegistry() noexcept { registryMutex.lock(); }

void UnlockTimerRegistry() noexcept { registryMutex.unlock(); }

TimerQueue::State* StartTimerSource() noexcept {
  QueueSource* source = nullptr;
  try {
    source = new QueueSource;
    source->worker = std::thread(Run, source);
  } catch (...) {
    delete source;
    return nullptr;
  }
  return source;
}

// The worker is joined when the queue is freed.
bool StopTimerSource(TimerQueue::State* state) noexcept {
  QueueSource* const source = Source(state);
  {
    const std::lock_guard<std::mutex> lock(source->mutex);
    source->stopping = true;
  }
  source->changed.notify_all();
  return OnTimerSourceThread(state);
}

bool OnTimerSourceThread(TimerQueue::State* state) noexcept {
  return Source(state)->worker.get_id() == std::this_thread::get_id();
}

// Joining the worker waits for it.
bool TimerSourceDrained(TimerQueue::State* state, bool wait) noexcept {
  if (wait) {
    return true;
  }
  QueueSource* const source = Source(state);
  const std::lock_guard<std::mutex> lock(source->mutex);
  return source->finished;
}

void FreeTimerSource(TimerQueue::State* state) noexcept {
  QueueSource* const source = Source(state);
  source->worker.join();
  delete source;
}

void PrepareTimerUnload() noexcept {}

// At exit the workers still run, so they can be waited for.
bool TimerUnloadMayWait() noexcept { return true; }

bool TimerQueue::AddTimer(TimerCallback callback, void* context,
                          std::chrono::milliseconds due,
                          std::chrono::milliseconds period) noexcept {
  if (callback == nullptr || period <= std::chrono::milliseconds::zero() ||
      due < std::chrono::milliseconds::zero()) {
    return false;
  }
  if (state_ == nullptr) {
    return false;
  }
  QueueSource* const source = Source(state_);
  try {
    // Notified under the lock: once it is released a callback may already
    // run, and even delete this queue.
    const std::lock_guard<std::mutex> lock(source->mutex);
    if (source->stopping) {
      return false;
    }
    source->timers.push_back(
        QueueSource::Timer{callback, context, period, Clock::now() + due});
    source->changed.notify_all();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace corvane::platform
