// The balance's reply to "SI" CR LF: "S S" and a value with its unit when
// settled, "S D" when not (dynamic), "S I" while it is busy, "S +" and
// "S -" over and under its range; "ES", "ET" and "EL" refuse the command.
#include "driver/dialects/line_parser.h"
#include "driver/dialects/parsers.h"

namespace corvane::driver::dialects {
namespace {

constexpr std::size_t kLongestLine = 64;

std::optional<Reading> LineReading(std::string_view line) {
  const std::size_t from = SkipSpaces(line, 0);
  const std::string_view reply = line.substr(from);
  const std::size_t end = reply.find_last_not_of(' ') + 1;
  const std::string_view trimmed = reply.substr(0, end);
  if (trimmed == "ES" || trimmed == "ET" || trimmed == "EL") {
    Reading refused = StatusReading();
    refused.commandRefused = true;
    return refused;
  }
  if (trimmed.size() < 3 || trimmed[0] != 'S' || trimmed[1] != ' ') {
    return std::nullopt;
  }
  const std::size_t statusAt = SkipSpaces(trimmed, 1);
  const char status = trimmed[statusAt];
  const std::size_t afterStatus = statusAt + 1;
  const bool statusAlone = afterStatus == trimmed.size();
  if (statusAlone) {
    Reading reading = StatusReading();
    switch (status) {
      case 'I':
        reading.settled = false;
        return reading;
      case '+':
        reading.range = ScaleRange::kOverload;
        return reading;
      case '-':
        reading.range = ScaleRange::kUnderRange;
        return reading;
      default:
        return std::nullopt;
    }
  }
  if ((status != 'S' && status != 'D') || trimmed[afterStatus] != ' ') {
    return std::nullopt;
  }
  const std::optional<TextNumber> number = NumberAt(trimmed, afterStatus, ".");
  if (!number) {
    return std::nullopt;
  }
  const std::size_t unitAt = SkipSpaces(trimmed, number->end);
  const std::string_view word = WordAt(trimmed, unitAt);
  const std::optional<WeightUnit> unit = UnitFromWord(word);
  if (!unit || unitAt + word.size() != trimmed.size()) {
    return std::nullopt;
  }
  Reading reading = ValueReading(trimmed, *number, *unit);
  reading.settled = status == 'S';
  return reading;
}

}  // namespace

std::unique_ptr<DialectParser> MakeSicsParser() {
  return std::make_unique<LineParser>(kLongestLine, &LineReading);
}

}  // namespace corvane::driver::dialects
