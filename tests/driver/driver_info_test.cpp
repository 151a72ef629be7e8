// The driver's fixed texts as the host receives them.
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "driver/driver_info.h"

namespace corvane::driver {
namespace {

// The text itself is held against a copy written out in the component's
// tests; here, how the pieces make it.
TEST(SettingsDescription, PiecesJoinedByFiveTabsAndNothingElse) {
  const std::u16string& text = SettingsDescription();
  const std::vector<std::u16string> expected = SettingsPieces();
  EXPECT_EQ(text.find_first_of(u"\r\n"), std::u16string::npos);

  // Cut at every run of tabs: each run is exactly five long, and the
  // stretches between runs are the pieces, in order.
  std::vector<std::u16string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = text.find(u'\t', start);
    pieces.push_back(text.substr(start, tab - start));
    if (tab == std::u16string::npos) {
      break;
    }
    const std::size_t after = text.find_first_not_of(u'\t', tab);
    EXPECT_EQ(after - tab, 5u) << "after piece " << pieces.size();
    start = after;
  }
  ASSERT_EQ(pieces, expected);
  // The port's pieces open it unchanged.
  for (std::size_t i = 0; i < kPortSettingsPieces.size(); ++i) {
    EXPECT_EQ(pieces[i], kPortSettingsPieces[i]) << "piece " << i + 1;
  }
  EXPECT_EQ(text.rfind(u"<?xml", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 11), u"</Settings>");
}

// The Russian texts must reach the host as UTF-16 Cyrillic letters, not as
// the bytes of the source file widened one by one.
TEST(DriverTexts, RussianTextsAreCyrillicUnits) {
  struct Text {
    std::u16string_view text;
    std::size_t cyrillic;
  };
  const Text texts[] = {
      {kDriverName, 7},          // "Драйвер"
      {kDriverDescription, 36},  // "Подходит для весового оборудования фирмы"
      {kEquipmentType, 15},      // "ЭлектронныеВесы"
  };
  for (const Text& t : texts) {
    std::size_t cyrillic = 0;
    for (const char16_t unit : t.text) {
      EXPECT_TRUE(unit < 0x80 || (unit >= 0x0400 && unit <= 0x04FF))
          << "unit " << static_cast<unsigned>(unit);
      if (unit >= 0x0400 && unit <= 0x04FF) {
        ++cyrillic;
      }
    }
    EXPECT_EQ(cyrillic, t.cyrillic);
  }
}

}  // namespace
}  // namespace corvane::driver
