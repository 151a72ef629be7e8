// A timer event sink that records the events it receives, from any thread,
// and can run an action inside ExternalEvent.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "services/timer_events.h"

namespace corvane::tests {

struct RecordedEvent {
  std::u16string source;
  std::u16string message;
  std::u16string data;
};

class RecordingSink final : public services::TimerEventSink {
 public:
  void ExternalEvent(std::u16string_view source, std::u16string_view message,
                     std::u16string_view data) noexcept override {
    std::size_t number = 0;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      events_.push_back(RecordedEvent{std::u16string(source),
                                      std::u16string(message),
                                      std::u16string(data)});
      number = events_.size();
    }
    arrived_.notify_all();
    if (action_) {
      action_(number);
    }
  }

  // Runs inside ExternalEvent with the event's number, from 1. Set it
  // before any tick can reach this connection.
  void SetAction(std::function<void(std::size_t)> action) {
    action_ = std::move(action);
  }

  bool WaitFor(std::size_t count,
               std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, patience,
                             [&] { return events_.size() >= count; });
  }

  std::vector<RecordedEvent> Events() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

  std::size_t Count() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return events_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<RecordedEvent> events_;
  std::function<void(std::size_t)> action_;
};

}  // namespace corvane::tests
