/*
 * Checks the deadline arithmetic against a clock set by hand, so that no test sleeps or depends on
 * real time. Each test sets the clock, makes its deadlines from that instant and compares what
 * they report as left, both as an optional count of milliseconds and as a timeout for poll. A
 * table covers finite deadlines; separate tests cover the one that never comes due and the choice
 * between two.
 */
#include "platform/deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>

namespace {

// A clock that moves only when a test moves it, in microseconds so that
// rounding up to whole milliseconds shows.
struct HandClock {
  using duration = std::chrono::microseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<HandClock>;

  static time_point now() noexcept { return time_point(current); }
  // Static, so it keeps its value from one test to the next; each test therefore sets it before
  // making a deadline.
  static inline duration current{};
};

using Deadline = corvane::platform::BasicDeadline<HandClock>;
using std::chrono::microseconds;

struct Reading {
  const char* name;
  std::uint64_t inMs;                   // made this many milliseconds ahead
  microseconds later;                   // then the clock moved this far
  bool passed;                          // Passed()
  std::optional<std::uint64_t> leftMs;  // LeftMs()
  int pollTimeout;                      // PollTimeout()
};

class DeadlineReading : public testing::TestWithParam<Reading> {};

TEST_P(DeadlineReading, SaysWhatIsLeft) {
  const Reading& c = GetParam();
  HandClock::current = microseconds(1'000'000);
  const Deadline deadline = Deadline::In(c.inMs);
  HandClock::current += c.later;
  EXPECT_EQ(deadline.Passed(), c.passed);
  EXPECT_EQ(deadline.LeftMs(), c.leftMs);
  EXPECT_EQ(deadline.PollTimeout(), c.pollTimeout);
}

// With 100 ms given, 99'001 µs later 999 µs remain, which must read as 1: a 0 would make poll
// return at once before the deadline is due. Past INT_MAX only the poll timeout is capped, because
// it is an int.
INSTANTIATE_TEST_SUITE_P(
    Table, DeadlineReading,
    testing::Values(
        Reading{"Fresh", 100, microseconds(0), false, 100, 100},
        Reading{"PartOfAMillisecondRoundsUp", 100, microseconds(1), false, 100,
                100},
        Reading{"LastPartialMillisecond", 100, microseconds(99'001), false, 1,
                1},
        Reading{"ExactlyDue", 100, microseconds(100'000), true, 0, 0},
        Reading{"LongPast", 100, microseconds(5'000'000), true, 0, 0},
        Reading{"ZeroIsAlreadyDue", 0, microseconds(0), true, 0, 0},
        Reading{"BeyondPollsRange", std::uint64_t{INT_MAX} + 10,
                microseconds(0), false, std::uint64_t{INT_MAX} + 10, INT_MAX}),
    [](const testing::TestParamInfo<Reading>& test) {
      // GoogleTest accepts only unique names of letters, digits and underscores here.
      return std::string(test.param.name);
    });

TEST(Deadline, NeverNeverPasses) {
  HandClock::current = microseconds(0);
  const Deadline never = Deadline::Never();
  HandClock::current += std::chrono::hours(24 * 365);
  EXPECT_FALSE(never.Passed());
  EXPECT_EQ(never.LeftMs(), std::nullopt);
  // poll takes a negative timeout as waiting without limit.
  EXPECT_EQ(never.PollTimeout(), -1);
}

// Both argument orders are tried, and the clock stands still, so LeftMs() returns exactly the
// milliseconds given.
TEST(Deadline, EarlierTakesTheSoonerAndIgnoresNever) {
  HandClock::current = microseconds(0);
  const Deadline soon = Deadline::In(10);
  const Deadline late = Deadline::In(500);
  const Deadline never = Deadline::Never();
  EXPECT_EQ(Deadline::Earlier(soon, late).LeftMs(), 10U);
  EXPECT_EQ(Deadline::Earlier(late, soon).LeftMs(), 10U);
  EXPECT_EQ(Deadline::Earlier(never, late).LeftMs(), 500U);
  EXPECT_EQ(Deadline::Earlier(late, never).LeftMs(), 500U);
  EXPECT_EQ(Deadline::Earlier(never, never).LeftMs(), std::nullopt);
}

}  // namespace
