/*
 * Asks Windows for the code's message, trims the line ending and full stop, and falls back to the
 * bare number when nothing is left.
 */
#include <windows.h>

#include "platform/system_text.h"
#include "text/utf.h"

namespace corvane::platform {

std::string SystemErrorText(std::int64_t error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in `text`, hence the cast.
  // IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are passed.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error), 0, reinterpret_cast<wchar_t*>(&text),
      0, nullptr);
  std::u16string message;
  if (length != 0 && text != nullptr) {
    message.assign(reinterpret_cast<const char16_t*>(text), length);
  }
  if (text != nullptr) {
    ::LocalFree(text);
  }
  while (!message.empty() &&
         (message.back() == u'\r' || message.back() == u'\n' ||
          message.back() == u' ' || message.back() == u'.')) {
    message.pop_back();
  }
  if (message.empty()) {
    return "system error " + std::to_string(error);
  }
  return text::Utf16ToUtf8(message);
}

}  // namespace corvane::platform
