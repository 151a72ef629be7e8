/*
 * Builds and reads binary frames of header, length, body and CRC, and answers weight requests with
 * them. FindMassaKRequest marks where a frame lies in the received bytes, and MassaKReply checks
 * that frame with BodyOf before choosing a reply body, which MassaKFrame wraps. MassaKCannotShow
 * has to accept a display and style first, because the weight builders send 0 for a value they
 * cannot express. MassaKScale ties these together and holds the count of wrong checksums still to
 * send.
 */
#include "tools/scale-sim/massa_k.h"

#include <utility>

#include "tools/scale-sim/checksum_faults.h"
#include "tools/scale-sim/sim_config.h"

namespace corvane::tools::scale_sim {
namespace {

constexpr std::string_view kHeader{"\xF8\x55\xCE"};
constexpr std::size_t kLengthBytes = 2;
constexpr std::size_t kCrcBytes = 2;
// Everything around the body: 3 + 2 + 2 = 7 bytes.
constexpr std::size_t kFramed = kHeader.size() + kLengthBytes + kCrcBytes;
// Longer than any request the scale knows; a longer length is a broken
// frame, not one to wait for.
constexpr std::size_t kLongestBody = 64;

constexpr char kWeigh = '\x23';
constexpr char kWeight = '\x24';
constexpr char kWeighNewer = '\xA0';
constexpr char kWeightNewer = '\x10';
constexpr char kRefusedNewer = '\x14';
constexpr char kError = '\x28';
constexpr char kRefusal = '\xF0';
constexpr char kUnsupported = '\x07';
constexpr char kOverload = '\x08';
constexpr char kInputError = '\x0A';

constexpr int kFinest = 0;    // 0.1 g
constexpr int kCoarsest = 4;  // 1 kg

// Indexed by division code, so it needs an entry for each code from kFinest to kCoarsest.
const char* const kDivisionNames[] = {"0.1 g", "1 g", "10 g", "100 g", "1 kg"};

// Reads the first two bytes and ignores the rest, so the view must hold at least two. The casts
// keep bytes from 80 up from turning negative; 2C 01 gives 300.
std::size_t LittleEndian16(std::string_view bytes) {
  return static_cast<unsigned char>(bytes[0]) |
         static_cast<std::size_t>(static_cast<unsigned char>(bytes[1])) << 8;
}

// The body of a well-formed frame: header, length and CRC all right.
std::optional<std::string_view> BodyOf(std::string_view frame) {
  // A frame of just kFramed bytes has an empty body and is turned down too, which lets MassaKReply
  // call front() on the result.
  if (frame.size() <= kFramed || frame.substr(0, kHeader.size()) != kHeader) {
    return std::nullopt;
  }
  const std::size_t length = LittleEndian16(frame.substr(kHeader.size()));
  if (length + kFramed != frame.size()) {
    return std::nullopt;
  }
  const std::string_view body =
      frame.substr(kHeader.size() + kLengthBytes, length);
  if (LittleEndian16(frame.substr(frame.size() - kCrcBytes)) !=
      MassaKCrc(body)) {
    return std::nullopt;
  }
  return body;
}

// The code of the division that shows the weight's places: 1 g for
// 12.345 kg, 100 g for 12.3 kg.
int DefaultDivision(const Display& display, int gramExponent) {
  // Kilograms have a gram exponent of 3, so 12.345 kg gives 3 + 1 - 3 = 1, the code of 1 g.
  return gramExponent + 1 - static_cast<int>(display.weight.decimals);
}

int Division(const Display& display, const FrameStyle& style) {
  return style.division.value_or(
      DefaultDivision(display, GramExponent(style).value_or(0)));
}

// A division of code c is 10^(c-1) grams.
std::optional<std::int32_t> InDivisions(Decimal value, const FrameStyle& style,
                                        int division) {
  // 12.345 kg at code 1 is multiplied by 10^3, giving 12345. At code 2 it would be 1234.5, which
  // is not whole, so there is no value.
  return WholeTimesPowerOfTen(value,
                              GramExponent(style).value_or(0) + 1 - division);
}

std::string WeightFields(char command, const Display& display,
                         const FrameStyle& style) {
  const int division = Division(display, style);
  std::string body(1, command);
  // The cast to unsigned keeps a negative weight's two's complement bits: -5 divisions go out as
  // FB FF FF FF.
  AppendLittleEndian(
      &body,
      static_cast<std::uint32_t>(
          InDivisions(display.weight, style, division).value_or(0)),
      4);
  body += static_cast<char>(division);
  body += static_cast<char>(display.settled ? 1 : 0);
  return body;
}

std::string ClassicWeight(const Display& display, const FrameStyle& style) {
  std::string body = WeightFields(kWeight, display, style);
  body += static_cast<char>(display.net ? 1 : 0);
  body += static_cast<char>(display.weight.units == 0 ? 1 : 0);
  // The reply has a single division byte, so the tare is counted in the weight's division: 0.5 kg
  // beside 12.345 kg goes out as 500.
  if (style.withTare) {
    AppendLittleEndian(
        &body,
        static_cast<std::uint32_t>(
            InDivisions(display.tare, style, Division(display, style))
                .value_or(0)),
        4);
  }
  return body;
}

std::string Signed(Decimal value) {
  return (value.units < 0 ? "-" : "") + Digits(value, '.');
}

}  // namespace

// Each step reduces the high byte of the CRC by the polynomial, then shifts the low byte up and
// XORs the next body byte in unreduced. A body of the one byte 23 therefore has the CRC 0023. Bits
// above the sixteenth pile up in the loop, and the final mask drops them.
std::uint16_t MassaKCrc(std::string_view body) {
  std::uint32_t crc = 0;
  for (char c : body) {
    std::uint32_t a = 0;
    std::uint32_t t = (crc >> 8) << 8;
    for (int bit = 0; bit < 8; ++bit) {
      a = ((t ^ a) & 0x8000) != 0 ? (a << 1) ^ 0x1021 : a << 1;
      t <<= 1;
    }
    crc = (a ^ (crc << 8) ^ static_cast<unsigned char>(c)) & 0xFFFF;
  }
  return static_cast<std::uint16_t>(crc);
}

std::string MassaKFrame(std::string_view body, bool spoiled) {
  std::string frame(kHeader);
  AppendLittleEndian(&frame, body.size(), kLengthBytes);
  frame += body;
  // Flipping all 16 bits makes the CRC wrong for any body: 0023 becomes FFDC.
  AppendLittleEndian(&frame, MassaKCrc(body) ^ (spoiled ? 0xFFFF : 0),
                     kCrcBytes);
  return frame;
}

RequestSpan FindMassaKRequest(std::string_view pending) {
  RequestSpan span;
  // Up to the first byte that begins the header, even where the bytes
  // received so far hold only part of it.
  while (span.start < pending.size() &&
         pending.substr(span.start, kHeader.size()) !=
             kHeader.substr(0, pending.size() - span.start)) {
    // Of the bytes 00 F8 55 only the 00 is passed over, since a CE may still follow.
    ++span.start;
  }
  const std::string_view frame = pending.substr(span.start);
  constexpr std::size_t kHead = kHeader.size() + kLengthBytes;
  if (frame.size() < kHead) {
    return span;
  }
  const std::size_t length = LittleEndian16(frame.substr(kHeader.size()));
  if (length == 0 || length > kLongestBody) {
    // Ending the span after the length avoids a wait for up to 65535 bytes that may never come.
    // BodyOf turns down these five bytes as too short, so the answer is F0. A length of 0 is
    // treated the same way.
    span.length = kHead;
  } else if (frame.size() >= length + kFramed) {
    // The span gets this length only once the whole frame is here; a one-byte body needs 8 bytes.
    span.length = length + kFramed;
  }
  return span;
}

std::optional<std::string> MassaKCannotShow(const Display& display,
                                            const FrameStyle& style) {
  // Comes first because Division falls back to an exponent of 0 for a unit without one.
  if (!GramExponent(style)) {
    return "\"Massa-K\" weighs in kg or g";
  }
  if (display.range == Range::kUnderRange) {
    return "\"Massa-K\" replies cannot say under range";
  }
  const int division = Division(display, style);
  // Must precede the calls of whole, which uses the code as an index into kDivisionNames. Five
  // decimals of a kilogram, for example, give -1.
  if (division < kFinest || division > kCoarsest) {
    return "\"Massa-K\" divisions go from 0.1 g (code 0) to 1 kg (code 4)";
  }
  const auto whole = [&](Decimal value) -> std::optional<std::string> {
    if (InDivisions(value, style, division)) {
      return std::nullopt;
    }
    return "\"Massa-K\" cannot send " + Signed(value) + " " + style.unit +
           " as a whole number of " + kDivisionNames[division] +
           " divisions (32 bits)";
  };
  if (std::optional<std::string> reason = whole(display.weight)) {
    return reason;
  }
  return style.withTare ? whole(display.tare) : std::nullopt;
}

// The order of the checks decides which reply wins: broken frame, refusal, other command, extra
// data, configured error, overload, then weight.
std::string MassaKReply(std::string_view request, const Reading& reading,
                        const FrameStyle& style, const ReplyRules& rules,
                        bool spoiled) {
  const auto reply = [spoiled](const std::string& body) {
    return MassaKFrame(body, spoiled);
  };
  const std::optional<std::string_view> body = BodyOf(request);
  if (!body) {
    return reply({kRefusal});
  }
  const bool weighs = body->front() == (rules.newerSet ? kWeighNewer : kWeigh);
  if (rules.refuse) {
    // The newer refusal code answers only the newer weight command; another command gets F0 from a
    // refusing scale in either set.
    return reply({weighs && rules.newerSet ? kRefusedNewer : kRefusal});
  }
  if (!weighs) {
    return reply({kError, kUnsupported});
  }
  if (body->size() != 1) {
    return reply({kError, kInputError});
  }
  if (rules.error) {
    return reply({kError, static_cast<char>(*rules.error)});
  }
  // The display is read only now, so requests answered with a refusal or an earlier error never
  // call reading.
  const Display display = reading();
  if (display.range == Range::kOverload) {
    return reply({kError, kOverload});
  }
  return reply(rules.newerSet ? WeightFields(kWeightNewer, display, style)
                              : ClassicWeight(display, style));
}

namespace {

class MassaKScale final : public PolledScale {
 public:
  MassaKScale(FrameStyle style, ReplyRules rules)
      : style_(std::move(style)),
        rules_(std::move(rules)),
        faults_(rules_.badChecksums) {}

  std::vector<std::string> Take(std::string_view bytes,
                                std::uint64_t atMicros) override {
    return requests_.Take(bytes, atMicros);
  }

  std::string Answer(std::string_view request,
                     const Reading& reading) override {
    // Every reply draws on the faults, refusals and errors included, since each carries a CRC.
    return MassaKReply(request, reading, style_, rules_, faults_.NextIsWrong());
  }

 private:
  FrameStyle style_;
  // Must stay declared before faults_, which is initialized from rules_ because the constructor's
  // parameter has been moved from by then.
  ReplyRules rules_;
  ChecksumFaults faults_;
  FrameRequests requests_{&FindMassaKRequest};
};

}  // namespace

std::unique_ptr<PolledScale> MakeMassaKScale(const Config& config) {
  return std::make_unique<MassaKScale>(config.style, config.rules);
}

}  // namespace corvane::tools::scale_sim
