/*
 * Stands in on Windows: prints how to serve the scale over TCP instead and returns 2 without
 * waiting.
 */
#include <cstdio>

#include "tools/scale-sim/pty_serving.h"

namespace corvane::tools::scale_sim {

int ServeOnPseudoTerminal(const Config& /*config*/) {
  std::fputs(
      "scale-sim: Windows has no pseudo-terminals: serve the scale over TCP "
      "with --tcp PORT, and set the driver's Address to 127.0.0.1:PORT\n"
      "Try 'scale-sim --help'.\n",
      stderr);
  return 2;
}

}  // namespace corvane::tools::scale_sim
