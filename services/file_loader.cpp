#include "services/file_loader.h"

#include <cerrno>
#include <cstdint>

#include "platform/file_open.h"
#include "text/utf.h"

namespace corvane::services {

namespace {

OpenOutcome FromStdioFile(const platform::StdioFileOutcome& opened) {
  if (opened.notRegularFile) {
    return NotARegularFile();
  }
  if (opened.file == nullptr) {
    return FileErrorFor(opened.error);
  }
  // The bytes go straight into the caller's storage: a stdio buffer would
  // only copy them twice, and would serve a size-probe's stale block.
  std::setvbuf(opened.file, nullptr, _IONBF, 0);
  return ReadableFile(opened.file);
}

}  // namespace

FileError FileErrorFor(int error) {
  return {error, platform::ErrorMessage(error), FileErrorCode(error)};
}

FileError NotARegularFile() {
  return {EINVAL, u"Not a regular file", FileErrorCode(EINVAL)};
}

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

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  if (this != &other) {
    if (file_ != nullptr) {
      std::fclose(file_);
    }
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (file_ != nullptr) {
    std::fclose(file_);
  }
}

std::optional<std::uint32_t> ReadableFile::Size() noexcept {
  if (std::fseek(file_, 0, SEEK_END) != 0) {
    return std::nullopt;
  }
  const long end = std::ftell(file_);
  if (end < 0 || static_cast<unsigned long>(end) > 0xFFFFFFFFUL) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(end);
}

int ReadableFile::ReadFromStart(void* storage, std::uint32_t bytes) noexcept {
  errno = 0;
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    return errno != 0 ? errno : EIO;
  }
  errno = 0;
  const std::size_t read = std::fread(storage, 1, bytes, file_);
  if (read == bytes) {
    return 0;
  }
  // A file that shrank ends early without an error of its own.
  return std::ferror(file_) != 0 && errno != 0 ? errno : EIO;
}

OpenOutcome OpenReadableFile(std::u16string_view hostName) {
  if (hostName.empty() || !text::IsValidUtf16(hostName) ||
      hostName.find(u'\0') != std::u16string_view::npos) {
    return FileErrorFor(EINVAL);
  }
  return FromStdioFile(platform::OpenStdioFile(hostName));
}

OpenOutcome OpenReadableFile(const char* narrowName) {
  if (narrowName == nullptr || *narrowName == '\0') {
    return FileErrorFor(EINVAL);
  }
  return FromStdioFile(platform::OpenStdioFile(narrowName));
}

}  // namespace corvane::services
