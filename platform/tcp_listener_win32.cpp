// Winsock must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "platform/tcp_sockets.h"

namespace corvane::platform {
namespace {

// SOCKET is unsigned and pointer-sized, so the value survives the trip through std::intptr_t, and
// INVALID_SOCKET corresponds to -1.
SOCKET Socket(std::intptr_t socket) { return static_cast<SOCKET>(socket); }

bool MakeNonBlocking(SOCKET socket) {
  u_long nonBlocking = 1;
  return ::ioctlsocket(socket, static_cast<long>(FIONBIO), &nonBlocking) == 0;
}

}  // namespace

int tcp::ListenSocket(const Endpoint& endpoint, std::intptr_t* socket) {
  sockaddr_storage address{};
  std::memcpy(&address, endpoint.address, sizeof address);
  // The flag keeps child processes from inheriting the socket, which would hold the port open
  // after this listener closes.
  const SOCKET made = ::WSASocketW(address.ss_family, SOCK_STREAM, IPPROTO_TCP,
                                   nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (made == INVALID_SOCKET) {
    return ::WSAGetLastError();
  }
  // Windows lets another program bind the same port under SO_REUSEADDR;
  // exclusive, the port is this listener's alone.
  const BOOL on = TRUE;
  ::setsockopt(made, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&on), sizeof on);
  constexpr int kBacklog = 8;
  // The order matters: the socket is non-blocking before it can accept, and evaluation stops at
  // the first failure, so WSAGetLastError below reports that step.
  if (!MakeNonBlocking(made) ||
      ::bind(made, reinterpret_cast<const sockaddr*>(&address),
             endpoint.length) != 0 ||
      ::listen(made, kBacklog) != 0) {
    // Taken before closesocket, which can replace the thread's last error.
    const int error = ::WSAGetLastError();
    ::closesocket(made);
    return error;
  }
  *socket = static_cast<std::intptr_t>(made);
  return 0;
}

std::uint16_t tcp::LocalPort(std::intptr_t socket) noexcept {
  sockaddr_storage address{};
  int length = sizeof address;
  if (::getsockname(Socket(socket), reinterpret_cast<sockaddr*>(&address),
                    &length) != 0) {
    // Port 0 is never a bound port, so it can stand for failure.
    return 0;
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

std::intptr_t tcp::AcceptSocket(std::intptr_t listener) noexcept {
  const SOCKET accepted = ::accept(Socket(listener), nullptr, nullptr);
  if (accepted == INVALID_SOCKET) {
    return -1;
  }
  // A socket left blocking would hang AwaitClientBytes, whose read loop ends on kWouldBlock, so
  // the connection is closed and reported as none.
  if (!MakeNonBlocking(accepted)) {
    ::closesocket(accepted);
    return -1;
  }
  // Turns off the delay that gathers small writes, so short replies leave without waiting for
  // earlier data to be acknowledged.
  const BOOL on = TRUE;
  ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char*>(&on), sizeof on);
  return static_cast<std::intptr_t>(accepted);
}

}  // namespace corvane::platform
