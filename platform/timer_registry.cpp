#include "platform/timer_registry.h"

#include <memory>
#include <new>
#include <type_traits>

namespace corvane::platform {

namespace {

using State = TimerQueue::State;

// Every queue of this library, so that unloading it can end them. Plain
// data needing no destruction: usable while the library's other static
// objects are being destroyed.
struct Registry {
  LiveList<State> live;
  // Queues deleted from inside their own callbacks, freed by a later sweep
  // once their callbacks have all returned.
  State* retired = nullptr;
};
static_assert(std::is_trivially_destructible_v<Registry>);

Registry registry;

class RegistryLock {
 public:
  RegistryLock() noexcept { LockTimerRegistry(); }
  RegistryLock(const RegistryLock&) = delete;
  RegistryLock& operator=(const RegistryLock&) = delete;
  ~RegistryLock() { UnlockTimerRegistry(); }
};

void Retire(State* state) {
  const RegistryLock lock;
  state->nextRetired = registry.retired;
  registry.retired = state;
}

// Frees retired queues whose callbacks have all returned; with `wait`,
// waits for them first (except for a queue the calling thread is a callback
// of).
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
    if (!OnTimerSourceThread(state) && TimerSourceDrained(state, wait)) {
      FreeTimerSource(state);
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

// Ends an unlinked queue and frees it, or retires it when called from one of
// its own callbacks. Returns whether it was freed.
bool End(State* state) {
  if (StopTimerSource(state)) {
    Retire(state);
    return false;
  }
  FreeTimerSource(state);
  return true;
}

// Runs when the library's static objects are destroyed (dlclose or exit on
// POSIX; on Windows inside DllMain's process-detach, under the loader lock):
// ends every queue still alive; an owner destroyed later finds nothing left
// to do.
class UnloadGuard {
 public:
  UnloadGuard() noexcept { PrepareTimerUnload(); }
  UnloadGuard(const UnloadGuard&) = delete;
  UnloadGuard& operator=(const UnloadGuard&) = delete;
  ~UnloadGuard() {
    if (!TimerUnloadMayWait()) {
      return;
    }
    for (;;) {
      State* state = nullptr;
      {
        const RegistryLock lock;
        state = registry.live.head;
        if (state != nullptr) {
          registry.live.Unlink(state);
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
};

}  // namespace

std::unique_ptr<TimerQueue> TimerQueue::Create() noexcept {
  // Constructed on first use, so it is destroyed before every static object
  // of the library that existed earlier, which callbacks may still use.
  static UnloadGuard unloadGuard;
  SweepRetired(false);
  State* state = StartTimerSource();
  if (state == nullptr) {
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

std::size_t TimerQueue::LiveCount() noexcept {
  const RegistryLock lock;
  return registry.live.count;
}

}  // namespace corvane::platform
