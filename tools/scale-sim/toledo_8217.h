// "Toledo 8217" as the scale speaks it: W gets the weight when the scale
// shows a settled one in range, else a status byte. Pure logic, no I/O.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tools/scale-sim/polled_scale.h"

namespace corvane::tools::scale_sim {

std::optional<std::string> Toledo8217CannotShow(const Display& display,
                                                const FrameStyle& style);

// Takes "W" for each W received and "?" for any other byte but CR and LF;
// a refusing scale answers every request with the bad-command status.
std::unique_ptr<PolledScale> MakeToledo8217Scale(const Config& config);

}  // namespace corvane::tools::scale_sim
