// The weight frame rules written out a second time, as plainly as they are
// documented, for the fuzz targets to compare the driver against. Nothing
// here is shared with driver/: a slip in one is caught by the other.
#pragma once

#include <cstddef>
#include <optional>

namespace corvane::fuzz {

// One step of the running sum: the digit at `position` of the value field,
// times `factor` or divided by it, added to what the steps before gave.
struct SumStep {
  std::size_t position;
  double factor;
  bool divide;
};

// The decimal form "dddd.ddd" and the integer form "dddddddd", each in the
// order the scale's readings are summed (every addition rounded on its own).
inline constexpr SumStep kDecimalSteps[] = {
    {1, 100.0, false}, {0, 1000.0, false}, {2, 10.0, false}, {3, 1.0, false},
    {5, 10.0, true},   {6, 100.0, true},   {7, 1000.0, true}};
inline constexpr SumStep kIntegerSteps[] = {
    {1, 1000000.0, false}, {0, 10000000.0, false}, {2, 100000.0, false},
    {3, 10000.0, false},   {4, 1000.0, false},     {5, 100.0, false},
    {6, 10.0, false},      {7, 1.0, false}};

inline double DigitValue(unsigned char byte) {
  if (byte < '0' || byte > '9') {
    return 0.0;  // space, sign, letter, separator: all count as 0
  }
  return static_cast<double>(byte - '0');
}

template <std::size_t N>
double SumOf(const SumStep (&steps)[N], const unsigned char* field) {
  double sum = 0.0;
  for (const SumStep& step : steps) {
    const double digit = DigitValue(field[step.position]);
    sum += step.divide ? digit / step.factor : digit * step.factor;
  }
  return sum;
}

inline bool IsFrameTag(const unsigned char* at) {
  return at[0] == 'w' && (at[1] == 'w' || at[1] == 'n' || at[1] == 't');
}

inline bool IsDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

inline unsigned char LowerCase(unsigned char byte) {
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32)
                                    : byte;
}

// The value of the run of digits with one separator at [from, to): all its
// digits as one whole number over ten to the power of the digits after the
// separator.
inline double RunMagnitude(const unsigned char* bytes, std::size_t from,
                           std::size_t to) {
  double whole = 0.0;
  double divisor = 1.0;
  bool fraction = false;
  for (std::size_t i = from; i < to; ++i) {
    if (IsDigit(bytes[i])) {
      whole = whole * 10.0 + DigitValue(bytes[i]);
      divisor = fraction ? divisor * 10.0 : divisor;
    } else {
      fraction = true;
    }
  }
  return whole / divisor;
}

// What the frame whose tag is at bytes[0] of `received` bytes gives: a
// weight in kilograms, "cut off" (the read ended inside it: no frame and no
// later one either) or "garbled" (passed over).
struct ReferenceFrame {
  enum { kWeight, kCutOff, kGarbled } kind;
  double kilograms;
};

inline ReferenceFrame FrameAt(const unsigned char* bytes,
                              std::size_t received) {
  constexpr std::size_t kValueEnd = 2 + 8;
  for (std::size_t i = 2; i < kValueEnd; ++i) {
    if (bytes[i] < 0x20 || bytes[i] > 0x7E) {
      return {ReferenceFrame::kGarbled, 0.0};
    }
  }
  const unsigned char* field = bytes + 2;
  bool negative = false;
  for (std::size_t i = 0; i < 8 && !IsDigit(field[i]); ++i) {
    negative = negative || field[i] == '-';
  }
  double value = field[4] == '.' || field[4] == ','
                     ? SumOf(kDecimalSteps, field)
                     : SumOf(kIntegerSteps, field);
  std::size_t end = kValueEnd;
  if (received > kValueEnd && IsDigit(bytes[kValueEnd])) {
    // Spaces, a sign, spaces, digits with one separator: a wider value
    // when it runs past the field.
    std::size_t at = 2;
    while (at < received && bytes[at] == ' ') ++at;
    bool runNegative = false;
    if (at < received && (bytes[at] == '+' || bytes[at] == '-')) {
      runNegative = bytes[at] == '-';
      ++at;
      while (at < received && bytes[at] == ' ') ++at;
    }
    const std::size_t digits = at;
    int separators = 0;
    while (at < received &&
           (IsDigit(bytes[at]) ||
            ((bytes[at] == '.' || bytes[at] == ',') && separators++ == 0))) {
      ++at;
    }
    if (at > kValueEnd) {
      if (at == received) {
        return {ReferenceFrame::kCutOff, 0.0};
      }
      end = at;
      negative = runNegative;
      value = RunMagnitude(bytes, digits, at);
    }
  }
  if (negative && value != 0.0) {
    value = -value;
  }
  double factor = 1.0;  // 0 marks grams, which are divided
  if (end < received) {
    std::size_t at = end;
    while (at < received && bytes[at] == ' ') ++at;
    if (at == received) {
      return {ReferenceFrame::kCutOff, 0.0};
    }
    if (bytes[at] > 0x7E) {
      return {ReferenceFrame::kGarbled, 0.0};
    }
    const unsigned char first = LowerCase(bytes[at]);
    if (first == 'g') {
      factor = 0.0;
    } else if (first == 'k' || first == 'l' || first == 'o') {
      if (at + 1 == received) {
        return {ReferenceFrame::kCutOff, 0.0};
      }
      const unsigned char second = LowerCase(bytes[at + 1]);
      if (second > 0x7E) {
        return {ReferenceFrame::kGarbled, 0.0};
      }
      if (first == 'l' && second == 'b') factor = 0.45359237;
      if (first == 'o' && second == 'z') factor = 0.028349523125;
    }
  }
  return {ReferenceFrame::kWeight,
          factor == 0.0 ? value / 1000.0
                        : (factor == 1.0 ? value : value * factor)};
}

// The weight one read of `received` bytes holds, in kilograms: the first
// ungarbled frame whose tag is at positions 0 to 12 and which arrived whole.
inline std::optional<double> ReferenceWeight(const unsigned char* bytes,
                                             std::size_t received) {
  constexpr std::size_t kFrameBytes = 2 + 8;
  constexpr std::size_t kLastTag = 12;
  for (std::size_t at = 0; at <= kLastTag && at + kFrameBytes <= received;
       ++at) {
    if (!IsFrameTag(bytes + at)) {
      continue;
    }
    const ReferenceFrame frame = FrameAt(bytes + at, received - at);
    if (frame.kind == ReferenceFrame::kCutOff) {
      return std::nullopt;
    }
    if (frame.kind == ReferenceFrame::kWeight) {
      return frame.kilograms;
    }
  }
  return std::nullopt;
}

}  // namespace corvane::fuzz
