/*
 * Builds an XML form description from the parameter table once and hands out the same string
 * afterwards. FormGroups fixes the groups and their order, AddParameter turns a table row into
 * markup pieces, and SettingsDescription joins the pieces with tabs. Each name in FormGroups needs
 * a row in the table, because the result of the lookup is used directly.
 */
#include "driver/settings_form.h"

#include <array>
#include <string_view>
#include <vector>

#include "driver/parameter_table.h"
#include "text/utf.h"

namespace corvane::driver {
namespace {

struct FormGroup {
  std::u16string_view caption;
  std::vector<std::u16string_view> parameters;  // in the form's order
};

// Where the form puts the parameters; EquipmentType is not asked for.
const std::array<FormGroup, 2>& FormGroups() {
  static const std::array<FormGroup, 2> groups{{
      {u"Connection parameters",
       {u"Port", u"Address", u"Speed", u"DataBits", u"Parity", u"StopBits",
        u"DTR", u"RTS", u"FlowControl"}},
      {u"Scale protocol", {u"Protocol", u"Timeout", u"Password"}},
  }};
  return groups;
}

constexpr std::u16string_view kSeparator = u"\t\t\t\t\t";

std::u16string Utf16(std::string_view text) { return text::Utf8ToUtf16(text); }

// "<Item Value=\"VALUE\">LABEL</Item>".
std::u16string ChoiceItem(std::string_view value, std::string_view label) {
  return u"<Item Value=\"" + Utf16(value) + u"\">" + Utf16(label) + u"</Item>";
}

void AddParameter(std::vector<std::u16string>& pieces,
                  const ParameterRow& row) {
  // The row's proposed value, where it has one, takes the place of its default in the form.
  pieces.push_back(
      u"<Parameter Name=\"" + std::u16string(row.name) + u"\" Caption=\"" +
      std::u16string(row.caption) + u"\" TypeValue=\"" +
      (TakesNumber(row) ? u"Number" : u"String") + u"\" DefaultValue=\"" +
      Utf16(row.proposed.value_or(row.defaultValue)) + u"\">");
  // Items are gathered first, so that a row with no choices gets no ChoiceList element. Plain
  // choices serve as both value and label and come before the labelled ones.
  std::vector<std::u16string> items;
  for (const std::string& choice : row.choices) {
    items.push_back(ChoiceItem(choice, choice));
  }
  for (const auto& [value, label] : row.labelledValues) {
    items.push_back(ChoiceItem(value, label));
  }
  if (!items.empty()) {
    pieces.emplace_back(u"<ChoiceList>");
    pieces.insert(pieces.end(), items.begin(), items.end());
    pieces.emplace_back(u"</ChoiceList>");
  }
  pieces.emplace_back(u"</Parameter>");
}

std::vector<std::u16string> FormPieces() {
  std::vector<std::u16string> pieces{
      u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", u"<Settings>",
      u"<Page Caption = \"Parameters\">"};
  for (const FormGroup& group : FormGroups()) {
    pieces.push_back(u"<Group Caption = \"" + std::u16string(group.caption) +
                     u"\">");
    for (const std::u16string_view name : group.parameters) {
      AddParameter(pieces, *FindParameter(name));
    }
    pieces.emplace_back(u"</Group>");
  }
  pieces.emplace_back(u"</Page>");
  pieces.emplace_back(u"</Settings>");
  return pieces;
}

}  // namespace

const std::u16string& SettingsDescription() {
  // The initializer runs once, on the first call; threads that call meanwhile wait for it, and the
  // returned reference stays valid afterwards.
  static const std::u16string text = [] {
    std::u16string joined;
    for (const std::u16string& piece : FormPieces()) {
      // The text is empty only before the first piece, so separators stand between pieces and not
      // at the ends: three pieces get two.
      if (!joined.empty()) {
        joined += kSeparator;
      }
      joined += piece;
    }
    return joined;
  }();
  return text;
}

}  // namespace corvane::driver
