/*
 * Tests standard output with isatty and passes interrupt handling on to the stop flag the tools
 * share.
 */
#include <unistd.h>

#include "tools/common/stop_signals_posix.h"
#include "tools/scale-probe/console.h"

namespace corvane::tools::scale_probe {

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void CatchInterrupt() { CatchStopSignals(); }

bool Interrupted() { return StopSignalled(); }

}  // namespace corvane::tools::scale_probe
