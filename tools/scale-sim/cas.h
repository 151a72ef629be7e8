// The "CAS" ENQ/ACK protocol as the scale speaks it: ACK to ENQ, then the
// weight frame, with its BCC, to the DC1 that follows. Pure logic, no I/O.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/scale-sim/polled_scale.h"
#include "tools/scale-sim/scale_frames.h"

namespace corvane::tools::scale_sim {

// SOH STX, status, sign, six characters of weight, two of unit, BCC, ETX
// EOT; `spoiled` writes a wrong BCC.
std::string CasFrame(const Display& display, const FrameStyle& style,
                     bool spoiled);

std::optional<std::string> CasCannotShow(const Display& display,
                                         const FrameStyle& style);

// The handshake, a byte at a time: a DC1 is answered only straight after
// an ENQ that got ACK. A refusing scale, and a busy one for its first
// --busy ENQs, answers NAK (ask again).
std::unique_ptr<PolledScale> MakeCasScale(const Config& config);

}  // namespace corvane::tools::scale_sim
