/*
 * Blocks SIGINT, SIGTERM and SIGHUP in the calling thread while the object lives, so that threads
 * started meanwhile inherit the block.
 */
#include <pthread.h>

#include <csignal>
#include <initializer_list>

#include "tools/scale-probe/stop_requests_elsewhere.h"

namespace corvane::tools::scale_probe {

struct StopRequestsElsewhere::Saved {
  sigset_t mask;
};

StopRequestsElsewhere::StopRequestsElsewhere()
    : saved_(std::make_unique<Saved>()) {
  sigset_t stops;
  sigemptyset(&stops);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaddset(&stops, signal);
  }
  pthread_sigmask(SIG_BLOCK, &stops, &saved_->mask);
}

StopRequestsElsewhere::~StopRequestsElsewhere() {
  // Restores the whole earlier mask, so a signal that was already blocked before construction
  // stays blocked.
  pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
}

}  // namespace corvane::tools::scale_probe
