// Whole weighings through the loaded component, on simulated scales: every
// scenario a weighing can meet on a line, in every dialect, one per row,
// with the weight it must give, the last-error code and a piece of the
// text. This is the one table of line scenarios; the driver's own port
// tests keep only what needs time-outs injected at the reader or what the
// driver alone shows. Run natively and, under Wine, on the Windows build
// with the simulator on its COM ports. The scenarios stand in
// CMakeLists.txt under the same text, each on a port of its own (all above
// nine, so every row also reads a port of two or three digits).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "testhost/variant.h"
#include "tests/platform/comma_locale.h"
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

// No device is linked as this port on either build.
constexpr std::int32_t kPortWithoutDevice = 200;

// Wine does not fail a read on a pseudo-terminal that has gone away: there
// a vanished line reads as a silent one, and the bound ends the weighing
// with what arrived before. That is Wine's limit, which the README's fault
// table notes; the row holds what each build then reports.
#if defined(_WIN32)
constexpr std::int64_t kVanishedCode = 9;
constexpr char kVanishedText[] =
    "Port NN: timed out after 2500 ms; 6 bytes arrived but no weight frame; "
    "first bytes \"ww0012\"";
#else
constexpr std::int64_t kVanishedCode = 8;
constexpr char kVanishedText[] =
    "Port NN: the device vanished during the weighing";
#endif

struct Scenario {
  const char* what;
  const char* scale;     // as with-scales.sh was given it; null: no device
  const char* protocol;  // SetParameter("Protocol", ...)
  double weight;         // GetWeight with no tare
  std::int64_t code;     // GetLastError's code
  const char* fragment;  // in GetLastError's text; "" for none
  Line line = kDefaultLine;
};

// clang-format off
const Scenario kScenarios[] = {
    // The default dialect on lines that work, and on lines that fail.
    {"a reading within a distant bound", R"(stream:ww0012.345kg)", "Corvane",
     12.345, 0, "", {9600, 8, u"None", 1, 600000}},
    {"the integer form", R"(stream:wn00012345)", "Corvane", 12345.0, 0, ""},
    {"frames split across writes with pauses", R"(split:5:100)", "Corvane",
     12.345, 0, ""},
    {"no such device", nullptr, "Corvane", 0.0, 1,
     "Port NN: no such device (tried "},
    {"garbage", R"(garbage)", "Corvane", 0.0, 6,
     "bytes arrived but no weight frame; first bytes \""},
    {"only zero readings", R"(stream:ww0000.000kg)", "Corvane", 0.0, 7,
     "the scale sent only zero readings (10 frames)"},
    {"a silent scale within the bound", R"(silent)", "Corvane", 0.0, 9,
     "Port NN: timed out after 150 ms; no bytes arrived",
     {9600, 8, u"None", 1, 150}},
    {"a device that vanishes mid-frame", R"(close:6)", "Corvane", 0.0,
     kVanishedCode, kVanishedText, {9600, 8, u"None", 1, 2500}},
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
     R"(sim:--protocol:ST,GS:--weight:1.25:--unsettled-frames:3)", "ST,GS",
     1.25, 0, ""},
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
     "XK3190", 0.0, 6, "Port NN (XK3190): "},
    // Toledo continuous output: STX, status A, B, C, weight, tare, CR.
    {"Toledo settled after motion",
     R"(sim:--protocol:Toledo:--weight:1.25:--unsettled-frames:3)", "Toledo",
     1.25, 0, ""},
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
     R"(sim:--protocol:Print:--weight:12.345:--unsettled-frames:3)", "Print",
     12.345, 0, ""},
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
    // Frames by their exact grammar, confirmed by the next.
    {"the simulator's 3.25", R"(sim:--weight:3.25)", "Corvane", 3.25, 0, ""},
    {"one place", R"(stream:ww000001.5kg)", "Corvane", 1.5, 0, ""},
    {"a comma two places from the end", R"(stream:wn00012,34kg)", "Corvane",
     12.34, 0, ""},
    {"a display still settling", R"(sim:--weight:12.345:--unsettled-frames:3:--settling)",
     "Corvane", 12.345, 0, ""},
    {"bytes an adapter kept from long ago",
     R"(sim:--stale:ww0099.999kg\nww0099.999kg\n)", "Corvane", 12.345, 0,
     ""},
    {"XK3190 with nine characters between its marks",
     R"(sim:--separator::--frame:=00012.345)", "XK3190", 0.0, 6,
     "Port NN (XK3190): "},
    {"XK3190 reversed with nine characters between its marks",
     R"(sim:--separator::--frame:=543.21001)", "XK3190 reversed", 0.0, 6,
     "no weight frame"},
    {"XK3190 still settling",
     R"(sim:--protocol:XK3190:--weight:3.5:--unsettled-frames:3:--settling)",
     "XK3190",
     3.5, 0, ""},
    {"Toledo with its checksum", R"(sim:--protocol:Toledo:--checksum)",
     "Toledo", 12.345, 0, ""},
    {"Toledo with blanks after its digits",
     R"(stream:\x02%0\x201234\x20\x20000000\r)", "Toledo", 0.0, 6,
     "no weight frame"},
    {"a continuous Toledo scale asked as a Toledo 8217",
     R"(sim:--protocol:Toledo:--weight:2.7216:--checksum)", "Toledo 8217", 0.0,
     6, "Port NN (Toledo 8217): "},
    {"ST,GS with a device id and lamp byte",
     R"(stream:ST,GS,1\xc0,000013.5\x20kg\r)", "ST,GS", 13.5, 0, ""},
    {"an unsettled ST,GS scale read as Print",
     R"(stream:US,GS,+\x2012.345kg\r)", "Print", 0.0, 6, "no weight frame"},
    {"an overloaded ST,GS scale read as Print",
     R"(stream:OL,GS,+\x2099.999kg\r)", "Print", 0.0, 6, "no weight frame"},
    {"a dynamic SICS balance read as Print",
     R"(stream:S\x20D\x20\x20\x20\x20\x2012.345\x20kg\r)", "Print", 0.0,
     6, "no weight frame"},
    {"a tare line read as Print",
     R"(stream:Tare\x20\x20\x20\x20\x200.500\x20kg\r)", "Print", 0.0, 6,
     "no weight frame"},
    {"a block of gross, tare and net lines",
     R"(sim:--separator:\r\n:--frame:G\x205.000\x20kg:--frame:T\x201.000\x20kg:--frame:N\x204.000\x20kg)",
     "Print", 4.0, 0, ""},
    {"a balance that prints one line per press",
     R"(sim:--protocol:Print:--weight:12.345:--delay:300:--stop-after:16)",
     "Print", 12.345, 0, ""},
    {"a SICS balance that stays busy", R"(sim:--protocol:SICS:--busy:1000)",
     "SICS", 0.0, 11,
     "Port NN (SICS): the scale stayed busy with another task for 3000 ms"},
    // Massa-K, CAS and Shtrih POS2, each at its usual line.
    {"Massa-K settled after unsettled",
     R"(sim:--protocol:Massa-K:--speed:57600:--weight:1.000:--unsettled-frames:3)", "Massa-K", 1.0, 0, "", {57600}},
    {"Massa-K at its other usual line",
     R"(sim:--protocol:Massa-K:--speed:19200:--format:8E1:--weight:2.5)", "Massa-K", 2.5, 0, "", {19200, 8, u"Even"}},
    {"Massa-K negative",
     R"(sim:--protocol:Massa-K:--speed:57600:--weight:-1.000)", "Massa-K", 0.0, 10, "Port NN (Massa-K): the scale reads a negative weight (-1 kg)", {57600}},
    {"Massa-K overload",
     R"(sim:--protocol:Massa-K:--speed:57600:--overload)", "Massa-K", 0.0, 12, "Port NN (Massa-K): the scale reports an overload", {57600}},
    {"Massa-K one wrong checksum, then good frames",
     R"(sim:--protocol:Massa-K:--speed:57600:--weight:1.000:--bad-checksum:1)", "Massa-K", 1.0, 0, "", {57600}},
    {"Massa-K every checksum wrong",
     R"(sim:--protocol:Massa-K:--speed:57600:--bad-checksum:1000)", "Massa-K", 0.0, 6, "10 frames were garbled on the line", {57600}},
    {"Massa-K newer command set",
     R"(sim:--protocol:Massa-K:--speed:57600:--newer-set:--weight:3.000)", "Massa-K", 3.0, 0, "", {57600}},
    {"Massa-K not in weighing mode",
     R"(sim:--protocol:Massa-K:--speed:57600:--error:09)", "Massa-K", 0.0, 6,
     "Port NN (Massa-K): the scale is not in weighing mode (error 09): switch it to weighing", {57600}},
    {"CAS settled after unsettled",
     R"(sim:--protocol:CAS:--weight:1.25:--unsettled-frames:3)", "CAS", 1.25, 0, ""},
    {"CAS negative",
     R"(sim:--protocol:CAS:--weight:-1.5)", "CAS", 0.0, 10, "Port NN (CAS): the scale reads a negative weight (-1.5 kg)"},
    {"CAS overload",
     R"(sim:--protocol:CAS:--overload)", "CAS", 0.0, 12, "Port NN (CAS): the scale reports an overload"},
    {"CAS one wrong checksum, then good frames",
     R"(sim:--protocol:CAS:--weight:2.5:--bad-checksum:1)", "CAS", 2.5, 0, ""},
    {"CAS not ready at first",
     R"(sim:--protocol:CAS:--weight:2.5:--busy:3)", "CAS", 2.5, 0, ""},
    {"CAS never ready",
     R"(sim:--protocol:CAS:--refuse)", "CAS", 0.0, 11, "Port NN (CAS): the scale stayed busy"},
    {"Shtrih POS2 settled after unsettled",
     R"(sim:--protocol:Shtrih-POS2:--weight:1.25:--unsettled-frames:3)", "Shtrih POS2", 1.25, 0, ""},
    {"Shtrih POS2 negative",
     R"(sim:--protocol:Shtrih-POS2:--weight:-0.5)", "Shtrih POS2", 0.0, 10, "Port NN (Shtrih POS2): the scale reads a negative weight (-500 g)"},
    {"Shtrih POS2 overload",
     R"(sim:--protocol:Shtrih-POS2:--overload)", "Shtrih POS2", 0.0, 12, "Port NN (Shtrih POS2): the scale reports an overload"},
    {"Shtrih POS2 one wrong checksum, sent again",
     R"(sim:--protocol:Shtrih-POS2:--weight:2.5:--bad-checksum:1)", "Shtrih POS2", 2.5, 0, ""},
    {"Shtrih POS2 with another password",
     R"(sim:--protocol:Shtrih-POS2:--password:1234)", "Shtrih POS2", 0.0, 6,
     "Port NN (Shtrih POS2): the scale refused the protocol password (error 122): set the parameter Password to the scale's own"},
    {"Shtrih POS2 a reply from before waits",
     R"(sim:--protocol:Shtrih-POS2:--weight:2.5:--pending-reply)", "Shtrih POS2", 2.5, 0, ""},
    {"Shtrih POS2 Mertech reply",
     R"(sim:--protocol:Shtrih-POS2:--weight:2.5:--mertech)", "Shtrih POS2", 2.5, 0, ""},
    // 4371 g goes out as 13 11 00 00: the DC3 and DC1 bytes that a port
    // left with XON/XOFF (a terminal's default) would take for itself.
    {"Massa-K weight holding the flow control bytes",
     R"(sim:--protocol:Massa-K:--speed:57600:--weight:4.371)", "Massa-K", 4.371, 0, "", {57600}},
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

class WeighingScenarios : public Weighing {
 protected:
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

TEST_F(WeighingScenarios, EachScenario) {
  for (const Scenario& s : kScenarios) {
    SCOPED_TRACE(s.what);
    const std::int32_t port =
        s.scale == nullptr ? kPortWithoutDevice : PortOf(s.scale);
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
TEST_F(WeighingScenarios, PrintNeverReadsTheTailOfALine) {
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
TEST_F(WeighingScenarios, ARefusedLineSettingChangesNothing) {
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
TEST_F(WeighingScenarios, TheTareComesOffInKilograms) {
  UsePort(R"(stream:ww0012.345lb)");
  SetProtocol("Corvane");
  Calibrate(2.0);
  EXPECT_DOUBLE_EQ(Weigh(), 12.345 * kPound - 2.0);
  Calibrate(0.0);  // the reading itself: nothing left
  EXPECT_EQ(Weigh(), 0.0);
}

// A host in Russia sets its locale, with a decimal comma; the texts a
// weighing gives keep the point, as the README shows them.
TEST_F(WeighingScenarios, TextsKeepThePointUnderACommaLocale) {
  UsePort(R"(stream:ww-012.500)");
  SetProtocol("Corvane");
  const std::string name = SetCommaLocale();
  ASSERT_FALSE(name.empty()) << "no locale with a decimal comma could be set";
  object()->SetLocale(corvane::text::Utf8ToUtf16(name).c_str());
  EXPECT_EQ(Weigh(), 0.0);
  const auto [code, text] = LastError();
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(code, 10);
  EXPECT_NE(corvane::text::Utf16ToUtf8(text).find("(-12.5 kg)"),
            std::string::npos)
      << corvane::text::Utf16ToUtf8(text);
}

}  // namespace
}  // namespace corvane::tests
