// Whether scale-probe's output is a terminal, asked of each operating
// system its own way.
#pragma once

namespace corvane::tools::scale_probe {

// Whether standard output is a terminal (a console on Windows), where a
// spinner may redraw its line; elsewhere output stays plain lines.
bool OutputIsTerminal();

}  // namespace corvane::tools::scale_probe
