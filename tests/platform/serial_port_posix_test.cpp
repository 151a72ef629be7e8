// The POSIX serial port on a pseudo-terminal driven from this process: how
// port numbers and device paths find devices, the line settings and control
// lines and their restoring, input from before the open, reads cut short by
// signals, a cancel or a bound, holding the port against other openers, and
// what is not a port.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cancel_token.h"
#include "platform/serial_port.h"
#include "tests/driver/non_ports.h"
#include "tests/driver/unprivileged.h"
#include "tests/platform/call_recorder_posix.h"

namespace corvane::platform {
namespace {

// A pseudo-terminal linked as com<N> in a ports folder of its own, which
// CORVANE_PORTS_DIR names while the test runs. The test keeps the slave open
// too, to look at its settings.
class PtyPort : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/corvane-ports-test.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    slavePath_ = ::ptsname(master_);
    slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    ASSERT_EQ(::symlink(slavePath_.c_str(), Entry(kPort).c_str()), 0);
    ASSERT_EQ(::setenv("CORVANE_PORTS_DIR", dir_.c_str(), 1), 0);
  }

  void TearDown() override {
    ::unsetenv("CORVANE_PORTS_DIR");
    if (slave_ >= 0) {
      ::close(slave_);
    }
    if (master_ >= 0) {
      ::close(master_);
    }
    for (int port : {kPort, kDanglingPort}) {
      ::unlink(Entry(port).c_str());
    }
    tests::RemoveNonPort(Entry(kOtherPort));
    ::rmdir(dir_.c_str());
  }

  std::string Entry(int port) const {
    return dir_ + "/com" + std::to_string(port);
  }

  void Send(const std::string& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  static std::string Read(SerialPort& serial, std::size_t size = 64,
                          std::uint64_t waitMs = 5000) {
    unsigned char buffer[64] = {};
    const std::optional<std::size_t> got =
        serial.Read(buffer, size, Deadline::In(waitMs));
    if (!got) {
      return "<failed>";
    }
    return {reinterpret_cast<const char*>(buffer), *got};
  }

  termios SlaveSettings() const {
    termios settings{};
    EXPECT_EQ(::tcgetattr(slave_, &settings), 0);
    return settings;
  }

  static constexpr int kPort = 5;
  static constexpr int kDanglingPort = 6;
  static constexpr int kOtherPort = 7;  // whatever a test puts there
  std::string dir_;
  std::string slavePath_;
  int master_ = -1;
  int slave_ = -1;
};

TEST_F(PtyPort, PortsFolderEntryNamesTheDevice) {
  SerialPort serial;
  EXPECT_TRUE(serial.Open(kPort));
  EXPECT_TRUE(serial.IsOpen());
  serial.Close();
  EXPECT_FALSE(serial.IsOpen());

  // An entry that names nothing is a port without a device; the fallback
  // to /dev/ttyS applies only where there is no entry.
  ASSERT_EQ(
      ::symlink("/dev/corvane-no-such-device", Entry(kDanglingPort).c_str()),
      0);
  EXPECT_FALSE(serial.Open(kDanglingPort));
  EXPECT_FALSE(serial.IsOpen());
  EXPECT_FALSE(serial.ConfigureLine());
  EXPECT_EQ(Read(serial), "<failed>");
}

// What the port held before its line was set - from before the open, or
// decoded at the old settings after it - is dropped with the setting.
TEST_F(PtyPort, InputFromBeforeTheLineIsSetIsDropped) {
  Send("ww0099.999kg\r\n");
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  Send("ww0088.888kg\r\n");
  ASSERT_TRUE(serial.ConfigureLine());
  Send("ww0012.345kg\r\n");
  EXPECT_EQ(Read(serial), "ww0012.345kg\r\n");
}

// A read returns as soon as bytes are there, with all of them, rather than
// waiting for as many as it has room for.
TEST_F(PtyPort, AReadTakesWhatHasArrived) {
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  Send("ww00");
  Send("12.3");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Read(serial), "ww0012.3");
  std::thread line([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Send("45kg");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Send("\r\n");
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Read(serial), "45kg");
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(400))
      << "the read waited for more than had arrived";
  EXPECT_EQ(Read(serial), "\r\n");
  line.join();
}

TEST_F(PtyPort, ConfigureSetsLineAndRawInputOnly) {
  termios before = SlaveSettings();
  ::cfsetispeed(&before, B1200);
  ::cfsetospeed(&before, B1200);
  before.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
  before.c_cflag |= CS7 | PARENB | CSTOPB | CRTSCTS | CLOCAL | HUPCL;
  before.c_iflag |= ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF;
  before.c_oflag |= OPOST | ONLCR;
  before.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &before), 0);
  before = SlaveSettings();

  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  const termios after = SlaveSettings();

  EXPECT_EQ(::cfgetispeed(&after), static_cast<speed_t>(B9600));
  EXPECT_EQ(::cfgetospeed(&after), static_cast<speed_t>(B9600));
  EXPECT_EQ(after.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(after.c_cflag & (PARENB | CSTOPB), 0u);
  EXPECT_NE(after.c_cflag & CREAD, 0u);
  EXPECT_EQ(after.c_iflag & (ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  // Flow control, modem lines and output handling stay as they were.
  const tcflag_t keptControl = CRTSCTS | CLOCAL | HUPCL;
  EXPECT_EQ(after.c_cflag & keptControl, before.c_cflag & keptControl);
  EXPECT_EQ(after.c_iflag & (IXON | IXOFF), before.c_iflag & (IXON | IXOFF));
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

// Each line setting reaches the device. A pseudo-terminal keeps the speed,
// the stop bits and odd parity (not 7 data bits or even parity, which only
// a real port shows); a value no port takes is refused and changes nothing.
TEST_F(PtyPort, ConfigureSetsTheLineAskedFor) {
  const struct {
    LineSettings line;
    speed_t speed;
    tcflag_t flags;  // of CSTOPB and PARODD
  } cases[] = {
      {{}, B9600, 0},
      {{1200, 8, Parity::kNone, 1}, B1200, 0},
      {{4800, 7, Parity::kEven, 2}, B4800, CSTOPB},
      {{115200, 8, Parity::kOdd, 1}, B115200, PARODD},
      {{19200, 7, Parity::kOdd, 2}, B19200, CSTOPB | PARODD},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(LineSettingsText(c.line));
    SerialPort serial;
    ASSERT_TRUE(serial.Open(kPort));
    ASSERT_TRUE(serial.ConfigureLine(c.line));
    const termios after = SlaveSettings();
    EXPECT_EQ(::cfgetispeed(&after), c.speed);
    EXPECT_EQ(::cfgetospeed(&after), c.speed);
    EXPECT_EQ(after.c_cflag & (CSTOPB | PARODD), c.flags);
  }
  for (const LineSettings wrong : {LineSettings{9601, 8, Parity::kNone, 1},
                                   LineSettings{9600, 6, Parity::kNone, 1},
                                   LineSettings{9600, 8, Parity::kNone, 3}}) {
    SCOPED_TRACE(LineSettingsText(wrong));
    SerialPort serial;
    ASSERT_TRUE(serial.Open(kPort));
    const termios before = SlaveSettings();
    EXPECT_FALSE(serial.ConfigureLine(wrong));
    const termios after = SlaveSettings();
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    EXPECT_EQ(after.c_cflag, before.c_cflag);
  }
}

// A port opened for writing sends a request as written; one opened
// read-only, as the default, writes nothing.
TEST_F(PtyPort, OnlyAWritablePortSendsARequest) {
  termios raw = SlaveSettings();
  ::cfmakeraw(&raw);
  ASSERT_EQ(::tcsetattr(master_, TCSANOW, &raw), 0);
  SerialPort writer;
  ASSERT_TRUE(writer.Open(kPort, nullptr, PortAccess::kReadWrite));
  ASSERT_TRUE(writer.ConfigureLine());
  const unsigned char request[] = {'S', 'I', '\r', '\n'};
  EXPECT_TRUE(writer.Write(request, sizeof request));
  char got[16] = {};
  pollfd watch{master_, POLLIN, 0};
  ASSERT_EQ(::poll(&watch, 1, 1000), 1);
  EXPECT_EQ(std::string(got, static_cast<std::size_t>(
                                 ::read(master_, got, sizeof got))),
            "SI\r\n");
  writer.Close();

  SerialPort reader;
  ASSERT_TRUE(reader.Open(kPort));
  ASSERT_TRUE(reader.ConfigureLine());
  EXPECT_FALSE(reader.Write(request, sizeof request));
}

TEST_F(PtyPort, BytesArriveUntranslatedAndAreNotEchoed) {
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  const std::string bytes("\r\n\x03\x7f\x04\x00\xff\x1a ww0012.345\r", 19);
  Send(bytes);
  EXPECT_EQ(Read(serial), bytes);

  pollfd watch{master_, POLLIN, 0};
  EXPECT_EQ(::poll(&watch, 1, 0), 0) << "the line echoed what it received";
}

TEST_F(PtyPort, HangUpEndsReadAndLaterReadsFailAtOnce) {
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  // Limits that a hang-up must not wait out.
  ::close(slave_);
  slave_ = -1;
  std::thread line([this] {
    Send("ww0012");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::close(master_);
    master_ = -1;
  });
  EXPECT_EQ(Read(serial), "ww0012");
  line.join();
  EXPECT_EQ(Read(serial), "<failed>");
}

extern "C" void IgnoreSignal(int /*signal*/) {}

TEST_F(PtyPort, ReadGoesOnWhenInterruptedBySignal) {
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = IgnoreSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  std::string got;
  std::thread reader([&] { got = Read(serial); });
  // The signal lands while the read waits for its first byte.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::pthread_kill(reader.native_handle(), SIGUSR1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Send("ww0012.345");
  reader.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(got, "ww0012.345");
}

// A cancel, from another thread, ends a read waiting for its first byte
// (with no deadline, so only the cancel can), and every read after it
// returns at once with nothing, bytes waiting or not; the port is not taken
// for gone.
TEST_F(PtyPort, ACancelledTokenEndsTheReads) {
  CancelToken stop;
  SerialPort serial(&stop);
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  unsigned char buffer[16] = {};
  std::optional<std::size_t> got;
  std::thread reader(
      [&] { got = serial.Read(buffer, sizeof buffer, Deadline::Never()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  stop.Cancel(SIGTERM);
  reader.join();
  EXPECT_EQ(got, std::optional<std::size_t>(0));
  EXPECT_EQ(stop.Reason(), SIGTERM);
  Send("ww0012.345");
  EXPECT_EQ(Read(serial), "");
  EXPECT_FALSE(serial.DeviceGone());
}

// The open keeps the device it opened or tried, the one its failure
// names, until the next open: no text need look the port up again.
TEST_F(PtyPort, KeepsTheDeviceItOpenedOrTried) {
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  EXPECT_EQ(serial.DevicePath(), Entry(kPort));
  // The folder changing after the open changes nothing of it.
  ASSERT_EQ(::unlink(Entry(kPort).c_str()), 0);
  serial.Close();
  EXPECT_EQ(serial.DevicePath(), Entry(kPort));

  OpenFailure why;
  if (!serial.Open(kPort, &why)) {
    EXPECT_EQ(why.path, serial.DevicePath());
  }
  EXPECT_EQ(serial.DevicePath(), "/dev/ttyS" + std::to_string(kPort - 1));
  ASSERT_TRUE(serial.OpenPath(slavePath_));
  EXPECT_EQ(serial.DevicePath(), slavePath_);
  EXPECT_FALSE(serial.OpenPath("COM3", &why));
  EXPECT_EQ(serial.DevicePath(), "");
  EXPECT_EQ(why.path, "");
}

TEST_F(PtyPort, CloseRestoresTheSettingsFoundAtTheOpen) {
  termios before = SlaveSettings();
  ::cfsetispeed(&before, B1200);
  ::cfsetospeed(&before, B1200);
  before.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
  before.c_cflag |= CS7 | PARENB;
  before.c_iflag |= ICRNL | ISTRIP;
  before.c_lflag |= ICANON | ECHO;
  before.c_cc[VMIN] = 1;
  before.c_cc[VTIME] = 5;
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &before), 0);
  before = SlaveSettings();

  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  const termios configured = SlaveSettings();
  ASSERT_EQ(::cfgetispeed(&configured), static_cast<speed_t>(B9600));
  serial.Close();

  const termios after = SlaveSettings();
  EXPECT_EQ(::cfgetispeed(&after), ::cfgetispeed(&before));
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

// A second opener - in this process, in another, or a program that takes
// the advisory lock - is refused at once while the port is held, and the
// port is free again once closed.
TEST_F(PtyPort, APortIsHeldByOneOpenerAtATime) {
  SerialPort first;
  ASSERT_TRUE(first.Open(kPort));

  SerialPort second;
  OpenFailure why;
  EXPECT_FALSE(second.Open(kPort, &why));
  EXPECT_FALSE(second.IsOpen());
  EXPECT_EQ(why.kind, OpenFailureKind::kHeld);
  EXPECT_EQ(why.path, Entry(kPort));

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SerialPort other;
    OpenFailure otherWhy;
    const bool refused = !other.Open(kPort, &otherWhy) &&
                         otherWhy.kind == OpenFailureKind::kHeld;
    ::_exit(refused ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "another process opened a held port";

  first.Close();
  EXPECT_TRUE(second.Open(kPort));
  second.Close();

  const int program = ::open(slavePath_.c_str(), O_RDONLY | O_NOCTTY);
  ASSERT_GE(program, 0);
  ASSERT_EQ(::flock(program, LOCK_EX | LOCK_NB), 0);
  EXPECT_FALSE(second.Open(kPort, &why));
  EXPECT_EQ(why.kind, OpenFailureKind::kHeld);
  ::close(program);
  EXPECT_TRUE(second.Open(kPort));
}

// A refused opener must not disturb the reader that holds the port: no
// flush of its input, no change of its settings.
TEST_F(PtyPort, ARefusedOpenerLeavesTheHoldersLineAlone) {
  SerialPort holder;
  ASSERT_TRUE(holder.Open(kPort));
  ASSERT_TRUE(holder.ConfigureLine());
  const termios held = SlaveSettings();
  Send("ww0012.345kg\r\n");
  SerialPort intruder;
  EXPECT_FALSE(intruder.Open(kPort));
  EXPECT_EQ(Read(holder), "ww0012.345kg\r\n");
  EXPECT_EQ(SlaveSettings().c_lflag, held.c_lflag);
}

TEST_F(PtyPort, OnlyATerminalDeviceIsAPort) {
  const std::string entry = Entry(kOtherPort);
  for (const tests::NonPort what : tests::kNonPorts) {
    SCOPED_TRACE(tests::NonPortKind(what));
    ASSERT_TRUE(tests::MakeNonPort(entry, what));
    SerialPort serial;
    OpenFailure why;
    EXPECT_FALSE(serial.Open(kOtherPort, &why));
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_EQ(why.kind, OpenFailureKind::kNotSerialDevice);
    EXPECT_EQ(why.path, entry);
    EXPECT_EQ(why.systemText, tests::NonPortKind(what));
  }
}

TEST_F(PtyPort, AMissingDeviceIsNamedWithThePathTried) {
  ASSERT_EQ(
      ::symlink("/dev/corvane-no-such-device", Entry(kDanglingPort).c_str()),
      0);
  const struct {
    std::int32_t port;
    std::string path;
  } cases[] = {
      {kDanglingPort, Entry(kDanglingPort)},
      {0, ""},
      {-3, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    SerialPort serial;
    OpenFailure why;
    EXPECT_FALSE(serial.Open(c.port, &why));
    EXPECT_EQ(why.kind, OpenFailureKind::kNoDevice);
    EXPECT_EQ(why.path, c.path);
    EXPECT_EQ(SerialPortPath(c.port), c.path);
  }
}

// Only where the entry is certainly not there does the port fall back to
// /dev/ttyS<N-1>: no such entry, no such folder, or a "folder" that is a
// file and so holds no entries.
TEST_F(PtyPort, OnlyAnAbsentEntryFallsBackToTheDefaultDevice) {
  ASSERT_TRUE(
      tests::MakeNonPort(Entry(kOtherPort), tests::NonPort::kFrameFile));
  for (const std::string& ports :
       {dir_, dir_ + "/no-such-folder", Entry(kOtherPort)}) {
    SCOPED_TRACE(ports);
    ASSERT_EQ(::setenv("CORVANE_PORTS_DIR", ports.c_str(), 1), 0);
    EXPECT_EQ(SerialPortPath(3), "/dev/ttyS2");
  }
}

// A path that cannot be looked up says nothing about what is there: it is
// the port's device all the same, never a missing one or the fallback to
// /dev/ttyS<N-1>. Here a link in a loop, and (in a child that gives up
// root, for whom folder modes do not count) an entry in a folder the user
// may not search and a link into such a folder.
TEST_F(PtyPort, APathThatCannotBeLookedUpIsNoMissingDevice) {
  const std::string loop = Entry(kOtherPort);
  ASSERT_EQ(::symlink(loop.c_str(), loop.c_str()), 0);
  SerialPort serial;
  OpenFailure why;
  EXPECT_FALSE(serial.Open(kOtherPort, &why));
  EXPECT_EQ(why.kind, OpenFailureKind::kLookupFailed);
  EXPECT_EQ(why.path, loop);
  EXPECT_EQ(why.systemText, "Too many levels of symbolic links");
  tests::RemoveNonPort(loop);

  char closed[] = "/tmp/corvane-closed-folder.XXXXXX";
  ASSERT_NE(::mkdtemp(closed), nullptr);
  const std::string inside = std::string(closed) + "/tty";
  ASSERT_EQ(::symlink(slavePath_.c_str(), inside.c_str()), 0);
  ASSERT_EQ(::symlink(inside.c_str(), loop.c_str()), 0);
  ASSERT_EQ(::chmod(closed, 0), 0);
  const auto tryAs = [](const std::string& ports, std::int32_t port) {
    return tests::RunUnprivileged([&ports, port] {
      ::setenv("CORVANE_PORTS_DIR", ports.c_str(), 1);
      SerialPort unprivileged;
      OpenFailure failure;
      const bool opened = unprivileged.Open(port, &failure);
      return std::string(opened ? "opened" : "refused") + " " +
             std::to_string(static_cast<int>(failure.kind)) + " " +
             failure.path + " " + failure.systemText + " " +
             SerialPortPath(port);
    });
  };
  const std::string lookupFailed =
      std::to_string(static_cast<int>(OpenFailureKind::kLookupFailed));
  // The folder itself: its entry com1 cannot be looked up.
  EXPECT_EQ(tryAs(closed, 1), "refused " + lookupFailed + " " + closed +
                                  "/com1 Permission denied " + closed +
                                  "/com1");
  // A link from the ports folder into it.
  EXPECT_EQ(tryAs(dir_, kOtherPort), "refused " + lookupFailed + " " + loop +
                                         " Permission denied " + loop);
  ::chmod(closed, 0700);
  ::unlink(inside.c_str());
  ::rmdir(closed);
}

// A read ends with nothing at its deadline; one with room for fewer bytes
// than have arrived takes that many. A pseudo-terminal keeps no line-error
// counters.
TEST_F(PtyPort, AReadEndsAtItsDeadline) {
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  unsigned char buffer[26] = {};
  EXPECT_EQ(serial.Read(buffer, sizeof buffer, Deadline::In(50)), 0U);
  Send("ww0012.345kg");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(serial.Read(buffer, 10, Deadline::In(600000)), 10U);
  EXPECT_EQ(serial.Read(buffer, 10, Deadline::In(600000)), 2U);
  EXPECT_FALSE(serial.DeviceGone());
  EXPECT_EQ(serial.LineErrors(), std::nullopt);
}

// A device path opens as the port number linked to it does: the same
// device, the same claim against a second opener either way, the same
// refusal of what is no port. A path that is not absolute names no device,
// never a file in the current folder.
TEST_F(PtyPort, ADevicePathOpensAsItsPortNumberDoes) {
  SerialPort byPath;
  ASSERT_TRUE(byPath.OpenPath(slavePath_));
  ASSERT_TRUE(byPath.ConfigureLine());
  Send("ww0012.345kg\r\n");
  EXPECT_EQ(Read(byPath), "ww0012.345kg\r\n");
  SerialPort byNumber;
  OpenFailure why;
  EXPECT_FALSE(byNumber.Open(kPort, &why));
  EXPECT_EQ(why.kind, OpenFailureKind::kHeld);
  byPath.Close();
  ASSERT_TRUE(byNumber.Open(kPort));
  EXPECT_FALSE(byPath.OpenPath(slavePath_, &why));
  EXPECT_EQ(why.kind, OpenFailureKind::kHeld);
  EXPECT_EQ(why.path, slavePath_);
  byNumber.Close();

  const std::string fifo = Entry(kOtherPort);
  ASSERT_TRUE(tests::MakeNonPort(fifo, tests::NonPort::kFifo));
  EXPECT_FALSE(byPath.OpenPath(fifo, &why));
  EXPECT_EQ(why.kind, OpenFailureKind::kNotSerialDevice);
  EXPECT_EQ(why.systemText, "a FIFO");

  const struct {
    std::string given;
    std::string path;  // the device tried
  } missing[] = {
      {"/dev/corvane-no-such-device", "/dev/corvane-no-such-device"},
      {"COM5", ""},
      {R"(\\.\COM5)", ""},
      {"dev/ttyS0", ""},
      {"", ""},
  };
  for (const auto& m : missing) {
    SCOPED_TRACE(m.given);
    EXPECT_EQ(SerialDevicePath(m.given), m.path);
    EXPECT_FALSE(byPath.OpenPath(m.given, &why));
    EXPECT_FALSE(byPath.IsOpen());
    EXPECT_EQ(why.kind, OpenFailureKind::kNoDevice);
    EXPECT_EQ(why.path, m.path);
  }
}

// A pseudo-terminal has flow control in its settings but no modem lines.
class ControlLinesOnPty : public PtyPort {
 protected:
  void TearDown() override {
    tests::StopRecording();
    tests::StopEmulatingModemLines();
    PtyPort::TearDown();
  }

  // The flow-control flags the slave has now.
  tests::FlowFlags SlaveFlow() const {
    const termios now = SlaveSettings();
    return {(now.c_cflag & CRTSCTS) != 0, (now.c_iflag & IXON) != 0,
            (now.c_iflag & IXOFF) != 0};
  }

  void SetSlaveFlow(const tests::FlowFlags& flow) const {
    termios settings = SlaveSettings();
    settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    settings.c_cflag |= flow.rtsCts ? CRTSCTS : 0;
    settings.c_iflag |= (flow.xon ? IXON : 0) | (flow.xoff ? IXOFF : 0);
    ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &settings), 0);
  }
};

// "Unchanged", the default, asks the port nothing about its modem lines
// and keeps the handshaking it had.
TEST_F(ControlLinesOnPty, UnchangedAsksNothing) {
  const tests::FlowFlags found{true, true, false};
  SetSlaveFlow(found);
  tests::StartRecording();
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine(LineSettings{}, ControlLines{}));
  EXPECT_EQ(SlaveFlow(), found);
  serial.Close();
  tests::StopRecording();
  EXPECT_TRUE(tests::ModemRequests().empty());
  for (const tests::FlowFlags& set : tests::FlowFlagsSet()) {
    EXPECT_EQ(set, found);
  }
  EXPECT_FALSE(serial.ControlsRefused().Any());
}

// On a port with modem lines (answered here for the pseudo-terminal), each
// line asked for is set with one request, RTS left to RTS/CTS handshaking
// where that is asked; the handshaking goes into the settings; and Close
// puts back the lines and the handshaking found.
TEST_F(ControlLinesOnPty, EachRequestGoesToThePortAndIsPutBack) {
  using tests::ModemRequest;
  const int found = TIOCM_RTS | TIOCM_CTS;
  const tests::FlowFlags foundFlow{false, true, true};
  const struct {
    const char* what;
    ControlLines controls;
    std::vector<ModemRequest> asked;    // by ConfigureLine
    int lines;                          // while the port is open
    tests::FlowFlags flow;              // while the port is open
    std::vector<ModemRequest> putBack;  // by Close
  } cases[] = {
      {"DTR on",
       {LineControl::kOn, LineControl::kUnchanged, FlowControl::kUnchanged},
       {{TIOCMGET, 0}, {TIOCMBIS, TIOCM_DTR}},
       found | TIOCM_DTR,
       foundFlow,
       {{TIOCMBIC, TIOCM_DTR}}},
      {"DTR off, RTS off",
       {LineControl::kOff, LineControl::kOff, FlowControl::kUnchanged},
       {{TIOCMGET, 0}, {TIOCMBIC, TIOCM_DTR}, {TIOCMBIC, TIOCM_RTS}},
       TIOCM_CTS,
       foundFlow,
       {{TIOCMBIS, TIOCM_RTS}}},
      {"DTR on with RTS/CTS, which drives RTS",
       {LineControl::kOn, LineControl::kOff, FlowControl::kRtsCts},
       {{TIOCMGET, 0}, {TIOCMBIS, TIOCM_DTR}},
       found | TIOCM_DTR,
       {true, false, false},
       {{TIOCMBIC, TIOCM_DTR}}},
      {"XON/XOFF",
       {LineControl::kUnchanged, LineControl::kUnchanged,
        FlowControl::kXonXoff},
       {},
       found,
       {false, true, true},
       {}},
      {"no handshaking",
       {LineControl::kUnchanged, LineControl::kOn, FlowControl::kNone},
       {{TIOCMGET, 0}, {TIOCMBIS, TIOCM_RTS}},
       found,
       {false, false, false},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetSlaveFlow(foundFlow);
    tests::EmulateModemLines(found);
    tests::StartRecording();
    SerialPort serial;
    ASSERT_TRUE(serial.Open(kPort));
    ASSERT_TRUE(serial.ConfigureLine(LineSettings{}, c.controls));
    EXPECT_EQ(tests::ModemRequests(), c.asked);
    EXPECT_FALSE(serial.ControlsRefused().Any());
    EXPECT_EQ(SlaveFlow(), c.flow);
    tests::StartRecording();
    serial.Close();
    tests::StopRecording();
    EXPECT_EQ(tests::ModemRequests(), c.putBack);
    EXPECT_EQ(tests::StopEmulatingModemLines(), found);
    EXPECT_EQ(SlaveFlow(), foundFlow);
  }
}

// A pseudo-terminal refuses every modem-line request: the line settings
// still go on, the lines asked for are said to be refused, and the port
// reports no lines, only its handshaking.
TEST_F(ControlLinesOnPty, ThePtyRefusesModemLinesAndSaysSo) {
  tests::StartRecording();
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  const ControlLines asked{LineControl::kOn, LineControl::kOff,
                           FlowControl::kRtsCts};
  ASSERT_TRUE(serial.ConfigureLine(LineSettings{1200}, asked));
  EXPECT_EQ(::cfgetospeed(&static_cast<const termios&>(SlaveSettings())),
            static_cast<speed_t>(B1200));
  const std::vector<tests::ModemRequest> requests = tests::ModemRequests();
  const std::vector<tests::ModemRequest> expected = {{TIOCMGET, 0},
                                                     {TIOCMBIS, TIOCM_DTR}};
  EXPECT_EQ(requests, expected);
  const RefusedControls refused = serial.ControlsRefused();
  EXPECT_TRUE(refused.dtr);
  EXPECT_FALSE(refused.rts) << "RTS is RTS/CTS handshaking's";
  EXPECT_FALSE(refused.flow);
  const ReportedControls reported = serial.ReportControls();
  EXPECT_EQ(reported.dtr, std::nullopt);
  EXPECT_EQ(reported.rts, std::nullopt);
  EXPECT_EQ(reported.flow, FlowControl::kRtsCts);
  EXPECT_TRUE(SlaveFlow().rtsCts);
}

}  // namespace
}  // namespace corvane::platform
