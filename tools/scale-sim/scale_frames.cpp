/*
 * Turns a display into weight frames and tells which dialects can carry it. SimulatedDialects ties
 * each name to either a frame function or the maker of a polled scale, and to the limits
 * CannotShow checks. Run CannotShow before framing: the frame functions do not check that a value
 * fits, and PadLeft lets a long one overrun its field. Weights stay integers with a count of
 * decimal places, so 1.25 is 125 with two places and no floating-point rounding creeps in. The
 * table is the only state, built once.
 */
#include "tools/scale-sim/scale_frames.h"

#include <algorithm>
#include <limits>

#include "tools/scale-sim/cas.h"
#include "tools/scale-sim/lower_case.h"
#include "tools/scale-sim/massa_k.h"
#include "tools/scale-sim/pos2.h"
#include "tools/scale-sim/sics.h"
#include "tools/scale-sim/toledo_8217.h"

namespace corvane::tools::scale_sim {
namespace {

constexpr char kCr = '\r';

// A dialect's name for matching: any case, with - or _ for a space, since
// a space is awkward on some command lines.
std::string NameKey(std::string_view name) {
  std::string key = LowerCase(name);
  std::replace(key.begin(), key.end(), '-', ' ');
  std::replace(key.begin(), key.end(), '_', ' ');
  return key;
}

std::uint64_t Magnitude(std::int64_t units) {
  // Negating in unsigned arithmetic also holds for the smallest int64, whose positive value int64
  // cannot hold.
  return units < 0 ? 0 - static_cast<std::uint64_t>(units)
                   : static_cast<std::uint64_t>(units);
}

// A zero-padded field of `width` characters with the sign in front.
std::string SignedField(Decimal value, std::uint32_t width, char separator) {
  const std::string digits = Digits(value, separator);
  // The sign takes one character of the width: -1.25 at width 8 is "-0001.25".
  if (value.units < 0) {
    // A width of 0 must not wrap to a huge one.
    return "-" + PadLeft(digits, width == 0 ? 0 : width - 1, '0');
  }
  return PadLeft(digits, width, '0');
}

bool IsUnit(const std::string& kind) {
  return kind == "kg" || kind == "g" || kind == "lb" || kind == "oz";
}

std::string StGs(const Display& display, const FrameStyle& style) {
  // Overload takes the place of ST or US, so the frame then no longer tells whether the load has
  // settled.
  std::string frame = display.range == Range::kOverload ? "OL"
                      : display.settled                 ? "ST"
                                                        : "US";
  frame += display.net ? ",NT" : ",GS";
  if (style.commaAfterH2) {
    frame += ',';
  }
  frame += display.weight.units < 0 ? '-' : '+';
  frame +=
      PadLeft(Digits(display.weight, '.'), style.WidthOr(style.zeroPad ? 8 : 7),
              style.zeroPad ? '0' : ' ');
  frame += PadLeft(style.unit, 2, ' ');
  return frame;
}

// Status A's code for the places: 2 is whole units, 5 three places.
int ToledoPointCode(std::uint32_t decimals) {
  // Up to five places the code stays within three bits; six would give 8 and spill into bit 3.
  return static_cast<int>(decimals) + 2;
}

// Restates a value's size with other places: 5 at two places is 500, and 1.239 at two is 123, the
// rest cut off, not rounded.
std::uint64_t AtPlaces(Decimal value, std::uint32_t decimals) {
  std::uint64_t units = Magnitude(value.units);
  for (std::uint32_t d = value.decimals; d < decimals; ++d) {
    units *= 10;
  }
  for (std::uint32_t d = decimals; d < value.decimals; ++d) {
    units /= 10;
  }
  return units;
}

std::string Toledo(const Display& display, const FrameStyle& style) {
  const std::string unit = UnitKind(style);
  // Bit 5 is set in every status byte, so that they are printable.
  const char a =
      static_cast<char>(0x20 | ToledoPointCode(display.weight.decimals));
  // Net is 1, minus 2, out of range 4, unsettled 8 and not pounds 10 hex: a settled gross load in
  // kg gives 30 hex.
  const char b = static_cast<char>(
      0x20 | (display.net ? 0x01 : 0) | (display.weight.units < 0 ? 0x02 : 0) |
      (display.range != Range::kInRange ? 0x04 : 0) |
      (display.settled ? 0 : 0x08) | (unit == "lb" ? 0 : 0x10));
  const char c = static_cast<char>(0x20 | (unit == "g" ? 0x01 : 0));
  const char pad = style.spacePad ? ' ' : '0';
  std::string frame{kStx, a, b, c};
  frame += PadLeft(std::to_string(Magnitude(display.weight.units)), 6, pad);
  // The frame has one point code, the weight's, so the tare is brought to the same places.
  frame += PadLeft(
      std::to_string(AtPlaces(display.tare, display.weight.decimals)), 6, pad);
  frame += kCr;
  if (style.checksum) {
    unsigned sum = 0;
    for (char byte : frame) {
      sum += static_cast<unsigned char>(byte);
    }
    // Makes the low seven bits of the whole frame's sum 0: a sum of 2D5 hex gets 2B, which makes
    // 300.
    frame += static_cast<char>((0u - sum) & 0x7F);
  }
  return frame;
}

std::string Xk3190(const Display& display, const FrameStyle& style,
                   bool reversed) {
  std::string field = SignedField(display.weight, style.WidthOr(8), '.');
  // The sign goes last as well: "-0001.25" becomes "52.1000-", with the = still in front.
  if (reversed) {
    std::reverse(field.begin(), field.end());
  }
  return "=" + field;
}

std::string Xk3190Reversed(const Display& display, const FrameStyle& style) {
  return Xk3190(display, style, true);
}

std::string Xk3190Forward(const Display& display, const FrameStyle& style) {
  return Xk3190(display, style, false);
}

std::string Corvane(const Display& display, const FrameStyle& style) {
  return style.tag +
         SignedField(display.weight, style.WidthOr(8),
                     style.decimalComma ? ',' : '.') +
         style.unit;
}

std::string Print(const Display& display, const FrameStyle& style) {
  std::string line(1, display.weight.units < 0 ? '-' : '+');
  line += PadLeft(Digits(display.weight, style.decimalComma ? ',' : '.'),
                  style.WidthOr(10), style.zeroPad ? '0' : ' ');
  if (!style.unit.empty()) {
    line += " " + style.unit;
  }
  if (!display.settled) {
    line += " ?";
  }
  return line;
}

std::optional<std::string> ToledoCannotShow(const Display& display,
                                            const FrameStyle& style) {
  const std::string unit = UnitKind(style);
  if (unit != "kg" && unit != "g" && unit != "lb") {
    return "\"Toledo\" frames weigh in kg, g or lb";
  }
  // Checked before AtPlaces is called, which then multiplies the tare by at most 100000.
  if (display.weight.decimals > 5) {
    return "\"Toledo\" frames hold at most five places";
  }
  if (Magnitude(display.weight.units) > 999999 ||
      AtPlaces(display.tare, display.weight.decimals) > 999999) {
    return "\"Toledo\" frames hold six digits";
  }
  return std::nullopt;
}

std::optional<std::string> Xk3190CannotShow(const Display& display,
                                            const FrameStyle& style) {
  // PadLeft never cuts, so a value too long shows as a longer text: 123456.78 takes 9 characters
  // where 8 are allowed.
  if (SignedField(display.weight, style.WidthOr(8), '.').size() !=
      style.WidthOr(8)) {
    return "the value does not fit the \"XK3190\" field";
  }
  return std::nullopt;
}

}  // namespace

// Every dialect the simulator speaks, in the driver's order. Polled ones
// say overload and under range in their replies' own ways, or refuse them
// in their own checks.
const std::vector<Dialect>& SimulatedDialects() {
  using R = RangeShown;
  // Built on the first call and kept to the end of the program, so references and pointers to its
  // entries stay valid. Each entry has a frame function or a maker, with nullptr for the other.
  // The first entry is the default.
  static const std::vector<Dialect> dialects = {
      {"Corvane", "\n", &Corvane, nullptr, {R::kNeither, true}, 0},
      {"ST,GS", "\r\n", &StGs, nullptr, {R::kOverload, false, true}, 0},
      {"Toledo",
       "",
       &Toledo,
       nullptr,
       {R::kBoth, false, false, &ToledoCannotShow},
       0},
      {"XK3190 reversed",
       "",
       &Xk3190Reversed,
       nullptr,
       {R::kNeither, false, false, &Xk3190CannotShow},
       0},
      {"XK3190",
       "",
       &Xk3190Forward,
       nullptr,
       {R::kNeither, false, false, &Xk3190CannotShow},
       0},
      {"Print", "\r\n", &Print, nullptr, {R::kNeither, true}, 0},
      {"Toledo 8217",
       "",
       nullptr,
       &MakeToledo8217Scale,
       {R::kBoth, false, false, &Toledo8217CannotShow},
       0},
      {"SICS", "", nullptr, &MakeSicsScale, {R::kBoth, false, true}, 0},
      {"Massa-K",
       "",
       nullptr,
       &MakeMassaKScale,
       {R::kBoth, false, false, &MassaKCannotShow},
       16},
      {"CAS",
       "",
       nullptr,
       &MakeCasScale,
       {R::kBoth, false, false, &CasCannotShow},
       0},
      {"Shtrih POS2",
       "",
       nullptr,
       &MakePos2Scale,
       {R::kBoth, false, false, &Pos2CannotShow},
       10},
  };
  return dialects;
}

const Dialect& DefaultDialect() { return SimulatedDialects().front(); }

const Dialect* DialectNamed(std::string_view name) {
  const std::string wanted = NameKey(name);
  for (const Dialect& dialect : SimulatedDialects()) {
    if (NameKey(dialect.name) == wanted) {
      return &dialect;
    }
  }
  return nullptr;
}

std::vector<std::string> DialectNames() {
  std::vector<std::string> names;
  for (const Dialect& dialect : SimulatedDialects()) {
    names.emplace_back(dialect.name);
  }
  return names;
}

std::string UnitKind(const FrameStyle& style) { return LowerCase(style.unit); }

std::optional<Decimal> ParseDecimal(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  Decimal value;
  bool point = false;
  std::size_t digits = 0;
  std::uint64_t units = 0;
  for (char c : text) {
    // A second point falls through to the digit test and fails there.
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    // Fifteen digits, leading zeros included, keep units far inside int64.
    if (c < '0' || c > '9' || ++digits > 15) {
      return std::nullopt;
    }
    units = units * 10 + static_cast<std::uint64_t>(c - '0');
    if (point) {
      ++value.decimals;
    }
  }
  // Turns away "", "-" and ".", while ".5" and "5." pass.
  if (digits == 0) {
    return std::nullopt;
  }
  value.units = static_cast<std::int64_t>(units);
  if (negative) {
    value.units = -value.units;
  }
  return value;
}

// Rounds toward zero and keeps the places: 1.25 gives 0.62.
Decimal Half(Decimal value) { return {value.units / 2, value.decimals}; }

std::string Digits(Decimal value, char separator) {
  std::string digits = std::to_string(Magnitude(value.units));
  if (value.decimals == 0) {
    return digits;
  }
  // Ensures a digit before the point: 5 with three places is filled to "0005", then becomes
  // "0.005".
  if (digits.size() <= value.decimals) {
    digits.insert(0, value.decimals + 1 - digits.size(), '0');
  }
  digits.insert(digits.size() - value.decimals, 1, separator);
  return digits;
}

std::string PadLeft(std::string text, std::uint32_t width, char pad) {
  if (text.size() < width) {
    text.insert(0, width - text.size(), pad);
  }
  return text;
}

std::optional<std::int32_t> WholeTimesPowerOfTen(Decimal value, int exponent) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  std::int64_t result = value.units;
  // Places past the exponent may go only if they are zeros: with exponent 3, 1.2340 gives 1234 and
  // 1.2345 gives nullopt.
  for (int e = static_cast<int>(value.decimals); e > exponent; --e) {
    if (result % 10 != 0) {
      return std::nullopt;
    }
    result /= 10;
  }
  for (int e = static_cast<int>(value.decimals); e < exponent; ++e) {
    // Checked before each step, so the product stays far inside int64 however large the exponent.
    // 1.5 with exponent 3 takes two steps to 1500.
    if (result > kLimit || result < -kLimit) {
      return std::nullopt;
    }
    result *= 10;
  }
  if (result > kLimit || result < -kLimit - 1) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(result);
}

void AppendLittleEndian(std::string* bytes, std::uint64_t value,
                        std::size_t count) {
  // Lowest byte first: 0x0134 in two bytes is 34 01. Higher bytes are dropped, and count may be at
  // most 8.
  for (std::size_t i = 0; i < count; ++i) {
    *bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// The power of ten that turns the unit into grams; pounds, ounces and no unit have none.
std::optional<int> GramExponent(const FrameStyle& style) {
  const std::string unit = UnitKind(style);
  if (unit == "kg") {
    return 3;
  }
  if (unit == "g") {
    return 0;
  }
  return std::nullopt;
}

std::optional<std::string> CannotShow(const Dialect& dialect,
                                      const Display& display,
                                      const FrameStyle& style) {
  const Limits& limits = dialect.limits;
  const std::string unit = UnitKind(style);
  // An empty unit passes here and is left to needsUnit and the dialect's own check.
  if (!unit.empty() && !IsUnit(unit)) {
    return "unknown unit \"" + style.unit + "\" (kg, g, lb, oz or none)";
  }
  if (display.range != Range::kInRange &&
      limits.range == RangeShown::kNeither) {
    return "this dialect's frames cannot say overload or under range";
  }
  if (display.range == Range::kUnderRange &&
      limits.range == RangeShown::kOverload) {
    return "\"" + std::string(dialect.name) +
           "\" frames cannot say under range";
  }
  if (style.decimalComma && !limits.decimalComma) {
    return R"(only "Corvane" and "Print" frames take a decimal comma)";
  }
  if (limits.needsUnit && unit.empty()) {
    return "this dialect's frames need a unit";
  }
  // The dialect's own check runs last, on a unit that is known or empty and a range its frames can
  // say.
  return limits.more == nullptr ? std::nullopt : limits.more(display, style);
}

}  // namespace corvane::tools::scale_sim
