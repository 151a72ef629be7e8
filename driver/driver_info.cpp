#include "driver/driver_info.h"

namespace corvane::driver {

const std::u16string& SettingsDescription() {
  static const std::u16string text = [] {
    std::u16string joined;
    for (std::size_t i = 0; i < kSettingsPieces.size(); ++i) {
      if (i != 0) {
        joined += kSettingsSeparator;
      }
      joined += kSettingsPieces[i];
    }
    return joined;
  }();
  return text;
}

}  // namespace corvane::driver
