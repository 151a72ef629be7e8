// Protocol "Auto" through the loaded component, on simulated scales: each
// scale weighs with "Auto" alone and GetLastError says what was found; a
// later weighing weighs with what was found, as one with those settings
// does; a scale swapped for another is found again; a silent port and a
// line that two dialects read alike give code 14. Run natively and, under
// Wine, on the Windows build with the simulator on its COM ports.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "weighing_fixture.h"

namespace corvane::tests {
namespace {

// The scales of CMakeLists.txt, by their scenario.
constexpr char kStGs4800[] = "sim:--protocol:ST,GS:--speed:4800:--weight:1.234";
constexpr char kToledo2400[] =
    "sim:--protocol:Toledo:--speed:2400:--weight:2.5";
constexpr char kSics19200[] = "sim:--protocol:SICS:--speed:19200:--weight:0.75";
constexpr char kSilent[] = "silent";
constexpr char kXk3190[] = "sim:--protocol:XK3190";

// A pseudo-terminal has no modem lines: Linux refuses DTR On, and Wine's COM
// port over it reports it as taken (Wine's limit; the README notes it).
#if defined(_WIN32)
constexpr char kDtrWords[] = ", nor with DTR On";
#else
constexpr char kDtrWords[] = ", and the port did not take DTR On";
#endif

// The ST,GS scale at 4800, which is the Toledo one at 2400 while
// CORVANE_SWAP_FILE exists.
std::string SwappingScale() {
  return std::string(kStGs4800) + ":--swapped-when:" + CORVANE_SWAP_PATH +
         ":--then:--protocol:Toledo:--speed:2400:--weight:2.5";
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.rfind(start, 0) == 0;
}

class AutoProtocol : public Weighing {
 protected:
  void SetUp() override {
    Weighing::SetUp();
    std::remove(CORVANE_SWAP_FILE);
  }
  void TearDown() override {
    std::remove(CORVANE_SWAP_FILE);
    Weighing::TearDown();
  }

  void UseAuto(const std::string& scenario) {
    UsePort(scenario);
    SetText(u"Protocol", "Auto");
  }
};

// What GetLastError says after a weighing that identified the scale.
struct Identified {
  const char* scale;
  double weight;
  const char* found;  // the text up to the time
};

const Identified kScales[] = {
    {kStGs4800, 1.234, "Auto: 4800 8N1, \"ST,GS\" (identified in "},
    {kToledo2400, 2.5, "Auto: 2400 8N1, \"Toledo\" (identified in "},
    {kSics19200, 0.75, "Auto: 19200 8N1, \"SICS\" (identified in "},
};

TEST_F(AutoProtocol, EachScaleWeighsRightWithAutoAlone) {
  for (const Identified& scale : kScales) {
    SCOPED_TRACE(scale.scale);
    UseAuto(scale.scale);
    const Told told = WeighAndTell();
    EXPECT_DOUBLE_EQ(told.weight, scale.weight);
    EXPECT_EQ(told.code, 0);
    EXPECT_TRUE(StartsWith(told.text, scale.found)) << told.text;
    EXPECT_EQ(told.text.substr(told.text.size() - 3), " s)") << told.text;
  }
}

// A later weighing does not look again: it weighs with what was found, as
// one with those settings given does, and says so.
TEST_F(AutoProtocol, ALaterWeighingWeighsWithWhatWasFound) {
  const struct {
    const char* scale;
    const char* protocol;
    std::int32_t speed;
    double weight;
    const char* found;
  } cases[] = {
      {kStGs4800, "ST,GS", 4800, 1.234, "Auto: 4800 8N1, \"ST,GS\""},
      {kSics19200, "SICS", 19200, 0.75, "Auto: 19200 8N1, \"SICS\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    UseAuto(c.scale);
    EXPECT_DOUBLE_EQ(Weigh(), c.weight);
    for (int later = 0; later < 2; ++later) {
      const Told told = WeighAndTell();
      EXPECT_DOUBLE_EQ(told.weight, c.weight);
      EXPECT_EQ(told.code, 0);
      EXPECT_EQ(told.text, std::string(c.found) + " (found before)");
    }
    // The same scale with the settings given: the same weight, and no text.
    SetText(u"Protocol", c.protocol);
    SetNumber(u"Speed", c.speed);
    const Told given = WeighAndTell();
    EXPECT_DOUBLE_EQ(given.weight, c.weight);
    EXPECT_EQ(given.code, 0);
    EXPECT_EQ(given.text, "");
    SetNumber(u"Speed", 9600);
  }
}

// The bound changes nothing of what was found; a device test looks afresh,
// and so does a weighing after a parameter that says where the scale is.
TEST_F(AutoProtocol, ADeviceTestAndANewPortLookAgain) {
  const std::string identified = "Auto: 4800 8N1, \"ST,GS\" (identified in ";
  UseAuto(kStGs4800);
  EXPECT_DOUBLE_EQ(Weigh(), 1.234);
  SetNumber(u"Timeout", 60000);
  EXPECT_EQ(WeighAndTell().text, "Auto: 4800 8N1, \"ST,GS\" (found before)");
  corvane::testhost::ParameterList test;
  test.Empty().Empty();
  ASSERT_TRUE(Call(u"DeviceTest", test));
  EXPECT_DOUBLE_EQ(test[0].dblVal, 1.234);
  const std::string tested = corvane::text::Utf16ToUtf8(LastError().second);
  EXPECT_TRUE(StartsWith(tested, identified)) << tested;
  SetNumber(u"Port", PortOf(kStGs4800));
  const Told told = WeighAndTell();
  EXPECT_TRUE(StartsWith(told.text, identified)) << told.text;
}

TEST_F(AutoProtocol, AScaleSwappedBetweenTwoWeighingsIsFoundAgain) {
  UseAuto(SwappingScale());
  const Told first = WeighAndTell();
  EXPECT_DOUBLE_EQ(first.weight, 1.234);
  EXPECT_TRUE(StartsWith(first.text, "Auto: 4800 8N1, \"ST,GS\" (identified"))
      << first.text;
  std::ofstream(CORVANE_SWAP_FILE).put('\n');
  const Told swapped = WeighAndTell();
  EXPECT_DOUBLE_EQ(swapped.weight, 2.5);
  EXPECT_EQ(swapped.code, 0);
  EXPECT_TRUE(
      StartsWith(swapped.text, "Auto: 2400 8N1, \"Toledo\" (identified"))
      << swapped.text;
  const Told after = WeighAndTell();
  EXPECT_DOUBLE_EQ(after.weight, 2.5);
  EXPECT_EQ(after.text, "Auto: 2400 8N1, \"Toledo\" (found before)");
}

TEST_F(AutoProtocol, ASilentPortGivesCode14WithinTheBound) {
  UseAuto(kSilent);
  const std::string port = "Port " + std::to_string(PortOf(kSilent));
  SetNumber(u"Timeout", 2000);
  const Told bounded = WeighAndTell();
  EXPECT_EQ(bounded.weight, 0.0);
  EXPECT_EQ(bounded.code, 14);
  EXPECT_TRUE(StartsWith(bounded.text, port + " (Auto): no scale found at "))
      << bounded.text;
  EXPECT_NE(bounded.text.find(", within the Timeout of 2000 ms; no bytes at "
                              "any setting"),
            std::string::npos)
      << bounded.text;
  EXPECT_LT(bounded.took, std::chrono::milliseconds(3000)) << "the bound";
  // Without a bound every setting is listened to, DTR is raised once, and
  // every polled dialect asked.
  SetNumber(u"Timeout", 0);
  const Told whole = WeighAndTell();
  EXPECT_EQ(whole.code, 14);
  EXPECT_TRUE(StartsWith(whole.text,
                         port + " (Auto): no scale found at 12 line settings, "
                                "listened to and polled, in "))
      << whole.text;
  const std::string hint = std::string("; no bytes at any setting") +
                           kDtrWords +
                           ": check the cable and the scale's power";
  ASSERT_GT(whole.text.size(), hint.size());
  EXPECT_EQ(whole.text.substr(whole.text.size() - hint.size()), hint);
}

TEST_F(AutoProtocol, AnXk3190LineNamesBothFormsAndWeighsNothing) {
  UseAuto(kXk3190);
  const Told told = WeighAndTell();
  EXPECT_EQ(told.weight, 0.0);
  EXPECT_EQ(told.code, 14);
  EXPECT_EQ(told.text,
            "Port " + std::to_string(PortOf(kXk3190)) +
                " (Auto): \"XK3190 reversed\" and \"XK3190\" read the same "
                "bytes at 9600 8N1 (543.21 kg and 12.345 kg): set Protocol to "
                "the one whose reading the scale's display shows");
  // Nothing is kept: the next weighing looks again, and gives the same.
  EXPECT_EQ(WeighAndTell().text, told.text);
}

}  // namespace
}  // namespace corvane::tests
