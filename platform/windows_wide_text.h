// UTF-8 text as the wide (UTF-16) text the Windows API's W functions take:
// paths, names, registry keys. For the platform's Windows files.
#pragma once

#include <string>
#include <string_view>

#include "text/utf.h"

namespace corvane::platform {

inline std::wstring WindowsWideText(std::string_view utf8) {
  const std::u16string units = text::Utf8ToUtf16(utf8);
  return {units.begin(), units.end()};
}

}  // namespace corvane::platform
