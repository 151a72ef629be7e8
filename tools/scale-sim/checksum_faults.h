// Which frames a simulated scale sends with a wrong checksum.
#pragma once

#include <cstdint>

namespace corvane::tools::scale_sim {

// The first `count` frames with a checksum that the scale sends carry a
// wrong one, so that a reader can be seen to reject them and ask again.
class ChecksumFaults {
 public:
  explicit ChecksumFaults(std::uint64_t count) : left_(count) {}

  // Whether the frame about to be sent gets a wrong checksum.
  bool NextIsWrong() {
    if (left_ == 0) {
      return false;
    }
    --left_;
    return true;
  }

 private:
  std::uint64_t left_;
};

}  // namespace corvane::tools::scale_sim
