// The timer event and file loading, through the loaded component.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <clocale>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "loaded_component.h"
#include "testhost/variant.h"
#include "tests/services/temp_folder.h"

namespace corvane::tests {
namespace {

using corvane::testhost::ParameterList;

// Checks the component's work beyond a plain answer: ticks sent to the connection while a timer
// runs, and a file read into a blob in host storage. The timer tests start the timer, wait for a
// number of events under a time limit, stop it and examine the record; the count taken after the
// stop must not grow. The LoadPicture tests tell apart failures that add exactly one error to the
// connection from those that only return false, and in both the result stays empty.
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
  // The clock the ticks read: time() may read a coarser one that is still
  // in the second before.
  const auto now = static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::seconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count());
  // Zero marks that there is no earlier tick to compare with.
  std::uint64_t previous = 0;
  for (const auto& event : events) {
    EXPECT_EQ(event.source, u"ComponentNative");
    EXPECT_EQ(event.message, u"Timer");
    ASSERT_FALSE(event.data.empty());
    ASSERT_EQ(event.data.find_first_not_of(u"0123456789"),
              std::u16string::npos);
    // stoull throws on text without digits, so the two assertions above must come first. The
    // digits are ASCII, so narrowing them loses nothing.
    const std::uint64_t seconds =
        std::stoull(std::string(event.data.begin(), event.data.end()));
    EXPECT_LE(seconds, now);
    // The wait lasts at most 15 seconds, so a value more than 60 seconds old is not the current
    // time.
    EXPECT_GE(seconds + 60, now);
    if (previous != 0) {
      // One second apart, give or take the boundary a tick lands near.
      EXPECT_GE(seconds, previous);
      // Ticks at 10.99 and 12.01 read as 10 and 12, two apart, although little more than a second
      // has passed.
      EXPECT_LE(seconds, previous + 2);
    }
    previous = seconds;
  }
}

// The same through the test build of the library, whose ticks come every
// few milliseconds.
class FastTimerEvents : public TimerEvents {
 protected:
  std::string libraryPath() const override { return FastTimerLibraryPath(); }

  // Lets several periods pass, in which a running timer would tick.
  static void SeveralPeriods() {
    // Six periods, so that silence cannot be explained by a wait shorter than one tick.
    std::this_thread::sleep_for(kFastTimerPeriod * 6);
  }
};

TEST_F(FastTimerEvents, TicksComeAtTheShorterPeriod) {
  ASSERT_TRUE(Proc(u"StartTimer"));
  ASSERT_TRUE(connection.WaitForEvents(3, std::chrono::seconds(15)));
  ASSERT_TRUE(Proc(u"StopTimer"));
  // The times are not compared here: with a period of milliseconds, many ticks carry the same
  // second.
  for (const auto& event : connection.Events()) {
    EXPECT_EQ(event.source, u"ComponentNative");
    EXPECT_EQ(event.message, u"Timer");
  }
}

TEST_F(FastTimerEvents, StopTimerEndsTheTicksAndWorksWithoutAStart) {
  EXPECT_TRUE(Proc(u"StopTimer"));
  ASSERT_TRUE(Proc(u"StartTimer"));
  ASSERT_TRUE(connection.WaitForEvents(1, std::chrono::seconds(10)));
  ASSERT_TRUE(Proc(u"StopTimer"));
  // Counted only after StopTimer has returned, so a tick delivered later shows up as a difference.
  const std::size_t stopped = connection.Events().size();
  SeveralPeriods();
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
  // Longer than two of the one-second periods, so a first timer that was still alive would have
  // ticked.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  EXPECT_EQ(connection.Events().size(), stopped) << "a replaced timer ticks";
}

TEST(TimerLifetime, ADestroyedObjectAndAnUnloadedLibraryTickNoMore) {
  // Both outlive the inner block, so a late tick would still find a connection to be recorded on.
  corvane::testhost::MemoryManager memory;
  corvane::testhost::Connection connection;
  {
    std::string error;
    auto library =
        corvane::testhost::Library::Load(FastTimerLibraryPath(), &error);
    ASSERT_NE(library, nullptr) << error;
    corvane::testhost::Component component(*library, memory, connection);
    ASSERT_TRUE(component->CallAsProc(component->FindMethod(u"StartTimer"),
                                      nullptr, 0));
    ASSERT_TRUE(connection.WaitForEvents(1, std::chrono::seconds(10)));
    // Without Done, the destruction alone has to end the timer. A timer outliving it would run
    // code of a library that is no longer loaded.
    component.Destroy(/*callDone=*/false);
  }  // the library is unloaded here
  const std::size_t after = connection.Events().size();
  std::this_thread::sleep_for(kFastTimerPeriod * 6);
  EXPECT_EQ(connection.Events().size(), after);
}

class LoadPicture : public LoadedComponent {
 protected:
  bool Load(ParameterList& parameters) {
    // Emptied before each call, so that a blob from an earlier load cannot pass for this one's.
    result = corvane::testhost::EmptyVariant();
    return object()->CallAsFunc(object()->FindMethod(u"LoadPicture"), &result,
                                parameters.data(), parameters.count());
  }

  // One report more than `before`, for the failure given.
  void ExpectOneReport(const std::u16string& message, std::uint32_t code,
                       std::size_t before = 0) {
    const auto errors = connection.Errors();
    // An exact count catches a missing report as well as a repeated one.
    ASSERT_EQ(errors.size(), before + 1);
    EXPECT_EQ(errors.back().code, 1004);
    EXPECT_EQ(errors.back().source, u"AddInNative");
    EXPECT_EQ(errors.back().description, message);
    // Compared as unsigned because these codes have the top bit set and would be negative in a
    // signed 32-bit type.
    EXPECT_EQ(static_cast<std::uint32_t>(errors.back().scode), code);
  }

  corvane::tests::TempFolder folder;
  tVariant result{};
};

TEST_F(LoadPicture, ATenByteFileComesBackAsABlobByEitherName) {
  // The length is given because the text starts with a zero byte, at which a plain C string would
  // end. The file gets the first 10 bytes: the five binary ones and "pictu".
  const std::string bytes("\x00\x01\x02\xFF\x10picture", 11);
  const auto file = folder.Write("picture.bin", bytes.substr(0, 10));
  // Copied into a string, since a later setlocale call may overwrite the buffer it returns.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  ParameterList wide;
  wide.Text(file.u16string());
  ParameterList narrow;
  narrow.NarrowText(file.string());
  for (ParameterList* parameters : {&wide, &narrow}) {
    ASSERT_TRUE(Load(*parameters));
    EXPECT_EQ(result.vt, VTYPE_BLOB);
    EXPECT_EQ(corvane::testhost::BytesOf(result),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10));
    EXPECT_TRUE(memory.Owns(result.pstrVal));
  }
  // The locale belongs to the whole process, so loading by a wide or a narrow name must leave the
  // host's setting alone.
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_TRUE(connection.Errors().empty());
}

TEST_F(LoadPicture, AnEmptyFileIsRefusedWithoutAReport) {
  ParameterList parameters;
  parameters.Text(folder.Write("empty.bin", "").u16string());
  EXPECT_FALSE(Load(parameters));
  EXPECT_EQ(result.vt, VTYPE_EMPTY);
  // Nothing to load is a plain refusal, unlike a missing file, which is reported.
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
  // The low 16 bits carry the errno number behind the message: 0x16 is 22, EINVAL.
  ExpectOneReport(u"Invalid argument", 0x80070016U);
}

TEST_F(LoadPicture, OnlyATextNamesAFile) {
  ParameterList number;
  number.Double(1);
  ParameterList none;
  // A parameter of another type, or none, is not reported, whereas an empty text is.
  for (ParameterList* parameters : {&number, &none}) {
    EXPECT_FALSE(Load(*parameters));
    EXPECT_EQ(result.vt, VTYPE_EMPTY);
  }
  EXPECT_TRUE(connection.Errors().empty());
}

TEST_F(LoadPicture, AFileThatShrinksBeforeItIsReadIsAReadFailure) {
  const auto file = folder.Write("shrinking.bin", "0123456789");
  // The host grants the storage; meanwhile someone truncates the file.
  memory.SetGrantAction(
      [&](unsigned long) { std::filesystem::resize_file(file, 4); });
  ParameterList parameters;
  parameters.Text(file.u16string());
  EXPECT_FALSE(Load(parameters));
  EXPECT_EQ(result.vt, VTYPE_EMPTY);
  ExpectOneReport(u"Input/output error", 0x80070005U);
  EXPECT_EQ(memory.LiveCount(), 0U) << "the unused storage is given back";
}

// What names no regular file: a folder, and a device.
std::vector<std::u16string> NotRegularFiles(const std::filesystem::path& dir) {
#if defined(_WIN32)
  const std::u16string device = u"NUL";
#else
  const std::u16string device = u"/dev/null";
#endif
  return {dir.u16string(), device};
}

TEST_F(LoadPicture, AFolderOrADeviceIsReportedAsNoRegularFile) {
  for (const std::u16string& name : NotRegularFiles(folder.path())) {
    ParameterList wide;
    wide.Text(name);
    ParameterList narrow;
    narrow.NarrowText(std::string(name.begin(), name.end()));
    for (ParameterList* parameters : {&wide, &narrow}) {
      // Errors pile up on one connection over the four loads, two names in two forms, so each load
      // is measured from the count just before it: 0, 1, 2 and 3.
      const std::size_t reports = connection.Errors().size();
      EXPECT_FALSE(Load(*parameters)) << corvane::testhost::Quoted(name);
      EXPECT_EQ(result.vt, VTYPE_EMPTY);
      ExpectOneReport(u"Not a regular file", 0x80070016U, reports);
    }
  }
}

#if !defined(_WIN32)
TEST_F(LoadPicture, AFifoWithoutAWriterIsReportedAtOnce) {
  const auto fifo = folder.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ParameterList parameters;
  parameters.Text(fifo.u16string());
  // Opening a FIFO to read normally blocks until a writer appears, so the load runs on another
  // thread and the test can give up after 20 seconds.
  auto loading =
      std::async(std::launch::async, [&] { return Load(parameters); });
  if (loading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    // Blocked in the open: a writer lets it go, so the test can end.
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    // The loading thread uses this test's locals and must finish before they go. The nonblocking
    // open gives -1 when nobody has the FIFO open for reading, so there may be no writer to close.
    loading.wait();
    if (writer >= 0) {
      ::close(writer);
    }
    FAIL() << "LoadPicture waited for a writer";
  }
  EXPECT_FALSE(loading.get());
  EXPECT_EQ(result.vt, VTYPE_EMPTY);
  ExpectOneReport(u"Not a regular file", 0x80070016U);
}
#endif

TEST_F(LoadPicture, TheProcessLocaleIsKeptWhenItIsNotC) {
  const std::string original = std::setlocale(LC_ALL, nullptr);
  // Any locale other than "C" the machine has.
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) {
    std::setlocale(LC_ALL, "");
  }
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // In the "C" locale a component that reset the locale to "C" would go unnoticed, so the test
  // fails here rather than prove nothing.
  ASSERT_NE(before, "C") << "the machine offers no locale but C";
  const auto file = folder.Write("picture.bin", "0123456789");
  ParameterList present;
  present.Text(file.u16string());
  // The failing path is checked too, with a name outside ASCII, because an early return could skip
  // restoring the locale.
  ParameterList missing;
  missing.Text(
      (folder.path() / u"\u043A\u0430\u0440\u0442\u0438\u043D\u043A\u0430.bin")
          .u16string());
  EXPECT_TRUE(Load(present));
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_FALSE(Load(missing));
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  // Put back for the tests that run later in the same process.
  std::setlocale(LC_ALL, original.c_str());
}

}  // namespace
}  // namespace corvane::tests
