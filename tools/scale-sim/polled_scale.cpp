#include "tools/scale-sim/polled_scale.h"

namespace corvane::tools::scale_sim {
namespace {

// A scale drops a frame whose next byte is this late: the sender has
// given up on it, and the next byte begins something new.
constexpr std::uint64_t kFrameGapMicros = 100000;

}  // namespace

std::vector<std::string> FrameRequests::Take(std::string_view bytes,
                                             std::uint64_t atMicros) {
  std::vector<std::string> requests;
  if (atMicros > lastByteMicros_ + kFrameGapMicros) {
    pending_.clear();
  }
  lastByteMicros_ = atMicros;
  pending_ += bytes;
  for (;;) {
    const RequestSpan span = find_(pending_);
    pending_.erase(0, span.start);
    if (span.length == 0) {
      return requests;
    }
    requests.push_back(pending_.substr(0, span.length));
    pending_.erase(0, span.length);
  }
}

}  // namespace corvane::tools::scale_sim
