#include "tools/scale-sim/scale_frames.h"

#include <algorithm>
#include <cctype>
#include <limits>

#include "tools/scale-sim/cas.h"
#include "tools/scale-sim/massa_k.h"
#include "tools/scale-sim/pos2.h"

namespace corvane::tools::scale_sim {
namespace {

constexpr char kCr = '\r';

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  });
  return lower;
}

// A dialect's name for matching: any case, with - or _ for a space, since
// a space is awkward on some command lines.
std::string NameKey(std::string_view name) {
  std::string key = Lower(name);
  std::replace(key.begin(), key.end(), '-', ' ');
  std::replace(key.begin(), key.end(), '_', ' ');
  return key;
}

std::uint64_t Magnitude(std::int64_t units) {
  return units < 0 ? 0 - static_cast<std::uint64_t>(units)
                   : static_cast<std::uint64_t>(units);
}

// A zero-padded field of `width` characters with the sign in front.
std::string SignedField(Decimal value, std::uint32_t width, char separator) {
  const std::string digits = Digits(value, separator);
  if (value.units < 0) {
    return "-" + PadLeft(digits, width == 0 ? 0 : width - 1, '0');
  }
  return PadLeft(digits, width, '0');
}

std::uint32_t WidthOr(const FrameStyle& style, std::uint32_t standard) {
  return style.width == 0 ? standard : style.width;
}

std::string UnitKind(const FrameStyle& style) { return Lower(style.unit); }

bool IsUnit(const std::string& kind) {
  return kind == "kg" || kind == "g" || kind == "lb" || kind == "oz";
}

std::string StGs(const Display& display, const FrameStyle& style) {
  std::string frame = display.range == Range::kOverload ? "OL"
                      : display.settled                 ? "ST"
                                                        : "US";
  frame += display.net ? ",NT" : ",GS";
  if (style.commaAfterH2) {
    frame += ',';
  }
  frame += display.weight.units < 0 ? '-' : '+';
  frame +=
      PadLeft(Digits(display.weight, '.'),
              WidthOr(style, style.zeroPad ? 8 : 7), style.zeroPad ? '0' : ' ');
  frame += PadLeft(style.unit, 2, ' ');
  return frame;
}

// Status A's code for the places: 2 is whole units, 5 three places.
int ToledoPointCode(std::uint32_t decimals) {
  return static_cast<int>(decimals) + 2;
}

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
  const char b = static_cast<char>(
      0x20 | (display.net ? 0x01 : 0) | (display.weight.units < 0 ? 0x02 : 0) |
      (display.range != Range::kInRange ? 0x04 : 0) |
      (display.settled ? 0 : 0x08) | (unit == "lb" ? 0 : 0x10));
  const char c = static_cast<char>(0x20 | (unit == "g" ? 0x01 : 0));
  const char pad = style.spacePad ? ' ' : '0';
  std::string frame{kStx, a, b, c};
  frame += PadLeft(std::to_string(Magnitude(display.weight.units)), 6, pad);
  frame += PadLeft(
      std::to_string(AtPlaces(display.tare, display.weight.decimals)), 6, pad);
  frame += kCr;
  if (style.checksum) {
    unsigned sum = 0;
    for (char byte : frame) {
      sum += static_cast<unsigned char>(byte);
    }
    frame += static_cast<char>((0u - sum) & 0x7F);
  }
  return frame;
}

std::string Xk3190(const Display& display, const FrameStyle& style,
                   bool reversed) {
  std::string field = SignedField(display.weight, WidthOr(style, 8), '.');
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
         SignedField(display.weight, WidthOr(style, 8),
                     style.decimalComma ? ',' : '.') +
         style.unit;
}

std::string Print(const Display& display, const FrameStyle& style) {
  std::string line(1, display.weight.units < 0 ? '-' : '+');
  line += PadLeft(Digits(display.weight, style.decimalComma ? ',' : '.'),
                  WidthOr(style, 10), style.zeroPad ? '0' : ' ');
  if (!style.unit.empty()) {
    line += " " + style.unit;
  }
  if (!display.settled) {
    line += " ?";
  }
  return line;
}

std::string Toledo8217Reply(std::string_view request, const Display& display,
                            const FrameStyle& style, bool refuse) {
  constexpr char kBadCommand = 0x40;
  if (refuse || request != "W") {
    return std::string{kStx, '?', kBadCommand, kCr};
  }
  const bool negative = display.weight.units < 0;
  if (display.settled && display.range == Range::kInRange && !negative) {
    return kStx + PadLeft(Digits(display.weight, '.'), WidthOr(style, 7), '0') +
           kCr;
  }
  const char status = static_cast<char>(
      (display.settled ? 0 : 0x01) |
      (display.range == Range::kOverload ? 0x02 : 0) |
      (display.range == Range::kUnderRange || negative ? 0x04 : 0) |
      (display.weight.units == 0 ? 0x10 : 0) | (display.net ? 0x20 : 0));
  return std::string{kStx, '?', status, kCr};
}

std::string SicsReply(std::string_view request, const Display& display,
                      const FrameStyle& style, bool refuse) {
  if (refuse || request != "SI") {
    return "ES\r\n";
  }
  if (display.range == Range::kOverload) {
    return "S +\r\n";
  }
  if (display.range == Range::kUnderRange) {
    return "S -\r\n";
  }
  std::string value = Digits(display.weight, '.');
  if (display.weight.units < 0) {
    value.insert(0, 1, '-');
  }
  return std::string("S ") + (display.settled ? "S " : "D ") +
         PadLeft(value, WidthOr(style, 10), ' ') + " " + style.unit + "\r\n";
}

// Every dialect the simulator speaks, in the driver's order: its name, what
// follows each frame unless the command line says otherwise, and how a
// continuous one writes a frame (without the separator). A polled one has
// no frame of its own: RenderReply and the polled scales answer requests.
struct DialectEntry {
  const char* name;
  Dialect dialect;
  const char* separator;
  std::string (*renderFrame)(const Display&, const FrameStyle&);
};

constexpr DialectEntry kDialects[] = {
    {"Corvane", Dialect::kCorvane, "\n", &Corvane},
    {"ST,GS", Dialect::kStGs, "\r\n", &StGs},
    {"Toledo", Dialect::kToledo, "", &Toledo},
    {"XK3190 reversed", Dialect::kXk3190Reversed, "", &Xk3190Reversed},
    {"XK3190", Dialect::kXk3190, "", &Xk3190Forward},
    {"Print", Dialect::kPrint, "\r\n", &Print},
    {"Toledo 8217", Dialect::kToledo8217, "", nullptr},
    {"SICS", Dialect::kSics, "", nullptr},
    {"Massa-K", Dialect::kMassaK, "", nullptr},
    {"CAS", Dialect::kCas, "", nullptr},
    {"Shtrih POS2", Dialect::kShtrihPos2, "", nullptr},
};

const DialectEntry& EntryOf(Dialect dialect) {
  for (const DialectEntry& entry : kDialects) {
    if (entry.dialect == dialect) {
      return entry;
    }
  }
  return kDialects[0];
}

}  // namespace

std::optional<Dialect> DialectNamed(std::string_view name) {
  const std::string wanted = NameKey(name);
  for (const DialectEntry& entry : kDialects) {
    if (NameKey(entry.name) == wanted) {
      return entry.dialect;
    }
  }
  return std::nullopt;
}

std::vector<std::string> DialectNames() {
  std::vector<std::string> names;
  for (const DialectEntry& entry : kDialects) {
    names.emplace_back(entry.name);
  }
  return names;
}

bool IsPolled(Dialect dialect) {
  return EntryOf(dialect).renderFrame == nullptr;
}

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
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9' || ++digits > 15) {
      return std::nullopt;
    }
    units = units * 10 + static_cast<std::uint64_t>(c - '0');
    if (point) {
      ++value.decimals;
    }
  }
  if (digits == 0) {
    return std::nullopt;
  }
  value.units = static_cast<std::int64_t>(units);
  if (negative) {
    value.units = -value.units;
  }
  return value;
}

Decimal Half(Decimal value) { return {value.units / 2, value.decimals}; }

std::string Digits(Decimal value, char separator) {
  std::string digits = std::to_string(Magnitude(value.units));
  if (value.decimals == 0) {
    return digits;
  }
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
  for (int e = static_cast<int>(value.decimals); e > exponent; --e) {
    if (result % 10 != 0) {
      return std::nullopt;
    }
    result /= 10;
  }
  for (int e = static_cast<int>(value.decimals); e < exponent; ++e) {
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
  for (std::size_t i = 0; i < count; ++i) {
    *bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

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

std::optional<std::string> CannotShow(Dialect dialect, const Display& display,
                                      const FrameStyle& style) {
  const std::string unit = UnitKind(style);
  if (!unit.empty() && !IsUnit(unit)) {
    return "unknown unit \"" + style.unit + "\" (kg, g, lb, oz or none)";
  }
  const bool hasRangeFlag = dialect == Dialect::kStGs ||
                            dialect == Dialect::kToledo || IsPolled(dialect);
  if (display.range != Range::kInRange && !hasRangeFlag) {
    return "this dialect's frames cannot say overload or under range";
  }
  if (display.range == Range::kUnderRange && dialect == Dialect::kStGs) {
    return "\"ST,GS\" frames cannot say under range";
  }
  if (style.decimalComma && dialect != Dialect::kCorvane &&
      dialect != Dialect::kPrint) {
    return R"(only "Corvane" and "Print" frames take a decimal comma)";
  }
  switch (dialect) {
    case Dialect::kStGs:
    case Dialect::kSics:
      if (unit.empty()) {
        return "this dialect's frames need a unit";
      }
      break;
    case Dialect::kToledo:
      if (unit != "kg" && unit != "g" && unit != "lb") {
        return "\"Toledo\" frames weigh in kg, g or lb";
      }
      if (display.weight.decimals > 5) {
        return "\"Toledo\" frames hold at most five places";
      }
      if (Magnitude(display.weight.units) > 999999 ||
          AtPlaces(display.tare, display.weight.decimals) > 999999) {
        return "\"Toledo\" frames hold six digits";
      }
      break;
    case Dialect::kToledo8217:
      if (unit != "kg") {
        return "\"Toledo 8217\" replies carry no unit: they are kilograms";
      }
      break;
    case Dialect::kXk3190:
    case Dialect::kXk3190Reversed:
      if (SignedField(display.weight, WidthOr(style, 8), '.').size() !=
          WidthOr(style, 8)) {
        return "the value does not fit the \"XK3190\" field";
      }
      break;
    case Dialect::kMassaK:
      return MassaKCannotShow(display, style);
    case Dialect::kCas:
      return CasCannotShow(display, style);
    case Dialect::kShtrihPos2:
      return Pos2CannotShow(display, style);
    default:
      break;
  }
  return std::nullopt;
}

std::string RenderFrame(Dialect dialect, const Display& display,
                        const FrameStyle& style) {
  const auto render = EntryOf(dialect).renderFrame;
  return render == nullptr ? "" : render(display, style);
}

std::string DefaultSeparator(Dialect dialect) {
  return EntryOf(dialect).separator;
}

std::string RenderReply(Dialect dialect, std::string_view request,
                        const Display& display, const FrameStyle& style,
                        bool refuse) {
  if (dialect == Dialect::kToledo8217) {
    return Toledo8217Reply(request, display, style, refuse);
  }
  if (dialect == Dialect::kSics) {
    if (display.busy && !refuse && request == "SI") {
      return "S I\r\n";
    }
    return SicsReply(request, display, style, refuse);
  }
  return "";
}

}  // namespace corvane::tools::scale_sim
