// Building the host's parameter arrays and reading results. Texts and byte
// blocks passed in are owned by the ParameterList, as a host owns what it
// passes for the duration of a call.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace corvane::testhost {

// A variant with every byte zero (VTYPE_EMPTY).
tVariant EmptyVariant();
tVariant BoolVariant(bool value);
tVariant IntVariant(std::int32_t value);  // lVal, VTYPE_I4
tVariant Int64Variant(std::int64_t value);
tVariant DoubleVariant(double value);

class ParameterList {
 public:
  ParameterList() = default;
  // A copy owns copies of the texts and blocks, and its variants point at
  // them; moving keeps every pointer valid.
  ParameterList(const ParameterList& other);
  ParameterList& operator=(const ParameterList& other);
  ParameterList(ParameterList&&) = default;
  ParameterList& operator=(ParameterList&&) = default;
  ~ParameterList() = default;

  ParameterList& Empty();
  ParameterList& Bool(bool value);
  ParameterList& Int(std::int32_t value);
  ParameterList& Int64(std::int64_t value);
  ParameterList& Double(double value);
  ParameterList& Text(std::u16string text);              // VTYPE_PWSTR
  ParameterList& NarrowText(std::string text);           // VTYPE_PSTR
  ParameterList& Blob(std::vector<std::uint8_t> bytes);  // VTYPE_BLOB
  ParameterList& Add(const tVariant& value);

  tVariant* data() { return values_.empty() ? nullptr : values_.data(); }
  long count() const { return static_cast<long>(values_.size()); }
  tVariant& operator[](std::size_t i) { return values_[i]; }
  const tVariant& operator[](std::size_t i) const { return values_[i]; }

 private:
  std::vector<tVariant> values_;
  std::deque<std::u16string> texts_;
  std::deque<std::string> narrowTexts_;
  std::deque<std::vector<std::uint8_t>> blobs_;
};

// The text a VTYPE_PWSTR variant holds (wstrLen units).
std::u16string TextOf(const tVariant& value);
// The bytes a VTYPE_BLOB or VTYPE_PSTR variant holds (strLen bytes).
std::vector<std::uint8_t> BytesOf(const tVariant& value);

// A one-line description for people: "R8 12.345", "PWSTR \"1.0.4\"" (UTF-8),
// "BOOL true", "I8 2000", "I4 3", "BLOB 10 bytes: 00 01 ...", "EMPTY".
std::string Describe(const tVariant& value);

// `text` as UTF-8 in double quotes, with \", \\ and control characters
// escaped, so it always fits on one line.
std::string Quoted(std::u16string_view text);

// Whether two variants have the same type and the same value as that type
// reads it (texts and blobs compared by content).
bool SameValue(const tVariant& a, const tVariant& b);

}  // namespace corvane::testhost
