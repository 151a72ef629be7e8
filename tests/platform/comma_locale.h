// A process locale whose decimal separator is a comma, as a host in Russia
// or Germany sets it, for tests of what must not follow it. The names are
// tried in turn: the POSIX names (the test setup builds ru_RU.UTF-8 where
// the system lacks it, see LOCPATH), then Windows's.
#pragma once

#include <clocale>
#include <cstdio>
#include <string>

namespace corvane::tests {

// Sets the first comma locale the system has; returns its name, or ""
// when none could be set.
inline std::string SetCommaLocale() {
  for (const char* name : {"ru_RU.UTF-8", "de_DE.UTF-8", "Russian_Russia.1251",
                           "German_Germany.1252", "ru-RU"}) {
    if (std::setlocale(LC_ALL, name) == nullptr) {
      continue;
    }
    char shown[16];
    std::snprintf(shown, sizeof shown, "%.1f", 1.5);
    if (std::string(shown) == "1,5") {
      return name;
    }
  }
  std::setlocale(LC_ALL, "C");
  return {};
}

}  // namespace corvane::tests
