// One reading per line, as balances print them: "+    12.345 kg",
// "   12.34 g ?", "-0.0082 g". The reading is the line's first number (a
// sign, perhaps spaced off from the digits, then digits with one "." or
// ","), its unit the word after it; a "?" anywhere means unsettled.
#include "driver/dialects/line_parser.h"
#include "driver/dialects/parsers.h"

namespace corvane::driver::dialects {
namespace {

// Print lines may carry a label, a date or an identity besides the weight.
constexpr std::size_t kLongestLine = 128;

std::optional<Reading> LineReading(std::string_view line) {
  const std::size_t digit = line.find_first_of("0123456789");
  if (digit == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t numberAt = digit;
  std::size_t before = digit;
  while (before > 0 && line[before - 1] == ' ') {
    --before;
  }
  if (before > 0 && (line[before - 1] == '+' || line[before - 1] == '-')) {
    numberAt = before - 1;
  }
  const std::optional<TextNumber> number = NumberAt(line, numberAt, ".,");
  if (!number) {
    return std::nullopt;
  }
  const std::size_t unitAt = SkipSpaces(line, number->end);
  const std::string_view word = WordAt(line, unitAt);
  std::optional<WeightUnit> unit = UnitFromWord(word);
  // No unit word: kilograms, as for the driver's own frames, but only when
  // nothing else follows the number (a date or a time is no weight). An
  // unknown word (pieces, carats) is no weight either.
  if (word.empty() && (unitAt == line.size() || line[unitAt] == '?')) {
    unit = WeightUnit::kKilogram;
  }
  if (!unit) {
    return std::nullopt;
  }
  Reading reading = ValueReading(line, *number, *unit);
  reading.settled = line.find('?') == std::string_view::npos;
  return reading;
}

}  // namespace

std::unique_ptr<DialectParser> MakePrintParser() {
  // The tail of a print line reads as another number ("2.345 kg" of
  // "+    12.345 kg"), so only lines seen from their start count.
  return std::make_unique<LineParser>(kLongestLine, &LineReading,
                                      LineStart::kAfterLineEnd);
}

}  // namespace corvane::driver::dialects
