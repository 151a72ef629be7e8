// A line setting as termios holds it: what a reader put on the device and
// what the simulator puts on a new one.
#pragma once

#include <termios.h>

#include <optional>

#include "tools/scale-sim/uart_model.h"

namespace corvane::tools::scale_sim {

// The line a reader set, as far as the device shows it. A Linux
// pseudo-terminal keeps the speed, CSTOPB and PARODD a reader sets but
// forces CS8 and clears PARENB, so its data bits and even parity are lost:
// where the settings do not show them, `assumed` stands in. PARODD alone
// is taken as odd parity. The input speed counts, or the output speed
// where it is 0; nullopt for a speed of 0 (hang up) or one without a
// number.
std::optional<LineSettings> LineOf(const termios& settings,
                                   const LineSettings& assumed);
ErrorHandling ErrorHandlingOf(const termios& settings);
// Sets the speed and character format, and nothing else; false when the
// speed has no termios constant.
bool SetLine(termios* settings, const LineSettings& line);

}  // namespace corvane::tools::scale_sim
