// One reading as a scale reports it, whatever its dialect: the value with
// its sign and unit, and the scale's own word on whether it is settled, in
// range, and gross or net. Pure values, shared by every dialect parser and
// the weighing that acts on them.
#pragma once

#include <string>

namespace corvane::driver {

enum class WeightUnit { kKilogram, kGram, kPound, kOunce };

enum class ScaleRange {
  kInRange,
  kOverload,    // over capacity
  kUnderRange,  // below the scale's zero range
};

struct Reading {
  // The value as the scale wrote it, in `unit`; negative when the scale
  // says so. Meaningless when `hasValue` is false.
  double value = 0.0;
  WeightUnit unit = WeightUnit::kKilogram;
  bool hasValue = true;  // false for a status without a weight
  bool settled = true;
  ScaleRange range = ScaleRange::kInRange;
  bool net = false;  // net (tared on the scale) rather than gross
  // The scale refused the request (a polled dialect's command error).
  bool commandRefused = false;
  // The reading's characters as they arrived, for texts that quote it
  // (printable ASCII only; parsers never put other bytes here).
  std::string text;
};

// The exact factors: 1 lb = 0.45359237 kg, 1 oz = 0.028349523125 kg.
double InKilograms(double value, WeightUnit unit) noexcept;

// "kg", "g", "lb", "oz".
const char* UnitSymbol(WeightUnit unit) noexcept;

}  // namespace corvane::driver
