#include "driver/driver_info.h"

#include <array>

#include "driver/dialect.h"
#include "driver/weighing.h"
#include "text/utf.h"

namespace corvane::driver {
namespace {

using platform::Parity;

constexpr std::array<Parity, 3> kParities{Parity::kNone, Parity::kEven,
                                          Parity::kOdd};
constexpr std::array<platform::LineControl, 3> kLineControls{
    platform::LineControl::kOn, platform::LineControl::kOff,
    platform::LineControl::kUnchanged};
constexpr std::array<platform::FlowControl, 4> kFlowControls{
    platform::FlowControl::kNone, platform::FlowControl::kRtsCts,
    platform::FlowControl::kXonXoff, platform::FlowControl::kUnchanged};

// The value of `choices` whose name is `name`, exactly.
template <typename Choices, typename Name>
auto Named(const Choices& choices, Name name, std::string_view wanted)
    -> std::optional<typename Choices::value_type> {
  for (const auto choice : choices) {
    if (wanted == name(choice)) {
      return choice;
    }
  }
  return std::nullopt;
}

// The names of `choices`, as the settings form lists them.
template <typename Choices, typename Name>
std::vector<std::u16string> Names(const Choices& choices, Name name) {
  std::vector<std::u16string> names;
  names.reserve(choices.size());
  for (const auto choice : choices) {
    names.push_back(text::Utf8ToUtf16(name(choice)));
  }
  return names;
}

std::u16string Wide(std::string_view text) { return text::Utf8ToUtf16(text); }

// "<Item Value=\"VALUE\">VALUE</Item>".
std::u16string Item(const std::u16string& value) {
  return u"<Item Value=\"" + value + u"\">" + value + u"</Item>";
}

std::u16string ParameterHead(std::u16string_view name,
                             std::u16string_view caption,
                             std::u16string_view type,
                             const std::u16string& defaultValue) {
  return u"<Parameter Name=\"" + std::u16string(name) + u"\" Caption=\"" +
         std::u16string(caption) + u"\" TypeValue=\"" + std::u16string(type) +
         u"\" DefaultValue=\"" + defaultValue + u"\">";
}

// One parameter with its choice list.
void AddChoice(std::vector<std::u16string>& pieces, std::u16string_view name,
               std::u16string_view caption, std::u16string_view type,
               const std::u16string& defaultValue,
               const std::vector<std::u16string>& values) {
  pieces.push_back(ParameterHead(name, caption, type, defaultValue));
  pieces.emplace_back(u"<ChoiceList>");
  for (const std::u16string& value : values) {
    pieces.push_back(Item(value));
  }
  pieces.emplace_back(u"</ChoiceList>");
  pieces.emplace_back(u"</Parameter>");
}

template <typename Numbers>
std::vector<std::u16string> NumberTexts(const Numbers& numbers) {
  std::vector<std::u16string> texts;
  texts.reserve(numbers.size());
  for (const auto number : numbers) {
    texts.push_back(Wide(std::to_string(number)));
  }
  return texts;
}

std::u16string NumberText(std::uint32_t number) {
  return Wide(std::to_string(number));
}

// "one of 7, 8" or "one of \"None\", \"Even\" (names are exact)".
template <typename Choices, typename Words>
std::string OneOf(const Choices& choices, Words words, bool names) {
  std::string text = "one of ";
  bool first = true;
  for (const auto& choice : choices) {
    text += (first ? "" : ", ") +
            (names ? "\"" + words(choice) + "\"" : words(choice));
    first = false;
  }
  return names ? text + " (names are exact)" : text;
}

std::string Decimal(std::uint32_t number) { return std::to_string(number); }

// What "Protocol" takes: every dialect's name, then "Auto".
std::vector<std::string_view> ProtocolNames() {
  std::vector<std::string_view> names;
  for (const Dialect& dialect : Dialects()) {
    names.push_back(dialect.name);
  }
  names.push_back(kAutoProtocolName);
  return names;
}

std::string Accepted(long parameter) {
  switch (parameter) {
    case kPortParameterIndex:
      return "a whole number";
    case kTimeoutParameterIndex:
      return "a whole number of milliseconds from 0 (no limit) to " +
             std::to_string(kLongestTimeoutMs);
    case kSpeedParameterIndex:
      return OneOf(platform::kBaudRates, Decimal, false);
    case kDataBitsParameterIndex:
      return OneOf(platform::kDataBitsChoices, Decimal, false);
    case kStopBitsParameterIndex:
      return OneOf(platform::kStopBitsChoices, Decimal, false);
    case kParityParameterIndex:
      return OneOf(
          kParities,
          [](Parity parity) { return std::string(ParityName(parity)); }, true);
    case kProtocolParameterIndex:
      return OneOf(
          ProtocolNames(),
          [](std::string_view name) { return std::string(name); }, true);
    case kPasswordParameterIndex:
      return "four digits, such as \"0030\"";
    case kAddressParameterIndex:
      return "a device path (such as /dev/ttyUSB0 or COM3), host:port (such "
             "as 192.168.1.50:4001, or [fe80::1]:4001), or empty for the "
             "port number";
    case kDtrParameterIndex:
    case kRtsParameterIndex:
      return OneOf(
          kLineControls,
          [](platform::LineControl c) {
            return std::string(LineControlName(c));
          },
          true);
    case kFlowControlParameterIndex:
      return OneOf(
          kFlowControls,
          [](platform::FlowControl f) {
            return std::string(FlowControlName(f));
          },
          true);
    default:
      return "anything";
  }
}

}  // namespace

std::string ParameterRefusedText(long parameter, std::string_view given) {
  return text::Utf16ToUtf8(
             kParameterNames.at(static_cast<std::size_t>(parameter))) +
         ": " + std::string(given) + " is not " + Accepted(parameter);
}

std::string NoSuchParameterText(std::string_view given) {
  std::string names;
  for (const char16_t* name : kParameterNames) {
    names += (names.empty() ? "" : ", ") + text::Utf16ToUtf8(name);
  }
  return std::string(given) + " is not a parameter; the parameters are " +
         names + " (names are exact)";
}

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

const char* ParityName(Parity parity) noexcept {
  switch (parity) {
    case Parity::kEven:
      return "Even";
    case Parity::kOdd:
      return "Odd";
    case Parity::kNone:
      break;
  }
  return "None";
}

std::optional<Parity> ParityNamed(std::string_view name) noexcept {
  return Named(kParities, ParityName, name);
}

const char* LineControlName(platform::LineControl control) noexcept {
  switch (control) {
    case platform::LineControl::kOn:
      return "On";
    case platform::LineControl::kOff:
      return "Off";
    case platform::LineControl::kUnchanged:
      break;
  }
  return "Unchanged";
}

std::optional<platform::LineControl> LineControlNamed(
    std::string_view name) noexcept {
  return Named(kLineControls, LineControlName, name);
}

const char* FlowControlName(platform::FlowControl flow) noexcept {
  switch (flow) {
    case platform::FlowControl::kNone:
      return "None";
    case platform::FlowControl::kRtsCts:
      return "RTS/CTS";
    case platform::FlowControl::kXonXoff:
      return "XON/XOFF";
    case platform::FlowControl::kUnchanged:
      break;
  }
  return "Unchanged";
}

std::optional<platform::FlowControl> FlowControlNamed(
    std::string_view name) noexcept {
  return Named(kFlowControls, FlowControlName, name);
}

std::vector<std::u16string> SettingsPieces() {
  const platform::LineSettings defaults;
  std::vector<std::u16string> pieces(kPortSettingsPieces.begin(),
                                     kPortSettingsPieces.end());
  pieces.push_back(ParameterHead(
      u"Address", u"Address (device path or host:port; empty: the COM port)",
      u"String", u""));
  pieces.emplace_back(u"</Parameter>");
  AddChoice(pieces, u"Speed", u"Speed (baud)", u"Number",
            NumberText(defaults.baudRate), NumberTexts(platform::kBaudRates));
  AddChoice(pieces, u"DataBits", u"Data bits", u"Number",
            NumberText(defaults.dataBits),
            NumberTexts(platform::kDataBitsChoices));
  AddChoice(pieces, u"Parity", u"Parity", u"String",
            Wide(ParityName(defaults.parity)), Names(kParities, ParityName));
  AddChoice(pieces, u"StopBits", u"Stop bits", u"Number",
            NumberText(defaults.stopBits),
            NumberTexts(platform::kStopBitsChoices));
  const platform::ControlLines controls;
  AddChoice(pieces, u"DTR", u"DTR line", u"String",
            Wide(LineControlName(controls.dtr)),
            Names(kLineControls, LineControlName));
  AddChoice(pieces, u"RTS", u"RTS line", u"String",
            Wide(LineControlName(controls.rts)),
            Names(kLineControls, LineControlName));
  AddChoice(pieces, u"FlowControl", u"Flow control", u"String",
            Wide(FlowControlName(controls.flow)),
            Names(kFlowControls, FlowControlName));
  pieces.emplace_back(u"</Group>");
  pieces.emplace_back(u"<Group Caption = \"Scale protocol\">");
  std::vector<std::u16string> protocols;
  for (const std::string_view name : ProtocolNames()) {
    protocols.push_back(Wide(name));
  }
  AddChoice(pieces, u"Protocol", u"Protocol", u"String",
            Wide(DefaultDialect().name), protocols);
  pieces.push_back(ParameterHead(
      u"Timeout", u"Time limit of a weighing (ms, 0: none)", u"Number", u"0"));
  pieces.emplace_back(u"</Parameter>");
  pieces.push_back(ParameterHead(u"Password",
                                 u"Protocol password (Shtrih POS2)", u"String",
                                 Wide(kDefaultPassword)));
  pieces.emplace_back(u"</Parameter>");
  pieces.emplace_back(u"</Group>");
  pieces.emplace_back(u"</Page>");
  pieces.emplace_back(u"</Settings>");
  return pieces;
}

const std::u16string& SettingsDescription() {
  static const std::u16string text = [] {
    const std::vector<std::u16string> pieces = SettingsPieces();
    std::u16string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i != 0) {
        joined += kSettingsSeparator;
      }
      joined += pieces[i];
    }
    return joined;
  }();
  return text;
}

}  // namespace corvane::driver
