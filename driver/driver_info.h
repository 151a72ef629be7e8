// The scale driver's fixed values, as the driver methods hand them to the
// host: its version, names, revision, parameter names and the settings
// description the host uses to ask the user for the port, the line and the
// dialect.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Names accepted by SetParameter, matched exactly; the indexes of those
// that change a setting are below ("EquipmentType" is accepted and changes
// nothing). "Timeout" bounds a whole weighing; "Speed", "DataBits",
// "Parity" and "StopBits" set the line; "Protocol" names the dialect;
// "Password" is the protocol password of a scale that asks for one;
// "Address" names the scale where the port number does not (a device path
// or host:port); "DTR", "RTS" and "FlowControl" set the control lines.
inline constexpr std::array<const char16_t*, 13> kParameterNames{
    u"EquipmentType", u"Port",     u"Timeout",    u"Speed",    u"DataBits",
    u"Parity",        u"StopBits", u"Protocol",   u"Password", u"Address",
    u"DTR",           u"RTS",      u"FlowControl"};
inline constexpr long kEquipmentTypeParameterIndex = 0;
inline constexpr long kPortParameterIndex = 1;
inline constexpr long kTimeoutParameterIndex = 2;
inline constexpr long kSpeedParameterIndex = 3;
inline constexpr long kDataBitsParameterIndex = 4;
inline constexpr long kParityParameterIndex = 5;
inline constexpr long kStopBitsParameterIndex = 6;
inline constexpr long kProtocolParameterIndex = 7;
inline constexpr long kPasswordParameterIndex = 8;
inline constexpr long kAddressParameterIndex = 9;
inline constexpr long kDtrParameterIndex = 10;
inline constexpr long kRtsParameterIndex = 11;
inline constexpr long kFlowControlParameterIndex = 12;

// The "Protocol" that finds the scale's line settings and dialect itself
// (driver/auto_weighing.h), listed after the dialects.
inline constexpr std::string_view kAutoProtocolName = "Auto";

// The protocol password a scale has unless someone changed it.
inline constexpr std::string_view kDefaultPassword = "0030";

// `given` as a protocol password: exactly four digits; nullopt for
// anything else.
std::optional<std::string> PasswordOf(std::string_view given);

// The one line a refused SetParameter leaves in the last-error record:
// `Parity: "even" is not one of "None", "Even", "Odd" (names are exact)`.
// `parameter` is an index of kParameterNames; `given` is the value as the
// host gave it, in words (a text quoted, a number as written).
std::string ParameterRefusedText(long parameter, std::string_view given);

// The same for a name that is no parameter, quoted in `given`.
std::string NoSuchParameterText(std::string_view given);

// The names "Parity" takes: "None", "Even", "Odd".
const char* ParityName(platform::Parity parity) noexcept;
std::optional<platform::Parity> ParityNamed(std::string_view name) noexcept;

// The names "DTR" and "RTS" take: "On", "Off", "Unchanged".
const char* LineControlName(platform::LineControl control) noexcept;
std::optional<platform::LineControl> LineControlNamed(
    std::string_view name) noexcept;

// The names "FlowControl" takes: "None", "RTS/CTS", "XON/XOFF",
// "Unchanged".
const char* FlowControlName(platform::FlowControl flow) noexcept;
std::optional<platform::FlowControl> FlowControlNamed(
    std::string_view name) noexcept;

// The settings description's first pieces, in order, up to the end of the
// port's parameter; the line's parameters, the dialect's group and the
// closing pieces follow (SettingsDescription).
inline constexpr std::array<std::u16string_view, 27> kPortSettingsPieces{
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
};
// What separates two consecutive pieces.
inline constexpr std::u16string_view kSettingsSeparator = u"\t\t\t\t\t";

// Every piece of the settings description, in order: the port's pieces;
// "Address", a text (default empty), then "Speed", "DataBits", "Parity",
// "StopBits", "DTR", "RTS" and "FlowControl" in the connection group, each
// with its choice list and default; a group of its own with
// "Protocol", a choice list of every dialect and "Auto" (default
// "Corvane"),
// "Timeout", a number (default 0), and "Password", a text (default
// "0030"); the closing pieces.
std::vector<std::u16string> SettingsPieces();

// The settings description: the pieces joined by the separator. Built on
// first use and kept for the life of the module; safe to call from any
// thread.
const std::u16string& SettingsDescription();

}  // namespace corvane::driver
