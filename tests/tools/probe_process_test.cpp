// The built scale-probe run as a person runs it, on pseudo-terminals in a
// ports folder of the test's own (POSIX): stopped by a signal in each mode,
// it ends with the line settings it found and its documented exit status;
// names holding control characters show visibly; a ports folder the user
// may not search never sends it to another device.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/driver/non_ports.h"
#include "tests/driver/scratch_folder.h"
#include "tests/driver/unprivileged.h"

namespace {

using namespace std::chrono_literals;

// A pseudo-terminal whose slave the test keeps open, to read its settings,
// set at the start to what no scale line uses: 19200 baud, line editing
// and echo.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      return;
    }
    path_ = ::ptsname(master_);
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios settings{};
    if (slave_ < 0 || ::tcgetattr(slave_, &settings) != 0) {
      return;
    }
    ::cfsetispeed(&settings, B19200);
    ::cfsetospeed(&settings, B19200);
    settings.c_lflag |= ICANON | ECHO | ISIG;
    ::tcsetattr(slave_, TCSANOW, &settings);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() {
    if (slave_ >= 0) {
      ::close(slave_);
    }
    if (master_ >= 0) {
      ::close(master_);
    }
  }

  bool ok() const { return slave_ >= 0; }
  const std::string& path() const { return path_; }

  termios Settings() const {
    termios settings{};
    ::tcgetattr(slave_, &settings);
    return settings;
  }

  // Whether a program has put the line in raw input mode, as the driver's
  // line settings do.
  bool Raw() const { return (Settings().c_lflag & ICANON) == 0; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
         ::cfgetospeed(&a) == ::cfgetospeed(&b) &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A running scale-probe with CORVANE_PORTS_DIR set to `ports`, its output
// going to a file.
class Probe {
 public:
  Probe(const std::string& ports, const std::vector<std::string>& arguments,
        bool unprivileged = false) {
    char log[] = "/tmp/corvane-probe-log.XXXXXX";
    const int out = ::mkstemp(log);
    if (out < 0) {
      return;
    }
    log_ = log;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      if (unprivileged && ::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 ||
           ::setgid(corvane::tests::kNobody) != 0 ||
           ::setuid(corvane::tests::kNobody) != 0)) {
        ::_exit(120);
      }
      ::setenv("CORVANE_PORTS_DIR", ports.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(CORVANE_SCALE_PROBE)};
      for (const std::string& word : arguments) {
        argv.push_back(const_cast<char*>(word.c_str()));
      }
      argv.push_back(nullptr);
      ::execv(CORVANE_SCALE_PROBE, argv.data());
      ::_exit(121);
    }
    ::close(out);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  ~Probe() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (!log_.empty()) {
      ::unlink(log_.c_str());
    }
  }

  bool started() const { return pid_ > 0; }

  // The exit status, or -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    ended_ = ::waitpid(pid_, &status, 0) == pid_;
    return ended_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Sends `signal`, again every half second while the probe runs (as a
  // user presses Ctrl+C again), and waits for its end: the exit status, or
  // -1. ThreadSanitizer's runtime now and then loses a signal that arrives
  // while it is busy, which would leave a one-second scan to end by itself.
  int StopWith(int signal) {
    const auto giveUp =
        std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (std::chrono::steady_clock::now() < giveUp) {
      ::kill(pid_, signal);
      for (int poll = 0; poll < 50; ++poll) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
          ended_ = true;
          return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return Wait();
  }

  std::string Output() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in),
            std::istreambuf_iterator<char>()};
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string log_;
};

// Waits up to 20 s for `done`.
template <typename Done>
bool WaitFor(Done done) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class ProbeProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }

  const std::string& Made(std::string path) {
    return scratch_.Made(std::move(path));
  }

  // Links com<port> in the folder to `pty`.
  void Link(int port, const Pty& pty) {
    ASSERT_TRUE(pty.ok());
    const std::string& link = Made(folder_ + "/com" + std::to_string(port));
    ASSERT_EQ(::symlink(pty.path().c_str(), link.c_str()), 0);
  }

  corvane::tests::ScratchFolder scratch_{"corvane-probe-ports"};
  const std::string folder_ = scratch_.path();
};

// Stopped while it reads a silent line, each mode ends with the settings
// the line had before: a watch with its summary (1: no frame came), a
// scan, an identification and a weighing with 128 and the signal's number.
TEST_F(ProbeProcess, AStopSignalInEveryModeLeavesTheLineAsItWas) {
  const struct {
    std::vector<std::string> arguments;
    int signal;
    int status;
    std::string ending;
  } cases[] = {
      {{"--weigh", "1"}, SIGINT, 130, "Stopped by SIGINT during the weighing"},
      {{"--weigh", "1"},
       SIGTERM,
       143,
       "Stopped by SIGTERM during the weighing"},
      {{"--weigh", "1"}, SIGHUP, 129, "Stopped by SIGHUP during the weighing"},
      {{"--scan", "1-3"},
       SIGINT,
       130,
       "Stopped by SIGINT during the scan of ports 1-3"},
      {{"--scan", "1-3"},
       SIGTERM,
       143,
       "Stopped by SIGTERM during the scan of ports 1-3"},
      {{"--scan", "1-3"},
       SIGHUP,
       129,
       "Stopped by SIGHUP during the scan of ports 1-3"},
      {{"--identify", "1"},
       SIGINT,
       130,
       "Stopped by SIGINT during the identification of port 1"},
      {{"--identify", "1", "--poll"},
       SIGTERM,
       143,
       "Stopped by SIGTERM during the identification of port 1"},
      {{"--scan", "1-3", "--identify"},
       SIGHUP,
       129,
       "Stopped by SIGHUP during the identification of port 1"},
      {{"--watch", "1"}, SIGINT, 1, "Line errors: "},
      {{"--watch", "1"}, SIGTERM, 1, "Line errors: "},
      {{"--watch", "1"}, SIGHUP, 1, "Line errors: "},
  };
  const Pty lines[3];
  for (int port = 1; port <= 3; ++port) {
    Link(port, lines[port - 1]);
  }
  termios before[3];
  for (int i = 0; i < 3; ++i) {
    before[i] = lines[i].Settings();
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " stopped by " + ::strsignal(c.signal));
    Probe probe(folder_, c.arguments);
    ASSERT_TRUE(probe.started());
    ASSERT_TRUE(WaitFor([&] { return lines[0].Raw(); }))
        << "the probe never set the line: " << probe.Output();
    EXPECT_EQ(probe.StopWith(c.signal), c.status) << probe.Output();
    EXPECT_NE(probe.Output().find(c.ending), std::string::npos)
        << probe.Output();
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(SameSettings(lines[i].Settings(), before[i]))
          << "port " << i + 1 << "'s settings changed";
    }
  }
}

// Every line scale-probe writes stays one line and shows control characters
// in a folder's name visibly; Cyrillic letters stay as they are.
TEST_F(ProbeProcess, ControlCharactersInNamesShowVisibly) {
  const std::string ports =
      Made(folder_ +
           "/ports\n\t\x1b[2J\x01\xd0\xba\xd0\xb0\xd1\x81\xd1\x81\xd0\xb0");
  ASSERT_EQ(::mkdir(ports.c_str(), 0700), 0);
  ASSERT_TRUE(corvane::tests::MakeNonPort(Made(ports + "/com3"),
                                          corvane::tests::NonPort::kFrameFile));
  const std::string shown = folder_ + R"(/ports\n\t\x1b[2J\x01)" +
                            "\xd0\xba\xd0\xb0\xd1\x81\xd1\x81\xd0\xb0/com3";
  const struct {
    std::vector<std::string> arguments;
    std::vector<std::string> lines;
  } cases[] = {
      {{"--weigh", "3"},
       {"Weighing on port 3 (" + shown + ") as the driver does",
        "Last error: 2 Port 3: " + shown +
            " is not a serial device (a regular file)"}},
      {{"--scan", "3"},
       {"Port 3: " + shown + " is not a serial device (a regular file)"}},
      {{"--watch", "3", "--seconds", "1"},
       {"Port 3: " + shown + " is not a serial device (a regular file)"}},
      {{"--identify", "3"},
       {"Port 3: " + shown + " is not a serial device (a regular file)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    Probe probe(ports, c.arguments);
    ASSERT_TRUE(probe.started());
    EXPECT_EQ(probe.Wait(), 1);
    const std::string output = "\n" + probe.Output();
    for (const std::string& line : c.lines) {
      EXPECT_NE(output.find("\n" + line), std::string::npos)
          << "\"" << line << "\" missing from:\n"
          << output;
    }
    for (const char each : output) {
      const auto byte = static_cast<unsigned char>(each);
      EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte != 0x7f))
          << "control character " << static_cast<int>(byte) << " in:\n"
          << output;
    }
  }
}

// As a user who may not search the ports folder, the links in it cannot be
// read: each port says so instead of opening /dev/ttyS<N-1>.
TEST_F(ProbeProcess, APortsFolderTheUserCannotSearchIsNoOtherDevice) {
  const Pty line;
  Link(1, line);
  ASSERT_EQ(::chmod(folder_.c_str(), 0), 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--scan", "1"},
        std::vector<std::string>{"--weigh", "1"}}) {
    SCOPED_TRACE(arguments[0]);
    Probe probe(folder_, arguments, true);
    ASSERT_TRUE(probe.started());
    EXPECT_EQ(probe.Wait(), 1);
    const std::string output = probe.Output();
    EXPECT_NE(output.find("Port 1: " + folder_ +
                          "/com1 could not be looked up: Permission denied; "
                          "no other device was tried\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(output.find("/dev/ttyS"), std::string::npos) << output;
  }
}

}  // namespace
