// UTF-16 <-> UTF-8 conversion, written by hand so it behaves the same with
// every toolchain. Invalid input never fails: an unpaired surrogate or a
// malformed UTF-8 sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace corvane::text {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Code points to and from UTF-16. A code point above U+10FFFF or a
// surrogate becomes U+FFFD in UTF-16, as an unpaired surrogate does in
// UTF-32.
std::u32string Utf16ToUtf32(std::u16string_view text);
std::u16string Utf32ToUtf16(std::u32string_view text);

// The UTF-8 sequence starting at `text[at]` (at < text.size()): its code
// point and its length, or, when ill-formed, U+FFFD and the length of its
// maximal well-formed prefix (at least 1), which one U+FFFD replaces.
struct Utf8Sequence {
  char32_t code;
  std::size_t length;
  bool wellFormed;
};
Utf8Sequence DecodeUtf8(std::string_view text, std::size_t at) noexcept;

// Whether `text` is well-formed UTF-16: every surrogate paired.
bool IsValidUtf16(std::u16string_view text) noexcept;

}  // namespace corvane::text
