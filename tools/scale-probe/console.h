// What the operating system does differently for scale-probe's console:
// whether the output is a terminal.
#pragma once

namespace corvane::tools::scale_probe {

// Whether standard output is a terminal (a console on Windows), where a
// spinner may redraw its line; elsewhere output stays plain lines.
bool OutputIsTerminal();

}  // namespace corvane::tools::scale_probe
