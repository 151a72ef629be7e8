// The same confirmed weighing as bench-get-weight, done by the least a
// program can do with termios (Linux), to set the component's time and
// CPU beside: open the port's device, set it raw 9600 8N1 with tcgetattr
// and tcsetattr, drop its input with tcflush, read with poll and read
// whatever has arrived, cut the bytes into frames by the dialect's framing
// alone (bench/confirm_bench.h: a line end, the "=" mark, STX to CR), stop
// at the first frame that is the same, byte for byte, as the one before it
// (or whose checksum is right, where the dialect carries one; a polled
// scale is asked again until two replies in a row agree), and close. No
// lock, no settings put back, no grammar: nothing a driver must do beyond
// that. The first bytes after the open count as the start of a frame, so a
// frame whose first byte arrives after the open is read whole; a tail is
// never the same as the whole frame after it.
//   tools/with-scales.sh 3:sim:--protocol:ST,GS:--keep-streaming --
//       bench-raw-confirm --port 3 --dialect ST,GS
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/confirm_bench.h"

namespace {

using corvane::bench::BenchDialect;
using corvane::bench::Splitter;
using Clock = std::chrono::steady_clock;

// A weighing that has confirmed nothing after this long has failed.
constexpr std::chrono::milliseconds kGiveUp{2000};

int Usage() {
  std::fprintf(
      stderr,
      "usage: bench-raw-confirm [--port N] [--runs N] [--dialect NAME]\n"
      "                         [--first-call N] [--times FILE]\n"
      "Weighs like bench-get-weight with a raw termios reader on "
      "$CORVANE_PORTS_DIR/comN\n(default port 3, 100 runs, dialect "
      "Corvane) and prints the same report.\n");
  return 2;
}

double CpuMs() {
  rusage usage{};
  if (::getrusage(RUSAGE_SELF, &usage) != 0) {
    return -1.0;
  }
  const auto ms = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1000.0 +
           static_cast<double>(time.tv_usec) / 1000.0;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Cuts a stream into frames by its framing alone.
class FrameSplitter {
 public:
  explicit FrameSplitter(Splitter kind) : kind_(kind) {
    // The first byte after the open may begin a line.
    collecting_ = kind == Splitter::kLineEnd;
  }

  // Whether `byte` completed a frame, which frame() then holds.
  bool Take(unsigned char byte) {
    switch (kind_) {
      case Splitter::kLineEnd:
        if (byte == '\r' || byte == '\n') {
          frame_.swap(piece_);
          piece_.clear();
          return !frame_.empty();
        }
        piece_.push_back(static_cast<char>(byte));
        return false;
      case Splitter::kMark:
        if (byte == '=') {
          const bool whole = collecting_;
          frame_.swap(piece_);
          piece_.assign(1, '=');
          collecting_ = true;
          return whole;
        }
        if (collecting_) {
          piece_.push_back(static_cast<char>(byte));
        }
        return false;
      case Splitter::kStxCr:
      case Splitter::kStxCrSum:
        if (sumDue_) {
          sumDue_ = false;
          piece_.push_back(static_cast<char>(byte));
          return Complete();
        }
        if (byte == 0x02) {
          piece_.assign(1, '\x02');
          collecting_ = true;
          return false;
        }
        if (!collecting_) {
          return false;
        }
        piece_.push_back(static_cast<char>(byte));
        if (byte != '\r') {
          return false;
        }
        if (kind_ == Splitter::kStxCrSum) {
          sumDue_ = true;
          return false;
        }
        return Complete();
    }
    return false;
  }

  const std::string& frame() const { return frame_; }

 private:
  bool Complete() {
    frame_.swap(piece_);
    piece_.clear();
    collecting_ = false;
    return true;
  }

  Splitter kind_;
  bool collecting_ = false;
  bool sumDue_ = false;
  std::string piece_;
  std::string frame_;
};

// Whether the frame's bytes, the checksum included, sum to 0 in 7 bits.
bool ChecksumRight(const std::string& frame) {
  unsigned sum = 0;
  for (const char byte : frame) {
    sum += static_cast<unsigned char>(byte);
  }
  return (sum & 0x7F) == 0;
}

int OpenRaw(const std::string& path, bool polled) {
  const int fd = ::open(path.c_str(), (polled ? O_RDWR : O_RDONLY) | O_NOCTTY |
                                          O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) {
    ::close(fd);
    return -1;
  }
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, B9600);
  ::cfsetospeed(&settings, B9600);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0 ||
      ::tcflush(fd, TCIFLUSH) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const char* bytes) {
  std::size_t left = std::strlen(bytes);
  while (left > 0) {
    const ssize_t put = ::write(fd, bytes, left);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    bytes += put;
    left -= static_cast<std::size_t>(put);
  }
  return true;
}

// One weighing: the confirmed frame, or nullopt.
std::optional<std::string> Weigh(const std::string& path,
                                 const BenchDialect& dialect) {
  const bool polled = corvane::bench::Polled(dialect);
  const int fd = OpenRaw(path, polled);
  if (fd < 0) {
    return std::nullopt;
  }
  const Clock::time_point giveUp = Clock::now() + kGiveUp;
  FrameSplitter splitter(dialect.splitter);
  std::optional<std::string> previous;
  std::optional<std::string> confirmed;
  bool asked = !polled || WriteAll(fd, dialect.request);
  unsigned char buffer[256];
  while (asked && !confirmed) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(giveUp - Clock::now());
    if (left.count() <= 0) {
      break;
    }
    pollfd watch{fd, POLLIN, 0};
    const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0 || (watch.revents & POLLIN) == 0) {
      break;
    }
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (got <= 0) {
      break;
    }
    for (ssize_t i = 0; i < got && !confirmed; ++i) {
      if (!splitter.Take(buffer[i])) {
        continue;
      }
      const std::string& frame = splitter.frame();
      if (dialect.confirmation == corvane::bench::Confirmation::kChecksum
              ? ChecksumRight(frame)
              : previous == frame) {
        confirmed = frame;
      } else {
        previous = frame;
        if (polled) {
          asked = WriteAll(fd, dialect.request);
        }
      }
    }
  }
  ::close(fd);
  return confirmed;
}

// The frame as text, control bytes as \xHH.
std::string Shown(const std::string& frame) {
  std::string shown;
  for (const char c : frame) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

int Run(int port, int runs, const BenchDialect& dialect, long firstCall,
        const std::string& timesPath) {
  const char* dir = std::getenv("CORVANE_PORTS_DIR");
  if (dir == nullptr || *dir == '\0') {
    std::fprintf(stderr, "bench-raw-confirm: CORVANE_PORTS_DIR is not set\n");
    return 2;
  }
  const std::string path = std::string(dir) + "/com" + std::to_string(port);
  std::vector<double> millis;
  millis.reserve(static_cast<std::size_t>(runs));
  int failed = 0;
  std::string last;
  // One weighing first, neither timed nor counted, as bench-get-weight
  // does.
  static_cast<void>(Weigh(path, dialect));
  const double cpuBefore = CpuMs();
  for (int run = 0; run < runs; ++run) {
    corvane::bench::PauseBeforeCall(dialect, firstCall + run);
    const auto start = Clock::now();
    const std::optional<std::string> frame = Weigh(path, dialect);
    const auto stop = Clock::now();
    millis.push_back(
        std::chrono::duration<double, std::milli>(stop - start).count());
    if (frame) {
      last = *frame;
    } else {
      ++failed;
    }
  }
  const double cpuAfter = CpuMs();
  const double cpuPerCall =
      cpuBefore < 0.0 || cpuAfter < 0.0 ? -1.0 : (cpuAfter - cpuBefore) / runs;
  std::printf("%s, last frame \"%s\"\n", path.c_str(), Shown(last).c_str());
  corvane::bench::PrintReport("Raw termios reader", dialect, millis, failed,
                              cpuPerCall);
  if (!timesPath.empty() && !corvane::bench::AppendTimes(timesPath, millis)) {
    std::fprintf(stderr, "bench-raw-confirm: cannot write %s\n",
                 timesPath.c_str());
    return 2;
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 3;
  int runs = 100;
  long firstCall = 0;
  std::string dialectName = "Corvane";
  std::string timesPath;
  for (int i = 1; i + 1 < argc; i += 2) {
    const char* value = argv[i + 1];
    if (std::strcmp(argv[i], "--port") == 0) {
      port = std::atoi(value);
    } else if (std::strcmp(argv[i], "--runs") == 0) {
      runs = std::atoi(value);
    } else if (std::strcmp(argv[i], "--dialect") == 0) {
      dialectName = value;
    } else if (std::strcmp(argv[i], "--first-call") == 0) {
      firstCall = std::atol(value);
    } else if (std::strcmp(argv[i], "--times") == 0) {
      timesPath = value;
    } else {
      return Usage();
    }
  }
  const BenchDialect* dialect = corvane::bench::FindDialect(dialectName);
  if (argc % 2 == 0 || runs <= 0 || firstCall < 0 || dialect == nullptr) {
    return Usage();
  }
  return Run(port, runs, *dialect, firstCall, timesPath);
}
