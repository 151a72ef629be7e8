// The "=" frames of XK3190-type indicators: "=" and eight characters, back
// to back without a line end. Most send the characters least significant
// first ("=000.3000" is 3.000, "=00.1000-" is -1.00); some in reading order
// ("=0003.000", "=-0001.00"). No unit: kilograms.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "driver/dialects/bytewise_parser.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/text_fields.h"

namespace corvane::driver::dialects {
namespace {

constexpr unsigned char kStart = '=';
constexpr std::size_t kFieldSize = 8;

bool IsFieldByte(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || byte == '.' || byte == '-' ||
         byte == '+' || byte == ' ';
}

class Xk3190Parser final : public BytewiseParser {
 public:
  explicit Xk3190Parser(bool reversed) : reversed_(reversed) {}

 private:
  void Take(unsigned char byte, std::vector<Reading>& readings) override {
    if (byte == kStart || IsGarbledFraming(byte, kStart)) {
      // A frame cut short by the next one is dropped, unless it was
      // garbled: then it counts as such.
      if (collecting_ && garbled_frame_) {
        CountGarbled();
      }
      collecting_ = true;
      taken_ = 0;
      garbled_frame_ = byte != kStart;
      return;
    }
    if (!collecting_) {
      return;
    }
    garbled_frame_ = garbled_frame_ || IsGarbledByte(byte);
    field_[taken_++] = byte;
    if (taken_ < kFieldSize) {
      return;
    }
    collecting_ = false;
    if (garbled_frame_) {
      CountGarbled();
      return;
    }
    if (!std::all_of(field_.begin(), field_.end(), IsFieldByte)) {
      return;
    }
    std::string text(field_.begin(), field_.end());
    if (reversed_) {
      std::reverse(text.begin(), text.end());
    }
    const std::optional<TextNumber> number = NumberAt(text, 0, ".");
    if (!number || SkipSpaces(text, number->end) != text.size()) {
      return;
    }
    readings.push_back(ValueReading(text, *number, WeightUnit::kKilogram));
  }

  bool reversed_;
  std::array<unsigned char, kFieldSize> field_{};
  std::size_t taken_ = 0;
  bool collecting_ = false;
  bool garbled_frame_ = false;
};

}  // namespace

std::unique_ptr<DialectParser> MakeXk3190ReversedParser() {
  return std::make_unique<Xk3190Parser>(true);
}

std::unique_ptr<DialectParser> MakeXk3190Parser() {
  return std::make_unique<Xk3190Parser>(false);
}

}  // namespace corvane::driver::dialects
