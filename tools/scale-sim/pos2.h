// "Shtrih POS2" as the scale speaks it (Shtrih-M and Mertech): ENQ gets
// NAK (ready) or ACK and the reply still waiting; a command frame gets ACK
// (NAK for a wrong LRC) and its reply frame, which is sent again on NAK;
// command 3A with the password gets the weight. Pure logic, no I/O.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tools/scale-sim/polled_scale.h"
#include "tools/scale-sim/request_span.h"
#include "tools/scale-sim/scale_frames.h"

namespace corvane::tools::scale_sim {

// STX, LEN, the body (CMD and DATA) and the LRC; `spoiled` writes a wrong
// LRC.
std::string Pos2Frame(std::string_view body, bool spoiled);

// Where the next request lies: ENQ, ACK or NAK alone, or a frame from STX
// to its LRC. Other bytes are dropped.
RequestSpan FindPos2Request(std::string_view pending);

std::optional<std::string> Pos2CannotShow(const Display& display,
                                          const FrameStyle& style);

// The weight reply's body: 3A, error 0, status, weight and tare in grams
// (and Mertech's extra byte).
std::string Pos2Weight(const Display& display, const FrameStyle& style);

// The body of the scale's reply to a command's body. A reply with an
// error code other than 0 carries the command and the code alone.
std::string Pos2Reply(std::string_view command, const Reading& reading,
                      const FrameStyle& style, const ReplyRules& rules);

// The link: the reply to the last command waits until the host takes it
// with ACK; NAK sends it again, up to three sends in all, after which the
// scale drops it. With --pending-reply a reply of half the load, stable,
// waits from before the stream, so that a reader that takes it for the
// answer is seen to.
std::unique_ptr<PolledScale> MakePos2Scale(const Config& config);

}  // namespace corvane::tools::scale_sim
