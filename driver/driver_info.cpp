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

std::string Accepted(long parameter) {
  switch (parameter) {
    case kPortParameterIndex:
      return "a whole number";
    case kTimeoutParameterIndex:
      return "a whole number of milliseconds from 0 (no limit) to " +
             std::to_string(kLongestBoundMs);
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
          Dialects(),
          [](const Dialect& dialect) { return std::string(dialect.name); },
          true);
    case kPasswordParameterIndex:
      return "four digits, such as \"0030\"";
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
  for (const Parity parity : kParities) {
    if (name == ParityName(parity)) {
      return parity;
    }
  }
  return std::nullopt;
}

std::vector<std::u16string> SettingsPieces() {
  const platform::LineSettings defaults;
  std::vector<std::u16string> pieces(kPortSettingsPieces.begin(),
                                     kPortSettingsPieces.end());
  AddChoice(pieces, u"Speed", u"Speed (baud)", u"Number",
            NumberText(defaults.baudRate), NumberTexts(platform::kBaudRates));
  AddChoice(pieces, u"DataBits", u"Data bits", u"Number",
            NumberText(defaults.dataBits),
            NumberTexts(platform::kDataBitsChoices));
  std::vector<std::u16string> parities;
  parities.reserve(kParities.size());
  for (const Parity parity : kParities) {
    parities.push_back(Wide(ParityName(parity)));
  }
  AddChoice(pieces, u"Parity", u"Parity", u"String",
            Wide(ParityName(defaults.parity)), parities);
  AddChoice(pieces, u"StopBits", u"Stop bits", u"Number",
            NumberText(defaults.stopBits),
            NumberTexts(platform::kStopBitsChoices));
  pieces.emplace_back(u"</Group>");
  pieces.emplace_back(u"<Group Caption = \"Scale protocol\">");
  std::vector<std::u16string> dialects;
  dialects.reserve(Dialects().size());
  for (const Dialect& dialect : Dialects()) {
    dialects.push_back(Wide(dialect.name));
  }
  AddChoice(pieces, u"Protocol", u"Protocol", u"String",
            Wide(DefaultDialect().name), dialects);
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
