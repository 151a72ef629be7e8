// A serial port opened by number or by its device path, one weighing at a
// time: open, line settings and control lines, read, write, close. Every
// operation on a port that is not open fails at once and touches nothing,
// so a caller may run the whole sequence without checking each step, as the
// weight reader does. The object is used on one thread at a time; it closes
// the device when it is destroyed. SerialPortPath says which device a port
// number names, SerialDevicePath which one a path given by a user names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/cancel_token.h"
#include "platform/control_lines.h"
#include "platform/deadline.h"
#include "platform/line_settings.h"

namespace corvane::platform {

// Why Open failed.
enum class OpenFailureKind {
  kNoDevice,          // the number or path names no device, or nothing is
                      // there
  kNotSerialDevice,   // something is there, but not a serial device
  kHeld,              // another program (or another weighing) holds the port
  kBusy,              // the system reports the device busy
  kPermissionDenied,  // the user may not open the device; see `access`
  kLookupFailed,      // the path could not be looked up (a folder on the
                      // way the user may not search, a name too long,
                      // links in a loop); `systemText` says why
  kOther,             // any other refusal; `systemText` says which
};

// Who may open a device, as the system records it (POSIX).
struct DeviceAccess {
  std::uint32_t ownerId = 0;
  std::string ownerName;  // empty when the user id has no name
  std::uint32_t groupId = 0;
  std::string groupName;   // empty when the group id has no name
  std::uint32_t mode = 0;  // the permission bits, e.g. 0660
};

struct OpenFailure {
  OpenFailureKind kind = OpenFailureKind::kOther;
  // The device path tried (UTF-8), empty when the number or the path given
  // names none on this system (systemText then says why).
  std::string path;
  // The system's own text for the refusal (UTF-8), or what the path turned
  // out to be for kNotSerialDevice ("a regular file", "a FIFO", ...).
  std::string systemText;
  // For kPermissionDenied, the device's owner, group and mode where the
  // system has them (POSIX); the driver words its advice from them.
  std::optional<DeviceAccess> access;
};

// Line errors the system counted on a port since it was opened.
struct LineErrorCounts {
  std::uint32_t framing = 0;
  std::uint32_t parity = 0;
  std::uint32_t overrun = 0;
  std::uint32_t breaks = 0;
};

// The device path that port `number` opens (UTF-8), empty when the number
// names no device (0 and below). The path may not exist, or may not be
// looked up; the rules by which numbers name devices are in INSTALL and the
// README.
std::string SerialPortPath(std::int32_t number);

// The device path that a path given by a user opens (UTF-8): on POSIX an
// absolute path, as it is; on Windows "COM12" or "\\.\COM12", any case, as
// the device "\\.\Com12". Empty for anything else, which names no device
// on this system (a Windows port name on POSIX, a POSIX path on Windows), so
// that it is never taken for a file relative to the current folder.
std::string SerialDevicePath(std::string_view given);

// A write of N bytes gives up once 50 ms + 10 ms x N have passed: a
// request is a few bytes, and a line that does not take them in that time
// is not going to.
inline constexpr std::uint32_t kWriteWaitBaseMs = 50;
inline constexpr std::uint32_t kWriteWaitPerByteMs = 10;

// How long a write of `size` bytes may wait, in milliseconds.
constexpr std::uint64_t WriteWaitMs(std::size_t size) noexcept {
  return kWriteWaitBaseMs + std::uint64_t{kWriteWaitPerByteMs} * size;
}

// Whether a port is only listened to or also written to.
enum class PortAccess { kReadOnly, kReadWrite };

class SerialPort {
 public:
  // Reads end once `cancel`, when given, is cancelled (see
  // platform/cancel_token.h); it must outlive the object.
  explicit SerialPort(const CancelToken* cancel = nullptr) noexcept;
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;
  ~SerialPort();

  // Opens port `number` (the device SerialPortPath names), read-only unless
  // `access` asks for writing too, held by this object alone: a second
  // opener, in this process or another, fails at once (kHeld). Only a
  // serial device counts as a port (anything else is kNotSerialDevice).
  // Input that arrived before is dropped when the line is set
  // (ConfigureLine). Returns false when
  // there is no such device or it cannot be opened; the port is then closed
  // and, when `why` is given, *why says what went wrong. A port that was
  // open is closed first.
  bool Open(std::int32_t number, OpenFailure* why = nullptr,
            PortAccess access = PortAccess::kReadOnly);
  // The same for the device a path names (SerialDevicePath): the same
  // exclusive claim, the same check that it is a serial device, the same
  // failures.
  bool OpenPath(std::string_view path, OpenFailure* why = nullptr,
                PortAccess access = PortAccess::kReadOnly);
  bool IsOpen() const noexcept;

  // The device path the last Open or OpenPath opened or tried (UTF-8),
  // kept after Close: empty when the number or path named no device. The
  // texts about the port name it, so that they name what was opened even
  // where the ports folder has changed since.
  const std::string& DevicePath() const noexcept { return path_; }

  // Sets the speed, data bits, parity and stop bits of `line` (by default
  // 9600 baud, 8 data bits, no parity, one stop bit) and no abort on
  // errors; on POSIX also raw input and output (no line editing, echo,
  // signal characters or translation). Then sets what `controls` asks of
  // DTR, RTS and the flow control; one left "Unchanged" is not asked of
  // the port at all. Every other setting stays as the port had it. Then
  // drops what the port received before: bytes decoded at the old
  // settings, or kept by an adapter from an earlier opener. Returns false
  // when the port's settings could not be read or written, or `line` holds
  // a value the port cannot take. A control setting the port does not take
  // fails nothing: ControlsRefused says which.
  bool ConfigureLine(const LineSettings& line = LineSettings{},
                     const ControlLines& controls = ControlLines{}) noexcept;

  // The control settings the last ConfigureLine asked for and the port did
  // not take (the system refused them, or reads back another value).
  RefusedControls ControlsRefused() const noexcept;

  // What the port reports of its control lines now; all unknown for a port
  // that is not open.
  ReportedControls ReportControls() noexcept;

  // Drops the bytes received but not yet read, as after a change of the
  // line settings, when they were decoded at the old ones.
  bool DiscardInput() noexcept;

  // Waits until a byte has arrived or `until` has passed, then takes what
  // has arrived, up to `size` bytes, into `buffer`: a reader sees each
  // byte as soon as the system hands it over, and bytes that queued up
  // come in one read. Returns the number of bytes taken (0 when the time
  // passed with nothing, or the cancel token is cancelled), or nullopt
  // when the read failed: the port is not open, or the device went away
  // before anything arrived. Bytes of `buffer` past the count returned are
  // left as they were.
  std::optional<std::size_t> Read(unsigned char* buffer, std::size_t size,
                                  const Deadline& until) noexcept;

  // Writes all `size` bytes of `bytes` within the write time-out; false
  // when they could not all be written (a port opened read-only, a line
  // that does not take them, a device gone).
  bool Write(const unsigned char* bytes, std::size_t size) noexcept;

  // Whether a read since the open found that the device had gone away
  // (unplugged, or the line closed).
  bool DeviceGone() const noexcept { return gone_; }

  // The line errors the system counted since the open, or nullopt where it
  // does not count them (pseudo-terminals, USB adapters without the
  // counters, a port that is not open).
  std::optional<LineErrorCounts> LineErrors() noexcept;

  // Closes the port, first putting back the line settings and control
  // lines it found at the open.
  void Close() noexcept;

 private:
  // The open that Open and OpenPath share, of the device at path_, which
  // they have looked up into `device` (POSIX; nothing on Windows).
  struct DeviceEntry;
  bool OpenDevice(const DeviceEntry& device, OpenFailure* why,
                  PortAccess access);

  const CancelToken* cancel_;
  std::string path_;
  // A file descriptor on POSIX, a HANDLE on Windows; -1 means closed on both.
  std::intptr_t handle_ = -1;
  bool gone_ = false;
  // What an open port keeps until it is closed: the settings and control
  // lines found at the open, to put back; what the port refused; the error
  // counters; on Windows also the port's claim.
  struct OpenState;
  std::unique_ptr<OpenState> open_;
};

// Blocks the calling thread for about `milliseconds`.
void SleepMs(std::uint32_t milliseconds) noexcept;

}  // namespace corvane::platform
