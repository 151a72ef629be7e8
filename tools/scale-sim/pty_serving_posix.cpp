#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/common/stop_signals.h"
#include "tools/scale-sim/pty_line.h"
#include "tools/scale-sim/pty_serving.h"
#include "tools/scale-sim/session_loop.h"
#include "tools/scale-sim/sim_line.h"
#include "tools/scale-sim/uart_model.h"

namespace corvane::tools::scale_sim {
namespace {

// The master side of one pseudo-terminal and the path of its slave.
class PseudoTerminal final : public SimLine {
 public:
  PseudoTerminal() = default;
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal() { Close(); }

  bool Create(const LineSettings& line, std::string* error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      *error = std::string("cannot create a pseudo-terminal: ") +
               std::strerror(errno);
      return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
      *error = "cannot name the pseudo-terminal";
      return false;
    }
    path_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The device starts at the scale's line, as a port that was last set
    // right; on Linux the master's termios are the slave's.
    termios settings{};
    if (::tcgetattr(master_, &settings) == 0 && SetLine(&settings, line)) {
      ::tcsetattr(master_, TCSANOW, &settings);
    }
    ClaimAsControllingTerminal();
    // The master polls as hung up only once a slave has been opened and
    // closed again; before that it looks as if someone had it open.
    const int slave = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
      ::close(slave);
    }
    if (SlaveOpen()) {
      *error = "cannot tell when " + path_ + " is opened";
      return false;
    }
    opens_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (opens_ >= 0 &&
        ::inotify_add_watch(opens_, path_.c_str(), IN_OPEN) < 0) {
      ::close(opens_);
      opens_ = -1;
    }
    return true;
  }

  void Close() {
    if (opens_ >= 0) {
      ::close(opens_);
    }
    opens_ = -1;
    if (master_ >= 0) {
      ::close(master_);
    }
    master_ = -1;
    if (keeper_ > 0) {
      ::kill(keeper_, SIGTERM);
      ::waitpid(keeper_, nullptr, 0);
    }
    keeper_ = -1;
  }

  int master() const { return master_; }
  const std::string& path() const { return path_; }

  // While no program has the slave open, the master polls as hung up.
  bool SlaveOpen() const {
    pollfd watch{master_, POLLIN, 0};
    return ::poll(&watch, 1, 0) >= 0 && (watch.revents & POLLHUP) == 0;
  }

  // Waits until some program may have opened the slave: an open of the
  // device node was seen, or a short while has passed.
  void WaitForOpen() const {
    if (opens_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return;
    }
    pollfd watch{opens_, POLLIN, 0};
    if (::poll(&watch, 1, 50) > 0) {
      alignas(inotify_event) char events[4096];
      while (::read(opens_, events, sizeof events) > 0) {
      }
    }
  }

  // Waits up to `timeoutMs` for the slave to be closed or to send something
  // (a request, or echo if its settings ask for it), which is added to
  // `received`. Returns false once the slave is closed.
  bool WaitWhileOpen(int timeoutMs, std::string* received) override {
    pollfd watch{master_, POLLIN, 0};
    if (::poll(&watch, 1, timeoutMs) <= 0) {
      return true;
    }
    if ((watch.revents & POLLIN) != 0) {
      char buffer[256];
      ssize_t got = 0;
      while ((got = ::read(master_, buffer, sizeof buffer)) > 0) {
        received->append(buffer, static_cast<std::size_t>(got));
      }
    }
    return (watch.revents & POLLHUP) == 0;
  }

  // The line the reader has set on the slave, and what its port would do
  // with bad characters; `assumed` stands in for what the device does not
  // show, and for all of it while nothing can be told.
  LineSettings ReaderLine(const LineSettings& assumed,
                          ErrorHandling* errors) override {
    termios settings{};
    if (::tcgetattr(master_, &settings) != 0) {
      *errors = ErrorHandling{};
      return assumed;
    }
    *errors = ErrorHandlingOf(settings);
    const LineSettings line = LineOf(settings, assumed).value_or(assumed);
    if (showLine_ && (line != shown_ || settings.c_iflag != shownFlags_)) {
      shown_ = line;
      shownFlags_ = settings.c_iflag;
      std::fprintf(stderr, "scale-sim: reader at %s%s%s%s\n",
                   Describe(line).c_str(), errors->checkParity ? " INPCK" : "",
                   errors->ignoreBad ? " IGNPAR" : "",
                   errors->dropBreaks ? " IGNBRK/BRKINT" : "");
    }
    return line;
  }

  void ShowLine() { showLine_ = true; }

  // Bytes written just before the last close wait in the slave's input for
  // the next opener, who on a real line would never have seen them. Opening
  // the slave for a moment lets them be discarded.
  void DiscardPendingInput() const {
    const int slave = ::open(path_.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
      return;
    }
    ::tcflush(slave, TCIFLUSH);
    ::close(slave);
  }

  // Leaves `bytes` in the device's input for the next opener: written while
  // the sim holds the slave open, they stay when it closes it.
  void Preload(const std::string& bytes) {
    const int slave = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (slave < 0) {
      return;
    }
    Write(bytes);
    // Until the line discipline has them, closing could lose them.
    for (int tries = 0; tries < 100 && Queued(slave) < bytes.size(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(slave);
  }

  // A terminal opened without O_NOCTTY becomes the controlling terminal of
  // an opener that leads a session and has none, as a daemon does (Wine's
  // server, when the device is a Wine COM port). Closing the line would
  // then hang that opener up. A child of the sim's claims the terminal first,
  // in a session of its own, and lives until the line closes.
  void ClaimAsControllingTerminal() {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) {
      return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
      for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, SIG_DFL);
      }
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::close(ready[0]);
      ::close(master_);
      // It keeps none of the sim's output open for whoever reads it.
      const int null = ::open("/dev/null", O_RDWR);
      for (int stream = 0; stream <= 2 && null >= 0; ++stream) {
        ::dup2(null, stream);
      }
      if (::setsid() >= 0) {
        const int slave = ::open(path_.c_str(), O_RDWR);
        if (slave >= 0) {
          ::ioctl(slave, TIOCSCTTY, 0);
          ::close(slave);
        }
      }
      const char done = 1;
      static_cast<void>(::write(ready[1], &done, 1));
      ::close(ready[1]);
      for (;;) {
        ::pause();  // until the hang-up, SIGTERM or the sim's end
      }
    }
    ::close(ready[1]);
    if (child > 0) {
      keeper_ = child;
      char done = 0;
      while (::read(ready[0], &done, 1) < 0 && errno == EINTR) {
      }
    }
    ::close(ready[0]);
  }

  // Bytes in the input of `slave` not yet read.
  static std::size_t Queued(int slave) {
    int count = 0;
    return ::ioctl(slave, FIONREAD, &count) == 0 && count > 0
               ? static_cast<std::size_t>(count)
               : 0;
  }

  // Writes what it can; a real line loses what the receiver has no room
  // for.
  void Write(const std::string& bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t wrote =
          ::write(master_, bytes.data() + done, bytes.size() - done);
      if (wrote < 0 && errno == EINTR) {
        continue;
      }
      if (wrote <= 0) {
        return;
      }
      done += static_cast<std::size_t>(wrote);
    }
  }

 private:
  int master_ = -1;
  bool showLine_ = false;
  LineSettings shown_{0, 0, Parity::kNone, 0};
  tcflag_t shownFlags_ = 0;
  int opens_ = -1;  // inotify: opens of the slave's device node
  pid_t keeper_ = -1;
  std::string path_;
};

// A symbolic link to the current device, replaced atomically.
class Link {
 public:
  explicit Link(std::string path) : path_(std::move(path)) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() { Remove(); }

  bool PointTo(const std::string& target, std::string* error) {
    if (path_.empty()) {
      return true;
    }
    const std::string temporary =
        path_ + ".scale-sim-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 ||
        ::rename(temporary.c_str(), path_.c_str()) != 0) {
      *error = "cannot link " + path_ + ": " + std::strerror(errno);
      ::unlink(temporary.c_str());
      return false;
    }
    target_ = target;
    return true;
  }

  // Removes the link if it still points at our device.
  void Remove() {
    if (path_.empty() || target_.empty()) {
      return;
    }
    std::vector<char> buffer(target_.size() + 2);
    const ssize_t length =
        ::readlink(path_.c_str(), buffer.data(), buffer.size());
    if (length >= 0 && std::string(buffer.data(), static_cast<std::size_t>(
                                                      length)) == target_) {
      ::unlink(path_.c_str());
    }
    target_.clear();
  }

 private:
  std::string path_;
  std::string target_;
};

bool Announce(const Config& config, PseudoTerminal& device, Link& link,
              std::string* error) {
  if (config.showLine) {
    device.ShowLine();
  }
  if (!device.Create(config.line, error)) {
    return false;
  }
  // The first opener finds them too, so they are there before the link.
  if (!config.staleBytes.empty()) {
    device.Preload(config.staleBytes);
  }
  if (!link.PointTo(device.path(), error)) {
    return false;
  }
  std::printf("%s\n", device.path().c_str());
  std::fflush(stdout);
  return true;
}

}  // namespace

int ServeOnPseudoTerminal(const Config& config) {
  // A reader gone from a pipe the sim prints to is no reason to end it.
  std::signal(SIGPIPE, SIG_IGN);
  PseudoTerminal device;
  Link link(config.linkPath);
  std::string error;
  if (!Announce(config, device, link, &error)) {
    std::fprintf(stderr, "scale-sim: %s\n", error.c_str());
    return 1;
  }
  std::optional<Stream> stream;
  const Config* scale = &ScaleNow(config);
  if (config.keepStreaming) {
    stream.emplace(*scale);
  }
  const auto preload = [&config, &device] {
    if (!config.staleBytes.empty()) {
      device.Preload(config.staleBytes);
    }
  };
  while (corvane::tools::StopSignals().Reason() == 0) {
    if (!device.SlaveOpen()) {
      device.WaitForOpen();
      continue;
    }
    // A scale swapped for another starts a stream of its own.
    const Config* now = &ScaleNow(config);
    if (!config.keepStreaming || now != scale) {
      scale = now;
      stream.emplace(*scale);
    }
    const SessionEnd end = RunSession(config, *scale, device, *stream);
    if (end == SessionEnd::kSwapped) {
      continue;
    }
    if (end == SessionEnd::kClosed) {
      device.DiscardPendingInput();
      preload();
      continue;
    }
    if (config.keepStreaming) {
      stream.emplace(*scale);  // a new cable, a new stream
    }
    // The line closes: whoever has the device open loses it. A new device
    // takes its place, and its link, as when a cable is plugged back in.
    device.Close();
    if (!Announce(config, device, link, &error)) {
      std::fprintf(stderr, "scale-sim: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}

}  // namespace corvane::tools::scale_sim
