// What a listen on a port heard, gathered from the bytes and the frames
// found in them (stream_frames.h), and what that says about the line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "tools/scale-probe/stream_frames.h"

namespace corvane::tools::scale_probe {

enum class LineVerdict {
  kSilent,        // no bytes at all
  kNoFrames,      // bytes, but never a weight frame
  kZeroReadings,  // weight frames, every one reading 0
  kWeighing,      // weight frames with a reading the driver would return
};

class LineSummary {
 public:
  // The bytes as they came off the line, and the frames found in them.
  void AddBytes(const unsigned char* bytes, std::size_t count);
  void AddFrame(const StreamFrame& frame);

  LineVerdict Verdict() const;
  std::uint64_t Bytes() const { return bytes_; }
  std::uint64_t Frames() const { return frames_; }
  // The first bytes heard, up to kKeptBytes of them.
  const std::vector<unsigned char>& FirstBytes() const { return kept_; }
  // The latest non-zero reading: what a weighing would return now.
  std::optional<double> Weight() const { return weight_; }
  // The frame length seen most often (the shorter one on a tie), or nullopt
  // before the second frame.
  std::optional<std::uint64_t> TypicalLength() const;
  // The longest frame length seen, or nullopt before the second frame.
  std::optional<std::uint64_t> LongestLength() const;
  // One repetition of the line at the typical length, from a frame's tag up
  // to the next tag, when it lies within the bytes kept.
  std::vector<unsigned char> TypicalPeriod() const;
  // Mean seconds between two frames, from the first frame to the latest, or
  // nullopt before the second frame.
  std::optional<double> MeanInterval() const;

  static constexpr std::size_t kKeptBytes = 4096;

 private:
  std::uint64_t bytes_ = 0;
  std::uint64_t frames_ = 0;
  std::optional<double> weight_;
  std::vector<unsigned char> kept_;
  std::map<std::uint64_t, std::uint64_t> lengths_;  // length -> frames
  std::optional<double> firstFrameSeconds_;
  double lastFrameSeconds_ = 0.0;
  // Stream positions of the frames' tags within the kept bytes.
  std::vector<std::uint64_t> keptTags_;
};

}  // namespace corvane::tools::scale_probe
