#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/live_list.h"
#include "platform/timer_queue.h"

namespace corvane::platform {

using Clock = std::chrono::steady_clock;

struct TimerQueue::State {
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

  // Registry links, guarded by the registry's mutex.
  State** owner = nullptr;  // the owning object's pointer to this state
  LiveLinks<State> liveLinks;
  State* nextRetired = nullptr;
};

namespace {

using State = TimerQueue::State;

// Every queue of this library, so that unloading it can end them. Its
// members need no destruction, so it stays usable while the library's other
// static objects are being destroyed.
struct Registry {
  std::mutex mutex;
  LiveList<State> live;
  // Queues deleted from their own worker, whose thread still has to be
  // joined before the state can go.
  State* retired = nullptr;
};
static_assert(std::is_trivially_destructible_v<std::mutex>);

Registry registry;

void Run(State* state) {
  std::unique_lock<std::mutex> lock(state->mutex);
  while (!state->stopping) {
    const auto due =
        std::min_element(state->timers.begin(), state->timers.end(),
                         [](const State::Timer& a, const State::Timer& b) {
                           return a.deadline < b.deadline;
                         });
    if (due == state->timers.end()) {
      state->changed.wait(lock);
      continue;
    }
    const auto now = Clock::now();
    if (now < due->deadline) {
      // A copy: the vector may grow while the lock is released.
      const Clock::time_point deadline = due->deadline;
      state->changed.wait_until(lock, deadline);
      continue;
    }
    const TimerCallback callback = due->callback;
    void* const context = due->context;
    due->deadline = NextDeadline(due->deadline, due->period, now);
    lock.unlock();
    callback(context);
    lock.lock();
  }
  state->finished = true;
}

bool OnWorker(const State* state) {
  return state->worker.get_id() == std::this_thread::get_id();
}

void RequestStop(State* state) {
  {
    const std::lock_guard<std::mutex> lock(state->mutex);
    state->stopping = true;
  }
  state->changed.notify_all();
}

bool Finished(State* state) {
  const std::lock_guard<std::mutex> lock(state->mutex);
  return state->finished;
}

// Joins and frees retired queues: those whose worker has finished, or all of
// them when `all` (except one retired by the calling thread itself).
void SweepRetired(bool all) {
  State* pending = nullptr;
  {
    const std::lock_guard<std::mutex> lock(registry.mutex);
    pending = registry.retired;
    registry.retired = nullptr;
  }
  State* keep = nullptr;
  while (pending != nullptr) {
    State* const state = pending;
    pending = state->nextRetired;
    if (OnWorker(state) || (!all && !Finished(state))) {
      state->nextRetired = keep;
      keep = state;
      continue;
    }
    state->worker.join();
    delete state;
  }
  if (keep != nullptr) {
    const std::lock_guard<std::mutex> lock(registry.mutex);
    State* last = keep;
    while (last->nextRetired != nullptr) {
      last = last->nextRetired;
    }
    last->nextRetired = registry.retired;
    registry.retired = keep;
  }
}

// Stops an unlinked queue and frees it. From its own worker the thread
// cannot be joined: the queue is retired and freed by a later sweep.
void End(State* state) {
  RequestStop(state);
  if (OnWorker(state)) {
    const std::lock_guard<std::mutex> lock(registry.mutex);
    state->nextRetired = registry.retired;
    registry.retired = state;
    return;
  }
  state->worker.join();
  delete state;
  SweepRetired(false);
}

// Runs when the library's static objects are destroyed (dlclose, or exit):
// stops every queue still alive, joins every worker and frees the states;
// an owner destroyed later finds nothing left to do.
class UnloadGuard {
 public:
  UnloadGuard() = default;
  UnloadGuard(const UnloadGuard&) = delete;
  UnloadGuard& operator=(const UnloadGuard&) = delete;
  ~UnloadGuard() {
    for (;;) {
      State* state = nullptr;
      {
        const std::lock_guard<std::mutex> lock(registry.mutex);
        state = registry.live.head;
        if (state != nullptr) {
          registry.live.Unlink(state);
        }
      }
      if (state == nullptr) {
        break;
      }
      RequestStop(state);
      if (OnWorker(state)) {
        // Exit called from a callback: that thread cannot be waited for.
        state->worker.detach();
        continue;
      }
      state->worker.join();
      {
        const std::lock_guard<std::mutex> lock(registry.mutex);
        *state->owner = nullptr;
      }
      delete state;
    }
    SweepRetired(true);
  }
};

}  // namespace

std::unique_ptr<TimerQueue> TimerQueue::Create() noexcept {
  // Constructed on first use, so it is destroyed before every static object
  // of the library that existed earlier, which callbacks may still use.
  static UnloadGuard unloadGuard;
  SweepRetired(false);
  State* state = nullptr;
  try {
    state = new State;
    state->worker = std::thread(Run, state);
  } catch (...) {
    delete state;
    return nullptr;
  }
  std::unique_ptr<TimerQueue> queue(new (std::nothrow) TimerQueue(state));
  if (queue == nullptr) {
    End(state);
    return nullptr;
  }
  const std::lock_guard<std::mutex> lock(registry.mutex);
  state->owner = &queue->state_;
  registry.live.Link(state);
  return queue;
}

TimerQueue::~TimerQueue() {
  State* state = nullptr;
  {
    const std::lock_guard<std::mutex> lock(registry.mutex);
    // Null once the library's unload has ended the queue.
    state = state_;
    if (state == nullptr || !registry.live.Unlink(state)) {
      return;
    }
  }
  End(state);
}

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
  try {
    // Notified under the lock: once it is released a callback may already
    // run, and even delete this queue.
    const std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->stopping) {
      return false;
    }
    state_->timers.push_back(
        State::Timer{callback, context, period, Clock::now() + due});
    state_->changed.notify_all();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

std::size_t TimerQueue::LiveCount() noexcept {
  const std::lock_guard<std::mutex> lock(registry.mutex);
  return registry.live.count;
}

}  // namespace corvane::platform
