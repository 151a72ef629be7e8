#include <windows.h>

#include "tools/common/stop_signals.h"

namespace corvane::tools {
namespace {

// Never destroyed: a signal may come while the process ends.
platform::CancelToken& Token() {
  static auto* const token = new platform::CancelToken;
  return *token;
}

// The console's events as the POSIX signals they stand for. Windows calls
// this on a thread of its own.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      Token().Cancel(2);
      break;
    case CTRL_CLOSE_EVENT:
      Token().Cancel(1);
      break;
    default:
      Token().Cancel(15);
      break;
  }
  return TRUE;
}

}  // namespace

void CatchStopSignals() {
  static_cast<void>(Token());
  ::SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

const platform::CancelToken& StopSignals() { return Token(); }

}  // namespace corvane::tools
