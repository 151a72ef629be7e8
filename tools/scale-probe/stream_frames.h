// Weight frames in a continuous byte stream, as a watch of the line sees
// them: bytes arrive in pieces of any size, and a frame may straddle two
// pieces. The frame rules are the driver's (driver/frame_parser.h); only
// the 26-byte window is left out, since a watch looks at the whole stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "driver/frame_parser.h"

namespace corvane::tools::scale_probe {

using corvane::driver::kFrameSize;

struct StreamFrame {
  std::uint64_t offset = 0;  // position of the tag in the stream, from 0
  std::array<unsigned char, kFrameSize> bytes{};  // tag, then value field
  double weight = 0.0;   // what the driver reads from the value field
  double seconds = 0.0;  // when the piece that completed it arrived
  // Bytes since the previous frame's tag; absent for the first frame.
  std::optional<std::uint64_t> length;
  // Seconds since the previous frame, when that one arrived in an earlier
  // piece: two frames of one piece have no time between them to measure.
  std::optional<double> interval;
};

class StreamFrames {
 public:
  // Adds `count` bytes that arrived at `seconds` (any clock, never going
  // back) and returns the frames they complete, in stream order. A tag's
  // value field belongs to it: the scan goes on after the field.
  std::vector<StreamFrame> Add(const unsigned char* bytes, std::size_t count,
                               double seconds);

 private:
  // Bytes that may still start a frame, and the stream position of the
  // first of them.
  std::vector<unsigned char> pending_;
  std::uint64_t pendingOffset_ = 0;
  std::optional<StreamFrame> previous_;
};

}  // namespace corvane::tools::scale_probe
