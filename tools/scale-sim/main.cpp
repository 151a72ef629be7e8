// scale-sim: a simulated scale on a pseudo-terminal or a TCP port. See
// HelpText().
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/stop_signals.h"
#include "tools/common/version_line.h"
#include "tools/scale-sim/pty_serving.h"
#include "tools/scale-sim/sim_config.h"
#include "tools/scale-sim/tcp_serving.h"

// Help comes before version, and both before a configuration error. Bad arguments go to stderr
// with status 2; otherwise the status is 0 or what the serving function returns.
int main(int argc, char** argv) {
  namespace sim = corvane::tools::scale_sim;
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  const sim::ParsedArguments parsed = sim::ParseArguments(arguments);
  if (parsed.help) {
    std::fputs(sim::HelpText().c_str(), stdout);
    return 0;
  }
  if (parsed.version) {
    std::fputs(corvane::tools::VersionLine("scale-sim").c_str(), stdout);
    return 0;
  }
  if (!parsed.config) {
    std::fprintf(stderr, "scale-sim: %s\nTry 'scale-sim --help'.\n",
                 parsed.error.c_str());
    return 2;
  }
  // Comes before either serving function starts, so that a stop signal during serving is caught,
  // and after the early returns, which do not need it.
  corvane::tools::CatchStopSignals();
  return parsed.config->tcpPort ? sim::ServeOverTcp(*parsed.config)
                                : sim::ServeOnPseudoTerminal(*parsed.config);
}
