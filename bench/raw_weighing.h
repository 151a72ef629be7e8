// The raw reader's confirmed weighing (bench-raw-confirm), over any line:
// told each byte as it arrives, it answers with what to write next, cuts
// the frames by their framing alone (bench/raw_frames.h) and stops at the
// first frame that is the same, byte for byte, as the one before it, or
// whose checksum is right where the dialect's frames carry one (a polled
// reply once the line has stayed quiet after it, as the driver waits). A polled
// scale is asked through its exchange's steps (bench/confirm_bench.h), and
// again after a reply that does not confirm. No grammar: nothing a driver
// must do beyond that. The first bytes after the open count as the start
// of a frame, so a frame whose first byte arrives after the open is read
// whole; a tail is never the same as the whole frame after it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "bench/confirm_bench.h"

namespace corvane::bench {

// The line one weighing reads and writes: a serial port's device, or a
// TCP connection (bench/raw_lines.h). Closed when it is destroyed.
class RawLine {
 public:
  virtual ~RawLine() = default;
  // Writes all of `bytes`; false when it cannot.
  virtual bool Write(const std::string& bytes) = 0;
  // Waits up to `timeoutMs` for bytes and takes what has arrived, up to
  // `size`: the count, 0 when nothing came, nullopt once the line has
  // closed or failed.
  virtual std::optional<std::size_t> Read(unsigned char* buffer,
                                          std::size_t size, int timeoutMs) = 0;
};

// One weighing on `line`, opened for it: the confirmed frame, or nullopt
// when none confirmed within 2 s.
std::optional<std::string> RawWeigh(RawLine& line, const BenchDialect& dialect);

}  // namespace corvane::bench
