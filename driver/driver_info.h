// The scale driver's fixed values, as the driver methods hand them to the
// host: its version, names, revision, parameter names and the settings
// description the host uses to ask the user for the port.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvane/version.h"

namespace corvane::driver {

inline constexpr std::u16string_view kDriverVersion = kProjectVersion;
inline constexpr std::u16string_view kDriverName = u"Драйвер \"Corvane\"";
inline constexpr std::u16string_view kDriverDescription =
    u"Подходит для весового оборудования фирмы \"Corvane\".";
inline constexpr std::u16string_view kEquipmentType = u"ЭлектронныеВесы";
inline constexpr std::int64_t kDriverRevision = 2000;

// Names accepted by SetParameter, matched exactly; the positions of those
// that change a setting are below ("EquipmentType" is accepted and changes
// nothing). "Timeout" bounds a whole weighing; the settings description
// leaves it out, since the host's settings form has no use for it.
inline constexpr std::array<const char16_t*, 3> kParameterNames{
    u"EquipmentType", u"Port", u"Timeout"};
inline constexpr long kParameterPort = 1;
inline constexpr long kParameterTimeout = 2;

// The pieces of the settings description, in order.
inline constexpr std::array<std::u16string_view, 30> kSettingsPieces{
    u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
    u"<Settings>",
    u"<Page Caption = \"Parameters\">",
    u"<Group Caption = \"Connection parameters\">",
    u"<Parameter Name=\"Port\" Caption=\"COM Port\" TypeValue=\"Number\" "
    u"DefaultValue=\"1\">",
    u"<ChoiceList>",
    u"<Item Value=\"1\">COM1</Item>",
    u"<Item Value=\"2\">COM2</Item>",
    u"<Item Value=\"3\">COM3</Item>",
    u"<Item Value=\"4\">COM4</Item>",
    u"<Item Value=\"5\">COM5</Item>",
    u"<Item Value=\"6\">COM6</Item>",
    u"<Item Value=\"7\">COM7</Item>",
    u"<Item Value=\"8\">COM8</Item>",
    u"<Item Value=\"9\">COM9</Item>",
    u"<Item Value=\"10\">COM10</Item>",
    u"<Item Value=\"11\">COM11</Item>",
    u"<Item Value=\"12\">COM12</Item>",
    u"<Item Value=\"13\">COM13</Item>",
    u"<Item Value=\"14\">COM14</Item>",
    u"<Item Value=\"15\">COM15</Item>",
    u"<Item Value=\"16\">COM16</Item>",
    u"<Item Value=\"17\">COM17</Item>",
    u"<Item Value=\"18\">COM18</Item>",
    u"<Item Value=\"19\">COM19</Item>",
    u"</ChoiceList>",
    u"</Parameter>",
    u"</Group>",
    u"</Page>",
    u"</Settings>",
};
// What separates two consecutive pieces.
inline constexpr std::u16string_view kSettingsSeparator = u"\t\t\t\t\t";

// The settings description: the pieces joined by the separator. Built on
// first use and kept for the life of the module; safe to call from any
// thread.
const std::u16string& SettingsDescription();

}  // namespace corvane::driver
