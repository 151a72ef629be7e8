// Opening a file named by host text, and error-number texts, where the
// operating systems differ.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace corvane::platform {

struct StdioFileOutcome {
  std::FILE* file;      // null when the open failed; the caller closes it
  int error;            // the error number when the open failed, else 0
  bool notRegularFile;  // the name is a directory, FIFO, device or the like
};

// Opens the regular file named by `name` (valid, non-empty UTF-16 without
// zero units) for binary reading. Anything else (a directory, a FIFO, a
// device) is refused with notRegularFile set, without waiting on it: a FIFO
// with no writer, say, would block a plain open forever.
//   POSIX: the name is converted to a narrow name under the user's default
//   locale (the one the environment names), on the calling thread only; the
//   process-wide locale is never touched. A name that locale cannot convert
//   fails with EINVAL. If the environment names no usable locale, the
//   thread's current locale converts it.
//   Windows: the wide name is opened as it is.
StdioFileOutcome OpenStdioFile(std::u16string_view name) noexcept;

// The same for a narrow name (non-empty), used as it is: the system's own
// narrow file names on POSIX, the ANSI code page on Windows.
StdioFileOutcome OpenStdioFile(const char* name) noexcept;

// The standard library's message text for error number `error`, as UTF-16,
// read without shared buffers, so any thread may call it.
std::u16string ErrorMessage(int error);

}  // namespace corvane::platform
