// The default family's frame grammar (driver/dialects/corvane_frame.h)
// written out a second time, as plainly as its header comment states it,
// for the fuzz targets to hold ReadCorvaneFrame to. Nothing here is shared
// with driver/, and it is written the other way round: the driver scans
// runs of bytes, this reads one byte at a time through the parts of a frame
// and stops at the byte that decides it. A slip in one is caught by the
// other.
//
// The grammar, part by part:
//   tag      "w" then "w", "n" or "t" (the caller's two first bytes)
//   lead     spaces and at most one sign, "+" or "-", before the number;
//            they stand in the eight bytes after the tag (only digits and
//            the point go on past them)
//   number   digits with at most one point, "." or ",", at least one
//            digit; lead and number fill the eight bytes at least
//   unit     after spaces, optionally: "kg", "g", "lb" or "oz", any case
//   end      after spaces: CR, LF, NUL or "w" (the next tag), not counted
// The first byte that no part can take breaks the frame: garbled when no
// text holds it (a control byte other than CR, LF and TAB, or one above
// 0x7E), else no frame. Bytes that end before the frame is decided leave
// it incomplete.
//
// The value: one that ends with the eight bytes, with the point fifth (the
// decimal form, "dddd.ddd") or with no point (the integer form,
// "dddddddd"), is summed, a space or the sign in the lead counting as 0:
// the whole part, then each digit after the point divided by its power of
// ten and added, one at a time, from the first. Any other value is the
// double nearest to what is written. A "-" makes it negative, unless it is
// zero.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <string>

namespace corvane::fuzz {

enum class ReferenceVerdict { kFrame, kNoFrame, kGarbled, kIncomplete };
enum class ReferenceUnit { kKilogram, kGram, kPound, kOunce };

struct ReferenceFrame {
  ReferenceVerdict verdict = ReferenceVerdict::kIncomplete;
  double value = 0.0;
  ReferenceUnit unit = ReferenceUnit::kKilogram;
  std::size_t valueSize = 0;  // lead and number
  std::size_t length = 0;     // tag to the end byte, which is not counted
  // How many bytes it took to decide (the deciding byte and all before
  // it); 0 while incomplete.
  std::size_t decidedAfter = 0;
  // The number as written ("0012.345", ".5", "12,5"): what `value` was
  // made of.
  std::string number;
  // Whether `value` is exact as the grammar states it: a summed form, or a
  // number of at most 15 significant digits and 22 after the point, which
  // one division of two exact doubles rounds to the nearest.
  bool exact = false;
};

namespace reference_detail {

constexpr std::size_t kFieldEnd = 2 + 8;  // the tag and the eight bytes

inline bool IsDigit(unsigned char b) { return b >= '0' && b <= '9'; }
inline bool IsPoint(unsigned char b) { return b == '.' || b == ','; }
inline bool IsSpace(unsigned char b) { return b == ' '; }
inline bool IsSign(unsigned char b) { return b == '+' || b == '-'; }
inline bool EndsFrame(unsigned char b) {
  return b == '\r' || b == '\n' || b == '\0' || b == 'w';
}
inline bool NoTextHolds(unsigned char b) {
  if (b == '\r' || b == '\n' || b == '\t') {
    return false;
  }
  return b < 0x20 || b > 0x7E;
}
inline unsigned char Lowered(unsigned char b) {
  return (b >= 'A' && b <= 'Z') ? static_cast<unsigned char>(b - 'A' + 'a') : b;
}

// The eight bytes after the tag as the decimal form: the point fifth and
// digits after it; before it, digits or the lead (which the grammar keeps
// before the first digit).
inline bool IsLeadOrDigit(unsigned char b) {
  return IsDigit(b) || IsSpace(b) || IsSign(b);
}

inline bool IsDecimalForm(const unsigned char* eight) {
  for (std::size_t i = 0; i < 8; ++i) {
    const bool wanted = i == 4  ? IsPoint(eight[i])
                        : i < 4 ? IsLeadOrDigit(eight[i])
                                : IsDigit(eight[i]);
    if (!wanted) {
      return false;
    }
  }
  return true;
}

inline bool IsIntegerForm(const unsigned char* eight) {
  for (std::size_t i = 0; i < 8; ++i) {
    if (!IsLeadOrDigit(eight[i])) {
      return false;
    }
  }
  return true;
}

// A digit's value; the lead counts as 0.
inline double DigitOf(unsigned char b) {
  return IsDigit(b) ? static_cast<double>(b - '0') : 0.0;
}

// "1234.567": 1234, then + 5/10, + 6/100, + 7/1000.
inline double DecimalFormSum(const unsigned char* eight) {
  double sum = 0.0;
  for (std::size_t i = 0; i < 4; ++i) {
    sum = sum * 10.0 + DigitOf(eight[i]);  // exact: below 10000
  }
  double power = 1.0;
  for (std::size_t i = 5; i < 8; ++i) {
    power *= 10.0;
    sum += DigitOf(eight[i]) / power;
  }
  return sum;
}

// "12345678": the whole number, exact in a double (below 10^8).
inline double IntegerFormValue(const unsigned char* eight) {
  double whole = 0.0;
  for (std::size_t i = 0; i < 8; ++i) {
    whole = whole * 10.0 + DigitOf(eight[i]);
  }
  return whole;
}

// The nearest double to `number` (digits with at most one point or comma),
// by the C library's correctly rounded conversion, and whether the driver's
// documented method reaches it exactly.
inline double NearestValue(const std::string& number, bool& exact) {
  std::string written;
  std::size_t significant = 0;
  std::size_t afterPoint = 0;
  bool pointSeen = false;
  bool nonZeroSeen = false;
  for (const char c : number) {
    if (c == '.' || c == ',') {
      pointSeen = true;
      written.push_back('.');
      continue;
    }
    written.push_back(c);
    nonZeroSeen = nonZeroSeen || c != '0';
    if (nonZeroSeen) {
      ++significant;
    }
    if (pointSeen) {
      ++afterPoint;
    }
  }
  exact = significant <= 15 && afterPoint <= 22;
  return std::strtod(written.c_str(), nullptr);
}

}  // namespace reference_detail

// Reads the frame whose tag is bytes[0] and bytes[1] (the caller makes sure
// they are one) from the `count` bytes.
inline ReferenceFrame ReferenceReadFrame(const unsigned char* bytes,
                                         std::size_t count) {
  using namespace reference_detail;
  enum class Part { kLead, kNumber, kBeforeUnit, kUnitLetter, kAfterUnit };

  ReferenceFrame frame;
  Part part = Part::kLead;
  bool signSeen = false;
  bool negative = false;
  bool pointSeen = false;
  bool digitSeen = false;
  std::size_t valueEnd = 0;
  unsigned char secondLetter = 0;

  const auto broken = [&frame](unsigned char b, std::size_t at) {
    frame.verdict = NoTextHolds(b) ? ReferenceVerdict::kGarbled
                                   : ReferenceVerdict::kNoFrame;
    frame.decidedAfter = at + 1;
    return frame;
  };

  for (std::size_t at = 2; at < count; ++at) {
    const unsigned char b = bytes[at];
    if (part == Part::kLead) {
      if (at < kFieldEnd && IsSpace(b)) {
        continue;
      }
      if (at < kFieldEnd && IsSign(b) && !signSeen) {
        signSeen = true;
        negative = b == '-';
        continue;
      }
      part = Part::kNumber;  // this byte is the number's first, or breaks it
    }
    if (part == Part::kNumber) {
      if (IsDigit(b)) {
        digitSeen = true;
        frame.number.push_back(static_cast<char>(b));
        continue;
      }
      if (IsPoint(b) && !pointSeen) {
        pointSeen = true;
        frame.number.push_back(static_cast<char>(b));
        continue;
      }
      // The number ends here: it must have a digit and reach past the
      // eight bytes.
      if (!digitSeen || at < kFieldEnd) {
        return broken(b, at);
      }
      valueEnd = at;
      part = Part::kBeforeUnit;
    }
    if (part == Part::kBeforeUnit || part == Part::kAfterUnit) {
      if (IsSpace(b)) {
        continue;
      }
      if (EndsFrame(b)) {
        frame.verdict = ReferenceVerdict::kFrame;
        frame.length = at;
        frame.decidedAfter = at + 1;
        break;
      }
      if (part == Part::kAfterUnit) {
        return broken(b, at);
      }
      switch (Lowered(b)) {
        case 'g':
          frame.unit = ReferenceUnit::kGram;
          part = Part::kAfterUnit;
          continue;
        case 'k':
          frame.unit = ReferenceUnit::kKilogram;
          secondLetter = 'g';
          break;
        case 'l':
          frame.unit = ReferenceUnit::kPound;
          secondLetter = 'b';
          break;
        case 'o':
          frame.unit = ReferenceUnit::kOunce;
          secondLetter = 'z';
          break;
        default:
          return broken(b, at);
      }
      part = Part::kUnitLetter;
      continue;
    }
    // Part::kUnitLetter: the unit's second letter.
    if (Lowered(b) != secondLetter) {
      return broken(b, at);
    }
    part = Part::kAfterUnit;
  }
  if (frame.verdict != ReferenceVerdict::kFrame) {
    frame.unit = ReferenceUnit::kKilogram;
    frame.number.clear();
    return frame;  // incomplete
  }

  frame.valueSize = valueEnd - 2;
  const unsigned char* eight = bytes + 2;
  double magnitude = 0.0;
  if (valueEnd == kFieldEnd && IsDecimalForm(eight)) {
    magnitude = DecimalFormSum(eight);
    frame.exact = true;
  } else if (valueEnd == kFieldEnd && IsIntegerForm(eight)) {
    magnitude = IntegerFormValue(eight);
    frame.exact = true;
  } else {
    magnitude = NearestValue(frame.number, frame.exact);
  }
  frame.value = (negative && magnitude != 0.0) ? -magnitude : magnitude;
  return frame;
}

// The documented factors (driver/reading.h): grams divided by 1000,
// 1 lb = 0.45359237 kg, 1 oz = 0.028349523125 kg.
inline double ReferenceKilograms(double value, ReferenceUnit unit) {
  switch (unit) {
    case ReferenceUnit::kGram:
      return value / 1000.0;
    case ReferenceUnit::kPound:
      return value * 0.45359237;
    case ReferenceUnit::kOunce:
      return value * 0.028349523125;
    case ReferenceUnit::kKilogram:
      break;
  }
  return value;
}

}  // namespace corvane::fuzz
