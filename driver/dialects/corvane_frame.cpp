#include "driver/dialects/corvane_frame.h"

#include <string_view>

#include "driver/dialects/text_fields.h"
#include "driver/readings/decimal_value.h"
#include "text/ascii.h"

namespace corvane::driver::dialects {
namespace {

constexpr std::size_t kFieldEnd = kTagSize + kValueFieldSize;

bool IsPoint(unsigned char c) { return c == '.' || c == ','; }

double Digit(unsigned char c) {
  return text::IsAsciiDigit(c) ? static_cast<double>(c - '0') : 0.0;
}

// The sums of the eight-byte forms, in exactly this order, each rounded on
// its own; the fractional digits are divided rather than multiplied by
// tenths. Spaces and a sign before the digits count as 0.
double DecimalFormSum(const unsigned char* c) {
  double weight = 100.0 * Digit(c[1]) + 1000.0 * Digit(c[0]);
  weight += 10.0 * Digit(c[2]);
  weight += Digit(c[3]);
  weight += Digit(c[5]) / 10.0;
  weight += Digit(c[6]) / 100.0;
  weight += Digit(c[7]) / 1000.0;
  return weight;
}

double IntegerFormSum(const unsigned char* c) {
  double weight = 1000000.0 * Digit(c[1]) + 10000000.0 * Digit(c[0]);
  weight += 100000.0 * Digit(c[2]);
  weight += 10000.0 * Digit(c[3]);
  weight += 1000.0 * Digit(c[4]);
  weight += 100.0 * Digit(c[5]);
  weight += 10.0 * Digit(c[6]);
  weight += Digit(c[7]);
  return weight;
}

CorvaneFrame Broken(unsigned char byte) {
  CorvaneFrame frame;
  frame.verdict =
      IsGarbledByte(byte) ? FrameVerdict::kGarbled : FrameVerdict::kNoFrame;
  return frame;
}

struct Value {
  std::size_t numberFrom = 0;  // the first digit or point
  std::size_t end = 0;         // after the run
  std::size_t point = 0;       // where the point stands; 0 for none
  bool negative = false;
};

// Whether a unit word starts at a byte: none, one, or the bytes end before
// it could be told.
enum class UnitMatch { kNone, kUnit, kCutOff };

struct UnitWord {
  UnitMatch match = UnitMatch::kNone;
  WeightUnit unit = WeightUnit::kKilogram;
  std::size_t length = 0;  // of the unit; for kNone, of what matched
};

UnitWord UnitAt(const unsigned char* bytes, std::size_t count, std::size_t at) {
  const unsigned char first = text::AsciiLower(bytes[at]);
  if (first == 'g') {
    return {UnitMatch::kUnit, WeightUnit::kGram, 1};
  }
  struct TwoLetters {
    unsigned char first;
    unsigned char second;
    WeightUnit unit;
  };
  constexpr TwoLetters kUnits[] = {{'k', 'g', WeightUnit::kKilogram},
                                   {'l', 'b', WeightUnit::kPound},
                                   {'o', 'z', WeightUnit::kOunce}};
  for (const TwoLetters& u : kUnits) {
    if (first != u.first) {
      continue;
    }
    if (at + 1 == count) {
      return {UnitMatch::kCutOff, u.unit, 0};
    }
    if (text::AsciiLower(bytes[at + 1]) == u.second) {
      return {UnitMatch::kUnit, u.unit, 2};
    }
    return {UnitMatch::kNone, u.unit, 1};
  }
  return {};
}

bool EndsFrame(unsigned char byte) {
  return byte == '\r' || byte == '\n' || byte == '\0' || byte == 'w';
}

}  // namespace

bool IsFrameTag(unsigned char first, unsigned char second) noexcept {
  return first == 'w' && (second == 'w' || second == 'n' || second == 't');
}

CorvaneFrame ReadCorvaneFrame(const unsigned char* bytes,
                              std::size_t count) noexcept {
  CorvaneFrame incomplete;
  // The value: its leading part, then digits with at most one point.
  Value value;
  std::size_t at = kTagSize;
  bool signSeen = false;
  for (; at < count && at < kFieldEnd; ++at) {
    const unsigned char c = bytes[at];
    if (c == ' ') {
      continue;
    }
    if ((c == '+' || c == '-') && !signSeen) {
      signSeen = true;
      value.negative = c == '-';
      continue;
    }
    break;
  }
  value.numberFrom = at;
  bool digitSeen = false;
  for (; at < count; ++at) {
    const unsigned char c = bytes[at];
    if (text::IsAsciiDigit(c)) {
      digitSeen = true;
    } else if (IsPoint(c) && value.point == 0) {
      value.point = at;
    } else {
      break;
    }
  }
  if (at == count) {
    return incomplete;  // more digits, the unit or the end may follow
  }
  if (at < kFieldEnd || !digitSeen) {
    return Broken(bytes[at]);
  }
  value.end = at;

  // The unit and the end.
  while (at < count && bytes[at] == ' ') {
    ++at;
  }
  if (at == count) {
    return incomplete;
  }
  WeightUnit unit = WeightUnit::kKilogram;
  if (!EndsFrame(bytes[at])) {
    const UnitWord word = UnitAt(bytes, count, at);
    if (word.match == UnitMatch::kCutOff) {
      return incomplete;
    }
    if (word.match == UnitMatch::kNone) {
      return Broken(bytes[at + word.length]);
    }
    unit = word.unit;
    at += word.length;
    while (at < count && bytes[at] == ' ') {
      ++at;
    }
    if (at == count) {
      return incomplete;
    }
    if (!EndsFrame(bytes[at])) {
      return Broken(bytes[at]);
    }
  }

  const unsigned char* field = bytes + kTagSize;
  double magnitude = 0.0;
  if (value.end == kFieldEnd && value.point == kTagSize + 4) {
    magnitude = DecimalFormSum(field);
  } else if (value.end == kFieldEnd && value.point == 0) {
    magnitude = IntegerFormSum(field);
  } else {
    magnitude = DecimalMagnitude(std::string_view(
        reinterpret_cast<const char*>(bytes) + value.numberFrom,
        value.end - value.numberFrom));
  }
  CorvaneFrame frame;
  frame.verdict = FrameVerdict::kFrame;
  // No digit but zeros stays +0.0 even after a "-".
  frame.value = value.negative && magnitude != 0.0 ? -magnitude : magnitude;
  frame.unit = unit;
  frame.valueSize = value.end - kTagSize;
  frame.length = at;
  return frame;
}

}  // namespace corvane::driver::dialects
