#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "platform/serial_port.h"
#include "text/utf.h"

namespace corvane::platform {
namespace {

// Receive and transmit queue sizes asked for at the open: a few frames.
constexpr DWORD kQueueSize = 128;

// The stop request a console event made, as CatchStopRequests says.
std::atomic<int> stopRequest{0};

HANDLE Handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

// A bare "ComN" resolves only for N from 1 to 9; the device namespace
// names every port.
std::wstring DeviceName(std::int32_t number) {
  return L"\\\\.\\Com" + std::to_wstring(number);
}

// The device's time-outs while the driver has it: a read waits for its
// first byte for `firstByteMs` at most (Read asks for one byte, then takes
// whatever else has queued), and a write gives up after the write time-out.
COMMTIMEOUTS CommTimeouts(DWORD firstByteMs) {
  COMMTIMEOUTS values{};
  values.ReadTotalTimeoutConstant = firstByteMs;
  values.WriteTotalTimeoutMultiplier = kWriteMultiplierMs;
  values.WriteTotalTimeoutConstant = kWriteConstantMs;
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

// The system's text for an error code, on one line.
std::string SystemText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message;
  if (length != 0 && text != nullptr) {
    message.assign(reinterpret_cast<const char16_t*>(text), length);
  }
  if (text != nullptr) {
    ::LocalFree(text);
  }
  while (!message.empty() &&
         (message.back() == u'\r' || message.back() == u'\n' ||
          message.back() == u' ' || message.back() == u'.')) {
    message.pop_back();
  }
  if (message.empty()) {
    return "system error " + std::to_string(error);
  }
  return text::Utf16ToUtf8(message);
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

HANDLE ClaimPort(std::int32_t number, DWORD* error) {
  const std::wstring name =
      L"Local\\Corvane.SerialPort.Com" + std::to_wstring(number);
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
  return text::Utf16ToUtf8(std::u16string(
      reinterpret_cast<const char16_t*>(DeviceName(number).c_str())));
}

SerialPort::SerialPort() = default;
SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(std::int32_t number, OpenFailure* why,
                      PortAccess access) {
  Close();
  // The claim comes first, so a second opener never touches a device that
  // another weighing reads. No sharing: a serial device has one opener.
  DWORD error = ERROR_SUCCESS;
  HANDLE claim = ClaimPort(number, &error);
  HANDLE device = INVALID_HANDLE_VALUE;
  if (claim != nullptr) {
    const DWORD rights = access == PortAccess::kReadWrite
                             ? GENERIC_READ | GENERIC_WRITE
                             : GENERIC_READ;
    device = ::CreateFileW(DeviceName(number).c_str(), rights, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE) {
      error = ::GetLastError();
      ReleaseClaim(claim);
    }
  }
  if (device == INVALID_HANDLE_VALUE) {
    if (why != nullptr) {
      *why = OpenFailure{KindOfError(error), SerialPortPath(number),
                         SystemText(error), std::nullopt};
    }
    return false;
  }
  // Only a character device counts as a port.
  if (::GetFileType(device) != FILE_TYPE_CHAR) {
    ReleaseClaim(claim);
    ::CloseHandle(device);
    if (why != nullptr) {
      *why =
          OpenFailure{OpenFailureKind::kNotSerialDevice, SerialPortPath(number),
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
bool SerialPort::ConfigureLine(const LineSettings& line) noexcept {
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
  open_->changed = true;
  const HANDLE device = Handle(handle_);
  const bool lineSet = ::SetCommState(device, &settings) != FALSE;
  COMMTIMEOUTS timeouts = CommTimeouts(1);
  const bool timeoutsSet = ::SetCommTimeouts(device, &timeouts) != FALSE;
  open_->firstByteMs = timeoutsSet ? 1 : 0;
  const bool purged = ::PurgeComm(device, PURGE_RXCLEAR) != FALSE;
  return open_->haveSettings && lineSet && timeoutsSet && purged;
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
  if (stopRequest != 0 || size == 0) {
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

namespace {

// The console's events as the POSIX signals they stand for.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      stopRequest = 2;
      break;
    case CTRL_CLOSE_EVENT:
      stopRequest = 1;
      break;
    default:
      stopRequest = 15;
      break;
  }
  return TRUE;
}

}  // namespace

void CatchStopRequests() noexcept {
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

int StopRequest() noexcept { return stopRequest; }

void SleepMs(std::uint32_t milliseconds) noexcept { ::Sleep(milliseconds); }

}  // namespace corvane::platform
