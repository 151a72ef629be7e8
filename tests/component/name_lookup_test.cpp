#include "component/name_lookup.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "component/member_table.h"

namespace corvane {
namespace {

TEST(FindName, MatchesExactlyAndReturnsTheFirstPosition) {
  const std::array<const char16_t*, 4> table{u"EquipmentType", u"Port", u"Порт",
                                             u"Port"};
  const struct {
    std::u16string name;
    long expected;
  } cases[] = {
      {u"EquipmentType", 0},
      {u"Port", 1},  // first of two equal entries
      {u"Порт", 2},
      {u"port", -1},  // case matters
      {u"PORT", -1},
      {u"Por", -1},    // a prefix is not a match
      {u"Port ", -1},  // nor a longer text
      {u"", -1},
      {std::u16string(u"Port\0x", 6), -1},  // same units up to a zero
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindName(table, c.name), c.expected)
        << std::string(c.name.begin(), c.name.end());
  }
}

TEST(FindMember, SearchesEnglishFirstThenRussian) {
  EXPECT_EQ(FindMethodNumber(u"Enable"), 12);
  EXPECT_EQ(FindMethodNumber(u"Включить"), 12);
  EXPECT_EQ(FindPropertyNumber(u"ЕстьТаймер"), 1);
  EXPECT_EQ(FindMethodNumber(u"getweight"), -1);
}

}  // namespace
}  // namespace corvane
