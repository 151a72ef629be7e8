/*
 * Estimates what long repeating frames cost a weighing by replaying the driver's reads over one
 * period of the line. LongFrameMisses decides whether the question arises, EstimateReadMisses
 * tries each byte of the period as a starting point with equal weight, and MissCostMs turns missed
 * reads into time. Frames are judged by the driver's FindFrame and constants, so the estimate
 * follows changes there.
 */
#include "tools/scale-probe/read_misses.h"

#include <cstddef>
#include <cstdint>

#include "driver/frame_parser.h"
#include "driver/weighing_loop.h"
#include "platform/line_settings.h"

namespace corvane::tools::scale_probe {

// The wire time assumes default line settings: at 960 bytes a second, for example, 26 bytes take
// about 27 ms.
double MissCostMs() {
  return static_cast<double>(corvane::driver::kNoFramePauseMs) +
         static_cast<double>(corvane::driver::kFrameReadSize) * 1000.0 /
             corvane::platform::BytesPerSecond(
                 corvane::platform::LineSettings{});
}

ReadMisses EstimateReadMisses(const std::vector<unsigned char>& period) {
  ReadMisses result;
  const std::size_t length = period.size();
  // Keeps the remainder and the divisions below from using a length of 0; all shares stay 0.
  if (length == 0) {
    return result;
  }
  std::size_t firstReadMisses = 0;
  std::size_t failedWeighings = 0;
  std::size_t missedReads = 0;
  for (std::size_t start = 0; start < length; ++start) {
    bool found = false;
    for (int attempt = 0; attempt < corvane::driver::kWeightAttempts && !found;
         ++attempt) {
      // With a 20-byte period and start 5, the second read begins at 31, which is byte 11 of the
      // period.
      const std::size_t readStart = start + static_cast<std::size_t>(attempt) *
                                                corvane::driver::kFrameReadSize;
      corvane::driver::FrameBuffer buffer{};
      for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = period[(readStart + i) % length];
      }
      found = corvane::driver::FindFrame(buffer, buffer.size()).has_value();
      if (!found) {
        ++missedReads;
        if (attempt == 0) {
          ++firstReadMisses;
        }
      }
    }
    if (!found) {
      ++failedWeighings;
    }
  }
  const auto starts = static_cast<double>(length);
  result.missShare = static_cast<double>(firstReadMisses) / starts;
  result.failShare = static_cast<double>(failedWeighings) / starts;
  // Ten missed reads over 20 starts make a mean of half a miss per weighing.
  result.extraMs = static_cast<double>(missedReads) / starts * MissCostMs();
  return result;
}

std::optional<ReadMisses> LongFrameMisses(const LineSummary& heard) {
  const std::optional<std::uint64_t> length = heard.TypicalLength();
  if (!length || *length <= corvane::driver::kLongestFrameAlwaysCaught) {
    return std::nullopt;
  }
  return EstimateReadMisses(heard.TypicalPeriod());
}

}  // namespace corvane::tools::scale_probe
