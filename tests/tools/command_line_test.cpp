/*
 * Checks how ParseCommandLine turns a list of words into options, a library and the calls to make
 * on it. The first word that is neither an option nor an option's value is the library, and later
 * ones are calls kept in order. Scale options are rewritten as calls and put ahead of those given.
 * A failed parse is recognised by ok() and an error text that quotes or names the offending word.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/addin-host/command_line.h"

namespace {

using corvane::tools::addin_host::ConfirmAnswer;
using corvane::tools::addin_host::ParseCommandLine;

using Words = std::vector<std::string>;

TEST(CommandLineTest, DefaultsWithLibraryOnly) {
  const auto parsed = ParseCommandLine({"Corvane.dll"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const auto& o = parsed.options;
  EXPECT_FALSE(o.help);
  EXPECT_EQ(o.library, "Corvane.dll");
  EXPECT_TRUE(o.calls.empty());
  EXPECT_EQ(o.waitSeconds, std::nullopt);
  // Capabilities have a default of 1, so an empty value does not mean the option was left out; it
  // takes the word "none" to get that. For the wait and the application version, empty does mean
  // not given.
  EXPECT_EQ(o.capabilities, std::optional<std::int32_t>(1));
  EXPECT_EQ(o.confirm, ConfirmAnswer::Yes);
  EXPECT_EQ(o.appVersion, std::nullopt);
}

TEST(CommandLineTest, CallsFollowTheLibraryInOrder) {
  const auto parsed = ParseCommandLine(
      {"lib.so", "SetParameter(\"Port\", 3)", "GetWeight(0, ?)", "IsEnabled"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  EXPECT_EQ(parsed.options.library, "lib.so");
  EXPECT_EQ(parsed.options.calls, (Words{"SetParameter(\"Port\", 3)",
                                         "GetWeight(0, ?)", "IsEnabled"}));
}

TEST(CommandLineTest, OptionsInBothFormsAndAnywhere) {
  // Mixes "--name value" with "--name=value", and puts options before the library, between it and
  // a call, and after the call. StartTimer must still be the one call found.
  const auto parsed = ParseCommandLine(
      {"--wait", "2.5", "lib.so", "--capabilities=none", "StartTimer",
       "--confirm", "fail", "--app-version=8.3 тест"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const auto& o = parsed.options;
  EXPECT_EQ(o.waitSeconds, std::optional<double>(2.5));
  EXPECT_EQ(o.capabilities, std::nullopt);
  EXPECT_EQ(o.confirm, ConfirmAnswer::Fail);
  EXPECT_EQ(o.appVersion, std::optional<std::string>("8.3 тест"));
  EXPECT_EQ(o.calls, Words{"StartTimer"});
}

// The scale options become SetParameter calls, made before the calls
// given, in the order of the options; the component judges the values.
TEST(CommandLineTest, ScaleOptionsBecomeSetParameterCallsFirst) {
  // The GetWeight call stands second on the line yet comes last in the result. Text values are
  // quoted, with inner quotes escaped so that the call parser can read them back, while numbers
  // are inserted bare: --port=3 becomes SetParameter("Port", 3).
  const auto parsed = ParseCommandLine(
      {"lib.so", "GetWeight(0, ?)", "--protocol", "Toledo \"x\"", "--port=3",
       "--speed", "4800", "--parity=Even", "--data-bits", "7", "--stop-bits",
       "2", "--timeout", "500"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  EXPECT_EQ(
      parsed.options.calls,
      (Words{"SetParameter(\"Protocol\", \"Toledo \\\"x\\\"\")",
             "SetParameter(\"Port\", 3)", "SetParameter(\"Speed\", 4800)",
             "SetParameter(\"Parity\", \"Even\")",
             "SetParameter(\"DataBits\", 7)", "SetParameter(\"StopBits\", 2)",
             "SetParameter(\"Timeout\", 500)", "GetWeight(0, ?)"}));
  // These values go into the call without quotes, so a word like "fast" has to be refused here;
  // the range of a number is not checked at this stage.
  for (const char* option : {"--speed", "--port", "--data-bits"}) {
    SCOPED_TRACE(option);
    const auto refused = ParseCommandLine({option, "fast", "lib.so"});
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.error.find("whole number"), std::string::npos)
        << refused.error;
  }
  EXPECT_FALSE(ParseCommandLine({"lib.so", "--protocol"}).ok());
}

TEST(CommandLineTest, ValuesAreParsed) {
  // The word after an option is its value even when it starts with a dash, so -1 is not mistaken
  // for an option.
  EXPECT_EQ(
      ParseCommandLine({"--capabilities", "-1", "x"}).options.capabilities,
      std::optional<std::int32_t>(-1));
  EXPECT_EQ(ParseCommandLine({"--confirm=no", "x"}).options.confirm,
            ConfirmAnswer::No);
  EXPECT_EQ(ParseCommandLine({"--confirm=yes", "x"}).options.confirm,
            ConfirmAnswer::Yes);
  // A wait of 0 is a given value and must stay distinct from no wait at all.
  EXPECT_EQ(ParseCommandLine({"--wait=0", "x"}).options.waitSeconds,
            std::optional<double>(0.0));
}

TEST(CommandLineTest, DoubleDashEndsOptions) {
  // After the bare -- a leading dash has no meaning: the first word is the library and "--help" is
  // merely a call.
  const auto parsed = ParseCommandLine({"--", "-odd-name.so", "--help"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  EXPECT_FALSE(parsed.options.help);
  EXPECT_EQ(parsed.options.library, "-odd-name.so");
  EXPECT_EQ(parsed.options.calls, Words{"--help"});
}

TEST(CommandLineTest, HelpAndVersionNeedNothingElse) {
  // An unknown option is normally an error, so the rows with --bogus show that nothing after the
  // help or version word is examined. The rows without a library show that it is not required
  // either.
  const struct {
    Words words;
    bool help;  // else the version
  } cases[] = {
      {{"--help"}, true},
      {{"-h"}, true},
      {{"lib.so", "--help", "--bogus"}, true},
      {{"--version"}, false},
      {{"lib.so", "--version", "--bogus"}, false},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseCommandLine(c.words);
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(parsed.options.help, c.help) << c.words.back();
    EXPECT_EQ(parsed.options.version, !c.help) << c.words.back();
  }
}

// Words for a line that must be refused, with the fragment the error has to contain, often the bad
// word in its quotes.
struct BadLine {
  const char* name;
  Words words;
  std::string message;  // a part of the error
};

class BadCommandLines : public testing::TestWithParam<BadLine> {};

TEST_P(BadCommandLines, NameWhatIsWrong) {
  const auto parsed = ParseCommandLine(GetParam().words);
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error.find(GetParam().message), std::string::npos)
      << parsed.error;
}

// In OnlyOptions the 1 is used up as the value of --wait, which leaves no library. "1s" is refused
// because the whole word has to be a number, and "1e9" is a number but too long a wait. A negative
// wait is refused although --capabilities accepts -1. 4294967296 is 2 to the 32nd and does not fit
// the 32-bit capabilities; cut to 32 bits it would turn into 0.
INSTANTIATE_TEST_SUITE_P(
    Table, BadCommandLines,
    testing::Values(
        BadLine{"Nothing", {}, "no LIBRARY"},
        BadLine{"OnlyOptions", {"--wait", "1"}, "no LIBRARY"},
        BadLine{"UnknownOption", {"--verbose", "lib.so"}, "'--verbose'"},
        BadLine{"MissingValue", {"lib.so", "--wait"}, "--wait needs a value"},
        BadLine{"WaitNotANumber", {"--wait", "soon", "x"}, "'soon'"},
        BadLine{"WaitNegative", {"--wait", "-1", "x"}, "'-1'"},
        BadLine{"WaitTrailing", {"--wait", "1s", "x"}, "'1s'"},
        BadLine{"WaitTooLong", {"--wait", "1e9", "x"}, "'1e9'"},
        BadLine{"CapabilitiesWord", {"--capabilities", "all", "x"}, "'all'"},
        BadLine{"CapabilitiesTooLarge",
                {"--capabilities", "4294967296", "x"},
                "'4294967296'"},
        BadLine{"ConfirmWord", {"--confirm", "maybe", "x"}, "'maybe'"}),
    [](const testing::TestParamInfo<BadLine>& test) {
      return std::string(test.param.name);
    });

}  // namespace
