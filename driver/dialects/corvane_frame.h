// The driver's own frame family, read by its grammar: a tag ("ww", "wn" or
// "wt"), a value field of eight bytes or more, an optional unit, and what
// ends the frame.
//
// - The value: spaces and at most one sign ("+" or "-"), then digits with
//   at most one decimal point ("." or ","), which may stand anywhere, even
//   first. Spaces and the sign only before the first digit or point, and
//   within the eight bytes after the tag, which the value fills at least;
//   digits and a point may go on past them (a wider run).
// - The value is the digits with the point where it stands. Where it ends
//   with the eight bytes, and they hold the point fifth (the decimal form)
//   or no point (the integer form), their sums run in a fixed order, a
//   space or the sign counting as 0, so that every build gets the same
//   bits: "0001.701" and "-001.701" give 1.7009999999999998 and its
//   negative. Any other value is the double nearest to what is written
//   (driver/decimal_value.h).
// - A unit may follow, after spaces: "kg", "g", "lb" or "oz", any case.
//   None means kilograms.
// - Then only spaces, and a line end (CR or LF), NUL or the next tag's "w",
//   which ends the frame.
// Any other byte breaks the frame: it is no frame, and garbled when the
// byte is one no text holds (driver/dialects/text_fields.h).
#pragma once

#include <cstddef>

#include "driver/readings/reading.h"

namespace corvane::driver::dialects {

inline constexpr std::size_t kTagSize = 2;
inline constexpr std::size_t kValueFieldSize = 8;

// Whether the two bytes are a frame tag: "w" then "w", "n" or "t".
bool IsFrameTag(unsigned char first, unsigned char second) noexcept;

enum class FrameVerdict {
  kFrame,
  kNoFrame,     // a byte breaks the grammar
  kGarbled,     // a byte breaks it that no text holds
  kIncomplete,  // the bytes end before the frame does
};

struct CorvaneFrame {
  FrameVerdict verdict = FrameVerdict::kIncomplete;
  double value = 0.0;  // as written, in `unit`, with its sign
  WeightUnit unit = WeightUnit::kKilogram;
  std::size_t valueSize = 0;  // bytes of the value after the tag
  // Bytes from the tag up to the byte that ends the frame, which is not
  // counted (a "w" there begins the next frame).
  std::size_t length = 0;
};

// The frame whose tag is the first two of the `count` bytes at `bytes`.
CorvaneFrame ReadCorvaneFrame(const unsigned char* bytes,
                              std::size_t count) noexcept;

}  // namespace corvane::driver::dialects
