// What a simulated scale shows and how each dialect writes it as bytes.
// These renderers state the frame formats on their own, apart from the
// driver's parsers, so a test that weighs the simulator checks the parsers.
// Pure logic, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools::scale_sim {

// A decimal number as a scale displays it: units / 10^decimals, so 12.345
// is {12345, 3} and keeps its three places.
struct Decimal {
  std::int64_t units = 0;
  std::uint32_t decimals = 0;
};
// "12.345", "-15", "+0.50"; nullopt for anything else.
std::optional<Decimal> ParseDecimal(std::string_view text);
// Half of `value` at the same places, rounded toward zero.
Decimal Half(Decimal value);
// The value's digits without sign, with its places after `separator`.
std::string Digits(Decimal value, char separator);
// `text` with `pad` in front up to `width` characters.
std::string PadLeft(std::string text, std::uint32_t width, char pad);
// `value` times 10^exponent, when that is a whole number that fits 32 bits
// signed.
std::optional<std::int32_t> WholeTimesPowerOfTen(Decimal value, int exponent);
// Appends the `count` low bytes of `value`, least significant first.
void AppendLittleEndian(std::string* bytes, std::uint64_t value,
                        std::size_t count);

enum class Range { kInRange, kOverload, kUnderRange };

// One moment of the scale's display.
struct Display {
  Decimal weight{12345, 3};
  bool settled = true;
  Range range = Range::kInRange;
  bool net = false;
  bool busy = false;            // "SICS": the balance answers "S I"
  bool measuringError = false;  // "Shtrih POS2": a status bit
  Decimal tare{0, 3};
};

// How a dialect's frames are written beyond what the display says.
struct FrameStyle {
  std::string unit = "kg";  // as written, in its case; "" for none
  std::string tag = "ww";   // the Corvane frame's tag
  // Characters of the value field (sign included where the dialect puts
  // the sign in the field); 0 for the dialect's own width.
  std::uint32_t width = 0;
  bool decimalComma = false;
  bool zeroPad = false;      // "ST,GS" and "Print" pad with zeros, not spaces
  bool spacePad = false;     // "Toledo" pads with spaces, not zeros
  bool commaAfterH2 = true;  // "ST,GS": "ST,GS," rather than "ST,GS"
  bool checksum = false;     // "Toledo": a checksum byte after CR
  // "Massa-K": the division code (0 = 0.1 g up to 4 = 1 kg); by default
  // the one that shows the weight's places.
  std::optional<int> division;
  bool withTare = false;  // "Massa-K": the classic reply carries the tare
  bool mertech = false;   // "Shtrih POS2": one more byte after the tare

  // The value field's width: the one given, else the dialect's `standard`.
  std::uint32_t WidthOr(std::uint32_t standard) const {
    return width == 0 ? standard : width;
  }
};

// How a polled scale answers, beyond what its display shows.
struct ReplyRules {
  bool refuse = false;  // every request gets the dialect's refusal
  // The first this many frames the scale sends carry a wrong checksum.
  std::uint64_t badChecksums = 0;
  // "Massa-K", "Shtrih POS2": every weight request gets this error code.
  std::optional<std::uint8_t> error;
  bool newerSet = false;          // "Massa-K": weighs on A0, not on 23
  std::string password = "0030";  // "Shtrih POS2"
  // "Shtrih POS2": a reply from before is waiting when the stream starts.
  bool pendingReply = false;
};

// The display that a polled scale's reply shows. Each call counts as one
// more reading taken, toward the scale's phases, so a reply calls it once
// at most, and only when it carries a reading.
using Reading = std::function<Display()>;

// Powers of ten from a gram to the style's unit: 3 for kg, 0 for g;
// nullopt for the others.
std::optional<int> GramExponent(const FrameStyle& style);

// ASCII control characters that the dialects' frames and handshakes use.
constexpr char kSoh = '\x01';
constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';
constexpr char kEot = '\x04';
constexpr char kEnq = '\x05';
constexpr char kAck = '\x06';
constexpr char kDc1 = '\x11';
constexpr char kNak = '\x15';

struct Config;
class PolledScale;

// Which readings a dialect's frames can mark as out of range.
enum class RangeShown { kNeither, kOverload, kBoth };

// What a dialect's frames cannot show beyond an unknown unit, in the order
// the reasons are given.
struct Limits {
  RangeShown range = RangeShown::kNeither;
  bool decimalComma = false;  // takes --decimal-comma
  bool needsUnit = false;
  // The dialect's own reasons, after those; null where it has none.
  std::optional<std::string> (*more)(const Display&,
                                     const FrameStyle&) = nullptr;
};

// One entry of the simulator's table: a dialect it speaks.
struct Dialect {
  const char* name;  // as the driver's table has it
  // What follows each frame unless the command line says otherwise.
  const char* separator;
  // A continuous dialect's frame, without the separator; null for a
  // polled one.
  std::string (*renderFrame)(const Display&, const FrameStyle&);
  // A polled dialect's side of the line, which splits the requests off the
  // bytes it receives and answers them; null for a continuous one.
  std::unique_ptr<PolledScale> (*makeScale)(const Config&);
  Limits limits;
  // The base --error's code is written in; 0 where the scale takes none.
  int errorCodeBase;

  bool Polled() const { return makeScale != nullptr; }
};

// Every dialect the simulator speaks, in the driver's order.
const std::vector<Dialect>& SimulatedDialects();
// "Corvane", the dialect of the default frames.
const Dialect& DefaultDialect();
// The dialect named NAME, in any case, with - or _ for a space; null for
// none.
const Dialect* DialectNamed(std::string_view name);
std::vector<std::string> DialectNames();

// Whether the dialect can write this display and style; else the reason.
std::optional<std::string> CannotShow(const Dialect& dialect,
                                      const Display& display,
                                      const FrameStyle& style);

// The style's unit in lower case, "" for none.
std::string UnitKind(const FrameStyle& style);

}  // namespace corvane::tools::scale_sim
