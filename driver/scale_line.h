// Where a weighing gets its bytes and sends its requests: the serial port
// in use, a script of reads in tests and fuzzers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/deadline.h"

namespace corvane::driver {

class ScaleLine {
 public:
  virtual ~ScaleLine() = default;
  // Reads up to `size` bytes into `buffer` as the port would, ending at
  // `until` at the latest; returns the number of bytes received, or
  // nullopt when the read failed. Bytes past the count are left as they
  // were.
  virtual std::optional<std::size_t> Read(unsigned char* buffer,
                                          std::size_t size,
                                          const platform::Deadline& until) = 0;
  // Sends a polled dialect's request; false when it could not be written.
  virtual bool Write(std::string_view bytes) = 0;
  virtual void Pause(std::uint32_t milliseconds) = 0;
};

}  // namespace corvane::driver
