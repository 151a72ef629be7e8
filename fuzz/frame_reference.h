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

// The weight one read of `received` bytes holds: the first tag at positions
// 0 to 12 that arrived whole together with its eight value bytes.
inline std::optional<double> ReferenceWeight(const unsigned char* bytes,
                                             std::size_t received) {
  constexpr std::size_t kFrameBytes = 2 + 8;
  constexpr std::size_t kLastTag = 12;
  std::optional<std::size_t> tag;
  for (std::size_t at = kLastTag + 1; at-- > 0;) {
    if (at + kFrameBytes <= received && IsFrameTag(bytes + at)) {
      tag = at;  // scanning downwards, so the lowest one stays
    }
  }
  if (!tag) {
    return std::nullopt;
  }
  const unsigned char* field = bytes + *tag + 2;
  return field[4] == '.' ? SumOf(kDecimalSteps, field)
                         : SumOf(kIntegerSteps, field);
}

}  // namespace corvane::fuzz
