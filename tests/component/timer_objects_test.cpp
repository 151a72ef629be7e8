// Timers of several objects of one loaded library: each object's ticks go
// to its own connection, and only while the object lives.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "loaded_component.h"

namespace corvane::tests {
namespace {

constexpr auto kPatience = std::chrono::seconds(15);

// Lets more than two periods of the test build's timer pass.
void PastTwoTicks() { std::this_thread::sleep_for(kFastTimerPeriod * 5); }

// One object with a connection of its own, which the test may free while
// the object still lives, as a host may after Done.
struct HostedObject {
  HostedObject(const corvane::testhost::Library& library,
               corvane::testhost::MemoryManager& memory)
      : connection(std::make_unique<corvane::testhost::Connection>()),
        component(std::make_unique<corvane::testhost::Component>(
            library, memory, *connection)) {}

  IComponentBase* object() const { return component->get(); }
  bool Proc(const char16_t* name) const {
    return object()->CallAsProc(object()->FindMethod(name), nullptr, 0);
  }
  std::size_t Events() const { return connection->Events().size(); }
  bool WaitForMore(std::size_t more) const {
    return connection->WaitForEvents(Events() + more, kPatience);
  }

  std::unique_ptr<corvane::testhost::Connection> connection;
  std::unique_ptr<corvane::testhost::Component> component;
};

class TimerObjects : public LoadedLibrary {
 protected:
  std::unique_ptr<HostedObject> NewObject() {
    return std::make_unique<HostedObject>(library(), memory);
  }

  // Objects A and B, each with its timer started, A first.
  void StartBoth() {
    a = NewObject();
    b = NewObject();
    ASSERT_TRUE(a->Proc(u"StartTimer"));
    ASSERT_TRUE(b->Proc(u"StartTimer"));
  }

  corvane::testhost::MemoryManager memory;
  std::unique_ptr<HostedObject> a;
  std::unique_ptr<HostedObject> b;
};

TEST_F(TimerObjects, EachObjectsTicksReachOnlyItsOwnConnection) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  // Were B's start to take A's ticks as well, A would get none and B two
  // in each second.
  ASSERT_TRUE(a->WaitForMore(3));
  ASSERT_TRUE(b->WaitForMore(3));
  for (const HostedObject* object : {a.get(), b.get()}) {
    const auto events = object->connection->Events();
    for (std::size_t i = 1; i < events.size(); ++i) {
      EXPECT_NE(events[i].data, events[i - 1].data)
          << "two ticks in one second on one connection";
    }
  }

  // A's StopTimer stops A only.
  ASSERT_TRUE(a->Proc(u"StopTimer"));
  const std::size_t aStopped = a->Events();
  EXPECT_TRUE(b->WaitForMore(2)) << "A's StopTimer silenced B";
  EXPECT_EQ(a->Events(), aStopped);
}

// The rest through the test build of the library, whose ticks come every
// few milliseconds; the test above needs a tick a second.
class FastTimerObjects : public TimerObjects {
 protected:
  std::string libraryPath() const override { return FastTimerLibraryPath(); }
};

TEST_F(FastTimerObjects, NoTickReachesAConnectionFreedAfterDone) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  ASSERT_TRUE(b->WaitForMore(1));
  // B is done; its host frees B's connection before destroying B. A tick
  // that still reached it would be a use after free (AddressSanitizer
  // reports it).
  b->object()->Done();
  b->connection.reset();
  EXPECT_TRUE(a->WaitForMore(2)) << "B's Done stopped A's timer";
  b->component->Destroy(/*callDone=*/false);
  EXPECT_TRUE(a->WaitForMore(1));
  ASSERT_TRUE(a->Proc(u"StopTimer"));
}

TEST_F(FastTimerObjects, DestroyingOneObjectLeavesTheOthersTimerTicking) {
  ASSERT_NO_FATAL_FAILURE(StartBoth());
  b->component->Destroy(/*callDone=*/false);
  const std::size_t bDestroyed = b->Events();
  EXPECT_TRUE(a->WaitForMore(2));
  EXPECT_EQ(b->Events(), bDestroyed) << "a destroyed object's timer ticks";
}

TEST_F(FastTimerObjects, DoneTwiceWithARunningTimerStopsItHarmlessly) {
  a = NewObject();
  ASSERT_TRUE(a->Proc(u"StartTimer"));
  ASSERT_TRUE(a->WaitForMore(1));
  a->object()->Done();
  a->object()->Done();
  const std::size_t done = a->Events();
  PastTwoTicks();
  EXPECT_EQ(a->Events(), done);
  // The object still works after Done: its timer starts again.
  ASSERT_TRUE(a->Proc(u"StartTimer"));
  EXPECT_TRUE(a->WaitForMore(1));
}

}  // namespace
}  // namespace corvane::tests
