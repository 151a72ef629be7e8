#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/file_open.h"
#include "text/utf.h"

namespace corvane::platform {

namespace {

// Switches the calling thread, and only it, to the user's default locale
// for as long as it lives.
class UserDefaultLocale {
 public:
  UserDefaultLocale()
      : locale_(newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr))) {
    if (locale_ != static_cast<locale_t>(nullptr)) {
      previous_ = uselocale(locale_);
    }
  }
  UserDefaultLocale(const UserDefaultLocale&) = delete;
  UserDefaultLocale& operator=(const UserDefaultLocale&) = delete;
  ~UserDefaultLocale() {
    if (locale_ != static_cast<locale_t>(nullptr)) {
      uselocale(previous_);
      freelocale(locale_);
    }
  }

 private:
  locale_t locale_;
  locale_t previous_ = static_cast<locale_t>(nullptr);
};

// Converts under the calling thread's locale; false when some character
// has no narrow form there.
bool Narrow(const std::wstring& wide, std::string* narrow) {
  std::mbstate_t state{};
  const wchar_t* source = wide.c_str();
  const std::size_t length = std::wcsrtombs(nullptr, &source, 0, &state);
  if (length == static_cast<std::size_t>(-1)) {
    return false;
  }
  narrow->assign(length, '\0');
  state = std::mbstate_t{};
  source = wide.c_str();
  std::wcsrtombs(narrow->data(), &source, length, &state);
  return true;
}

StdioFileOutcome Failure(int error) { return {nullptr, error, false}; }

StdioFileOutcome NotRegular() { return {nullptr, 0, true}; }

// Opens without waiting and keeps regular files only. The name is looked at
// before opening, so a device is never even opened (opening one can act on
// it), and the open file again, in case the name changed meanwhile.
StdioFileOutcome OpenRegularFile(const char* name) {
  struct stat info {};
  if (::stat(name, &info) == 0 && !S_ISREG(info.st_mode)) {
    return NotRegular();
  }
  const int descriptor =
      ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) {
    return Failure(errno);
  }
  if (::fstat(descriptor, &info) != 0) {
    const int error = errno;
    ::close(descriptor);
    return Failure(error);
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return NotRegular();
  }
  // O_NONBLOCK stays: reads of a regular file never wait anyway.
  std::FILE* file = ::fdopen(descriptor, "rb");
  if (file == nullptr) {
    const int error = errno;
    ::close(descriptor);
    return Failure(error);
  }
  return {file, 0, false};
}

// strerror_r comes in two forms: GNU returns the text, XSI fills the buffer
// and returns 0.
[[maybe_unused]] const char* ErrorText(const char* result,
                                       const char* /*buffer*/) {
  return result;
}
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) {
  return result == 0 ? buffer : "";
}

}  // namespace

StdioFileOutcome OpenStdioFile(std::u16string_view name) noexcept {
  try {
    // wchar_t holds code points here; the name is valid UTF-16.
    const std::u32string points = text::Utf16ToUtf32(name);
    const std::wstring wide(points.begin(), points.end());
    std::string narrow;
    bool converted = false;
    {
      const UserDefaultLocale locale;
      converted = Narrow(wide, &narrow);
    }
    if (!converted) {
      return Failure(EINVAL);
    }
    return OpenRegularFile(narrow.c_str());
  } catch (const std::bad_alloc&) {
    return Failure(ENOMEM);
  }
}

StdioFileOutcome OpenStdioFile(const char* name) noexcept {
  return OpenRegularFile(name);
}

std::u16string ErrorMessage(int error) {
  char buffer[256] = {};
  const char* text =
      ErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
  // The text is in the character set of the thread's current locale.
  std::u32string message;
  std::mbstate_t state{};
  std::size_t left = std::strlen(text);
  while (left > 0) {
    wchar_t character = 0;
    const std::size_t used = std::mbrtowc(&character, text, left, &state);
    if (used == static_cast<std::size_t>(-1) ||
        used == static_cast<std::size_t>(-2)) {
      message.push_back(U'\uFFFD');
      state = std::mbstate_t{};
      ++text;
      --left;
      continue;
    }
    if (used == 0) {
      break;
    }
    message.push_back(static_cast<char32_t>(character));
    text += used;
    left -= used;
  }
  return text::Utf32ToUtf16(message);
}

}  // namespace corvane::platform
