#include <cerrno>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/file_open.h"

namespace corvane::platform {

OpenedFile OpenForReading(std::u16string_view name) noexcept {
  try {
    std::wstring wide(name.size(), L'\0');
    for (std::size_t i = 0; i < name.size(); ++i) {
      wide[i] = static_cast<wchar_t>(name[i]);
    }
    errno = 0;
    std::FILE* file = _wfopen(wide.c_str(), L"rb");
    return {file, file != nullptr ? 0 : errno};
  } catch (const std::bad_alloc&) {
    return {nullptr, ENOMEM};
  }
}

std::u16string ErrorMessage(int error) {
  wchar_t buffer[256] = {};
  if (_wcserror_s(buffer, sizeof buffer / sizeof buffer[0], error) != 0) {
    return {};
  }
  std::u16string message;
  for (const wchar_t* unit = buffer; *unit != L'\0'; ++unit) {
    message.push_back(static_cast<char16_t>(*unit));
  }
  return message;
}

}  // namespace corvane::platform
