// Which phase a simulated scale is in: it may show an unsettled reading
// for a while before it settles, or never settle. Pure logic.
#pragma once

#include <cstdint>
#include <optional>

namespace corvane::tools::scale_sim {

struct PhaseSchedule {
  // Unsettled until this many milliseconds from the start of the stream...
  std::optional<std::uint64_t> unsettledMs;
  // ...and for this many frames (or replies) from it; when both are
  // given, both must have passed.
  std::optional<std::uint64_t> unsettledFrames;
  bool neverSettles = false;
  // "SICS" replies "S I" (busy) to this many requests first.
  std::uint64_t busyReplies = 0;

  // Whether frame (or reply) number `frame`, from 0, sent `elapsedMs` after
  // the start of the stream, shows the settled reading.
  bool Settled(std::uint64_t elapsedMs, std::uint64_t frame) const {
    if (neverSettles) {
      return false;
    }
    if (unsettledMs && elapsedMs < *unsettledMs) {
      return false;
    }
    return !(unsettledFrames && frame < *unsettledFrames);
  }
  bool Busy(std::uint64_t frame) const { return frame < busyReplies; }
};

}  // namespace corvane::tools::scale_sim
