/*
 * Serves one TCP client at a time on a listening socket, with every system call left to the tcp
 * functions. Listen must succeed first; AwaitClient then fills the single client slot, and
 * AwaitClientBytes reads from that client while closing newcomers. The value -1 marks an empty
 * slot, and the state tests rest on it.
 */
#include "platform/tcp_listener.h"

#include "platform/system_text.h"
#include "platform/tcp_connection.h"
#include "platform/tcp_sockets.h"

namespace corvane::platform {

TcpListener::TcpListener() = default;
TcpListener::~TcpListener() { Close(); }

bool TcpListener::Listen(const std::string& host, std::uint16_t port,
                         std::string* error) {
  Close();
  ConnectFailure why;
  if (!tcp::StartSockets(&why)) {
    *error = why.systemText;
    return false;
  }
  // Set before anything else can fail, so that Close on the paths below gives the library
  // reference back.
  started_ = true;
  const std::optional<tcp::Endpoints> endpoints =
      tcp::LiteralEndpoints(host, port);
  if (!endpoints || endpoints->empty()) {
    *error = "\"" + host + "\" is not an IPv4 or IPv6 address";
    Close();
    return false;
  }
  if (const int failed = tcp::ListenSocket(endpoints->front(), &listener_);
      failed != 0) {
    listener_ = -1;
    *error = SystemErrorText(failed);
    Close();
    return false;
  }
  // Read back from the socket, since for port 0 only the system knows the number.
  port_ = tcp::LocalPort(listener_);
  return true;
}

bool TcpListener::AwaitClient(const Deadline& until) noexcept {
  if (HasClient()) {
    return true;
  }
  if (listener_ == -1) {
    return false;
  }
  if (tcp::AwaitSocket(listener_, false, until) == tcp::Readiness::kReady) {
    client_ = tcp::AcceptSocket(listener_);
  }
  return HasClient();
}

bool TcpListener::AwaitClientBytes(const Deadline& until,
                                   std::string* received) {
  if (!HasClient()) {
    return false;
  }
  const std::intptr_t sockets[] = {client_, listener_};
  bool ready[] = {false, false};
  if (tcp::AwaitSockets(sockets, ready, 2, false, until) !=
      tcp::Readiness::kReady) {
    return true;
  }
  // The client is read before newcomers are handled: if it has closed, the return below leaves
  // them queued for the next AwaitClient.
  if (ready[0]) {
    unsigned char piece[256];
    // Reads until nothing is left: 600 waiting bytes come as 256, 256 and 88, then kWouldBlock
    // ends the loop.
    for (;;) {
      const tcp::Transferred got = tcp::Receive(client_, piece, sizeof piece);
      if (got.state == tcp::Transfer::kWouldBlock) {
        break;
      }
      // Bytes received before the close are already in *received, so a false result can still come
      // with data.
      if (got.state != tcp::Transfer::kMoved) {
        DropClient();
        return false;
      }
      received->append(reinterpret_cast<const char*>(piece), got.count);
    }
  }
  if (ready[1]) {
    TurnAwayWaiting();
  }
  return true;
}

void TcpListener::TurnAwayWaiting() noexcept {
  for (std::intptr_t other = tcp::AcceptSocket(listener_); other != -1;
       other = tcp::AcceptSocket(listener_)) {
    tcp::CloseSocket(other);
    ++turnedAway_;
  }
}

void TcpListener::Send(std::string_view bytes) const noexcept {
  const auto* next = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (HasClient() && left > 0) {
    const tcp::Transferred put = tcp::Send(client_, next, left);
    // A failed send leaves the client in place; dropping it is up to AwaitClientBytes or the
    // caller.
    if (put.state != tcp::Transfer::kMoved) {
      return;
    }
    next += put.count;
    left -= put.count;
  }
}

void TcpListener::DropClient() noexcept {
  if (HasClient()) {
    tcp::CloseSocket(client_);
    client_ = -1;
  }
}

void TcpListener::Close() noexcept {
  DropClient();
  if (listener_ != -1) {
    tcp::CloseSocket(listener_);
    listener_ = -1;
  }
  port_ = 0;
  // Comes after both sockets are closed, as they need the library; clearing the flag makes a
  // repeated Close harmless.
  if (started_) {
    tcp::StopSockets();
    started_ = false;
  }
}

}  // namespace corvane::platform
