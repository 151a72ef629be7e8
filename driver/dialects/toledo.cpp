// Toledo-style continuous output: STX, status bytes A, B and C, six weight
// digits, six tare digits, CR, and on scales set to send it a checksum byte:
// the two's complement of the seven-bit sum of every byte from STX to CR,
// so that all of them and the checksum sum to 0 in seven bits. The digits
// carry no point and no sign; the status bytes say where the point stands,
// the sign, the range, motion, gross or net, and the unit. Blanks stand for
// zeros only to the left of a field's first digit.
//
// A frame whose checksum is right is read on its own; one whose next byte
// is STX (or LF) carries none and is read as such, to be confirmed by the
// next; one whose next byte is any other wrong checksum is garbled.
#include <array>
#include <string>
#include <vector>

#include "driver/dialects/bytewise_parser.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/text_fields.h"
#include "driver/readings/decimal_value.h"
#include "text/ascii.h"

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
// Set in every status byte, so that none is a control byte; bit 6 is clear
// in every one (in status B it would mean the scale is still powering up).
constexpr unsigned char kBitAlways = 0x20;
constexpr unsigned char kBitNever = 0x40;

bool IsStatusByte(unsigned char byte) {
  return (byte & (kBitAlways | kBitNever | 0x80)) == kBitAlways;
}

// Blanks, then digits to the end of the field; at least one digit unless
// `blankMayStandForZero`.
bool IsDigitField(const unsigned char* field, bool blankMayStandForZero) {
  std::size_t at = 0;
  while (at < kDigits && field[at] == ' ') {
    ++at;
  }
  if (at == kDigits) {
    return blankMayStandForZero;
  }
  for (; at < kDigits; ++at) {
    if (!text::IsAsciiDigit(field[at])) {
      return false;
    }
  }
  return true;
}

// The weight digits as a display shows them: leading zeros and blanks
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
 public:
  void Quiet(std::vector<Reading>& readings) override {
    // No checksum came after the CR: the frame carries none.
    if (state_ == State::kChecksumDue) {
      state_ = State::kIdle;
      Evaluate(false, readings);
    }
  }

 private:
  enum class State { kIdle, kBody, kChecksumDue };

  void Take(unsigned char byte, std::vector<Reading>& readings) override {
    const bool start = byte == kStx || IsGarbledFraming(byte, kStx);
    if (state_ == State::kChecksumDue) {
      state_ = State::kIdle;
      if (start || byte == '\n') {
        Evaluate(false, readings);
      } else if (((sum_ + byte) & 0x7F) == 0) {
        Evaluate(true, readings);
        return;
      } else {
        CountGarbled();
        return;
      }
    }
    // STX never stands among the status bytes and digits: a frame starts
    // over there (after a lost byte, or a checksum that happened to be
    // STX).
    if (start) {
      state_ = State::kBody;
      taken_ = 0;
      sum_ = kStx;
      garbledFrame_ = byte != kStx;
      return;
    }
    if (state_ != State::kBody) {
      return;  // bytes before the first frame
    }
    body_[taken_++] = byte;
    sum_ += byte;
    if (taken_ < kFrameBody) {
      return;
    }
    state_ = State::kIdle;
    if (Garbled()) {
      CountGarbled();
      return;
    }
    if (WellFormed()) {
      state_ = State::kChecksumDue;
    }
  }

  bool Garbled() const {
    bool garbled =
        garbledFrame_ || IsGarbledFraming(body_[kFrameBody - 1], kCr);
    for (std::size_t i = 0; i < kStatusBytes; ++i) {
      garbled = garbled || body_[i] < 0x20 || body_[i] > 0x7F;
    }
    for (std::size_t i = kStatusBytes; i < kFrameBody - 1; ++i) {
      garbled = garbled || IsGarbledByte(body_[i]);
    }
    return garbled;
  }

  bool WellFormed() const {
    for (std::size_t i = 0; i < kStatusBytes; ++i) {
      if (!IsStatusByte(body_[i])) {
        return false;
      }
    }
    return body_[kFrameBody - 1] == kCr &&
           IsDigitField(&body_[kStatusBytes], false) &&
           IsDigitField(&body_[kStatusBytes + kDigits], true);
  }

  void Evaluate(bool checked, std::vector<Reading>& readings) const {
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
    reading.checked = checked;
    if (!checked) {
      reading.frame.assign(body_.begin(), body_.end());
    }
    readings.push_back(std::move(reading));
  }

  std::array<unsigned char, kFrameBody> body_{};
  std::size_t taken_ = 0;
  unsigned sum_ = 0;  // of STX and the body so far
  State state_ = State::kIdle;
  bool garbledFrame_ = false;
};

}  // namespace

std::unique_ptr<DialectParser> MakeToledoParser() {
  return std::make_unique<ToledoParser>();
}

}  // namespace corvane::driver::dialects
