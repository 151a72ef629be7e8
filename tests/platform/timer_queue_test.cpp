/*
 * Checks the timer queue against the real clock: its schedule skips missed ticks, ticks do not
 * come early, and deleting a queue ends its callbacks, whether the delete comes from the test's
 * thread, the queue's own callback or another queue's. Each timer is given a Recorder as its
 * context, which stamps ticks under a mutex so that the test's thread can wait for a count. To
 * show that a timer has stopped, a test sleeps several periods and checks that the count has not
 * moved. Recorders are declared before the queues that call them, so they are destroyed after
 * them.
 */
#include "platform/timer_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Long enough for any tick to arrive on a loaded machine; only a broken
// queue (no ticks, a deadlock) ever waits this long.
constexpr auto kPatience = std::chrono::seconds(20);
// SleepSeveralPeriods waits six of these, 120 ms, which is long enough to catch even the 60 ms
// timer used below if it were still running.
constexpr milliseconds kPeriod{20};

// Records when each callback ran and can run an action inside it.
class Recorder {
 public:
  static void Callback(void* self) { static_cast<Recorder*>(self)->Tick(); }

  // Runs inside the callback with the tick's number, from 1.
  void SetAction(std::function<void(std::size_t)> action) {
    action_ = std::move(action);
  }

  // Counts every tick so far, including those from before the call, and gives false once kPatience
  // runs out, so a dead queue fails the test instead of hanging it.
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, kPatience,
                             [&] { return ticks_.size() >= count; });
  }

  std::size_t Count() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ticks_.size();
  }

  std::vector<Clock::time_point> Ticks() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return ticks_;
  }

 private:
  void Tick() {
    std::size_t number = 0;
    {
      // The lock is released before the action runs, since an action may sleep or delete a queue
      // while the test's thread still needs to wait and count.
      const std::lock_guard<std::mutex> lock(mutex_);
      ticks_.push_back(Clock::now());
      number = ticks_.size();
    }
    arrived_.notify_all();
    if (action_) {
      action_(number);
    }
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Clock::time_point> ticks_;
  std::function<void(std::size_t)> action_;  // set before the timer starts
};

// A few periods: long enough that a timer still running would tick.
void SleepSeveralPeriods() { std::this_thread::sleep_for(kPeriod * 6); }

TEST(NextDeadline, FollowsAFixedScheduleAndDropsMissedTicks) {
  struct Case {
    int due;
    int period;
    int now;
    int expected;
  };
  // The expected result is the first point due + n * period, with n at least 1, that is not before
  // now. For due 1000, period 1000 and now 3500, the points 2000 and 3000 have passed, so 4000 is
  // next.
  const Case cases[] = {
      {0, 50, 0, 50},     // on time
      {0, 50, 10, 50},    // callback starts late, next tick unchanged
      {0, 50, 50, 50},    // exactly at the next tick: run it now
      {0, 50, 51, 100},   // the next tick is already missed
      {0, 50, 150, 150},  // lands on a later point of the schedule
      {0, 50, 175, 200},  // several missed: back on the schedule
      {1000, 1000, 1999, 2000}, {1000, 1000, 3500, 4000},
  };
  const Clock::time_point origin{};
  for (const Case& c : cases) {
    const auto next =
        NextDeadline(origin + milliseconds(c.due), milliseconds(c.period),
                     origin + milliseconds(c.now));
    EXPECT_EQ(next - origin, milliseconds(c.expected))
        << "due " << c.due << " period " << c.period << " now " << c.now;
  }
}

TEST(TimerQueue, RefusesTimersItCannotSchedule) {
  Recorder recorder;
  std::unique_ptr<TimerQueue> queue = TimerQueue::Create();
  ASSERT_NE(queue, nullptr);
  EXPECT_FALSE(queue->AddTimer(&Recorder::Callback, &recorder, kPeriod,
                               milliseconds(0)));
  EXPECT_FALSE(queue->AddTimer(&Recorder::Callback, &recorder, milliseconds(-1),
                               kPeriod));
  EXPECT_FALSE(queue->AddTimer(nullptr, &recorder, kPeriod, kPeriod));
  // A refusal must leave nothing running: a timer with the zero period or the negative due time,
  // if scheduled all the same, would tick during this sleep.
  SleepSeveralPeriods();
  EXPECT_EQ(recorder.Count(), 0U);
}

TEST(TimerQueue, TicksNeverComeBeforeTheirPlaceInTheSchedule) {
  Recorder recorder;
  std::unique_ptr<TimerQueue> queue = TimerQueue::Create();
  ASSERT_NE(queue, nullptr);
  const milliseconds due{60};
  // Taken before AddTimer, so the schedule cannot begin earlier than start; taken afterwards, a
  // pause between the two would make punctual ticks look early.
  const auto start = Clock::now();
  ASSERT_TRUE(queue->AddTimer(&Recorder::Callback, &recorder, due, kPeriod));
  ASSERT_TRUE(recorder.WaitFor(5));
  queue.reset();
  const std::vector<Clock::time_point> ticks = recorder.Ticks();
  // System timers may round to their clock's granularity: allow half a
  // period early, which still tells the first expiry and every period apart.
  const auto slack = kPeriod / 2;
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    // Only a lower bound is checked, because a loaded machine may delay any tick. With due 60 and
    // period 20, tick 2 belongs at 60 + 40 = 100 ms and passes from 90 ms on.
    EXPECT_GE(ticks[i] - start, due + kPeriod * static_cast<int>(i) - slack)
        << "tick " << i;
    if (i > 0) {
      EXPECT_GT(ticks[i], ticks[i - 1]) << "tick " << i;
    }
  }
}

TEST(TimerQueue, DeletingWaitsForTheCallbackInProgressAndCancels) {
  Recorder recorder;
  std::unique_ptr<TimerQueue> queue = TimerQueue::Create();
  ASSERT_NE(queue, nullptr);
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};
  // Holds the first callback for 300 ms, so that left is true straight after the reset only if the
  // reset waited for the callback to finish.
  recorder.SetAction([&](std::size_t number) {
    if (number == 1) {
      entered = true;
      std::this_thread::sleep_for(milliseconds(300));
      left = true;
    }
  });
  ASSERT_TRUE(
      queue->AddTimer(&Recorder::Callback, &recorder, kPeriod, kPeriod));
  ASSERT_TRUE(recorder.WaitFor(1));
  // WaitFor can return as soon as the tick is recorded, which is before the action runs, so this
  // waits until the callback is inside its action.
  while (!entered) {
    std::this_thread::yield();
  }
  queue.reset();
  EXPECT_TRUE(left);
  const std::size_t count = recorder.Count();
  SleepSeveralPeriods();
  EXPECT_EQ(recorder.Count(), count);
}

TEST(TimerQueue, DeletingFromInsideItsOwnCallbackReturnsAndCancels) {
  Recorder recorder;
  Recorder nextRecorder;
  const std::size_t before = TimerQueue::LiveCount();
  std::unique_ptr<TimerQueue> queue = TimerQueue::Create();
  ASSERT_NE(queue, nullptr);
  std::mutex mutex;
  std::condition_variable changed;
  bool deleted = false;
  recorder.SetAction([&](std::size_t number) {
    if (number == 1) {
      // Waiting here for the callback in progress would mean waiting for itself, so the queue has
      // to tell this case apart. A deadlock shows up as the timed wait below running out.
      queue.reset();
      // Setting deleted under the mutex keeps the waiting thread from missing the notification
      // between its check and its sleep.
      const std::lock_guard<std::mutex> lock(mutex);
      deleted = true;
      changed.notify_all();
    }
  });
  ASSERT_TRUE(
      queue->AddTimer(&Recorder::Callback, &recorder, kPeriod, kPeriod));
  {
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, kPatience, [&] { return deleted; }))
        << "deleting from inside the callback did not return";
  }
  SleepSeveralPeriods();
  EXPECT_EQ(recorder.Count(), 1U);
  EXPECT_EQ(TimerQueue::LiveCount(), before);

  // The queue retired from its own callback does not get in the way of
  // later ones.
  std::unique_ptr<TimerQueue> next = TimerQueue::Create();
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(
      next->AddTimer(&Recorder::Callback, &nextRecorder, kPeriod, kPeriod));
  EXPECT_TRUE(nextRecorder.WaitFor(2));
}

TEST(TimerQueue, DeletingAnotherQueueFromACallbackWaitsForIt) {
  Recorder victimRecorder;
  Recorder killerRecorder;
  std::unique_ptr<TimerQueue> victim = TimerQueue::Create();
  std::unique_ptr<TimerQueue> killer = TimerQueue::Create();
  ASSERT_NE(victim, nullptr);
  ASSERT_NE(killer, nullptr);
  ASSERT_TRUE(
      victim->AddTimer(&Recorder::Callback, &victimRecorder, kPeriod, kPeriod));
  ASSERT_TRUE(victimRecorder.WaitFor(1));
  std::atomic<std::size_t> victimCountAtDelete{0};
  killerRecorder.SetAction([&](std::size_t number) {
    if (number == 1) {
      // Unlike a queue deleting itself, this delete can wait for the other queue's callback. The
      // count read next must therefore be final; a victim callback still on its way would raise it
      // later.
      victim.reset();
      victimCountAtDelete = victimRecorder.Count();
    }
  });
  ASSERT_TRUE(
      killer->AddTimer(&Recorder::Callback, &killerRecorder, kPeriod, kPeriod));
  // Further ticks after the first show that deleting the victim left the killer's own timer
  // running.
  ASSERT_TRUE(killerRecorder.WaitFor(3));
  SleepSeveralPeriods();
  EXPECT_EQ(victimRecorder.Count(), victimCountAtDelete.load());
}

TEST(TimerQueue, QueuesTickIndependently) {
  Recorder firstRecorder;
  Recorder secondRecorder;
  std::unique_ptr<TimerQueue> first = TimerQueue::Create();
  std::unique_ptr<TimerQueue> second = TimerQueue::Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(
      first->AddTimer(&Recorder::Callback, &firstRecorder, kPeriod, kPeriod));
  // Due at 30 ms against the first queue's 20 ms with the same period, so the two schedules
  // alternate, 10 ms apart.
  ASSERT_TRUE(second->AddTimer(&Recorder::Callback, &secondRecorder,
                               kPeriod + milliseconds(10), kPeriod));
  ASSERT_TRUE(firstRecorder.WaitFor(2));
  ASSERT_TRUE(secondRecorder.WaitFor(2));

  first.reset();
  const std::size_t firstCount = firstRecorder.Count();
  const std::size_t secondCount = secondRecorder.Count();
  // Asks for three ticks more than were counted after the first queue was deleted, so ticks
  // already recorded cannot satisfy it.
  EXPECT_TRUE(secondRecorder.WaitFor(secondCount + 3));
  EXPECT_EQ(firstRecorder.Count(), firstCount);
}

TEST(TimerQueue, DeletingAQueueCancelsAllItsTimers) {
  Recorder a;
  Recorder b;
  std::unique_ptr<TimerQueue> queue = TimerQueue::Create();
  ASSERT_NE(queue, nullptr);
  ASSERT_TRUE(queue->AddTimer(&Recorder::Callback, &a, kPeriod, kPeriod));
  // The two timers run at 20 ms and 60 ms periods, so the delete has two separate schedules to
  // cancel; this one's second tick is due at 40 + 60 = 100 ms.
  ASSERT_TRUE(
      queue->AddTimer(&Recorder::Callback, &b, kPeriod * 2, kPeriod * 3));
  ASSERT_TRUE(a.WaitFor(2));
  ASSERT_TRUE(b.WaitFor(2));
  queue.reset();
  // Read only after the reset, since a tick landing between an earlier reading and the reset would
  // look like one that came after it.
  const std::size_t countA = a.Count();
  const std::size_t countB = b.Count();
  SleepSeveralPeriods();
  EXPECT_EQ(a.Count(), countA);
  EXPECT_EQ(b.Count(), countB);
}

TEST(TimerQueue, LiveCountFollowsCreationAndDeletion) {
  // Later counts are compared with this one rather than with 0, so the test does not depend on how
  // many queues were alive when it began.
  const std::size_t before = TimerQueue::LiveCount();
  std::unique_ptr<TimerQueue> first = TimerQueue::Create();
  std::unique_ptr<TimerQueue> second = TimerQueue::Create();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TimerQueue::LiveCount(), before + 2);
  first.reset();
  EXPECT_EQ(TimerQueue::LiveCount(), before + 1);
  second.reset();
  EXPECT_EQ(TimerQueue::LiveCount(), before);
}

}  // namespace
}  // namespace corvane::platform
