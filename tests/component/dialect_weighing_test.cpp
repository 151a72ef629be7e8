// Whole weighings through the loaded component in every dialect, on
// simulated scales: one scenario per row, with the weight it must give, the
// last-error code and a piece of the text. Run natively and, under Wine, on
// the Windows build with the simulator on its COM ports. The scenarios
// stand in CMakeLists.txt under the same text, each on a port of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testhost/variant.h"
#include "text/utf.h"
#include "weighing_fixture.h"

namespace corvane::tests {
namespace {

using corvane::testhost::ParameterList;

constexpr double kPound = 0.45359237;

// The line parameters a scenario sets; the defaults are the driver's own.
struct Line {
  std::int32_t speed = 9600;
  std::int32_t dataBits = 8;
  const char16_t* parity = u"None";
  std::int32_t stopBits = 1;
  std::int32_t timeoutMs = 0;
};

constexpr Line kDefaultLine{};

struct Scenario {
  const char* what;
  const char* scale;     // the scenario, as with-scales.sh was given it
  const char* protocol;  // SetParameter("Protocol", ...)
  double weight;         // GetWeight with no tare
  std::int64_t code;     // GetLastError's code
  const char* fragment;  // in GetLastError's text; "" for none
  Line line = kDefaultLine;
};

// clang-format off
const Scenario kScenarios[] = {
    // The default dialect's whole reading.
    {"a negative reading", R"(stream:ww-012.500)", "Corvane", 0.0, 10,
     "Port NN: the scale reads a negative weight (-12.5 kg)"},
    {"a decimal comma", R"(stream:wt0012,345)", "Corvane", 12.345, 0, ""},
    {"a wider value", R"(stream:ww00015.000kg)", "Corvane", 15.0, 0, ""},
    {"pounds", R"(stream:ww0012.345lb)", "Corvane", 12.345 * kPound, 0, ""},
    {"garbled frames", R"(stream:ww00\xb1\xb2.3\xb45)", "Corvane", 0.0, 6,
     "garbled on the line: the line settings look wrong"},
    // ST,GS.
    {"ST,GS settled after unsettled",
     R"(sim:--frame:US,GS,+\x20\x201.100kg\r:--frame:US,GS,+\x20\x201.200kg\r:--frame:ST,GS,+\x20\x201.250kg\r)",
     "ST,GS", 1.25, 0, ""},
    {"ST,GS negative", R"(stream:ST,NT,-0001.234kg\r)", "ST,GS", 0.0, 10,
     "Port NN (ST,GS): the scale reads a negative weight (-1.234 kg)"},
    {"ST,GS overload", R"(stream:OL,GS,+\x20\x209.999kg\r)", "ST,GS", 0.0, 12,
     "Port NN (ST,GS): the scale reports an overload"},
    {"ST,GS grams", R"(stream:ST,GS,+\x201234.5\x20g\r)", "ST,GS", 1.2345, 0,
     ""},
    {"ST,GS split across reads",
     R"(split:3:30:ST,GS,+\x20\x201.234kg\r)", "ST,GS", 1.234, 0, ""},
    {"ST,GS only zeros", R"(stream:ST,GS,+\x20\x200.000kg\r)", "ST,GS", 0.0,
     7, "only zero readings (10 frames)"},
    {"ST,GS never settles", R"(stream:US,GS,+\x20\x201.234kg\r)", "ST,GS",
     0.0, 11, "did not settle within 3000 ms"},
    {"ST,GS read as another dialect", R"(stream:ST,GS,+\x20\x201.234kg\r)",
     "XK3190", 0.0, 6, "Port NN (XK3190): 260 bytes arrived but no weight frame"},
    // Toledo continuous output: STX, status A, B, C, weight, tare, CR.
    {"Toledo settled after motion",
     R"(sim:--frame:\x02%8\x20001234000000\r:--frame:\x02%0\x20001250000000\r)",
     "Toledo", 1.25, 0, ""},
    {"Toledo pounds", R"(stream:\x02%\x20\x20012345000000\r)", "Toledo",
     12.345 * kPound, 0, ""},
    {"Toledo negative", R"(stream:\x02%2\x20001234000000\r)", "Toledo", 0.0,
     10, "negative weight (-1.234 kg)"},
    {"Toledo out of range", R"(stream:\x02%4\x20999999000000\r)", "Toledo",
     0.0, 12, "overload"},
    // XK3190, reversed and not.
    {"XK3190 reversed", R"(sim:--separator::--frame:=000.3000)",
     "XK3190 reversed", 3.0, 0, ""},
    {"XK3190 reversed negative", R"(sim:--separator::--frame:=00.1000-)",
     "XK3190 reversed", 0.0, 10, "(-1 kg)"},
    {"XK3190", R"(sim:--separator::--frame:=0003.000)", "XK3190", 3.0, 0, ""},
    {"XK3190 split across reads",
     R"(sim:--separator::--frame:=0003.000:--chunk:2:--gap:20)", "XK3190",
     3.0, 0, ""},
    // Print lines.
    {"Print settled after unsettled",
     R"(sim:--frame:\x20\x20\x2012.34\x20g\x20?\r:--frame:+\x20\x20\x20\x2012.345\x20kg\r)",
     "Print", 12.345, 0, ""},
    {"Print negative grams", R"(stream:-0.0082\x20g)", "Print", 0.0, 10,
     "negative weight (-0.0082 g)"},
    {"Print ounces", R"(stream:\x20\x2016.0\x20oz\r)", "Print",
     16.0 * 0.028349523125, 0, ""},
    // The polled dialects, asked and answered.
    {"Toledo 8217 settled after motion",
     R"(sim:--protocol:Toledo-8217:--weight:12.345:--unsettled-frames:2)",
     "Toledo 8217", 12.345, 0, ""},
    {"Toledo 8217 over capacity",
     R"(sim:--protocol:Toledo-8217:--overload)", "Toledo 8217", 0.0, 12,
     "Port NN (Toledo 8217): the scale reports an overload"},
    {"Toledo 8217 under zero", R"(sim:--protocol:Toledo-8217:--under-range)",
     "Toledo 8217", 0.0, 10, "below its zero range"},
    {"Toledo 8217 refuses the request", R"(sim:--protocol:Toledo-8217:--refuse)",
     "Toledo 8217", 0.0, 6, "refused the request"},
    {"SICS grams after unsettled and busy",
     R"(sim:--protocol:SICS:--weight:250.0:--unit:g:--busy:2:--unsettled-frames:2)",
     "SICS", 0.25, 0, ""},
    {"SICS negative", R"(sim:--protocol:SICS:--weight:-1.5)", "SICS", 0.0, 10,
     "Port NN (SICS): the scale reads a negative weight (-1.5 kg)"},
    {"SICS overload", R"(sim:--protocol:SICS:--overload)", "SICS", 0.0, 12,
     "overload"},
    {"SICS refuses the request", R"(sim:--protocol:SICS:--refuse)", "SICS",
     0.0, 6, "refused the request"},
    // Frames and replies split across reads.
    {"Toledo split across reads",
     R"(sim:--protocol:Toledo:--weight:1.234:--chunk:4:--gap:20)", "Toledo",
     1.234, 0, ""},
    {"XK3190 reversed split across reads",
     R"(sim:--protocol:XK3190-reversed:--weight:3.5:--chunk:3:--gap:20)",
     "XK3190 reversed", 3.5, 0, ""},
    {"Print split across reads",
     R"(sim:--protocol:Print:--weight:2.5:--unit:lb:--chunk:5:--gap:20)",
     "Print", 2.5 * kPound, 0, ""},
    {"Toledo 8217 reply split across reads",
     R"(sim:--protocol:Toledo-8217:--weight:4.25:--chunk:3:--gap:20)",
     "Toledo 8217", 4.25, 0, ""},
    {"SICS reply split across reads",
     R"(sim:--protocol:SICS:--weight:5.125:--unit:oz:--chunk:4:--gap:20)",
     "SICS", 5.125 * 0.028349523125, 0, ""},
    // A line at other settings: only the right ones read the weight.
    {"a scale at 4800 read at 9600", R"(sim:--speed:4800)", "Corvane", 0.0, 6,
     "no weight frame"},
    {"a scale at 4800 read at 4800", R"(sim:--speed:4800)", "Corvane", 12.345,
     0, "", {4800}},
    {"a scale at 8O1 read at 8O1", R"(sim:--format:8O1)", "Corvane", 12.345,
     0, "", {9600, 8, u"Odd"}},
    // A pseudo-terminal does not keep 7 data bits or even parity, so the
    // simulator is told what the reader at 8N1 is.
    {"a scale at 7E1 read at 8N1",
     R"(sim:--format:7E1:--reader-format:8N1)", "Corvane", 0.0, 6,
     "the line settings look wrong (9600 baud, 8 data bits, no parity"},
    {"a scale at 7E1 read at 7E1", R"(sim:--format:7E1)", "Corvane", 12.345,
     0, "", {9600, 7, u"Even"}},
    {"ST,GS at 2400 7E2 read so",
     R"(sim:--protocol:ST,GS:--weight:1.234:--speed:2400:--format:7E2)",
     "ST,GS", 1.234, 0, "", {2400, 7, u"Even", 2}},
    {"ST,GS at 2400 7E2 read at 9600",
     R"(sim:--protocol:ST,GS:--weight:1.234:--speed:2400:--format:7E2)",
     "ST,GS", 0.0, 6, "no weight frame", {9600, 7, u"Even", 2}},
    {"SICS at 4800 asked at 4800", R"(sim:--protocol:SICS:--speed:4800)",
     "SICS", 12.345, 0, "", {4800}},
    {"SICS at 4800 asked at 19200", R"(sim:--protocol:SICS:--speed:4800)",
     "SICS", 0.0, 9, "timed out after 2500 ms", {19200, 8, u"None", 1, 2500}},
};
// clang-format on

// "Port NN" in a fragment stands for the scenario's port.
std::string WithPort(std::string fragment, std::int32_t port) {
  const std::size_t at = fragment.find("Port NN");
  if (at != std::string::npos) {
    fragment.replace(at, 7, "Port " + std::to_string(port));
  }
  return fragment;
}

class DialectWeighing : public Weighing {
 protected:
  void SetNumber(const char16_t* name, std::int32_t value) {
    ParameterList parameters;
    parameters.Text(name).Int(value);
    ASSERT_TRUE(Call(u"SetParameter", parameters)) << Shown(name);
  }

  void SetLine(const Line& line) {
    SetNumber(u"Speed", line.speed);
    SetNumber(u"DataBits", line.dataBits);
    SetNumber(u"StopBits", line.stopBits);
    SetNumber(u"Timeout", line.timeoutMs);
    ParameterList parameters;
    parameters.Text(u"Parity").Text(line.parity);
    ASSERT_TRUE(Call(u"SetParameter", parameters));
  }

  static std::string Shown(const char16_t* text) {
    return corvane::text::Utf16ToUtf8(text);
  }

  void SetProtocol(const char* name) {
    ParameterList parameters;
    parameters.Text(u"Protocol").Text(corvane::text::Utf8ToUtf16(name));
    ASSERT_TRUE(Call(u"SetParameter", parameters)) << name;
  }
};

TEST_F(DialectWeighing, EachScenario) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.what);
    const std::int32_t port = PortOf(s.scale);
    if (port == 0) {
      continue;
    }
    SetPort(port);
    SetProtocol(s.protocol);
    SetLine(s.line);
    EXPECT_DOUBLE_EQ(Weigh(), s.weight);
    const auto error = LastError();
    const std::string text = corvane::text::Utf16ToUtf8(error.second);
    EXPECT_EQ(error.first, s.code) << text;
    if (s.code == 0) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text.find(WithPort(s.fragment, port)), std::string::npos)
          << text;
    }
  }
}

// A weighing opens the port wherever the scale is in its line, so the first
// bytes may be a line's tail: ".34" "5 k" of "+12.345 kg" would read 0.345
// or 5. The scale sends its line in pieces with pauses between and never
// stops, so each weighing starts at some piece; none may read a tail.
TEST_F(DialectWeighing, PrintNeverReadsTheTailOfALine) {
  UsePort(R"(sim:--frame:+12.345\x20kg\r:--chunk:3:--gap:60:--keep-streaming)");
  SetProtocol("Print");
  for (int weighing = 1; weighing <= 8; ++weighing) {
    SCOPED_TRACE(weighing);
    EXPECT_EQ(Weigh(), 12.345);
  }
}

// A refused line setting leaves the line as it was: the scale at 4800 8O1
// is still read after each refusal, and read no more once a setting really
// changes.
TEST_F(DialectWeighing, ARefusedLineSettingChangesNothing) {
  UsePort(R"(sim:--speed:4800:--format:8O1)");
  SetProtocol("Corvane");
  SetLine({4800, 8, u"Odd"});
  EXPECT_EQ(Weigh(), 12.345);
  const struct {
    const char16_t* name;
    tVariant value;
  } refused[] = {
      {u"Speed", corvane::testhost::IntVariant(4801)},
      {u"Speed", corvane::testhost::DoubleVariant(9600.5)},
      {u"DataBits", corvane::testhost::IntVariant(9)},
      {u"StopBits", corvane::testhost::IntVariant(0)},
      {u"Parity", corvane::testhost::IntVariant(0)},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(Shown(r.name));
    ParameterList parameters;
    parameters.Text(r.name).Add(r.value);
    EXPECT_FALSE(Call(u"SetParameter", parameters));
    EXPECT_EQ(Weigh(), 12.345);
  }
  for (const char16_t* text : {u"9600", u"odd", u"None "}) {
    ParameterList parameters;
    parameters.Text(u"Parity").Text(text);
    EXPECT_FALSE(Call(u"SetParameter", parameters));
    ParameterList speed;
    speed.Text(u"Speed").Text(text);
    EXPECT_FALSE(Call(u"SetParameter", speed));
    EXPECT_EQ(Weigh(), 12.345);
  }
  SetNumber(u"Speed", 9600);
  EXPECT_EQ(Weigh(), 0.0);
}

// The tare comes off a reading in any dialect, in kilograms.
TEST_F(DialectWeighing, TheTareComesOffInKilograms) {
  UsePort(R"(stream:ww0012.345lb)");
  SetProtocol("Corvane");
  Calibrate(2.0);
  EXPECT_DOUBLE_EQ(Weigh(), 12.345 * kPound - 2.0);
  Calibrate(0.0);  // the reading itself: nothing left
  EXPECT_EQ(Weigh(), 0.0);
}

}  // namespace
}  // namespace corvane::tests
