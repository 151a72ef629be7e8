// The simulator's one lower-casing, for option values and dialect names:
// ASCII only, whatever the process locale.
#pragma once

#include <string>
#include <string_view>

#include "text/ascii.h"

namespace corvane::tools::scale_sim {

inline std::string LowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    c = text::AsciiLower(c);
  }
  return lower;
}

}  // namespace corvane::tools::scale_sim
