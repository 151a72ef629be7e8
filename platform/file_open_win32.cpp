#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/file_open.h"

namespace corvane::platform {

namespace {

StdioFileOutcome Failure(int error) { return {nullptr, error, false}; }

StdioFileOutcome NotRegular() { return {nullptr, 0, true}; }

bool IsDirectory(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A directory fails to open with "Permission denied", and a device or a
// pipe opens like a file: both are told apart here, so that the report is
// the one POSIX gives.
StdioFileOutcome KeepIfOnDisk(std::FILE* file) {
  if (file == nullptr) {
    return Failure(errno);
  }
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    std::fclose(file);
    return NotRegular();
  }
  return {file, 0, false};
}

}  // namespace

StdioFileOutcome OpenStdioFile(std::u16string_view name) noexcept {
  try {
    std::wstring wide(name.size(), L'\0');
    for (std::size_t i = 0; i < name.size(); ++i) {
      wide[i] = static_cast<wchar_t>(name[i]);
    }
    if (IsDirectory(GetFileAttributesW(wide.c_str()))) {
      return NotRegular();
    }
    errno = 0;
    return KeepIfOnDisk(_wfopen(wide.c_str(), L"rb"));
  } catch (const std::bad_alloc&) {
    return Failure(ENOMEM);
  }
}

StdioFileOutcome OpenStdioFile(const char* name) noexcept {
  if (IsDirectory(GetFileAttributesA(name))) {
    return NotRegular();
  }
  errno = 0;
  return KeepIfOnDisk(std::fopen(name, "rb"));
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
