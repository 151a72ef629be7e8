// The system's side of a TCP connection (platform/tcp_connection.h) and of
// a listener (platform/tcp_listener.h), one file per OS each: the sockets
// library, literal addresses, name look-ups and connects that end by a
// deadline, listening and accepting, and what the system's errors mean.
// For the platform's own use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/deadline.h"
#include "platform/tcp_connection.h"

namespace corvane::platform::tcp {

// An address to connect to, as the system's socket calls take it.
struct Endpoint {
  alignas(8) unsigned char address[128] = {};  // a sockaddr_storage's room
  int length = 0;
};
using Endpoints = std::vector<Endpoint>;

// Adds the system's socket address at `address`, `length` bytes, to
// `endpoints`; one too long for an Endpoint is left out.
void AddEndpoint(Endpoints& endpoints, const void* address, std::size_t length);

// The addresses of a look-up's list of records (addrinfo, ADDRINFOW or
// ADDRINFOEXW). The cast serves MinGW-w64, which declares ai_next of
// ADDRINFOEXW as a pointer to a type of another name.
template <typename Info>
Endpoints EndpointsOf(const Info* list) {
  Endpoints endpoints;
  for (const Info* each = list; each != nullptr;
       each = reinterpret_cast<const Info*>(each->ai_next)) {
    AddEndpoint(endpoints, each->ai_addr, each->ai_addrlen);
  }
  return endpoints;
}

// Takes a reference on the sockets library where it needs one (Winsock);
// false, with *why, when it cannot. StopSockets gives it back.
bool StartSockets(ConnectFailure* why);
void StopSockets() noexcept;

// The endpoints of `host` when it is a literal IPv4 or IPv6 address, which
// needs no look-up; nullopt for a name.
std::optional<Endpoints> LiteralEndpoints(const std::string& host,
                                          std::uint16_t port);

// The endpoints of name `host`, from the system's resolver by `until`; a
// look-up still running then is left to the resolver. Nullopt, with *why,
// when there are none.
std::optional<Endpoints> LookUpEndpoints(const std::string& host,
                                         std::uint16_t port,
                                         const Deadline& until,
                                         ConnectFailure* why);

// Connects a new non-blocking socket to `endpoint` by `until`: 0 with the
// socket in *socket, or the system's error code (the socket closed), its
// code for a time-out once the deadline has passed.
int ConnectSocket(const Endpoint& endpoint, const Deadline& until,
                  std::intptr_t* socket);

void CloseSocket(std::intptr_t socket) noexcept;

enum class Readiness { kReady, kTimedOut, kInterrupted, kFailed };

// Waits until one of the `count` sockets can be read from (or, with
// `forWriting`, written to), or `until` has passed, or a signal came
// (POSIX); for kReady, ready[i] says whether sockets[i] can. On POSIX one
// of them may be a cancel token's wake handle (platform/cancel_token.h).
Readiness AwaitSockets(const std::intptr_t* sockets, bool* ready,
                       std::size_t count, bool forWriting,
                       const Deadline& until) noexcept;

inline Readiness AwaitSocket(std::intptr_t socket, bool forWriting,
                             const Deadline& until) noexcept {
  bool ready = false;
  return AwaitSockets(&socket, &ready, 1, forWriting, until);
}

enum class Transfer { kMoved, kWouldBlock, kPeerClosed, kFailed };

struct Transferred {
  Transfer state = Transfer::kFailed;
  std::size_t count = 0;  // for kMoved, at least 1
};

// What a receive or send that returned `moved` did: moved that many bytes,
// or, for none, found the connection closed by the peer.
Transferred MovedOrClosed(std::size_t moved) noexcept;

// One receive or send on a non-blocking socket, without waiting; a send
// never raises a signal.
Transferred Receive(std::intptr_t socket, unsigned char* buffer,
                    std::size_t size) noexcept;
Transferred Send(std::intptr_t socket, const unsigned char* bytes,
                 std::size_t size) noexcept;

// The system's error codes a connect fails with that have a kind of their
// own (each system's file); any other is kOther.
struct ConnectErrorKind {
  int error;
  ConnectFailureKind kind;
};
extern const ConnectErrorKind kConnectErrorKinds[6];

// What a connect's error code means, with the system's text for it.
ConnectFailure ConnectFailureOf(int error);

// A new non-blocking socket listening at `endpoint`: 0 with the socket in
// *socket, or the system's error code.
int ListenSocket(const Endpoint& endpoint, std::intptr_t* socket);

// The local port `socket` is bound to; 0 when the system does not say.
std::uint16_t LocalPort(std::intptr_t socket) noexcept;

// A connection waiting on `listener`, accepted as a non-blocking socket
// that sends small writes at once; -1 when none is waiting.
std::intptr_t AcceptSocket(std::intptr_t listener) noexcept;

// Puts `failure` in *why, where the caller asked for it.
inline void Tell(ConnectFailure* why, ConnectFailure failure) {
  if (why != nullptr) {
    *why = std::move(failure);
  }
}

}  // namespace corvane::platform::tcp
