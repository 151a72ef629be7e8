#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/cancel_token.h"

namespace corvane::platform {

static_assert(std::atomic<int>::is_always_lock_free,
              "Cancel runs in signal handlers");

// A pipe whose read end a wait watches beside its device: the byte Cancel
// writes wakes a wait on any thread, where a signal interrupts only the
// wait of the thread it lands on. Nothing ever drains it, so it stays
// readable once cancelled.
CancelToken::CancelToken() noexcept {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    wakeRead_ = ends[0];
    wakeWrite_ = ends[1];
  }
}

CancelToken::~CancelToken() {
  if (wakeRead_ != -1) {
    ::close(static_cast<int>(wakeRead_));
    ::close(static_cast<int>(wakeWrite_));
  }
}

void CancelToken::Cancel(int reason) noexcept {
  // A signal handler leaves errno as it found it.
  const int saved = errno;
  reason_.store(reason);
  if (wakeWrite_ != -1) {
    const unsigned char wake = 1;
    // A full pipe is already readable.
    static_cast<void>(::write(static_cast<int>(wakeWrite_), &wake, 1));
  }
  errno = saved;
}

}  // namespace corvane::platform
