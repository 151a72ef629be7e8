/*
 * Feeds call texts to ParseCall and checks the parsed form, name and arguments, or the error and
 * the column it points at. Small builder functions make the expected arguments, so a table row can
 * list them in the order they appear in the text. One table holds texts that must parse and the
 * other texts that must not. Columns start at 1 and count characters rather than bytes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/addin-host/call_parser.h"

namespace {

using corvane::tools::addin_host::Argument;
using corvane::tools::addin_host::Call;
using corvane::tools::addin_host::ParseCall;

// Like the builders after it, sets the kind and the one field that goes with it and leaves the
// others at their defaults. Expected and parsed arguments are compared as whole objects.
Argument Integer(std::int32_t value) {
  Argument a;
  a.kind = Argument::Kind::Integer;
  a.integer = value;
  return a;
}
Argument Real(double value) {
  Argument a;
  a.kind = Argument::Kind::Real;
  a.real = value;
  return a;
}
Argument Text(std::string value) {
  Argument a;
  a.kind = Argument::Kind::Text;
  a.text = std::move(value);
  return a;
}
Argument Bool(bool value) {
  Argument a;
  a.kind = Argument::Kind::Bool;
  a.boolean = value;
  return a;
}
// An output slot, written ? in a call, is a default-constructed Argument. Changing the default
// kind would therefore change what this builder and the tests mean.
Argument Output() { return Argument{}; }
// The path shares the text field with quoted strings, so only the kind separates @name from
// "name".
Argument File(std::string path) {
  Argument a;
  a.kind = Argument::Kind::File;
  a.text = std::move(path);
  return a;
}

// The member field is the name expected in the result, while name labels the test case.
struct Good {
  const char* name;
  std::string text;
  Call::Form form;
  std::string member;
  std::vector<Argument> arguments;
};

class WellFormedCalls : public testing::TestWithParam<Good> {};

TEST_P(WellFormedCalls, Parse) {
  const Good& c = GetParam();
  const auto parsed = ParseCall(c.text);
  // A failed parse has no result worth comparing, so the test stops here and shows the error with
  // its column.
  ASSERT_TRUE(parsed.ok()) << parsed.error << " at column " << parsed.column;
  EXPECT_EQ(parsed.call.form, c.form);
  EXPECT_EQ(parsed.call.name, c.member);
  EXPECT_EQ(parsed.call.arguments, c.arguments);
}

const auto kName = Call::Form::Name;
const auto kAssign = Call::Form::Assignment;
const auto kInvoke = Call::Form::Invocation;

// A number with a point or an exponent is Real, so 2e3 gives 2000.0 and "1." gives 1.0, while +7
// stays an Integer. Inside parentheses a bare path ends at a comma or closing parenthesis and
// loses its outer blanks: "@ a b.bin , 1" gives "a b.bin". A path holding those characters must be
// quoted there. After = a bare path runs to the end, which is why "img (1).bmp" needs no quotes.
// Some raw strings use a ~ delimiter because their text contains )" itself.
INSTANTIATE_TEST_SUITE_P(
    Table, WellFormedCalls,
    testing::Values(
        Good{"BareName", "IsEnabled", kName, "IsEnabled", {}},
        Good{"BareNameWithBlanks", "  StartTimer \t", kName, "StartTimer", {}},
        Good{"Cyrillic",
             "\xD0\x9F\xD0\xB5\xD1\x82\xD0\xBB\xD1\x8F",
             kName,
             "\xD0\x9F\xD0\xB5\xD1\x82\xD0\xBB\xD1\x8F",
             {}},
        Good{"UnderscoreAndDigits", "_get2", kName, "_get2", {}},
        Good{"EmptyParentheses", "GetVersion()", kInvoke, "GetVersion", {}},
        Good{"BlankParentheses", "GetVersion( )", kInvoke, "GetVersion", {}},
        Good{"TextAndInteger",
             "SetParameter(\"Port\", 3)",
             kInvoke,
             "SetParameter",
             {Text("Port"), Integer(3)}},
        Good{"OutputSlot",
             "GetWeight(0, ?)",
             kInvoke,
             "GetWeight",
             {Integer(0), Output()}},
        Good{"NoBlanks",
             "GetWeight(0,?)",
             kInvoke,
             "GetWeight",
             {Integer(0), Output()}},
        Good{"BlankBeforeParenthesis",
             "GetWeight (1 , ? )",
             kInvoke,
             "GetWeight",
             {Integer(1), Output()}},
        Good{"SevenOutputs", "GetDescription(?,?,?,?,?,?,?)", kInvoke,
             "GetDescription", std::vector<Argument>(7, Output())},
        Good{"Reals",
             "Calibrate(0, 1.5)",
             kInvoke,
             "Calibrate",
             {Integer(0), Real(1.5)}},
        Good{"RealForms",
             "F(2e3, -0.25, +.5, 1., 1E-2)",
             kInvoke,
             "F",
             {Real(2000.0), Real(-0.25), Real(0.5), Real(1.0), Real(0.01)}},
        Good{"IntegerBounds",
             "F(-2147483648, 2147483647, +7)",
             kInvoke,
             "F",
             {Integer(-2147483647 - 1), Integer(2147483647), Integer(7)}},
        Good{
            "Bools", "F(true, false)", kInvoke, "F", {Bool(true), Bool(false)}},
        Good{"TextEscapes", R"(F("a\"b\\c"))", kInvoke, "F", {Text("a\"b\\c")}},
        Good{"TextKeepsCommasAndParentheses",
             R"~(F("x, y)", 1))~",
             kInvoke,
             "F",
             {Text("x, y)"), Integer(1)}},
        Good{"EmptyText", R"(F(""))", kInvoke, "F", {Text("")}},
        Good{"CyrillicText",
             "F(\"\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82\")",
             kInvoke,
             "F",
             {Text("\xD0\x9F\xD0\xBE\xD1\x80\xD1\x82")}},
        Good{"BarePath",
             "Loopback(@data/blob.bin)",
             kInvoke,
             "Loopback",
             {File("data/blob.bin")}},
        Good{"BarePathTrimmed",
             "F(@ a b.bin , 1)",
             kInvoke,
             "F",
             {File("a b.bin"), Integer(1)}},
        Good{"QuotedPath",
             R"~(F(@"a, (b).bin"))~",
             kInvoke,
             "F",
             {File("a, (b).bin")}},
        Good{"AssignBool",
             "IsEnabled = true",
             kAssign,
             "IsEnabled",
             {Bool(true)}},
        Good{"AssignTight",
             "IsEnabled=false",
             kAssign,
             "IsEnabled",
             {Bool(false)}},
        Good{"AssignNumber", "Level = -3", kAssign, "Level", {Integer(-3)}},
        Good{"AssignPathToEnd",
             "Picture = @C:\\img (1).bmp",
             kAssign,
             "Picture",
             {File("C:\\img (1).bmp")}}),
    [](const testing::TestParamInfo<Good>& test) {
      return std::string(test.param.name);
    });

// Expects a failure at a 1-based column. The message is matched as a fragment, so the rest of its
// wording can change without breaking the case.
struct Bad {
  const char* name;
  std::string text;
  std::size_t column;
  std::string message;  // a part of the error
};

class MalformedCalls : public testing::TestWithParam<Bad> {};

TEST_P(MalformedCalls, PointAtWhatIsWrong) {
  const Bad& c = GetParam();
  const auto parsed = ParseCall(c.text);
  ASSERT_FALSE(parsed.ok());
  // The error text is printed with a wrong column, since it usually tells which rule the parser
  // stopped at.
  EXPECT_EQ(parsed.column, c.column) << parsed.error;
  EXPECT_NE(parsed.error.find(c.message), std::string::npos) << parsed.error;
}

// Missing input is reported one past the end: "GetWeight(0, ?" has 14 characters, so the column is
// 15. A stray character is reported where it stands, as the a in F(12abc) at 5 or the second point
// in F(1.2.3) at 6. Faults of a number as a whole, such as a bad exponent or a value out of range,
// point at its start, column 3. In the Cyrillic case five letters take ten bytes; the closing
// parenthesis is at column 8 by characters but would be 13 by bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedCalls,
    testing::Values(
        Bad{"Empty", "", 1, "empty"}, Bad{"Blank", "   ", 4, "empty"},
        Bad{"StartsWithDigit", "1abc", 1, "expected a member name"},
        Bad{"StartsWithParenthesis", "(1)", 1, "expected a member name"},
        Bad{"Unclosed", "GetWeight(0, ?", 15, "expected ',' or ')'"},
        Bad{"TrailingComma", "GetWeight(0,)", 13, "expected a value"},
        Bad{"MissingComma", "GetWeight(0 ?)", 13, "expected ',' or ')'"},
        Bad{"AfterCall", "GetVersion() x", 14, "unexpected 'x'"},
        Bad{"AfterName", "Get Version", 5, "expected '(', '='"},
        Bad{"UnquotedWord", "SetParameter(Port, 3)", 14,
            "unknown value 'Port'"},
        Bad{"UnclosedText", "F(\"abc", 3, "no closing"},
        Bad{"UnknownEscape", R"(F("a\n"))", 5, "unknown escape"},
        Bad{"NumberWithLetters", "F(12abc)", 5, "malformed number"},
        Bad{"TwoPoints", "F(1.2.3)", 6, "malformed number"},
        Bad{"LoneSign", "F(-)", 3, "malformed number"},
        Bad{"ExponentWithoutDigits", "F(1e+)", 3, "exponent"},
        Bad{"IntegerTooLarge", "F(2147483648)", 3, "does not fit in 32 bits"},
        Bad{"IntegerTooSmall", "F(-2147483649)", 3, "does not fit in 32 bits"},
        Bad{"RealTooLarge", "F(1e999)", 3, "out of range"},
        Bad{"EmptyPath", "F(@)", 4, "file name"},
        Bad{"EmptyPathBeforeComma", "F(@ , 1)", 5, "file name"},
        Bad{"AssignNothing", "IsEnabled =", 12, "value after '='"},
        Bad{"AssignTwoValues", "IsEnabled = true false", 18, "unexpected"},
        Bad{"ColumnsCountCharacters",
            "\xD0\x9F\xD0\xB5\xD1\x82\xD0\xBB\xD1\x8F(@)", 8, "file name"}),
    [](const testing::TestParamInfo<Bad>& test) {
      return std::string(test.param.name);
    });

}  // namespace
