#include <windows.h>

#include <string>

#include "platform/process_user.h"
#include "text/utf.h"

namespace corvane::platform {

std::string ProcessUserName() {
  // A user name has at most 256 characters (UNLEN), and the terminator.
  wchar_t name[257];
  DWORD size = sizeof name / sizeof name[0];
  if (GetUserNameW(name, &size) == 0 || size == 0) {
    return {};
  }
  // size counts the terminator.
  return text::Utf16ToUtf8(
      std::u16string(reinterpret_cast<const char16_t*>(name), size - 1));
}

}  // namespace corvane::platform
