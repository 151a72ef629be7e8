// The driver's own frames ("ww0012.345kg" CR LF) in a stream, by the
// family's grammar (driver/dialects/corvane_frame.h).
#include <cstddef>
#include <vector>

#include "driver/dialects/corvane_frame.h"
#include "driver/dialects/parsers.h"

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
  // soon as its bytes allow. A frame that breaks the grammar gives up only
  // its first byte: a tag may stand inside it.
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
      if (pending_.size() < kTagSize) {
        return;
      }
      const CorvaneFrame frame =
          ReadCorvaneFrame(pending_.data(), pending_.size());
      switch (frame.verdict) {
        case FrameVerdict::kFrame: {
          Reading reading;
          reading.value = frame.value;
          reading.unit = frame.unit;
          const auto value = pending_.begin() + kTagSize;
          reading.text.assign(
              value, value + static_cast<std::ptrdiff_t>(frame.valueSize));
          reading.frame.assign(
              pending_.begin(),
              pending_.begin() + static_cast<std::ptrdiff_t>(frame.length));
          readings.push_back(std::move(reading));
          Drop(frame.length);
          break;
        }
        case FrameVerdict::kGarbled:
          ++garbled_;
          Drop(1);
          break;
        case FrameVerdict::kNoFrame:
          Drop(1);
          break;
        case FrameVerdict::kIncomplete:
          if (pending_.size() < kLongestFrame) {
            return;
          }
          Drop(1);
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
