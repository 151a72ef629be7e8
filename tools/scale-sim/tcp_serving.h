// The simulated scale on a TCP port, as a serial device server serves a
// scale's line (platform/tcp_listener.h): the stream runs for the whole
// run, each client gets it from where it is when the client connects, and
// one client is served at a time.
#pragma once

#include "tools/scale-sim/sim_config.h"

namespace corvane::tools::scale_sim {

// Serves on config.tcpPort until a stop is requested; returns the exit
// status (1 when the port cannot be listened on).
int ServeOverTcp(const Config& config);

}  // namespace corvane::tools::scale_sim
