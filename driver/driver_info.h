// The scale driver's fixed values, as the driver methods hand them to the
// host: its version, names and revision, and the names of the choices its
// parameters take (driver/parameter_table.h holds the parameters).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvane/version.h"
#include "platform/control_lines.h"
#include "platform/line_settings.h"

namespace corvane::driver {

inline constexpr std::u16string_view kDriverVersion = kProjectVersion;
inline constexpr std::u16string_view kDriverName = u"Драйвер \"Corvane\"";
inline constexpr std::u16string_view kDriverDescription =
    u"Подходит для весового оборудования фирмы \"Corvane\".";
inline constexpr std::u16string_view kEquipmentType = u"ЭлектронныеВесы";
// The revision the component reports both to the host (GetInfo) and in the
// driver's description.
inline constexpr std::int64_t kDriverRevision = 2000;

// The "Protocol" that finds the scale's line settings and dialect itself
// (driver/auto_weighing.h), listed after the dialects.
inline constexpr std::string_view kAutoProtocolName = "Auto";

// The protocol password a scale has unless someone changed it.
inline constexpr std::string_view kDefaultPassword = "0030";

// A value a parameter offers by name.
template <typename Value>
struct NamedChoice {
  Value value;
  const char* name;
};

// The choices of "Parity", "DTR" and "RTS", and "FlowControl", in the
// order the settings form lists them.
inline constexpr std::array<NamedChoice<platform::Parity>, 3> kParityChoices{{
    {platform::Parity::kNone, "None"},
    {platform::Parity::kEven, "Even"},
    {platform::Parity::kOdd, "Odd"},
}};
inline constexpr std::array<NamedChoice<platform::LineControl>, 3>
    kLineControlChoices{{
        {platform::LineControl::kOn, "On"},
        {platform::LineControl::kOff, "Off"},
        {platform::LineControl::kUnchanged, "Unchanged"},
    }};
inline constexpr std::array<NamedChoice<platform::FlowControl>, 4>
    kFlowControlChoices{{
        {platform::FlowControl::kNone, "None"},
        {platform::FlowControl::kRtsCts, "RTS/CTS"},
        {platform::FlowControl::kXonXoff, "XON/XOFF"},
        {platform::FlowControl::kUnchanged, "Unchanged"},
    }};

// The name of `value` among `choices`, which list every value of its type.
template <typename Value, std::size_t N>
constexpr const char* ChoiceName(
    const std::array<NamedChoice<Value>, N>& choices, Value value) noexcept {
  for (const NamedChoice<Value>& choice : choices) {
    if (choice.value == value) {
      return choice.name;
    }
  }
  return "";
}

inline const char* ParityName(platform::Parity parity) noexcept {
  return ChoiceName(kParityChoices, parity);
}
inline const char* LineControlName(platform::LineControl control) noexcept {
  return ChoiceName(kLineControlChoices, control);
}
inline const char* FlowControlName(platform::FlowControl flow) noexcept {
  return ChoiceName(kFlowControlChoices, flow);
}

}  // namespace corvane::driver
