// A TCP port served as a serial device server serves a scale's line: one
// client at a time. A client that connects while another is served is
// accepted and closed at once, so it finds the connection closed before
// any byte came, as a device server's second client does. For the tools
// (scale-sim --tcp); the component only connects (tcp_connection.h).
//
// Nothing blocks but the waits, each of which ends by the deadline it is
// given or, on POSIX, when a signal comes. A send gives the client what its
// connection takes at once; the rest is lost, as on a serial line a
// receiver without room loses it. An object is used on one thread; it
// closes its connections and stops listening when it is destroyed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/deadline.h"

namespace corvane::platform {

class TcpListener {
 public:
  TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;
  ~TcpListener();

  // Listens on `host`, a literal IPv4 or IPv6 address (0.0.0.0 or :: for
  // every interface), at `port` (0 for a free port the system picks).
  // Returns false, with the reason in *error, when it cannot.
  bool Listen(const std::string& host, std::uint16_t port, std::string* error);
  // The port listened on.
  std::uint16_t port() const noexcept { return port_; }

  bool HasClient() const noexcept { return client_ != -1; }
  // With no client: waits for one to connect, by `until`; true once one is
  // connected (at once when one already is).
  bool AwaitClient(const Deadline& until) noexcept;
  // With a client: waits by `until` for its bytes, appended to *received,
  // turning away every other client that connects meanwhile. Returns
  // false once the client has closed its connection, which is then closed
  // here too (a client that closes while another waits to connect is seen
  // to close first, and the other is served next).
  bool AwaitClientBytes(const Deadline& until, std::string* received);
  // Sends `bytes` to the client, as far as its connection takes them now.
  void Send(std::string_view bytes) const noexcept;
  // Closes the client's connection.
  void DropClient() noexcept;
  // How many clients have been turned away.
  std::uint64_t TurnedAway() const noexcept { return turnedAway_; }

 private:
  void Close() noexcept;
  void TurnAwayWaiting() noexcept;

  // Sockets on either system; -1 (INVALID_SOCKET on Windows) when closed.
  std::intptr_t listener_ = -1;
  std::intptr_t client_ = -1;
  std::uint16_t port_ = 0;
  std::uint64_t turnedAway_ = 0;
  // Whether this object holds a reference on the sockets library (Winsock).
  bool started_ = false;
};

}  // namespace corvane::platform
