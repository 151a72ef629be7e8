/*
 * Implements the os:: functions and ExecutableDirectory() on the Win32 API. Paths arrive as UTF-8
 * and become UTF-16 for the wide-character calls; text from the system goes back to UTF-8. A
 * failed load is described from the thread's last error code. The system counts loads, so each
 * successful OpenLibrary needs its own CloseLibrary.
 */
#include <windows.h>

#include <cstring>
#include <string>

#include "testhost/library.h"
#include "testhost/library_os.h"
#include "text/utf.h"

namespace corvane::testhost {
namespace {

std::wstring WideText(const std::string& utf8) {
  const std::u16string units = corvane::text::Utf8ToUtf16(utf8);
  // wchar_t is 16 bits on Windows, so the units copy over one to one, surrogate pairs included.
  return std::wstring(units.begin(), units.end());
}

// The system's own form of `path`: UTF-16 with backslashes.
std::wstring SystemPath(const std::string& path) {
  std::wstring wide = WideText(path);
  for (wchar_t& unit : wide) {
    if (unit == L'/') {
      unit = L'\\';
    }
  }
  return wide;
}

std::string Utf8Text(const std::wstring& wide) {
  return corvane::text::Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

// The system's message for `code`, without its trailing line break.
std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the buffer
  // argument, hence the cast of &text and the LocalFree below.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message;
  if (length != 0 && text != nullptr) {
    message.assign(text, length);
  }
  if (text != nullptr) {
    LocalFree(text);
  }
  // Spaces and full stops go too, so the message can sit inside a longer line: "not found.\r\n"
  // becomes "not found".
  while (!message.empty() &&
         (message.back() == L'\n' || message.back() == L'\r' ||
          message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  // Messages about a file say "%1" for its name; the caller names it.
  for (std::size_t at = message.find(L"%1"); at != std::wstring::npos;
       at = message.find(L"%1")) {
    // The replacement contains no "%1", so the search ends.
    message.replace(at, 2, L"this file");
  }
  std::string out = "error " + std::to_string(code);
  if (!message.empty()) {
    out += ", " + Utf8Text(message);
  }
  return out;
}

}  // namespace

namespace os {

const char kPathSeparator = '\\';

void* OpenLibrary(const std::string& path, std::string* reason) {
  const std::wstring wide = SystemPath(path);
  // No "bad image" or "missing drive" dialog: a failure is reported here.
  DWORD previousMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX,
                     &previousMode);
  HMODULE module = LoadLibraryW(wide.c_str());
  // Read before the error mode is restored, since a later system call may overwrite the last
  // error.
  const DWORD loadError = GetLastError();
  SetThreadErrorMode(previousMode, nullptr);
  if (module == nullptr) {
    *reason = SystemMessage(loadError);
  }
  return module;
}

void (*FindExport(void* handle, const char* name))() {
  // GetProcAddress hands back a generic function pointer.
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(handle), name);
  void (*function)() = nullptr;
  static_assert(sizeof function == sizeof symbol);
  std::memcpy(&function, &symbol, sizeof function);
  return function;
}

bool CloseLibrary(void* handle) {
  return FreeLibrary(static_cast<HMODULE>(handle)) != 0;
}

bool IsLibraryLoaded(const std::string& path) {
  // GetModuleHandleW does not raise the load count, so there is nothing to release here.
  return GetModuleHandleW(SystemPath(path).c_str()) != nullptr;
}

}  // namespace os

std::string ExecutableDirectory() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(),
                                            static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return ".";
    }
    // A truncated path returns the full buffer size, so only a smaller length means the path
    // fitted; otherwise the buffer doubles, from 260 to 520 units and so on.
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const std::size_t separator = buffer.find_last_of(L"\\/");
  if (separator == std::wstring::npos) {
    return ".";
  }
  return Utf8Text(buffer.substr(0, separator));
}

}  // namespace corvane::testhost
