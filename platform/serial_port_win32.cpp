#include <windows.h>

#include <string>

#include "platform/serial_port.h"

namespace corvane::platform {
namespace {

HANDLE Handle(std::intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(std::int32_t number) {
  Close();
  // A bare "ComN" resolves only for N from 1 to 9; the device namespace
  // names every port.
  const std::wstring name = L"\\\\.\\Com" + std::to_wstring(number);
  HANDLE device = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, 0, nullptr);
  if (device == INVALID_HANDLE_VALUE) {
    return false;
  }
  handle_ = reinterpret_cast<std::intptr_t>(device);
  return true;
}

bool SerialPort::IsOpen() const { return handle_ != -1; }

// These act on the device, so they are not const even where the compiler
// would allow it.
// NOLINTNEXTLINE(readability-make-member-function-const)
bool SerialPort::SetQueueSizes(std::uint32_t input, std::uint32_t output) {
  if (!IsOpen()) {
    return false;
  }
  return ::SetupComm(Handle(handle_), input, output) != FALSE;
}

// NOLINTNEXTLINE(readability-make-member-function-const)
bool SerialPort::ConfigureLine() {
  if (!IsOpen()) {
    return false;
  }
  DCB settings{};
  settings.DCBlength = sizeof settings;
  // Written back even when it could not be read: the five settings below
  // are then the only defined ones.
  const bool readOk = ::GetCommState(Handle(handle_), &settings) != FALSE;
  settings.BaudRate = CBR_9600;
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  settings.fAbortOnError = FALSE;
  const bool writeOk = ::SetCommState(Handle(handle_), &settings) != FALSE;
  return readOk && writeOk;
}

bool SerialPort::SetTimeouts(const SerialTimeouts& timeouts) {
  if (!IsOpen()) {
    return false;
  }
  timeouts_ = timeouts;
  COMMTIMEOUTS values{};
  const bool readOk = ::GetCommTimeouts(Handle(handle_), &values) != FALSE;
  values.ReadIntervalTimeout = timeouts.readIntervalMs;
  values.ReadTotalTimeoutMultiplier = timeouts.readTotalMultiplierMs;
  values.ReadTotalTimeoutConstant = timeouts.readTotalConstantMs;
  values.WriteTotalTimeoutMultiplier = timeouts.writeTotalMultiplierMs;
  values.WriteTotalTimeoutConstant = timeouts.writeTotalConstantMs;
  const bool writeOk = ::SetCommTimeouts(Handle(handle_), &values) != FALSE;
  return readOk && writeOk;
}

// NOLINTNEXTLINE(readability-make-member-function-const)
std::optional<std::size_t> SerialPort::Read(unsigned char* buffer,
                                            std::size_t size) {
  if (!IsOpen()) {
    return std::nullopt;
  }
  DWORD received = 0;
  if (::ReadFile(Handle(handle_), buffer, static_cast<DWORD>(size), &received,
                 nullptr) == FALSE) {
    return std::nullopt;
  }
  return received;
}

void SerialPort::Close() {
  if (!IsOpen()) {
    return;
  }
  ::CloseHandle(Handle(handle_));
  handle_ = -1;
}

void SleepMs(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace corvane::platform
