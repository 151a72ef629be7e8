// A raw TCP connection to a scale on the network (a networked indicator, or
// a serial device server in front of a scale's RS-232), one weighing at a
// time: connect, read, write, close. Reads keep the serial port's contract
// (platform/serial_port.h), so a weighing reads either the same way.
//
// Everything ends by the deadline it is given: the name's resolution, the
// connect, each read. A literal IP address is never looked up; a name is
// resolved by the system's resolver in the background, and a resolution
// that has not ended by the deadline is abandoned to it (cancelled where
// the system can), never waited for. A name under ".invalid" never
// resolves and is answered at once, without asking the resolver.
//
// Each object has its own socket and shares nothing with another, so
// connections on any threads never wait for each other. An object is used
// on one thread at a time; it closes the connection when it is destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cancel_token.h"
#include "platform/deadline.h"

namespace corvane::platform {

// Why Connect failed.
enum class ConnectFailureKind {
  kNameNotFound,  // the name does not resolve: no such host
  kNameTimedOut,  // the resolver gave no answer by the deadline
  kNameFailed,    // the resolver failed (no name server, say)
  kRefused,       // the host answered, but nothing accepts on the port
  kTimedOut,      // no answer by the deadline
  kUnreachable,   // no route to the network or host
  kOther,         // any other refusal; `systemText` says which
};

struct ConnectFailure {
  ConnectFailureKind kind = ConnectFailureKind::kOther;
  // The system's own text for the failure (UTF-8), where it gave one.
  std::string systemText;
};

class TcpConnection {
 public:
  // Reads end once `cancel`, when given, is cancelled (see
  // platform/cancel_token.h); it must outlive the object.
  explicit TcpConnection(const CancelToken* cancel = nullptr) noexcept;
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;
  ~TcpConnection();

  // Resolves `host` (a name, or an IPv4 or IPv6 address without brackets)
  // and connects to `port` on the first of its addresses that accepts,
  // all by `until`. Returns false when no connection was made; then, when
  // `why` is given, *why says why (for several addresses, the last one
  // tried). A connection that was open is closed first.
  bool Connect(std::string_view host, std::uint16_t port, const Deadline& until,
               ConnectFailure* why = nullptr);
  bool IsOpen() const noexcept;

  // Waits until a byte has arrived or `until` has passed, then takes what
  // has arrived, up to `size` bytes, into `buffer`. Returns the number of
  // bytes taken (0 when the time passed with nothing, or the cancel token
  // is cancelled), or nullopt when the
  // connection is not open, the peer has closed it, or it failed (then
  // PeerClosed says so). Bytes of `buffer` past the count returned are left
  // as they were.
  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const Deadline& until) noexcept;

  // Sends all `size` bytes within the write time-out of a serial port
  // (50 ms + 10 ms a byte); false when they could not all be sent.
  bool Write(const unsigned char* bytes, std::size_t size) noexcept;

  // Whether a read or write since the connect found the connection closed
  // by the peer, or broken.
  bool PeerClosed() const noexcept { return closed_; }

  // Closes the connection at once, without waiting for the peer.
  void Close() noexcept;

 private:
  const CancelToken* cancel_;
  // A socket on either system; -1 (INVALID_SOCKET on Windows) when closed.
  std::intptr_t socket_ = -1;
  bool closed_ = false;
  // Whether this object holds a reference on the sockets library (Winsock).
  bool started_ = false;
};

// Keeps the system's sockets library started (Winsock; nothing to do on
// POSIX) from the first Keep() until it is destroyed, for an owner that
// makes one connection after another: each connection starts the library
// and stops it again, and a stop that leaves it with no user makes the
// next start begin afresh (under Wine that costs each weighing about
// 0.6 ms). Used on one thread at a time.
class SocketsKept {
 public:
  SocketsKept() = default;
  SocketsKept(const SocketsKept&) = delete;
  SocketsKept& operator=(const SocketsKept&) = delete;
  ~SocketsKept();

  // Starts the library once; later calls do nothing. A library that will
  // not start is left to each connection to report.
  void Keep() noexcept;

 private:
  bool started_ = false;
};

// Whether `host` is a name that never resolves: ".invalid" and the names
// under it, which are reserved for that (RFC 6761).
bool NeverResolves(std::string_view host) noexcept;

}  // namespace corvane::platform
