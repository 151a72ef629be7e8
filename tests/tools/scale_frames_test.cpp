// The simulated scale's dialects: the frames and replies each writes, its
// settled and unsettled phases, and the options each refuses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/sim_session.h"

namespace corvane::tools::scale_sim {
namespace {

std::string Stream(const std::vector<std::string>& arguments,
                   std::size_t count) {
  const Config config = Parse(arguments);
  Session session(config);
  return Take(session, count);
}

TEST(ScaleSimDialects, ContinuousFrames) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;  // the first frames, exactly
  };
  const std::string stx = "\x02";
  const Case cases[] = {
      // "Corvane"
      {{"--protocol", "Corvane"}, "ww0012.345kg\nww0012.345kg\n"},
      {{"--weight", "-15.000", "--width", "9"}, "ww-0015.000kg\n"},
      {{"--weight", "-12.500", "--unit", "none"}, "ww-012.500\n"},
      {{"--weight", "15.000", "--width", "9"}, "ww00015.000kg\n"},
      {{"--tag", "wt", "--decimal-comma", "--unit", "none"}, "wt0012,345\n"},
      {{"--unit", "lb"}, "ww0012.345lb\n"},
      {{"--weight", "12345", "--tag", "wn", "--unit", "none"}, "wn00012345\n"},
      // "ST,GS"
      {{"--protocol", "ST,GS", "--weight", "1.234"}, "ST,GS,+  1.234kg\r\n"},
      {{"--protocol", "st,gs", "--weight", "-1.234", "--net", "--zero-pad"},
       "ST,NT,-0001.234kg\r\n"},
      {{"--protocol", "ST,GS", "--weight", "1.234", "--unit", "KG",
        "--no-comma"},
       "ST,GS+  1.234KG\r\n"},
      {{"--protocol", "ST,GS", "--weight", "250.0", "--unit", "g"},
       "ST,GS,+  250.0 g\r\n"},
      {{"--protocol", "ST,GS", "--weight", "9.999", "--overload"},
       "OL,GS,+  9.999kg\r\n"},
      {{"--protocol", "ST,GS", "--weight", "1.234", "--unsettled"},
       "US,GS,+  0.617kg\r\n"},
      // "Toledo": status A is 0x20 and the point's code, B 0x20 and its
      // flags (0x10 kilograms), C 0x20 (0x01 grams).
      {{"--protocol", "Toledo"}, stx + "%0 012345000000\r"},
      {{"--protocol", "Toledo", "--weight", "-1.50", "--unit", "lb", "--net",
        "--tare", "0.25"},
       stx + "$# 000150000025\r"},
      {{"--protocol", "Toledo", "--weight", "250", "--unit", "g",
        "--space-pad"},
       stx + "\"0!   250     0\r"},
      {{"--protocol", "Toledo", "--weight", "5.00", "--overload"},
       stx + "$4 000500000000\r"},
      {{"--protocol", "Toledo", "--weight", "5.00", "--unsettled",
        "--unsettled-weight", "4.20"},
       stx + "$8 000420000000\r"},
      // The checksum makes the 7-bit sum of the frame 0.
      {{"--protocol", "Toledo", "--checksum"}, stx + "%0 012345000000\r-"},
      // "XK3190" and "XK3190 reversed": back to back, no line end.
      {{"--protocol", "XK3190", "--weight", "3.000"}, "=0003.000=0003.000"},
      {{"--protocol", "XK3190", "--weight", "-1.00"}, "=-0001.00"},
      {{"--protocol", "XK3190 reversed", "--weight", "3.000"},
       "=000.3000=000.3000"},
      {{"--protocol", "xk3190 REVERSED", "--weight", "-1.00"}, "=00.1000-"},
      {{"--protocol", "XK3190_reversed", "--weight", "-1.00"}, "=00.1000-"},
      // "Print"
      {{"--protocol", "Print"}, "+    12.345 kg\r\n"},
      {{"--protocol", "Print", "--weight", "12.34", "--unit", "g",
        "--unsettled", "--unsettled-weight", "12.34"},
       "+     12.34 g ?\r\n"},
      {{"--protocol", "Print", "--weight", "-0.0082", "--unit", "g", "--width",
        "1", "--separator", "\\n"},
       "-0.0082 g\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stream(c.arguments, c.expected.size()), c.expected)
        << c.arguments.front() << " " << c.arguments.back();
  }
}

TEST(ScaleSimDialects, PolledReplies) {
  struct Case {
    std::vector<std::string> arguments;
    std::string requests;
    std::string expected;
  };
  const Case cases[] = {
      // "Toledo 8217": a weight only when settled and in range, else the
      // status (bit 0 motion, 1 over, 2 under zero, 4 zero, 5 net, 6 bad
      // command).
      {{"--protocol", "Toledo 8217"},
       "W",
       "\x02"
       "012.345\r"},
      {{"--protocol", "Toledo 8217"},
       "WW",
       "\x02"
       "012.345\r\x02"
       "012.345\r"},
      {{"--protocol", "Toledo 8217", "--unsettled", "--net"}, "W", "\x02?!\r"},
      {{"--protocol", "Toledo 8217", "--unsettled", "--unsettled-weight", "0"},
       "W",
       "\x02?\x11\r"},
      {{"--protocol", "Toledo 8217", "--overload"}, "W", "\x02?\x02\r"},
      {{"--protocol", "Toledo 8217", "--weight", "-1.0"}, "W", "\x02?\x04\r"},
      {{"--protocol", "Toledo 8217", "--refuse"}, "W", "\x02?@\r"},
      {{"--protocol", "Toledo 8217"}, "P\r", "\x02?@\r"},
      // "SICS"
      {{"--protocol", "SICS"}, "SI\r\n", "S S     12.345 kg\r\n"},
      {{"--protocol", "sics", "--unsettled"}, "SI\n", "S D      6.172 kg\r\n"},
      {{"--protocol", "SICS", "--weight", "-1.5", "--unit", "g"},
       "SI\r\n",
       "S S       -1.5 g\r\n"},
      {{"--protocol", "SICS", "--overload"}, "SI\r\n", "S +\r\n"},
      {{"--protocol", "SICS", "--under-range"}, "SI\r\n", "S -\r\n"},
      {{"--protocol", "SICS", "--busy", "1"},
       "SI\r\nSI\r\n",
       "S I\r\nS S     12.345 kg\r\n"},
      {{"--protocol", "SICS", "--refuse"}, "SI\r\n", "ES\r\n"},
      {{"--protocol", "SICS"}, "XY\r\n", "ES\r\n"},
      // A request split across reads is answered once it is whole.
      {{"--protocol", "SICS"}, "S", ""},
  };
  for (const Case& c : cases) {
    const Config config = Parse(c.arguments);
    Session session(config);
    EXPECT_EQ(Take(session, 100), "");  // silent until asked
    session.Receive(c.requests, 0);
    EXPECT_EQ(Take(session, 100), c.expected) << c.arguments.back();
  }
}

TEST(ScaleSimDialects, ReplyPaceAndDelay) {
  const Config config = Parse({"--protocol", "SICS", "--reply-delay", "200"});
  Session session(config);
  session.Receive("S", 1000);
  session.Receive("I\r\n", 5000);
  ASSERT_TRUE(session.Next());
  // Its first byte has crossed a 9600 8N1 line 200 ms after the request.
  EXPECT_EQ(session.DueMicros(), 205000u + 1042u);
  ASSERT_TRUE(session.Next());
  EXPECT_EQ(session.DueMicros(), 205000u + 2084u);
}

TEST(ScaleSimDialects, SettlesAfterItsUnsettledPhase) {
  // By frames: two unsettled frames at half the weight, then settled.
  EXPECT_EQ(Stream({"--protocol", "ST,GS", "--weight", "1.234",
                    "--unsettled-frames", "2"},
                   54),
            "US,GS,+  0.617kg\r\nUS,GS,+  0.617kg\r\nST,GS,+  1.234kg\r\n");
  // By time: 18-byte frames start every 18.75 ms at 9600 8N1, so frames
  // 0, 1 and 2 start within 40 ms.
  constexpr std::size_t kFrame = 18;
  const std::string timed =
      Stream({"--protocol", "ST,GS", "--weight", "1.234", "--unsettled-ms",
              "40", "--unsettled-weight", "2.000"},
             kFrame * 5);
  EXPECT_EQ(timed.substr(0, kFrame * 3),
            "US,GS,+  2.000kg\r\nUS,GS,+  2.000kg\r\nUS,GS,+  2.000kg\r\n");
  EXPECT_EQ(timed.substr(kFrame * 3),
            "ST,GS,+  1.234kg\r\nST,GS,+  1.234kg\r\n");
  // Polled: by replies.
  const Config config =
      Parse({"--protocol", "Toledo 8217", "--unsettled-frames", "1"});
  Session session(config);
  session.Receive("WW", 0);
  EXPECT_EQ(Take(session, 100),
            "\x02?\x01\r\x02"
            "012.345\r");
}

TEST(ScaleSimDialects, PaceFollowsTheLineAndTheRate) {
  // 7E1 is ten bits a character, like 8N1; 8E2 is twelve.
  const Config sevenEven = Parse({"--format", "7E1"});
  const Config eightEvenTwo = Parse({"--format", "8E2", "--speed", "4800"});
  EXPECT_EQ(Session(sevenEven).DueMicros(959), 1000000u);
  EXPECT_EQ(Session(eightEvenTwo).DueMicros(399), 1000000u);

  // Five frames a second: each starts on its beat of 200 ms.
  const Config rated = Parse({"--protocol", "XK3190", "--rate", "5"});
  Session session(rated);
  std::vector<std::uint64_t> dues;
  for (int i = 0; i < 18; ++i) {
    session.Next();
    dues.push_back(session.DueMicros());
  }
  EXPECT_EQ(dues[0], 1042u);
  EXPECT_EQ(dues[8], 9375u);  // the frame's last byte, back to back
  EXPECT_EQ(dues[9], 200000u + 1042u);
  EXPECT_EQ(dues[17], 200000u + 9375u);
}

TEST(ScaleSimDialects, Refused) {
  const std::vector<std::vector<std::string>> cases = {
      {"--protocol", "Bogus"},
      {"--weight", "12.3.4"},
      {"--weight", "kg"},
      {"--unit", "stone"},
      {"--frame", "ww0001.000", "--weight", "1"},
      {"--overload"},  // "Corvane" frames cannot say it
      {"--protocol", "XK3190", "--overload"},
      {"--protocol", "Print", "--under-range"},
      {"--protocol", "ST,GS", "--under-range"},
      {"--protocol", "ST,GS", "--unit", "none"},
      {"--protocol", "Toledo", "--unit", "oz"},
      {"--protocol", "Toledo", "--weight", "1234567"},
      {"--protocol", "Toledo", "--weight", "0.123456"},
      {"--protocol", "Toledo", "--unsettled-weight", "1234.567"},
      {"--protocol", "Toledo 8217", "--unit", "lb"},
      {"--protocol", "XK3190", "--weight", "123456789"},
      {"--protocol", "ST,GS", "--decimal-comma"},
      {"--tag", "w"},
      {"--rate", "5", "--chunk", "2"},
      {"--rate", "0"},
      {"--speed", "10"},
      {"--data-bits", "9"},
      {"--parity", "mark"},
      {"--stop-bits", "3"},
      {"--format", "8X1"},
      {"--reader-format", "9N1"},
      {"--width", "0"},
  };
  for (const auto& arguments : cases) {
    const ParsedArguments parsed = ParseArguments(arguments);
    EXPECT_FALSE(parsed.config.has_value()) << arguments.back();
    EXPECT_FALSE(parsed.error.empty());
  }
}

}  // namespace
}  // namespace corvane::tools::scale_sim
