// "ST,GS,+  1.234kg" CR LF: stability (ST settled, US unsettled, OL
// overload), gross or net (GS, NT; a TR line is a tare and no reading), the
// value with its sign, and the unit. Makers' variants are taken too: no
// comma after the second header, zero padding, upper-case units. The
// 22-byte form of CAS indicators puts a device-id byte and a lamp-status
// byte between the second header and the value: "ST,GS," ID LAMP ","
// "000013.5 kg". The id may be any byte (a raw 0x0C has been seen); the
// lamp byte has bit 7 set and bit 6 for stable. Such a line reads as the
// plain form does, settled only when header and lamp both say so.
#include "driver/dialects/line_parser.h"
#include "driver/dialects/parsers.h"

namespace corvane::driver::dialects {
namespace {

constexpr std::size_t kLongestLine = 40;

constexpr unsigned char kLampMark = 0x80;
constexpr unsigned char kLampStable = 0x40;

bool HeaderIs(std::string_view text, std::string_view header) {
  return text.substr(0, header.size()) == header;
}

// The value and unit from `at` to the end of `line`: spaces and one sign
// before the digits, digits with at most one point, spaces, a unit word,
// spaces.
std::optional<Reading> ValueAndUnit(std::string_view line, std::size_t at) {
  const std::optional<TextNumber> number = NumberAt(line, at, ".");
  if (!number) {
    return std::nullopt;
  }
  const std::size_t unitAt = SkipSpaces(line, number->end);
  const std::string_view word = WordAt(line, unitAt);
  const std::optional<WeightUnit> unit = UnitFromWord(word);
  if (!unit || SkipSpaces(line, unitAt + word.size()) != line.size()) {
    return std::nullopt;
  }
  return ValueReading(line, *number, *unit);
}

LineOutcome LineReading(std::string_view line) {
  const bool settledHeader = HeaderIs(line, "ST,");
  const bool overload = HeaderIs(line, "OL,");
  if (!settledHeader && !overload && !HeaderIs(line, "US,")) {
    return HasGarbledByte(line) ? GarbledLine() : NoReading();
  }
  const std::string_view kind = line.substr(3, 2);
  if (kind != "GS" && kind != "NT" && kind != "TR") {
    return HasGarbledByte(line) ? GarbledLine() : NoReading();
  }
  std::size_t at = 5;
  if (at < line.size() && line[at] == ',') {
    ++at;
  }
  // The device-id form: any id byte, then the lamp byte and a comma.
  bool lampStable = true;
  if (at + 2 < line.size() &&
      (static_cast<unsigned char>(line[at + 1]) & kLampMark) != 0 &&
      line[at + 2] == ',') {
    lampStable = (static_cast<unsigned char>(line[at + 1]) & kLampStable) != 0;
    at += 3;
  }
  const std::string_view value = line.substr(at);
  if (HasGarbledByte(value)) {
    return GarbledLine();
  }
  if (overload) {
    // What an overloaded scale shows in place of the value varies; the
    // overload is what counts, and the line is quoted as it came.
    Reading reading = ValueAndUnit(value, 0).value_or(StatusReading());
    reading.range = ScaleRange::kOverload;
    reading.net = kind == "NT";
    if (reading.text.empty()) {
      reading.text = std::string(value.empty() ? line.substr(0, 5) : value);
    }
    return ReadingLine(std::move(reading));
  }
  std::optional<Reading> reading = ValueAndUnit(value, 0);
  if (!reading || kind == "TR") {
    return NoReading();
  }
  reading->settled = settledHeader && lampStable;
  reading->net = kind == "NT";
  return ReadingLine(std::move(*reading));
}

}  // namespace

std::unique_ptr<DialectParser> MakeStGsParser() {
  return std::make_unique<LineParser>(kLongestLine, &LineReading);
}

}  // namespace corvane::driver::dialects
