// The POSIX serial port on a pseudo-terminal driven from this process: how
// port numbers find devices, the line settings, input from before the open,
// and reads cut short by signals.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/serial_port.h"

namespace corvane::platform {
namespace {

// A pseudo-terminal linked as com<N> in a ports folder of its own, which
// CORVANE_PORTS_DIR names while the test runs. The test keeps the slave open
// too, to look at its settings.
class PtyPort : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, but TearDown still runs, so each resource goes into
  // its member as soon as it exists.
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X's in place.
    char folder[] = "/tmp/corvane-ports-test.XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    dir_ = folder;
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    // The slave can be opened only after grantpt and unlockpt have run on the master.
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
    // Still -1 when SetUp stopped early or a test closed the descriptor itself; closing it twice
    // could hit an unrelated one that has reused the number.
    if (slave_ >= 0) {
      ::close(slave_);
    }
    if (master_ >= 0) {
      ::close(master_);
    }
    // Both links go before rmdir, which removes only an empty folder. Most tests make no dangling
    // entry, and that unlink's failure is ignored.
    for (int port : {kPort, kDanglingPort}) {
      ::unlink(Entry(port).c_str());
    }
    ::rmdir(dir_.c_str());
  }

  std::string Entry(int port) const {
    return dir_ + "/com" + std::to_string(port);
  }

  // What is written to the master arrives as input on the slave, as if a scale had sent it. A
  // failed ASSERT leaves only this method, not the calling test.
  void Send(const std::string& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }

  // Returns "<failed>" when the port reports an error, which keeps it apart from the empty string
  // of a read that got no bytes. `size` must not exceed the 64 bytes of the buffer.
  static std::string Read(SerialPort& serial, std::size_t size = 26) {
    unsigned char buffer[64] = {};
    const std::optional<std::size_t> got = serial.Read(buffer, size);
    if (!got) {
      return "<failed>";
    }
    return {reinterpret_cast<const char*>(buffer), *got};
  }

  termios SlaveSettings() const {
    termios settings{};
    // EXPECT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(::tcgetattr(slave_, &settings), 0);
    return settings;
  }

  static constexpr int kPort = 5;
  static constexpr int kDanglingPort = 6;
  static constexpr SerialTimeouts kShort{100, 0, 1000, 0, 0};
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
  // After the failed open, each later call on the port must fail too.
  EXPECT_FALSE(serial.Open(kDanglingPort));
  EXPECT_FALSE(serial.IsOpen());
  EXPECT_FALSE(serial.SetQueueSizes(128, 128));
  EXPECT_FALSE(serial.ConfigureLine());
  EXPECT_FALSE(serial.SetTimeouts(kShort));
  EXPECT_EQ(Read(serial), "<failed>");
}

TEST_F(PtyPort, InputFromBeforeTheOpenIsDiscarded) {
  Send("ww0099.999kg\r\n");
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  ASSERT_TRUE(serial.SetTimeouts(kShort));
  Send("ww0012.345kg\r\n");
  // Each frame is 14 bytes and the read asks for up to 26, so a leftover first frame would show up
  // at the front of the result.
  EXPECT_EQ(Read(serial), "ww0012.345kg\r\n");
}

TEST_F(PtyPort, ConfigureSetsLineAndRawInputOnly) {
  termios before = SlaveSettings();
  ::cfsetispeed(&before, B1200);
  ::cfsetospeed(&before, B1200);
  // The character size is a field of several bits, so it is cleared before CS7 is set; otherwise
  // bits of the old size could remain.
  before.c_cflag &= ~static_cast<tcflag_t>(CSIZE);
  before.c_cflag |= CS7 | PARENB | CSTOPB | CRTSCTS | CLOCAL | HUPCL;
  before.c_iflag |= ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF;
  before.c_oflag |= OPOST | ONLCR;
  before.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &before), 0);
  // Read back because tcsetattr succeeds when only some of the changes were made; the comparisons
  // below need what the terminal really holds.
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

TEST_F(PtyPort, BytesArriveUntranslatedAndAreNotEchoed) {
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  ASSERT_TRUE(serial.SetTimeouts(kShort));
  // The explicit length keeps the zero byte, where a plain C string would end. By default a
  // terminal treats \x03, \x7f and \x04 as interrupt, erase and end of file, and turns CR into LF.
  const std::string bytes("\r\n\x03\x7f\x04\x00\xff\x1a ww0012.345\r", 19);
  Send(bytes);
  EXPECT_EQ(Read(serial), bytes);

  // An echo would come back out of the master, so it must have nothing to read.
  pollfd watch{master_, POLLIN, 0};
  EXPECT_EQ(::poll(&watch, 1, 0), 0) << "the line echoed what it received";
}

TEST_F(PtyPort, HangUpEndsReadAndLaterReadsFailAtOnce) {
  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  // Limits that a hang-up must not wait out.
  ASSERT_TRUE(serial.SetTimeouts({0, 0, 600000, 0, 0}));
  ::close(slave_);
  // With the test's own slave closed, the port holds the only one; -1 keeps TearDown from closing
  // it again.
  slave_ = -1;
  std::thread line([this] {
    Send("ww0012");
    // Gives the read time to take the six bytes before the master closes and hangs up the line.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::close(master_);
    master_ = -1;
  });
  EXPECT_EQ(Read(serial), "ww0012");
  // Joined before the second read, so the hang-up has certainly happened and master_ is no longer
  // being written by the thread.
  line.join();
  EXPECT_EQ(Read(serial), "<failed>");
}

// Does nothing, but must be a real handler: an ignored signal would not interrupt the read, and
// the default action of SIGUSR1 ends the process.
extern "C" void IgnoreSignal(int /*signal*/) {}

TEST_F(PtyPort, ReadGoesOnWhenInterruptedBySignal) {
  // Zeroed flags leave out SA_RESTART, so a blocking call that can be interrupted returns EINTR.
  struct sigaction action {};
  struct sigaction previous {};
  action.sa_handler = IgnoreSignal;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

  SerialPort serial;
  ASSERT_TRUE(serial.Open(kPort));
  ASSERT_TRUE(serial.ConfigureLine());
  ASSERT_TRUE(serial.SetTimeouts({200, 0, 5000, 0, 0}));
  std::string got;
  // Started after the last ASSERT in this body, since returning early with an unjoined thread
  // would terminate the process.
  std::thread reader([&] { got = Read(serial); });
  // The signal lands while the read waits for its first byte.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::pthread_kill(reader.native_handle(), SIGUSR1);
  // The bytes follow only after the signal, so a read that gave up on the interruption would
  // return without them.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Send("ww0012.345");
  reader.join();
  ::sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(got, "ww0012.345");
}

}  // namespace
}  // namespace corvane::platform
