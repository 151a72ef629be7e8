// scale-probe: finds the scale, works out its line settings and dialect,
// watches its line and traces one weighing.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/common/stop_signals.h"
#include "tools/common/version_line.h"
#include "tools/scale-probe/modes.h"
#include "tools/scale-probe/output.h"
#include "tools/scale-probe/probe_options.h"
#include "tools/scale-probe/terminal_output.h"

namespace corvane::tools::scale_probe {
namespace {

// Help and version end with this status too, though they look for no scale.
constexpr int kScaleFound = 0;
constexpr int kNoScale = 1;
constexpr int kBadInput = 2;

// Settles bad input, help and version before any port is touched, then hands over to the one mode
// asked for and passes its exit status on.
int Run(const std::vector<std::string>& arguments) {
  const ProbeCommandLine command = ParseProbeCommandLine(arguments);
  if (!command.ok()) {
    std::fprintf(stderr, "scale-probe: %s\n", command.error.c_str());
    return kBadInput;
  }
  const ProbeOptions& options = command.options;
  Output out(OutputIsTerminal());
  if (options.mode == Mode::kHelp) {
    std::fputs(ProbeUsageText().c_str(), stdout);
    return kScaleFound;
  }
  if (options.mode == Mode::kVersion) {
    std::fputs(tools::VersionLine("scale-probe").c_str(), stdout);
    return kScaleFound;
  }
  // Every mode may change a port's line settings, so none may be killed
  // with a port open.
  tools::CatchStopSignals();
  switch (options.mode) {
    // Both were answered above. Naming them here instead of using a default lets a compiler warn
    // when a new mode has no case.
    case Mode::kHelp:
    case Mode::kVersion:
      break;
    case Mode::kList:
      return RunList(options, out);
    case Mode::kScan:
      return options.identify ? RunScanIdentify(options, out)
                              : RunScan(options, out);
    case Mode::kIdentify:
      return RunIdentify(options, out);
    case Mode::kWatch:
      return RunWatch(options, out);
    case Mode::kWeigh:
      return RunWeigh(options, out);
  }
  // Reached only when no case above returned.
  return kNoScale;
}

}  // namespace
}  // namespace corvane::tools::scale_probe

// Catching everything here makes the stack unwind, so destructors run before the exit; an uncaught
// exception need not do that. A failure ends with status 1, the same as finding no scale, and only
// the text on stderr tells them apart.
int main(int argc, char** argv) {
  try {
    return corvane::tools::scale_probe::Run(
        std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "scale-probe: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "scale-probe: unexpected failure\n");
  }
  return corvane::tools::scale_probe::kNoScale;
}
