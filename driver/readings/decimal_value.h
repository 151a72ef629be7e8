// The value of a number a scale writes as text: digits with at most one
// decimal separator. Shared by every frame family, so that a reading means
// the same double whichever dialect carried it.
#pragma once

#include <string_view>

namespace corvane::driver {

// The magnitude of `run`, whose bytes are digits and at most one other byte,
// the decimal separator: all its digits read as one whole number, divided
// once by ten to the power of the digits after the separator. Both are
// exact for up to 15 digits, so the result is the double nearest to the
// written value ("1.701" gives 1.701, "12.5" gives 12.5).
double DecimalMagnitude(std::string_view run) noexcept;

}  // namespace corvane::driver
