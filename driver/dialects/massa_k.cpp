/*
 * Turns a scale's binary frames into readings and builds the requests that fetch them. Bytes pass
 * through MassaKFrames, which cuts out frames whose check holds, then ReadMassaKReply, which picks
 * WeightReply or ErrorReply by command. The passive parser and the polling exchange share that
 * path. Only the exchange also acts on the newerSet flag, by changing the request it sends next.
 */
#include "driver/dialects/massa_k.h"

#include <cstdio>
#include <string>

#include "driver/dialects/binary_replies.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/polling.h"

namespace corvane::driver::dialects {
namespace {

// Not null-terminated, so each string built from it is given kHeaderSize.
constexpr unsigned char kHeader[] = {0xF8, 0x55, 0xCE};
constexpr std::size_t kHeaderSize = sizeof kHeader;
constexpr std::size_t kLengthSize = 2;
constexpr std::size_t kCrcSize = 2;
// No reply of the protocol is near this long: a length above it is a
// garbled one.
constexpr std::size_t kLongestBody = 64;

// `divisions` of a division code's size, in kilograms (one division, so
// the result is the double nearest to the exact weight), and the weight as
// the scale's display shows it.
struct Weight {
  double kilograms;
  // Keeps the trailing zeros that the number loses: 1500 divisions of code 1 are 1.5 in
  // `kilograms` and "1.500" here.
  std::string text;
};

// The code sets the number of decimals, 4 - code. For divisions -5 and code 1 that is 3: "5" is
// padded to "0005", the point makes it "0.005" and the sign goes on last. Code 4 leaves a whole
// number without a point.
std::optional<Weight> WeightOf(std::int32_t divisions, unsigned code) {
  constexpr unsigned kLargestCode = 4;  // 1 kg; 0 is 0.1 g
  if (code > kLargestCode) {
    return std::nullopt;
  }
  const unsigned places = kLargestCode - code;
  // Powers of ten this small are exact in a double, so the single division below is the only
  // rounding.
  double divisor = 1.0;
  for (unsigned i = 0; i < places; ++i) {
    divisor *= 10.0;
  }
  const bool negative = divisions < 0;
  // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  std::string digits = std::to_string(
      negative ? -static_cast<std::int64_t>(divisions) : divisions);
  if (places > 0) {
    // Pads until one digit is left before the point, so a weight under a kilogram starts with
    // "0.".
    if (digits.size() <= places) {
      digits.insert(0, places + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - places, 1, '.');
  }
  return Weight{static_cast<double>(divisions) / divisor,
                (negative ? "-" : "") + digits};
}

std::string Hex(unsigned value) {
  char text[8];
  // The mask keeps the output to two digits and the terminator, well within `text`.
  std::snprintf(text, sizeof text, "%02X", value & 0xFFU);
  return text;
}

// Error 08 is the overload every dialect reports with code 12; the others
// end the weighing with the scale's own words.
Reading ErrorReply(unsigned code) {
  const std::string error = "(error " + Hex(code) + ")";
  switch (code) {
    case 0x08: {
      Reading overload;
      // An overload carries no weight, so the exchange treats it as unsettled and asks again after
      // a pause.
      overload.hasValue = false;
      overload.checked = true;
      overload.range = ScaleRange::kOverload;
      overload.text = "error 08";
      return overload;
    }
    case 0x09:
      return ScaleErrorReading("the scale is not in weighing mode " + error +
                               ": switch it to weighing");
    case 0x0A:
      return ScaleErrorReading("the scale reports an input error " + error);
    case 0x17:
      return ScaleErrorReading("the scale has no weighing module " + error +
                               ": it needs service");
    case 0x18:
      return ScaleErrorReading(
          "the scale had a load on its platform when it "
          "was switched on " +
          error + ": take the load off and switch it on again");
    case 0x19:
      return ScaleErrorReading("the scale reports a fault " + error +
                               ": it needs service");
    case kMassaKUnsupportedCommand:
      return ScaleErrorReading("the scale does not know the weight request " +
                               error + ": is it set to this dialect?");
    default:
      return ScaleErrorReading("the scale reports error " + Hex(code));
  }
}

// A weight reply: weight, division code and stable, then for the classic
// set net and zero (and perhaps the tare), which the newer set's reply may
// carry or not.
std::optional<Reading> WeightReply(const CommandFrame& message) {
  const std::string& data = message.data;
  const bool classic = message.command == kMassaKWeightReply;
  // Four bytes of weight, then one each for division code, stable, net and zero make 8; a
  // four-byte tare makes 12. The newer set needs only the first 6. This check must come before the
  // fields are read by position.
  const bool sized =
      classic ? data.size() == 8 || data.size() == 12 : data.size() >= 6;
  if (!sized) {
    return std::nullopt;
  }
  const std::optional<Weight> weight =
      WeightOf(Int32At(data, 0), ByteAt(data, 4));
  const unsigned stable = ByteAt(data, 5);
  // A flag other than 0 or 1, or an unknown division code, makes the whole reply no reading, even
  // though its CRC held.
  if (!weight || stable > 1 || (classic && ByteAt(data, 6) > 1)) {
    return std::nullopt;
  }
  Reading reading;
  reading.value = weight->kilograms;
  reading.text = weight->text;
  reading.settled = stable == 1;
  // The newer set's reply is never marked net, whatever follows its stable byte.
  reading.net = classic && ByteAt(data, 6) == 1;
  // Frames get here only after their CRC matched; the mark makes PollingExchange hold the reading
  // through the quiet.
  reading.checked = true;
  return reading;
}

}  // namespace

// Each step reduces the high byte of the running value, then mixes in the next byte unreduced at
// the bottom. Bytes 01 02 therefore give 0x0102, and the polynomial first matters at the third
// byte. A stock CRC-16 routine that mixes the byte in at the top would not match.
std::uint16_t MassaKCrc(const unsigned char* bytes,
                        std::size_t count) noexcept {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t a = 0;
    std::uint32_t t = (crc >> 8U) << 8U;
    for (int bit = 0; bit < 8; ++bit) {
      a = (((t ^ a) & 0x8000U) != 0) ? (a << 1U) ^ 0x1021U : a << 1U;
      t <<= 1U;
    }
    // Bits shifted above the low 16 in `a` and `crc` are cut off here.
    crc = (a ^ (crc << 8U) ^ bytes[i]) & 0xFFFFU;
  }
  return static_cast<std::uint16_t>(crc);
}

// The length and the CRC both cover command and data only. Command 23 without data becomes F8 55
// CE 01 00 23 23 00.
std::string MassaKFrame(unsigned char command, std::string_view data) {
  std::string body(1, static_cast<char>(command));
  body += data;
  const std::uint16_t crc = MassaKCrc(
      reinterpret_cast<const unsigned char*>(body.data()), body.size());
  std::string frame(reinterpret_cast<const char*>(kHeader), kHeaderSize);
  frame += static_cast<char>(body.size() & 0xFF);
  frame += static_cast<char>((body.size() >> 8) & 0xFF);
  frame += body;
  frame += static_cast<char>(crc & 0xFF);
  frame += static_cast<char>(crc >> 8);
  return frame;
}

// Unfinished bytes stay in pending_ between calls. Each pass of the loop removes a frame or at
// least one byte, or returns to wait for more.
void MassaKFrames::Feed(const unsigned char* bytes, std::size_t count,
                        std::vector<CommandFrame>& messages) {
  pending_.append(reinterpret_cast<const char*>(bytes), count);
  for (;;) {
    const std::size_t header = pending_.find(
        std::string(reinterpret_cast<const char*>(kHeader), kHeaderSize));
    if (header == std::string::npos) {
      // Keep what may be the start of a header.
      const std::size_t keep =
          pending_.size() < kHeaderSize - 1 ? pending_.size() : kHeaderSize - 1;
      pending_.erase(0, pending_.size() - keep);
      return;
    }
    pending_.erase(0, header);
    if (pending_.size() < kHeaderSize + kLengthSize) {
      return;
    }
    const std::size_t length = ByteAt(pending_, kHeaderSize) |
                               (ByteAt(pending_, kHeaderSize + 1) << 8U);
    // Zero leaves no room for a command byte. Without the upper limit, a garbled length could keep
    // the search waiting for up to 65535 bytes.
    if (length == 0 || length > kLongestBody) {
      ++bad_;
      // Drops one byte rather than the claimed frame, so a real header inside the garbled stretch
      // is still found.
      pending_.erase(0, 1);
      continue;
    }
    const std::size_t whole = kHeaderSize + kLengthSize + length + kCrcSize;
    if (pending_.size() < whole) {
      return;
    }
    const auto* body = reinterpret_cast<const unsigned char*>(
        pending_.data() + kHeaderSize + kLengthSize);
    const unsigned sent =
        ByteAt(pending_, whole - 2) | (ByteAt(pending_, whole - 1) << 8U);
    if (MassaKCrc(body, length) != sent) {
      ++bad_;
      pending_.erase(0, 1);
      continue;
    }
    // `body` points into pending_, so the data is copied out before the erase below.
    messages.push_back(CommandFrame{
        body[0],
        std::string(reinterpret_cast<const char*>(body) + 1, length - 1)});
    pending_.erase(0, whole);
  }
}

MassaKReply ReadMassaKReply(const CommandFrame& message) {
  MassaKReply reply;
  switch (message.command) {
    case kMassaKWeightReply:
    case kMassaKNewerWeightReply:
      reply.reading = WeightReply(message);
      break;
    case kMassaKError:
      if (message.data.empty()) {
        break;
      }
      // Code 07 sets both the flag and an error reading; the caller decides which one counts.
      reply.newerSet = ByteAt(message.data, 0) == kMassaKUnsupportedCommand;
      reply.reading = ErrorReply(ByteAt(message.data, 0));
      break;
    case kMassaKNewerRefusal:
      reply.reading =
          ScaleErrorReading("the scale refused the weight request (reply 14)");
      break;
    case kMassaKFrameRefusal:
      reply.reading = ScaleErrorReading(
          "the scale refused the request's frame (reply F0): is it set to "
          "this dialect?");
      break;
    default:
      break;
  }
  return reply;
}

namespace {

// Drops newerSet, which is of use only to a caller that can change its request.
std::optional<Reading> MassaKReading(const CommandFrame& message) {
  return ReadMassaKReply(message).reading;
}

// Asks in the classic command set, and in the newer one once the scale says
// it does not know the classic request.
class MassaKExchange final : public PollingExchange {
 public:
  explicit MassaKExchange(const ExchangeOptions& options)
      : PollingExchange(options.times) {}

  std::size_t GarbledFrames() const noexcept override {
    return frames_.BadFrames();
  }

 private:
  ExchangeStep Take(const unsigned char* bytes, std::size_t count,
                    std::uint64_t nowMs,
                    std::vector<Reading>& readings) override {
    std::vector<CommandFrame> messages;
    frames_.Feed(bytes, count, messages);
    for (std::size_t i = 0; i < messages.size(); ++i) {
      MassaKReply reply = ReadMassaKReply(messages[i]);
      // Frames that come while nothing is awaited, and those that carry no reading, are passed
      // over without touching the wake time.
      if (!AwaitingReply() || !reply.reading) {
        continue;
      }
      if (reply.newerSet && !newerSet_) {
        // Must be set before Ask, which calls Request to build the bytes. The first error 07 thus
        // leads to a new request at once and no reading; a later one is reported as an error.
        newerSet_ = true;
        return Ask(nowMs);
      }
      // Bytes left in the buffer count as well as whole frames: even one stray byte after the
      // reply makes Answered drop a checked reading.
      const bool more = i + 1 < messages.size() || frames_.Buffered() != 0;
      return Answered(nowMs, readings, std::move(*reply.reading), more);
    }
    return Wait();
  }

  std::string Request() override {
    return MassaKFrame(newerSet_ ? kMassaKNewerWeightRequest
                                 : kMassaKWeightRequest);
  }

  MassaKFrames frames_;
  // Stays set once the scale has refused the classic request, so retries go straight to the newer
  // one.
  bool newerSet_ = false;
};

}  // namespace

std::unique_ptr<DialectParser> MakeMassaKParser() {
  return std::make_unique<ReplyListener<MassaKFrames, &MassaKReading>>();
}

std::unique_ptr<Exchange> MakeMassaKExchange(const ExchangeOptions& options) {
  return std::make_unique<MassaKExchange>(options);
}

}  // namespace corvane::driver::dialects
