// The UTF-16/UTF-8 conversions on any input, taken once as bytes and once
// as 16-bit units. Whatever comes in, what comes out is well formed; input
// that was well formed comes back exactly. The checks decode with a strict
// decoder of their own rather than with the conversions under test.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "text/utf.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool IsHigh(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code points of well-formed UTF-8, or nullopt: no overlong forms, no
// encoded surrogates, nothing above U+10FFFF, no cut-off sequence.
std::optional<std::u32string> DecodeUtf8(std::string_view bytes) {
  std::u32string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t lowest = 0;
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1FU;
      lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0FU;
      lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07U;
      lowest = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + length > bytes.size()) {
      return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next & 0xC0) != 0x80) {
        return std::nullopt;
      }
      code = (code << 6) | (next & 0x3FU);
    }
    if (code < lowest || code > 0x10FFFF || IsSurrogate(code)) {
      return std::nullopt;
    }
    out.push_back(code);
    i += length;
  }
  return out;
}

// The code points of UTF-16 text, each unpaired surrogate read as U+FFFD;
// `wellFormed` tells whether there was none.
std::u32string DecodeUtf16(std::u16string_view units, bool* wellFormed) {
  std::u32string out;
  *wellFormed = true;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char32_t unit = units[i];
    if (IsHigh(unit) && i + 1 < units.size() && IsLow(units[i + 1])) {
      out.push_back(0x10000 + ((unit - 0xD800) << 10) +
                    (units[i + 1] - 0xDC00));
      ++i;
    } else if (IsSurrogate(unit)) {
      out.push_back(kReplacement);
      *wellFormed = false;
    } else {
      out.push_back(unit);
    }
  }
  return out;
}

void CheckBytes(std::string_view bytes) {
  const std::u16string units = corvane::text::Utf8ToUtf16(bytes);
  bool wellFormed = false;
  const std::u32string decoded = DecodeUtf16(units, &wellFormed);
  corvane::fuzz::Check(wellFormed, "Utf8ToUtf16 gave an unpaired surrogate");
  // One unit per byte at most: a four-byte sequence gives two units, and
  // each broken piece at least one byte's worth.
  corvane::fuzz::Check(units.size() <= bytes.size(),
                       "Utf8ToUtf16 output too long");

  const std::optional<std::u32string> expected = DecodeUtf8(bytes);
  if (expected) {
    corvane::fuzz::Check(decoded == *expected,
                         "Utf8ToUtf16 changed well-formed UTF-8");
    corvane::fuzz::Check(corvane::text::Utf16ToUtf8(units) == bytes,
                         "well-formed UTF-8 did not come back exactly");
  } else {
    corvane::fuzz::Check(decoded.find(kReplacement) != std::u32string::npos,
                         "ill-formed UTF-8 gave no replacement character");
  }
}

void CheckUnits(std::u16string_view units) {
  bool wellFormed = false;
  const std::u32string expected = DecodeUtf16(units, &wellFormed);
  const std::string bytes = corvane::text::Utf16ToUtf8(units);
  const std::optional<std::u32string> decoded = DecodeUtf8(bytes);
  corvane::fuzz::Check(decoded.has_value(),
                       "Utf16ToUtf8 gave ill-formed UTF-8");
  corvane::fuzz::Check(*decoded == expected,
                       "Utf16ToUtf8 did not keep the code points");
  if (wellFormed) {
    corvane::fuzz::Check(corvane::text::Utf8ToUtf16(bytes) == units,
                         "well-formed UTF-16 did not come back exactly");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  CheckBytes(std::string_view(reinterpret_cast<const char*>(data), size));

  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  CheckUnits(units);
  return 0;
}
