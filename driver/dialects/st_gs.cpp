// "ST,GS,+  1.234kg" CR LF: stability (ST settled, US unsettled, OL
// overload), gross or net (GS, NT; a TR line is a tare and no reading), the
// value with its sign, and a two-letter unit. Makers' variants are taken
// too: no comma after the second header, zero padding, upper-case units.
#include "driver/dialects/line_parser.h"
#include "driver/dialects/parsers.h"

namespace corvane::driver::dialects {
namespace {

constexpr std::size_t kLongestLine = 40;

struct LineMatch {
  bool matched = false;  // the headers and value stand here
  std::optional<Reading> reading;
};

bool HeaderIs(std::string_view text, std::string_view header) {
  return text.substr(0, header.size()) == header;
}

// The frame starting at the beginning of `text`.
LineMatch MatchAt(std::string_view text) {
  LineMatch match;
  const bool settled = HeaderIs(text, "ST,");
  const bool overload = HeaderIs(text, "OL,");
  if (!settled && !overload && !HeaderIs(text, "US,")) {
    return match;
  }
  const std::string_view kind = text.substr(3, 2);
  if (kind != "GS" && kind != "NT" && kind != "TR") {
    return match;
  }
  std::size_t at = 5;
  if (at < text.size() && text[at] == ',') {
    ++at;
  }
  const std::optional<TextNumber> number = NumberAt(text, at, ".");
  std::optional<WeightUnit> unit;
  if (number) {
    const std::size_t unitAt = SkipSpaces(text, number->end);
    const std::string_view word = WordAt(text, unitAt);
    if (SkipSpaces(text, unitAt + word.size()) == text.size()) {
      unit = UnitFromWord(word);
    }
  }
  if (overload) {
    // What an overloaded scale shows in place of the value varies; the
    // overload is what counts.
    match.matched = true;
    Reading reading =
        number && unit ? ValueReading(text, *number, *unit) : StatusReading();
    reading.range = ScaleRange::kOverload;
    reading.net = kind == "NT";
    match.reading = std::move(reading);
    return match;
  }
  if (!number || !unit) {
    return match;
  }
  match.matched = true;
  if (kind == "TR") {
    return match;
  }
  Reading reading = ValueReading(text, *number, *unit);
  reading.settled = settled;
  reading.net = kind == "NT";
  match.reading = std::move(reading);
  return match;
}

// A line may begin with the tail of garbage that arrived before it.
std::optional<Reading> LineReading(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    LineMatch match = MatchAt(line.substr(at));
    if (match.matched) {
      return std::move(match.reading);
    }
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<DialectParser> MakeStGsParser() {
  return std::make_unique<LineParser>(kLongestLine, &LineReading);
}

}  // namespace corvane::driver::dialects
