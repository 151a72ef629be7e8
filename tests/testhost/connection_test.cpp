/*
 * Plays the component's part against the test host's Connection and checks what it keeps. Calls
 * enter through the host interfaces, then come back out in two forms: as recorded values from
 * getters such as Errors and Events, and as text lines passed to an observer. The observer runs on
 * the reporting thread, so Observed guards its lists with a mutex. Further tests cover waiting for
 * events, the interfaces on offer, the message box's prepared answers and the platform version.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testhost/host_connection.h"
#include "testhost/variant.h"

namespace {

using corvane::testhost::Connection;

// Collects the observer's lines and the threads they came from.
struct Observed {
  // Guards both lists while reports may come from several threads. Tests that report from their
  // own thread read the lists without it.
  std::mutex mutex;
  std::vector<std::string> lines;
  // Filled under the same lock as lines, so equal indexes belong to the same report.
  std::vector<std::thread::id> threads;

  // The observer keeps a pointer to this object, so no report may arrive once the Observed is
  // gone. The event test joins its threads before that point.
  void Attach(Connection& connection) {
    connection.SetObserver([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(mutex);
      lines.push_back(line);
      threads.push_back(std::this_thread::get_id());
    });
  }
};

// Lets the tests call through the base interface, as a component holding an IAddInDefBase pointer
// does.
IAddInDefBase& AsHost(Connection& connection) { return connection; }

TEST(ConnectionReports, ErrorsAreRecordedAndObserved) {
  Connection connection;
  Observed observed;
  observed.Attach(connection);

  EXPECT_TRUE(AsHost(connection)
                  .AddError(ADDIN_E_VERY_IMPORTANT, u"AddInNative",
                            u"Нет такого файла", 42));
  // Null texts and a negative scode are accepted. The record stores null as empty text, while the
  // observer's line still says null. The scode is printed as 32 bits, so -1 gives eight F digits
  // even where long is 64 bits wide.
  EXPECT_TRUE(AsHost(connection).AddError(7, nullptr, nullptr, -1));

  const auto errors = connection.Errors();
  ASSERT_EQ(errors.size(), 2U);
  EXPECT_EQ(errors[0].code, 1004);
  EXPECT_EQ(errors[0].source, u"AddInNative");
  EXPECT_EQ(errors[0].description, u"Нет такого файла");
  EXPECT_EQ(errors[0].scode, 42);
  EXPECT_EQ(errors[1].source, u"");
  EXPECT_EQ(errors[1].scode, -1);

  ASSERT_EQ(observed.lines.size(), 2U);
  EXPECT_EQ(observed.lines[0],
            "error 1004 from \"AddInNative\": \"Нет такого файла\", scode "
            "0x0000002A");
  EXPECT_EQ(observed.lines[1], "error 7 from null: null, scode 0xFFFFFFFF");
}

TEST(ConnectionReports, StatusLinesKeepNullApart) {
  Connection connection;
  Observed observed;
  observed.Attach(connection);
  std::u16string text = u"Weighing";
  std::u16string empty;
  // The interface takes mutable text, hence the local strings and data() instead of literals.
  AsHost(connection).SetStatusLine(text.data());
  AsHost(connection).SetStatusLine(empty.data());
  AsHost(connection).SetStatusLine(nullptr);

  const auto lines = connection.StatusLines();
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0], std::u16string(u"Weighing"));
  EXPECT_EQ(lines[1], std::u16string());
  // Null is kept as nullopt, so it can be told from the empty line recorded just before it.
  EXPECT_EQ(lines[2], std::nullopt);
  EXPECT_EQ(observed.lines,
            (std::vector<std::string>{"status line \"Weighing\"",
                                      "status line \"\"", "status line null"}));
}

TEST(ConnectionEvents, ArriveFromManyThreadsAndWakeTheWaiter) {
  Connection connection;
  Observed observed;
  observed.Attach(connection);
  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  constexpr std::size_t kTotal = std::size_t{kThreads} * kEach;

  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&connection, t] {
      for (int i = 0; i < kEach; ++i) {
        std::u16string source = u"ComponentNative";
        std::u16string message = u"Timer";
        // Gives every event its own number from 0 to 199: thread 2 at step 7 sends 2 * 50 + 7 =
        // 107.
        const std::string digits = std::to_string(t * kEach + i);
        std::u16string data(digits.begin(), digits.end());
        AsHost(connection)
            .ExternalEvent(source.data(), message.data(), data.data());
      }
    });
  }
  // Waiting before the joins lets events arrive while the waiter is blocked. The minute bounds the
  // wait if some are lost.
  EXPECT_TRUE(connection.WaitForEvents(kTotal, std::chrono::minutes(1)));
  for (std::thread& thread : threads) {
    thread.join();
  }

  const auto events = connection.Events();
  ASSERT_EQ(events.size(), kTotal);
  // Exactly 200 events filling 200 slots means that none was lost and none was recorded twice.
  std::vector<bool> seen(kTotal, false);
  for (const auto& event : events) {
    EXPECT_EQ(event.source, u"ComponentNative");
    EXPECT_EQ(event.message, u"Timer");
    seen[std::stoul(std::string(event.data.begin(), event.data.end()))] = true;
  }
  for (bool each : seen) {
    EXPECT_TRUE(each);
  }

  std::lock_guard<std::mutex> lock(observed.mutex);
  ASSERT_EQ(observed.lines.size(), events.size());
  for (std::thread::id id : observed.threads) {
    // The worker threads made the reports, so the id of the main test thread must not appear.
    EXPECT_NE(id, std::this_thread::get_id())
        << "the observer runs on the thread that reported";
  }
}

TEST(ConnectionEvents, WaitReportsWhenTooFewArrived) {
  Connection connection;
  std::u16string source = u"s";
  std::u16string message = u"m";
  std::u16string data = u"1";
  AsHost(connection).ExternalEvent(source.data(), message.data(), data.data());
  // A zero timeout asks about the present count without delay: one event satisfies 1 but not 2.
  EXPECT_TRUE(connection.WaitForEvents(1, std::chrono::milliseconds(0)));
  EXPECT_FALSE(connection.WaitForEvents(2, std::chrono::milliseconds(0)));
  EXPECT_EQ(connection.Events()[0].data, u"1");
}

TEST(ConnectionInterfaces, OffersMessageBoxAndPlatformInfoUntilToldNot) {
  Connection connection;
  IAddInDefBaseEx& host = connection;
  // The cast selects the IMsgBox part of the box, which is the pointer a component expects to
  // receive.
  EXPECT_EQ(host.GetInterface(eIMsgBox),
            static_cast<IMsgBox*>(&connection.messageBox()));
  EXPECT_EQ(host.GetInterface(eIPlatformInfo),
            static_cast<IPlatformInfo*>(&connection.platformInfo()));
  // The two offers are independent: withdrawing the message box leaves the platform information
  // available, and the box can be offered again later.
  connection.OfferMessageBox(false);
  EXPECT_EQ(host.GetInterface(eIMsgBox), nullptr);
  EXPECT_NE(host.GetInterface(eIPlatformInfo), nullptr);
  connection.OfferPlatformInfo(false);
  EXPECT_EQ(host.GetInterface(eIPlatformInfo), nullptr);
  connection.OfferMessageBox(true);
  EXPECT_NE(host.GetInterface(eIMsgBox), nullptr);
}

// One row of the table: result is what Confirm returns, answer is the reply it stores on success,
// and line is the text the observer should see.
struct ConfirmCase {
  const char* name;
  bool result;
  bool answer;
  const char* line;
};

class MessageBoxConfirm : public testing::TestWithParam<ConfirmCase> {};

TEST_P(MessageBoxConfirm, AnswersAsSetAndIsObserved) {
  const ConfirmCase& c = GetParam();
  Connection connection;
  Observed observed;
  observed.Attach(connection);
  connection.messageBox().SetConfirmResult(c.result);
  connection.messageBox().SetAnswer(c.answer);
  auto* box = static_cast<IMsgBox*>(
      static_cast<IAddInDefBaseEx&>(connection).GetInterface(eIMsgBox));
  ASSERT_NE(box, nullptr);

  // Starting from an empty variant makes it visible whether Confirm wrote an answer.
  tVariant answer = corvane::testhost::EmptyVariant();
  EXPECT_EQ(box->Confirm(u"8.3.25.1000", &answer), c.result);
  if (c.result) {
    EXPECT_EQ(answer.vt, VTYPE_BOOL);
    EXPECT_EQ(answer.bVal, c.answer);
  } else {
    EXPECT_TRUE(
        corvane::testhost::SameValue(answer, corvane::testhost::EmptyVariant()))
        << "a refused Confirm leaves the answer alone";
  }
  // Alert succeeds in the failing row too, so the prepared Confirm result does not affect it.
  EXPECT_TRUE(box->Alert(u"OK"));

  // The question is recorded even when Confirm returns false.
  EXPECT_EQ(connection.messageBox().Confirms(),
            std::vector<std::u16string>{u"8.3.25.1000"});
  EXPECT_EQ(connection.messageBox().Alerts(),
            std::vector<std::u16string>{u"OK"});
  EXPECT_EQ(observed.lines, (std::vector<std::string>{c.line, "alert \"OK\""}));
}

// The failing row sets its answer to true, so an answer stored by mistake would differ from the
// empty variant. Its line has no answer part.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageBoxConfirm,
    testing::Values(ConfirmCase{"Yes", true, true,
                                "confirm \"8.3.25.1000\" -> true, answer yes"},
                    ConfirmCase{"No", true, false,
                                "confirm \"8.3.25.1000\" -> true, answer no"},
                    ConfirmCase{"Fails", false, true,
                                "confirm \"8.3.25.1000\" -> false"}),
    [](const testing::TestParamInfo<ConfirmCase>& test) {
      // Becomes the end of the test's name, so row names must be unique and made of letters,
      // digits or underscores.
      return std::string(test.param.name);
    });

TEST(PlatformInfoTest, GivesTheVersionSetOrNothing) {
  corvane::testhost::PlatformInfo info;
  const AppInfo* first = info.GetPlatformInfo();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->AppVersion, nullptr);
  EXPECT_EQ(std::u16string(first->AppVersion), u"8.3.25.1000");

  info.SetAppVersion(u"9.0 бета");
  // Asked for again after the change; the earlier pointer is not read any more.
  const AppInfo* second = info.GetPlatformInfo();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(std::u16string(second->AppVersion), u"9.0 бета");

  info.SetUnavailable(true);
  EXPECT_EQ(info.GetPlatformInfo(), nullptr);
  info.SetUnavailable(false);
  EXPECT_NE(info.GetPlatformInfo(), nullptr);
}

}  // namespace
