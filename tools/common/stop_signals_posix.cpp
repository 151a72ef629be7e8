#include <csignal>
#include <initializer_list>

#include "tools/common/stop_signals.h"

namespace corvane::tools {
namespace {

// Never destroyed: a signal may come while the process ends.
platform::CancelToken& Token() {
  static auto* const token = new platform::CancelToken;
  return *token;
}

extern "C" void OnStopSignal(int signal) { Token().Cancel(signal); }

}  // namespace

void CatchStopSignals() {
  // Made before a signal can need it.
  static_cast<void>(Token());
  struct sigaction action {};
  action.sa_handler = OnStopSignal;  // no SA_RESTART: waits end early
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
}

const platform::CancelToken& StopSignals() { return Token(); }

}  // namespace corvane::tools
