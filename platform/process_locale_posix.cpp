/*
 * Converts the 16-bit name to UTF-8 first, because setlocale takes a narrow string.
 */
#include <clocale>
#include <string>

#include "platform/process_locale.h"
#include "text/utf.h"

namespace corvane::platform {

void SetProcessLocale(const char16_t* name) {
  const std::string narrow = text::Utf16ToUtf8(name);
  std::setlocale(LC_ALL, narrow.c_str());
}

}  // namespace corvane::platform
