// Winsock must come before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "bench/raw_lines.h"

namespace corvane::bench {
namespace {

class SocketLine final : public RawLine {
 public:
  // Takes over the socket, which must already be connected.
  explicit SocketLine(SOCKET socket) : socket_(socket) {}
  SocketLine(const SocketLine&) = delete;
  SocketLine& operator=(const SocketLine&) = delete;
  ~SocketLine() override { ::closesocket(socket_); }

  bool Write(const std::string& bytes) override {
    const char* next = bytes.data();
    int left = static_cast<int>(bytes.size());
    while (left > 0) {
      const int put = ::send(socket_, next, left, 0);
      if (put <= 0) {
        return false;
      }
      next += put;
      left -= put;
    }
    return true;
  }

  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  int timeoutMs) override {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket_, &readable);
    // Split into seconds and microseconds: 1500 ms gives 1 s and 500000 us.
    timeval wait{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    // Winsock ignores the first argument, which POSIX needs as the highest descriptor plus one.
    const int ready = ::select(0, &readable, nullptr, nullptr, &wait);
    if (ready <= 0) {
      return ready == 0 ? std::optional<std::size_t>(0) : std::nullopt;
    }
    const int got = ::recv(socket_, reinterpret_cast<char*>(buffer),
                           static_cast<int>(size), 0);
    // recv gives 0 once the peer has closed; returning nullopt keeps that from passing for a quiet
    // line.
    if (got <= 0) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(got);
  }

 private:
  SOCKET socket_;
};

// Call it straight after the failing call: a later Winsock call may change the last error. The
// cleanup in ConnectRaw therefore comes after the text is made.
std::string WinsockError(const std::string& address) {
  return address + ": Winsock error " + std::to_string(::WSAGetLastError());
}

}  // namespace

std::unique_ptr<RawLine> OpenRawPort(const std::string& path,
                                     const BenchDialect& /*dialect*/,
                                     std::string* error) {
  *error = path +
           ": this build reads only TCP connections raw; the serial ports' "
           "raw reader is the POSIX build's";
  return nullptr;
}

std::unique_ptr<RawLine> ConnectRaw(const std::string& address,
                                    std::string* error) {
  // Runs once per process, at the first connection, and its outcome is kept: after a failure every
  // later call is refused without another try. The bench's untimed first weighing bears this cost,
  // so the timed ones do not.
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) {
    *error = WinsockError(address);
    return nullptr;
  }
  const HostAndPort to = SplitAddress(address);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (::getaddrinfo(to.host.c_str(), to.port.c_str(), &hints, &found) != 0) {
    *error = WinsockError(address);
    return nullptr;
  }
  // Only the first address found is tried; a literal host needs no fallback to others.
  const SOCKET made = ::socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
  if (made == INVALID_SOCKET ||
      ::connect(made, found->ai_addr, static_cast<int>(found->ai_addrlen)) !=
          0) {
    *error = WinsockError(address);
    ::freeaddrinfo(found);
    if (made != INVALID_SOCKET) {
      ::closesocket(made);
    }
    return nullptr;
  }
  ::freeaddrinfo(found);
  // Sends each short request at once instead of letting Nagle's algorithm hold it back for an
  // earlier one's acknowledgement, which would lengthen the measured time.
  const BOOL on = TRUE;
  ::setsockopt(made, IPPROTO_TCP, TCP_NODELAY,
               reinterpret_cast<const char*>(&on), sizeof on);
  return std::make_unique<SocketLine>(made);
}

}  // namespace corvane::bench
