// Pieces the text dialects share: which bytes were garbled on the line,
// lines gathered from a stream, and numbers and unit words read from them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "driver/readings/reading.h"

namespace corvane::driver::dialects {

inline constexpr unsigned char kStx = 0x02;
inline constexpr unsigned char kCr = 0x0D;

// A byte no text frame holds: a control byte other than CR, LF and TAB, or
// one above 0x7E, as a line at the wrong speed or parity delivers them.
bool IsGarbledByte(unsigned char byte) noexcept;

// Whether `byte` is `framing` as a 7-bit scale sends it, but with the high
// bit that a parity bit read as a data bit sets: the start of a frame
// garbled on the line.
constexpr bool IsGarbledFraming(unsigned char byte,
                                unsigned char framing) noexcept {
  return byte == (framing | 0x80);
}

enum class LineEvent { kNone, kLine, kGarbledLine };

// Where a line may begin. A reader opens the port at any point of the
// stream, so its first bytes may be the tail of a line; where a tail can
// read as another weight (a print line's first number), only a line seen
// from its start counts: one after a line end, or one whose first byte
// came after quiet on a line that had sent nothing yet.
enum class LineStart { kAnywhere, kAfterLineEnd };

// Gathers one line at a time from a stream fed byte by byte. A line ends at
// CR or LF (so CR LF ends one line, and the empty line between is passed
// over). A line longer than `longest` is dropped and gathering starts again
// with the byte that overran it, so garbage without line ends never holds
// more than `longest` bytes. With LineStart::kAfterLineEnd the bytes before
// the first line end, and those after an overrun up to the next line end,
// are dropped instead: they are the tail of a line.
class LineCollector {
 public:
  explicit LineCollector(std::size_t longest,
                         LineStart start = LineStart::kAnywhere)
      : longest_(longest),
        start_(start),
        atLineStart_(start == LineStart::kAnywhere) {}

  // kLine when `byte` ended a line, which Line() then holds until the next
  // byte; kGarbledLine when bytes dropped unread (a tail, an overrun line)
  // held a garbled byte.
  LineEvent Take(unsigned char byte);

  // The line was quiet: when nothing has come yet, the first byte begins a
  // line.
  void Quiet() noexcept;

  // The last line ended, every byte as it came but TABs as spaces, without
  // its line end: the dialect's rule judges garbled bytes in it.
  std::string_view Line() const noexcept { return line_; }

 private:
  void Restart() noexcept;

  std::size_t longest_;
  LineStart start_;
  // Whether the bytes being gathered began right after a line end (always
  // so with LineStart::kAnywhere).
  bool atLineStart_;
  bool anyTaken_ = false;
  std::string line_;
  bool ended_ = false;
};

// Whether `text` holds a byte that no text frame holds.
bool HasGarbledByte(std::string_view text) noexcept;

std::size_t SkipSpaces(std::string_view text, std::size_t at) noexcept;

// The end of the run of digits with at most one of `separators` starting at
// `at`; `at` itself when there is no digit in it.
std::size_t DigitRunEnd(std::string_view text, std::size_t at,
                        std::string_view separators) noexcept;

struct TextNumber {
  double value = 0.0;     // with its sign
  std::size_t begin = 0;  // the sign, or the first digit
  std::size_t end = 0;    // after the last digit or separator
};

// The number at `at` after any spaces: an optional "+" or "-", spaces, then
// digits with at most one of `separators`. Nullopt without a digit.
std::optional<TextNumber> NumberAt(std::string_view text, std::size_t at,
                                   std::string_view separators);

// The run of letters starting at `at`.
std::string_view WordAt(std::string_view text, std::size_t at) noexcept;

// "kg", "g", "lb", "lbs" or "oz", any case; nullopt for any other word.
std::optional<WeightUnit> UnitFromWord(std::string_view word) noexcept;

// A settled, in-range reading of `value` in `unit`, quoting
// text[number.begin, number.end).
Reading ValueReading(std::string_view text, const TextNumber& number,
                     WeightUnit unit);

// A reading that carries no weight, only the scale's status.
Reading StatusReading();

}  // namespace corvane::driver::dialects
