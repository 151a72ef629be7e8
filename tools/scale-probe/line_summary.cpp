/*
 * Gathers counts, first bytes, frame lengths and frame times as a listen goes on, and works out
 * the verdict, typical length and mean interval only when asked. Frame offsets index the kept
 * bytes directly, so the stream must pass through AddBytes from its first byte.
 */
#include "tools/scale-probe/line_summary.h"

#include <algorithm>

namespace corvane::tools::scale_probe {

void LineSummary::AddBytes(const unsigned char* bytes, std::size_t count) {
  bytes_ += count;
  // The kept bytes never exceed the limit, so this cannot wrap: with 4090 kept, 16 more add 6, and
  // later bytes are only counted.
  const std::size_t room = kKeptBytes - kept_.size();
  kept_.insert(kept_.end(), bytes, bytes + std::min(room, count));
}

void LineSummary::AddFrame(const StreamFrame& frame) {
  ++frames_;
  // A zero leaves the earlier weight standing, so one non-zero frame is enough for kWeighing.
  if (frame.weight != 0.0) {
    weight_ = frame.weight;
  }
  if (frame.length) {
    ++lengths_[*frame.length];
  }
  if (!firstFrameSeconds_) {
    firstFrameSeconds_ = frame.seconds;
  }
  lastFrameSeconds_ = frame.seconds;
  if (frame.offset + kFrameSize <= kKeptBytes) {
    keptTags_.push_back(frame.offset);
  }
}

LineVerdict LineSummary::Verdict() const {
  if (bytes_ == 0) {
    return LineVerdict::kSilent;
  }
  if (frames_ == 0) {
    return LineVerdict::kNoFrames;
  }
  return weight_ ? LineVerdict::kWeighing : LineVerdict::kZeroReadings;
}

std::optional<std::uint64_t> LineSummary::TypicalLength() const {
  std::optional<std::uint64_t> typical;
  std::uint64_t most = 0;
  for (const auto& [length, count] : lengths_) {
    // The map runs from short to long, so the strict comparison keeps the shorter length on a tie.
    if (count > most) {
      typical = length;
      most = count;
    }
  }
  return typical;
}

std::optional<std::uint64_t> LineSummary::LongestLength() const {
  if (lengths_.empty()) {
    return std::nullopt;
  }
  return lengths_.rbegin()->first;
}

std::vector<unsigned char> LineSummary::TypicalPeriod() const {
  const std::optional<std::uint64_t> typical = TypicalLength();
  if (!typical) {
    return {};
  }
  for (std::size_t i = 1; i < keptTags_.size(); ++i) {
    const std::uint64_t from = keptTags_[i - 1];
    const std::uint64_t to = keptTags_[i];
    if (to - from == *typical && to <= kept_.size()) {
      return {kept_.begin() + static_cast<std::ptrdiff_t>(from),
              kept_.begin() + static_cast<std::ptrdiff_t>(to)};
    }
  }
  return {};
}

std::optional<double> LineSummary::MeanInterval() const {
  if (frames_ < 2) {
    return std::nullopt;
  }
  // Frames have one gap fewer than their number: 5 frames from 1.0 s to 3.0 s give 0.5 s.
  return (lastFrameSeconds_ - *firstFrameSeconds_) /
         static_cast<double>(frames_ - 1);
}

}  // namespace corvane::tools::scale_probe
