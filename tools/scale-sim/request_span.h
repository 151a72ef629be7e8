// Where a request lies in the bytes a polled scale has received so far.
#pragma once

#include <cstddef>

namespace corvane::tools::scale_sim {

// The bytes before `start` can begin no request and are dropped; `length`
// is the request's, or 0 while it is still incomplete.
struct RequestSpan {
  std::size_t start = 0;
  std::size_t length = 0;
};

}  // namespace corvane::tools::scale_sim
