// CAS's ENQ/ACK protocol: the host sends ENQ and the scale answers ACK
// when it can be asked (NAK: ask again); the host sends DC1 and the scale
// answers SOH, STX, a status (S settled, U unsettled), a sign (space, "-",
// or F for overload), six characters of weight with its point ("12.345",
// " 1.234"), two of unit ("kg", "lb", " g", either case), the BCC (the XOR
// of every byte from the status to the unit), ETX and EOT.
#include <array>
#include <string>
#include <vector>

#include "driver/dialects/bytewise_parser.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/polling.h"
#include "driver/dialects/text_fields.h"
#include "text/ascii.h"

namespace corvane::driver::dialects {
namespace {

constexpr unsigned char kSoh = 0x01;
constexpr unsigned char kEtx = 0x03;
constexpr unsigned char kEot = 0x04;
constexpr unsigned char kDc1 = 0x11;

constexpr std::size_t kWeightSize = 6;
// Status, sign, weight, unit: the bytes the BCC covers.
constexpr std::size_t kCoveredSize = 2 + kWeightSize + 2;
// After SOH STX: the covered bytes, BCC, ETX, EOT.
constexpr std::size_t kBodySize = kCoveredSize + 3;

// Blanks, then digits with one point, filling the six characters.
bool IsWeightField(const std::string& field) {
  std::size_t at = SkipSpaces(field, 0);
  bool digit = false;
  bool point = false;
  for (; at < field.size(); ++at) {
    if (text::IsAsciiDigit(field[at])) {
      digit = true;
    } else if (field[at] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

std::optional<WeightUnit> CasUnit(const std::string& unit) {
  const std::size_t from = unit[0] == ' ' ? 1 : 0;
  return UnitFromWord(std::string_view(unit).substr(from));
}

class CasParser final : public BytewiseParser {
 private:
  void Take(unsigned char byte, std::vector<Reading>& readings) override {
    if (!collecting_) {
      // SOH then STX begin a frame.
      if (sohSeen_ && byte == kStx) {
        collecting_ = true;
        taken_ = 0;
      }
      sohSeen_ = byte == kSoh;
      return;
    }
    body_[taken_++] = byte;
    if (taken_ < kBodySize) {
      return;
    }
    collecting_ = false;
    sohSeen_ = false;
    Evaluate(readings);
  }

  void Evaluate(std::vector<Reading>& readings) {
    unsigned char bcc = 0;
    bool garbled = false;
    for (std::size_t i = 0; i < kCoveredSize; ++i) {
      bcc ^= body_[i];
      garbled = garbled || IsGarbledByte(body_[i]);
    }
    if (body_[kCoveredSize + 1] != kEtx || body_[kCoveredSize + 2] != kEot) {
      return;
    }
    if (garbled || bcc != body_[kCoveredSize]) {
      CountGarbled();
      return;
    }
    const char status = static_cast<char>(body_[0]);
    const char sign = static_cast<char>(body_[1]);
    const std::string field(reinterpret_cast<const char*>(&body_[2]),
                            kWeightSize);
    const std::string unitText(reinterpret_cast<const char*>(&body_[8]), 2);
    const std::optional<WeightUnit> unit = CasUnit(unitText);
    if ((status != 'S' && status != 'U') ||
        (sign != ' ' && sign != '-' && sign != 'F') || !unit) {
      return;
    }
    Reading reading;
    if (sign == 'F') {
      reading.hasValue = false;
      reading.range = ScaleRange::kOverload;
      reading.text = std::string(1, sign) + field;
    } else {
      if (!IsWeightField(field)) {
        return;
      }
      const std::optional<TextNumber> number = NumberAt(field, 0, ".");
      reading = ValueReading(field, *number, *unit);
      if (sign == '-' && reading.value != 0.0) {
        reading.value = -reading.value;
        reading.text = "-" + reading.text;
      }
    }
    reading.settled = status == 'S';
    reading.checked = true;
    readings.push_back(std::move(reading));
  }

  std::array<unsigned char, kBodySize> body_{};
  std::size_t taken_ = 0;
  bool collecting_ = false;
  bool sohSeen_ = false;
};

// ENQ, ACK, DC1, the frame; then ENQ again.
class CasExchange final : public BytewiseExchange {
 public:
  explicit CasExchange(const ExchangeOptions& options)
      : BytewiseExchange(options.times) {}

  std::optional<ExchangeStep> TakeByte(
      unsigned char byte, bool more, std::uint64_t nowMs,
      std::vector<Reading>& readings) override {
    if (!frameAsked_) {
      if (byte == kAck) {
        frameAsked_ = true;
        return Continue(nowMs, std::string(1, static_cast<char>(kDc1)));
      }
      // NAK: the scale cannot be asked now. It counts as a busy reply,
      // so a scale that never becomes ready ends the weighing at the
      // settle limit rather than after hundreds of NAKs.
      if (byte == kNak) {
        Reading notReady;
        notReady.hasValue = false;
        notReady.busy = true;
        notReady.text = std::string(1, static_cast<char>(kNak));
        return Answered(nowMs, readings, notReady, more);
      }
      return std::nullopt;
    }
    std::vector<Reading> replies;
    frames_.Feed(&byte, 1, replies);
    if (!replies.empty()) {
      return Answered(nowMs, readings, std::move(replies.front()), more);
    }
    return std::nullopt;
  }

  std::size_t GarbledFrames() const noexcept override {
    return frames_.GarbledFrames();
  }

 private:
  std::string Request() override {
    frameAsked_ = false;
    return {static_cast<char>(kEnq)};
  }

  CasParser frames_;
  // Whether the scale acknowledged this request's ENQ and was sent DC1.
  bool frameAsked_ = false;
};

}  // namespace

std::unique_ptr<DialectParser> MakeCasParser() {
  return std::make_unique<CasParser>();
}

std::unique_ptr<Exchange> MakeCasExchange(const ExchangeOptions& options) {
  return std::make_unique<CasExchange>(options);
}

}  // namespace corvane::driver::dialects
