/*
 * Narrows the code to an int and converts its message to UTF-8.
 */
#include "platform/system_text.h"

#include "platform/file_open.h"
#include "text/utf.h"

namespace corvane::platform {

std::string SystemErrorText(std::int64_t error) {
  return text::Utf16ToUtf8(ErrorMessage(static_cast<int>(error)));
}

}  // namespace corvane::platform
