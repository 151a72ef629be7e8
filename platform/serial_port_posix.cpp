#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/deadline.h"
#include "platform/file_open.h"
#include "platform/serial_port.h"
#include "platform/system_text.h"
#include "text/utf.h"

namespace corvane::platform {
namespace {

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

// What a path that is not a serial device turned out to be.
const char* KindOfFile(mode_t mode) {
  if (S_ISREG(mode)) {
    return "a regular file";
  }
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISDIR(mode)) {
    return "a directory";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  if (S_ISBLK(mode)) {
    return "a block device";
  }
  return "a device that is not a terminal";
}

OpenFailureKind KindOfError(int error) {
  switch (error) {
    case ENOENT:
    case ENXIO:
    case ENODEV:
      return OpenFailureKind::kNoDevice;
    case EACCES:
    case EPERM:
      return OpenFailureKind::kPermissionDenied;
    case EBUSY:
      return OpenFailureKind::kBusy;
    default:
      return OpenFailureKind::kOther;
  }
}

// Whether a failed look-up of a path means that nothing is there: no such
// entry, or a name on the way that is no folder and so holds none. Any other
// failure (a folder the user may not search, a name too long, links in a
// loop) says nothing about what the path names.
bool NothingThere(int error) { return error == ENOENT || error == ENOTDIR; }

// The name of user `id`, or empty when it has none.
std::string UserName(uid_t id) {
  std::vector<char> buffer(4096);
  struct passwd found {};
  struct passwd* result = nullptr;
  if (::getpwuid_r(id, &found, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr) {
    return result->pw_name;
  }
  return {};
}

// The name of group `id`, or empty when it has none.
std::string GroupName(gid_t id) {
  std::vector<char> buffer(4096);
  struct group found {};
  struct group* result = nullptr;
  if (::getgrgid_r(id, &found, buffer.data(), buffer.size(), &result) == 0 &&
      result != nullptr) {
    return result->gr_name;
  }
  return {};
}

DeviceAccess AccessOf(const struct stat& device) {
  return DeviceAccess{device.st_uid, UserName(device.st_uid), device.st_gid,
                      GroupName(device.st_gid),
                      static_cast<std::uint32_t>(device.st_mode & 0777)};
}

void Report(OpenFailure* why, OpenFailureKind kind, const std::string& path,
            std::string text, std::optional<DeviceAccess> access = {}) {
  if (why != nullptr) {
    *why = OpenFailure{kind, path, std::move(text), std::move(access)};
  }
}

std::optional<serial_icounter_struct> Counters(int fd) {
  serial_icounter_struct counters{};
  if (::ioctl(fd, TIOCGICOUNT, &counters) != 0) {
    return std::nullopt;
  }
  return counters;
}

std::optional<speed_t> SpeedOf(std::uint32_t baudRate) {
  switch (baudRate) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    default:
      return std::nullopt;
  }
}

// The termios flags of a flow control: CRTSCTS for RTS/CTS, IXON and IXOFF
// with the usual DC1 and DC3 for XON/XOFF, neither for none.
void PutFlowControl(termios& settings, FlowControl flow) {
  settings.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
  settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  if (flow == FlowControl::kRtsCts) {
    settings.c_cflag |= CRTSCTS;
  } else if (flow == FlowControl::kXonXoff) {
    settings.c_iflag |= IXON | IXOFF;
    settings.c_cc[VSTART] = 0x11;
    settings.c_cc[VSTOP] = 0x13;
  }
}

std::optional<FlowControl> FlowControlOf(const termios& settings) {
  const bool rtsCts = (settings.c_cflag & CRTSCTS) != 0;
  const tcflag_t xonXoff = settings.c_iflag & (IXON | IXOFF);
  if (!rtsCts && xonXoff == 0) {
    return FlowControl::kNone;
  }
  if (rtsCts && xonXoff == 0) {
    return FlowControl::kRtsCts;
  }
  if (!rtsCts && xonXoff == (IXON | IXOFF)) {
    return FlowControl::kXonXoff;
  }
  return std::nullopt;
}

// Whether the port took the flow control asked: a driver may take the
// settings and keep its own flags.
bool SetFlowControl(int fd, termios settings, FlowControl flow) {
  PutFlowControl(settings, flow);
  termios now{};
  return ::tcsetattr(fd, TCSANOW, &settings) == 0 &&
         ::tcgetattr(fd, &now) == 0 && FlowControlOf(now) == flow;
}

// What SetModemLines did: the lines as it found them, where the port
// reports them, the lines it changed, and those the port refused.
struct ModemChange {
  std::optional<int> found;
  int changed = 0;
  bool dtrRefused = false;
  bool rtsRefused = false;
};

// One TIOCMBIS or TIOCMBIC per line asked on or off; nothing for a line
// left unchanged, or for RTS while RTS/CTS handshaking drives it.
ModemChange SetModemLines(int fd, const ControlLines& controls) {
  ModemChange change;
  const bool rtsAsked = controls.rts != LineControl::kUnchanged &&
                        controls.flow != FlowControl::kRtsCts;
  if (controls.dtr == LineControl::kUnchanged && !rtsAsked) {
    return change;
  }
  int found = 0;
  if (::ioctl(fd, TIOCMGET, &found) == 0) {
    change.found = found;
  }
  const auto apply = [&](LineControl wanted, int line) {
    const bool on = wanted == LineControl::kOn;
    int bits = line;
    if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) != 0) {
      return false;
    }
    // Only a line that was otherwise needs putting back.
    if (!change.found || ((*change.found & line) != 0) != on) {
      change.changed |= line;
    }
    return true;
  };
  if (controls.dtr != LineControl::kUnchanged) {
    change.dtrRefused = !apply(controls.dtr, TIOCM_DTR);
  }
  if (rtsAsked) {
    change.rtsRefused = !apply(controls.rts, TIOCM_RTS);
  }
  return change;
}

// Puts the `changed` lines back as they were `found`.
void RestoreModemLines(int fd, const std::optional<int>& found, int changed) {
  if (!found || changed == 0) {
    return;
  }
  int on = *found & changed;
  int off = ~*found & changed;
  if (on != 0) {
    ::ioctl(fd, TIOCMBIS, &on);
  }
  if (off != 0) {
    ::ioctl(fd, TIOCMBIC, &off);
  }
}

// How much a counter of the system's grew from `then` to `now`.
std::uint32_t CounterIncrease(int now, int then) {
  return now >= then ? static_cast<std::uint32_t>(now - then) : 0U;
}

}  // namespace

struct SerialPort::OpenState {
  termios settings{};  // as Open found them
  bool changedSettings = false;
  bool writable = false;
  std::optional<serial_icounter_struct> counters;
  // The modem lines as ConfigureLine found them, where the port reports
  // them, and those it changed: what Close puts back.
  std::optional<int> modemLines;
  int changedModemLines = 0;
  RefusedControls refused;
};

namespace {

// The device path of a port, and why the port's entry in the ports folder
// could not be looked up (0 when it could, or when there is none).
struct PortPath {
  std::string path;
  int lookupError = 0;
  // Why what the path names could not be looked up, when that was asked
  // for (LookUpPort's `device`); 0 when *device holds it.
  int deviceError = 0;
};

// With `device` (for Open), also looks up what the path names, following
// links, into *device: a ports folder's entry that leads to something is
// then looked up once, not once for the entry and again for what it leads
// to.
PortPath LookUpPort(std::int32_t number, struct stat* device = nullptr) {
  if (number <= 0) {
    return {};
  }
  const std::string name = "com" + std::to_string(number);
  if (const char* dir = std::getenv("CORVANE_PORTS_DIR");
      dir != nullptr && *dir != '\0') {
    std::string linked = std::string(dir) + "/" + name;
    // What the entry leads to, if anything: then the entry is there.
    int followError = 0;
    if (device != nullptr) {
      if (::stat(linked.c_str(), device) == 0) {
        return {linked, 0, 0};
      }
      followError = errno;
    }
    struct stat entry {};
    // A look-up that failed on the way to the entry fails the same way
    // with or without following it.
    if (followError != 0 && !NothingThere(followError)) {
      return {linked, followError, 0};
    }
    if (::lstat(linked.c_str(), &entry) == 0) {
      return {linked, 0, followError};
    }
    // An entry that may be there is the port's device all the same: the
    // default device would be another one, perhaps a printer or the
    // console, whose line settings the weighing would change.
    if (const int error = errno; !NothingThere(error)) {
      return {linked, error, 0};
    }
  }
  PortPath port{"/dev/ttyS" + std::to_string(number - 1), 0, 0};
  if (device != nullptr && ::stat(port.path.c_str(), device) != 0) {
    port.deviceError = errno;
  }
  return port;
}

}  // namespace

std::string SerialPortPath(std::int32_t number) {
  return LookUpPort(number).path;
}

std::string SerialDevicePath(std::string_view given) {
  return !given.empty() && given.front() == '/' ? std::string(given)
                                                : std::string();
}

SerialPort::SerialPort(const CancelToken* cancel) noexcept : cancel_(cancel) {}
SerialPort::~SerialPort() { Close(); }

// What a device path names, as the open looked it up: a port's number
// looks it up with the ports folder's entry, a path given on its own.
struct SerialPort::DeviceEntry {
  struct stat found {};  // when `error` is 0
  int error = 0;         // why it could not be looked up
};

bool SerialPort::Open(std::int32_t number, OpenFailure* why,
                      PortAccess access) {
  Close();
  DeviceEntry device;
  const PortPath port = LookUpPort(number, &device.found);
  path_ = port.path;
  if (port.path.empty()) {
    Report(why, OpenFailureKind::kNoDevice, port.path,
           "no device has this number");
    return false;
  }
  if (port.lookupError != 0) {
    Report(why, OpenFailureKind::kLookupFailed, port.path,
           SystemErrorText(port.lookupError));
    return false;
  }
  device.error = port.deviceError;
  return OpenDevice(device, why, access);
}

bool SerialPort::OpenPath(std::string_view path, OpenFailure* why,
                          PortAccess access) {
  Close();
  path_ = SerialDevicePath(path);
  if (path_.empty()) {
    Report(why, OpenFailureKind::kNoDevice, path_,
           "a device here is named by its path, such as /dev/ttyUSB0");
    return false;
  }
  DeviceEntry device;
  if (::stat(path_.c_str(), &device.found) != 0) {
    device.error = errno;
  }
  return OpenDevice(device, why, access);
}

bool SerialPort::OpenDevice(const DeviceEntry& device, OpenFailure* why,
                            PortAccess access) {
  const std::string& path = path_;
  // Only a character device is opened at all: opening a FIFO, or some other
  // kinds of device, has effects of its own.
  const struct stat& entry = device.found;
  if (device.error != 0) {
    const int error = device.error;
    Report(why,
           NothingThere(error) ? OpenFailureKind::kNoDevice
                               : OpenFailureKind::kLookupFailed,
           path, SystemErrorText(error));
    return false;
  }
  if (!S_ISCHR(entry.st_mode)) {
    Report(why, OpenFailureKind::kNotSerialDevice, path,
           KindOfFile(entry.st_mode));
    return false;
  }
  int fd = -1;
  do {
    // Non-blocking, so a port without carrier opens at once; reads wait in
    // poll, never in read.
    fd = ::open(path.c_str(),
                (access == PortAccess::kReadWrite ? O_RDWR : O_RDONLY) |
                    O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int error = errno;
    const OpenFailureKind kind = KindOfError(error);
    Report(why, kind, path, SystemErrorText(error),
           kind == OpenFailureKind::kPermissionDenied
               ? std::optional<DeviceAccess>(AccessOf(entry))
               : std::nullopt);
    return false;
  }
  auto state = std::make_unique<OpenState>();
  if (::tcgetattr(fd, &state->settings) != 0) {
    ::close(fd);
    Report(why, OpenFailureKind::kNotSerialDevice, path,
           "a device that is not a terminal");
    return false;
  }
  // The lock comes before anything that touches the line, so a second
  // opener never flushes or reconfigures a port another weighing reads.
  // The terminal's exclusive mode keeps out openers that do not take the
  // lock, except root, for whom the system ignores it.
  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    ::close(fd);
    Report(
        why,
        error == EWOULDBLOCK ? OpenFailureKind::kHeld : OpenFailureKind::kOther,
        path, SystemErrorText(error));
    return false;
  }
  ::ioctl(fd, TIOCEXCL);
  state->counters = Counters(fd);
  state->writable = access == PortAccess::kReadWrite;
  handle_ = fd;
  gone_ = false;
  open_ = std::move(state);
  return true;
}

bool SerialPort::IsOpen() const noexcept { return handle_ >= 0; }

// These act on the device, so they are not const even where the compiler
// would allow it.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool SerialPort::ConfigureLine(const LineSettings& line,
                               const ControlLines& controls) noexcept {
  if (!IsOpen()) {
    return false;
  }
  const std::optional<speed_t> speed = SpeedOf(line.baudRate);
  if (!speed || !IsSupported(line)) {
    return false;
  }
  // What the open found is what the port has: nothing else sets it while
  // the port is held.
  termios settings = open_->settings;
  ::cfsetispeed(&settings, *speed);
  ::cfsetospeed(&settings, *speed);
  settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
  settings.c_cflag |= (line.dataBits == 7 ? CS7 : CS8) | CREAD;
  // Without parity the odd-parity flag means nothing and stays as it was.
  if (line.parity != Parity::kNone) {
    settings.c_cflag &= ~static_cast<tcflag_t>(PARODD);
    settings.c_cflag |= PARENB;
  }
  if (line.parity == Parity::kOdd) {
    settings.c_cflag |= PARODD;
  }
  if (line.stopBits == 2) {
    settings.c_cflag |= CSTOPB;
  }
  // A Windows port hands over every byte as received; a terminal does so
  // only in raw input mode.
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP |
                                             INLCR | IGNCR | ICRNL | INPCK);
  settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHOK |
                                             ECHONL | ISIG | IEXTEN);
  // A request goes out as written; a port only listened to keeps its
  // output settings.
  if (open_->writable) {
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  }
  if (controls.everyByteIsData && controls.flow == FlowControl::kUnchanged) {
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  }
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
  open_->changedSettings = true;
  const int fd = Fd(handle_);
  const bool set = ::tcsetattr(fd, TCSANOW, &settings) == 0;
  // The control settings go on apart, so that one the port refuses leaves
  // the line settings in place.
  RefusedControls& refused = open_->refused;
  refused = {};
  if (controls.flow != FlowControl::kUnchanged) {
    refused.flow =
        !SetFlowControl(fd, set ? settings : open_->settings, controls.flow);
  }
  const ModemChange modem = SetModemLines(fd, controls);
  if (!open_->modemLines) {
    open_->modemLines = modem.found;
  }
  open_->changedModemLines |= modem.changed;
  refused.dtr = modem.dtrRefused;
  refused.rts = modem.rtsRefused;
  // Not TCSAFLUSH: that leaves bytes the system has not yet handed to the
  // line discipline, which a flush of its own drops too.
  return ::tcflush(fd, TCIFLUSH) == 0 && set;
}

RefusedControls SerialPort::ControlsRefused() const noexcept {
  return IsOpen() ? open_->refused : RefusedControls{};
}

// NOLINTNEXTLINE(readability-make-member-function-const)
ReportedControls SerialPort::ReportControls() noexcept {
  ReportedControls reported;
  if (!IsOpen()) {
    return reported;
  }
  const int fd = Fd(handle_);
  int lines = 0;
  if (::ioctl(fd, TIOCMGET, &lines) == 0) {
    reported.dtr = (lines & TIOCM_DTR) != 0;
    reported.rts = (lines & TIOCM_RTS) != 0;
  }
  termios now{};
  if (::tcgetattr(fd, &now) == 0) {
    reported.flow = FlowControlOf(now);
  }
  return reported;
}

// NOLINTNEXTLINE(readability-make-member-function-const)
bool SerialPort::DiscardInput() noexcept {
  return IsOpen() && ::tcflush(Fd(handle_), TCIFLUSH) == 0;
}

std::optional<std::size_t> SerialPort::Read(unsigned char* buffer,
                                            std::size_t size,
                                            const Deadline& until) noexcept {
  if (!IsOpen()) {
    return std::nullopt;
  }
  const int fd = Fd(handle_);
  // The token's wake handle, where there is one, ends the wait once it is
  // cancelled (poll skips a negative descriptor).
  const int wake = cancel_ != nullptr ? Fd(cancel_->WakeHandle()) : -1;
  while (CancelReason(cancel_) == 0) {
    pollfd watch[] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(watch, 2, until.PollTimeout());
    if (ready < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    if (ready == 0) {
      return 0;
    }
    if (watch[1].revents != 0) {
      continue;
    }
    if ((watch[0].revents & POLLIN) != 0) {
      const ssize_t got = ::read(fd, buffer, size);
      if (got > 0) {
        return static_cast<std::size_t>(got);
      }
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
        continue;
      }
      break;  // readable but empty: the other end is gone
    }
    break;  // hung up, or no longer a device
  }
  if (CancelReason(cancel_) != 0) {
    return 0;
  }
  gone_ = true;
  return std::nullopt;
}

bool SerialPort::Write(const unsigned char* bytes, std::size_t size) noexcept {
  if (!IsOpen()) {
    return false;
  }
  const int fd = Fd(handle_);
  const Deadline deadline = Deadline::In(WriteWaitMs(size));
  std::size_t written = 0;
  while (written < size) {
    const ssize_t put = ::write(fd, bytes + written, size - written);
    if (put > 0) {
      written += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0 && errno != EAGAIN) {
      if (errno == EIO || errno == ENXIO) {
        gone_ = true;
      }
      return false;
    }
    const int timeout = deadline.PollTimeout();
    if (timeout == 0) {
      return false;
    }
    pollfd watch{fd, POLLOUT, 0};
    if (::poll(&watch, 1, timeout) < 0 && errno != EINTR) {
      return false;
    }
  }
  return true;
}

std::optional<LineErrorCounts> SerialPort::LineErrors() noexcept {
  if (!IsOpen() || !open_->counters) {
    return std::nullopt;
  }
  const std::optional<serial_icounter_struct> now = Counters(Fd(handle_));
  if (!now) {
    return std::nullopt;
  }
  const serial_icounter_struct& then = *open_->counters;
  return LineErrorCounts{CounterIncrease(now->frame, then.frame),
                         CounterIncrease(now->parity, then.parity),
                         CounterIncrease(now->overrun + now->buf_overrun,
                                         then.overrun + then.buf_overrun),
                         CounterIncrease(now->brk, then.brk)};
}

void SerialPort::Close() noexcept {
  if (!IsOpen()) {
    return;
  }
  const int fd = Fd(handle_);
  if (open_->changedSettings && !gone_) {
    RestoreModemLines(fd, open_->modemLines, open_->changedModemLines);
    ::tcsetattr(fd, TCSANOW, &open_->settings);
  }
  ::ioctl(fd, TIOCNXCL);
  ::close(fd);  // also releases the lock
  handle_ = -1;
  open_.reset();
}

void SleepMs(std::uint32_t milliseconds) noexcept {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace corvane::platform
