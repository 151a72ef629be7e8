/*
 * Opens a serial device or a TCP connection and hands back either as a line that owns its
 * descriptor and closes it when destroyed. The port is non-blocking and the socket is not, but
 * Read waits in poll before it reads, so both behave alike to the weighing loop. Either opener
 * gives nullptr and a reason in *error when a step fails, with the descriptor closed again.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bench/raw_lines.h"

namespace corvane::bench {
namespace {

// A port's device or a socket: both are read and written alike.
class DescriptorLine final : public RawLine {
 public:
  explicit DescriptorLine(int fd) : fd_(fd) {}
  DescriptorLine(const DescriptorLine&) = delete;
  DescriptorLine& operator=(const DescriptorLine&) = delete;
  ~DescriptorLine() override { ::close(fd_); }

  bool Write(const std::string& bytes) override {
    const char* next = bytes.data();
    std::size_t left = bytes.size();
    // One write may take only part of the bytes. An empty string skips the loop and succeeds,
    // which a continuous dialect needs: its port is open read-only.
    while (left > 0) {
      const ssize_t put = ::write(fd_, next, left);
      if (put < 0 && errno == EINTR) {
        continue;
      }
      if (put <= 0) {
        return false;
      }
      next += put;
      left -= static_cast<std::size_t>(put);
    }
    return true;
  }

  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  int timeoutMs) override {
    pollfd watch{fd_, POLLIN, 0};
    const int ready = ::poll(&watch, 1, timeoutMs);
    if (ready < 0 && errno == EINTR) {
      return 0;
    }
    if (ready <= 0) {
      return ready == 0 ? std::optional<std::size_t>(0) : std::nullopt;
    }
    // A hang-up or error with no input left ends the line; while POLLIN is set too, the remaining
    // bytes are read first.
    if ((watch.revents & POLLIN) == 0) {
      return std::nullopt;
    }
    const ssize_t got = ::read(fd_, buffer, size);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      return 0;
    }
    // A read of 0 is the end of the stream, kept apart from the 0 returned for a quiet line.
    if (got <= 0) {
      return std::nullopt;
    }
    return static_cast<std::size_t>(got);
  }

 private:
  int fd_;
};

// B0 stands for a speed not handled here; OpenRawPort refuses it, since as a line speed it would
// mean hanging up.
speed_t SpeedOf(int baud) {
  switch (baud) {
    case 9600:
      return B9600;
    case 57600:
      return B57600;
    default:
      return B0;
  }
}

}  // namespace

std::unique_ptr<RawLine> OpenRawPort(const std::string& path,
                                     const BenchDialect& dialect,
                                     std::string* error) {
  const speed_t speed = SpeedOf(dialect.speed);
  // O_NONBLOCK keeps the open from waiting for a carrier, as CLOCAL is not set yet; O_NOCTTY keeps
  // the device from becoming the controlling terminal.
  const int fd = ::open(path.c_str(), (Polled(dialect) ? O_RDWR : O_RDONLY) |
                                          O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  // From here the line owns fd, so the early returns below close it.
  auto line = std::make_unique<DescriptorLine>(fd);
  termios settings{};
  if (speed == B0 || ::tcgetattr(fd, &settings) != 0) {
    *error = path + ": no terminal at a speed of this bench";
    return nullptr;
  }
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  // With both at 0 a read returns at once with what is there; poll does the waiting.
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0 ||
      ::tcflush(fd, TCIFLUSH) != 0) {
    *error = path + ": the line settings were refused";
    return nullptr;
  }
  return line;
}

std::unique_ptr<RawLine> ConnectRaw(const std::string& address,
                                    std::string* error) {
  const HostAndPort to = SplitAddress(address);
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  // Literal addresses and numeric ports only, so no name lookup adds to a weighing's time.
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (const int failed =
          ::getaddrinfo(to.host.c_str(), to.port.c_str(), &hints, &found);
      failed != 0) {
    *error = address + ": " + ::gai_strerror(failed);
    return nullptr;
  }
  const int fd = ::socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::connect(fd, found->ai_addr, found->ai_addrlen) != 0) {
    *error = address + ": " + std::strerror(errno);
    ::freeaddrinfo(found);
    if (fd >= 0) {
      ::close(fd);
    }
    return nullptr;
  }
  ::freeaddrinfo(found);
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return std::make_unique<DescriptorLine>(fd);
}

}  // namespace corvane::bench
