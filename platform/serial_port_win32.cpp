#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/serial_port.h"
#include "platform/system_text.h"
#include "platform/windows_wide_text.h"

namespace corvane::platform {
namespace {

// Receive and transmit queue sizes asked for at the open: a few frames.
constexpr DWORD kQueueSize = 128;

HANDLE Handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

// A bare "ComN" resolves only for N from 1 to 9; the device namespace
// names every port.
constexpr char kDeviceNamespace[] = "\\\\.\\";

std::string DeviceName(const std::string& number) {
  return kDeviceNamespace + ("Com" + number);
}

// Whether `text` is "COM" and a number from 1, in any case, as Windows
// names its ports; *number gets the digits.
bool IsComName(std::string_view text, std::string* number) {
  constexpr std::size_t kLongestNumber = 3;
  if (text.size() < 4 || text.size() > 3 + kLongestNumber ||
      (text[0] != 'C' && text[0] != 'c') ||
      (text[1] != 'O' && text[1] != 'o') ||
      (text[2] != 'M' && text[2] != 'm') || text[3] == '0') {
    return false;
  }
  const std::string_view digits = text.substr(3);
  for (const char c : digits) {
    if (c < '0' || c > '9') {
      return false;
    }
  }
  *number = std::string(digits);
  return true;
}

// The device's time-outs while the driver has it: a read waits for its
// first byte for `firstByteMs` at most (Read asks for one byte, then takes
// whatever else has queued), and a write gives up after its write wait.
COMMTIMEOUTS CommTimeouts(DWORD firstByteMs) {
  COMMTIMEOUTS values{};
  values.ReadTotalTimeoutConstant = firstByteMs;
  values.WriteTotalTimeoutMultiplier = kWriteWaitPerByteMs;
  values.WriteTotalTimeoutConstant = kWriteWaitBaseMs;
  return values;
}

// The wait a deadline leaves, as the device takes it: whole milliseconds,
// at least 1 (0 with the other limits 0 would wait for ever).
DWORD WaitMs(const Deadline& until) {
  const std::optional<std::uint64_t> left = until.LeftMs();
  if (!left) {
    return MAXDWORD - 1;
  }
  return static_cast<DWORD>(std::clamp<std::uint64_t>(*left, 1, MAXDWORD - 1));
}

// Windows gives a serial device to one opener at a time; Wine does not, and
// two openers there share the byte stream. A named semaphore per port, taken
// for as long as the port is open, keeps the driver's own openers apart on
// both. Nullptr when another opener has the claim.
//
// An opener that finds no device holds the claim only for an instant, so a
// taken claim is waited for briefly: otherwise two openers of a missing port
// at once would make one of them report the port held.
constexpr DWORD kClaimWaitMs = 200;

// The claim of device `path` ("\\.\Com12"), named after the port.
HANDLE ClaimPort(const std::string& path, DWORD* error) {
  const std::wstring name =
      L"Local\\Corvane.SerialPort." +
      WindowsWideText(path.substr(sizeof kDeviceNamespace - 1));
  HANDLE claim = ::CreateSemaphoreW(nullptr, 1, 1, name.c_str());
  if (claim == nullptr) {
    *error = ::GetLastError();
    return nullptr;
  }
  if (::WaitForSingleObject(claim, kClaimWaitMs) != WAIT_OBJECT_0) {
    ::CloseHandle(claim);
    *error = ERROR_SHARING_VIOLATION;
    return nullptr;
  }
  return claim;
}

void ReleaseClaim(HANDLE claim) {
  ::ReleaseSemaphore(claim, 1, nullptr);
  ::CloseHandle(claim);
}

BYTE ParityOf(Parity parity) {
  switch (parity) {
    case Parity::kEven:
      return EVENPARITY;
    case Parity::kOdd:
      return ODDPARITY;
    case Parity::kNone:
      break;
  }
  return NOPARITY;
}

// The settings record with the control settings asked for: DTR and RTS
// enabled or disabled, RTS/CTS handshaking (the port drives RTS), XON/XOFF
// with the usual DC1 and DC3, or no handshaking at all, which also ends a
// handshake that DTR or RTS had.
void PutControls(DCB& settings, const ControlLines& controls) {
  const auto enabled = [](LineControl line) {
    return line == LineControl::kOn;
  };
  if (controls.flow != FlowControl::kUnchanged) {
    settings.fOutxCtsFlow = controls.flow == FlowControl::kRtsCts;
    settings.fOutxDsrFlow = FALSE;
    settings.fOutX = settings.fInX = controls.flow == FlowControl::kXonXoff;
    if (controls.flow == FlowControl::kRtsCts) {
      settings.fRtsControl = RTS_CONTROL_HANDSHAKE;
    } else if (settings.fRtsControl == RTS_CONTROL_HANDSHAKE ||
               settings.fRtsControl == RTS_CONTROL_TOGGLE) {
      settings.fRtsControl = RTS_CONTROL_ENABLE;
    }
    if (settings.fDtrControl == DTR_CONTROL_HANDSHAKE) {
      settings.fDtrControl = DTR_CONTROL_ENABLE;
    }
    if (controls.flow == FlowControl::kXonXoff) {
      settings.XonChar = 0x11;
      settings.XoffChar = 0x13;
    }
  }
  if (controls.dtr != LineControl::kUnchanged) {
    settings.fDtrControl =
        enabled(controls.dtr) ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE;
  }
  if (controls.rts != LineControl::kUnchanged &&
      controls.flow != FlowControl::kRtsCts) {
    settings.fRtsControl =
        enabled(controls.rts) ? RTS_CONTROL_ENABLE : RTS_CONTROL_DISABLE;
  }
}

ReportedControls ControlsOf(const DCB& settings) {
  ReportedControls reported;
  if (settings.fDtrControl != DTR_CONTROL_HANDSHAKE) {
    reported.dtr = settings.fDtrControl == DTR_CONTROL_ENABLE;
  }
  if (settings.fRtsControl == RTS_CONTROL_ENABLE ||
      settings.fRtsControl == RTS_CONTROL_DISABLE) {
    reported.rts = settings.fRtsControl == RTS_CONTROL_ENABLE;
  }
  const bool cts = settings.fOutxCtsFlow != FALSE;
  const bool xon = settings.fOutX != FALSE && settings.fInX != FALSE;
  const bool anyXon = settings.fOutX != FALSE || settings.fInX != FALSE;
  if (!cts && !anyXon) {
    reported.flow = FlowControl::kNone;
  } else if (cts && !anyXon) {
    reported.flow = FlowControl::kRtsCts;
  } else if (!cts && xon) {
    reported.flow = FlowControl::kXonXoff;
  }
  return reported;
}

// Puts the control settings asked on the port, over `settings`, what it
// has, and reads them back: a driver may take the record and keep its own
// lines (Wine's does for a pseudo-terminal, which has no modem lines).
// Nothing is written when nothing is asked.
RefusedControls SetControls(HANDLE device, DCB settings,
                            const ControlLines& controls) {
  const bool dtrAsked = controls.dtr != LineControl::kUnchanged;
  const bool rtsAsked = controls.rts != LineControl::kUnchanged &&
                        controls.flow != FlowControl::kRtsCts;
  const bool flowAsked = controls.flow != FlowControl::kUnchanged;
  if (!dtrAsked && !rtsAsked && !flowAsked) {
    return {};
  }
  PutControls(settings, controls);
  DCB now{};
  now.DCBlength = sizeof now;
  const bool read = ::SetCommState(device, &settings) != FALSE &&
                    ::GetCommState(device, &now) != FALSE;
  const ReportedControls wanted = ControlsOf(settings);
  const ReportedControls got = ControlsOf(now);
  return RefusedControls{dtrAsked && !(read && got.dtr == wanted.dtr),
                         rtsAsked && !(read && got.rts == wanted.rts),
                         flowAsked && !(read && got.flow == wanted.flow)};
}

OpenFailureKind KindOfError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return OpenFailureKind::kNoDevice;
    // A serial port already open elsewhere answers "access denied".
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return OpenFailureKind::kHeld;
    case ERROR_BUSY:
      return OpenFailureKind::kBusy;
    default:
      return OpenFailureKind::kOther;
  }
}

}  // namespace

// The port's claim, the settings and time-outs found at the open, put back
// at the close, and the errors ClearCommError reported since the open (it
// gives flags, not counts, so each report counts once).
struct SerialPort::OpenState {
  HANDLE claim = nullptr;  // the port's claim, held while open
  DCB settings{};
  COMMTIMEOUTS timeouts{};
  bool haveSettings = false;
  bool haveTimeouts = false;
  bool changed = false;
  // The first-byte wait now set on the device, so that a read sets it only
  // when it changes; 0 before the first.
  DWORD firstByteMs = 0;
  LineErrorCounts seen;
  RefusedControls refused;
};

namespace {

// Counts the line errors ClearCommError reports (it gives flags and clears
// them, so each report counts once) and returns the bytes waiting; nullopt
// when the device does not answer.
std::optional<DWORD> TakeComState(HANDLE device, LineErrorCounts& seen) {
  DWORD flags = 0;
  COMSTAT state{};
  if (::ClearCommError(device, &flags, &state) == FALSE) {
    return std::nullopt;
  }
  seen.framing += (flags & CE_FRAME) != 0 ? 1U : 0U;
  seen.parity += (flags & CE_RXPARITY) != 0 ? 1U : 0U;
  seen.overrun += (flags & (CE_OVERRUN | CE_RXOVER)) != 0 ? 1U : 0U;
  seen.breaks += (flags & CE_BREAK) != 0 ? 1U : 0U;
  return state.cbInQue;
}

// What reads of an unplugged USB adapter fail with.
bool MeansGone(DWORD error) {
  return error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_NOT_CONNECTED ||
         error == ERROR_ACCESS_DENIED || error == ERROR_OPERATION_ABORTED ||
         error == ERROR_GEN_FAILURE || error == ERROR_INVALID_HANDLE;
}

}  // namespace

std::string SerialPortPath(std::int32_t number) {
  return DeviceName(std::to_string(number));
}

std::string SerialDevicePath(std::string_view given) {
  const std::string_view prefix = kDeviceNamespace;
  if (given.substr(0, prefix.size()) == prefix) {
    given.remove_prefix(prefix.size());
  }
  std::string number;
  return IsComName(given, &number) ? DeviceName(number) : std::string();
}

SerialPort::SerialPort(const CancelToken* cancel) noexcept : cancel_(cancel) {}
SerialPort::~SerialPort() { Close(); }

// Windows looks nothing up before the open.
struct SerialPort::DeviceEntry {};

bool SerialPort::Open(std::int32_t number, OpenFailure* why,
                      PortAccess access) {
  Close();
  path_ = SerialPortPath(number);
  return OpenDevice(DeviceEntry{}, why, access);
}

bool SerialPort::OpenPath(std::string_view path, OpenFailure* why,
                          PortAccess access) {
  Close();
  path_ = SerialDevicePath(path);
  if (path_.empty()) {
    if (why != nullptr) {
      *why = OpenFailure{OpenFailureKind::kNoDevice, path_,
                         "a port here is named COM and its number, such as "
                         "COM3",
                         std::nullopt};
    }
    return false;
  }
  return OpenDevice(DeviceEntry{}, why, access);
}

bool SerialPort::OpenDevice(const DeviceEntry& /*device*/, OpenFailure* why,
                            PortAccess access) {
  const std::string& path = path_;
  // The claim comes first, so a second opener never touches a device that
  // another weighing reads. No sharing: a serial device has one opener.
  DWORD error = ERROR_SUCCESS;
  HANDLE claim = ClaimPort(path, &error);
  HANDLE device = INVALID_HANDLE_VALUE;
  if (claim != nullptr) {
    const DWORD rights = access == PortAccess::kReadWrite
                             ? GENERIC_READ | GENERIC_WRITE
                             : GENERIC_READ;
    device = ::CreateFileW(WindowsWideText(path).c_str(), rights, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
      error = ::GetLastError();
      ReleaseClaim(claim);
    }
  }
  if (device == INVALID_HANDLE_VALUE) {
    if (why != nullptr) {
      *why = OpenFailure{KindOfError(error), path, SystemErrorText(error),
                         std::nullopt};
    }
    return false;
  }
  // Only a character device counts as a port.
  if (::GetFileType(device) != FILE_TYPE_CHAR) {
    ReleaseClaim(claim);
    ::CloseHandle(device);
    if (why != nullptr) {
      *why = OpenFailure{OpenFailureKind::kNotSerialDevice, path,
                         "not a character device", std::nullopt};
    }
    return false;
  }
  // A driver that cannot resize its queues keeps its own, which serve as
  // well.
  static_cast<void>(::SetupComm(device, kQueueSize, kQueueSize));
  auto state = std::make_unique<OpenState>();
  state->claim = claim;
  state->settings.DCBlength = sizeof state->settings;
  state->haveSettings = ::GetCommState(device, &state->settings) != FALSE;
  state->haveTimeouts = ::GetCommTimeouts(device, &state->timeouts) != FALSE;
  handle_ = reinterpret_cast<std::intptr_t>(device);
  gone_ = false;
  open_ = std::move(state);
  return true;
}

bool SerialPort::IsOpen() const noexcept { return handle_ != -1; }

// These act on the device, so they are not const even where the compiler
// would allow it.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool SerialPort::ConfigureLine(const LineSettings& line,
                               const ControlLines& controls) noexcept {
  if (!IsOpen() || !IsSupported(line)) {
    return false;
  }
  // What the open found is what the port has. Written back even when it
  // could not be read: the five settings below are then the only defined
  // ones.
  DCB settings = open_->settings;
  settings.DCBlength = sizeof settings;
  settings.BaudRate = line.baudRate;
  settings.ByteSize = static_cast<BYTE>(line.dataBits);
  settings.Parity = ParityOf(line.parity);
  settings.StopBits = line.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  settings.fAbortOnError = FALSE;
  if (controls.everyByteIsData && controls.flow == FlowControl::kUnchanged) {
    settings.fOutX = settings.fInX = FALSE;
  }
  open_->changed = true;
  const HANDLE device = Handle(handle_);
  const bool lineSet = ::SetCommState(device, &settings) != FALSE;
  open_->refused =
      SetControls(device, lineSet ? settings : open_->settings, controls);
  COMMTIMEOUTS timeouts = CommTimeouts(1);
  const bool timeoutsSet = ::SetCommTimeouts(device, &timeouts) != FALSE;
  open_->firstByteMs = timeoutsSet ? 1 : 0;
  const bool purged = ::PurgeComm(device, PURGE_RXCLEAR) != FALSE;
  return open_->haveSettings && lineSet && timeoutsSet && purged;
}

RefusedControls SerialPort::ControlsRefused() const noexcept {
  return IsOpen() ? open_->refused : RefusedControls{};
}

ReportedControls SerialPort::ReportControls() noexcept {
  ReportedControls reported;
  DCB now{};
  now.DCBlength = sizeof now;
  if (IsOpen() && ::GetCommState(Handle(handle_), &now) != FALSE) {
    reported = ControlsOf(now);
  }
  return reported;
}

// NOLINTNEXTLINE(readability-make-member-function-const)
bool SerialPort::DiscardInput() noexcept {
  return IsOpen() && ::PurgeComm(Handle(handle_), PURGE_RXCLEAR) != FALSE;
}

std::optional<std::size_t> SerialPort::Read(unsigned char* buffer,
                                            std::size_t size,
                                            const Deadline& until) noexcept {
  if (!IsOpen()) {
    return std::nullopt;
  }
  // ReadFile waits for its time-outs whatever happens meanwhile, so a
  // cancel ends the reads only from the next one on.
  if (CancelReason(cancel_) != 0 || size == 0) {
    return 0;
  }
  const HANDLE device = Handle(handle_);
  std::optional<DWORD> queued = TakeComState(device, open_->seen);
  std::size_t taken = 0;
  if (queued.value_or(0) == 0) {
    // A one-byte read returns at its first byte or at the time-out, on
    // Windows and under Wine alike.
    const DWORD waitMs = WaitMs(until);
    if (waitMs != open_->firstByteMs) {
      COMMTIMEOUTS timeouts = CommTimeouts(waitMs);
      if (::SetCommTimeouts(device, &timeouts) != FALSE) {
        open_->firstByteMs = waitMs;
      }
    }
    DWORD received = 0;
    if (::ReadFile(device, buffer, 1, &received, nullptr) == FALSE) {
      if (MeansGone(::GetLastError())) {
        gone_ = true;
      }
      return std::nullopt;
    }
    if (received == 0) {
      return 0;
    }
    taken = 1;
    queued = TakeComState(device, open_->seen);
  }
  const std::size_t more =
      std::min<std::size_t>(queued.value_or(0), size - taken);
  if (more != 0) {
    // They are there already, so the read does not wait.
    DWORD received = 0;
    if (::ReadFile(device, buffer + taken, static_cast<DWORD>(more), &received,
                   nullptr) != FALSE) {
      taken += received;
    } else if (MeansGone(::GetLastError())) {
      gone_ = true;
    }
  }
  return taken;
}

// NOLINTNEXTLINE(readability-make-member-function-const)
bool SerialPort::Write(const unsigned char* bytes, std::size_t size) noexcept {
  if (!IsOpen()) {
    return false;
  }
  DWORD written = 0;
  const bool writeOk =
      ::WriteFile(Handle(handle_), bytes, static_cast<DWORD>(size), &written,
                  nullptr) != FALSE;
  return writeOk && written == size;
}

std::optional<LineErrorCounts> SerialPort::LineErrors() noexcept {
  if (!IsOpen() || !TakeComState(Handle(handle_), open_->seen)) {
    return std::nullopt;
  }
  return open_->seen;
}

void SerialPort::Close() noexcept {
  if (!IsOpen()) {
    return;
  }
  if (open_->changed && !gone_) {
    if (open_->haveSettings) {
      ::SetCommState(Handle(handle_), &open_->settings);
    }
    if (open_->haveTimeouts) {
      ::SetCommTimeouts(Handle(handle_), &open_->timeouts);
    }
  }
  ::CloseHandle(Handle(handle_));
  ReleaseClaim(open_->claim);
  handle_ = -1;
  open_.reset();
}

void SleepMs(std::uint32_t milliseconds) noexcept { ::Sleep(milliseconds); }

}  // namespace corvane::platform
