/*
 * Builds the parameter rows once and runs host values through them. A value passes
 * SetParameterValue, which checks it against the row's kind, range or choices and packs it into a
 * CheckedValue, and then the row's writer, a plain function that stores it in DriverSettings.
 * Writers rely on those checks and do not repeat them. A choice travels as a position, so a row's
 * choices and the array its writer indexes must keep the same order. The refusal texts are made
 * from the same rows, so they follow the table when it changes.
 */
#include "driver/parameter_table.h"

#include <algorithm>
#include <array>
#include <limits>
#include <type_traits>
#include <utility>

#include "driver/weighing.h"
#include "text/ascii.h"
#include "text/utf.h"

namespace corvane::driver {
namespace {

// The ports the settings form lists, COM1 up; a higher one is typed in.
constexpr std::int32_t kPortsOffered = 19;

// A choice's value and its text in the form, from a list of numbers or of
// named values.
template <std::size_t N>
std::uint32_t ValueAt(const std::array<std::uint32_t, N>& values,
                      std::size_t i) {
  // The position comes from ChoiceOf and so fits the array that Choice filled the row from; at()
  // would throw for one that does not.
  return values.at(i);
}
template <typename Value, std::size_t N>
Value ValueAt(const std::array<NamedChoice<Value>, N>& values, std::size_t i) {
  return values.at(i).value;
}
template <std::size_t N>
std::string TextAt(const std::array<std::uint32_t, N>& values, std::size_t i) {
  return std::to_string(values.at(i));
}
template <typename Value, std::size_t N>
std::string TextAt(const std::array<NamedChoice<Value>, N>& values,
                   std::size_t i) {
  return values.at(i).name;
}

using Writer = bool (*)(DriverSettings&, const CheckedValue&);

// Returning true makes an ignored parameter count as accepted; the row still needs a writer
// because SetParameterValue calls it without a null check.
bool WriteNothing(DriverSettings& /*settings*/, const CheckedValue& /*value*/) {
  return true;
}

template <auto kSetting>
bool WriteNumber(DriverSettings& settings, const CheckedValue& value) {
  using Setting = std::remove_reference_t<decltype(settings.*kSetting)>;
  // The cast relies on the row's range: Timeout starts at 0, so a negative number is refused
  // before it could wrap in the unsigned timeoutMs.
  settings.*kSetting = static_cast<Setting>(value.number);
  return true;
}

// A text `kParse` reads, or refuses with nullopt.
template <auto kSetting, auto kParse>
bool WriteParsed(DriverSettings& settings, const CheckedValue& value) {
  // Parsing finishes before anything is assigned, so a refused text leaves the old setting in
  // place.
  const auto parsed = kParse(value.text);
  if (!parsed) {
    return false;
  }
  settings.*kSetting = *parsed;
  return true;
}

// Once any of the line's settings is given, "Auto" tries that line first.
template <auto kSetting, const auto& kValues>
bool WriteLine(DriverSettings& settings, const CheckedValue& value) {
  settings.line.*kSetting = ValueAt(kValues, value.choice);
  settings.lineGiven = true;
  return true;
}

// Unlike WriteLine, this leaves lineGiven alone: setting DTR, RTS or flow control does not give
// "Auto" a line to try first.
template <auto kSetting, const auto& kValues>
bool WriteControl(DriverSettings& settings, const CheckedValue& value) {
  settings.controls.*kSetting = ValueAt(kValues, value.choice);
  return true;
}

// "Auto" is listed after the dialects, and leaves the dialect as it was
// for when another name replaces it.
bool WriteProtocol(DriverSettings& settings, const CheckedValue& value) {
  const std::vector<Dialect>& dialects = Dialects();
  // Protocol lists the dialects from position 0 and "Auto" after them: with 5 dialects, positions
  // 0 to 4 are dialects and 5 is "Auto". Any other order there would select the wrong row here.
  settings.autoProtocol = value.choice == dialects.size();
  if (!settings.autoProtocol) {
    settings.dialect = &dialects.at(value.choice);
  }
  return true;
}

// Exactly four digits.
std::optional<std::string> PasswordOf(std::string_view given) {
  constexpr std::size_t kDigits = 4;
  // The size is in bytes, so "123" and "12345" fail here, and four bytes that are not all ASCII
  // digits fail below.
  if (given.size() != kDigits) {
    return std::nullopt;
  }
  if (!std::all_of(given.begin(), given.end(),
                   [](char c) { return text::IsAsciiDigit(c); })) {
    return std::nullopt;
  }
  return std::string(given);
}

// Fills what the kinds have in common. The other fields keep their defaults until the caller sets
// them, among them keepsAutoFinding, which starts false.
ParameterRow Row(std::u16string_view name, ParameterKind kind,
                 std::string defaultValue, Writer write,
                 std::u16string_view caption) {
  ParameterRow row;
  row.name = name;
  row.kind = kind;
  row.defaultValue = std::move(defaultValue);
  row.write = write;
  row.caption = caption;
  return row;
}

// The default is taken as 64 bits so that both the signed port number and the unsigned timeout fit
// without change. It is not compared with the range.
ParameterRow Number(std::u16string_view name, std::int32_t lowest,
                    std::int32_t highest, std::string takes,
                    std::int64_t defaultValue, Writer write,
                    std::u16string_view caption) {
  ParameterRow row = Row(name, ParameterKind::kNumber,
                         std::to_string(defaultValue), write, caption);
  row.lowest = lowest;
  row.highest = highest;
  row.takes = std::move(takes);
  return row;
}

ParameterRow Text(std::u16string_view name, std::string takes,
                  std::string defaultValue, Writer write,
                  std::u16string_view caption) {
  ParameterRow row =
      Row(name, ParameterKind::kText, std::move(defaultValue), write, caption);
  row.takes = std::move(takes);
  return row;
}

// A choice among `values` that `write` puts in the setting whose value in
// a new object is `current`.
template <typename Values, typename Value>
ParameterRow Choice(std::u16string_view name, const Values& values,
                    Value current, Writer write, std::u16string_view caption) {
  ParameterRow row =
      Row(name, ParameterKind::kChoice, std::string(), write, caption);
  // The setting's own type decides this: an std::uint32_t setting makes a row that takes numbers,
  // any other type one that takes names.
  row.numbered = std::is_same_v<Value, std::uint32_t>;
  for (std::size_t i = 0; i < values.size(); ++i) {
    row.choices.push_back(TextAt(values, i));
    // The default is found by value, not by position. If no entry equals the current value,
    // defaultValue stays empty.
    if (ValueAt(values, i) == current) {
      row.defaultValue = row.choices.back();
    }
  }
  return row;
}

// Passes the same kValues to the row and to its writer, which is what keeps a position's meaning
// the same in both. The default is read from a fresh DriverSettings, so changing it there changes
// the row too.
template <auto kSetting, const auto& kValues>
ParameterRow LineChoice(std::u16string_view name, std::u16string_view caption) {
  return Choice(name, kValues, DriverSettings().line.*kSetting,
                WriteLine<kSetting, kValues>, caption);
}

template <auto kSetting, const auto& kValues>
ParameterRow ControlChoice(std::u16string_view name,
                           std::u16string_view caption) {
  return Choice(name, kValues, DriverSettings().controls.*kSetting,
                WriteControl<kSetting, kValues>, caption);
}

ParameterRow Protocol() {
  ParameterRow row = Row(u"Protocol", ParameterKind::kChoice,
                         std::string(DriverSettings().dialect->name),
                         WriteProtocol, u"Protocol");
  for (const Dialect& dialect : Dialects()) {
    row.choices.emplace_back(dialect.name);
  }
  // Must stay last, because WriteProtocol recognises "Auto" by a position equal to the number of
  // dialects.
  row.choices.emplace_back(kAutoProtocolName);
  return row;
}

std::vector<std::pair<std::string, std::string>> OfferedPorts() {
  std::vector<std::pair<std::string, std::string>> ports;
  for (std::int32_t port = 1; port <= kPortsOffered; ++port) {
    // The first of the pair is the value, the second its label: port 3 gives "3" and "COM3".
    ports.emplace_back(std::to_string(port), "COM" + std::to_string(port));
  }
  return ports;
}

std::vector<ParameterRow> MakeParameters() {
  using platform::ControlLines;
  using platform::LineSettings;
  const DriverSettings defaults;
  // The range is all of the 32-bit signed type, so the row refuses an input for not being a whole
  // number, not for its size.
  ParameterRow port =
      Number(u"Port", std::numeric_limits<std::int32_t>::min(),
             std::numeric_limits<std::int32_t>::max(), "a whole number",
             defaults.portNumber, WriteNumber<&DriverSettings::portNumber>,
             u"COM Port");
  port.proposed = "1";
  port.labelledValues = OfferedPorts();
  // The upper limit is cast to a signed 32-bit number, so kLongestTimeoutMs must fit in one. Both
  // ends are accepted, and 0 means no limit.
  ParameterRow timeout =
      Number(u"Timeout", 0, static_cast<std::int32_t>(kLongestTimeoutMs),
             "a whole number of milliseconds from 0 (no limit) to " +
                 std::to_string(kLongestTimeoutMs),
             defaults.timeoutMs, WriteNumber<&DriverSettings::timeoutMs>,
             u"Time limit of a weighing (ms, 0: none)");
  timeout.keepsAutoFinding = true;
  ParameterRow equipmentType = Row(u"EquipmentType", ParameterKind::kIgnored,
                                   std::string(), WriteNothing, u"");
  equipmentType.keepsAutoFinding = true;

  // The order of these calls is the order in which the parameters are listed in
  // NoSuchParameterText. Only EquipmentType and Timeout keep what "Auto" found; the rows below
  // leave that flag false.
  std::vector<ParameterRow> rows;
  rows.push_back(std::move(equipmentType));
  rows.push_back(std::move(port));
  rows.push_back(std::move(timeout));
  rows.push_back(LineChoice<&LineSettings::baudRate, platform::kBaudRates>(
      u"Speed", u"Speed (baud)"));
  rows.push_back(
      LineChoice<&LineSettings::dataBits, platform::kDataBitsChoices>(
          u"DataBits", u"Data bits"));
  rows.push_back(
      LineChoice<&LineSettings::parity, kParityChoices>(u"Parity", u"Parity"));
  rows.push_back(
      LineChoice<&LineSettings::stopBits, platform::kStopBitsChoices>(
          u"StopBits", u"Stop bits"));
  rows.push_back(Protocol());
  // The example in the refusal text is the default password itself, so the two cannot drift apart.
  rows.push_back(Text(
      u"Password", "four digits, such as \"" + defaults.password + "\"",
      defaults.password, WriteParsed<&DriverSettings::password, PasswordOf>,
      u"Protocol password (Shtrih POS2)"));
  // Only sorted here: nothing is looked up or opened before a weighing.
  rows.push_back(Text(
      u"Address",
      "a device path (such as /dev/ttyUSB0 or COM3), host:port (such as "
      "192.168.1.50:4001, or [fe80::1]:4001), or empty for the port number",
      AddressText(defaults.address),
      WriteParsed<&DriverSettings::address, ParseScaleAddress>,
      u"Address (device path or host:port; empty: the COM port)"));
  rows.push_back(ControlChoice<&ControlLines::dtr, kLineControlChoices>(
      u"DTR", u"DTR line"));
  rows.push_back(ControlChoice<&ControlLines::rts, kLineControlChoices>(
      u"RTS", u"RTS line"));
  rows.push_back(ControlChoice<&ControlLines::flow, kFlowControlChoices>(
      u"FlowControl", u"Flow control"));
  return rows;
}

// What `row` takes, in words: "one of 7, 8", "a whole number".
std::string Accepted(const ParameterRow& row) {
  // The wording has to read on from "is not " in ParameterRefusedText. An ignored row refuses
  // nothing, so its "anything" is there for completeness.
  switch (row.kind) {
    case ParameterKind::kChoice:
      return "one of " + ChoiceList(row.choices, row.numbered) +
             (row.numbered ? "" : " (names are exact)");
    case ParameterKind::kNumber:
    case ParameterKind::kText:
      return row.takes;
    case ParameterKind::kIgnored:
      break;
  }
  return "anything";
}

}  // namespace

const std::vector<ParameterRow>& Parameters() {
  // The language runs this initialisation once even when threads race to it. The vector is const
  // afterwards, so row pointers from FindParameter stay valid.
  static const std::vector<ParameterRow> rows = MakeParameters();
  return rows;
}

const ParameterRow* FindParameter(std::u16string_view name) {
  // Names are compared unit for unit, so "speed" does not find Speed and the result is null.
  for (const ParameterRow& row : Parameters()) {
    if (row.name == name) {
      return &row;
    }
  }
  return nullptr;
}

std::string NameOf(const ParameterRow& row) {
  return text::Utf16ToUtf8(row.name);
}

bool TakesNumber(const ParameterRow& row) noexcept {
  return row.kind == ParameterKind::kNumber ||
         (row.kind == ParameterKind::kChoice && row.numbered);
}

std::optional<std::size_t> ChoiceOf(const ParameterRow& row,
                                    const ParameterInput& input) {
  const auto* number = std::get_if<std::int32_t>(&input);
  const auto* name = std::get_if<std::string>(&input);
  // The input's type must fit the row: the text "9600" is refused by a numbered row, and a number
  // by a row of names. An empty input fails both.
  if (row.numbered ? number == nullptr : name == nullptr) {
    return std::nullopt;
  }
  // Numbers are compared in their decimal text, the form in which Choice stored them: 9600 becomes
  // "9600" and is looked up as such.
  const std::string given = row.numbered ? std::to_string(*number) : *name;
  for (std::size_t i = 0; i < row.choices.size(); ++i) {
    if (row.choices[i] == given) {
      return i;
    }
  }
  return std::nullopt;
}

bool SetParameterValue(const ParameterRow& row, const ParameterInput& input,
                       DriverSettings& settings) {
  CheckedValue value;
  switch (row.kind) {
    case ParameterKind::kNumber: {
      const auto* number = std::get_if<std::int32_t>(&input);
      // The type is tested first, since the range tests read through the pointer. Both ends of the
      // range pass.
      if (number == nullptr || *number < row.lowest || *number > row.highest) {
        return false;
      }
      value.number = *number;
      break;
    }
    case ParameterKind::kChoice: {
      const std::optional<std::size_t> choice = ChoiceOf(row, input);
      if (!choice) {
        return false;
      }
      value.choice = *choice;
      break;
    }
    case ParameterKind::kText: {
      const auto* text = std::get_if<std::string>(&input);
      if (text == nullptr) {
        return false;
      }
      // Only a view of the input's string is passed, so a writer must copy what it keeps;
      // PasswordOf returns a string of its own for that reason.
      value.text = *text;
      break;
    }
    case ParameterKind::kIgnored:
      break;
  }
  // Of the writers here, WriteParsed alone can return false. The others return true because the
  // checks above have already refused unsuitable values.
  return row.write(settings, value);
}

std::string ChoiceList(const std::vector<std::string>& choices, bool numbered) {
  std::string text;
  for (const std::string& choice : choices) {
    // The separator depends on the text so far, so an empty list gives an empty text and a single
    // choice has no comma. Quotes are put around names, not numbers.
    text +=
        (text.empty() ? "" : ", ") + (numbered ? choice : "\"" + choice + "\"");
  }
  return text;
}

// For Timeout given -5, this yields "Timeout: -5 is not a whole number of milliseconds from 0 (no
// limit) to" and the limit.
std::string ParameterRefusedText(const ParameterRow& row,
                                 std::string_view given) {
  return NameOf(row) + ": " + std::string(given) + " is not " + Accepted(row);
}

std::string NoSuchParameterText(std::string_view given) {
  std::string names;
  // The names come from the table, so a new row appears here without further change.
  for (const ParameterRow& row : Parameters()) {
    names += (names.empty() ? "" : ", ") + NameOf(row);
  }
  return std::string(given) + " is not a parameter; the parameters are " +
         names + " (names are exact)";
}

}  // namespace corvane::driver
