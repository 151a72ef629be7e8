// The reply to "W": STX, the weight (digits and "."), CR when the scale is
// settled and in range; otherwise STX, "?", a status byte, CR. No unit:
// kilograms.
#include <string>
#include <vector>

#include "driver/dialects/bytewise_parser.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/text_fields.h"

namespace corvane::driver::dialects {
namespace {

constexpr std::size_t kLongestWeight = 16;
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
  return reading;
}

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
      garbled_reply_ = garbled_reply_ || byte > 0x7F;
      reply_.push_back(static_cast<char>(byte & 0x7F));
      return;
    }
    if (byte == kStx || IsGarbledFraming(byte, kStx)) {
      if (collecting_ && garbled_reply_) {
        CountGarbled();
      }
      collecting_ = true;
      reply_.clear();
      garbled_reply_ = byte != kStx;
      return;
    }
    if (!collecting_) {
      return;
    }
    if (byte == kCr || IsGarbledFraming(byte, kCr)) {
      collecting_ = false;
      if (garbled_reply_ || byte != kCr) {
        CountGarbled();
        return;
      }
      Evaluate(readings);
      return;
    }
    garbled_reply_ = garbled_reply_ || IsGarbledByte(byte);
    const std::size_t longest = IsStatusReply() ? 2 : kLongestWeight;
    if (reply_.size() == longest) {
      collecting_ = false;  // no CR where it belongs: wait for the next STX
      if (garbled_reply_) {
        CountGarbled();
      }
      return;
    }
    reply_.push_back(static_cast<char>(byte));
  }

  void Evaluate(std::vector<Reading>& readings) const {
    if (IsStatusReply()) {
      if (reply_.size() == 2) {
        readings.push_back(StatusOf(static_cast<unsigned char>(reply_[1])));
      }
      return;
    }
    const std::optional<TextNumber> number = NumberAt(reply_, 0, ".");
    if (!number || SkipSpaces(reply_, number->end) != reply_.size()) {
      return;
    }
    readings.push_back(ValueReading(reply_, *number, WeightUnit::kKilogram));
  }

  std::string reply_;  // the bytes after STX, CR not included
  bool collecting_ = false;
  bool garbled_reply_ = false;
};

}  // namespace

std::unique_ptr<DialectParser> MakeToledo8217Parser() {
  return std::make_unique<Toledo8217Parser>();
}

}  // namespace corvane::driver::dialects
