// The simulated scale on a pseudo-terminal, which only POSIX systems have:
// a new device, linked where --link says, streaming to each program that
// opens it; a new device in its place whenever the stream closes the line.
// Elsewhere the scale is served over TCP only (tcp_serving.h).
#pragma once

#include "tools/scale-sim/sim_config.h"

namespace corvane::tools::scale_sim {

// Runs until a stop is requested; returns the exit status (2 where the
// system has no pseudo-terminals).
int ServeOnPseudoTerminal(const Config& config);

}  // namespace corvane::tools::scale_sim
