// The system's own text for an error code, on one line (UTF-8): an error
// number on POSIX, a GetLastError or Winsock code on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace corvane::platform {

std::string SystemErrorText(std::int64_t error);

}  // namespace corvane::platform
