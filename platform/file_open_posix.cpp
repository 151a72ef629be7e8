#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <new>

#include "platform/file_open.h"

namespace corvane::platform {

namespace {

// The name as wchar_t text (UTF-32 here); the input is valid UTF-16.
std::wstring Widen(std::u16string_view name) {
  std::wstring wide;
  wide.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    char32_t unit = name[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < name.size()) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (name[++i] - 0xDC00U);
    }
    wide.push_back(static_cast<wchar_t>(unit));
  }
  return wide;
}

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

OpenedFile Failure(int error) { return {nullptr, error, false}; }

OpenedFile NotRegular() { return {nullptr, 0, true}; }

// Opens without waiting and keeps regular files only. The name is looked at
// before opening, so a device is never even opened (opening one can act on
// it), and the open file again, in case the name changed meanwhile.
OpenedFile OpenRegularFile(const char* name) {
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

void AppendUtf16(char32_t character, std::u16string* text) {
  if (character >= 0x10000 && character <= 0x10FFFF) {
    character -= 0x10000;
    text->push_back(static_cast<char16_t>(0xD800 + (character >> 10)));
    text->push_back(static_cast<char16_t>(0xDC00 + (character & 0x3FF)));
  } else if (character > 0x10FFFF ||
             (character >= 0xD800 && character <= 0xDFFF)) {
    text->push_back(u'\uFFFD');
  } else {
    text->push_back(static_cast<char16_t>(character));
  }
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

OpenedFile OpenForReading(std::u16string_view name) noexcept {
  try {
    const std::wstring wide = Widen(name);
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

OpenedFile OpenForReading(const char* name) noexcept {
  return OpenRegularFile(name);
}

std::u16string ErrorMessage(int error) {
  char buffer[256] = {};
  const char* text =
      ErrorText(strerror_r(error, buffer, sizeof buffer), buffer);
  // The text is in the character set of the thread's current locale.
  std::u16string message;
  std::mbstate_t state{};
  std::size_t left = std::strlen(text);
  while (left > 0) {
    wchar_t character = 0;
    const std::size_t used = std::mbrtowc(&character, text, left, &state);
    if (used == static_cast<std::size_t>(-1) ||
        used == static_cast<std::size_t>(-2)) {
      message.push_back(u'\uFFFD');
      state = std::mbstate_t{};
      ++text;
      --left;
      continue;
    }
    if (used == 0) {
      break;
    }
    AppendUtf16(static_cast<char32_t>(character), &message);
    text += used;
    left -= used;
  }
  return message;
}

}  // namespace corvane::platform
