// The parts of the serial port that are the same on every system.
#include "platform/serial_port.h"

namespace corvane::platform {

std::optional<std::size_t> SerialPort::Read(unsigned char* buffer,
                                            std::size_t size) noexcept {
  return ReadUpTo(buffer, size, std::nullopt);
}

std::optional<std::size_t> SerialPort::ReadWithin(
    unsigned char* buffer, std::size_t size, std::uint32_t withinMs) noexcept {
  return ReadUpTo(buffer, size, withinMs);
}

}  // namespace corvane::platform
