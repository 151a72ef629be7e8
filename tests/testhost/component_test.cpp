/*
 * Checks how the test host's Component takes a component object through its life, using a fake
 * library that logs the calls it receives. A fixture test loads that library, empties the log,
 * builds a Component with chosen LifecycleOptions and compares what TakeLog returns with the
 * expected call sequence. Components under test use memory_, while the log reader has its own
 * memory manager, so request counts stay meaningful. Where the end of life matters, the Component
 * sits in an inner scope, because its destructor must run before the log is read.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "testhost/component.h"
#include "testhost/variant.h"

namespace {

using corvane::testhost::Component;
using corvane::testhost::LifecycleOptions;

std::string FakePath(const std::string& name) {
  return corvane::testhost::ExecutableDirectory() + "/" + name +
         FAKE_LIBRARY_SUFFIX;
}

// The fake component logs every lifecycle call it receives, module-wide;
// its method "Log" returns that log and starts a new one. Reading the log
// takes an object of its own, whose calls frame what was read:
// "DestroyObject;" from the previous reader before, and its own creation
// after.
class FakeComponentTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    library_ =
        corvane::testhost::Library::Load(FakePath("fake_component"), &error);
    ASSERT_NE(library_, nullptr) << error;
    // Entries left from before this test are dropped here, so the first TakeLog in the test body
    // starts from a known point.
    TakeLog();
  }

  // What the fake logged since the last call.
  std::u16string TakeLog() {
    // With these steps off, creating the reader logs just GetClassObject and setMemManager. The
    // memory manager stays on because the fake needs it to hand back the log text.
    LifecycleOptions quiet;
    quiet.capabilities = std::nullopt;
    quiet.init = false;
    quiet.registerExtension = false;
    Component reader(*library_, readerMemory_, connection_, quiet);
    const long method = reader->FindMethod(u"Log");
    tVariant result = corvane::testhost::EmptyVariant();
    EXPECT_TRUE(reader->CallAsFunc(method, &result, nullptr, 0));
    // Leaving out Done keeps it from the next log. The DestroyObject logged here comes after the
    // text was taken, so it opens the next one. The text itself lives in readerMemory_, which
    // outlasts the reader.
    reader.Destroy(/*callDone=*/false);

    std::u16string log = corvane::testhost::TextOf(result);
    // For example, "DestroyObject;GetClassObject Corvane;Done;DestroyObject;GetClassObject
    // Corvane;setMemManager" is cut down to "GetClassObject Corvane;Done;DestroyObject".
    const std::u16string before = u"DestroyObject;";
    const std::u16string after = u"GetClassObject Corvane;setMemManager";
    if (log.compare(0, before.size(), before) == 0) {
      log.erase(0, before.size());
    }
    // The size check comes first because the unsigned subtraction would wrap around for a log
    // shorter than the suffix.
    if (log.size() >= after.size() &&
        log.compare(log.size() - after.size(), after.size(), after) == 0) {
      log.erase(log.size() - after.size());
      // A separator remains when something was logged before the reader; otherwise the log is
      // empty by now.
      if (!log.empty() && log.back() == u';') {
        log.pop_back();
      }
    }
    return log;
  }

  // Declared first and so destroyed last: the library outlives the memory managers and the
  // connection.
  std::unique_ptr<corvane::testhost::Library> library_;
  corvane::testhost::MemoryManager memory_;
  corvane::testhost::MemoryManager
      readerMemory_;  // keeps the reader out of memory_
  corvane::testhost::Connection connection_;
};

TEST_F(FakeComponentTest, RunsTheWholeLifecycleInTheHostsOrder) {
  LifecycleOptions options;
  options.locale = u"ru_RU";
  {
    Component component(*library_, memory_, connection_, options);
    ASSERT_NE(component.get(), nullptr);
    EXPECT_EQ(component.extensionName(), std::u16string(u"FakeExtension"));
  }
  EXPECT_EQ(TakeLog(),
            u"SetPlatformCapabilities 1;GetClassObject Corvane;Init;"
            u"setMemManager;RegisterExtensionAs;SetLocale ru_RU;Done;"
            u"DestroyObject");
}

TEST_F(FakeComponentTest, SkipsEveryOptionalStep) {
  LifecycleOptions options;
  options.capabilities = std::nullopt;
  options.init = false;
  options.setMemManager = false;
  options.registerExtension = false;
  {
    Component component(*library_, memory_, connection_, options);
    EXPECT_EQ(component.extensionName(), std::nullopt);
  }
  EXPECT_EQ(TakeLog(), u"GetClassObject Corvane;Done;DestroyObject");
  // This holds because the extension name, the one text the fake would allocate during this
  // lifecycle, was not requested.
  EXPECT_EQ(memory_.RequestCount(), 0U) << "nothing asked for memory";
}

class CapabilityLevels : public FakeComponentTest,
                         public testing::WithParamInterface<int> {};

TEST_P(CapabilityLevels, AreReportedUnchanged) {
  LifecycleOptions options;
  options.capabilities = static_cast<AppCapabilities>(GetParam());
  options.registerExtension = false;
  { Component component(*library_, memory_, connection_, options); }
  // The number's characters are plain ASCII, so widening them one by one is enough: -1 becomes
  // "-1", as the fake writes it.
  const std::string level = std::to_string(GetParam());
  EXPECT_EQ(TakeLog(), u"SetPlatformCapabilities " +
                           std::u16string(level.begin(), level.end()) +
                           u";GetClassObject Corvane;Init;setMemManager;Done;"
                           u"DestroyObject");
}

INSTANTIATE_TEST_SUITE_P(Levels, CapabilityLevels, testing::Values(-1, 0, 7));

TEST_F(FakeComponentTest, RefusedExtensionNameIsNotRecorded) {
  // Must come before the Component is built, since the constructor already asks the fake for its
  // extension name.
  memory_.RefuseNext(1);
  Component component(*library_, memory_, connection_);
  EXPECT_EQ(component.extensionName(), std::nullopt);
  EXPECT_EQ(memory_.RefusedCount(), 1U);
}

TEST_F(FakeComponentTest, DestroyEndsTheObjectOnce) {
  {
    Component component(*library_, memory_, connection_);
    component.Destroy(/*callDone=*/false);
    EXPECT_EQ(component.get(), nullptr);
    // The object is gone, so neither this call nor the destructor may add another DestroyObject to
    // the log.
    component.Destroy();
  }
  EXPECT_EQ(TakeLog(),
            u"SetPlatformCapabilities 1;GetClassObject Corvane;Init;"
            u"setMemManager;RegisterExtensionAs;DestroyObject");
}

TEST_F(FakeComponentTest, ObjectUsesTheHostServicesItWasGiven) {
  Component component(*library_, memory_, connection_);
  // Both settings must be in place before Ask runs: it passes the version to Confirm, and the
  // answer false makes it alert "no".
  connection_.messageBox().SetAnswer(false);
  connection_.platformInfo().SetAppVersion(u"8.5");

  EXPECT_TRUE(
      component->CallAsProc(component->FindMethod(u"Сообщить"), nullptr, 0));
  ASSERT_EQ(connection_.Errors().size(), 1U);
  EXPECT_EQ(connection_.Errors()[0].description, u"Something broke");
  ASSERT_EQ(connection_.StatusLines().size(), 1U);
  EXPECT_EQ(connection_.StatusLines()[0], std::u16string(u"Weighing…"));
  ASSERT_EQ(connection_.Events().size(), 1U) << "sent from another thread";
  EXPECT_EQ(connection_.Events()[0].message, u"Tick");

  // The message box and platform information come through GetInterface.
  EXPECT_TRUE(component->CallAsProc(component->FindMethod(u"Ask"), nullptr, 0));
  EXPECT_EQ(connection_.messageBox().Confirms(),
            std::vector<std::u16string>{u"8.5"});
  EXPECT_EQ(connection_.messageBox().Alerts(),
            std::vector<std::u16string>{u"no"});

  // Results placed for the host come from the host's memory manager.
  corvane::testhost::ParameterList parameters;
  parameters.Text(u"Весы");
  tVariant result = corvane::testhost::EmptyVariant();
  ASSERT_TRUE(component->CallAsFunc(component->FindMethod(u"Echo"), &result,
                                    parameters.data(), parameters.count()));
  EXPECT_EQ(corvane::testhost::TextOf(result), u"Весы");
  // Shows that Echo returned a copy in host memory and not the parameter's own pointer.
  EXPECT_TRUE(memory_.Owns(result.pwstrVal));
}

TEST(ComponentCreation, ThrowsWhenGetClassObjectCreatesNothing) {
  std::string error;
  const auto library = corvane::testhost::Library::Load(
      FakePath("fake_creates_nothing"), &error);
  ASSERT_NE(library, nullptr) << error;
  corvane::testhost::MemoryManager memory;
  corvane::testhost::Connection connection;
  EXPECT_THROW(Component(*library, memory, connection), std::runtime_error);
}

}  // namespace
