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
  // The scale is busy with another task (a balance taring or adjusting)
  // and gives no weight for now: a status of its own, not motion.
  bool busy = false;
  // The frame carried a checksum and it was right, so the reading counts
  // on its own; any other reading counts only once the next one agrees.
  bool checked = false;
  // The scale's own error, in words that say what to do ("the scale is not
  // in weighing mode (error 09): switch it to weighing"); it ends the
  // weighing at once. Empty for none.
  std::string scaleError;
  // The frame's characters as they arrived (its value, where it has one),
  // for texts that quote it, escaping what is not printable; never empty.
  std::string text;
  // A text dialect's whole frame as it arrived, line end not included;
  // empty where the frame carries a checksum.
  std::string frame;
};

// Whether two readings say the same: value and unit, range, gross or net,
// settled or not, busy or not.
bool SameReading(const Reading& a, const Reading& b) noexcept;

// Whether `next` confirms `first`: it says the same, in a frame of the
// same bytes. A byte lost or changed on the line can cut one frame into
// two that read alike ("1" CR and "1 kg" from "1.1 kg"); a scale that
// repeats a reading repeats its frame byte for byte.
bool Confirms(const Reading& first, const Reading& next) noexcept;

// The exact factors: 1 lb = 0.45359237 kg, 1 oz = 0.028349523125 kg.
double InKilograms(double value, WeightUnit unit) noexcept;

// "kg", "g", "lb", "oz".
const char* UnitSymbol(WeightUnit unit) noexcept;

}  // namespace corvane::driver
