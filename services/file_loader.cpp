#include "services/file_loader.h"

#include <cerrno>
#include <cstdint>

#include "platform/file_open.h"

namespace corvane::services {

namespace {

OpenOutcome Failure(int error) {
  return FileError{error, platform::ErrorMessage(error), FileErrorCode(error)};
}

OpenOutcome Outcome(std::FILE* file, int error) {
  if (file == nullptr) {
    return Failure(error);
  }
  // The bytes go straight into the caller's storage: a stdio buffer would
  // only copy them twice, and would serve a size-probe's stale block.
  std::setvbuf(file, nullptr, _IONBF, 0);
  return OpenFile(file);
}

}  // namespace

long FileErrorCode(int error) noexcept {
  if (error <= 0) {
    return error;
  }
  const std::uint32_t code =
      (static_cast<std::uint32_t>(error) & 0xFFFFU) | 0x80070000U;
  // Converted as the host's long takes it: where long has 32 bits the
  // pattern reads as negative, as an HRESULT does.
  return static_cast<long>(code);
}

bool IsValidUtf16(std::u16string_view text) noexcept {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 1 == text.size() || text[i + 1] < 0xDC00 ||
          text[i + 1] > 0xDFFF) {
        return false;
      }
      ++i;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

OpenFile::~OpenFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

std::optional<std::uint32_t> OpenFile::Size() noexcept {
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    return std::nullopt;
  }
  const long end = std::ftell(file_);
  if (end < 0 || static_cast<unsigned long>(end) > 0xFFFFFFFFUL) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(end);
}

std::uint32_t OpenFile::ReadFromStart(void* storage,
                                      std::uint32_t bytes) noexcept {
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    return 0;
  }
  return static_cast<std::uint32_t>(std::fread(storage, 1, bytes, file_));
}

OpenOutcome OpenForReading(std::u16string_view hostName) {
  if (hostName.empty() || !IsValidUtf16(hostName) ||
      hostName.find(u'\0') != std::u16string_view::npos) {
    return Failure(EINVAL);
  }
  const platform::OpenedFile opened = platform::OpenForReading(hostName);
  return Outcome(opened.file, opened.error);
}

OpenOutcome OpenForReading(const char* narrowName) {
  if (narrowName == nullptr || *narrowName == '\0') {
    return Failure(EINVAL);
  }
  errno = 0;
  std::FILE* file = std::fopen(narrowName, "rb");
  return Outcome(file, file != nullptr ? 0 : errno);
}

}  // namespace corvane::services
