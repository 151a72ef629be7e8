// The parser of a dialect that sends one frame per line: lines gathered
// from the stream, each judged whole by the dialect's own rule.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/dialects/parser.h"
#include "driver/dialects/text_fields.h"

namespace corvane::driver::dialects {

// What a line is: a reading, no reading (a line of another kind, or one
// that breaks the grammar), or garbled on the line.
struct LineOutcome {
  std::optional<Reading> reading;
  bool garbled = false;
};

inline LineOutcome NoReading() { return {}; }
inline LineOutcome GarbledLine() { return {std::nullopt, true}; }
inline LineOutcome ReadingLine(Reading reading) {
  return {std::move(reading), false};
}

// Judges one line, every byte as it came (driver/dialects/text_fields.h).
using LineRule = LineOutcome (*)(std::string_view line);

class LineParser final : public DialectParser {
 public:
  LineParser(std::size_t longestLine, LineRule rule,
             LineStart start = LineStart::kAnywhere)
      : lines_(longestLine, start), rule_(rule) {}

  void Feed(const unsigned char* bytes, std::size_t count,
            std::vector<Reading>& readings) override {
    for (std::size_t i = 0; i < count; ++i) {
      switch (lines_.Take(bytes[i])) {
        case LineEvent::kLine: {
          LineOutcome outcome = rule_(lines_.Line());
          if (outcome.garbled) {
            ++garbled_;
          } else if (outcome.reading) {
            outcome.reading->frame = std::string(lines_.Line());
            readings.push_back(std::move(*outcome.reading));
          }
          break;
        }
        case LineEvent::kGarbledLine:
          ++garbled_;
          break;
        case LineEvent::kNone:
          break;
      }
    }
  }

  void Quiet(std::vector<Reading>& /*readings*/) override { lines_.Quiet(); }

  std::size_t GarbledFrames() const noexcept override { return garbled_; }

 private:
  LineCollector lines_;
  LineRule rule_;
  std::size_t garbled_ = 0;
};

}  // namespace corvane::driver::dialects
