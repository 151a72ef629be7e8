// The settings of a serial line: speed, data bits, parity and stop bits. A
// plain value, the same on every platform; SerialPort::ConfigureLine puts it
// on a port.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace corvane::platform {

enum class Parity { kNone, kEven, kOdd };

struct LineSettings {
  std::uint32_t baudRate = 9600;
  std::uint32_t dataBits = 8;
  Parity parity = Parity::kNone;
  std::uint32_t stopBits = 1;

  friend bool operator==(const LineSettings& a, const LineSettings& b) {
    return a.baudRate == b.baudRate && a.dataBits == b.dataBits &&
           a.parity == b.parity && a.stopBits == b.stopBits;
  }
  friend bool operator!=(const LineSettings& a, const LineSettings& b) {
    return !(a == b);
  }
};

// The values a line may take; every backend can set each of them.
inline constexpr std::array<std::uint32_t, 8> kBaudRates{
    1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr std::array<std::uint32_t, 2> kDataBitsChoices{7, 8};
inline constexpr std::array<std::uint32_t, 2> kStopBitsChoices{1, 2};

// Whether every field holds one of the values above.
bool IsSupported(const LineSettings& line) noexcept;

// "9600 baud, 8 data bits, no parity, 1 stop bit".
std::string LineSettingsText(const LineSettings& line);

// Bit times per byte on the line: the start bit, the data bits, the parity
// bit if any, the stop bits.
std::uint32_t BitsPerByte(const LineSettings& line) noexcept;

// Bytes per second the line carries when it is never idle.
double BytesPerSecond(const LineSettings& line) noexcept;

}  // namespace corvane::platform
