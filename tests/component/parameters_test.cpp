// SetParameter through the loaded component, against the driver's parameter
// table: every value a row offers is taken as the host passes it, and a
// refused one leaves code 13 with a line that names the row's choices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/parameter_table.h"
#include "testhost/variant.h"
#include "text/utf.h"
#include "weighing_fixture.h"

namespace corvane::tests {
namespace {

using corvane::driver::ParameterKind;
using corvane::driver::ParameterRow;
using corvane::testhost::ParameterList;

class Parameters : public Weighing {
 protected:
  // SetParameter(row, value), the value a number or a text as the row takes
  // it.
  bool Set(const ParameterRow& row, const std::string& value) {
    ParameterList parameters;
    parameters.Text(std::u16string(row.name));
    if (corvane::driver::TakesNumber(row)) {
      parameters.Int(std::stoi(value));
    } else {
      parameters.Text(corvane::text::Utf8ToUtf16(value));
    }
    return Call(u"SetParameter", parameters);
  }
};

TEST_F(Parameters, EveryOfferedValueIsTaken) {
  for (const ParameterRow& row : corvane::driver::Parameters()) {
    if (row.kind == ParameterKind::kIgnored) {
      continue;
    }
    std::vector<std::string> values = row.choices;
    values.push_back(row.defaultValue);
    values.push_back(row.proposed.value_or(row.defaultValue));
    for (const auto& labelled : row.labelledValues) {
      values.push_back(labelled.first);
    }
    for (const std::string& value : values) {
      EXPECT_TRUE(Set(row, value))
          << corvane::driver::NameOf(row) << " " << value;
    }
  }
}

TEST_F(Parameters, ARefusedChoiceNamesEveryChoice) {
  for (const ParameterRow& row : corvane::driver::Parameters()) {
    if (row.kind != ParameterKind::kChoice) {
      continue;
    }
    const std::string name = corvane::driver::NameOf(row);
    SCOPED_TRACE(name);
    // No choice is negative, and names are matched exactly.
    const std::string wrong = row.numbered ? "-1" : row.choices[0] + " ";
    EXPECT_FALSE(Set(row, wrong));
    const auto error = LastError();
    EXPECT_EQ(error.first, 13);
    const std::string text = corvane::text::Utf16ToUtf8(error.second);
    EXPECT_EQ(text.rfind(name + ": ", 0), 0U) << text;
    for (const std::string& choice : row.choices) {
      const std::string listed = row.numbered ? choice : '"' + choice + '"';
      EXPECT_NE(text.find(listed), std::string::npos) << text;
    }
  }
}

}  // namespace
}  // namespace corvane::tests
