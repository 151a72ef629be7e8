// "Massa-K" Protocol 100 as the scale speaks it: binary frames with the
// maker's CRC, and the replies of the classic (23 -> 24) and the newer
// (A0 -> 10) weight commands. Pure logic, no I/O.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/scale-sim/polled_scale.h"
#include "tools/scale-sim/request_span.h"
#include "tools/scale-sim/scale_frames.h"

namespace corvane::tools::scale_sim {

// The CRC of a frame's body (CMD and DATA): 16 bits over the polynomial
// 0x1021, but computed the maker's way, which is not CRC-16/XMODEM.
std::uint16_t MassaKCrc(std::string_view body);

// F8 55 CE, the body's length, the body and its CRC; `spoiled` writes a
// wrong CRC.
std::string MassaKFrame(std::string_view body, bool spoiled);

// Where the next frame lies in the bytes received; a length past any
// request's makes a span of the header and the length alone, which the
// reply refuses.
RequestSpan FindMassaKRequest(std::string_view pending);

std::optional<std::string> MassaKCannotShow(const Display& display,
                                            const FrameStyle& style);

// The scale's reply frame to one request frame: the weight to its weight
// command, error 07 to any other command (the other set's included), F0 to
// a frame that is not one.
std::string MassaKReply(std::string_view request, const Reading& reading,
                        const FrameStyle& style, const ReplyRules& rules,
                        bool spoiled);

// Takes each frame whole, as FindMassaKRequest finds it, and answers it
// with MassaKReply; the first --bad-checksum replies carry a wrong CRC.
std::unique_ptr<PolledScale> MakeMassaKScale(const Config& config);

}  // namespace corvane::tools::scale_sim
