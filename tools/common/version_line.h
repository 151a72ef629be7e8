// What each program's --version prints: its name, the product and the
// version the build gives, the version GetVersion reports.
#pragma once

#include <string>
#include <string_view>

#include "corvane/version.h"

namespace corvane::tools {

// "scale-probe (Corvane) 1.0.4" and a line end.
inline std::string VersionLine(std::string_view program) {
  return std::string(program) + " (Corvane) " +
         std::string(kProjectVersionUtf8) + "\n";
}

}  // namespace corvane::tools
