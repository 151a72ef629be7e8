// What a simulated scale shows and how each dialect writes it as bytes.
// These renderers state the frame formats on their own, apart from the
// driver's parsers, so a test that weighs the simulator checks the parsers.
// Pure logic, no I/O.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools::scale_sim {

enum class Dialect {
  kCorvane,
  kStGs,
  kToledo,
  kXk3190Reversed,
  kXk3190,
  kPrint,
  kToledo8217,  // polled
  kSics,        // polled
};

// The dialect named NAME ("Corvane", "ST,GS", "Toledo", "XK3190 reversed",
// "XK3190", "Print", "Toledo 8217", "SICS"), in any case.
std::optional<Dialect> DialectNamed(std::string_view name);
std::vector<std::string> DialectNames();
bool IsPolled(Dialect dialect);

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

enum class Range { kInRange, kOverload, kUnderRange };

// One moment of the scale's display.
struct Display {
  Decimal weight{12345, 3};
  bool settled = true;
  Range range = Range::kInRange;
  bool net = false;
  bool busy = false;  // "SICS": the balance answers "S I"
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
};

// Whether the dialect can write this display and style; else the reason.
std::optional<std::string> CannotShow(Dialect dialect, const Display& display,
                                      const FrameStyle& style);

// One frame of a continuous dialect, without the separator that follows it.
std::string RenderFrame(Dialect dialect, const Display& display,
                        const FrameStyle& style);

// What follows each frame unless the command line says otherwise: "\n"
// for "Corvane", CR LF for "ST,GS" and "Print", nothing for the rest.
std::string DefaultSeparator(Dialect dialect);

// The requests that a polled scale has received so far, split off the
// bytes as they arrive.
class RequestReader {
 public:
  explicit RequestReader(Dialect dialect) : dialect_(dialect) {}
  // Takes bytes from the line; returns the requests they complete, e.g.
  // "W" (and "?" for any other byte) in "Toledo 8217", or the command lines
  // without CR LF in "SICS".
  std::vector<std::string> Take(std::string_view bytes);

 private:
  Dialect dialect_;
  std::string line_;
};

// A polled scale's reply to one request. `refuse` answers every request
// with the dialect's command error.
std::string RenderReply(Dialect dialect, std::string_view request,
                        const Display& display, const FrameStyle& style,
                        bool refuse);

}  // namespace corvane::tools::scale_sim
