#include "driver/parameter_table.h"

#include <limits>
#include <utility>

#include "driver/weighing.h"
#include "text/utf.h"

namespace corvane::driver {
namespace {

// The ports the settings form lists, COM1 up; a higher one is typed in.
constexpr std::int32_t kPortsOffered = 19;

template <typename Numbers>
std::vector<std::string> Decimals(const Numbers& numbers) {
  std::vector<std::string> texts;
  texts.reserve(numbers.size());
  for (const auto number : numbers) {
    texts.push_back(std::to_string(number));
  }
  return texts;
}

template <typename Choices, typename Name>
std::vector<std::string> NamesOf(const Choices& choices, Name name) {
  std::vector<std::string> names;
  names.reserve(choices.size());
  for (const auto choice : choices) {
    names.emplace_back(name(choice));
  }
  return names;
}

// Every dialect's name, then "Auto".
std::vector<std::string> ProtocolNames() {
  std::vector<std::string> names;
  for (const Dialect& dialect : Dialects()) {
    names.emplace_back(dialect.name);
  }
  names.emplace_back(kAutoProtocolName);
  return names;
}

std::vector<std::pair<std::string, std::string>> OfferedPorts() {
  std::vector<std::pair<std::string, std::string>> ports;
  for (std::int32_t port = 1; port <= kPortsOffered; ++port) {
    ports.emplace_back(std::to_string(port), "COM" + std::to_string(port));
  }
  return ports;
}

// Exactly four digits.
std::optional<std::string> PasswordOf(std::string_view given) {
  constexpr std::size_t kDigits = 4;
  if (given.size() != kDigits) {
    return std::nullopt;
  }
  for (const char c : given) {
    if (c < '0' || c > '9') {
      return std::nullopt;
    }
  }
  return std::string(given);
}

bool WriteNothing(DriverSettings& /*settings*/, const CheckedValue& /*value*/) {
  return true;
}

bool WritePort(DriverSettings& settings, const CheckedValue& value) {
  settings.portNumber = value.number;
  return true;
}

bool WriteTimeout(DriverSettings& settings, const CheckedValue& value) {
  settings.timeoutMs = static_cast<std::uint32_t>(value.number);
  return true;
}

bool WriteSpeed(DriverSettings& settings, const CheckedValue& value) {
  settings.line.baudRate = platform::kBaudRates.at(value.choice);
  settings.lineGiven = true;
  return true;
}

bool WriteDataBits(DriverSettings& settings, const CheckedValue& value) {
  settings.line.dataBits = platform::kDataBitsChoices.at(value.choice);
  settings.lineGiven = true;
  return true;
}

bool WriteParity(DriverSettings& settings, const CheckedValue& value) {
  settings.line.parity = kParities.at(value.choice);
  settings.lineGiven = true;
  return true;
}

bool WriteStopBits(DriverSettings& settings, const CheckedValue& value) {
  settings.line.stopBits = platform::kStopBitsChoices.at(value.choice);
  settings.lineGiven = true;
  return true;
}

// "Auto" is listed after the dialects, and leaves the dialect as it was
// for when another name replaces it.
bool WriteProtocol(DriverSettings& settings, const CheckedValue& value) {
  const std::vector<Dialect>& dialects = Dialects();
  settings.autoProtocol = value.choice == dialects.size();
  if (!settings.autoProtocol) {
    settings.dialect = &dialects.at(value.choice);
  }
  return true;
}

bool WritePassword(DriverSettings& settings, const CheckedValue& value) {
  const std::optional<std::string> password = PasswordOf(value.text);
  if (!password) {
    return false;
  }
  settings.password = *password;
  return true;
}

// Only sorted here: nothing is looked up or opened before a weighing.
bool WriteAddress(DriverSettings& settings, const CheckedValue& value) {
  const std::optional<ScaleAddress> address = ParseScaleAddress(value.text);
  if (!address) {
    return false;
  }
  settings.address = *address;
  return true;
}

bool WriteDtr(DriverSettings& settings, const CheckedValue& value) {
  settings.controls.dtr = kLineControls.at(value.choice);
  return true;
}

bool WriteRts(DriverSettings& settings, const CheckedValue& value) {
  settings.controls.rts = kLineControls.at(value.choice);
  return true;
}

bool WriteFlowControl(DriverSettings& settings, const CheckedValue& value) {
  settings.controls.flow = kFlowControls.at(value.choice);
  return true;
}

ParameterRow Ignored(std::u16string_view name) {
  ParameterRow row;
  row.name = name;
  row.write = WriteNothing;
  row.keepsAutoFinding = true;
  return row;
}

ParameterRow Number(std::u16string_view name, std::int32_t lowest,
                    std::int32_t highest, std::string takes,
                    std::int64_t defaultValue,
                    bool (*write)(DriverSettings&, const CheckedValue&),
                    std::u16string_view caption) {
  ParameterRow row;
  row.name = name;
  row.kind = ParameterKind::kNumber;
  row.lowest = lowest;
  row.highest = highest;
  row.takes = std::move(takes);
  row.defaultValue = std::to_string(defaultValue);
  row.write = write;
  row.caption = caption;
  return row;
}

ParameterRow Choice(std::u16string_view name, std::vector<std::string> choices,
                    bool numbered, std::string defaultValue,
                    bool (*write)(DriverSettings&, const CheckedValue&),
                    std::u16string_view caption) {
  ParameterRow row;
  row.name = name;
  row.kind = ParameterKind::kChoice;
  row.choices = std::move(choices);
  row.numbered = numbered;
  row.defaultValue = std::move(defaultValue);
  row.write = write;
  row.caption = caption;
  return row;
}

ParameterRow Text(std::u16string_view name, std::string takes,
                  std::string defaultValue,
                  bool (*write)(DriverSettings&, const CheckedValue&),
                  std::u16string_view caption) {
  ParameterRow row;
  row.name = name;
  row.kind = ParameterKind::kText;
  row.takes = std::move(takes);
  row.defaultValue = std::move(defaultValue);
  row.write = write;
  row.caption = caption;
  return row;
}

std::vector<ParameterRow> MakeParameters() {
  constexpr bool kNumbers = true;
  constexpr bool kNames = false;
  constexpr std::int32_t kLowestWhole =
      std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kHighestWhole =
      std::numeric_limits<std::int32_t>::max();
  const DriverSettings defaults;
  const auto decimal = [](std::uint32_t n) { return std::to_string(n); };

  ParameterRow port =
      Number(u"Port", kLowestWhole, kHighestWhole, "a whole number",
             defaults.portNumber, WritePort, u"COM Port");
  port.proposed = "1";
  port.labelledValues = OfferedPorts();
  ParameterRow timeout =
      Number(u"Timeout", 0, static_cast<std::int32_t>(kLongestBoundMs),
             "a whole number of milliseconds from 0 (no limit) to " +
                 std::to_string(kLongestBoundMs),
             defaults.timeoutMs, WriteTimeout,
             u"Time limit of a weighing (ms, 0: none)");
  timeout.keepsAutoFinding = true;

  std::vector<ParameterRow> rows;
  rows.push_back(Ignored(u"EquipmentType"));
  rows.push_back(std::move(port));
  rows.push_back(std::move(timeout));
  rows.push_back(Choice(u"Speed", Decimals(platform::kBaudRates), kNumbers,
                        decimal(defaults.line.baudRate), WriteSpeed,
                        u"Speed (baud)"));
  rows.push_back(Choice(u"DataBits", Decimals(platform::kDataBitsChoices),
                        kNumbers, decimal(defaults.line.dataBits),
                        WriteDataBits, u"Data bits"));
  rows.push_back(Choice(u"Parity", NamesOf(kParities, ParityName), kNames,
                        ParityName(defaults.line.parity), WriteParity,
                        u"Parity"));
  rows.push_back(Choice(u"StopBits", Decimals(platform::kStopBitsChoices),
                        kNumbers, decimal(defaults.line.stopBits),
                        WriteStopBits, u"Stop bits"));
  rows.push_back(Choice(u"Protocol", ProtocolNames(), kNames,
                        std::string(defaults.dialect->name), WriteProtocol,
                        u"Protocol"));
  rows.push_back(Text(
      u"Password", "four digits, such as \"" + defaults.password + "\"",
      defaults.password, WritePassword, u"Protocol password (Shtrih POS2)"));
  rows.push_back(Text(
      u"Address",
      "a device path (such as /dev/ttyUSB0 or COM3), host:port (such as "
      "192.168.1.50:4001, or [fe80::1]:4001), or empty for the port number",
      AddressText(defaults.address), WriteAddress,
      u"Address (device path or host:port; empty: the COM port)"));
  const std::vector<std::string> lineControls =
      NamesOf(kLineControls, LineControlName);
  rows.push_back(Choice(u"DTR", lineControls, kNames,
                        LineControlName(defaults.controls.dtr), WriteDtr,
                        u"DTR line"));
  rows.push_back(Choice(u"RTS", lineControls, kNames,
                        LineControlName(defaults.controls.rts), WriteRts,
                        u"RTS line"));
  rows.push_back(Choice(u"FlowControl", NamesOf(kFlowControls, FlowControlName),
                        kNames, FlowControlName(defaults.controls.flow),
                        WriteFlowControl, u"Flow control"));
  return rows;
}

// What `row` takes, in words: "one of 7, 8", "a whole number".
std::string Accepted(const ParameterRow& row) {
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
  static const std::vector<ParameterRow> rows = MakeParameters();
  return rows;
}

const ParameterRow* FindParameter(std::u16string_view name) {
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
  if (row.numbered ? number == nullptr : name == nullptr) {
    return std::nullopt;
  }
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
      value.text = *text;
      break;
    }
    case ParameterKind::kIgnored:
      break;
  }
  return row.write(settings, value);
}

std::string ChoiceList(const std::vector<std::string>& choices, bool numbered) {
  std::string text;
  for (const std::string& choice : choices) {
    text +=
        (text.empty() ? "" : ", ") + (numbered ? choice : "\"" + choice + "\"");
  }
  return text;
}

std::string ParameterRefusedText(const ParameterRow& row,
                                 std::string_view given) {
  return NameOf(row) + ": " + std::string(given) + " is not " + Accepted(row);
}

std::string NoSuchParameterText(std::string_view given) {
  std::string names;
  for (const ParameterRow& row : Parameters()) {
    names += (names.empty() ? "" : ", ") + NameOf(row);
  }
  return std::string(given) + " is not a parameter; the parameters are " +
         names + " (names are exact)";
}

}  // namespace corvane::driver
