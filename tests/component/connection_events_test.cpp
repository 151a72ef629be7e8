#include "component/connection_events.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "services/timer_events.h"

namespace corvane {
namespace {

// The longest text that is sent whole, and one unit for its terminator.
constexpr std::size_t kBufferUnits = ConnectionEvents::kMaxUnits + 1;

// Keeps every unit of the three buffers, and scribbles over them as a host
// may: they are the component's copies, not its constants.
class BufferConnection final : public IAddInDefBaseEx {
 public:
  struct Buffers {
    std::u16string source;
    std::u16string message;
    std::u16string data;
  };

  bool AddError(unsigned short /*code*/, const WCHAR_T* /*source*/,
                const WCHAR_T* /*description*/, long /*scode*/) override {
    return true;
  }
  bool ExternalEvent(WCHAR_T* source, WCHAR_T* message,
                     WCHAR_T* data) override {
    // Built from pointer and length, so the zeros behind the text are kept for comparison; each
    // buffer must really be this long to be read so.
    events.push_back(Buffers{std::u16string(source, kBufferUnits),
                             std::u16string(message, kBufferUnits),
                             std::u16string(data, kBufferUnits)});
    source[0] = message[0] = data[0] = u'#';
    return true;
  }
  bool SetStatusLine(WCHAR_T* /*text*/) override { return true; }
  void* GetInterface(Interfaces /*selector*/) override { return nullptr; }

  std::vector<Buffers> events;
};

// Pads a text to the whole buffer. A longer one would lose its end and have no terminator, so
// callers cut it first.
std::u16string ZeroFilled(std::u16string text) {
  text.resize(kBufferUnits, u'\0');
  return text;
}

TEST(ConnectionEvents, TickArrivesInZeroFilledBuffersOf65Units) {
  BufferConnection connection;
  ConnectionEvents events;
  events.Connect(&connection);
  // 2147483648 is 2^31, one more than a signed 32-bit count of seconds can hold.
  const std::chrono::system_clock::time_point after2038(
      std::chrono::seconds(2147483648));
  services::ReportTick(&events, after2038);
  // The connection overwrote the first unit of each buffer during the first tick; the second must
  // arrive intact all the same.
  services::ReportTick(&events, after2038);

  ASSERT_EQ(connection.events.size(), 2U);
  const services::TimerEventData expected =
      services::FormatTimerEventData(2147483648);
  for (const BufferConnection::Buffers& event : connection.events) {
    EXPECT_EQ(event.source, ZeroFilled(u"ComponentNative"));
    EXPECT_EQ(event.message, ZeroFilled(u"Timer"));
    EXPECT_EQ(event.data, std::u16string(expected.begin(), expected.end()));
  }
}

TEST(ConnectionEvents, LongTextsAreCutAndStillTerminated) {
  BufferConnection connection;
  ConnectionEvents events;
  events.Connect(&connection);
  const std::u16string longText(kBufferUnits + 10, u'x');
  events.ExternalEvent(longText, u"", longText);

  ASSERT_EQ(connection.events.size(), 1U);
  // The text is 10 units longer than the buffer. One unit less than the buffer remains, and the
  // padding adds the closing zero.
  const std::u16string cut = ZeroFilled(longText.substr(0, kBufferUnits - 1));
  EXPECT_EQ(connection.events[0].source, cut);
  EXPECT_EQ(connection.events[0].message, ZeroFilled(u""));
  EXPECT_EQ(connection.events[0].data, cut);
}

TEST(ConnectionEvents, SendNothingWithoutAConnection) {
  BufferConnection connection;
  ConnectionEvents events;
  events.ExternalEvent(u"ComponentNative", u"Timer", u"1");
  events.Connect(&connection);
  // Connecting null ends the connection, so the event after it must not reach the earlier one; the
  // event above came before any connection.
  events.Connect(nullptr);
  events.ExternalEvent(u"ComponentNative", u"Timer", u"1");
  EXPECT_TRUE(connection.events.empty());
}

}  // namespace
}  // namespace corvane
