// Keeping a tool's stop requests (Ctrl+C, SIGTERM, SIGHUP) away from a
// helper thread, so that they land on the thread that is reading a port:
// on POSIX a signal ends the read it interrupts at once, while a thread
// that only waits would take it and leave the read to its time-out.
// On Windows the console's requests come on a thread of their own, and
// nothing is needed.
#pragma once

#include <memory>

namespace corvane::tools::scale_probe {

// While it lives, the stop requests are not delivered to the thread that
// made it; one that came meanwhile is delivered once it is gone. Threads
// started meanwhile keep them away too, so start those before.
class StopRequestsElsewhere {
 public:
  StopRequestsElsewhere();
  ~StopRequestsElsewhere();
  StopRequestsElsewhere(const StopRequestsElsewhere&) = delete;
  StopRequestsElsewhere& operator=(const StopRequestsElsewhere&) = delete;

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

}  // namespace corvane::tools::scale_probe
