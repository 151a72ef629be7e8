// The JSON scale-probe writes for scripts with --json: one object on one
// line per port or device, so a script reads the output line by line with
// any JSON parser. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::tools::scale_probe {

// `text` (UTF-8) as a JSON string: quotes and backslashes escaped, control
// characters as \n, \r, \t, \b, \f or \u00XX, U+007F as \u007f, other
// characters as their UTF-8. JSON has no bytes, so each ill-formed
// sequence becomes U+FFFD.
std::string JsonString(std::string_view text);

// A number as JSON writes it: the shortest decimal that reads back as
// `value`; null for infinities and NaN, which JSON has not.
std::string JsonNumber(double value);

// `[a,b]` of items already written as JSON.
std::string JsonArray(const std::vector<std::string>& items);

// An object written field by field, in the order given.
class JsonObject {
 public:
  JsonObject& Text(std::string_view name, std::string_view value);
  // Null where the value is absent.
  JsonObject& TextOrNull(std::string_view name,
                         const std::optional<std::string>& value);
  JsonObject& Number(std::string_view name, double value);
  JsonObject& NumberOrNull(std::string_view name, std::optional<double> value);
  JsonObject& Whole(std::string_view name, std::int64_t value);
  JsonObject& WholeOrNull(std::string_view name,
                          std::optional<std::int64_t> value);
  JsonObject& Bool(std::string_view name, bool value);
  JsonObject& Null(std::string_view name);
  // A value already written as JSON: an object, an array.
  JsonObject& Json(std::string_view name, const std::string& json);

  std::string Written() const { return "{" + fields_ + "}"; }

 private:
  JsonObject& Field(std::string_view name, const std::string& json);

  std::string fields_;
};

}  // namespace corvane::tools::scale_probe
