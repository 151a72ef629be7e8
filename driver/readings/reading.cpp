/*
 * Converts, compares and names readings, keeping no state. Confirms builds on SameReading: what
 * the readings say must match first, then the bytes of their frames.
 */
#include "driver/readings/reading.h"

namespace corvane::driver {

double InKilograms(double value, WeightUnit unit) noexcept {
  switch (unit) {
    case WeightUnit::kKilogram:
      return value;
    case WeightUnit::kGram:
      // Dividing rounds once; multiplying by 0.001 would round 0.001 first.
      return value / 1000.0;
    case WeightUnit::kPound:
      return value * 0.45359237;
    case WeightUnit::kOunce:
      return value * 0.028349523125;
  }
  // Reached only by a unit outside the enumerators; the number then passes through unchanged, and
  // UnitSymbol likewise falls back to "kg".
  return value;
}

bool SameReading(const Reading& a, const Reading& b) noexcept {
  // Without a value, leftover value and unit are ignored. With one, units are compared
  // unconverted, so 1000 g and 1 kg differ.
  const bool sameValue =
      a.hasValue == b.hasValue &&
      (!a.hasValue || (a.value == b.value && a.unit == b.unit));
  return sameValue && a.range == b.range && a.net == b.net &&
         a.settled == b.settled && a.busy == b.busy &&
         a.commandRefused == b.commandRefused && a.scaleError == b.scaleError;
}

bool Confirms(const Reading& first, const Reading& next) noexcept {
  return SameReading(first, next) && first.frame == next.frame;
}

const char* UnitSymbol(WeightUnit unit) noexcept {
  switch (unit) {
    case WeightUnit::kKilogram:
      return "kg";
    case WeightUnit::kGram:
      return "g";
    case WeightUnit::kPound:
      return "lb";
    case WeightUnit::kOunce:
      return "oz";
  }
  return "kg";
}

}  // namespace corvane::driver
