/*
 * Copies the words after the program name byte for byte, with no conversion; console preparation
 * does nothing here.
 */
#include "tools/addin-host/utf8_console.h"

namespace corvane::tools::addin_host {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    words.emplace_back(argv[i]);
  }
  return words;
}

void PrepareConsole() {}

}  // namespace corvane::tools::addin_host
