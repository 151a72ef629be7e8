// The TCP connection on real loopback sockets: connecting by address and by
// name, each way a connect fails and when, reads with the serial port's
// contract, reads ended by a cancel, writes, and connections on two threads
// that never wait for each other. Runs natively and, under Wine, on the Windows
// build.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/cancel_token.h"
#include "platform/tcp_connection.h"
#include "tests/platform/name_lookups.h"
#include "tests/platform/tcp_scale.h"

namespace corvane::platform {
namespace {

using tests::TcpScale;

constexpr std::uint64_t kWaitMs = 5000;

// What a read brings, or "<closed>" when it fails.
std::string ReadText(TcpConnection& connection,
                     std::uint64_t waitMs = kWaitMs) {
  unsigned char buffer[64];
  const std::optional<std::size_t> got =
      connection.Read(buffer, sizeof buffer, Deadline::In(waitMs));
  if (!got) {
    return "<closed>";
  }
  return {reinterpret_cast<const char*>(buffer), *got};
}

// Reads until `count` bytes have come or a read fails.
std::string ReadBytes(TcpConnection& connection, std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    const std::string piece = ReadText(connection);
    if (piece == "<closed>" || piece.empty()) {
      break;
    }
    bytes += piece;
  }
  return bytes;
}

TEST(TcpConnection, ReadsWhatALiteralAddressSends) {
  const auto scale = TcpScale::Streaming("ww0012.345kg\n");
  TcpConnection connection;
  ConnectFailure why;
  ASSERT_TRUE(connection.Connect("127.0.0.1", scale->port(),
                                 Deadline::In(kWaitMs), &why))
      << why.systemText;
  EXPECT_TRUE(connection.IsOpen());
  EXPECT_EQ(ReadBytes(connection, 26), "ww0012.345kg\nww0012.345kg\n");
  EXPECT_FALSE(connection.PeerClosed());
  connection.Close();
  EXPECT_FALSE(connection.IsOpen());
  EXPECT_EQ(ReadText(connection), "<closed>");
}

// A name goes through the resolver; "localhost" names the loopback on
// every system, perhaps IPv6 first, where nothing listens.
TEST(TcpConnection, ConnectsByName) {
  if (!tests::kNameLookupsFollowed) {
    GTEST_SKIP() << tests::kNameLookupsNotFollowed;
  }
  const auto scale = TcpScale::Streaming("ww0012.345kg\n");
  TcpConnection connection;
  ConnectFailure why;
  ASSERT_TRUE(connection.Connect("localhost", scale->port(),
                                 Deadline::In(kWaitMs), &why))
      << why.systemText;
  EXPECT_EQ(ReadBytes(connection, 13), "ww0012.345kg\n");
}

TEST(TcpConnection, WritesReachThePeerAndRepliesComeBack) {
  const auto scale = TcpScale::Answering("SI\r\n", "S S      1.234 kg\r\n");
  TcpConnection connection;
  ASSERT_TRUE(
      connection.Connect("127.0.0.1", scale->port(), Deadline::In(kWaitMs)));
  const std::string request = "SI\r\n";
  ASSERT_TRUE(connection.Write(
      reinterpret_cast<const unsigned char*>(request.data()), request.size()));
  EXPECT_EQ(ReadBytes(connection, 19), "S S      1.234 kg\r\n");
  EXPECT_EQ(scale->Received(), request);
}

TEST(TcpConnection, AReadEndsWithNothingAtItsDeadline) {
  const auto scale = TcpScale::Silent();
  TcpConnection connection;
  ASSERT_TRUE(
      connection.Connect("127.0.0.1", scale->port(), Deadline::In(kWaitMs)));
  EXPECT_EQ(ReadText(connection, 50), "");
  EXPECT_FALSE(connection.PeerClosed());
}

// Once its token is cancelled, a connection's reads return at once with
// nothing, bytes waiting or not, and the connection is not taken for
// closed. Where waits can watch the token, a cancel from another thread
// also ends a read that waits (with no deadline, so only the cancel can).
TEST(TcpConnection, ACancelledTokenEndsTheReads) {
  const auto silent = TcpScale::Silent();
  const auto streaming = TcpScale::Streaming("ww0012.345kg\n");
  CancelToken stop;
  TcpConnection connection(&stop);
  unsigned char buffer[16] = {};
  if (stop.WakeHandle() != -1) {
    ASSERT_TRUE(
        connection.Connect("127.0.0.1", silent->port(), Deadline::In(kWaitMs)));
    std::optional<std::size_t> got;
    std::thread reader([&] {
      got = connection.Read(buffer, sizeof buffer, Deadline::Never());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.Cancel(2);
    reader.join();
    EXPECT_EQ(got, std::optional<std::size_t>(0));
  } else {
    stop.Cancel(2);
  }
  ASSERT_TRUE(connection.Connect("127.0.0.1", streaming->port(),
                                 Deadline::In(kWaitMs)));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(connection.Read(buffer, sizeof buffer, Deadline::Never()),
            std::optional<std::size_t>(0));
  EXPECT_FALSE(connection.PeerClosed());
}

TEST(TcpConnection, APeerThatClosesEndsTheReads) {
  const auto atOnce = TcpScale::ClosingAtOnce();
  const auto midFrame = TcpScale::ClosingAfter("ww0012");
  TcpConnection connection;
  ASSERT_TRUE(
      connection.Connect("127.0.0.1", atOnce->port(), Deadline::In(kWaitMs)));
  EXPECT_EQ(ReadText(connection), "<closed>");
  EXPECT_TRUE(connection.PeerClosed());
  const std::string request = "W";
  EXPECT_FALSE(connection.Write(
      reinterpret_cast<const unsigned char*>(request.data()), request.size()));

  ASSERT_TRUE(
      connection.Connect("127.0.0.1", midFrame->port(), Deadline::In(kWaitMs)));
  EXPECT_FALSE(connection.PeerClosed()) << "a new connection starts afresh";
  EXPECT_EQ(ReadBytes(connection, 6), "ww0012");
  EXPECT_EQ(ReadText(connection), "<closed>");
  EXPECT_TRUE(connection.PeerClosed());
}

TEST(TcpConnection, EachFailureSaysWhy) {
  const tests::UnansweringListener unanswering;
  ASSERT_TRUE(unanswering.Full()) << "the listener's queue would not fill";
  const struct {
    const char* what;
    std::string host;
    std::uint16_t port;
    ConnectFailureKind kind;
  } cases[] = {
      {"nothing listens", "127.0.0.1", tests::PortWithNothingListening(),
       ConnectFailureKind::kRefused},
      {"no answer", "127.0.0.1", unanswering.port(),
       ConnectFailureKind::kTimedOut},
      {"a name that never resolves", "corvane-scale.invalid", 4001,
       ConnectFailureKind::kNameNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TcpConnection connection;
    ConnectFailure why;
    const Deadline until = Deadline::In(300);
    EXPECT_FALSE(connection.Connect(c.host, c.port, until, &why));
    EXPECT_EQ(why.kind, c.kind) << why.systemText;
    EXPECT_FALSE(connection.IsOpen());
    if (c.kind == ConnectFailureKind::kTimedOut) {
      EXPECT_TRUE(until.Passed()) << "gave up before its deadline";
    }
  }
}

// One connection waiting for an answer that never comes holds nothing the
// other needs: the second connects, reads and closes while the first still
// waits.
TEST(TcpConnection, ConnectionsOnTwoThreadsNeverWaitForEachOther) {
  const tests::UnansweringListener unanswering;
  ASSERT_TRUE(unanswering.Full());
  const auto scale = TcpScale::Streaming("ww0012.345kg\n");
  std::atomic<bool> waitingEnded{false};
  std::thread waiting([&] {
    TcpConnection connection;
    connection.Connect("127.0.0.1", unanswering.port(), Deadline::In(1500));
    waitingEnded = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  TcpConnection connection;
  ASSERT_TRUE(
      connection.Connect("127.0.0.1", scale->port(), Deadline::In(kWaitMs)));
  EXPECT_EQ(ReadBytes(connection, 13), "ww0012.345kg\n");
  connection.Close();
  EXPECT_FALSE(waitingEnded.load()) << "the other connection ended first";
  waiting.join();
}

TEST(NeverResolves, TheNamesUnderInvalid) {
  const struct {
    const char* name;
    bool never;
  } cases[] = {
      {"corvane-scale.invalid", true},
      {"invalid", true},
      {"a.b.INVALID", true},
      {"scale.Invalid.", true},
      {"invalid.example", false},
      {"notinvalid", false},
      {"scale-invalid", false},
      {"localhost", false},
      {"", false},
      {"192.168.1.50", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NeverResolves(c.name), c.never) << c.name;
  }
}

}  // namespace
}  // namespace corvane::platform
