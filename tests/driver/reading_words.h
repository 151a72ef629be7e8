// Readings as the parser tests write them down and compare them: made by
// small helpers, described in one line with every field that matters.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/readings/reading.h"

namespace corvane::driver {

// Builds expected readings from small parts and turns readings into text, so that tests can
// compare strings instead of structs. Weight and Status each start from a default Reading; the
// modifiers take a reading by value and return the changed copy, so calls nest, as in
// Net(Unsettled(Weight(12.345, kKg, text))).
inline constexpr WeightUnit kKg = WeightUnit::kKilogram;
inline constexpr WeightUnit kG = WeightUnit::kGram;
inline constexpr WeightUnit kLb = WeightUnit::kPound;
inline constexpr WeightUnit kOz = WeightUnit::kOunce;

inline Reading Weight(double value, WeightUnit unit, std::string text) {
  Reading reading;
  reading.value = value;
  reading.unit = unit;
  reading.text = std::move(text);
  return reading;
}

inline Reading Unsettled(Reading reading) {
  reading.settled = false;
  return reading;
}

inline Reading Net(Reading reading) {
  reading.net = true;
  return reading;
}

inline Reading Checked(Reading reading) {
  reading.checked = true;
  return reading;
}

inline Reading InRange(Reading reading, ScaleRange range) {
  reading.range = range;
  return reading;
}

// A status without a weight, as the scale sent it.
inline Reading Status(std::string text) {
  Reading reading;
  // Describe then prints "no value" in place of the number, but still prints the unit, which stays
  // at its default here.
  reading.hasValue = false;
  reading.text = std::move(text);
  return reading;
}

inline Reading Refused(std::string text) {
  Reading reading = Status(std::move(text));
  reading.commandRefused = true;
  return reading;
}

inline Reading Busy(std::string text) {
  Reading reading = Status(std::move(text));
  reading.busy = true;
  return reading;
}

// The scale's own error, which ends a weighing.
inline Reading ScaleError(std::string words) {
  // The text is fixed as "error"; the given words go to scaleError, and Describe appends them only
  // when they are not empty.
  Reading reading = Status("error");
  reading.scaleError = std::move(words);
  return reading;
}

// Quotes and escapes the text, so a stray CR or control byte shows up in a failure. Ranges other
// than overload and under range print nothing.
inline std::string Describe(const Reading& r) {
  return (r.hasValue ? ::testing::PrintToString(r.value) : "no value") + " " +
         UnitSymbol(r.unit) + " " + ::testing::PrintToString(r.text) +
         (r.settled ? " settled" : " unsettled") +
         (r.range == ScaleRange::kOverload     ? " overload"
          : r.range == ScaleRange::kUnderRange ? " under range"
                                               : "") +
         (r.net ? " net" : " gross") + (r.commandRefused ? " refused" : "") +
         (r.busy ? " busy" : "") + (r.checked ? " checked" : "") +
         (r.scaleError.empty() ? "" : " error: " + r.scaleError);
}

// Keeps the order, one text per reading.
inline std::vector<std::string> Described(
    const std::vector<Reading>& readings) {
  std::vector<std::string> texts;
  texts.reserve(readings.size());
  for (const Reading& r : readings) {
    texts.push_back(Describe(r));
  }
  return texts;
}

}  // namespace corvane::driver
