// Loading a whole file's bytes, for LoadPicture.
//
// Opening yields either an open regular file or the error to report.
// Loading then takes the file's size, asks the caller for storage of
// exactly that many bytes, and reads the file into it:
//   - the open failed, or the name is no regular file -> kOpenFailed, with
//     the error;
//   - size 0, or a size that cannot be taken or does not fit a 32-bit byte
//     count (nothing is requested then) -> kNotLoaded;
//   - the caller refuses storage   -> kNotLoaded;
//   - storage granted, every byte read -> kLoaded;
//   - storage granted, but the read fails or delivers fewer bytes than the
//     size (the file shrank meanwhile) -> kReadFailed, with the read's
//     error (EIO when the system names none).
// The storage stays the caller's in every case; the file is closed when the
// open outcome is destroyed. Any thread may call these; nothing global
// changes (the process-wide locale included).
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace corvane::services {

struct FileError {
  int error;               // the error number (errno)
  std::u16string message;  // the standard library's text for it
  long code;               // FileErrorCode(error)
};

// The code reported with an error number: the number itself if it is 0 or
// below, else (number AND 0xFFFF) OR 0x80070000, the Win32 form of an
// HRESULT, converted from unsigned 32 bits to long.
long FileErrorCode(int error) noexcept;

// The error to report for error number `error`: its standard library text
// and FileErrorCode.
FileError FileErrorFor(int error);

class ReadableFile {
 public:
  explicit ReadableFile(std::FILE* file) noexcept : file_(file) {}
  ReadableFile(ReadableFile&& other) noexcept
      : file_(std::exchange(other.file_, nullptr)) {}
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  // The size in bytes; nullopt when it cannot be taken or exceeds
  // 0xFFFFFFFF.
  std::optional<std::uint32_t> Size() noexcept;

  // Reads `bytes` bytes from the start of the file into `storage`; 0 when
  // all of them arrived, else the error number (EIO for a short read).
  int ReadFromStart(void* storage, std::uint32_t bytes) noexcept;

 private:
  std::FILE* file_;
};

using OpenOutcome = std::variant<ReadableFile, FileError>;

// The error for a name that is no regular file: "Not a regular file", with
// the number and code of EINVAL, on every platform.
FileError NotARegularFile();

// Opens a regular file named by host text for binary reading, without
// waiting on whatever the name is. An empty name, a zero unit inside it, an
// unpaired surrogate, or (on POSIX) a character the user's default locale
// cannot express is EINVAL, "Invalid argument".
OpenOutcome OpenReadableFile(std::u16string_view hostName);

// Opens a regular file named by a narrow text, used as it is; empty is
// EINVAL.
OpenOutcome OpenReadableFile(const char* narrowName);

struct LoadOutcome {
  enum Status { kLoaded, kNotLoaded, kOpenFailed, kReadFailed };
  Status status;
  std::uint32_t bytesRead;  // kLoaded only: the file's size
  FileError error;          // kOpenFailed and kReadFailed only
};

// `allocate(std::uint32_t bytes)` returns storage of `bytes` bytes, or null
// when refused; it is called at most once, never with 0.
template <typename Allocate>
LoadOutcome LoadFile(OpenOutcome opened, Allocate&& allocate) {
  if (auto* error = std::get_if<FileError>(&opened)) {
    return {LoadOutcome::kOpenFailed, 0, std::move(*error)};
  }
  auto& file = std::get<ReadableFile>(opened);
  const std::optional<std::uint32_t> size = file.Size();
  if (!size || *size == 0) {
    return {LoadOutcome::kNotLoaded, 0, {}};
  }
  void* storage = std::forward<Allocate>(allocate)(*size);
  if (storage == nullptr) {
    return {LoadOutcome::kNotLoaded, 0, {}};
  }
  const int error = file.ReadFromStart(storage, *size);
  if (error != 0) {
    return {LoadOutcome::kReadFailed, 0, FileErrorFor(error)};
  }
  return {LoadOutcome::kLoaded, *size, {}};
}

}  // namespace corvane::services
