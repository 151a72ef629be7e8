// The parser of a dialect that sends one frame per line: lines gathered
// from the stream, each read by the dialect's own rule.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "driver/dialect.h"
#include "driver/dialects/text_fields.h"

namespace corvane::driver::dialects {

using LineRule = std::optional<Reading> (*)(std::string_view line);

class LineParser final : public DialectParser {
 public:
  LineParser(std::size_t longestLine, LineRule rule,
             LineStart start = LineStart::kAnywhere)
      : lines_(longestLine, start), rule_(rule) {}

  void Feed(const unsigned char* bytes, std::size_t count,
            std::vector<Reading>& readings) override {
    for (std::size_t i = 0; i < count; ++i) {
      switch (lines_.Take(bytes[i])) {
        case LineEvent::kLine:
          if (std::optional<Reading> reading = rule_(lines_.Line())) {
            readings.push_back(std::move(*reading));
          }
          break;
        case LineEvent::kGarbledLine:
          ++garbled_;
          break;
        case LineEvent::kNone:
          break;
      }
    }
  }

  std::size_t GarbledFrames() const noexcept override { return garbled_; }

 private:
  LineCollector lines_;
  LineRule rule_;
  std::size_t garbled_ = 0;
};

}  // namespace corvane::driver::dialects
