// The balance's reply to "SI" CR LF: "S S" and a value with its unit when
// settled, "S D" when not (dynamic), "S I" while it is busy with another
// task, "S +" and "S -" over and under its range; "ES", "ET" and "EL"
// refuse the command.
#include "driver/dialects/line_parser.h"
#include "driver/dialects/parsers.h"
#include "driver/dialects/polling.h"

namespace corvane::driver::dialects {
namespace {

constexpr std::size_t kLongestLine = 64;

Reading Status(std::string_view line) {
  Reading reading = StatusReading();
  reading.text = std::string(line);
  return reading;
}

LineOutcome LineReading(std::string_view line) {
  if (HasGarbledByte(line)) {
    return GarbledLine();
  }
  const std::size_t end = line.find_last_not_of(' ') + 1;
  const std::string_view trimmed = line.substr(0, end);
  if (trimmed == "ES" || trimmed == "ET" || trimmed == "EL") {
    Reading refused = Status(trimmed);
    refused.commandRefused = true;
    return ReadingLine(std::move(refused));
  }
  if (trimmed.size() < 3 || trimmed[0] != 'S' || trimmed[1] != ' ') {
    return NoReading();
  }
  const std::size_t statusAt = SkipSpaces(trimmed, 1);
  const char status = trimmed[statusAt];
  const std::size_t afterStatus = statusAt + 1;
  if (afterStatus == trimmed.size()) {
    Reading reading = Status(trimmed);
    switch (status) {
      case 'I':
        reading.busy = true;
        return ReadingLine(std::move(reading));
      case '+':
        reading.range = ScaleRange::kOverload;
        return ReadingLine(std::move(reading));
      case '-':
        reading.range = ScaleRange::kUnderRange;
        return ReadingLine(std::move(reading));
      default:
        return NoReading();
    }
  }
  if ((status != 'S' && status != 'D') || trimmed[afterStatus] != ' ') {
    return NoReading();
  }
  const std::optional<TextNumber> number = NumberAt(trimmed, afterStatus, ".");
  if (!number) {
    return NoReading();
  }
  const std::size_t unitAt = SkipSpaces(trimmed, number->end);
  const std::string_view word = WordAt(trimmed, unitAt);
  const std::optional<WeightUnit> unit = UnitFromWord(word);
  if (!unit || unitAt == number->end ||
      unitAt + word.size() != trimmed.size()) {
    return NoReading();
  }
  Reading reading = ValueReading(trimmed, *number, *unit);
  reading.settled = status == 'S';
  return ReadingLine(std::move(reading));
}

}  // namespace

std::unique_ptr<DialectParser> MakeSicsParser() {
  return std::make_unique<LineParser>(kLongestLine, &LineReading);
}

std::unique_ptr<Exchange> MakeSicsExchange(const ExchangeOptions& options) {
  return std::make_unique<RequestReplyExchange>("SI\r\n", MakeSicsParser(),
                                                options.times);
}

}  // namespace corvane::driver::dialects
