// The driver's own frame family ("ww0012.345kg") found anywhere in a
// stream, for listeners that are not held to the weighing's 26-byte reads.
// The frame rules are FindFrame's (driver/frame_parser.h).
#include <cstddef>
#include <vector>

#include "driver/dialects/parsers.h"
#include "driver/frame_parser.h"

namespace corvane::driver::dialects {
namespace {

// Past this many bytes from a tag a frame is not going to end: the tag is
// dropped and the search goes on after it.
constexpr std::size_t kLongestFrame = 64;

class CorvaneParser final : public DialectParser {
 public:
  void Feed(const unsigned char* bytes, std::size_t count,
            std::vector<Reading>& readings) override {
    for (std::size_t i = 0; i < count; ++i) {
      pending_.push_back(bytes[i]);
      Drain(readings);
    }
  }

  std::size_t GarbledFrames() const noexcept override { return garbled_; }

 private:
  // Drops what cannot start a tag, then decides the frame at the front as
  // soon as its bytes allow.
  void Drain(std::vector<Reading>& readings) {
    for (;;) {
      std::size_t tag = 0;
      while (tag < pending_.size() &&
             !(pending_[tag] == 'w' &&
               (tag + 1 == pending_.size() ||
                IsFrameTag(pending_[tag], pending_[tag + 1])))) {
        ++tag;
      }
      Drop(tag);
      if (pending_.size() < kFrameTagSize) {
        return;
      }
      const std::size_t count =
          pending_.size() < kLongestFrame ? pending_.size() : kLongestFrame;
      const ScannedFrame scan =
          ScanFrameAt(pending_.data(), count, FrameEnd::kMoreMayFollow);
      switch (scan.result) {
        case FrameScanResult::kFrame: {
          Reading reading;
          reading.value = scan.value;
          reading.unit = scan.unit;
          const auto value = pending_.begin() + kFrameTagSize;
          reading.text.assign(
              value, value + static_cast<std::ptrdiff_t>(scan.valueSize));
          readings.push_back(std::move(reading));
          Drop(scan.length);
          break;
        }
        case FrameScanResult::kGarbled:
          ++garbled_;
          Drop(kFrameTagSize);
          break;
        case FrameScanResult::kCutOff:
          if (pending_.size() < kLongestFrame) {
            return;
          }
          Drop(kFrameTagSize);
          break;
      }
    }
  }

  void Drop(std::size_t count) {
    pending_.erase(pending_.begin(),
                   pending_.begin() + static_cast<std::ptrdiff_t>(count));
  }

  std::vector<unsigned char> pending_;
  std::size_t garbled_ = 0;
};

}  // namespace

std::unique_ptr<DialectParser> MakeCorvaneParser() {
  return std::make_unique<CorvaneParser>();
}

}  // namespace corvane::driver::dialects
