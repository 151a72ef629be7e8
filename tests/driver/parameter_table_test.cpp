// The parameter table against what reads it: the settings form offers each
// row as the row takes it, each row writes its own setting, and a refusal
// names what the row takes.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "driver/driver_info.h"
#include "driver/parameter_table.h"
#include "driver/settings_form.h"
#include "text/utf.h"

namespace corvane::driver {
namespace {

// The row's value of `text` as the host would pass it.
ParameterInput InputOf(const ParameterRow& row, const std::string& text) {
  if (TakesNumber(row)) {
    return std::stoi(text);
  }
  return text;
}

// One parameter as the settings form gives it: the attributes of its head
// and the values of its choice list.
struct FormParameter {
  std::string type;
  std::string defaultValue;
  std::vector<std::string> values;
};

// The value of attribute `name` in the element that starts at `at`.
std::string Attribute(const std::string& form, std::size_t at,
                      const std::string& name) {
  const std::size_t start = form.find(name + "=\"", at) + name.size() + 2;
  return form.substr(start, form.find('"', start) - start);
}

// Every parameter of the form by name; a name twice is a failure.
std::map<std::string, FormParameter> FormParameters() {
  const std::string form = text::Utf16ToUtf8(SettingsDescription());
  std::map<std::string, FormParameter> parameters;
  for (std::size_t at = form.find("<Parameter "); at != std::string::npos;
       at = form.find("<Parameter ", at + 1)) {
    const std::size_t end = form.find("</Parameter>", at);
    FormParameter parameter{Attribute(form, at, "TypeValue"),
                            Attribute(form, at, "DefaultValue"),
                            {}};
    for (std::size_t item = form.find("<Item ", at); item < end;
         item = form.find("<Item ", item + 1)) {
      parameter.values.push_back(Attribute(form, item, "Value"));
    }
    const std::string name = Attribute(form, at, "Name");
    EXPECT_TRUE(parameters.emplace(name, parameter).second) << name;
  }
  return parameters;
}

TEST(ParameterTable, TheFormOffersEveryRowAsTheRowTakesIt) {
  const std::map<std::string, FormParameter> form = FormParameters();
  std::set<std::string> rows;
  for (const ParameterRow& row : Parameters()) {
    const std::string name = NameOf(row);
    SCOPED_TRACE(name);
    rows.insert(name);
    const auto offered = form.find(name);
    if (row.kind == ParameterKind::kIgnored) {
      EXPECT_EQ(offered, form.end()) << "the form asks for nothing it ignores";
      continue;
    }
    ASSERT_NE(offered, form.end());
    const FormParameter& parameter = offered->second;
    EXPECT_EQ(parameter.type, TakesNumber(row) ? "Number" : "String");
    EXPECT_EQ(parameter.defaultValue, row.proposed.value_or(row.defaultValue));
    if (row.kind == ParameterKind::kChoice) {
      EXPECT_EQ(parameter.values, row.choices);
    }
    // Whatever the form proposes or lists, the row takes, and so does its
    // default.
    std::vector<std::string> offeredValues = parameter.values;
    offeredValues.push_back(parameter.defaultValue);
    offeredValues.push_back(row.defaultValue);
    for (const std::string& value : offeredValues) {
      DriverSettings settings;
      EXPECT_TRUE(SetParameterValue(row, InputOf(row, value), settings))
          << value;
    }
  }
  for (const auto& [name, parameter] : form) {
    EXPECT_EQ(rows.count(name), 1U) << name << " is in the form, not a row";
  }
}

// The setting each parameter writes, as its choices name it; written out
// here on its own, so that a row writing another's setting shows.
const std::map<std::u16string,
               std::function<std::string(const DriverSettings&)>>&
SettingReaders() {
  static const std::map<std::u16string,
                        std::function<std::string(const DriverSettings&)>>
      readers{
          {u"Speed",
           [](const DriverSettings& s) {
             return std::to_string(s.line.baudRate);
           }},
          {u"DataBits",
           [](const DriverSettings& s) {
             return std::to_string(s.line.dataBits);
           }},
          {u"Parity",
           [](const DriverSettings& s) {
             return std::string(ParityName(s.line.parity));
           }},
          {u"StopBits",
           [](const DriverSettings& s) {
             return std::to_string(s.line.stopBits);
           }},
          {u"Protocol",
           [](const DriverSettings& s) {
             return s.autoProtocol ? std::string("Auto")
                                   : std::string(s.dialect->name);
           }},
          {u"DTR",
           [](const DriverSettings& s) {
             return std::string(LineControlName(s.controls.dtr));
           }},
          {u"RTS",
           [](const DriverSettings& s) {
             return std::string(LineControlName(s.controls.rts));
           }},
          {u"FlowControl",
           [](const DriverSettings& s) {
             return std::string(FlowControlName(s.controls.flow));
           }},
          {u"Port",
           [](const DriverSettings& s) {
             return std::to_string(s.portNumber);
           }},
          {u"Timeout",
           [](const DriverSettings& s) { return std::to_string(s.timeoutMs); }},
          {u"Password", [](const DriverSettings& s) { return s.password; }},
          {u"Address",
           [](const DriverSettings& s) { return AddressText(s.address); }},
      };
  return readers;
}

// Every setting but `except` as one text, to see what a call changed.
std::string SettingsBut(const DriverSettings& settings,
                        std::u16string_view except) {
  std::string all;
  for (const auto& [name, read] : SettingReaders()) {
    if (name != except) {
      all += text::Utf16ToUtf8(name) + "=" + read(settings) + ";";
    }
  }
  return all;
}

// Each choice, and a few values of the other kinds, reach the one setting
// of their row and no other; the line's choices say the line was given.
TEST(ParameterTable, EachRowWritesItsOwnSetting) {
  struct Written {
    std::u16string_view name;
    std::vector<std::string> values;
  };
  std::vector<Written> cases{
      {u"Port", {"3", "-1", "2147483647"}},
      {u"Timeout", {"500", "0", "2147483647"}},
      {u"Password", {"1234", "0000"}},
      {u"Address", {"/dev/ttyUSB0", "192.168.1.50:4001", ""}},
  };
  for (const ParameterRow& row : Parameters()) {
    if (row.kind == ParameterKind::kChoice) {
      cases.push_back({row.name, row.choices});
    }
  }
  ASSERT_EQ(cases.size(), SettingReaders().size());
  for (const Written& c : cases) {
    const ParameterRow& row = *FindParameter(c.name);
    const auto read = SettingReaders().at(std::u16string(c.name));
    const bool line = c.name == u"Speed" || c.name == u"DataBits" ||
                      c.name == u"Parity" || c.name == u"StopBits";
    for (const std::string& value : c.values) {
      SCOPED_TRACE(NameOf(row) + " " + value);
      DriverSettings settings;
      const std::string others = SettingsBut(settings, c.name);
      ASSERT_TRUE(SetParameterValue(row, InputOf(row, value), settings));
      EXPECT_EQ(read(settings), value);
      EXPECT_EQ(SettingsBut(settings, c.name), others);
      EXPECT_EQ(settings.lineGiven, line);
    }
  }
}

// A value of the wrong kind, or outside what the row takes, changes nothing,
// and the refusal names what the row takes: each choice, names in quotes.
TEST(ParameterTable, ARefusedValueChangesNothingAndNamesTheChoices) {
  const struct {
    const char16_t* name;
    ParameterInput input;
  } refused[] = {
      {u"Port", std::monostate{}},
      {u"Port", std::string("3")},
      {u"Timeout", -1},
      {u"Timeout", std::string("500")},
      {u"Speed", 9601},
      {u"Speed", std::string("9600")},
      {u"DataBits", 6},
      {u"Parity", std::string("even")},
      {u"Parity", 0},
      {u"StopBits", 3},
      {u"Protocol", std::string("sics")},
      {u"Protocol", std::string("Auto ")},
      {u"Password", std::string("030")},
      {u"Password", std::string("12a4")},
      {u"Password", 30},
      {u"Address", std::string("ttyUSB0")},
      {u"Address", 3},
      {u"DTR", std::string("on")},
      {u"RTS", 1},
      {u"FlowControl", std::string("Hardware")},
  };
  for (const auto& c : refused) {
    const ParameterRow& row = *FindParameter(c.name);
    SCOPED_TRACE(NameOf(row));
    DriverSettings settings;
    const std::string before = SettingsBut(settings, u"");
    EXPECT_FALSE(SetParameterValue(row, c.input, settings));
    EXPECT_EQ(SettingsBut(settings, u""), before);
    EXPECT_FALSE(settings.lineGiven);
    const std::string text = ParameterRefusedText(row, "GIVEN");
    EXPECT_EQ(text.rfind(NameOf(row) + ": GIVEN is not ", 0), 0U) << text;
    for (const std::string& choice : row.choices) {
      const std::string listed = row.numbered ? choice : '"' + choice + '"';
      EXPECT_NE(text.find(listed), std::string::npos) << text;
    }
  }
}

TEST(ParameterTable, EquipmentTypeTakesAnythingAndChangesNothing) {
  const ParameterRow& row = *FindParameter(u"EquipmentType");
  EXPECT_TRUE(row.keepsAutoFinding);
  for (const ParameterInput& input :
       {ParameterInput(), ParameterInput(3), ParameterInput("Весы")}) {
    DriverSettings settings;
    const std::string before = SettingsBut(settings, u"");
    EXPECT_TRUE(SetParameterValue(row, input, settings));
    EXPECT_EQ(SettingsBut(settings, u""), before);
    EXPECT_FALSE(settings.lineGiven);
  }
}

TEST(ParameterTable, NamesAreExactAndEachOnce) {
  std::set<std::u16string_view> names;
  for (const ParameterRow& row : Parameters()) {
    EXPECT_TRUE(names.insert(row.name).second) << NameOf(row);
    EXPECT_EQ(FindParameter(row.name), &row);
  }
  for (const char16_t* name : {u"port", u"Port ", u"", u"Порт"}) {
    EXPECT_EQ(FindParameter(name), nullptr);
  }
}

}  // namespace
}  // namespace corvane::driver
