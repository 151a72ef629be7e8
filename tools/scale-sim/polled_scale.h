// A polled scale's side of its protocol: the requests split off the bytes
// it receives, and its answer to each. Each polled dialect has its own, in
// its own file, which its entry in the simulator's table makes. Pure
// logic, no I/O.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/scale-sim/request_span.h"
#include "tools/scale-sim/scale_frames.h"

namespace corvane::tools::scale_sim {

class PolledScale {
 public:
  virtual ~PolledScale() = default;

  // Takes bytes that arrived `atMicros` from the start of the stream;
  // returns the requests they complete.
  virtual std::vector<std::string> Take(std::string_view bytes,
                                        std::uint64_t atMicros) = 0;

  // The answer to one request ("" for none); `reading` is called for each
  // answer that carries a reading.
  virtual std::string Answer(std::string_view request,
                             const Reading& reading) = 0;
};

// A text dialect's scale, whose answer to a request follows from the
// request, the reading, the frame style and whether it refuses; the
// dialect gives the function and how its requests are split.
class StyledReplyScale : public PolledScale {
 public:
  using ReplyFunction = std::string (*)(std::string_view request,
                                        const Display& display,
                                        const FrameStyle& style, bool refuse);
  StyledReplyScale(ReplyFunction reply, FrameStyle style, bool refuse)
      : reply_(reply), style_(std::move(style)), refuse_(refuse) {}

  std::string Answer(std::string_view request, const Reading& reading) final {
    return reply_(request, reading(), style_, refuse_);
  }

 private:
  ReplyFunction reply_;
  FrameStyle style_;
  bool refuse_;
};

// The requests of a binary dialect: each frame (or control byte) whole, as
// `find` finds it in the bytes received. A frame left incomplete for
// longer than a scale waits for its next byte is dropped.
class FrameRequests {
 public:
  using Finder = RequestSpan (*)(std::string_view pending);
  explicit FrameRequests(Finder find) : find_(find) {}

  std::vector<std::string> Take(std::string_view bytes, std::uint64_t atMicros);

 private:
  Finder find_;
  std::string pending_;  // a frame not yet whole
  std::uint64_t lastByteMicros_ = 0;
};

}  // namespace corvane::tools::scale_sim
