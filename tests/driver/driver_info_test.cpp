// The driver's fixed texts as the host receives them.
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "driver/driver_info.h"

namespace corvane::driver {
namespace {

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
