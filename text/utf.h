// UTF-16 <-> UTF-8 conversion, written by hand so it behaves the same with
// every toolchain. Invalid input never fails: an unpaired surrogate or a
// malformed UTF-8 sequence becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace corvane::text {

std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace corvane::text
