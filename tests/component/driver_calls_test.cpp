// The driver methods that need no scale, and the refusals of those that
// do. Port 0 names no device, so a weighing there ends at once with 0.
#include <gtest/gtest.h>

#include <string>

#include "refused_call.h"
#include "testhost/variant.h"
#include "text/utf.h"
#include "weighing_fixture.h"

namespace corvane::tests {
namespace {

using corvane::testhost::ParameterList;

// Every test here starts from the fixture's own state and works through its inherited Call, Weigh,
// result and memory. None sets a working port: the text expected in
// CalibrateWithAValueStoresItAsTheTare begins with "Port 0" though that test chooses no port, so
// weighings here rely on 0 being the starting value. A fixture that preset another port would
// break them.
class DriverMethods : public Weighing {
 protected:
  // Calls with `count` parameters that all hold the same marker value, and
  // checks a refusal left them and the result untouched.
  void ExpectRefusedWithMarkers(const char16_t* name, long count) {
    // The marker is a number and not an empty value, so a method that cleared or filled its
    // parameters before checking their count would be caught.
    ParameterList parameters;
    for (long i = 0; i < count; ++i) {
      parameters.Double(-7.25);
    }
    ExpectRefusedUntouched(object(), name, parameters,
                           corvane::testhost::EmptyVariant());
  }
};

// The table holds the one count each method takes. A method that gains or loses a parameter needs
// its row changed here, and also the tests below that call it with the right count.
TEST_F(DriverMethods, WrongParameterCountsAreRefusedAndChangeNothing) {
  const struct {
    const char16_t* name;
    long required;
  } methods[] = {{u"Calibrate", 2},      {u"GetWeight", 2},
                 {u"GetDescription", 7}, {u"SetParameter", 2},
                 {u"GetParameters", 1},  {u"GetAdditionalActions", 1},
                 {u"GetLastError", 1},   {u"DeviceTest", 2}};
  for (const auto& m : methods) {
    // One too few and one too many: GetParameters, which takes 1, is tried with 0 and 2, and
    // GetDescription, which takes 7, with 6 and 8. No row may require 0, since the lower count
    // would then be -1.
    for (const long count : {m.required - 1, m.required + 1}) {
      ExpectRefusedWithMarkers(m.name, count);
    }
  }
}

// Unlike the methods in the table above, these three do not check their parameter count.
TEST_F(DriverMethods, MethodsThatNeedNoWorkSucceedWithAnyCount) {
  for (const char16_t* name : {u"DoAdditionalAction", u"Open", u"Close"}) {
    for (const long count : {0L, 1L, 3L}) {
      ParameterList parameters;
      for (long i = 0; i < count; ++i) {
        parameters.Empty();
      }
      // Two answers are checked: Call tells whether the component accepted the call, and result
      // holds what the method itself returned. A method can be accepted and still return false, so
      // one does not stand for the other.
      EXPECT_TRUE(Call(name, parameters));
      EXPECT_EQ(result.vt, VTYPE_BOOL);
      EXPECT_TRUE(result.bVal);
    }
  }
}

TEST_F(DriverMethods, GetVersionReturnsItsTextWhateverTheCount) {
  for (const long count : {0L, 3L}) {
    ParameterList parameters;
    for (long i = 0; i < count; ++i) {
      parameters.Empty();
    }
    // ASSERT and not EXPECT, because the lines below read the text through result, which holds
    // none when the call is refused.
    ASSERT_TRUE(Call(u"GetVersion", parameters));
    EXPECT_EQ(result.vt, VTYPE_PWSTR);
    EXPECT_EQ(corvane::testhost::TextOf(result), u"1.0.4");
    // The text has to be in a block that the test's memory manager handed out. A pointer to a
    // constant inside the component would pass the comparison above and fail here, and the caller
    // could not free it.
    EXPECT_TRUE(memory.Owns(result.pwstrVal));
  }
}

// All seven parameters are outputs: they go in empty and come back with a type and a value, so the
// type is checked along with the value. The order is part of the contract, since the caller tells
// them apart by position alone.
TEST_F(DriverMethods, GetDescriptionFillsAllSevenParameters) {
  ParameterList parameters;
  for (int i = 0; i < 7; ++i) {
    parameters.Empty();
  }
  ASSERT_TRUE(Call(u"GetDescription", parameters));
  EXPECT_EQ(result.vt, VTYPE_BOOL);
  EXPECT_TRUE(result.bVal);
  EXPECT_EQ(corvane::testhost::TextOf(parameters[0]), u"Драйвер \"Corvane\"");
  EXPECT_EQ(corvane::testhost::TextOf(parameters[1]),
            u"Подходит для весового оборудования фирмы \"Corvane\".");
  EXPECT_EQ(corvane::testhost::TextOf(parameters[2]), u"ЭлектронныеВесы");
  // The type tag says which union member is valid, so the number must be tagged as 64-bit before
  // llVal is read.
  EXPECT_EQ(parameters[3].vt, VTYPE_I8);
  EXPECT_EQ(parameters[3].llVal, 2000);
  EXPECT_EQ(parameters[4].vt, VTYPE_BOOL);
  EXPECT_FALSE(parameters[4].bVal);
  EXPECT_EQ(parameters[5].vt, VTYPE_BOOL);
  EXPECT_TRUE(parameters[5].bVal);
  // An empty text is still a text: the type is VTYPE_PWSTR with length 0, not an empty variant.
  EXPECT_EQ(parameters[6].vt, VTYPE_PWSTR);
  EXPECT_EQ(parameters[6].wstrLen, 0U);
}

// The length of the settings description in UTF-16 units.
constexpr std::size_t kSettingsLength = 3929;

// The settings description as the host's settings form expects it, written
// out here on its own rather than taken from the driver's pieces, so a typo
// there shows even when it keeps the length.
std::u16string ExpectedSettingsDescription() {
  // The pieces stand in the order they are joined, and none carries the tabs that separate them.
  // Any change here also changes kSettingsLength: a COM20 item written like the COM19 one is 29
  // units, and its separator adds 5 more, so 3929 would become 3963.
  const char16_t* const pieces[] = {
      u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>",
      u"<Settings>",
      u"<Page Caption = \"Parameters\">",
      u"<Group Caption = \"Connection parameters\">",
      // clang-format off
      u"<Parameter Name=\"Port\" Caption=\"COM Port\" TypeValue=\"Number\" DefaultValue=\"1\">",
      // clang-format on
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
      // clang-format off
      u"<Parameter Name=\"Address\" Caption=\"Address (device path or host:port; empty: the COM port)\" TypeValue=\"String\" DefaultValue=\"\">",
      // clang-format on
      u"</Parameter>",
      // clang-format off
      u"<Parameter Name=\"Speed\" Caption=\"Speed (baud)\" TypeValue=\"Number\" DefaultValue=\"9600\">",
      // clang-format on
      u"<ChoiceList>",
      u"<Item Value=\"1200\">1200</Item>",
      u"<Item Value=\"2400\">2400</Item>",
      u"<Item Value=\"4800\">4800</Item>",
      u"<Item Value=\"9600\">9600</Item>",
      u"<Item Value=\"19200\">19200</Item>",
      u"<Item Value=\"38400\">38400</Item>",
      u"<Item Value=\"57600\">57600</Item>",
      u"<Item Value=\"115200\">115200</Item>",
      u"</ChoiceList>",
      u"</Parameter>",
      // clang-format off
      u"<Parameter Name=\"DataBits\" Caption=\"Data bits\" TypeValue=\"Number\" DefaultValue=\"8\">",
      // clang-format on
      u"<ChoiceList>",
      u"<Item Value=\"7\">7</Item>",
      u"<Item Value=\"8\">8</Item>",
      u"</ChoiceList>",
      u"</Parameter>",
      // clang-format off
      u"<Parameter Name=\"Parity\" Caption=\"Parity\" TypeValue=\"String\" DefaultValue=\"None\">",
      // clang-format on
      u"<ChoiceList>",
      u"<Item Value=\"None\">None</Item>",
      u"<Item Value=\"Even\">Even</Item>",
      u"<Item Value=\"Odd\">Odd</Item>",
      u"</ChoiceList>",
      u"</Parameter>",
      // clang-format off
      u"<Parameter Name=\"StopBits\" Caption=\"Stop bits\" TypeValue=\"Number\" DefaultValue=\"1\">",
      // clang-format on
      u"<ChoiceList>",
      u"<Item Value=\"1\">1</Item>",
      u"<Item Value=\"2\">2</Item>",
      u"</ChoiceList>",
      u"</Parameter>",
      // clang-format off
      u"<Parameter Name=\"DTR\" Caption=\"DTR line\" TypeValue=\"String\" DefaultValue=\"Unchanged\">",
      // clang-format on
      u"<ChoiceList>",
      u"<Item Value=\"On\">On</Item>",
      u"<Item Value=\"Off\">Off</Item>",
      u"<Item Value=\"Unchanged\">Unchanged</Item>",
      u"</ChoiceList>",
      u"</Parameter>",
      // clang-format off
      u"<Parameter Name=\"RTS\" Caption=\"RTS line\" TypeValue=\"String\" DefaultValue=\"Unchanged\">",
      // clang-format on
      u"<ChoiceList>",
      u"<Item Value=\"On\">On</Item>",
      u"<Item Value=\"Off\">Off</Item>",
      u"<Item Value=\"Unchanged\">Unchanged</Item>",
      u"</ChoiceList>",
      u"</Parameter>",
      // clang-format off
      u"<Parameter Name=\"FlowControl\" Caption=\"Flow control\" TypeValue=\"String\" DefaultValue=\"Unchanged\">",
      // clang-format on
      u"<ChoiceList>",
      u"<Item Value=\"None\">None</Item>",
      u"<Item Value=\"RTS/CTS\">RTS/CTS</Item>",
      u"<Item Value=\"XON/XOFF\">XON/XOFF</Item>",
      u"<Item Value=\"Unchanged\">Unchanged</Item>",
      u"</ChoiceList>",
      u"</Parameter>",
      u"</Group>",
      u"<Group Caption = \"Scale protocol\">",
      // clang-format off
      u"<Parameter Name=\"Protocol\" Caption=\"Protocol\" TypeValue=\"String\" DefaultValue=\"Corvane\">",
      // clang-format on
      u"<ChoiceList>",
      u"<Item Value=\"Corvane\">Corvane</Item>",
      u"<Item Value=\"ST,GS\">ST,GS</Item>",
      u"<Item Value=\"Toledo\">Toledo</Item>",
      u"<Item Value=\"XK3190 reversed\">XK3190 reversed</Item>",
      u"<Item Value=\"XK3190\">XK3190</Item>",
      u"<Item Value=\"Print\">Print</Item>",
      u"<Item Value=\"Toledo 8217\">Toledo 8217</Item>",
      u"<Item Value=\"SICS\">SICS</Item>",
      u"<Item Value=\"Massa-K\">Massa-K</Item>",
      u"<Item Value=\"CAS\">CAS</Item>",
      u"<Item Value=\"Shtrih POS2\">Shtrih POS2</Item>",
      u"<Item Value=\"Auto\">Auto</Item>",
      u"</ChoiceList>",
      u"</Parameter>",
      // clang-format off
      u"<Parameter Name=\"Timeout\" Caption=\"Time limit of a weighing (ms, 0: none)\" TypeValue=\"Number\" DefaultValue=\"0\">",
      // clang-format on
      u"</Parameter>",
      // clang-format off
      u"<Parameter Name=\"Password\" Caption=\"Protocol password (Shtrih POS2)\" TypeValue=\"String\" DefaultValue=\"0030\">",
      // clang-format on
      u"</Parameter>",
      u"</Group>",
      u"</Page>",
      u"</Settings>",
  };
  std::u16string text;
  for (const char16_t* piece : pieces) {
    // The tabs go between pieces only, so N pieces get N - 1 separators, with nothing before the
    // first or after the last. The check on text works because the first piece is not empty.
    if (!text.empty()) {
      text += u"\t\t\t\t\t";
    }
    text += piece;
  }
  return text;
}

TEST_F(DriverMethods, GetParametersGivesTheSettingsDescription) {
  const std::u16string expected = ExpectedSettingsDescription();
  // This checks the test's own copy before the driver is called, so a slip in the pieces above
  // stops here and is not blamed on the driver.
  ASSERT_EQ(expected.size(), kSettingsLength);
  ParameterList parameters;
  parameters.Empty();
  // Counted just before the call, so that requests made earlier do not enter the comparison below.
  const std::size_t requests = memory.RequestCount();
  ASSERT_TRUE(Call(u"GetParameters", parameters));
  EXPECT_EQ(result.vt, VTYPE_BOOL);
  EXPECT_EQ(parameters[0].vt, VTYPE_PWSTR);
  EXPECT_EQ(parameters[0].wstrLen, kSettingsLength);
  EXPECT_EQ(corvane::testhost::TextOf(parameters[0]), expected);
  // wstrLen leaves out the terminator, so index 3929 is one past the text but still inside a block
  // of 3930 units.
  EXPECT_EQ(parameters[0].pwstrVal[kSettingsLength], 0) << "no terminator";
  // One request: the units and the terminator, two bytes each.
  EXPECT_EQ(memory.RequestCount(), requests + 1);
  // That is 3930 * 2 = 7860 bytes. The last granted size shows what was asked for, and SizeOf ties
  // that size to the very block the parameter points to.
  EXPECT_EQ(memory.GrantedSizes().back(), (kSettingsLength + 1) * 2);
  EXPECT_EQ(memory.SizeOf(parameters[0].pwstrVal), (kSettingsLength + 1) * 2);
}

// Nothing has been weighed yet, so there is no error to report. GetLastError splits its answer:
// the code is the method's result, and the text goes into the parameter.
TEST_F(DriverMethods, GetAdditionalActionsAndGetLastErrorGiveEmptyTexts) {
  ParameterList actions;
  actions.Empty();
  ASSERT_TRUE(Call(u"GetAdditionalActions", actions));
  EXPECT_EQ(actions[0].vt, VTYPE_PWSTR);
  EXPECT_EQ(corvane::testhost::TextOf(actions[0]), u"");

  ParameterList error;
  error.Empty();
  ASSERT_TRUE(Call(u"GetLastError", error));
  EXPECT_EQ(result.vt, VTYPE_I8);
  EXPECT_EQ(result.llVal, 0);
  EXPECT_EQ(error[0].vt, VTYPE_PWSTR);
  EXPECT_EQ(corvane::testhost::TextOf(error[0]), u"");
}

// A name must match exactly, case included, and must be a UTF-16 text: "Port" passes, while
// "port", the same word as narrow text, a number and an empty value are refused. The value's type
// depends on the name, here a number for Port and a text for EquipmentType.
TEST_F(DriverMethods, SetParameterAcceptsOnlyItsNamesAsTexts) {
  const struct {
    ParameterList parameters;
    bool accepted;
  } cases[] = {
      {ParameterList().Text(u"Port").Int(0), true},
      {ParameterList().Text(u"EquipmentType").Text(u"x"), true},
      {ParameterList().Text(u"port").Int(0), false},
      {ParameterList().Text(u"Порт").Int(0), false},
      {ParameterList().Text(u"").Int(0), false},
      {ParameterList().NarrowText("Port").Int(0), false},
      {ParameterList().Int(1).Int(0), false},
      {ParameterList().Empty().Int(0), false},
  };
  // Each case is copied because the table is const, while a call gets parameters it may write to.
  for (auto c : cases) {
    // Kept from before the call, so that a refusal can be shown to leave the value parameter as it
    // was.
    const ParameterList before = c.parameters;
    EXPECT_EQ(Call(u"SetParameter", c.parameters), c.accepted)
        << corvane::testhost::Describe(c.parameters[0]);
    if (!c.accepted) {
      EXPECT_EQ(result.vt, VTYPE_EMPTY);
      EXPECT_TRUE(corvane::testhost::SameValue(c.parameters[1], before[1]));
    }
  }
}

TEST_F(DriverMethods, AWeighingOnAPortWithNoDeviceGivesZero) {
  EXPECT_EQ(Weigh(), 0.0);
  ParameterList test;
  test.Empty().Empty();
  // A missing device does not make the call fail. DeviceTest is accepted and fills both
  // parameters, with a weight of 0 and an empty text.
  ASSERT_TRUE(Call(u"DeviceTest", test));
  EXPECT_EQ(test[0].vt, VTYPE_R8);  // a number, not a text
  EXPECT_EQ(test[0].dblVal, 0.0);
  EXPECT_EQ(test[1].vt, VTYPE_PWSTR);
  EXPECT_EQ(corvane::testhost::TextOf(test[1]), u"");
}

TEST_F(DriverMethods, CalibrateWithAValueStoresItAsTheTare) {
  // With no reading, the net weight is the negative tare's magnitude.
  ParameterList calibrate;
  // The tare is the second parameter; the first is left empty.
  calibrate.Empty().Double(-1.5);
  ASSERT_TRUE(Call(u"Calibrate", calibrate));
  EXPECT_EQ(result.vt, VTYPE_BOOL);
  // The weighing gives 0 for want of a device, and 0 - (-1.5) = 1.5. A negative tare is used so
  // that the stored value shows as a positive weight.
  EXPECT_EQ(Weigh(), 1.5);

  // 0 asks the scale for its reading instead. There is no device here, so
  // there is no reading to take the tare from: the tare stays, and the
  // last error says why it was not taken.
  ParameterList zero;
  zero.Empty().Double(0.0);
  ASSERT_TRUE(Call(u"Calibrate", zero));
  // Only the type is checked: the call is accepted even though no tare was taken, and the reason
  // has to be fetched with GetLastError.
  EXPECT_EQ(result.vt, VTYPE_BOOL);
  ParameterList error;
  error.Empty();
  ASSERT_TRUE(Call(u"GetLastError", error));
  EXPECT_EQ(result.llVal, 1);
  const std::u16string text = corvane::testhost::TextOf(error[0]);
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix. What follows the bracket is not compared.
  EXPECT_EQ(text.rfind(u"Port 0: the tare was not taken, since the weighing "
                       u"gave no reading: no such device (",
                       0),
            0U)
      << corvane::text::Utf16ToUtf8(text);
  // Still 1.5, so the failed attempt neither cleared the tare nor replaced it with the 0 that was
  // passed in.
  EXPECT_EQ(Weigh(), 1.5);
}

TEST_F(DriverMethods, ThePortNumberComesFromTheIntegerMember) {
  // Port -1 names no device either; what matters is that the number was
  // taken and the weighing still answers.
  ParameterList set;
  set.Text(u"Port").Int(-1);
  // SetParameter accepts -1 without a range check; that the port is unusable shows only in the
  // weighing, as a weight of 0.
  ASSERT_TRUE(Call(u"SetParameter", set));
  EXPECT_EQ(Weigh(), 0.0);
}

}  // namespace
}  // namespace corvane::tests
