// The "CAS" ENQ/ACK protocol as the scale speaks it: ACK to ENQ, then the
// weight frame, with its BCC, to the DC1 that follows. Pure logic, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "tools/scale-sim/checksum_faults.h"
#include "tools/scale-sim/scale_frames.h"

namespace corvane::tools::scale_sim {

// SOH STX, status, sign, six characters of weight, two of unit, BCC, ETX
// EOT; `spoiled` writes a wrong BCC.
std::string CasFrame(const Display& display, const FrameStyle& style,
                     bool spoiled);

std::optional<std::string> CasCannotShow(const Display& display,
                                         const FrameStyle& style);

// The handshake: a DC1 is answered only straight after an ENQ that got
// ACK. A refusing scale, and a busy one for its first `busy` ENQs, answers
// NAK (ask again).
class CasScale {
 public:
  CasScale(FrameStyle style, bool refuse, std::uint64_t busy)
      : style_(std::move(style)), refuse_(refuse), busy_(busy) {}

  // The answer to one byte from the host; "" for none.
  std::string Answer(char request, const Reading& reading,
                     ChecksumFaults& faults);

 private:
  FrameStyle style_;
  bool refuse_;
  std::uint64_t busy_;
  bool asked_ = false;  // the last byte was an ENQ that got ACK
};

}  // namespace corvane::tools::scale_sim
