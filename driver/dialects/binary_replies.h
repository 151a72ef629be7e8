// What the binary counter scales' frames share (Massa-K, Shtrih POS2): a
// command byte and its data, little-endian numbers read from the data, the
// reading that carries the scale's own error, and the listener that hears
// the replies a frame reader finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/dialects/parser.h"

namespace corvane::driver::dialects {

// One frame's command and data, without the framing and the check.
struct CommandFrame {
  unsigned char command = 0;
  std::string data;
};

inline unsigned ByteAt(const std::string& bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}

// The signed 32-bit number whose lowest byte is at `at`.
inline std::int32_t Int32At(const std::string& bytes, std::size_t at) {
  const std::uint32_t bits = ByteAt(bytes, at) | (ByteAt(bytes, at + 1) << 8U) |
                             (ByteAt(bytes, at + 2) << 16U) |
                             (ByteAt(bytes, at + 3) << 24U);
  return static_cast<std::int32_t>(bits);
}

// A reply in which the scale reports an error in `words`: no weight, and
// the weighing ends with those words.
inline Reading ScaleErrorReading(std::string words) {
  Reading reading;
  reading.hasValue = false;
  reading.checked = true;
  reading.scaleError = std::move(words);
  reading.text = "error";
  return reading;
}

// What a listener hears of a scale that is asked by others: the readings
// `kRead` finds in the replies that `Frames` (Feed, BadFrames) gathers.
template <typename Frames, std::optional<Reading> (*kRead)(const CommandFrame&)>
class ReplyListener final : public DialectParser {
 public:
  void Feed(const unsigned char* bytes, std::size_t count,
            std::vector<Reading>& readings) override {
    std::vector<CommandFrame> messages;
    frames_.Feed(bytes, count, messages);
    for (const CommandFrame& message : messages) {
      if (std::optional<Reading> reading = kRead(message)) {
        readings.push_back(std::move(*reading));
      }
    }
  }
  std::size_t GarbledFrames() const noexcept override {
    return frames_.BadFrames();
  }

 private:
  Frames frames_;
};

}  // namespace corvane::driver::dialects
