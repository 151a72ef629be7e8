// Decimal numbers written and read in one form whatever locale the process
// has: a point before the decimals, no grouping. A host may set a locale
// with a decimal comma (SetLocale), and the driver's texts must read the
// same under it. Safe to call from any thread.
#pragma once

#include <string>

namespace corvane::platform {

// printf's "%.*f": `value` with `decimals` digits after the point.
std::string FixedNumber(double value, int decimals);

// printf's "%.17g": every double read back exactly, in exponent form where
// that is shorter.
std::string ExactNumber(double value);

// strtod over the whole of `text`, the point as the decimal separator.
double ParseNumber(const std::string& text);

}  // namespace corvane::platform
