/*
 * Plays the scale's end of a request-and-acknowledge link. FindPos2Request cuts the received bytes
 * into control bytes and frames; Answer checks a frame with BodyOf, has Pos2Reply choose an error
 * or a weight body, and Send wraps that body with Pos2Frame. The body stays in waiting_ between
 * calls and sends_ counts how often it went out, so ENQ and NAK can repeat it without a new
 * reading. Displays have to pass Pos2CannotShow first, since Pos2Weight writes 0 for a value it
 * cannot convert.
 */
#include "tools/scale-sim/pos2.h"

#include <cstdint>
#include <utility>

#include "tools/scale-sim/checksum_faults.h"
#include "tools/scale-sim/sim_config.h"

namespace corvane::tools::scale_sim {
namespace {

constexpr char kWeigh = '\x3A';
constexpr std::size_t kPasswordDigits = 4;
// The first send counts, so a reply is repeated on at most two NAKs in a row.
constexpr int kMostSends = 3;
constexpr std::int32_t kLargestTare = 0xFFFF;

constexpr std::uint8_t kUnknownCommand = 120;
constexpr std::uint8_t kWrongLength = 121;
constexpr std::uint8_t kWrongPassword = 122;

// Status bits.
constexpr unsigned kWeightFixed = 1u << 0;
constexpr unsigned kAutoZero = 1u << 1;
constexpr unsigned kChannelOn = 1u << 2;
constexpr unsigned kTareSet = 1u << 3;
constexpr unsigned kStable = 1u << 4;
constexpr unsigned kOverload = 1u << 6;
constexpr unsigned kMeasuringError = 1u << 7;
constexpr unsigned kUnderload = 1u << 8;

// XOR of the bytes, which callers pass from LEN on: body 3A 78 has LEN 02, and 02 ^ 3A ^ 78 gives
// 40.
char Lrc(std::string_view bytes) {
  char lrc = 0;
  for (char c : bytes) {
    lrc = static_cast<char>(lrc ^ c);
  }
  return lrc;
}

// The body of a frame with a command and its LRC right.
std::optional<std::string_view> BodyOf(std::string_view frame) {
  // Four bytes is a frame with a one-byte body, so a body returned from here is never empty and
  // Pos2Reply may read its first byte.
  if (frame.size() < 4 || frame[0] != kStx ||
      static_cast<unsigned char>(frame[1]) + 3u != frame.size() ||
      Lrc(frame.substr(1, frame.size() - 2)) != frame.back()) {
    return std::nullopt;
  }
  return frame.substr(2, frame.size() - 3);
}

unsigned Status(const Display& display) {
  const bool inRange = display.range == Range::kInRange;
  // A settled load out of range sets kStable but not kWeightFixed.
  return (display.settled && inRange ? kWeightFixed : 0) |
         (display.weight.units == 0 ? kAutoZero : 0) | kChannelOn |
         (display.net || display.tare.units != 0 ? kTareSet : 0) |
         (display.settled ? kStable : 0) |
         (display.range == Range::kOverload ? kOverload : 0) |
         (display.measuringError ? kMeasuringError : 0) |
         (display.range == Range::kUnderRange ? kUnderload : 0);
}

std::optional<std::int32_t> Grams(Decimal value, const FrameStyle& style) {
  return WholeTimesPowerOfTen(value, GramExponent(style).value_or(0));
}

std::string ErrorReply(char command, std::uint8_t code) {
  return {command, static_cast<char>(code)};
}

}  // namespace

std::string Pos2Frame(std::string_view body, bool spoiled) {
  std::string frame{kStx, static_cast<char>(body.size())};
  frame += body;
  // XOR with FF flips each bit, so a spoiled LRC can never equal the right one.
  frame += static_cast<char>(Lrc(frame.substr(1)) ^ (spoiled ? '\xFF' : 0));
  return frame;
}

RequestSpan FindPos2Request(std::string_view pending) {
  RequestSpan span;
  while (span.start < pending.size()) {
    const char c = pending[span.start];
    if (c == kEnq || c == kAck || c == kNak) {
      span.length = 1;
      return span;
    }
    if (c == kStx) {
      break;
    }
    ++span.start;
  }
  const std::string_view frame = pending.substr(span.start);
  // Until LEN has come the frame's size is unknown; length stays 0 and the bytes are kept for the
  // next call.
  if (frame.size() >= 2) {
    // LEN 05 makes a frame of 8 bytes; a LEN above 7F must not be read as negative.
    const std::size_t length = static_cast<unsigned char>(frame[1]) + 3u;
    span.length = frame.size() >= length ? length : 0;
  }
  return span;
}

std::optional<std::string> Pos2CannotShow(const Display& display,
                                          const FrameStyle& style) {
  if (!GramExponent(style)) {
    return "\"Shtrih POS2\" weighs in kg or g";
  }
  if (!Grams(display.weight, style)) {
    return "\"Shtrih POS2\" sends the weight in whole grams (32 bits)";
  }
  const std::optional<std::int32_t> tare = Grams(display.tare, style);
  if (!tare || *tare < 0 || *tare > kLargestTare) {
    return "\"Shtrih POS2\" sends the tare in whole grams, 0 to 65535";
  }
  return std::nullopt;
}

std::string Pos2Weight(const Display& display, const FrameStyle& style) {
  std::string body{kWeigh, '\0'};
  AppendLittleEndian(&body, Status(display), 2);
  // A negative weight goes out in two's complement: -5 g is FB FF FF FF.
  AppendLittleEndian(
      &body,
      static_cast<std::uint32_t>(Grams(display.weight, style).value_or(0)), 4);
  AppendLittleEndian(
      &body, static_cast<std::uint32_t>(Grams(display.tare, style).value_or(0)),
      2);
  if (style.mertech) {
    body += '\0';
  }
  return body;
}

std::string Pos2Reply(std::string_view command, const Reading& reading,
                      const FrameStyle& style, const ReplyRules& rules) {
  if (rules.refuse || command.front() != kWeigh) {
    return ErrorReply(command.front(), kUnknownCommand);
  }
  // The length is checked before the password, so the comparison below is always between the
  // command's four characters and the password.
  if (command.size() != 1 + kPasswordDigits) {
    return ErrorReply(kWeigh, kWrongLength);
  }
  if (command.substr(1) != rules.password) {
    return ErrorReply(kWeigh, kWrongPassword);
  }
  if (rules.error.value_or(0) != 0) {
    return ErrorReply(kWeigh, *rules.error);
  }
  // The one path that calls `reading`; refusals and errors take none.
  return Pos2Weight(reading(), style);
}

namespace {

class Pos2Scale final : public PolledScale {
 public:
  // `waiting`: the body of a reply from before the stream, or "".
  Pos2Scale(FrameStyle style, ReplyRules rules, std::string waiting)
      : style_(std::move(style)),
        rules_(std::move(rules)),
        faults_(rules_.badChecksums),
        waiting_(std::move(waiting)) {}

  std::vector<std::string> Take(std::string_view bytes,
                                std::uint64_t atMicros) override {
    return requests_.Take(bytes, atMicros);
  }

  std::string Answer(std::string_view request,
                     const Reading& reading) override {
    // FindPos2Request gives frames of at least 3 bytes, so a single byte is a control byte.
    if (request.size() == 1) {
      switch (request.front()) {
        case kEnq:
          sends_ = 0;
          return waiting_.empty() ? std::string(1, kNak) : kAck + Send();
        case kAck:
          waiting_.clear();
          return "";
        case kNak:
          // A command's reply is send 1 and two NAKs make sends 2 and 3; the next NAK drops it.
          if (waiting_.empty() || sends_ == kMostSends) {
            waiting_.clear();
            return "";
          }
          return Send();
        default:
          return "";
      }
    }
    const std::optional<std::string_view> command = BodyOf(request);
    // A damaged command leaves the waiting reply in place; a good one replaces it, acknowledged or
    // not.
    if (!command) {
      return {kNak};
    }
    waiting_ = Pos2Reply(*command, reading, style_, rules_);
    sends_ = 0;
    return kAck + Send();
  }

 private:
  std::string Send() {
    ++sends_;
    // Framed anew each time, so each send asks faults_ whether its own LRC is to be wrong.
    return Pos2Frame(waiting_, faults_.NextIsWrong());
  }

  FrameStyle style_;
  ReplyRules rules_;
  // Built from rules_, so it has to be declared after it.
  ChecksumFaults faults_;
  FrameRequests requests_{&FindPos2Request};
  std::string waiting_;  // the reply not yet acknowledged
  int sends_ = 0;        // of the waiting reply since it was last asked for
};

std::string StaleReply(const Config& config) {
  if (!config.rules.pendingReply) {
    return "";
  }
  Display earlier = config.display;
  earlier.weight = Half(earlier.weight);
  earlier.range = Range::kInRange;
  return Pos2Weight(earlier, config.style);
}

}  // namespace

std::unique_ptr<PolledScale> MakePos2Scale(const Config& config) {
  return std::make_unique<Pos2Scale>(config.style, config.rules,
                                     StaleReply(config));
}

}  // namespace corvane::tools::scale_sim
