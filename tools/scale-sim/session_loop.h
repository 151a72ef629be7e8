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

// The scale on the line now: the one it was swapped for while the swap's
// file exists (--swapped-when).
const Config& ScaleNow(const Config& config);

// How a session ends.
enum class SessionEnd {
  kClosed,      // the reader closed the line, or a stop was requested
  kLineClosed,  // the stream closed the line itself (--close-after)
  kSwapped,     // the scale was swapped for another (--swapped-when)
};

// While the reader has the line open: until it closes it, the stream
// closes the line itself, a stop is requested, or the scale on the line is
// no longer `config` but the other of `root`.
SessionEnd RunSession(const Config& root, const Config& config, SimLine& line,
                      Stream& stream);

}  // namespace corvane::tools::scale_sim
