/*
 * Asks isatty about standard output, where 1 means a terminal.
 */
#include <unistd.h>

#include "tools/scale-probe/terminal_output.h"

namespace corvane::tools::scale_probe {

bool OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

}  // namespace corvane::tools::scale_probe
