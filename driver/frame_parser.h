// Weight frames in the scale's byte stream: a tag "ww", "wn" or "wt"
// followed by an eight-byte value field, either four digits, ".", three
// digits (decimal form) or eight digits (integer form), and optionally a
// unit.
//
// What the field holds:
// - A "-" before its first digit makes the reading negative; "," in place
//   of the decimal form's "." counts as ".".
// - When the byte after the field is a digit, the field did not hold the
//   whole number: the reading is then the whole run after the tag (spaces,
//   one sign, more spaces, then digits with one separator), read as the
//   double nearest to the written number (driver/decimal_value.h). A run
//   that does not cover the whole field (a letter in it, a second
//   separator) leaves the plain eight-byte rules in force.
// - A field holding a byte outside printable ASCII was garbled on the line
//   (a 7-bit scale read at 8 data bits sets the high bit on some digits):
//   it is no frame.
// - A unit may follow, after spaces: "kg", "g", "lb" or "oz", any case.
//   None means kilograms. A byte above 0x7E where the unit stands is a
//   garbled unit (a "g" sent with even parity arrives as 0xE7): no frame
//   either, since reading it as kilograms could be a thousandfold wrong.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "driver/reading.h"

namespace corvane::driver {

// Bytes taken from the port per read.
inline constexpr std::size_t kFrameReadSize = 26;
// Highest position of a tag that counts.
inline constexpr std::size_t kLastTagPosition = 12;
// A frame repeating every this many bytes or fewer always shows a whole tag
// and value field within one read; longer ones are missed by some reads.
inline constexpr std::size_t kLongestFrameAlwaysCaught = kLastTagPosition + 1;
inline constexpr std::size_t kFrameTagSize = 2;
inline constexpr std::size_t kValueFieldSize = 8;
// A tag and its value field.
inline constexpr std::size_t kFrameSize = kFrameTagSize + kValueFieldSize;

using FrameBuffer = std::array<unsigned char, kFrameReadSize>;

// Whether the two bytes are a frame tag: "w" then "w", "n" or "t".
bool IsFrameTag(unsigned char first, unsigned char second) noexcept;

// The weight an eight-byte value field stands for, as the plain rules give
// it: every non-digit counts as 0; a "." at position 4 makes it the decimal
// form. No sign, comma or unit.
double ValueFieldWeight(const unsigned char* field) noexcept;

// What the bytes from a tag on make, as ScanFrameAt finds them.
enum class FrameScanResult {
  kFrame,
  kGarbled,  // a byte outside printable ASCII in the value field or unit
  kCutOff,   // the bytes end before the frame does
};

// Whether the end of the bytes given to ScanFrameAt ends the frame there
// (the end of one read) or more bytes may follow (a stream).
enum class FrameEnd { kEndOfBytes, kMoreMayFollow };

struct ScannedFrame {
  FrameScanResult result = FrameScanResult::kCutOff;
  double value = 0.0;  // as written, in `unit`, with its sign
  WeightUnit unit = WeightUnit::kKilogram;
  std::size_t valueSize = 0;  // bytes of the value after the tag
  std::size_t length = 0;     // bytes from the tag through the unit
};

// The frame whose tag is the first two of `count` bytes at `bytes`. With
// kEndOfBytes, a frame that ends exactly at the end is whole (kilograms, as
// no unit follows), but one whose unit or wider value may go on past the
// end (spaces, a lone "l", "o" or "k", digits up to the last byte) is cut
// off. With kMoreMayFollow every frame that reaches the end is cut off, so
// that the result never depends on where the bytes were split.
ScannedFrame ScanFrameAt(const unsigned char* bytes, std::size_t count,
                         FrameEnd end) noexcept;

struct FoundFrame {
  std::size_t tagAt = 0;   // position of the tag in the buffer
  double weight = 0.0;     // in kilograms, negative for a negative reading
  Reading reading;         // as the scale wrote it: value, unit and text
  std::size_t length = 0;  // bytes from the tag through the unit
};

// The first frame of `buffer` whose tag starts at one of the positions 0 to
// kLastTagPosition, or nullopt when there is none. Only the first `received`
// bytes came from the latest read: a frame counts only when it lies within
// them whole, so bytes a short read left behind never make a weight. A tag
// whose frame is garbled is passed over.
std::optional<FoundFrame> FindFrame(const FrameBuffer& buffer,
                                    std::size_t received);

// FindFrame's weight in kilograms, or nullopt when there is none.
std::optional<double> ParseFrame(const FrameBuffer& buffer,
                                 std::size_t received) noexcept;

// Whether a tag at positions 0 to kLastTagPosition stood before a garbled
// value field or unit within the received bytes: the sign of a line whose
// settings differ from the scale's.
bool HasGarbledFrame(const FrameBuffer& buffer, std::size_t received) noexcept;

}  // namespace corvane::driver
