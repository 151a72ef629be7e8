#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/serial_port.h"

namespace corvane::platform {
namespace {

using Clock = std::chrono::steady_clock;

// A point on the monotonic clock, or never.
class Deadline {
 public:
  static Deadline Never() { return {}; }
  static Deadline In(std::uint64_t milliseconds) {
    Deadline deadline;
    deadline.never_ = false;
    deadline.at_ = Clock::now() + std::chrono::milliseconds(milliseconds);
    return deadline;
  }

  static Deadline Earlier(const Deadline& a, const Deadline& b) {
    if (a.never_) {
      return b;
    }
    if (b.never_) {
      return a;
    }
    return a.at_ <= b.at_ ? a : b;
  }

  // Time left in whole milliseconds rounded up, as poll takes it: -1 for
  // never, 0 once the deadline has passed.
  int PollTimeout() const {
    if (never_) {
      return -1;
    }
    const auto left = at_ - Clock::now();
    if (left <= Clock::duration::zero()) {
      return 0;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }

 private:
  Deadline() = default;
  bool never_ = true;
  Clock::time_point at_{};
};

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

std::string DevicePath(std::int32_t number) {
  if (number <= 0) {
    return {};
  }
  const std::string name = "com" + std::to_string(number);
  if (const char* dir = std::getenv("CORVANE_PORTS_DIR");
      dir != nullptr && *dir != '\0') {
    std::string linked = std::string(dir) + "/" + name;
    struct stat entry {};
    if (::lstat(linked.c_str(), &entry) == 0) {
      return linked;
    }
  }
  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(std::int32_t number) {
  Close();
  const std::string path = DevicePath(number);
  if (path.empty()) {
    return false;
  }
  int fd = -1;
  do {
    // Non-blocking, so a port without carrier opens at once; reads wait in
    // poll, never in read.
    fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return false;
  }
  ::tcflush(fd, TCIFLUSH);
  handle_ = fd;
  return true;
}

bool SerialPort::IsOpen() const { return handle_ >= 0; }

// These act on the device, so they are not const even where the compiler
// would allow it.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool SerialPort::SetQueueSizes(std::uint32_t /*input*/,
                               std::uint32_t /*output*/) {
  return IsOpen();
}

// NOLINTNEXTLINE(readability-make-member-function-const)
bool SerialPort::ConfigureLine() {
  if (!IsOpen()) {
    return false;
  }
  termios settings{};
  if (::tcgetattr(Fd(handle_), &settings) != 0) {
    return false;
  }
  ::cfsetispeed(&settings, B9600);
  ::cfsetospeed(&settings, B9600);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  settings.c_cflag |= CS8 | CREAD;
  // A Windows port hands over every byte as received; a terminal does so
  // only in raw input mode.
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP |
                                             INLCR | IGNCR | ICRNL | INPCK);
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK |
                                             ECHONL | ISIG | IEXTEN);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  return ::tcsetattr(Fd(handle_), TCSANOW, &settings) == 0;
}

bool SerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
  if (!IsOpen()) {
    return false;
  }
  timeouts_ = timeouts;
  return true;
}

// NOLINTNEXTLINE(readability-make-member-function-const)
std::optional<std::size_t> SerialPort::Read(unsigned char* buffer,
                                            std::size_t size) {
  if (!IsOpen()) {
    return std::nullopt;
  }
  const int fd = Fd(handle_);
  const std::uint64_t total =
      std::uint64_t{timeouts_.readTotalConstantMs} +
      std::uint64_t{timeouts_.readTotalMultiplierMs} * size;
  const Deadline totalDeadline =
      timeouts_.readTotalConstantMs == 0 && timeouts_.readTotalMultiplierMs == 0
          ? Deadline::Never()
          : Deadline::In(total);
  // The interval limit runs from the latest byte, so only after the first.
  Deadline intervalDeadline = Deadline::Never();
  std::size_t received = 0;
  bool gone = false;

  while (received < size && !gone) {
    const int timeout =
        Deadline::Earlier(totalDeadline, intervalDeadline).PollTimeout();
    if (timeout == 0) {
      break;
    }
    pollfd watch{fd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, timeout);
    if (ready < 0) {
      gone = errno != EINTR;
      continue;
    }
    if (ready == 0) {
      continue;
    }
    if ((watch.revents & POLLIN) != 0) {
      const ssize_t got = ::read(fd, buffer + received, size - received);
      if (got > 0) {
        received += static_cast<std::size_t>(got);
        if (timeouts_.readIntervalMs != 0) {
          intervalDeadline = Deadline::In(timeouts_.readIntervalMs);
        }
      } else if (got == 0) {
        gone = true;  // readable but empty: the other end is gone
      } else {
        gone = errno != EINTR && errno != EAGAIN;
      }
    } else {
      gone = (watch.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }
  }
  if (gone && received == 0) {
    return std::nullopt;
  }
  return received;
}

void SerialPort::Close() {
  if (!IsOpen()) {
    return;
  }
  ::close(Fd(handle_));
  handle_ = -1;
}

void SleepMs(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace corvane::platform
