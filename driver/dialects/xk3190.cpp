// The "=" frames of XK3190-type indicators: "=" and exactly eight
// characters, back to back without a line end, so a frame is whole only
// when the next "=" follows its eighth character. Most send the
// characters least significant first ("=000.3000" is 3.000, "=00.1000-"
// is -1.00); some in reading order ("=0003.000", "=-0001.00"). Read in
// order, the characters are spaces and a sign, then digits with at most
// one point. No unit: kilograms.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "driver/dialects/bytewise_parser.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/text_fields.h"
#include "text/ascii.h"

namespace corvane::driver::dialects {
namespace {

constexpr unsigned char kMark = '=';
constexpr std::size_t kFieldSize = 8;

// The reading the eight characters make in reading order, or nullopt when
// they make none.
std::optional<Reading> FieldReading(const std::string& text) {
  std::size_t at = SkipSpaces(text, 0);
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    ++at;
  }
  bool digit = false;
  bool point = false;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text::IsAsciiDigit(text[i])) {
      digit = true;
    } else if (text[i] == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digit) {
    return std::nullopt;
  }
  const std::optional<TextNumber> number = NumberAt(text, 0, ".");
  return ValueReading(text, *number, WeightUnit::kKilogram);
}

class Xk3190Parser final : public BytewiseParser {
 public:
  explicit Xk3190Parser(bool reversed) : reversed_(reversed) {}

 private:
  void Take(unsigned char byte, std::vector<Reading>& readings) override {
    const bool mark = byte == kMark || IsGarbledFraming(byte, kMark);
    if (collecting_ && (mark || taken_ == kFieldSize)) {
      // The frame ends here: whole only when a mark follows its eighth
      // character.
      collecting_ = false;
      if (garbledFrame_) {
        CountGarbled();
      } else if (mark && taken_ == kFieldSize) {
        Evaluate(readings);
      }
    }
    if (mark) {
      collecting_ = true;
      taken_ = 0;
      garbledFrame_ = byte != kMark;
      return;
    }
    if (!collecting_) {
      return;
    }
    garbledFrame_ = garbledFrame_ || IsGarbledByte(byte);
    field_[taken_++] = byte;
  }

  void Evaluate(std::vector<Reading>& readings) const {
    std::string text(field_.begin(), field_.end());
    if (reversed_) {
      std::reverse(text.begin(), text.end());
    }
    if (std::optional<Reading> reading = FieldReading(text)) {
      reading->frame.assign(field_.begin(), field_.end());
      readings.push_back(std::move(*reading));
    }
  }

  bool reversed_;
  std::array<unsigned char, kFieldSize> field_{};
  std::size_t taken_ = 0;
  bool collecting_ = false;
  bool garbledFrame_ = false;
};

}  // namespace

std::unique_ptr<DialectParser> MakeXk3190ReversedParser() {
  return std::make_unique<Xk3190Parser>(true);
}

std::unique_ptr<DialectParser> MakeXk3190Parser() {
  return std::make_unique<Xk3190Parser>(false);
}

}  // namespace corvane::driver::dialects
