// Frames of the text dialects written from their grammars, as the scales
// send them, for the fuzz targets: one renderer per dialect, which draws a true
// reading (a value within the dialect's field, its sign, unit, settled or
// not, gross or net, in range or not, a status, wherever the dialect has
// them) and the variants of its frame (padding, spaces, case, line ends,
// checksums) from the input, and says what the frame means, written down
// here rather than taken from the driver's parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/readings/reading.h"
#include "fuzz/frame_reference.h"
#include "fuzz/frame_truth.h"

namespace corvane::fuzz::frames_detail {

using driver::ScaleRange;
using driver::WeightUnit;

inline char RandomCase(Choices& c, char lower) {
  return c.Flag() ? static_cast<char>(lower - 'a' + 'A') : lower;
}

inline std::string RandomCase(Choices& c, std::string_view lower) {
  std::string word;
  for (const char letter : lower) {
    word.push_back(RandomCase(c, letter));
  }
  return word;
}

inline std::string Spaces(std::size_t count) { return std::string(count, ' '); }

// A number as written: `whole` digits, then the point and `decimals`
// digits when there are any; its magnitude is the nearest double.
struct Number {
  std::string text;
  double magnitude = 0.0;
};

inline Number Digits(Choices& c, unsigned whole, unsigned decimals,
                     char point) {
  Number number;
  std::string plain;  // with "." for strtod
  for (unsigned i = 0; i < whole + decimals; ++i) {
    if (i == whole && decimals > 0) {
      number.text.push_back(point);
      plain.push_back('.');
    }
    const char digit = static_cast<char>('0' + c.Pick(10));
    number.text.push_back(digit);
    plain.push_back(digit);
  }
  number.magnitude = std::strtod(plain.c_str(), nullptr);
  return number;
}

inline double Signed(bool negative, double magnitude) {
  return negative && magnitude != 0.0 ? -magnitude : magnitude;
}

// A unit word of the text dialects, any case, and what it means.
struct UnitWord {
  const char* lower;
  WeightUnit unit;
};
inline constexpr UnitWord kUnitWords[] = {{"kg", WeightUnit::kKilogram},
                                          {"g", WeightUnit::kGram},
                                          {"lb", WeightUnit::kPound},
                                          {"lbs", WeightUnit::kPound},
                                          {"oz", WeightUnit::kOunce}};

inline const char* LineEnd(Choices& c) {
  static constexpr const char* kEnds[] = {"\r\n", "\n", "\r"};
  return kEnds[c.Pick(3)];
}

// "ww", a value field of eight bytes or more, a unit, an end
// (driver/dialects/corvane_frame.h); what it means is what the grammar's
// second statement (fuzz/frame_reference.h) reads from it.
inline Rendered CorvaneFrame(Choices& c) {
  static constexpr char kTags[] = {'w', 'n', 't'};
  std::string frame = {'w', kTags[c.Pick(3)]};
  const char point = c.Pick(4) == 0 ? ',' : '.';
  switch (c.Pick(4)) {
    case 0:  // the decimal form
      frame += Digits(c, 4, 3, point).text;
      break;
    case 1:  // the integer form
      frame += Digits(c, 8, 0, point).text;
      break;
    case 2: {  // eight bytes: spaces, a sign, the point anywhere
      unsigned whole = c.Pick(8);
      const unsigned decimals = c.Pick(8 - whole);
      if (whole + decimals == 0) {
        whole = 1;
      }
      const std::string number = Digits(c, whole, decimals, point).text;
      std::string sign;
      if (const unsigned s = c.Pick(3); s != 0) {
        sign = s == 1 ? "-" : "+";
      }
      if (sign.size() + number.size() > 8) {
        sign.clear();
      }
      const std::size_t pad = 8 - sign.size() - number.size();
      const std::size_t before = c.Pick(static_cast<unsigned>(pad) + 1);
      frame += Spaces(before) + sign + Spaces(pad - before) + number;
      break;
    }
    default: {  // wider: nine bytes or more
      std::string sign = c.Flag() ? "-" : "";
      const unsigned decimals = c.Pick(6);
      const unsigned whole = 1 + c.Pick(9);
      std::string text = Digits(c, whole, decimals, point).text;
      while (sign.size() + text.size() < 9) {
        text.insert(0, "0");
      }
      frame += sign + text;
      break;
    }
  }
  frame += Spaces(c.Pick(3));
  if (const unsigned unit = c.Pick(6); unit < 4) {
    static constexpr const char* kUnits[] = {"kg", "g", "lb", "oz"};
    frame += RandomCase(c, kUnits[unit]);
    frame += Spaces(c.Pick(3));
  }
  static constexpr std::string_view kEnds[] = {"\r\n", "\r", "\n",
                                               std::string_view("\0", 1), ""};
  frame += kEnds[c.Pick(5)];

  // The next frame's tag ends one that has no end of its own.
  const std::string decided = frame + "w";
  const ReferenceFrame read = ReferenceReadFrame(
      reinterpret_cast<const unsigned char*>(decided.data()), decided.size());
  Rendered rendered;
  rendered.frame = frame;
  if (read.verdict != ReferenceVerdict::kFrame) {
    rendered.frame.clear();  // the generator's slip: no frame to weigh
    return rendered;
  }
  rendered.truth.value = read.value;
  static constexpr WeightUnit kFromReference[] = {
      WeightUnit::kKilogram, WeightUnit::kGram, WeightUnit::kPound,
      WeightUnit::kOunce};
  rendered.truth.unit = kFromReference[static_cast<int>(read.unit)];
  return rendered;
}

// "ST,GS,+  1.234kg" CR LF and its variants (driver/dialects/st_gs.cpp).
inline Rendered StGsFrame(Choices& c) {
  Rendered rendered;
  Truth& truth = rendered.truth;
  static constexpr const char* kHeaders[] = {"ST", "US", "OL"};
  const unsigned header = c.Pick(3);
  const bool net = c.Flag();
  const bool comma = c.Pick(4) != 0;
  std::string frame = std::string(kHeaders[header]) + "," +
                      (net ? "NT" : "GS") + (comma ? "," : "");
  bool lampStable = true;
  if (c.Pick(4) == 0) {  // CAS: a device id, a lamp byte, a comma
    unsigned char id = c.Byte();
    if (id == '\r' || id == '\n' || id == ',') {
      id = '1';
    }
    lampStable = c.Flag();
    const auto lamp = static_cast<unsigned char>(
        0x80U | (lampStable ? 0x40U : 0U) | c.Pick(64));
    frame.push_back(static_cast<char>(id));
    frame.push_back(static_cast<char>(lamp));
    frame.push_back(',');
  }
  truth.net = net;
  truth.settled = header == 0 ? lampStable : header == 2;
  truth.range = header == 2 ? ScaleRange::kOverload : ScaleRange::kInRange;
  if (header == 2 && c.Pick(4) == 0) {
    // An overloaded scale's blank value: the overload without a weight.
    frame += Spaces(1 + c.Pick(8));
    frame += RandomCase(c, "kg");
    frame += LineEnd(c);
    truth.hasValue = false;
    rendered.frame = frame;
    return rendered;
  }
  const unsigned sign = c.Pick(3);
  frame += sign == 0 ? "+" : sign == 1 ? "-" : " ";
  frame += Spaces(c.Pick(4));
  const unsigned whole = 1 + c.Pick(6);
  const unsigned decimals = c.Pick(5);
  const Number number = Digits(c, whole, decimals, '.');
  frame += number.text;
  frame += Spaces(c.Pick(3));
  const UnitWord& unit = kUnitWords[c.Pick(5)];
  frame += RandomCase(c, unit.lower);
  frame += Spaces(c.Pick(3));
  frame += LineEnd(c);
  truth.value = Signed(sign == 1, number.magnitude);
  truth.unit = unit.unit;
  rendered.frame = frame;
  return rendered;
}

// Toledo continuous output (driver/dialects/toledo.cpp): STX, status A, B,
// C, six weight digits, six tare digits, CR, and a checksum or none.
inline Rendered ToledoFrame(Choices& c) {
  Rendered rendered;
  Truth& truth = rendered.truth;
  const unsigned pointCode = c.Pick(8);
  const auto statusA = static_cast<char>(0x20U | pointCode | (c.Pick(4) << 3));
  const bool net = c.Flag();
  const bool negative = c.Flag();
  const bool outOfRange = c.Pick(6) == 0;
  const bool motion = c.Pick(4) == 0;
  const bool kilograms = c.Pick(4) != 0;
  const auto statusB =
      static_cast<char>(0x20U | (net ? 0x01U : 0U) | (negative ? 0x02U : 0U) |
                        (outOfRange ? 0x04U : 0U) | (motion ? 0x08U : 0U) |
                        (kilograms ? 0x10U : 0U));
  const bool grams = c.Pick(4) == 0;
  const auto statusC =
      static_cast<char>(0x20U | (grams ? 1U : 0U) | (c.Pick(4) << 3));

  const unsigned blanks = c.Pick(6);
  const Number digits = Digits(c, 6 - blanks, 0, '.');
  std::string frame = std::string("\x02") + statusA + statusB + statusC +
                      Spaces(blanks) + digits.text;
  frame += c.Flag() ? Spaces(6) : Digits(c, 6, 0, '.').text;
  frame += "\r";
  switch (c.Pick(3)) {
    case 0: {  // the checksum: the seven-bit sum of it all is 0
      unsigned sum = 0;
      for (const char byte : frame) {
        sum += static_cast<unsigned char>(byte);
      }
      frame.push_back(static_cast<char>((0U - sum) & 0x7FU));
      break;
    }
    case 1:  // none: the next frame's STX follows
      break;
    default:  // none, and a line feed
      frame += "\n";
      break;
  }

  // Code 0 and 1 append zeros to the digits; from 3 on, code - 2 of them
  // stand after the point.
  double whole = digits.magnitude;
  if (pointCode == 0) {
    whole *= 100.0;
  } else if (pointCode == 1) {
    whole *= 10.0;
  }
  double divisor = 1.0;
  for (unsigned i = 2; i < pointCode; ++i) {
    divisor *= 10.0;
  }
  truth.value = Signed(negative, whole / divisor);
  truth.unit = grams       ? WeightUnit::kGram
               : kilograms ? WeightUnit::kKilogram
                           : WeightUnit::kPound;
  truth.settled = !motion;
  truth.net = net;
  if (outOfRange) {
    truth.range = negative ? ScaleRange::kUnderRange : ScaleRange::kOverload;
  }
  rendered.frame = frame;
  return rendered;
}

// "=" and eight characters (driver/dialects/xk3190.cpp): spaces, a sign,
// digits with at most one point, in reading order or reversed.
inline Rendered Xk3190Frame(Choices& c, bool reversed) {
  Rendered rendered;
  const unsigned sign = c.Pick(3);  // none, "-", "+"
  const unsigned room = sign == 0 ? 8 : 7;
  unsigned whole = c.Pick(room + 1);
  unsigned decimals = whole == room ? 0 : c.Pick(room - whole);
  if (whole + decimals == 0) {
    whole = 1;
  }
  Number number = Digits(c, whole, decimals, '.');
  std::string text = number.text;
  const std::string signText = sign == 0 ? "" : sign == 1 ? "-" : "+";
  if (c.Flag()) {
    while (signText.size() + text.size() < 8) {
      text.insert(0, "0");
    }
  }
  text = signText + text;
  text.insert(0, Spaces(8 - text.size()));
  if (reversed) {
    text.assign(text.rbegin(), text.rend());
  }
  rendered.frame = "=" + text;
  rendered.truth.value = Signed(sign == 1, number.magnitude);
  return rendered;
}

// One reading per line, as balances print them (driver/dialects/print.cpp).
inline Rendered PrintFrame(Choices& c) {
  Rendered rendered;
  Truth& truth = rendered.truth;
  static constexpr struct {
    const char* lower;
    bool net;
  } kLabels[] = {{"g", false}, {"gs", false}, {"gross", false}, {"b", false},
                 {"n", true},  {"nt", true},  {"net", true}};
  std::string frame = Spaces(c.Pick(3));
  if (const unsigned label = c.Pick(8); label < 7) {
    frame += RandomCase(c, kLabels[label].lower);
    truth.net = kLabels[label].net;
    if (c.Flag()) {
      frame += ":" + Spaces(c.Pick(3));
    } else {
      frame += Spaces(1 + c.Pick(2));
    }
  }
  const unsigned sign = c.Pick(3);  // "+", "-", none
  if (sign < 2) {
    frame += sign == 0 ? "+" : "-";
    frame += Spaces(c.Pick(5));
  }
  const unsigned whole = 1 + c.Pick(7);
  const unsigned decimals = c.Pick(5);
  const char point = c.Flag() ? ',' : '.';
  const Number number = Digits(c, whole, decimals, point);
  frame += number.text;
  truth.value = Signed(sign == 1, number.magnitude);
  if (const unsigned unit = c.Pick(6); unit < 5) {
    frame += Spaces(c.Pick(3));
    frame += RandomCase(c, kUnitWords[unit].lower);
    truth.unit = kUnitWords[unit].unit;
  }
  if (const unsigned mark = c.Pick(6); mark < 5) {
    static constexpr char kMarks[] = {'?', 'm', 'd', 'u', 's'};
    frame += Spaces(1 + c.Pick(2));
    frame += kMarks[mark] == '?' ? '?' : RandomCase(c, kMarks[mark]);
    truth.settled = kMarks[mark] == 's';
  }
  frame += Spaces(c.Pick(3));
  frame += LineEnd(c);
  rendered.frame = frame;
  return rendered;
}

// The reply to "W" (driver/dialects/toledo_8217.cpp): STX, the weight, CR;
// or STX, "?", a status byte, CR.
inline Rendered Toledo8217Frame(Choices& c) {
  Rendered rendered;
  Truth& truth = rendered.truth;
  if (c.Pick(4) == 0) {
    const auto status = static_cast<unsigned char>(c.Pick(128));
    rendered.frame = std::string("\x02?") + static_cast<char>(status) + "\r";
    truth.hasValue = false;
    truth.settled = (status & 0x01U) == 0;
    truth.range = (status & 0x02U) != 0   ? ScaleRange::kOverload
                  : (status & 0x04U) != 0 ? ScaleRange::kUnderRange
                                          : ScaleRange::kInRange;
    truth.net = (status & 0x20U) != 0;
    truth.refused = (status & 0x40U) != 0;
    return rendered;
  }
  unsigned whole = c.Pick(7);
  const unsigned decimals = c.Pick(7 - whole);
  if (whole + decimals == 0) {
    whole = 1;
  }
  const Number number = Digits(c, whole, decimals, '.');
  rendered.frame = "\x02" + number.text + "\r";
  truth.value = number.magnitude;
  return rendered;
}

// The balance's reply to "SI" (driver/dialects/sics.cpp).
inline Rendered SicsFrame(Choices& c) {
  Rendered rendered;
  Truth& truth = rendered.truth;
  const std::string after = Spaces(c.Pick(3)) + "\r\n";
  switch (c.Pick(8)) {
    case 5:
      rendered.frame = "S" + Spaces(1 + c.Pick(2)) + "I" + after;
      truth.hasValue = false;
      truth.busy = true;
      return rendered;
    case 6: {
      const bool over = c.Flag();
      rendered.frame = "S" + Spaces(1 + c.Pick(2)) + (over ? "+" : "-") + after;
      truth.hasValue = false;
      truth.range = over ? ScaleRange::kOverload : ScaleRange::kUnderRange;
      return rendered;
    }
    case 7: {
      static constexpr const char* kRefusals[] = {"ES", "ET", "EL"};
      rendered.frame = kRefusals[c.Pick(3)] + after;
      truth.hasValue = false;
      truth.refused = true;
      return rendered;
    }
    default:
      break;
  }
  const bool settled = c.Pick(4) != 0;
  std::string frame = "S" + Spaces(1 + c.Pick(2));
  frame += settled ? "S" : "D";
  frame += Spaces(1 + c.Pick(5));
  const bool negative = c.Pick(3) == 0;
  if (negative) {
    frame += "-" + Spaces(c.Pick(2));
  }
  const unsigned whole = 1 + c.Pick(6);
  const unsigned decimals = c.Pick(5);
  const Number number = Digits(c, whole, decimals, '.');
  frame += number.text + Spaces(1 + c.Pick(2));
  const UnitWord& unit = kUnitWords[c.Pick(5)];
  frame += RandomCase(c, unit.lower);
  rendered.frame = frame + after;
  truth.value = Signed(negative, number.magnitude);
  truth.unit = unit.unit;
  truth.settled = settled;
  return rendered;
}

}  // namespace corvane::fuzz::frames_detail
