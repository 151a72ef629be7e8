#include <clocale>

#include "platform/process_locale.h"

namespace corvane::platform {

// wchar_t is a 16-bit unit on Windows, so the name is passed as it is.
void SetProcessLocale(const char16_t* name) {
  _wsetlocale(LC_ALL, reinterpret_cast<const wchar_t*>(name));
}

}  // namespace corvane::platform
