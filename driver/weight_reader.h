// Reading the net weight from a scale that streams its reading over a
// serial port. Each call opens the port, configures it, reads until it has a
// non-zero weight or has made ten attempts, closes the port and returns the
// reading minus the tare, never below zero. Nothing is reported: a port that
// cannot be opened, failed reads, a silent scale and frames without a tag
// all end in a reading of 0 (Weigh, in driver/weighing.h, takes the same
// road and says why). Calls block the calling thread and share no state, so
// any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "driver/frame_parser.h"
#include "platform/serial_port.h"

namespace corvane::driver {

// The scale's time-outs: a 26-byte read waits up to 13 s between two bytes
// and 39 s in all.
inline constexpr platform::SerialTimeouts kScaleTimeouts{13000, 1000, 13000, 10,
                                                         50};
inline constexpr int kWeightAttempts = 10;
// Pause after a read that held no frame.
inline constexpr std::uint32_t kNoFramePauseMs = 10;

// Net weight from the scale on serial port `port` with the scale's
// time-outs.
double ReadWeight(double tare, std::int32_t port);

// The same with other read time-outs, so that tests of a silent scale need
// not wait minutes. The component calls only the form above.
double ReadWeightWithTimeouts(double tare, std::int32_t port,
                              const platform::SerialTimeouts& timeouts);

// Where the attempt loop gets its bytes; the serial port in use, a script of
// reads in tests.
class WeightLine {
 public:
  virtual ~WeightLine() = default;
  // Reads into `buffer` as the port would; returns the number of bytes
  // received, or nullopt when the read failed. With `withinMs` the read
  // ends that many milliseconds after it began at the latest.
  virtual std::optional<std::size_t> Read(
      FrameBuffer& buffer, std::optional<std::uint32_t> withinMs) = 0;
  virtual void Pause(std::uint32_t milliseconds) = 0;
};

// The attempt loop and tare of ReadWeight over any line.
double ReadWeightFrom(WeightLine& line, double tare);

}  // namespace corvane::driver
