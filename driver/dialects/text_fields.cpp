/*
 * Gathers stream bytes into lines and cuts lines into numbers, units and readings. A parser feeds
 * LineCollector byte by byte and reads Line() after kLine, before the next byte. The field helpers
 * keep no state: they pass offsets along, so the end from NumberAt leads through SkipSpaces to
 * WordAt, whose word UnitFromWord judges.
 */
#include "driver/dialects/text_fields.h"

#include <algorithm>

#include "driver/readings/decimal_value.h"
#include "text/ascii.h"

namespace corvane::driver::dialects {
namespace {

// Only `word` is folded, so `lower` must already be in lower case.
bool SameLetters(std::string_view word, std::string_view lower) {
  if (word.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (text::AsciiLower(word[i]) != lower[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsGarbledByte(unsigned char byte) noexcept {
  if (byte == '\r' || byte == '\n' || byte == '\t') {
    return false;
  }
  return byte < 0x20 || byte > 0x7E;
}

void LineCollector::Restart() noexcept {
  line_.clear();
  ended_ = false;
}

// Once a byte has come, a pause may fall inside a line, so it no longer proves a line start.
void LineCollector::Quiet() noexcept {
  if (!anyTaken_) {
    atLineStart_ = true;
  }
}

LineEvent LineCollector::Take(unsigned char byte) {
  anyTaken_ = true;
  // Cleared only now, because the caller reads the ended line through a view of line_.
  if (ended_) {
    Restart();
  }
  if (byte == '\r' || byte == '\n') {
    if (!atLineStart_) {
      // The end of a tail: the next byte begins a whole line.
      const bool garbled = HasGarbledByte(line_);
      atLineStart_ = true;
      Restart();
      return garbled ? LineEvent::kGarbledLine : LineEvent::kNone;
    }
    // The LF of a CR LF lands here, the line having just been cleared.
    if (line_.empty()) {
      return LineEvent::kNone;
    }
    ended_ = true;
    return LineEvent::kLine;
  }
  LineEvent event = LineEvent::kNone;
  // Tested before the byte is stored, so a line of exactly longest_ bytes can still end normally.
  if (line_.size() == longest_) {
    event = HasGarbledByte(line_) ? LineEvent::kGarbledLine : LineEvent::kNone;
    Restart();
    atLineStart_ = start_ == LineStart::kAnywhere;
  }
  line_.push_back(byte == '\t' ? ' ' : static_cast<char>(byte));
  return event;
}

bool HasGarbledByte(std::string_view text) noexcept {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return IsGarbledByte(static_cast<unsigned char>(c));
  });
}

std::size_t SkipSpaces(std::string_view text, std::size_t at) noexcept {
  while (at < text.size() && text[at] == ' ') {
    ++at;
  }
  return at;
}

std::size_t DigitRunEnd(std::string_view text, std::size_t at,
                        std::string_view separators) noexcept {
  std::size_t end = at;
  bool digitSeen = false;
  bool separatorSeen = false;
  while (end < text.size()) {
    if (text::IsAsciiDigit(text[end])) {
      digitSeen = true;
    } else if (!separatorSeen &&
               separators.find(text[end]) != std::string_view::npos) {
      separatorSeen = true;
    } else {
      break;
    }
    ++end;
  }
  // With "." as separator, "12.5.3" stops after "12.5", "5." keeps its point, and a lone "." gives
  // back `at`.
  return digitSeen ? end : at;
}

std::optional<TextNumber> NumberAt(std::string_view text, std::size_t at,
                                   std::string_view separators) {
  at = SkipSpaces(text, at);
  const std::size_t begin = at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    at = SkipSpaces(text, at + 1);
  }
  // For "+  1.234kg" begin is 0, at the sign, the digits start at 3 and end is 8.
  const std::size_t end = DigitRunEnd(text, at, separators);
  if (end == at) {
    return std::nullopt;
  }
  const double magnitude = DecimalMagnitude(text.substr(at, end - at));
  // "-0.00" becomes plain 0.0, not negative zero.
  return TextNumber{negative && magnitude != 0.0 ? -magnitude : magnitude,
                    begin, end};
}

std::string_view WordAt(std::string_view text, std::size_t at) noexcept {
  std::size_t end = at;
  while (end < text.size() && text::IsAsciiLetter(text[end])) {
    ++end;
  }
  // substr throws when its start is past the end, which would terminate in a noexcept function.
  return text.substr(at < text.size() ? at : text.size(), end - at);
}

std::optional<WeightUnit> UnitFromWord(std::string_view word) noexcept {
  if (SameLetters(word, "kg")) {
    return WeightUnit::kKilogram;
  }
  if (SameLetters(word, "g")) {
    return WeightUnit::kGram;
  }
  if (SameLetters(word, "lb") || SameLetters(word, "lbs")) {
    return WeightUnit::kPound;
  }
  if (SameLetters(word, "oz")) {
    return WeightUnit::kOunce;
  }
  return std::nullopt;
}

// `text` must be the view that NumberAt read, since the offsets in `number` index into it.
Reading ValueReading(std::string_view text, const TextNumber& number,
                     WeightUnit unit) {
  Reading reading;
  reading.value = number.value;
  reading.unit = unit;
  reading.text =
      std::string(text.substr(number.begin, number.end - number.begin));
  return reading;
}

Reading StatusReading() {
  Reading reading;
  // With this cleared, RequestReplyExchange pauses before it asks again.
  reading.hasValue = false;
  return reading;
}

}  // namespace corvane::driver::dialects
