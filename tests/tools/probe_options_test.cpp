/*
 * Checks how ParseProbeCommandLine turns a list of words into a result that holds either the
 * chosen options or an error text. Most tests walk a table of command lines: usable ones are
 * compared field by field, refused ones by their error text, whole or in part. Settings meant for
 * the driver are held against the driver's own functions and defaults, so parser and driver must
 * agree on them. The tests share no state; each case calls the parser with its own words.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/parameter_table.h"
#include "tools/scale-probe/probe_options.h"

namespace {

using corvane::tools::scale_probe::Mode;
using corvane::tools::scale_probe::ParseProbeCommandLine;
using corvane::tools::scale_probe::ProbeOptions;
using corvane::tools::scale_probe::ProbeTarget;

using Words = std::vector<std::string>;

// One accepted command line and the options it must give. The range is 1 to 32 when the line names
// none, and the port is 0 when no port is named.
struct GoodCase {
  Words words;
  Mode mode;
  std::int32_t first;
  std::int32_t last;
  std::int32_t port;
  std::optional<double> seconds;
  // Has a default so that rows without --timeout can leave it out; the parser must then report 0,
  // the same value that --timeout=0 gives.
  std::uint32_t timeoutMs = 0;
};

// The rows cover both spellings of a value, as the next word and after an equals sign, and options
// in either order. A single number is a range of one port, so --scan=7 gives 7 to 7, and 1-256
// holds exactly the 256 ports that a scan takes at most.
TEST(ProbeOptionsTest, UsableCommandLines) {
  const GoodCase cases[] = {
      {{"--scan"}, Mode::kScan, 1, 32, 0, std::nullopt},
      {{"--scan", "3-12"}, Mode::kScan, 3, 12, 0, std::nullopt},
      {{"--scan=7"}, Mode::kScan, 7, 7, 0, std::nullopt},
      {{"--scan", "1-256"}, Mode::kScan, 1, 256, 0, std::nullopt},
      {{"--watch", "3"}, Mode::kWatch, 1, 32, 3, std::nullopt},
      {{"--watch=12", "--seconds", "2.5"}, Mode::kWatch, 1, 32, 12, 2.5},
      {{"--seconds=1", "--watch", "4"}, Mode::kWatch, 1, 32, 4, 1.0},
      {{"--weigh", "2147483647"},
       Mode::kWeigh,
       1,
       32,
       2147483647,
       std::nullopt},
      {{"--weigh", "3", "--timeout", "1500"},
       Mode::kWeigh,
       1,
       32,
       3,
       std::nullopt,
       1500},
      {{"--timeout=0", "--weigh=3"}, Mode::kWeigh, 1, 32, 3, std::nullopt, 0},
      {{"--help"}, Mode::kHelp, 1, 32, 0, std::nullopt},
      {{"-h"}, Mode::kHelp, 1, 32, 0, std::nullopt},
      {{"--version"}, Mode::kVersion, 1, 32, 0, std::nullopt},
      {{"--weigh", "3", "--timeout", "2147483647"},
       Mode::kWeigh,
       1,
       32,
       3,
       std::nullopt,
       2147483647},
  };
  for (const GoodCase& c : cases) {
    const auto parsed = ParseProbeCommandLine(c.words);
    // ASSERT ends the whole test at the first refused row, so the checks below do not run on a
    // refused line's options. The message reads words[0], so a row added here needs at least one
    // word.
    ASSERT_TRUE(parsed.ok()) << c.words[0] << ": " << parsed.error;
    const ProbeOptions& o = parsed.options;
    EXPECT_EQ(o.mode, c.mode) << c.words[0];
    EXPECT_EQ(o.firstPort, c.first) << c.words[0];
    EXPECT_EQ(o.lastPort, c.last) << c.words[0];
    EXPECT_EQ(o.target.port, c.port) << c.words[0];
    // Both sides are optional, and an empty one equals only another empty one: a row without
    // --seconds fails if the parser fills in any number.
    EXPECT_EQ(o.seconds, c.seconds) << c.words[0];
    EXPECT_EQ(o.settings.timeoutMs, c.timeoutMs) << c.words[0];
  }
}

// Each row gives the whole message, so a change of wording in the parser has to be made here too.
// Limits are tried one step outside: 1-257 is 257 ports where 256 is the most, and 2147483648 is
// one above the largest port. Some rows also fix which fault is told first: --scan 9-1 -h is
// answered about -h, not about the range that runs backwards.
TEST(ProbeOptionsTest, BadInputNamesWhatIsWrong) {
  const std::pair<Words, std::string> cases[] = {
      {{},
       "give --list, --scan, --identify PORT, --watch PORT or --weigh PORT "
       "(see --help)"},
      {{"--watch"}, "--watch needs a PORT"},
      {{"--weigh", "0"},
       "--weigh needs a port number from 1 to 2147483647, a device "
       "path (/dev/ttyUSB0, COM12) or HOST:PORT, not '0'"},
      {{"--watch", "-3"},
       "--watch needs a port number from 1 to 2147483647, a device "
       "path (/dev/ttyUSB0, COM12) or HOST:PORT, not '-3'"},
      {{"--watch", "3.0"},
       "--watch needs a port number from 1 to 2147483647, a device "
       "path (/dev/ttyUSB0, COM12) or HOST:PORT, not '3.0'"},
      {{"--weigh", "2147483648"},
       "--weigh needs a port number from 1 to 2147483647, a device "
       "path (/dev/ttyUSB0, COM12) or HOST:PORT, not '2147483648'"},
      {{"--scan", "5-3"}, "--scan range '5-3' ends before it starts"},
      {{"--scan", "1-257"}, "--scan range '1-257' has more than 256 ports"},
      {{"--scan", "0-4"},
       "--scan needs FIRST-LAST with port numbers from 1 to 2147483647, not "
       "'0-4'"},
      {{"--scan", "a-b"},
       "--scan needs FIRST-LAST with port numbers from 1 to 2147483647, not "
       "'a-b'"},
      {{"--scan", "3-"},
       "--scan needs FIRST-LAST with port numbers from 1 to 2147483647, not "
       "'3-'"},
      {{"--scan", "--weigh", "3"},
       "give one of --list, --scan, --watch or --weigh, not both --scan and "
       "--weigh"},
      {{"--list", "--scan"},
       "give one of --list, --scan, --watch or --weigh, not both --list and "
       "--scan"},
      {{"--list=3"}, "--list takes no value"},
      {{"--list", "--identify", "3"},
       "--identify goes alone or with --scan, not with --list"},
      {{"--weigh", "3", "--json"},
       "--json goes with --list, --scan or --identify, not with --weigh"},
      {{"--watch", "3", "--json"},
       "--json goes with --list, --scan or --identify, not with --watch"},
      {{"--list", "--json=yes"}, "unknown option '--json=yes'"},
      {{"--list", "--speed", "4800"}, "--speed goes with --watch or --weigh"},
      {{"--watch", "/"},
       "--watch needs a port number from 1 to 2147483647, a device path "
       "(/dev/ttyUSB0, COM12) or HOST:PORT, not '/'"},
      {{"--weigh", "scale:99999"},
       "--weigh needs a port number from 1 to 2147483647, a device path "
       "(/dev/ttyUSB0, COM12) or HOST:PORT, not 'scale:99999'"},
      {{"--scan", "3", "4"}, "unexpected argument '4'"},
      {{"--weigh", "3", "--bogus"}, "unknown option '--bogus'"},
      {{"--weigh", "3", "--seconds", "2"}, "--seconds goes with --watch only"},
      {{"--watch", "3", "--seconds"}, "--seconds needs a number of seconds"},
      {{"--watch", "3", "--seconds", "0"},
       "--seconds needs a number of seconds above 0 and up to 604800, not "
       "'0'"},
      {{"--watch", "3", "--seconds=nan"},
       "--seconds needs a number of seconds above 0 and up to 604800, not "
       "'nan'"},
      {{"--watch", "3", "--seconds=604801"},
       "--seconds needs a number of seconds above 0 and up to 604800, not "
       "'604801'"},
      {{"--watch", "3", "--timeout", "2"}, "--timeout goes with --weigh only"},
      {{"--weigh", "3", "--timeout"},
       "--timeout needs a number of milliseconds"},
      {{"--weigh", "3", "--timeout", "1.5"},
       "--timeout needs a whole number of milliseconds from 0 to 2147483647, "
       "not '1.5'"},
      {{"--weigh", "3", "--timeout", "-1"},
       "--timeout needs a whole number of milliseconds from 0 to 2147483647, "
       "not '-1'"},
      // The largest bound SetParameter("Timeout", ...) takes, and no more.
      {{"--weigh", "3", "--timeout", "2147483648"},
       "--timeout needs a whole number of milliseconds from 0 to 2147483647, "
       "not '2147483648'"},
      {{"--weigh", "3", "--timeout", "4294967295"},
       "--timeout needs a whole number of milliseconds from 0 to 2147483647, "
       "not '4294967295'"},
      {{"--watch", "3", "--seconds", "1", "--seconds", "2"},
       "give --seconds once"},
      {{"--watch", "3", "--seconds=1", "--seconds=1"}, "give --seconds once"},
      {{"--weigh", "3", "--timeout", "1", "--timeout=2"},
       "give --timeout once"},
      {{"--help", "extra"}, "--help goes alone"},
      {{"--scan", "9-1", "-h"}, "-h goes alone"},
      {{"--version", "--scan"}, "--version goes alone"},
  };
  // The first row has no words at all, so this loop cannot name a case by words[0] as others do;
  // the expected text printed on a failure tells which row it was.
  for (const auto& [words, error] : cases) {
    const auto parsed = ParseProbeCommandLine(words);
    EXPECT_EQ(parsed.error, error);
  }
}

// Wherever a port number goes, a device path goes too; --list and --json
// stand for themselves, and only a scan without a range takes in the
// system's other devices.
TEST(ProbeOptionsTest, DevicePathsListAndJson) {
  const struct {
    Words words;
    Mode mode;
    // What the port, path or address must parse to; a default ProbeTarget stands for none named.
    // The HOST:PORT rows build theirs from port 0 and the address that the driver's
    // ParseScaleAddress reads from the same text, so the parser has to agree with the driver about
    // it.
    ProbeTarget target;
    bool json;
    // Tells --scan from --scan 1-32. Both cover ports 1 to 32, so the ends of the range alone
    // could not show whether the user typed it.
    bool rangeGiven;
  } cases[] = {
      {{"--weigh", "/dev/ttyUSB0"},
       Mode::kWeigh,
       ProbeTarget::DeviceAt("/dev/ttyUSB0"),
       false,
       false},
      {{"--watch=/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"},
       Mode::kWatch,
       ProbeTarget::DeviceAt("/dev/serial/by-id/usb-FTDI_FT232R-if00-port0"),
       false,
       false},
      {{"--identify", "COM12", "--json"},
       Mode::kIdentify,
       ProbeTarget::DeviceAt("COM12"),
       true,
       false},
      {{"--identify", R"(\\.\COM3)"},
       Mode::kIdentify,
       ProbeTarget::DeviceAt(R"(\\.\COM3)"),
       false,
       false},
      {{"--weigh", "192.168.1.50:4001"},
       Mode::kWeigh,
       ProbeTarget{0, *corvane::driver::ParseScaleAddress("192.168.1.50:4001")},
       false,
       false},
      {{"--identify", "[fe80::1]:4001", "--poll"},
       Mode::kIdentify,
       ProbeTarget{0, *corvane::driver::ParseScaleAddress("[fe80::1]:4001")},
       false,
       false},
      {{"--list"}, Mode::kList, ProbeTarget{}, false, false},
      {{"--json", "--list"}, Mode::kList, ProbeTarget{}, true, false},
      {{"--scan", "--json"}, Mode::kScan, ProbeTarget{}, true, false},
      {{"--scan", "1-32"}, Mode::kScan, ProbeTarget{}, false, true},
      {{"--scan", "--identify", "--json"},
       Mode::kScan,
       ProbeTarget{},
       true,
       false},
  };
  for (const auto& c : cases) {
    const auto parsed = ParseProbeCommandLine(c.words);
    ASSERT_TRUE(parsed.ok()) << c.words[0] << ": " << parsed.error;
    EXPECT_EQ(parsed.options.mode, c.mode) << c.words[0];
    EXPECT_TRUE(parsed.options.target == c.target) << c.words[0];
    EXPECT_EQ(parsed.options.json, c.json) << c.words[0];
    EXPECT_EQ(parsed.options.rangeGiven, c.rangeGiven) << c.words[0];
  }
}

TEST(ProbeOptionsTest, UsageNamesEveryOption) {
  const std::string usage = corvane::tools::scale_probe::ProbeUsageText();
  for (const char* option :
       {"--list", "--json", "--scan [FIRST-LAST]", "--watch PORT",
        "--seconds S", "--weigh PORT", "/dev/serial/by-id/", "--timeout MS",
        "--help", "--version", "Port or Address", "CORVANE_PORTS_DIR"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace

namespace {

// The dialect and the line, for --watch and --weigh, with the values the
// driver's parameters take; anything else is refused with a reason.
TEST(ProbeOptionsTest, TheDialectAndTheLine) {
  const auto parsed = ParseProbeCommandLine(
      {"--weigh", "3", "--protocol", "Toledo 8217", "--speed=4800",
       "--data-bits", "7", "--parity", "Even", "--stop-bits", "2"});
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const ProbeOptions& o = parsed.options;
  ASSERT_NE(o.settings.dialect, nullptr);
  EXPECT_EQ(o.settings.dialect->name, "Toledo 8217");
  // The extra parentheses keep the macro from taking the commas between the braces as separators
  // of its own arguments.
  EXPECT_EQ(o.settings.line,
            (corvane::platform::LineSettings{
                4800, 7, corvane::platform::Parity::kEven, 2}));

  // No --password was given above, so this is the value the settings start with; the next call
  // shows that the option replaces it.
  EXPECT_EQ(o.settings.password, "0030");
  const auto password = ParseProbeCommandLine(
      {"--weigh", "3", "--protocol", "Shtrih POS2", "--password=1234"});
  ASSERT_TRUE(password.ok()) << password.error;
  EXPECT_EQ(password.options.settings.password, "1234");

  const auto watch = ParseProbeCommandLine({"--watch", "3"});
  ASSERT_TRUE(watch.ok());
  // Compares addresses, not contents: without --protocol the settings must point at the very
  // object DefaultDialect returns.
  EXPECT_EQ(watch.options.settings.dialect, &corvane::driver::DefaultDialect());
  EXPECT_EQ(watch.options.settings.line, corvane::platform::LineSettings{});

  // Here the error is only a part of the message, searched for anywhere in it. The rows show that
  // values are matched by case, as even is refused where Even was taken above, and that a password
  // of three digits, 030, is not filled up to four.
  const struct {
    Words words;
    const char* error;
  } refused[] = {
      {{"--weigh", "3", "--protocol", "sics"}, "--protocol needs one of"},
      {{"--weigh", "3", "--speed", "9601"}, "--speed needs one of 1200"},
      {{"--weigh", "3", "--data-bits", "6"}, "--data-bits needs 7 or 8"},
      {{"--weigh", "3", "--parity", "even"}, "--parity needs None, Even"},
      {{"--weigh", "3", "--stop-bits", "3"}, "--stop-bits needs 1 or 2"},
      {{"--weigh", "3", "--speed"}, "--speed needs a value"},
      {{"--scan", "--speed", "4800"}, "goes with --watch or --weigh"},
      {{"--weigh", "3", "--password", "030"},
       "--password needs four digits, as the Password parameter takes them, "
       "not '030'"},
      {{"--weigh", "3", "--password"}, "--password needs the scale's four"},
      {{"--watch", "3", "--password", "1234"},
       "--password goes with --weigh only"},
  };
  for (const auto& c : refused) {
    const auto result = ParseProbeCommandLine(c.words);
    EXPECT_FALSE(result.ok()) << c.words.back();
    EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
  }
}

}  // namespace

namespace {

// --identify takes a PORT, or goes with --scan over its range; --poll goes
// with it only, and the line is the probe's to try, not the caller's.
TEST(ProbeOptionsTest, IdentifyAndPoll) {
  // With --scan the mode stays kScan and the port 0, and identify is a flag on the scan, whichever
  // option comes first: --identify --scan 2-5 scans 2 to 5. Without --scan the mode is kIdentify
  // and the range keeps its 1 to 32.
  const struct {
    Words words;
    Mode mode;
    std::int32_t port;
    std::int32_t first;
    std::int32_t last;
    bool poll;
  } usable[] = {
      {{"--identify", "3"}, Mode::kIdentify, 3, 1, 32, false},
      {{"--identify=12", "--poll"}, Mode::kIdentify, 12, 1, 32, true},
      {{"--poll", "--identify", "4"}, Mode::kIdentify, 4, 1, 32, true},
      {{"--scan", "--identify"}, Mode::kScan, 0, 1, 32, false},
      {{"--identify", "--scan", "2-5"}, Mode::kScan, 0, 2, 5, false},
      {{"--scan", "3-4", "--identify", "--poll"}, Mode::kScan, 0, 3, 4, true},
  };
  for (const auto& c : usable) {
    const auto parsed = ParseProbeCommandLine(c.words);
    ASSERT_TRUE(parsed.ok()) << c.words[0] << ": " << parsed.error;
    const ProbeOptions& o = parsed.options;
    EXPECT_EQ(o.mode, c.mode) << c.words[0];
    EXPECT_TRUE(o.identify) << c.words[0];
    EXPECT_EQ(o.target.port, c.port) << c.words[0];
    EXPECT_EQ(o.firstPort, c.first) << c.words[0];
    EXPECT_EQ(o.lastPort, c.last) << c.words[0];
    EXPECT_EQ(o.poll, c.poll) << c.words[0];
  }
  // The counterpart to the rows above, which all expect the flag set: a parser that set it for
  // every scan would pass them.
  EXPECT_FALSE(ParseProbeCommandLine({"--scan"}).options.identify);

  const std::pair<Words, std::string> refused[] = {
      {{"--identify"}, "--identify needs a PORT, or goes with --scan"},
      {{"--identify", "0"},
       "--identify needs a port number from 1 to 2147483647, a device "
       "path (/dev/ttyUSB0, COM12) or HOST:PORT, not '0'"},
      {{"--identify", "ttyUSB0"},
       "--identify needs a port number from 1 to 2147483647, a device "
       "path (/dev/ttyUSB0, COM12) or HOST:PORT, not 'ttyUSB0'"},
      {{"--scan", "--identify", "3"},
       "--scan --identify tries the ports of the range; give no PORT to "
       "--identify"},
      {{"--watch", "3", "--identify"},
       "--identify goes alone or with --scan, not with --watch"},
      {{"--weigh", "3", "--poll"}, "--poll goes with --identify only"},
      {{"--scan", "--poll"}, "--poll goes with --identify only"},
      {{"--identify", "3", "--speed", "4800"},
       "--speed goes with --watch or --weigh: --identify tries the settings "
       "itself"},
      {{"--identify", "3", "--timeout", "100"},
       "--timeout goes with --weigh only"},
  };
  for (const auto& [words, error] : refused) {
    EXPECT_EQ(ParseProbeCommandLine(words).error, error);
  }
  const std::string usage = corvane::tools::scale_probe::ProbeUsageText();
  for (const char* option : {"--identify PORT", "--poll", "writes nothing"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

}  // namespace

namespace {

// The options that set a parameter take what its row of the driver's table
// takes, and set what SetParameter sets; a word they refuse is answered with
// the row's values. --watch and --weigh need the dialect named, so
// "Protocol" offers all but "Auto".
TEST(ProbeOptionsTest, ParameterOptionsTakeWhatTheirRowTakes) {
  using corvane::driver::DriverSettings;
  using corvane::driver::FindParameter;
  using corvane::driver::ParameterRow;
  const struct {
    const char* option;
    const char16_t* parameter;
    // Words to try. When empty, the loop below takes them from the row's own choices, so a value
    // added to the driver's table is tried without a change here.
    std::vector<std::string> values;
  } options[] = {
      {"--protocol", u"Protocol", {}},
      {"--speed", u"Speed", {}},
      {"--data-bits", u"DataBits", {}},
      {"--parity", u"Parity", {}},
      {"--stop-bits", u"StopBits", {}},
      {"--timeout", u"Timeout", {"0", "500", "2147483647"}},
      {"--password", u"Password", {"0030", "1234"}},
  };
  // Compares just these four fields, so a field added to DriverSettings needs a line here before
  // this test can notice it. Dialects are compared as pointers and match when both point at the
  // same object.
  const auto same = [](const DriverSettings& a, const DriverSettings& b) {
    return a.line == b.line && a.dialect == b.dialect &&
           a.timeoutMs == b.timeoutMs && a.password == b.password;
  };
  for (const auto& o : options) {
    SCOPED_TRACE(o.option);
    const ParameterRow& row = *FindParameter(o.parameter);
    std::vector<std::string> offered;
    for (const std::string& choice : row.choices) {
      if (choice != "Auto") {
        offered.push_back(choice);
      }
    }
    for (const std::string& value : o.values.empty() ? offered : o.values) {
      const auto parsed =
          ParseProbeCommandLine({"--weigh", "3", o.option, value});
      ASSERT_TRUE(parsed.ok()) << value << ": " << parsed.error;
      // Starts from the defaults and sets this one parameter through the driver. Comparing it with
      // the parser's settings checks the option's own field and also that the other compared
      // fields were left at their defaults.
      DriverSettings expected;
      // The input has to be a number or a text, as the row asks. stoi throws on a value that does
      // not fit an int, so with a 32-bit int 2147483647 is the largest that can be tried here.
      const corvane::driver::ParameterInput input =
          corvane::driver::TakesNumber(row)
              ? corvane::driver::ParameterInput(std::stoi(value))
              : corvane::driver::ParameterInput(value);
      ASSERT_TRUE(corvane::driver::SetParameterValue(row, input, expected));
      EXPECT_TRUE(same(parsed.options.settings, expected)) << value;
    }
    // With no choices there is no list of values for a refusal to name, so the checks below do not
    // apply.
    if (row.choices.empty()) {
      continue;
    }
    // Each word is tried on every option that reaches here. The -1 also shows that a word starting
    // with a dash is read as the option's value and refused as such, not as an unknown option.
    for (const std::string& wrong : {std::string("-1"), std::string("Auto")}) {
      const std::string error =
          ParseProbeCommandLine({"--weigh", "3", o.option, wrong}).error;
      EXPECT_EQ(error.rfind(std::string(o.option) + " needs ", 0), 0U) << error;
      EXPECT_NE(error.find(", not '" + wrong + "'"), std::string::npos)
          << error;
      for (const std::string& choice : offered) {
        EXPECT_NE(error.find(choice), std::string::npos) << error;
      }
      // Looks for Auto with a double quote after it, as a quoted choice would end. A search for
      // Auto alone would find the refused word itself, which the message repeats in single quotes.
      EXPECT_EQ(error.find("Auto\""), std::string::npos) << error;
    }
  }
}

}  // namespace
