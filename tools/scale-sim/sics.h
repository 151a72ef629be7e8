// "SICS" as the balance speaks it: command lines ended by CR LF, SI
// answered with the weight ("S S" settled, "S D" not), "S I" while busy
// and "ES" to any other command. Pure logic, no I/O.
#pragma once

#include <memory>

#include "tools/scale-sim/polled_scale.h"

namespace corvane::tools::scale_sim {

// Takes each command line without its CR LF (or LF alone); a refusing
// balance answers every one with "ES".
std::unique_ptr<PolledScale> MakeSicsScale(const Config& config);

}  // namespace corvane::tools::scale_sim
