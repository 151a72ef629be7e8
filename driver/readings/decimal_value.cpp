/*
 * Builds the digits and the divisor in one pass and divides at the end, so "12.5" becomes 125 /
 * 10; an empty run gives 0.
 */
#include "driver/readings/decimal_value.h"

#include "text/ascii.h"

namespace corvane::driver {

double DecimalMagnitude(std::string_view run) noexcept {
  double whole = 0.0;
  double divisor = 1.0;
  bool afterSeparator = false;
  for (const char c : run) {
    if (text::IsAsciiDigit(c)) {
      whole = whole * 10.0 + static_cast<double>(c - '0');
      if (afterSeparator) {
        divisor *= 10.0;
      }
    } else {
      afterSeparator = true;
    }
  }
  return whole / divisor;
}

}  // namespace corvane::driver
