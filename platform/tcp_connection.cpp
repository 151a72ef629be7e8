/*
 * Runs one TCP connection over the tcp:: socket functions. Connect starts the sockets library,
 * resolves the host and tries its addresses in turn; Read and Write then use the socket it stored,
 * and Close gives back both socket and library. A read or write that finds the peer gone sets
 * closed_, after which both refuse to work until the next Connect, though the socket itself stays
 * held until Close.
 */
#include "platform/tcp_connection.h"

#include <cstring>

#include "platform/serial_port.h"
#include "platform/system_text.h"
#include "platform/tcp_sockets.h"
#include "text/ascii.h"

namespace corvane::platform {
namespace {

// The addresses of `host`: a literal address at once, a name through the
// resolver by `until`.
std::optional<tcp::Endpoints> Resolve(std::string_view host, std::uint16_t port,
                                      const Deadline& until,
                                      ConnectFailure* why) {
  const std::string name(host);
  if (std::optional<tcp::Endpoints> literal =
          tcp::LiteralEndpoints(name, port)) {
    return literal;
  }
  if (NeverResolves(host)) {
    tcp::Tell(why, {ConnectFailureKind::kNameNotFound, {}});
    return std::nullopt;
  }
  return tcp::LookUpEndpoints(name, port, until, why);
}

}  // namespace

void tcp::AddEndpoint(Endpoints& endpoints, const void* address,
                      std::size_t length) {
  Endpoint endpoint;
  // An address too long for the fixed buffer is dropped, not cut short, so the list can end up
  // empty.
  if (length <= sizeof endpoint.address) {
    std::memcpy(endpoint.address, address, length);
    endpoint.length = static_cast<int>(length);
    endpoints.push_back(endpoint);
  }
}

tcp::Transferred tcp::MovedOrClosed(std::size_t moved) noexcept {
  // A stream receive of 0 bytes means the peer has finished sending, provided room was offered;
  // Read therefore never receives with a size of 0.
  return moved > 0 ? Transferred{Transfer::kMoved, moved}
                   : Transferred{Transfer::kPeerClosed, 0};
}

ConnectFailure tcp::ConnectFailureOf(int error) {
  ConnectFailureKind kind = ConnectFailureKind::kOther;
  // An error that is not in the table stays kOther, and only the system's text tells it apart.
  for (const ConnectErrorKind& known : kConnectErrorKinds) {
    if (known.error == error) {
      kind = known.kind;
    }
  }
  return {kind, SystemErrorText(error)};
}

bool NeverResolves(std::string_view host) noexcept {
  constexpr std::string_view kInvalid = "invalid";
  // A name may end with the root's dot.
  if (!host.empty() && host.back() == '.') {
    host.remove_suffix(1);
  }
  if (host.size() < kInvalid.size()) {
    return false;
  }
  const std::string_view last = host.substr(host.size() - kInvalid.size());
  for (std::size_t i = 0; i < kInvalid.size(); ++i) {
    if (text::AsciiLower(last[i]) != kInvalid[i]) {
      return false;
    }
  }
  // The match must be a whole label: "scale.invalid" passes by the dot before it, "notinvalid"
  // does not.
  return host.size() == kInvalid.size() ||
         host[host.size() - kInvalid.size() - 1] == '.';
}

SocketsKept::~SocketsKept() {
  if (started_) {
    tcp::StopSockets();
  }
}

void SocketsKept::Keep() noexcept {
  if (!started_) {
    // A failed start leaves started_ false, so the destructor stops nothing and the next Keep
    // tries again.
    started_ = tcp::StartSockets(nullptr);
  }
}

TcpConnection::TcpConnection(const CancelToken* cancel) noexcept
    : cancel_(cancel) {}
TcpConnection::~TcpConnection() { Close(); }

bool TcpConnection::Connect(std::string_view host, std::uint16_t port,
                            const Deadline& until, ConnectFailure* why) {
  Close();
  closed_ = false;
  if (!tcp::StartSockets(why)) {
    return false;
  }
  // Set only after a successful start, so that Close never stops a library this object did not
  // start.
  started_ = true;
  const std::optional<tcp::Endpoints> endpoints =
      Resolve(host, port, until, why);
  if (!endpoints) {
    Close();
    return false;
  }
  // Reported as it stands when the list of addresses is empty and the loop never runs.
  ConnectFailure last{ConnectFailureKind::kNameNotFound, {}};
  for (const tcp::Endpoint& endpoint : *endpoints) {
    std::intptr_t socket = -1;
    const int error = tcp::ConnectSocket(endpoint, until, &socket);
    if (error == 0) {
      socket_ = socket;
      return true;
    }
    last = tcp::ConnectFailureOf(error);
    // All addresses share one deadline; once it has passed, the rest are not tried.
    if (until.Passed()) {
      break;
    }
  }
  tcp::Tell(why, std::move(last));
  Close();
  return false;
}

bool TcpConnection::IsOpen() const noexcept { return socket_ != -1; }

std::optional<std::size_t> TcpConnection::Read(unsigned char* buffer,
                                               std::size_t size,
                                               const Deadline& until) noexcept {
  if (!IsOpen() || closed_) {
    return std::nullopt;
  }
  // The token's wake handle, where there is one, is watched beside the
  // socket and ends the wait once it is cancelled.
  const std::intptr_t wake = cancel_ != nullptr ? cancel_->WakeHandle() : -1;
  const std::intptr_t watched[] = {socket_, wake};
  while (CancelReason(cancel_) == 0 && size != 0) {
    bool ready[] = {false, false};
    // Without a wake handle only the first entry is watched, so ready[1] stays false.
    const tcp::Readiness readiness =
        tcp::AwaitSockets(watched, ready, wake == -1 ? 1 : 2, false, until);
    if (readiness == tcp::Readiness::kTimedOut) {
      return 0;
    }
    // Back to the loop's condition, which looks at the token again before anything is received.
    if (readiness == tcp::Readiness::kInterrupted || ready[1]) {
      continue;
    }
    if (readiness == tcp::Readiness::kFailed) {
      break;
    }
    const tcp::Transferred got = tcp::Receive(socket_, buffer, size);
    if (got.state == tcp::Transfer::kMoved) {
      return got.count;
    }
    // A receive that finds nothing after all waits again; the peer having
    // closed, or a broken connection, ends the reads.
    if (got.state != tcp::Transfer::kWouldBlock) {
      break;
    }
  }
  // Cancellation is tested before the failure is recorded: a cancelled read returns 0 and leaves
  // closed_ unset, even if the socket failed too.
  if (CancelReason(cancel_) != 0 || size == 0) {
    return 0;
  }
  closed_ = true;
  return std::nullopt;
}

bool TcpConnection::Write(const unsigned char* bytes,
                          std::size_t size) noexcept {
  if (!IsOpen() || closed_) {
    return false;
  }
  // One deadline covers the whole write, and partial sends do not extend it: 20 bytes get 50 + 200
  // = 250 ms.
  const Deadline deadline = Deadline::In(WriteWaitMs(size));
  std::size_t written = 0;
  while (written < size) {
    const tcp::Transferred put =
        tcp::Send(socket_, bytes + written, size - written);
    if (put.state == tcp::Transfer::kMoved) {
      written += put.count;
      continue;
    }
    if (put.state != tcp::Transfer::kWouldBlock) {
      closed_ = put.state == tcp::Transfer::kPeerClosed;
      return false;
    }
    // A wait that times out is not handled here: the loop tries one more send, and if that would
    // block too, the passed deadline ends the write.
    if (deadline.Passed() ||
        tcp::AwaitSocket(socket_, true, deadline) == tcp::Readiness::kFailed) {
      return false;
    }
  }
  return true;
}

void TcpConnection::Close() noexcept {
  // The two parts are released separately, since a failed Connect holds the library without a
  // socket. The socket goes first, while the library is still started. Resetting both fields makes
  // a second Close harmless; closed_ is kept, so PeerClosed still answers afterwards.
  if (IsOpen()) {
    tcp::CloseSocket(socket_);
    socket_ = -1;
  }
  if (started_) {
    tcp::StopSockets();
    started_ = false;
  }
}

}  // namespace corvane::platform
