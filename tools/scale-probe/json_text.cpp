/*
 * Builds JSON by appending to strings, with no tree in between. JsonString and JsonNumber turn
 * single values into tokens, and the JsonObject adders pass name and token to Field, which places
 * the commas and returns the object so that calls chain. Text given to Json or JsonArray goes in
 * unchecked, so it must already be valid JSON.
 */
#include "tools/scale-probe/json_text.h"

#include <cmath>
#include <cstdio>

#include "text/utf.h"
#include "tools/scale-probe/probe_text.h"

namespace corvane::tools::scale_probe {

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const corvane::text::Utf8Sequence sequence =
        corvane::text::DecodeUtf8(text, at);
    const char32_t code = sequence.code;
    // Tested before the code is looked at, so an ill-formed sequence gives one replacement
    // character and its bytes are never copied.
    if (!sequence.wellFormed) {
      out += "\xEF\xBF\xBD";  // U+FFFD
    } else if (code == '"' || code == '\\') {
      out += '\\';
      out += static_cast<char>(code);
    } else if (code == '\n') {
      out += "\\n";
    } else if (code == '\r') {
      out += "\\r";
    } else if (code == '\t') {
      out += "\\t";
    } else if (code == '\b') {
      out += "\\b";
    } else if (code == '\f') {
      out += "\\f";
    } else if (code < 0x20 || code == 0x7F) {
      // Six characters and the terminator need 7 bytes; codes here are at most 0x7F, so four
      // digits hold them.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x",
                    static_cast<unsigned>(code));
      out += escaped;
    } else {
      out.append(text.substr(at, sequence.length));
    }
    at += sequence.length;
  }
  return out + "\"";
}

std::string JsonNumber(double value) {
  return std::isfinite(value) ? NumberText(value) : "null";
}

std::string JsonArray(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) {
    // A size above 1 means an item already follows the bracket: "[" takes 1 as "[1", which then
    // takes 2 as "[1,2".
    out += (out.size() > 1 ? "," : "") + item;
  }
  return out + "]";
}

JsonObject& JsonObject::Field(std::string_view name, const std::string& json) {
  // Names are escaped like values. A name added twice is written twice, so callers keep names
  // distinct.
  fields_ += (fields_.empty() ? "" : ",") + JsonString(name) + ":" + json;
  return *this;
}

JsonObject& JsonObject::Text(std::string_view name, std::string_view value) {
  return Field(name, JsonString(value));
}

JsonObject& JsonObject::TextOrNull(std::string_view name,
                                   const std::optional<std::string>& value) {
  return value ? Text(name, std::string_view(*value)) : Null(name);
}

JsonObject& JsonObject::Number(std::string_view name, double value) {
  return Field(name, JsonNumber(value));
}

JsonObject& JsonObject::NumberOrNull(std::string_view name,
                                     std::optional<double> value) {
  return value ? Number(name, *value) : Null(name);
}

JsonObject& JsonObject::Whole(std::string_view name, std::int64_t value) {
  // Written from the integer, not by way of a double, so counts above 2^53 keep all their digits.
  return Field(name, std::to_string(value));
}

JsonObject& JsonObject::WholeOrNull(std::string_view name,
                                    std::optional<std::int64_t> value) {
  return value ? Whole(name, *value) : Null(name);
}

JsonObject& JsonObject::Bool(std::string_view name, bool value) {
  return Field(name, value ? "true" : "false");
}

JsonObject& JsonObject::Null(std::string_view name) {
  return Field(name, "null");
}

JsonObject& JsonObject::Json(std::string_view name, const std::string& json) {
  return Field(name, json);
}

}  // namespace corvane::tools::scale_probe
