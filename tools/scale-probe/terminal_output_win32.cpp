#include <windows.h>

#include "tools/scale-probe/terminal_output.h"

namespace corvane::tools::scale_probe {

// A pipe or a file has no console mode.
bool OutputIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
}

}  // namespace corvane::tools::scale_probe
