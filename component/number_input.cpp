/*
 * Tells a record's number by switching on `vt` before touching its storage. TareOf builds on
 * NumberOf, while WholeNumberOf has its own switch and checks an I8 as an integer.
 */
#include "component/number_input.h"

#include <cmath>
#include <limits>

namespace corvane {

std::optional<double> NumberOf(const tVariant& value) {
  switch (value.vt) {
    case VTYPE_R8:
      return value.dblVal;
    case VTYPE_I4:
      return static_cast<double>(value.lVal);
    case VTYPE_I8:
      // A double holds every whole number exactly only up to 2^53, so a larger I8 may come back
      // rounded.
      return static_cast<double>(value.llVal);
    default:
      return std::nullopt;
  }
}

std::optional<std::int32_t> WholeNumberOf(const tVariant& value) {
  constexpr std::int64_t kLowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kHighest = std::numeric_limits<std::int32_t>::max();
  switch (value.vt) {
    case VTYPE_I4:
      return value.lVal;
    case VTYPE_I8:
      if (value.llVal < kLowest || value.llVal > kHighest) {
        return std::nullopt;
      }
      return static_cast<std::int32_t>(value.llVal);
    case VTYPE_R8: {
      // Both limits are exact as doubles. The check must precede the cast, since casting an
      // out-of-range double to an integer is undefined: 2147483647.5 fails the upper bound here.
      const double number = value.dblVal;
      // NaN fails both comparisons, and so is refused with the rest.
      if (!(number >= static_cast<double>(kLowest) &&
            number <= static_cast<double>(kHighest)) ||
          std::trunc(number) != number) {
        return std::nullopt;
      }
      return static_cast<std::int32_t>(number);
    }
    default:
      return std::nullopt;
  }
}

std::optional<double> TareOf(const tVariant& value) {
  // Tested first, because NumberOf would refuse an empty record.
  if (value.vt == VTYPE_EMPTY) {
    return 0.0;
  }
  const std::optional<double> number = NumberOf(value);
  if (!number || !std::isfinite(*number)) {
    return std::nullopt;
  }
  return number;
}

}  // namespace corvane
