/*
 * Checks how a tick's time is computed and written as text, then how a Timer delivers such ticks
 * to a sink while other threads start, stop or destroy it. The timer tests share one pattern:
 * start a timer on a RecordingSink, wait until enough events have arrived, stop or replace the
 * timer, and check that the old sink's count no longer moves. Sinks must outlive the ticks that
 * report to them, so a timer is stopped, moved to another sink or destroyed before its sink goes.
 * The fixture compares the number of live timers before and after each test.
 */
#include "services/timer_events.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/timer_queue.h"
#include "tests/services/recording_sink.h"

namespace corvane::services {
namespace {

using corvane::tests::RecordedEvent;
using corvane::tests::RecordingSink;
using std::chrono::milliseconds;
using std::chrono::system_clock;

constexpr milliseconds kPeriod{20};
// An upper limit for waits that normally end much sooner, as soon as their condition holds; it is
// reached only when a test is failing.
constexpr auto kPatience = std::chrono::seconds(20);

std::u16string Ascii(const std::string& text) {
  return {text.begin(), text.end()};
}

// Reads the digits from the left: "42" gives 4, then 4 * 10 + 2 = 42. A unit that is no digit
// fails the test but does not stop the loop, and an empty string gives 0.
std::uint64_t Seconds(const std::u16string& digits) {
  std::uint64_t value = 0;
  for (const char16_t unit : digits) {
    EXPECT_TRUE(unit >= u'0' && unit <= u'9');
    value = value * 10 + static_cast<std::uint64_t>(unit - u'0');
  }
  return value;
}

// Every test ends with no live timer.
class TimerEvents : public ::testing::Test {
 protected:
  // Counts are taken relative to this value, so timers that already existed before the test do not
  // disturb it.
  void SetUp() override { liveBefore_ = platform::TimerQueue::LiveCount(); }
  void TearDown() override {
    EXPECT_EQ(platform::TimerQueue::LiveCount(), liveBefore_);
  }

  std::size_t LiveTimers() const {
    return platform::TimerQueue::LiveCount() - liveBefore_;
  }

  // Lets a few periods pass, in which a running timer would tick.
  static void SeveralPeriods() { std::this_thread::sleep_for(kPeriod * 6); }

 private:
  std::size_t liveBefore_ = 0;
};

TEST(TimerEventData, IsTheDecimalCountZeroFilledTo65Units) {
  struct Case {
    std::uint64_t seconds;
    const char* digits;
  };
  const Case cases[] = {
      {0, "0"},
      {7, "7"},
      {10, "10"},
      {1700000000, "1700000000"},
      {2147483647, "2147483647"},  // 2038-01-19 03:14:07 UTC
      {2147483648, "2147483648"},  // one second later
      {4294967295, "4294967295"},
      {4294967296, "4294967296"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
  };
  for (const Case& c : cases) {
    const TimerEventData data = FormatTimerEventData(c.seconds);
    std::u16string expected = Ascii(c.digits);
    // The digits stand at the front and zero units fill the rest, so "7" is followed by zeros up
    // to the end of the data.
    expected.resize(data.size(), u'\0');
    EXPECT_EQ(std::u16string(data.begin(), data.end()), expected) << c.digits;
  }
}

TEST(SecondsSinceEpoch, CountsWholeSecondsPast2038) {
  struct Case {
    std::int64_t milliseconds;
    std::uint64_t expected;
  };
  // Fractions are dropped, so 1999 ms is 1 second, and times before the epoch give 0 instead of
  // wrapping around in the unsigned result. The large cases step past the signed 32-bit limit
  // (2147483647) and the unsigned one (4294967295).
  const Case cases[] = {
      {0, 0},
      {999, 0},
      {1999, 1},
      {-1, 0},  // before 1970
      {-86400000, 0},
      {2147483647000, 2147483647},
      {2147483648000, 2147483648},  // 2038-01-19 03:14:08 UTC
      {4102444800000, 4102444800},  // 2100-01-01
      {4294967296500, 4294967296},  // 2106-02-07 06:28:16.5
  };
  for (const Case& c : cases) {
    const system_clock::time_point time(
        std::chrono::duration_cast<system_clock::duration>(
            milliseconds(c.milliseconds)));
    EXPECT_EQ(SecondsSinceEpoch(time), c.expected) << c.milliseconds;
  }
}

TEST_F(TimerEvents, TickReportsComponentNativeTimerAndTheTime) {
  RecordingSink connection;
  const system_clock::time_point after2038(std::chrono::seconds(2147483648));
  ReportTick(&connection, after2038);

  const std::vector<RecordedEvent> events = connection.Events();
  ASSERT_EQ(events.size(), 1U);
  EXPECT_EQ(events[0].source, u"ComponentNative");
  EXPECT_EQ(events[0].message, u"Timer");
  // The comparison includes the length, so the sink must receive the ten digits without the zero
  // units that fill the formatted data.
  EXPECT_EQ(events[0].data, u"2147483648");
  ReportTick(nullptr, after2038);  // no sink: nothing to report to
}

TEST_F(TimerEvents, RunningTimerReportsTheCurrentTimeToItsConnection) {
  RecordingSink connection;
  Timer timer(kPeriod);
  const std::uint64_t before = SecondsSinceEpoch(system_clock::now());
  EXPECT_TRUE(timer.Start(&connection));
  EXPECT_TRUE(timer.IsRunning());
  ASSERT_TRUE(connection.WaitFor(3));
  // Stopped before the closing time is taken, so that no event can carry a later second than the
  // upper bound.
  timer.Stop();
  const std::uint64_t after = SecondsSinceEpoch(system_clock::now());

  std::uint64_t previous = 0;
  for (const RecordedEvent& event : connection.Events()) {
    EXPECT_EQ(event.source, u"ComponentNative");
    EXPECT_EQ(event.message, u"Timer");
    const std::uint64_t seconds = Seconds(event.data);
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
    // Not strictly greater: at a 20 ms period many ticks fall into the same second.
    EXPECT_GE(seconds, previous);
    previous = seconds;
  }
}

TEST_F(TimerEvents, StopEndsTheTicksAndIsHarmlessRepeatedOrFirst) {
  RecordingSink connection;
  Timer timer(kPeriod);
  timer.Stop();  // before any start
  EXPECT_FALSE(timer.IsRunning());
  ASSERT_TRUE(timer.Start(&connection));
  ASSERT_TRUE(connection.WaitFor(1));
  timer.Stop();
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(LiveTimers(), 0U);
  // Read only after Stop has returned; from then on even a single further event is an error.
  const std::size_t stopped = connection.Count();
  SeveralPeriods();
  EXPECT_EQ(connection.Count(), stopped);
  timer.Stop();
  EXPECT_EQ(connection.Count(), stopped);
}

TEST_F(TimerEvents, StartReportsARefusedTimer) {
  RecordingSink connection;
  // A period the queue refuses stands in for a system out of timers.
  Timer timer(milliseconds(0));
  EXPECT_FALSE(timer.Start(&connection));
  EXPECT_FALSE(timer.IsRunning());
  EXPECT_EQ(LiveTimers(), 0U);
}

TEST_F(TimerEvents, SecondStartStopsTheTimerItReplaces) {
  RecordingSink first;
  RecordingSink second;
  Timer timer(kPeriod);
  ASSERT_TRUE(timer.Start(&first));
  ASSERT_TRUE(timer.Start(&second));
  EXPECT_EQ(LiveTimers(), 1U);
  // Taken after the second Start has returned, when the replaced timer must be done. Waiting for
  // three events on the other sink then gives a surviving old timer time to show itself.
  const std::size_t firstCount = first.Count();
  EXPECT_TRUE(second.WaitFor(3));
  EXPECT_EQ(first.Count(), firstCount) << "the replaced start still reports";
}

TEST_F(TimerEvents, EachTimerReportsToItsOwnConnectionOnly) {
  RecordingSink first;
  RecordingSink second;
  Timer a(kPeriod);
  Timer b(std::chrono::hours(1));  // never ticks here
  ASSERT_TRUE(a.Start(&first));
  ASSERT_TRUE(b.Start(&second));
  EXPECT_TRUE(first.WaitFor(3));
  a.Stop();
  // b is running but not due for an hour, so any event here could only have come from a.
  EXPECT_EQ(second.Count(), 0U) << "a's ticks reached b's connection";
}

TEST_F(TimerEvents, StoppingOrDestroyingOneTimerLeavesTheOtherTicking) {
  RecordingSink first;
  RecordingSink second;
  auto a = std::make_unique<Timer>(kPeriod);
  Timer b(kPeriod);
  ASSERT_TRUE(a->Start(&first));
  ASSERT_TRUE(b.Start(&second));
  ASSERT_TRUE(first.WaitFor(1));
  a->Stop();
  // Counted from the current number, because b has been ticking all along and a fixed target might
  // already be met.
  EXPECT_TRUE(second.WaitFor(second.Count() + 3));
  // Started again so that the reset below destroys a running timer, not one that is already
  // stopped.
  ASSERT_TRUE(a->Start(&first));
  a.reset();
  EXPECT_EQ(LiveTimers(), 1U);
  const std::size_t firstCount = first.Count();
  EXPECT_TRUE(second.WaitFor(second.Count() + 3));
  EXPECT_EQ(first.Count(), firstCount);
  b.Stop();
}

TEST_F(TimerEvents, StoppingWaitsForATickStillReportingToItsConnection) {
  RecordingSink connection;
  std::mutex mutex;
  std::condition_variable changed;
  bool inside = false;
  bool release = false;
  // Holds the first tick inside ExternalEvent until the test sets release. The wait has a limit,
  // so a test that fails early cannot block forever when its timer is destroyed.
  connection.SetAction([&](std::size_t number) {
    if (number != 1) {
      return;
    }
    std::unique_lock<std::mutex> lock(mutex);
    inside = true;
    changed.notify_all();
    changed.wait_for(lock, kPatience, [&] { return release; });
  });
  auto timer = std::make_unique<Timer>(kPeriod);
  ASSERT_TRUE(timer->Start(&connection));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return inside; }));
  }
  std::atomic<bool> destroyed{false};
  std::thread destroyer([&] {
    timer.reset();
    destroyed = true;
  });
  // Ten periods, ample time for a destructor that did not wait to finish and set the flag.
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_FALSE(destroyed) << "the connection was let go while in use";
  {
    const std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  destroyer.join();
  EXPECT_TRUE(destroyed);
  // Still only the held tick: no other was delivered while the destructor waited or after the
  // release.
  EXPECT_EQ(connection.Count(), 1U);
}

TEST_F(TimerEvents, DestroyingFromInsideItsOwnTickDoesNotDeadlock) {
  RecordingSink connection;
  auto timer = std::make_unique<Timer>(kPeriod);
  std::mutex mutex;
  std::condition_variable changed;
  bool destroyed = false;
  connection.SetAction([&](std::size_t number) {
    if (number == 1) {
      // This runs on the thread that delivers the tick. A destructor that waited here for the tick
      // to end would wait for itself, so it has to return while the tick is still in progress.
      timer.reset();
      const std::lock_guard<std::mutex> lock(mutex);
      destroyed = true;
      changed.notify_all();
    }
  });
  timer->Start(&connection);
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return destroyed; }))
        << "destroying from inside the tick did not return";
  }
  SeveralPeriods();
  EXPECT_EQ(connection.Count(), 1U);
}

TEST_F(TimerEvents, StopOrRestartFromInsideATickDoesNotDeadlock) {
  RecordingSink connection;
  RecordingSink next;
  Timer timer(kPeriod);
  std::mutex mutex;
  std::condition_variable changed;
  bool stopped = false;
  connection.SetAction([&](std::size_t number) {
    if (number != 1) {
      return;
    }
    // Called before the mutex is taken, so the flag is set only once Stop has returned from inside
    // the tick.
    timer.Stop();
    const std::lock_guard<std::mutex> lock(mutex);
    stopped = true;
    changed.notify_all();
  });
  ASSERT_TRUE(timer.Start(&connection));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return stopped; }));
  }
  SeveralPeriods();
  EXPECT_EQ(connection.Count(), 1U);

  // A restart from inside a tick moves the ticks to the new connection.
  RecordingSink first;
  // Only the first event restarts the timer. The tick that does so still belongs to the old sink,
  // which is why its count ends at exactly 1.
  first.SetAction([&](std::size_t number) {
    if (number == 1) {
      timer.Start(&next);
    }
  });
  ASSERT_TRUE(timer.Start(&first));
  EXPECT_TRUE(next.WaitFor(2));
  timer.Stop();
  EXPECT_EQ(first.Count(), 1U);
}

// Ticks of several timers report while the host's thread keeps starting,
// stopping and destroying timers with three connections. Under
// ThreadSanitizer this shows ticks and the host's calls share nothing
// unsafely; every event lands on a connection some timer was started with.
TEST_F(TimerEvents, StartsAndStopsWhileTicksReport) {
  RecordingSink connections[3];
  Timer a(milliseconds(1));
  Timer b(milliseconds(2));
  a.Start(&connections[0]);
  b.Start(&connections[1]);
  // The sink repeats every 3 rounds and the action every 4, so the pairs repeat every 12: a starts
  // in rounds 0, 4 and 8 with sinks 0, 1 and 2. Over 300 rounds each kind of start meets each sink
  // 25 times.
  for (int round = 0; round < 300; ++round) {
    RecordingSink& connection = connections[round % 3];
    switch (round % 4) {
      case 0:
        a.Start(&connection);
        break;
      case 1:
        b.Start(&connection);
        break;
      case 2:
        a.Stop();
        break;
      default: {
        // Destroyed at the end of this block, right after its start and without a Stop, so the
        // destructor has to end it.
        Timer passing(milliseconds(1));
        passing.Start(&connection);
        break;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  // The loop may restart timers before they come due, so this start makes sure some ticks arrive.
  // Round 298 stopped a, and round 297 left b on sink 0, so the events awaited on sink 2 come from
  // a.
  a.Start(&connections[2]);
  EXPECT_TRUE(connections[2].WaitFor(connections[2].Count() + 2));
  a.Stop();
  b.Stop();
  // Both timers are stopped by now, so the lists no longer change between reading the events and
  // counting them.
  std::size_t total = 0;
  for (RecordingSink& connection : connections) {
    for (const RecordedEvent& event : connection.Events()) {
      EXPECT_EQ(event.source, u"ComponentNative");
      EXPECT_EQ(event.message, u"Timer");
      EXPECT_FALSE(event.data.empty());
    }
    total += connection.Count();
  }
  EXPECT_GT(total, 0U);
}

}  // namespace
}  // namespace corvane::services
