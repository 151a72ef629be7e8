// Byte strings written as hex pairs, for the tests of binary protocols.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace corvane::tools {

// The bytes that `pairs` writes, e.g. "F8 55 CE".
inline std::string Hex(std::string_view pairs) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < pairs.size(); i += 3) {
    const std::string pair(pairs.substr(i, 2));
    bytes += static_cast<char>(std::strtoul(pair.c_str(), nullptr, 16));
  }
  return bytes;
}

}  // namespace corvane::tools
