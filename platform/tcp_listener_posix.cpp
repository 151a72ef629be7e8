/*
 * Opens, queries and accepts listening sockets through POSIX calls, handing descriptors back as
 * std::intptr_t. Sockets become non-blocking and close-on-exec in the call that creates them, so
 * no other thread can start a program that inherits one in between.
 */
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/tcp_sockets.h"

namespace corvane::platform {

int tcp::ListenSocket(const Endpoint& endpoint, std::intptr_t* socket) {
  sockaddr_storage address{};
  // Copied into a real sockaddr_storage, so the family can be read from a properly typed object.
  std::memcpy(&address, endpoint.address, sizeof address);
  const int fd = ::socket(address.ss_family,
                          SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return errno;
  }
  // A port served a moment ago may still hold its old connections' closing
  // states: it can be listened on again at once.
  const int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  constexpr int kBacklog = 8;
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address),
             static_cast<socklen_t>(endpoint.length)) != 0 ||
      ::listen(fd, kBacklog) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    return error;
  }
  *socket = fd;
  return 0;
}

std::uint16_t tcp::LocalPort(std::intptr_t socket) noexcept {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(static_cast<int>(socket),
                    reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return 0;
  }
  // The port sits in a family-specific structure, in network byte order, hence ntohs.
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
  }
  return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

std::intptr_t tcp::AcceptSocket(std::intptr_t listener) noexcept {
  const int fd = ::accept4(static_cast<int>(listener), nullptr, nullptr,
                           SOCK_NONBLOCK | SOCK_CLOEXEC);
  // An empty queue also ends here, as the listener does not block; TurnAwayWaiting relies on that
  // to stop.
  if (fd < 0) {
    return -1;
  }
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

}  // namespace corvane::platform
