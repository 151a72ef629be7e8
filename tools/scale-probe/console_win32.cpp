#include <windows.h>

#include <atomic>

#include "tools/scale-probe/console.h"

namespace corvane::tools::scale_probe {
namespace {

std::atomic<bool> interrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD /*event*/) {
  interrupted = true;
  return TRUE;
}

}  // namespace

// A pipe or a file has no console mode.
bool OutputIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != FALSE;
}

void CatchInterrupt() { ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool Interrupted() { return interrupted; }

}  // namespace corvane::tools::scale_probe
