// Ending a tool cleanly on Ctrl+C, a kill or a closed terminal: the signal
// only sets a flag that the tool's loop reads. The handler is installed
// without SA_RESTART, so a signal also cuts a poll or a sleep short.
#pragma once

#include <csignal>
#include <initializer_list>

namespace corvane::tools {

inline volatile std::sig_atomic_t stopSignalled = 0;

extern "C" inline void OnStopSignal(int /*signal*/) { stopSignalled = 1; }

inline void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
}

inline bool StopSignalled() { return stopSignalled != 0; }

}  // namespace corvane::tools
