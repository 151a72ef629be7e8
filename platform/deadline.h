// A point on a monotonic clock by which something must end, or never.
//
// The clock is a parameter so that tests can move time by hand: any type
// with the std::chrono clock members (duration, time_point, a static now())
// will do. Everything else uses Deadline, on std::chrono::steady_clock.
#pragma once

#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>

namespace corvane::platform {

template <typename Clock>
class BasicDeadline {
 public:
  static BasicDeadline Never() noexcept { return {}; }

  static BasicDeadline In(std::uint64_t milliseconds) noexcept {
    BasicDeadline deadline;
    deadline.at_ = Clock::now() + std::chrono::milliseconds(milliseconds);
    return deadline;
  }

  static BasicDeadline Earlier(const BasicDeadline& a,
                               const BasicDeadline& b) noexcept {
    if (!a.at_) {
      return b;
    }
    if (!b.at_) {
      return a;
    }
    return *a.at_ <= *b.at_ ? a : b;
  }

  bool Passed() const noexcept { return at_ && Clock::now() >= *at_; }

  // Whole milliseconds left, rounded up (0 once passed); nullopt for never.
  std::optional<std::uint64_t> LeftMs() const noexcept {
    if (!at_) {
      return std::nullopt;
    }
    const auto left = *at_ - Clock::now();
    if (left <= Clock::duration::zero()) {
      return 0U;
    }
    return static_cast<std::uint64_t>(
        std::chrono::ceil<std::chrono::milliseconds>(left).count());
  }

  // The time left as poll takes it: -1 for never, INT_MAX at most.
  int PollTimeout() const noexcept {
    const std::optional<std::uint64_t> left = LeftMs();
    if (!left) {
      return -1;
    }
    return *left > static_cast<std::uint64_t>(INT_MAX)
               ? INT_MAX
               : static_cast<int>(*left);
  }

 private:
  BasicDeadline() = default;

  std::optional<typename Clock::time_point> at_;
};

using Deadline = BasicDeadline<std::chrono::steady_clock>;

}  // namespace corvane::platform
