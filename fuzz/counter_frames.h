// The replies of the counter scales' protocols (Massa-K's Protocol 100,
// CAS's ENQ/ACK, Shtrih POS2), written from the makers' descriptions for
// the fuzz targets: a renderer per protocol draws a reply (a weight with
// its status, an overload, the scale's error, a refusal) and says what it
// means; the checksums are written here a second time, each its own way,
// rather than taken from driver/.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/frame_truth.h"
#include "fuzz/scale_frames.h"

namespace corvane::fuzz {
namespace counter_detail {

inline constexpr char kSoh = 0x01;
inline constexpr char kStx = 0x02;
inline constexpr char kEtx = 0x03;
inline constexpr char kEot = 0x04;
inline constexpr char kNak = 0x15;

// `count` bytes of `value`, least significant first.
inline std::string LittleEndian(std::uint32_t value, unsigned count) {
  std::string bytes;
  for (unsigned i = 0; i < count; ++i) {
    bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFFU));
  }
  return bytes;
}

// A whole number a scale may send: zero, a few digits, six, or any 32-bit
// value; negative or not.
inline std::int32_t DrawnWhole(Choices& c) {
  unsigned digits = 0;
  switch (c.Pick(4)) {
    case 0:
      return 0;
    case 1:
      digits = 1 + c.Pick(3);
      break;
    case 2:
      digits = 6;
      break;
    default: {
      std::uint32_t bits = 0;
      for (unsigned i = 0; i < 4; ++i) {
        bits |= static_cast<std::uint32_t>(c.Byte()) << (8 * i);
      }
      return static_cast<std::int32_t>(bits);
    }
  }
  std::int32_t magnitude = 0;
  for (unsigned i = 0; i < digits; ++i) {
    magnitude = magnitude * 10 + static_cast<std::int32_t>(c.Pick(10));
  }
  return c.Pick(4) == 0 ? -magnitude : magnitude;
}

// `whole` with the point `places` digits from the right: "-0.0012".
inline std::string WithPlaces(std::int32_t whole, unsigned places) {
  const bool negative = whole < 0;
  std::string digits = std::to_string(
      negative ? -static_cast<std::int64_t>(whole) : std::int64_t{whole});
  if (places > 0) {
    if (digits.size() <= places) {
      digits.insert(0, places + 1 - digits.size(), '0');
    }
    digits.insert(digits.size() - places, ".");
  }
  return negative ? "-" + digits : digits;
}

// The Massa-K check as what it is: the remainder of the body, read as a
// polynomial over GF(2) (its first byte's top bit highest), divided by
// x^16 + x^12 + x^5 + 1.
inline std::uint16_t MassaKRemainder(std::string_view body) {
  std::uint32_t remainder = 0;
  for (const char c : body) {
    for (int bit = 7; bit >= 0; --bit) {
      remainder =
          (remainder << 1U) | ((static_cast<unsigned char>(c) >> bit) & 1U);
      if ((remainder & 0x10000U) != 0) {
        remainder ^= 0x11021U;
      }
    }
  }
  return static_cast<std::uint16_t>(remainder);
}

// The exclusive or of every byte.
inline char XorOf(std::string_view bytes) {
  unsigned char sum = 0;
  for (const char c : bytes) {
    sum ^= static_cast<unsigned char>(c);
  }
  return static_cast<char>(sum);
}

}  // namespace counter_detail

// F8 55 CE, the length of command and data, command, data, their check.
inline std::string MassaKFrameOf(unsigned char command, std::string_view data) {
  using namespace counter_detail;
  const std::string body = static_cast<char>(command) + std::string(data);
  return "\xF8\x55\xCE" +
         LittleEndian(static_cast<std::uint32_t>(body.size()), 2) + body +
         LittleEndian(MassaKRemainder(body), 2);
}

// STX, the length of command and data, command, data, their exclusive or.
inline std::string Pos2FrameOf(unsigned char command, std::string_view data) {
  const std::string covered =
      std::string(1, static_cast<char>(data.size() + 1)) +
      static_cast<char>(command) + std::string(data);
  return counter_detail::kStx + covered + counter_detail::XorOf(covered);
}

// Whether `frame` is a POS2 frame whose exclusive or is right.
inline bool IsWholePos2Frame(std::string_view frame) {
  return frame.size() >= 4 && frame[0] == counter_detail::kStx &&
         static_cast<unsigned char>(frame[1]) + 3U == frame.size() &&
         counter_detail::XorOf(frame.substr(1)) == 0;
}

namespace counter_detail {

// A Massa-K reply to the weight request of either command set: the weight
// in divisions with the division's code, stable, and in the classic set net,
// zero and perhaps the tare; or the scale's error, or a refusal.
inline Rendered MassaKReply(Choices& c) {
  Rendered rendered;
  Truth& truth = rendered.truth;
  rendered.newerCommandSet = c.Flag();
  const bool newer = rendered.newerCommandSet;
  switch (c.Pick(8)) {
    case 6: {
      static constexpr unsigned char kErrors[] = {0x07, 0x08, 0x09, 0x0A,
                                                  0x17, 0x18, 0x19};
      const unsigned pick = c.Pick(sizeof kErrors + 1);
      const unsigned char code =
          pick < sizeof kErrors ? kErrors[pick] : c.Byte();
      rendered.frame =
          MassaKFrameOf(0x28, std::string(1, static_cast<char>(code)));
      truth.hasValue = false;
      if (code == 0x08) {
        truth.range = driver::ScaleRange::kOverload;
      } else {
        truth.scaleError = true;
      }
      return rendered;
    }
    case 7: {
      const unsigned char command = newer && c.Flag() ? 0x14 : 0xF0;
      rendered.frame = MassaKFrameOf(command, {});
      truth.hasValue = false;
      truth.scaleError = true;
      return rendered;
    }
    default:
      break;
  }
  const std::int32_t divisions = DrawnWhole(c);
  const unsigned code = c.Pick(5);  // 0.1 g, 1 g, 10 g, 100 g, 1 kg
  const bool stable = c.Pick(4) != 0;
  std::string data = LittleEndian(static_cast<std::uint32_t>(divisions), 4);
  data += static_cast<char>(code);
  data += static_cast<char>(stable ? 1 : 0);
  if (newer) {
    for (unsigned later = c.Pick(7); later > 0; --later) {
      data += static_cast<char>(c.Byte());
    }
  } else {
    truth.net = c.Flag();
    data += static_cast<char>(truth.net ? 1 : 0);
    data += static_cast<char>(divisions == 0 ? 1 : 0);  // at zero
    if (c.Flag()) {
      data += LittleEndian(static_cast<std::uint32_t>(DrawnWhole(c)), 4);
    }
  }
  rendered.frame = MassaKFrameOf(newer ? 0x10 : 0x24, data);
  truth.value = std::strtod(WithPlaces(divisions, 4 - code).c_str(), nullptr);
  truth.settled = stable;
  return rendered;
}

// CAS's answer to DC1: SOH STX, status, sign, six characters of weight,
// two of unit, BCC, ETX EOT; or its NAK to ENQ, not ready.
inline Rendered CasReply(Choices& c) {
  using frames_detail::Digits;
  using frames_detail::RandomCase;
  Rendered rendered;
  Truth& truth = rendered.truth;
  if (c.Pick(8) == 0) {
    rendered.frame = std::string(1, kNak);
    rendered.linkAnswer = true;
    truth.hasValue = false;
    truth.busy = true;
    return rendered;
  }
  const char status = c.Pick(4) != 0 ? 'S' : 'U';
  const unsigned signPick = c.Pick(6);
  const char sign = signPick == 0 ? 'F' : signPick == 1 ? '-' : ' ';
  const unsigned digits = 1 + c.Pick(6);
  const unsigned whole = digits >= 2 && digits <= 5 && c.Pick(4) != 0
                             ? 1 + c.Pick(digits - 1)
                             : digits;
  const frames_detail::Number number = Digits(c, whole, digits - whole, '.');
  static constexpr struct {
    const char* lower;
    driver::WeightUnit unit;
  } kUnits[] = {{"kg", driver::WeightUnit::kKilogram},
                {"lb", driver::WeightUnit::kPound},
                {"g", driver::WeightUnit::kGram}};
  const auto& unit = kUnits[c.Pick(3)];
  const std::string unitText = RandomCase(c, unit.lower);
  const std::string covered =
      std::string{status, sign} +
      frames_detail::Spaces(6 - number.text.size()) + number.text +
      frames_detail::Spaces(2 - unitText.size()) + unitText;
  rendered.frame = std::string{kSoh, kStx} + covered + XorOf(covered) +
                   std::string{kEtx, kEot};
  truth.settled = status == 'S';
  if (sign == 'F') {
    truth.hasValue = false;
    truth.range = driver::ScaleRange::kOverload;
  } else {
    truth.value = frames_detail::Signed(sign == '-', number.magnitude);
    truth.unit = unit.unit;
  }
  return rendered;
}

// The POS2 reply to the weight command 3A: error 0, the status, the weight
// and tare in grams (and in Mertech's reply a byte more); or an error code
// alone or with the fields.
inline Rendered ShtrihPos2Reply(Choices& c) {
  Rendered rendered;
  Truth& truth = rendered.truth;
  if (c.Pick(8) == 0) {
    static constexpr unsigned char kErrors[] = {17,  120, 121, 122,
                                                150, 151, 152};
    const unsigned pick = c.Pick(sizeof kErrors + 1);
    unsigned char code = pick < sizeof kErrors ? kErrors[pick] : c.Byte();
    code = code == 0 ? 1 : code;
    std::string data(1, static_cast<char>(code));
    for (unsigned more = c.Flag() ? 8 : 0; more > 0; --more) {
      data += static_cast<char>(c.Byte());
    }
    rendered.frame = Pos2FrameOf(0x3A, data);
    truth.hasValue = false;
    truth.scaleError = true;
    return rendered;
  }
  constexpr unsigned kStable = 1U << 4;
  constexpr unsigned kOverload = 1U << 6;
  constexpr unsigned kMeasuringError = 1U << 7;
  constexpr unsigned kUnderload = 1U << 8;
  constexpr unsigned kNoWeighingUnit = 1U << 9;
  // Bits 0-3 and 5 (fixed, auto-zero, channel, tare, a zeroing error) and
  // 10-15 say nothing of the weight.
  const unsigned others = c.Pick(64);
  unsigned status = (others & 0x0FU) | ((others & 0x10U) << 1U);
  status |= c.Pick(4) != 0 ? kStable : 0U;
  status |= c.Pick(8) == 0 ? kOverload : 0U;
  status |= c.Pick(8) == 0 ? kUnderload : 0U;
  status |= c.Pick(16) == 0 ? kMeasuringError : 0U;
  status |= c.Pick(16) == 0 ? kNoWeighingUnit : 0U;
  status |= c.Pick(4) == 0 ? c.Pick(64) << 10U : 0U;
  const std::int32_t grams = DrawnWhole(c);
  std::string data(1, '\0');
  data += LittleEndian(status, 2);
  data += LittleEndian(static_cast<std::uint32_t>(grams), 4);
  const unsigned char tareLow = c.Byte();
  const unsigned char tareHigh = c.Byte();
  data += static_cast<char>(tareLow);
  data += static_cast<char>(tareHigh);
  if (c.Flag()) {
    data += static_cast<char>(c.Byte());  // Mertech's byte more
  }
  rendered.frame = Pos2FrameOf(0x3A, data);
  if ((status & (kMeasuringError | kNoWeighingUnit)) != 0) {
    truth.hasValue = false;
    truth.scaleError = true;
    return rendered;
  }
  truth.value = static_cast<double>(grams);
  truth.unit = driver::WeightUnit::kGram;
  truth.settled = (status & kStable) != 0;
  if ((status & kOverload) != 0) {
    truth.range = driver::ScaleRange::kOverload;
  } else if ((status & kUnderload) != 0) {
    truth.range = driver::ScaleRange::kUnderRange;
  }
  return rendered;
}

}  // namespace counter_detail
}  // namespace corvane::fuzz
