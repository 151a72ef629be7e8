// What the operating system does differently for scale-probe's console:
// whether the output is a terminal, and Ctrl+C during a watch.
#pragma once

namespace corvane::tools::scale_probe {

// Whether standard output is a terminal (a console on Windows), where a
// spinner may redraw its line; elsewhere output stays plain lines.
bool OutputIsTerminal();

// From now on Ctrl+C (or a request to stop) only sets a flag that
// Interrupted() reports, so a watch can end with its summary.
void CatchInterrupt();
bool Interrupted();

}  // namespace corvane::tools::scale_probe
