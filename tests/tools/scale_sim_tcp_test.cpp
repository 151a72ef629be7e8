// The built scale-sim serving over TCP (--tcp), on real loopback sockets,
// as with-scales.sh starts it for this test (see CMakeLists.txt): every
// dialect at the pace of its line, the polled ones answering what is
// written to the connection; the stream running while no client is
// connected; one client at a time; the stale bytes and the close after N
// bytes that each client meets; the address it listens on. Natively and,
// under Wine, against the native simulator and the Windows one.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/deadline.h"
#include "platform/tcp_connection.h"
#include "tests/driver/scale_ports.h"
#include "tests/tools/hex_bytes.h"

namespace {

using corvane::platform::Deadline;
using corvane::platform::TcpConnection;
using corvane::tools::Hex;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A frame of a second at 9600 baud: its start comes once a second.
std::string SecondLongFrame() { return "ww0012.345kg" + std::string(947, 'x'); }

struct HostPort {
  std::string host;
  std::uint16_t port = 0;
};

HostPort Split(const std::string& address) {
  const std::size_t colon = address.rfind(':');
  if (colon == std::string::npos) {
    ADD_FAILURE() << "no port in " << address;
    return {};
  }
  return {address.substr(0, colon),
          static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1)))};
}

// A client of the simulated scale.
class Client {
 public:
  explicit Client(const std::string& address) { Connect(address); }

  bool Connect(const std::string& address) {
    const HostPort to = Split(address);
    corvane::platform::ConnectFailure why;
    const bool connected =
        connection_.Connect(to.host, to.port, Deadline::In(5000), &why);
    EXPECT_TRUE(connected) << address << ": " << why.systemText;
    return connected;
  }

  void Write(const std::string& bytes) {
    ASSERT_TRUE(connection_.Write(
        reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
  }

  // Reads until `count` bytes have come, the connection has closed, or
  // `ms` have passed.
  std::string Read(std::size_t count, std::uint64_t ms) {
    std::string bytes;
    const Deadline until = Deadline::In(ms);
    while (bytes.size() < count && !until.Passed()) {
      unsigned char buffer[512];
      const std::optional<std::size_t> got = connection_.Read(
          buffer, std::min(sizeof buffer, count - bytes.size()), until);
      if (!got) {
        break;
      }
      bytes.append(reinterpret_cast<const char*>(buffer), *got);
    }
    return bytes;
  }

  // Reads until `text` has come; what came up to its end, or "" when it
  // did not come within `ms`.
  std::string ReadThrough(const std::string& text, std::uint64_t ms) {
    std::string bytes;
    const Deadline until = Deadline::In(ms);
    while (bytes.find(text) == std::string::npos) {
      const std::optional<std::uint64_t> left = until.LeftMs();
      const std::string piece = Read(1, left.value_or(0));
      if (piece.empty()) {
        return {};
      }
      bytes += piece;
    }
    return bytes;
  }

  bool Closed() const { return connection_.PeerClosed(); }
  void Close() { connection_.Close(); }

 private:
  TcpConnection connection_;
};

TEST(ScaleSimOverTcp, AContinuousDialectStreamsAtThePaceOfItsLine) {
  Client client(corvane::tests::ScaleAddress("stream"));
  const std::string frame = "ww0012.345kg\n";
  EXPECT_NE(client.ReadThrough(frame + frame, 2000), "");
  // 97 bytes at 960 bytes a second: the last comes 100 ms after the
  // first, as on the scale's line, however they are grouped into writes.
  // (A first byte handed over late shortens what is seen; a burst would
  // take no time at all.)
  ASSERT_EQ(client.Read(1, 2000).size(), 1U);
  const Clock::time_point first = Clock::now();
  EXPECT_EQ(client.Read(96, 2000).size(), 96U);
  EXPECT_GE(Clock::now() - first, milliseconds(70));
}

TEST(ScaleSimOverTcp, PolledDialectsAnswerWhatIsWrittenToTheConnection) {
  struct Exchange {
    std::string request;
    std::string reply;  // "" for none
  };
  struct Case {
    std::string scenario;
    std::vector<Exchange> exchanges;
  };
  const std::string pos2Weigh = Hex("02 05 3A 30 30 33 30 3C");
  const Case cases[] = {
      {"sim:--protocol:SICS",
       {{"SI\r\n", "S S     12.345 kg\r\n"}, {"SX\r\n", "ES\r\n"}}},
      {"sim:--protocol:Massa-K:--speed:57600:--weight:1.000",
       {{Hex("F8 55 CE 01 00 23 23 00"),
         Hex("F8 55 CE 09 00 24 E8 03 00 00 01 01 00 00 88 E4")}}},
      {"sim:--protocol:CAS",
       {{"\x05", "\x06"}, {"\x11", "\x01\x02S 12.345kg`\x03\x04"}}},
      {"sim:--protocol:Shtrih-POS2",
       {{"\x05", "\x15"},
        {pos2Weigh, "\x06" + Hex("02 0A 3A 00 15 00 39 30 00 00 00 00 2C")},
        {"\x06", ""},
        {"\x05", "\x15"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    Client client(corvane::tests::ScaleAddress(c.scenario));
    EXPECT_EQ(client.Read(1, 200), "") << "nothing until asked";
    for (const Exchange& exchange : c.exchanges) {
      client.Write(exchange.request);
      if (exchange.reply.empty()) {
        EXPECT_EQ(client.Read(1, 200), "");
      } else {
        EXPECT_EQ(client.Read(exchange.reply.size(), 2000), exchange.reply);
      }
    }
  }
}

// The scale streams whether or not a client listens, as behind a device
// server: a client that connects a third of a second after a frame began
// gets the rest of that frame, what came meanwhile being lost.
TEST(ScaleSimOverTcp, TheStreamRunsWhileNoClientIsConnected) {
  const std::string address =
      corvane::tests::ScaleAddress("sim:--frame:" + SecondLongFrame());
  Client first(address);
  ASSERT_NE(first.ReadThrough("\nww0012.345kg", 3000), "");
  first.Close();
  std::this_thread::sleep_for(milliseconds(300));
  Client second(address);
  const std::string rest = second.ReadThrough("\nww0012.345kg", 3000);
  ASSERT_NE(rest, "");
  EXPECT_EQ(rest.substr(0, 20), std::string(20, 'x'));
  // At most the frame's last 700 ms, less what came while the client
  // connected, before the next frame.
  EXPECT_LT(rest.size(), 700U);
}

// Served one at a time, as a device server serves its port: a second
// client finds its connection closed before any byte, while the first
// reads on; once the first has gone, the next is served.
TEST(ScaleSimOverTcp, OneClientIsServedAtATime) {
  const std::string address = corvane::tests::ScaleAddress("stream");
  Client served(address);
  ASSERT_EQ(served.Read(13, 2000).size(), 13U);
  Client turnedAway(address);
  EXPECT_EQ(turnedAway.Read(1, 2000), "");
  EXPECT_TRUE(turnedAway.Closed());
  EXPECT_EQ(served.Read(26, 2000).size(), 26U);
  EXPECT_FALSE(served.Closed());
  served.Close();
  Client next(address);
  EXPECT_NE(next.ReadThrough("ww0012.345kg\n", 2000), "");
}

// --close-after closes each client's connection once that many bytes have
// reached it; --stale bytes reach each client first.
TEST(ScaleSimOverTcp, EachClientMeetsTheConnectionsLimitsAnew) {
  const std::string closing = corvane::tests::ScaleAddress("close:40");
  for (int client = 0; client < 2; ++client) {
    SCOPED_TRACE(client);
    Client reader(closing);
    EXPECT_EQ(reader.Read(41, 3000).size(), 40U);
    EXPECT_TRUE(reader.Closed());
  }
  const std::string stale =
      corvane::tests::ScaleAddress("sim:--stale:ww0099.999kg\\n");
  for (int client = 0; client < 2; ++client) {
    SCOPED_TRACE(client);
    Client reader(stale);
    EXPECT_EQ(reader.Read(13, 2000), "ww0099.999kg\n");
  }
}

TEST(ScaleSimOverTcp, ListensOnTheAddressItIsBoundTo) {
  const std::string address =
      corvane::tests::ScaleAddress("sim:--bind:127.0.0.2");
  const HostPort bound = Split(address);
  EXPECT_EQ(bound.host, "127.0.0.2");
  Client client(address);
  EXPECT_NE(client.ReadThrough("ww0012.345kg\n", 2000), "");
  // 127.0.0.3, not 127.0.0.1: other tests' simulators listen on 127.0.0.1
  // and one of them may hold the same port number there.
  TcpConnection elsewhere;
  corvane::platform::ConnectFailure why;
  EXPECT_FALSE(
      elsewhere.Connect("127.0.0.3", bound.port, Deadline::In(2000), &why));
  EXPECT_EQ(why.kind, corvane::platform::ConnectFailureKind::kRefused);
}

}  // namespace
