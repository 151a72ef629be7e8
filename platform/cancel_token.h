// A request to stop that a caller hands to the lines it opens (a serial
// port, a TCP connection). Once it is cancelled, a read on such a line ends
// with what it has, and later reads return at once with nothing, so the
// caller can close its lines, which puts their settings back, and end. On
// POSIX a read waiting for its first byte ends at once; on Windows it ends
// at its time-outs. For the tools, which cancel it on their stop signals
// (tools/common/stop_signals.h): the component makes none, and its lines
// have none.
#pragma once

#include <atomic>
#include <cstdint>

namespace corvane::platform {

class CancelToken {
 public:
  CancelToken() noexcept;
  CancelToken(const CancelToken&) = delete;
  CancelToken& operator=(const CancelToken&) = delete;
  ~CancelToken();

  // Records `reason` (not 0; a tool gives the stop signal's number) and
  // wakes the reads waiting on a line given this token. Safe in a signal
  // handler and on any thread.
  void Cancel(int reason) noexcept;

  // The reason of the last Cancel; 0 while none has come.
  int Reason() const noexcept { return reason_.load(); }

  // For the platform's waits: a descriptor that turns readable once the
  // token is cancelled (POSIX), or -1 where no wait can watch one
  // (Windows, or a token whose descriptor could not be made), whose reads
  // look at Reason() before they wait.
  std::intptr_t WakeHandle() const noexcept { return wakeRead_; }

 private:
  std::atomic<int> reason_{0};
  std::intptr_t wakeRead_ = -1;
  std::intptr_t wakeWrite_ = -1;
};

// The reason `token` was cancelled for; 0 for none, or no token at all.
inline int CancelReason(const CancelToken* token) noexcept {
  return token != nullptr ? token->Reason() : 0;
}

}  // namespace corvane::platform
