// ParseFrame on any 26 bytes and any received count. Input: one byte that
// picks the received count, the 26 buffer bytes, then bytes that replace
// whatever lies beyond the received part in a second buffer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "driver/frame_parser.h"
#include "fuzz/frame_reference.h"
#include "fuzz/fuzz_check.h"

namespace {

using corvane::driver::FrameBuffer;
using corvane::driver::kFrameReadSize;

// Mostly counts a read can give (0 to 26), sometimes counts beyond the
// buffer, up to the largest size_t.
std::size_t ReceivedCount(std::uint8_t selector) {
  if (selector < 0xF0) {
    return selector % (kFrameReadSize + 1);
  }
  const std::size_t above = selector & 0x0FU;
  return above < 8 ? kFrameReadSize + 1 + above
                   : std::numeric_limits<std::size_t>::max() - (above - 8);
}

bool SameResult(const std::optional<double>& a,
                const std::optional<double>& b) {
  return a.has_value() == b.has_value() &&
         (!a || corvane::fuzz::SameBits(*a, *b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::size_t received = ReceivedCount(data[0]);
  ++data;
  --size;

  FrameBuffer buffer{};
  const std::size_t taken = size < buffer.size() ? size : buffer.size();
  std::memcpy(buffer.data(), data, taken);
  data += taken;
  size -= taken;

  const std::optional<double> weight =
      corvane::driver::ParseFrame(buffer, received);

  if (received < 10) {
    corvane::fuzz::Check(!weight,
                         "a read shorter than one frame gave a weight");
  }
  if (weight) {
    corvane::fuzz::Check(std::isfinite(*weight), "the weight is not finite");
    // 24 digits at most follow a tag in one read.
    corvane::fuzz::Check(std::fabs(*weight) < 1e25,
                         "the weight exceeds the digits a read holds");
  }

  const std::size_t valid = received < buffer.size() ? received : buffer.size();
  corvane::fuzz::Check(
      SameResult(weight, corvane::fuzz::ReferenceWeight(buffer.data(), valid)),
      "the weight differs from the documented rules");

  // Bytes a short read left behind never count: replace them all and the
  // answer must stay the same.
  FrameBuffer stale = buffer;
  for (std::size_t i = valid; i < stale.size(); ++i) {
    const std::size_t from = i - valid;
    stale[i] = from < size ? data[from] : static_cast<std::uint8_t>(~stale[i]);
  }
  corvane::fuzz::Check(
      SameResult(weight, corvane::driver::ParseFrame(stale, received)),
      "bytes beyond the received count changed the weight");
  return 0;
}
