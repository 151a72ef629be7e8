// Toledo-style continuous output: STX, status bytes A, B and C, six weight
// digits, six tare digits, CR, and perhaps a checksum byte, which is passed
// over. The digits carry no point and no sign; the status bytes say where
// the point stands, the sign, the range, motion, gross or net, and the
// unit.
#include <array>
#include <string>
#include <vector>

#include "driver/decimal_value.h"
#include "driver/dialects/bytewise_parser.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/text_fields.h"

namespace corvane::driver::dialects {
namespace {

constexpr std::size_t kStatusBytes = 3;
constexpr std::size_t kDigits = 6;
// Status bytes, weight, tare and CR: the bytes after STX.
constexpr std::size_t kFrameBody = kStatusBytes + 2 * kDigits + 1;

constexpr unsigned char kBitNet = 0x01;
constexpr unsigned char kBitNegative = 0x02;
constexpr unsigned char kBitOutOfRange = 0x04;
constexpr unsigned char kBitMotion = 0x08;
constexpr unsigned char kBitKilograms = 0x10;

// Status bytes always have bit 5 set, so none of them is a control byte.
bool IsStatusByte(unsigned char byte) { return byte >= 0x20 && byte <= 0x7F; }

bool IsDigitOrSpace(unsigned char byte) {
  return byte == ' ' || (byte >= '0' && byte <= '9');
}

// The weight digits as a display shows them: leading zeros and spaces
// gone, the point where status A puts it (code 0 and 1 append zeros).
std::string ValueText(const unsigned char* digits, unsigned pointCode) {
  std::string shown;
  for (std::size_t i = 0; i < kDigits; ++i) {
    shown.push_back(digits[i] == ' ' ? '0' : static_cast<char>(digits[i]));
  }
  if (pointCode == 0) {
    shown += "00";
  } else if (pointCode == 1) {
    shown += "0";
  }
  const std::size_t decimals = pointCode > 2 ? pointCode - 2 : 0;
  const std::size_t wholeDigits = shown.size() - decimals;
  std::string whole = shown.substr(0, wholeDigits);
  const std::size_t firstNonZero = whole.find_first_not_of('0');
  whole = firstNonZero == std::string::npos ? "0" : whole.substr(firstNonZero);
  return decimals == 0 ? whole : whole + "." + shown.substr(wholeDigits);
}

class ToledoParser final : public BytewiseParser {
 private:
  void Take(unsigned char byte, std::vector<Reading>& readings) override {
    const bool start = byte == kStx || IsGarbledFraming(byte, kStx);
    // STX never stands among the status bytes and digits: a frame starts
    // over there (after a lost byte, or a checksum that happened to be STX).
    if (start && (!collecting_ || taken_ < kFrameBody - 1)) {
      collecting_ = true;
      taken_ = 0;
      garbled_frame_ = byte != kStx;
      return;
    }
    if (!collecting_) {
      return;  // the checksum, or bytes before the first frame
    }
    body_[taken_++] = byte;
    if (taken_ < kFrameBody) {
      return;
    }
    collecting_ = false;
    Evaluate(readings);
  }

  void Evaluate(std::vector<Reading>& readings) {
    bool garbled =
        garbled_frame_ || IsGarbledFraming(body_[kFrameBody - 1], kCr);
    bool wellFormed = body_[kFrameBody - 1] == kCr;
    for (std::size_t i = 0; i < kStatusBytes; ++i) {
      garbled = garbled || !IsStatusByte(body_[i]);
    }
    for (std::size_t i = kStatusBytes; i < kFrameBody - 1; ++i) {
      garbled = garbled || IsGarbledByte(body_[i]);
      wellFormed = wellFormed && IsDigitOrSpace(body_[i]);
    }
    if (garbled) {
      CountGarbled();
      return;
    }
    if (!wellFormed) {
      return;
    }
    const unsigned char statusA = body_[0];
    const unsigned char statusB = body_[1];
    const unsigned char unitCode = body_[2] & 0x07;
    if (unitCode > 1) {
      return;  // a unit other than grams or the one status B names
    }
    const bool negative = (statusB & kBitNegative) != 0;
    Reading reading;
    const std::string shown = ValueText(&body_[kStatusBytes], statusA & 0x07U);
    const double magnitude = DecimalMagnitude(shown);
    reading.value = negative && magnitude != 0.0 ? -magnitude : magnitude;
    reading.text = negative ? "-" + shown : shown;
    if (unitCode == 1) {
      reading.unit = WeightUnit::kGram;
    } else {
      reading.unit = (statusB & kBitKilograms) != 0 ? WeightUnit::kKilogram
                                                    : WeightUnit::kPound;
    }
    reading.settled = (statusB & kBitMotion) == 0;
    reading.net = (statusB & kBitNet) != 0;
    if ((statusB & kBitOutOfRange) != 0) {
      reading.range =
          negative ? ScaleRange::kUnderRange : ScaleRange::kOverload;
    }
    readings.push_back(std::move(reading));
  }

  std::array<unsigned char, kFrameBody> body_{};
  std::size_t taken_ = 0;
  bool collecting_ = false;
  bool garbled_frame_ = false;
};

}  // namespace

std::unique_ptr<DialectParser> MakeToledoParser() {
  return std::make_unique<ToledoParser>();
}

}  // namespace corvane::driver::dialects
