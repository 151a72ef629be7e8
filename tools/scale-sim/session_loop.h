// The simulated scale's stream on a line, whatever the line: the bytes
// written as they fall due, requests taken to a polled scale, the line
// closed where the stream says. No I/O of its own: the line does it.
#pragma once

#include <chrono>
#include <optional>

#include "tools/scale-sim/sim_config.h"
#include "tools/scale-sim/sim_line.h"
#include "tools/scale-sim/sim_stream.h"
#include "tools/scale-sim/uart_model.h"

namespace corvane::tools::scale_sim {

using Clock = std::chrono::steady_clock;

// A stream of the scale's and the line it goes over: from an open of the
// line, or for the whole run with --keep-streaming (and over TCP).
struct Stream {
  explicit Stream(const Config& config)
      : session(config),
        start(Clock::now() + std::chrono::milliseconds(config.startDelayMs)),
        next(session.Next()) {}

  Session session;
  Clock::time_point start;
  std::optional<unsigned char> next;  // taken from the session, not yet sent
  Wire toReader;
  Wire toScale;
};

// While the reader has the line open: until it closes it (true), the
// stream closes the line itself (false), or a stop is requested (true).
bool RunSession(const Config& config, SimLine& line, Stream& stream);

}  // namespace corvane::tools::scale_sim
