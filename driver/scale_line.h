// Where a weighing gets its bytes and sends its requests: the serial port
// in use, a script of reads in tests and fuzzers.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/deadline.h"

namespace corvane::driver {

class ScaleLine {
 public:
  virtual ~ScaleLine() = default;
  // Waits until a byte has arrived or `until` has passed, then takes what
  // has arrived, up to `size` bytes, into `buffer`; returns the number
  // taken (0 when the time passed with nothing), or nullopt when the read
  // failed. Bytes past the count are left as they were.
  virtual std::optional<std::size_t> Read(unsigned char* buffer,
                                          std::size_t size,
                                          const platform::Deadline& until) = 0;
  // Sends a polled dialect's request; false when it could not be written.
  virtual bool Write(std::string_view bytes) = 0;
};

}  // namespace corvane::driver
