#include "platform/cancel_token.h"

namespace corvane::platform {

// A serial read waits inside ReadFile, and a socket's in select, neither of
// which can watch anything else: the reads look at the reason before they
// wait.
CancelToken::CancelToken() noexcept = default;
CancelToken::~CancelToken() = default;

void CancelToken::Cancel(int reason) noexcept { reason_.store(reason); }

}  // namespace corvane::platform
