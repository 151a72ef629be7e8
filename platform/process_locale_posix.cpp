#include <clocale>
#include <string>

#include "component/utf.h"
#include "platform/process_locale.h"

namespace corvane {

void SetProcessLocale(const char16_t* name) {
  const std::string narrow = Utf16ToUtf8(name);
  std::setlocale(LC_ALL, narrow.c_str());
}

}  // namespace corvane
