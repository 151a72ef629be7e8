// The same confirmed weighing as bench-get-weight, done by the least a
// program can do with termios (Linux), to set the component's time and
// CPU beside: open the port's device, set it raw at the dialect's line
// (8N1) with tcgetattr and tcsetattr, drop its input with tcflush, read
// with poll and read whatever has arrived, cut the bytes into frames by the
// dialect's framing alone (bench/raw_frames.h: a line end, the "=" mark,
// STX to CR, a header and a length), stop at the first frame that is the
// same, byte for byte, as the one before it, or whose checksum is right
// where the dialect's frames carry one, and close. A polled scale is asked
// through its exchange's steps (bench/confirm_bench.h), and again after a
// reply that does not confirm. No lock, no settings put back, no grammar:
// nothing a driver must do beyond that. The first bytes after the open
// count as the start of a frame, so a frame whose first byte arrives after
// the open is read whole; a tail is never the same as the whole frame
// after it.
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
#include "bench/raw_frames.h"

namespace {

using corvane::bench::BenchDialect;
using corvane::bench::ChecksumRight;
using corvane::bench::FrameSplitter;
using corvane::bench::kReplyFrame;
using corvane::bench::Polled;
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

// One weighing's reads and writes, told each byte as it arrives: what to
// write next, and when a frame confirms. A continuous dialect writes
// nothing.
class RawWeighing {
 public:
  explicit RawWeighing(const BenchDialect& dialect)
      : dialect_(dialect), splitter_(dialect.splitter) {}

  // What to write once the port is open.
  std::string Start() { return Polled(dialect_) ? Ask() : std::string(); }
  // Takes one byte; returns what to write now.
  std::string Take(unsigned char byte);

  bool Ended() const { return confirmed_.has_value() || failed_; }
  const std::optional<std::string>& confirmed() const { return confirmed_; }

 private:
  std::string Ask() {
    step_ = 0;
    return std::string(dialect_.exchange.steps[0].write);
  }
  std::string TakeAnswer(char byte);

  const BenchDialect& dialect_;
  FrameSplitter splitter_;
  std::size_t step_ = 0;     // of the exchange, while polled
  bool fromBefore_ = false;  // the frame coming is a reply from before
  bool failed_ = false;
  std::optional<std::string> previous_;
  std::optional<std::string> confirmed_;
  // A reply that counts once the scale answers the silence check.
  std::optional<std::string> held_;
};

std::string RawWeighing::Take(unsigned char byte) {
  if (held_) {
    if (byte == dialect_.silenceAnswer) {
      confirmed_ = held_;
    } else {
      failed_ = true;
    }
    return {};
  }
  if (Polled(dialect_) && !splitter_.InFrame() &&
      dialect_.exchange.steps[step_].answer != kReplyFrame) {
    return TakeAnswer(static_cast<char>(byte));
  }
  if (!splitter_.Take(byte)) {
    return {};
  }
  const std::string& frame = splitter_.frame();
  std::string acknowledgement(dialect_.acknowledgement);
  if (fromBefore_) {
    fromBefore_ = false;
    return acknowledgement + Ask();
  }
  if (dialect_.confirmation == corvane::bench::Confirmation::kChecksum
          ? ChecksumRight(dialect_.splitter, frame)
          : previous_ == frame) {
    if (!dialect_.silenceCheck.empty()) {
      held_ = frame;
      return acknowledgement + std::string(dialect_.silenceCheck);
    }
    confirmed_ = frame;
    return acknowledgement;
  }
  previous_ = frame;
  return Polled(dialect_) ? Ask() : std::string();
}

// The control byte that answers a step: the next step's write. POS2's
// scale answers the first step with the acknowledgement instead when it
// still holds a reply, which comes next: it is taken and acknowledged,
// and then the scale is asked.
std::string RawWeighing::TakeAnswer(char byte) {
  if (byte == dialect_.exchange.steps[step_].answer) {
    ++step_;
    return std::string(dialect_.exchange.steps[step_].write);
  }
  if (step_ == 0 && !dialect_.acknowledgement.empty() &&
      byte == dialect_.acknowledgement.front()) {
    fromBefore_ = true;
    step_ = dialect_.exchange.count - 1;  // the reply frame's
    return {};
  }
  failed_ = true;
  return {};
}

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

int OpenRaw(const std::string& path, const BenchDialect& dialect) {
  const speed_t speed = SpeedOf(dialect.speed);
  const int fd = ::open(path.c_str(), (Polled(dialect) ? O_RDWR : O_RDONLY) |
                                          O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return -1;
  }
  termios settings{};
  if (speed == B0 || ::tcgetattr(fd, &settings) != 0) {
    ::close(fd);
    return -1;
  }
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  ::cfsetispeed(&settings, speed);
  ::cfsetospeed(&settings, speed);
  if (::tcsetattr(fd, TCSANOW, &settings) != 0 ||
      ::tcflush(fd, TCIFLUSH) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::string& bytes) {
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t put = ::write(fd, next, left);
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

// One weighing: the confirmed frame, or nullopt.
std::optional<std::string> Weigh(const std::string& path,
                                 const BenchDialect& dialect) {
  const int fd = OpenRaw(path, dialect);
  if (fd < 0) {
    return std::nullopt;
  }
  const Clock::time_point giveUp = Clock::now() + kGiveUp;
  RawWeighing weighing(dialect);
  bool written = WriteAll(fd, weighing.Start());
  unsigned char buffer[256];
  while (written && !weighing.Ended()) {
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
    for (ssize_t i = 0; i < got && written && !weighing.Ended(); ++i) {
      written = WriteAll(fd, weighing.Take(buffer[i]));
    }
  }
  ::close(fd);
  return weighing.confirmed();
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
