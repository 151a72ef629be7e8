// The timer event and file loading, through the loaded component.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "loaded_component.h"
#include "testhost/variant.h"
#include "tests/services/temp_folder.h"

namespace corvane_test {
namespace {

using testhost::ParameterList;

class TimerEvents : public LoadedComponent {
 protected:
  bool Proc(const char16_t* name) {
    return object()->CallAsProc(object()->FindMethod(name), nullptr, 0);
  }
};

TEST_F(TimerEvents, TicksReportTheTimeOnceASecond) {
  ASSERT_TRUE(Proc(u"StartTimer"));
  ASSERT_TRUE(connection.WaitForEvents(3, std::chrono::seconds(15)));
  ASSERT_TRUE(Proc(u"StopTimer"));
  const auto events = connection.Events();
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  std::uint64_t previous = 0;
  for (const auto& event : events) {
    EXPECT_EQ(event.source, u"ComponentNative");
    EXPECT_EQ(event.message, u"Timer");
    ASSERT_FALSE(event.data.empty());
    ASSERT_EQ(event.data.find_first_not_of(u"0123456789"),
              std::u16string::npos);
    const std::uint64_t seconds =
        std::stoull(std::string(event.data.begin(), event.data.end()));
    EXPECT_LE(seconds, now);
    EXPECT_GE(seconds + 60, now);
    if (previous != 0) {
      // One second apart, give or take the boundary a tick lands near.
      EXPECT_GE(seconds, previous);
      EXPECT_LE(seconds, previous + 2);
    }
    previous = seconds;
  }
}

TEST_F(TimerEvents, StopTimerEndsTheTicksAndWorksWithoutAStart) {
  EXPECT_TRUE(Proc(u"StopTimer"));
  ASSERT_TRUE(Proc(u"StartTimer"));
  ASSERT_TRUE(connection.WaitForEvents(1, std::chrono::seconds(10)));
  ASSERT_TRUE(Proc(u"StopTimer"));
  const std::size_t stopped = connection.Events().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(connection.Events().size(), stopped);
  EXPECT_TRUE(Proc(u"StopTimer"));
}

TEST_F(TimerEvents, ASecondStartReplacesTheFirstTimer) {
  ASSERT_TRUE(Proc(u"StartTimer"));
  ASSERT_TRUE(Proc(u"StartTimer"));
  ASSERT_TRUE(connection.WaitForEvents(2, std::chrono::seconds(10)));
  ASSERT_TRUE(Proc(u"StopTimer"));
  // With two timers running, two ticks would arrive within the same
  // second; one timer gives distinct seconds.
  const auto events = connection.Events();
  for (std::size_t i = 1; i < events.size(); ++i) {
    EXPECT_NE(events[i].data, events[i - 1].data);
  }
  const std::size_t stopped = connection.Events().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(connection.Events().size(), stopped) << "a replaced timer ticks";
}

TEST(TimerLifetime, ADestroyedObjectAndAnUnloadedLibraryTickNoMore) {
  testhost::MemoryManager memory;
  testhost::Connection connection;
  {
    std::string error;
    auto library =
        testhost::Library::Load(testhost::ComponentLibraryPath(), &error);
    ASSERT_NE(library, nullptr) << error;
    testhost::Component component(*library, memory, connection);
    ASSERT_TRUE(component->CallAsProc(component->FindMethod(u"StartTimer"),
                                      nullptr, 0));
    ASSERT_TRUE(connection.WaitForEvents(1, std::chrono::seconds(10)));
    component.Destroy(/*callDone=*/false);
  }  // the library is unloaded here
  const std::size_t after = connection.Events().size();
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_EQ(connection.Events().size(), after);
}

class LoadPicture : public LoadedComponent {
 protected:
  bool Load(ParameterList& parameters) {
    result = testhost::EmptyVariant();
    return object()->CallAsFunc(object()->FindMethod(u"LoadPicture"), &result,
                                parameters.data(), parameters.count());
  }

  void ExpectOneReport(const std::u16string& message, std::uint32_t code) {
    const auto errors = connection.Errors();
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].code, 1004);
    EXPECT_EQ(errors[0].source, u"AddInNative");
    EXPECT_EQ(errors[0].description, message);
    EXPECT_EQ(static_cast<std::uint32_t>(errors[0].scode), code);
  }

  corvane::testing::TempFolder folder;
  tVariant result{};
};

TEST_F(LoadPicture, ATenByteFileComesBackAsABlobByEitherName) {
  const std::string bytes("\x00\x01\x02\xFF\x10picture", 11);
  const auto file = folder.Write("picture.bin", bytes.substr(0, 10));
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ParameterList wide;
  wide.Text(file.u16string());
  ParameterList narrow;
  narrow.NarrowText(file.string());
  for (ParameterList* parameters : {&wide, &narrow}) {
    ASSERT_TRUE(Load(*parameters));
    EXPECT_EQ(result.vt, VTYPE_BLOB);
    EXPECT_EQ(testhost::BytesOf(result),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10));
    EXPECT_TRUE(memory.Owns(result.pstrVal));
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_TRUE(connection.Errors().empty());
}

TEST_F(LoadPicture, AnEmptyFileIsRefusedWithoutAReport) {
  ParameterList parameters;
  parameters.Text(folder.Write("empty.bin", "").u16string());
  EXPECT_FALSE(Load(parameters));
  EXPECT_EQ(result.vt, VTYPE_EMPTY);
  EXPECT_TRUE(connection.Errors().empty());
}

TEST_F(LoadPicture, RefusedStorageIsARefusalWithoutAReport) {
  ParameterList parameters;
  parameters.Text(folder.Write("ten.bin", "0123456789").u16string());
  memory.RefuseAll(true);
  EXPECT_FALSE(Load(parameters));
  EXPECT_EQ(result.vt, VTYPE_EMPTY);
  EXPECT_TRUE(connection.Errors().empty());
}

TEST_F(LoadPicture, AMissingFileIsReportedOnce) {
  ParameterList parameters;
  parameters.Text((folder.path() / "missing.bin").u16string());
  EXPECT_FALSE(Load(parameters));
  EXPECT_EQ(result.vt, VTYPE_EMPTY);
  ExpectOneReport(u"No such file or directory", 0x80070002U);
}

TEST_F(LoadPicture, AnEmptyNameIsAnInvalidArgument) {
  ParameterList parameters;
  parameters.Text(u"");
  EXPECT_FALSE(Load(parameters));
  ExpectOneReport(u"Invalid argument", 0x80070016U);
}

TEST_F(LoadPicture, OnlyATextNamesAFile) {
  ParameterList number;
  number.Double(1);
  ParameterList none;
  for (ParameterList* parameters : {&number, &none}) {
    EXPECT_FALSE(Load(*parameters));
    EXPECT_EQ(result.vt, VTYPE_EMPTY);
  }
  EXPECT_TRUE(connection.Errors().empty());
}

}  // namespace
}  // namespace corvane_test
