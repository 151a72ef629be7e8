// Pieces of command-line parsing that the tools share: splitting
// "--name=value" and reading numbers that must fill the whole word.
#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

namespace corvane::tools {

struct OptionWord {
  std::string_view name;
  std::optional<std::string_view> value;
};

// Splits "--name=value" into its two halves; a word without '=' has no
// inline value.
inline OptionWord SplitOption(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == std::string_view::npos) {
    return {word, std::nullopt};
  }
  return {word.substr(0, equals), word.substr(equals + 1)};
}

// The whole number `text` spells in decimal, or nullopt when it spells
// none of type Whole: empty, other characters, out of range.
template <typename Whole>
std::optional<Whole> ParseWhole(std::string_view text) {
  Whole value{};
  const char* last = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), last, value);
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != last) {
    return std::nullopt;
  }
  return value;
}

// The finite decimal number `text` spells, or nullopt.
inline std::optional<double> ParseDecimal(std::string_view text) {
  double value = 0.0;
  const char* last = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), last, value);
  if (text.empty() || parsed.ec != std::errc() || parsed.ptr != last ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// The longest wait a tool takes: a week, long enough for any watch and short
// enough to stay a valid duration.
inline constexpr double kLongestWaitSeconds = 7 * 24 * 3600;

// A number of seconds from 0 to kLongestWaitSeconds that `text` spells, or
// nullopt.
inline std::optional<double> ParseSeconds(std::string_view text) {
  const std::optional<double> value = ParseDecimal(text);
  if (!value || *value < 0.0 || *value > kLongestWaitSeconds) {
    return std::nullopt;
  }
  return value;
}

}  // namespace corvane::tools
