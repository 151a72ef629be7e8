// The scale driver's fixed values, as the driver methods hand them to the
// host: its version, names and revision, and the names of the choices its
// parameters take (driver/parameter_table.h holds the parameters).
#pragma once

#include <array>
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

// The choices of "Parity", "DTR" and "RTS", and "FlowControl", in the
// order the settings form lists them.
inline constexpr std::array<platform::Parity, 3> kParities{
    platform::Parity::kNone, platform::Parity::kEven, platform::Parity::kOdd};
inline constexpr std::array<platform::LineControl, 3> kLineControls{
    platform::LineControl::kOn, platform::LineControl::kOff,
    platform::LineControl::kUnchanged};
inline constexpr std::array<platform::FlowControl, 4> kFlowControls{
    platform::FlowControl::kNone, platform::FlowControl::kRtsCts,
    platform::FlowControl::kXonXoff, platform::FlowControl::kUnchanged};

// Their names: "None", "Even", "Odd"; "On", "Off", "Unchanged"; "None",
// "RTS/CTS", "XON/XOFF", "Unchanged".
const char* ParityName(platform::Parity parity) noexcept;
const char* LineControlName(platform::LineControl control) noexcept;
const char* FlowControlName(platform::FlowControl flow) noexcept;

}  // namespace corvane::driver
