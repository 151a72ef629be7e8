/*
 * Cuts a stream into frames: Add joins each piece to the bytes left from the last one, scans for
 * tags, and keeps the tail too short for a frame.
 */
#include "tools/scale-probe/stream_frames.h"

#include <algorithm>

namespace corvane::tools::scale_probe {

std::vector<StreamFrame> StreamFrames::Add(const unsigned char* bytes,
                                           std::size_t count, double seconds) {
  pending_.insert(pending_.end(), bytes, bytes + count);
  std::vector<StreamFrame> found;
  std::size_t at = 0;
  while (at + kFrameSize <= pending_.size()) {
    if (!corvane::driver::IsFrameTag(pending_[at], pending_[at + 1])) {
      ++at;
      continue;
    }
    StreamFrame frame;
    frame.offset = pendingOffset_ + at;
    std::copy_n(pending_.begin() + static_cast<std::ptrdiff_t>(at), kFrameSize,
                frame.bytes.begin());
    frame.weight = corvane::driver::ValueFieldWeight(
        &frame.bytes[corvane::driver::kFrameTagSize]);
    frame.seconds = seconds;
    if (previous_) {
      frame.length = frame.offset - previous_->offset;
      // Later frames of this call completed in the same piece, so they get a length but no
      // interval.
      if (found.empty()) {
        frame.interval = seconds - previous_->seconds;
      }
    }
    previous_ = frame;
    found.push_back(frame);
    at += kFrameSize;
  }
  // Fewer than kFrameSize bytes remain, perhaps the start of a frame; moving pendingOffset_ by the
  // same count keeps offsets right.
  pending_.erase(pending_.begin(),
                 pending_.begin() + static_cast<std::ptrdiff_t>(at));
  pendingOffset_ += at;
  return found;
}

}  // namespace corvane::tools::scale_probe
