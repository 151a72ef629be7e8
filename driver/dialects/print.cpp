// One reading per line, as balances and indicators print them: an optional
// label, the value with its sign (perhaps spaced off from the digits), a
// unit, and an optional motion or status mark, e.g. "+    12.345 kg",
// "   12.34 g ?", "N      4.000 kg", "Gross: 5.000 kg". A line is a
// reading only when every word on it is one of these; any other word (a
// date, an item, another protocol's header) makes it no reading.
//
// - Labels, any case, perhaps followed by ":": G, GS, GROSS, B (gross);
//   N, NT, NET (net); T, TARE, PT (a tare line, which is no reading). In
//   a block of gross, tare and net lines the net line is the weighing
//   (the weighing loop passes gross readings over once a net one came).
// - The value: digits with at most one "." or ",".
// - Units, any case: kg, g, lb, lbs, oz. None means kilograms, and then
//   nothing but a mark may follow the value.
// - Marks, after the unit: "?", "M", "D" and "U" say the weight is in
//   motion; "S" that it is stable.
#include "driver/dialects/line_parser.h"
#include "driver/dialects/parsers.h"

namespace corvane::driver::dialects {
namespace {

// Print lines may carry a label and padding besides the weight.
constexpr std::size_t kLongestLine = 128;

enum class Label { kNone, kGross, kNet, kTare, kUnknown };

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Uppercase(std::string_view word) {
  std::string upper(word);
  for (char& c : upper) {
    c = Upper(c);
  }
  return upper;
}

Label LabelNamed(std::string_view word) {
  const std::string name = Uppercase(word);
  for (const char* gross : {"G", "GS", "GROSS", "B"}) {
    if (name == gross) {
      return Label::kGross;
    }
  }
  for (const char* net : {"N", "NT", "NET"}) {
    if (name == net) {
      return Label::kNet;
    }
  }
  for (const char* tare : {"T", "TARE", "PT"}) {
    if (name == tare) {
      return Label::kTare;
    }
  }
  return Label::kUnknown;
}

// A mark standing alone at `at`: whether it says motion, or nullopt when
// there is none.
std::optional<bool> MarkAt(std::string_view line, std::size_t at) {
  if (at + 1 != line.size() && line[at + 1] != ' ') {
    return std::nullopt;
  }
  switch (Upper(line[at])) {
    case '?':
    case 'M':
    case 'D':
    case 'U':
      return true;
    case 'S':
      return false;
    default:
      return std::nullopt;
  }
}

LineOutcome LineReading(std::string_view line) {
  if (HasGarbledByte(line)) {
    return GarbledLine();
  }
  std::size_t at = SkipSpaces(line, 0);
  Label label = Label::kNone;
  if (const std::string_view word = WordAt(line, at); !word.empty()) {
    label = LabelNamed(word);
    at += word.size();
    if (at < line.size() && line[at] == ':') {
      ++at;
    }
  }
  if (label == Label::kUnknown || label == Label::kTare) {
    return NoReading();
  }
  const std::optional<TextNumber> number = NumberAt(line, at, ".,");
  if (!number) {
    return NoReading();
  }
  at = SkipSpaces(line, number->end);
  const std::string_view word = WordAt(line, at);
  std::optional<WeightUnit> unit = WeightUnit::kKilogram;
  if (!word.empty() && !(word.size() == 1 && MarkAt(line, at))) {
    unit = UnitFromWord(word);
    at = SkipSpaces(line, at + word.size());
  }
  if (!unit) {
    return NoReading();
  }
  bool motion = false;
  if (at < line.size()) {
    const std::optional<bool> mark = MarkAt(line, at);
    if (!mark) {
      return NoReading();
    }
    motion = *mark;
    at = SkipSpaces(line, at + 1);
  }
  if (at != line.size()) {
    return NoReading();
  }
  Reading reading = ValueReading(line, *number, *unit);
  reading.settled = !motion;
  reading.net = label == Label::kNet;
  return ReadingLine(std::move(reading));
}

}  // namespace

std::unique_ptr<DialectParser> MakePrintParser() {
  // The tail of a print line reads as another number ("2.345 kg" of
  // "+    12.345 kg"), so only lines seen from their start count.
  return std::make_unique<LineParser>(kLongestLine, &LineReading,
                                      LineStart::kAfterLineEnd);
}

}  // namespace corvane::driver::dialects
