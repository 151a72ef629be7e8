#include "driver/frame_parser.h"

namespace corvane::driver {
namespace {

double Digit(unsigned char c) {
  return c >= '0' && c <= '9' ? static_cast<double>(c - '0') : 0.0;
}

}  // namespace

bool IsFrameTag(unsigned char first, unsigned char second) noexcept {
  return first == 'w' && (second == 'w' || second == 'n' || second == 't');
}

// The additions run in exactly this order, each rounded on its own, and the
// fractional digits are divided rather than multiplied by tenths: readings
// such as 1.7009999999999998 for "0001.701" depend on it.
double ValueFieldWeight(const unsigned char* field) noexcept {
  const unsigned char* c = field;
  if (c[4] == '.') {
    double weight = 100.0 * Digit(c[1]) + 1000.0 * Digit(c[0]);
    weight += 10.0 * Digit(c[2]);
    weight += Digit(c[3]);
    weight += Digit(c[5]) / 10.0;
    weight += Digit(c[6]) / 100.0;
    weight += Digit(c[7]) / 1000.0;
    return weight;
  }
  double weight = 1000000.0 * Digit(c[1]) + 10000000.0 * Digit(c[0]);
  weight += 100000.0 * Digit(c[2]);
  weight += 10000.0 * Digit(c[3]);
  weight += 1000.0 * Digit(c[4]);
  weight += 100.0 * Digit(c[5]);
  weight += 10.0 * Digit(c[6]);
  weight += Digit(c[7]);
  return weight;
}

std::optional<FoundFrame> FindFrame(const FrameBuffer& buffer,
                                    std::size_t received) noexcept {
  const std::size_t valid = received < buffer.size() ? received : buffer.size();
  // Stopping at the last position whose frame was received whole is the same
  // as finding the first tag and then checking it: no later tag could be
  // whole when an earlier one is not.
  for (std::size_t at = 0; at <= kLastTagPosition && at + kFrameSize <= valid;
       ++at) {
    if (IsFrameTag(buffer[at], buffer[at + 1])) {
      return FoundFrame{at, ValueFieldWeight(&buffer[at + kFrameTagSize])};
    }
  }
  return std::nullopt;
}

std::optional<double> ParseFrame(const FrameBuffer& buffer,
                                 std::size_t received) noexcept {
  const std::optional<FoundFrame> frame = FindFrame(buffer, received);
  if (!frame) {
    return std::nullopt;
  }
  return frame->weight;
}

}  // namespace corvane::driver
