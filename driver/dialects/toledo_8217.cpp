// The reply to "W": STX, the weight as the scale prints it (digits and at
// most one point, at most kLongestWeight characters), CR when the scale is
// settled and in range; otherwise STX, "?", a status byte, CR. Anything
// else is no reply. No unit: kilograms.
#include <string>
#include <vector>

#include "driver/dialects/bytewise_parser.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/polling.h"
#include "driver/dialects/text_fields.h"
#include "text/ascii.h"

namespace corvane::driver::dialects {
namespace {

// Six digits and the point: the widest display of these scales.
constexpr std::size_t kLongestWeight = 7;
constexpr unsigned char kStatusMark = '?';

constexpr unsigned char kBitMotion = 0x01;
constexpr unsigned char kBitOverCapacity = 0x02;
constexpr unsigned char kBitUnderZero = 0x04;
constexpr unsigned char kBitNet = 0x20;
constexpr unsigned char kBitBadCommand = 0x40;

Reading StatusOf(unsigned char status) {
  Reading reading = StatusReading();
  reading.settled = (status & kBitMotion) == 0;
  if ((status & kBitOverCapacity) != 0) {
    reading.range = ScaleRange::kOverload;
  } else if ((status & kBitUnderZero) != 0) {
    reading.range = ScaleRange::kUnderRange;
  }
  reading.net = (status & kBitNet) != 0;
  reading.commandRefused = (status & kBitBadCommand) != 0;
  reading.text = {static_cast<char>(kStatusMark), static_cast<char>(status)};
  return reading;
}

bool IsWeightByte(char c) { return text::IsAsciiDigit(c) || c == '.'; }

class Toledo8217Parser final : public BytewiseParser {
 private:
  bool IsStatusReply() const {
    return !reply_.empty() && reply_[0] == static_cast<char>(kStatusMark);
  }

  void Take(unsigned char byte, std::vector<Reading>& readings) override {
    // The status byte is any 7-bit value, STX and CR included.
    const bool statusByteDue =
        collecting_ && IsStatusReply() && reply_.size() == 1;
    if (statusByteDue) {
      garbledReply_ = garbledReply_ || byte > 0x7F;
      reply_.push_back(static_cast<char>(byte & 0x7F));
      return;
    }
    if (byte == kStx || IsGarbledFraming(byte, kStx)) {
      if (collecting_ && garbledReply_) {
        CountGarbled();
      }
      collecting_ = true;
      reply_.clear();
      garbledReply_ = byte != kStx;
      return;
    }
    if (!collecting_) {
      return;
    }
    if (byte == kCr || IsGarbledFraming(byte, kCr)) {
      collecting_ = false;
      if (garbledReply_ || byte != kCr) {
        CountGarbled();
        return;
      }
      Evaluate(readings);
      return;
    }
    garbledReply_ = garbledReply_ || IsGarbledByte(byte);
    const std::size_t longest = IsStatusReply() ? 2 : kLongestWeight;
    if (reply_.size() == longest) {
      collecting_ = false;  // no CR where it belongs: wait for the next STX
      if (garbledReply_) {
        CountGarbled();
      }
      return;
    }
    reply_.push_back(static_cast<char>(byte));
  }

  void Evaluate(std::vector<Reading>& readings) const {
    if (IsStatusReply()) {
      if (reply_.size() == 2) {
        Reading status = StatusOf(static_cast<unsigned char>(reply_[1]));
        status.frame = reply_;
        readings.push_back(std::move(status));
      }
      return;
    }
    std::size_t points = 0;
    std::size_t digits = 0;
    for (const char c : reply_) {
      if (!IsWeightByte(c)) {
        return;
      }
      (c == '.' ? points : digits) += 1;
    }
    if (digits == 0 || points > 1) {
      return;
    }
    const std::optional<TextNumber> number = NumberAt(reply_, 0, ".");
    Reading reading = ValueReading(reply_, *number, WeightUnit::kKilogram);
    reading.frame = reply_;
    readings.push_back(std::move(reading));
  }

  std::string reply_;  // the bytes after STX, CR not included
  bool collecting_ = false;
  bool garbledReply_ = false;
};

}  // namespace

std::unique_ptr<DialectParser> MakeToledo8217Parser() {
  return std::make_unique<Toledo8217Parser>();
}

std::unique_ptr<Exchange> MakeToledo8217Exchange(
    const ExchangeOptions& options) {
  return std::make_unique<RequestReplyExchange>("W", MakeToledo8217Parser(),
                                                options.times);
}

}  // namespace corvane::driver::dialects
