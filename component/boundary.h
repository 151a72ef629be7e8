// Nothing thrown inside the component may cross into the host: every export
// and interface operation runs its body through Guarded, which turns any
// exception (allocation failure included) into the operation's refusal.
#pragma once

#include <utility>

namespace corvane {

template <typename Result, typename Body>
Result Guarded(Result refusal, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    return refusal;
  }
}

template <typename Body>
void Guarded(Body&& body) noexcept {
  try {
    std::forward<Body>(body)();
  } catch (...) {
  }
}

}  // namespace corvane
