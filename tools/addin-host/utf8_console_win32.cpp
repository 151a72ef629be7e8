#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include "text/utf.h"
#include "tools/addin-host/utf8_console.h"

namespace corvane::tools::addin_host {

// argv holds the words in the ANSI code page, which cannot carry every
// member name; the wide command line can.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  std::vector<std::string> words;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int i = 1; i < argc; ++i) {
      words.emplace_back(argv[i]);
    }
    return words;
  }
  for (int i = 1; i < count; ++i) {
    const std::wstring word(wide[i]);
    words.push_back(
        corvane::text::Utf16ToUtf8(std::u16string(word.begin(), word.end())));
  }
  LocalFree(wide);
  return words;
}

void PrepareConsole() { SetConsoleOutputCP(CP_UTF8); }

}  // namespace corvane::tools::addin_host
