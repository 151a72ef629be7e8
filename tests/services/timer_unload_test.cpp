// Unloading a library whose timers still run: they are cancelled first, a
// tick in progress is waited for, and nothing of the library runs after.
// On Windows this happens inside DllMain, under the loader lock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <thread>

#include "services/timer_events.h"
#include "testhost/library.h"
#include "tests/services/recording_sink.h"

namespace corvane::tests {
namespace {

using std::chrono::milliseconds;

constexpr int kPeriodMs = 20;
// The test library, built beside the test.
std::string ModulePath() {
  return corvane::testhost::ExecutableDirectory() + "/" +
         CORVANE_TIMER_TEST_MODULE;
}

using StartAbandonedQueueFn = int (*)(void (*)(void*), void*, int, void**);
using StartAbandonedTimerFn = int (*)(services::TimerEventSink*, int, void**);

// What the library abandons, kept reachable so leak checkers do not count
// it: the test abandons it on purpose.
void* abandoned[16];
int abandonedCount = 0;
void** Keep() { return &abandoned[abandonedCount++]; }
using LiveQueuesFn = std::size_t (*)();

struct Ticks {
  std::atomic<int> count{0};
  std::atomic<bool> slowFirst{false};
  std::atomic<bool> entered{false};
  std::atomic<bool> left{false};

  static void OnTick(void* self) {
    auto* ticks = static_cast<Ticks*>(self);
    if (++ticks->count == 1 && ticks->slowFirst) {
      ticks->entered = true;
      std::this_thread::sleep_for(milliseconds(300));
      ticks->left = true;
    }
  }

  void WaitFor(int n) const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (count < n && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(milliseconds(1));
    }
  }
};

void SleepSeveralPeriods() {
  std::this_thread::sleep_for(milliseconds(kPeriodMs * 10));
}

using corvane::testhost::Module;

// Loads the test library into *module and finds its StartAbandonedQueue.
void LoadTestModule(std::unique_ptr<Module>* module,
                    StartAbandonedQueueFn* startQueue) {
  std::string error;
  *module = Module::Load(ModulePath(), &error);
  ASSERT_NE(*module, nullptr) << error;
  *startQueue = (*module)->Get<StartAbandonedQueueFn>("StartAbandonedQueue");
  ASSERT_NE(*startQueue, nullptr);
}

TEST(TimerUnload, CancelsTimersThatStillRun) {
  Ticks ticks;
  RecordingSink connection;
  {
    std::unique_ptr<Module> module;
    StartAbandonedQueueFn startQueue = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadTestModule(&module, &startQueue));
    const auto startTimer =
        module->Get<StartAbandonedTimerFn>("StartAbandonedTimer");
    const auto liveQueues = module->Get<LiveQueuesFn>("LiveQueues");
    ASSERT_NE(startTimer, nullptr);
    ASSERT_NE(liveQueues, nullptr);
    ASSERT_EQ(startQueue(&Ticks::OnTick, &ticks, kPeriodMs, Keep()), 1);
    ASSERT_EQ(startTimer(&connection, kPeriodMs, Keep()), 1);
    EXPECT_EQ(liveQueues(), 2U);
    ticks.WaitFor(2);
    ASSERT_TRUE(connection.WaitFor(2));
    ASSERT_TRUE(Module::IsLoaded(ModulePath()));
    ASSERT_TRUE(module->Unload());
  }
  ASSERT_FALSE(Module::IsLoaded(ModulePath())) << "the library stayed loaded";
  const int count = ticks.count;
  const std::size_t events = connection.Count();
  SleepSeveralPeriods();
  EXPECT_EQ(ticks.count, count);
  EXPECT_EQ(connection.Count(), events);
}

TEST(TimerUnload, WaitsForATickInProgress) {
  Ticks ticks;
  ticks.slowFirst = true;
  std::unique_ptr<Module> module;
  StartAbandonedQueueFn startQueue = nullptr;
  ASSERT_NO_FATAL_FAILURE(LoadTestModule(&module, &startQueue));
  ASSERT_EQ(startQueue(&Ticks::OnTick, &ticks, kPeriodMs, Keep()), 1);
  while (!ticks.entered) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_TRUE(module->Unload());
  EXPECT_TRUE(ticks.left) << "unloading did not wait for the tick";
  ASSERT_FALSE(Module::IsLoaded(ModulePath()));
  const int count = ticks.count;
  SleepSeveralPeriods();
  EXPECT_EQ(ticks.count, count);
}

TEST(TimerUnload, LoadsAndUnloadsRepeatedly) {
  for (int round = 0; round < 5; ++round) {
    Ticks ticks;
    std::unique_ptr<Module> module;
    StartAbandonedQueueFn startQueue = nullptr;
    ASSERT_NO_FATAL_FAILURE(LoadTestModule(&module, &startQueue));
    ASSERT_EQ(startQueue(&Ticks::OnTick, &ticks, 1, Keep()), 1);
    ticks.WaitFor(3);
    ASSERT_TRUE(module->Unload());
    const int count = ticks.count;
    SleepSeveralPeriods();
    EXPECT_EQ(ticks.count, count) << "round " << round;
  }
}

// Last: the library stays loaded with a running timer while the process
// exits. The process must end rather than hang in the library's
// termination (on Windows the timer threads are gone by then).
Ticks exitTicks;

TEST(TimerUnload, ProcessExitsWithATimerStillRunning) {
  std::unique_ptr<Module> module;
  StartAbandonedQueueFn startQueue = nullptr;
  ASSERT_NO_FATAL_FAILURE(LoadTestModule(&module, &startQueue));
  abandoned[abandonedCount++] = module.release();  // never unloaded
  ASSERT_EQ(startQueue(&Ticks::OnTick, &exitTicks, kPeriodMs, Keep()), 1);
  exitTicks.WaitFor(2);
  EXPECT_GE(exitTicks.count, 2);
}

}  // namespace
}  // namespace corvane::tests
