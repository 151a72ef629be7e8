// What a frame says, written down by the fuzz targets' frame renderers
// (fuzz/scale_frames.h) rather than read by the driver's parsers, and the
// input's bytes as the series of choices they draw frames from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/readings/reading.h"
#include "fuzz/fuzz_check.h"

namespace corvane::fuzz {

// The input's bytes as a series of choices, front to back; once they run
// out every choice is the first. (Each choice is a statement of its own:
// the order in which one expression's operands are evaluated is not fixed.)
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}

  // 0 to count - 1.
  unsigned Pick(unsigned count) {
    if (size_ == 0 || count <= 1) {
      return 0;
    }
    --size_;
    return *data_++ % count;
  }
  bool Flag() { return Pick(2) == 1; }
  unsigned char Byte() { return static_cast<unsigned char>(Pick(256)); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// What a frame says, written down from the grammar.
struct Truth {
  bool hasValue = true;
  double value = 0.0;  // in `unit`, with its sign; 0 without a value
  driver::WeightUnit unit = driver::WeightUnit::kKilogram;
  bool settled = true;
  driver::ScaleRange range = driver::ScaleRange::kInRange;
  bool net = false;
  bool busy = false;
  bool refused = false;
  // The scale reports an error of its own (not weighing, a fault): no
  // weight, and the weighing ends.
  bool scaleError = false;
};

struct Rendered {
  std::string frame;  // with what ends it
  Truth truth;
  // An answer of the link rather than a frame (CAS's NAK to ENQ: not
  // ready), which the dialect's parser does not read.
  bool linkAnswer = false;
  // Massa-K: a reply of the newer command set, which comes from a scale
  // that answers the classic weight request with error 07.
  bool newerCommandSet = false;
};

// What the documented factors (driver/reading.h) make of a value.
inline double TruthKilograms(const Truth& truth) {
  using driver::WeightUnit;
  switch (truth.unit) {
    case WeightUnit::kGram:
      return truth.value / 1000.0;
    case WeightUnit::kPound:
      return truth.value * 0.45359237;
    case WeightUnit::kOunce:
      return truth.value * 0.028349523125;
    case WeightUnit::kKilogram:
      break;
  }
  return truth.value;
}

// Whether `reading` says what `truth` does.
inline bool SaysTheTruth(const driver::Reading& reading, const Truth& truth) {
  const bool sameValue =
      reading.hasValue == truth.hasValue &&
      (truth.hasValue
           ? SameBits(reading.value, truth.value) && reading.unit == truth.unit
           : SameBits(reading.value, 0.0));
  return sameValue && reading.settled == truth.settled &&
         reading.range == truth.range && reading.net == truth.net &&
         reading.busy == truth.busy &&
         reading.commandRefused == truth.refused &&
         reading.scaleError.empty() != truth.scaleError;
}

// Whether `truth` is a settled weight in range, as a weighing gives it.
inline bool IsSettledWeight(const Truth& truth) {
  return truth.hasValue && truth.settled && !truth.busy && !truth.refused &&
         !truth.scaleError && truth.range == driver::ScaleRange::kInRange;
}

}  // namespace corvane::fuzz
