// Exact-match lookup of a name in a table of names: same units, same length,
// case and letter form significant.
#pragma once

#include <cstddef>
#include <string_view>

namespace corvane {

// The first position in `table` whose name, as `nameOf(entry)` gives it,
// equals `name`; -1 when none does.
template <typename Table, typename NameOf>
long FindName(const Table& table, std::u16string_view name, NameOf nameOf) {
  long position = 0;
  for (const auto& entry : table) {
    if (std::u16string_view(nameOf(entry)) == name) {
      return position;
    }
    ++position;
  }
  return -1;
}

// The same over a plain table of names.
template <typename Table>
long FindName(const Table& table, std::u16string_view name) {
  return FindName(table, name, [](const char16_t* entry) { return entry; });
}

}  // namespace corvane
