// A library that starts timers and never stops them, so a test can unload
// it while they run.
#include <chrono>
#include <cstddef>
#include <memory>
#include <new>

#include "platform/timer_queue.h"
#include "services/timer_events.h"

#if defined(_WIN32)
#define CORVANE_TEST_EXPORT extern "C" __declspec(dllexport)
#else
#define CORVANE_TEST_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

struct AbandonedQueue {
  void (*onTick)(void*);
  void* context;
  std::unique_ptr<corvane::platform::TimerQueue> queue;
};

void Tick(void* abandoned) {
  const auto* a = static_cast<const AbandonedQueue*>(abandoned);
  a->onTick(a->context);
}

}  // namespace

// A queue calling onTick(context) every `periodMs`, first after `periodMs`.
// Nobody ever deletes it; its address goes to *keep, which only keeps it
// reachable for leak checkers.
CORVANE_TEST_EXPORT int StartAbandonedQueue(void (*onTick)(void*),
                                            void* context, int periodMs,
                                            void** keep) {
  auto* abandoned = new (std::nothrow) AbandonedQueue{onTick, context, {}};
  if (abandoned == nullptr) {
    return 0;
  }
  *keep = abandoned;
  abandoned->queue = corvane::platform::TimerQueue::Create();
  return abandoned->queue != nullptr &&
                 abandoned->queue->AddTimer(Tick, abandoned,
                                            std::chrono::milliseconds(periodMs),
                                            std::chrono::milliseconds(periodMs))
             ? 1
             : 0;
}

// A "Timer" event timer reporting to `sink`, never stopped nor destroyed;
// its address goes to *keep.
CORVANE_TEST_EXPORT int StartAbandonedTimer(
    corvane::services::TimerEventSink* sink, int periodMs, void** keep) {
  auto* timer = new (std::nothrow)
      corvane::services::Timer(std::chrono::milliseconds(periodMs));
  *keep = timer;
  return timer != nullptr && timer->Start(sink) ? 1 : 0;
}

CORVANE_TEST_EXPORT std::size_t LiveQueues() {
  return corvane::platform::TimerQueue::LiveCount();
}
