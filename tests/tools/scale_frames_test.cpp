// The simulated scale's dialects: the frames and replies each writes, its
// settled and unsettled phases, and the options each refuses.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dialect.h"
#include "tests/tools/hex_bytes.h"
#include "tests/tools/sim_session.h"
#include "tools/scale-sim/massa_k.h"

namespace corvane::tools::scale_sim {
namespace {

std::string Joined(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) {
    joined += argument + " ";
  }
  return joined;
}

// The Massa-K weight request of the classic set, and of the newer.
const std::string kMassaKWeigh = Hex("F8 55 CE 01 00 23 23 00");
const std::string kMassaKWeighNewer = Hex("F8 55 CE 01 00 A0 A0 00");
// The POS2 weight command with the default password, "0030".
const std::string kPos2Weigh = Hex("02 05 3A 30 30 33 30 3C");
const std::string kCasAsk = "\x05\x11";  // ENQ, then DC1

std::string Stream(const std::vector<std::string>& arguments,
                   std::size_t count) {
  const Config config = Parse(arguments);
  Session session(config);
  return Take(session, count);
}

// The simulator's table has an entry for each row of the driver's, in the
// same order, each read the same way: a new dialect is simulated, or this
// names it.
TEST(ScaleSimDialects, SpeaksEveryDialectOfTheDriver) {
  std::vector<std::string> driverNames;
  for (const corvane::driver::Dialect& row : corvane::driver::Dialects()) {
    driverNames.emplace_back(row.name);
    const Dialect* simulated = DialectNamed(row.name);
    ASSERT_NE(simulated, nullptr) << row.name << ": no entry in the simulator";
    EXPECT_EQ(simulated->Polled(), row.Polled()) << row.name;
  }
  EXPECT_EQ(DialectNames(), driverNames);
  // An entry writes frames or answers requests, never both nor neither.
  for (const Dialect& entry : SimulatedDialects()) {
    EXPECT_NE(entry.renderFrame == nullptr, entry.makeScale == nullptr)
        << entry.name;
  }
}

// The help's --protocol text is written by hand, so that it reads well; it
// names every entry of the table, in its order, the polled ones after "the
// polled".
TEST(ScaleSimDialects, TheHelpNamesEveryDialectOfTheTable) {
  const std::string help = HelpText();
  const std::size_t start = help.find("--protocol NAME");
  const std::size_t end = help.find("\n      --weight", start);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string paragraph;
  for (char c : help.substr(start, end - start)) {
    if (c == '\n') {
      c = ' ';
    }
    if (c != ' ' || paragraph.empty() || paragraph.back() != ' ') {
      paragraph += c;
    }
  }
  const std::size_t polledFrom = paragraph.find(" the polled ");
  ASSERT_NE(polledFrom, std::string::npos);
  std::vector<std::string> named;
  for (std::size_t open = paragraph.find('"'); open != std::string::npos;
       open = paragraph.find('"', open)) {
    const std::size_t close = paragraph.find('"', open + 1);
    ASSERT_NE(close, std::string::npos) << paragraph;
    const std::string name = paragraph.substr(open + 1, close - open - 1);
    named.push_back(name);
    const Dialect* dialect = DialectNamed(name);
    ASSERT_NE(dialect, nullptr) << name << " in the help is no dialect";
    EXPECT_EQ(dialect->Polled(), open > polledFrom) << name;
    open = close + 1;
  }
  EXPECT_EQ(named, DialectNames());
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

      // "Massa-K": the maker's vectors first. The classic reply is weight
      // in divisions, division code, stable, net, zero (and the tare).
      {{"--protocol", "Massa-K", "--weight", "1.000"},
       kMassaKWeigh,
       Hex("F8 55 CE 09 00 24 E8 03 00 00 01 01 00 00 88 E4")},
      {{"--protocol", "massa_k", "--newer-set", "--weight", "0.000"},
       kMassaKWeighNewer,
       Hex("F8 55 CE 07 00 10 00 00 00 00 01 01 5B 05")},
      {{"--protocol", "Massa-K", "--newer-set", "--weight", "1.500"},
       kMassaKWeighNewer,
       Hex("F8 55 CE 07 00 10 DC 05 00 00 01 01 9A 09")},
      // Each set answers the other's weight request with error 07.
      {{"--protocol", "Massa-K", "--newer-set"},
       kMassaKWeigh,
       Hex("F8 55 CE 02 00 28 07 07 28")},
      {{"--protocol", "Massa-K"},
       kMassaKWeighNewer,
       Hex("F8 55 CE 02 00 28 07 07 28")},
      {{"--protocol", "Massa-K", "--weight", "1.000", "--tare", "0.250",
        "--net", "--with-tare"},
       kMassaKWeigh,
       Hex("F8 55 CE 0D 00 24 E8 03 00 00 01 01 01 00 FA 00 00 00 5E 56")},
      // The division follows the places (100 g for 12.3 kg, 1 g for
      // 250 g) unless given.
      {{"--protocol", "Massa-K", "--weight", "12.3"},
       kMassaKWeigh,
       Hex("F8 55 CE 09 00 24 7B 00 00 00 03 01 00 00 7C 6C")},
      {{"--protocol", "Massa-K", "--weight", "250", "--unit", "g"},
       kMassaKWeigh,
       Hex("F8 55 CE 09 00 24 FA 00 00 00 01 01 00 00 9E 9B")},
      {{"--protocol", "Massa-K", "--division", "0"},
       kMassaKWeigh,
       Hex("F8 55 CE 09 00 24 3A E2 01 00 00 01 00 00 A4 1F")},
      {{"--protocol", "Massa-K", "--weight", "-1.000"},
       kMassaKWeigh,
       Hex("F8 55 CE 09 00 24 18 FC FF FF 01 01 00 00 5B AB")},
      {{"--protocol", "Massa-K", "--weight", "1.000", "--unsettled"},
       kMassaKWeigh,
       Hex("F8 55 CE 09 00 24 F4 01 00 00 01 00 00 00 4D A1")},
      {{"--protocol", "Massa-K", "--weight", "0.000"},
       kMassaKWeigh,
       Hex("F8 55 CE 09 00 24 00 00 00 00 01 01 00 01 21 8C")},
      {{"--protocol", "Massa-K", "--overload"},
       kMassaKWeigh,
       Hex("F8 55 CE 02 00 28 08 08 28")},
      {{"--protocol", "Massa-K", "--newer-set", "--overload"},
       kMassaKWeighNewer,
       Hex("F8 55 CE 02 00 28 08 08 28")},
      {{"--protocol", "Massa-K", "--error", "09"},
       kMassaKWeigh,
       Hex("F8 55 CE 02 00 28 09 09 28")},
      {{"--error", "0a", "--protocol", "Massa-K"},
       kMassaKWeigh,
       Hex("F8 55 CE 02 00 28 0A 0A 28")},
      // A refusing scale answers F0, or 14 to the newer weight request.
      {{"--protocol", "Massa-K", "--refuse"},
       kMassaKWeigh,
       Hex("F8 55 CE 01 00 F0 F0 00")},
      {{"--protocol", "Massa-K", "--refuse", "--newer-set"},
       kMassaKWeighNewer + kMassaKWeigh,
       Hex("F8 55 CE 01 00 14 14 00 F8 55 CE 01 00 F0 F0 00")},
      // A wrong CRC gets F0; another command (name, 20) error 07; the
      // weight request with data the input error 0A.
      {{"--protocol", "Massa-K"},
       Hex("F8 55 CE 01 00 23 23 01"),
       Hex("F8 55 CE 01 00 F0 F0 00")},
      {{"--protocol", "Massa-K"},
       Hex("F8 55 CE 01 00 20 20 00"),
       Hex("F8 55 CE 02 00 28 07 07 28")},
      {{"--protocol", "Massa-K"},
       Hex("F8 55 CE 02 00 23 00 00 23"),
       Hex("F8 55 CE 02 00 28 0A 0A 28")},
      {{"--protocol", "Massa-K", "--weight", "1.000", "--bad-checksum", "1"},
       kMassaKWeigh + kMassaKWeigh,
       Hex("F8 55 CE 09 00 24 E8 03 00 00 01 01 00 00 77 1B "
           "F8 55 CE 09 00 24 E8 03 00 00 01 01 00 00 88 E4")},
      {{"--protocol", "Massa-K", "--bad-checksum", "1", "--refuse"},
       kMassaKWeigh,
       Hex("F8 55 CE 01 00 F0 0F FF")},

      // "CAS": ACK to ENQ, then SOH STX, status, sign, weight, unit, BCC,
      // ETX EOT to DC1; a DC1 without the ENQ first gets nothing.
      {{"--protocol", "CAS"}, "\x05", "\x06"},
      {{"--protocol", "CAS"}, kCasAsk, "\x06\x01\x02S 12.345kg`\x03\x04"},
      {{"--protocol", "CAS"}, "\x11", ""},
      {{"--protocol", "CAS"}, "\x05X\x11", "\x06"},
      {{"--protocol", "CAS"},
       kCasAsk + "\x11",
       "\x06\x01\x02S 12.345kg`\x03\x04"},
      {{"--protocol", "CAS", "--unsettled"},
       kCasAsk,
       "\x06\x01\x02U  6.172kgu\x03\x04"},
      {{"--protocol", "cas", "--weight", "-1.5", "--unit", "g"},
       kCasAsk,
       "\x06\x01\x02S-   1.5 g3\x03\x04"},
      {{"--protocol", "CAS", "--overload"},
       kCasAsk,
       "\x06\x01\x02SF12.345kg\x06\x03\x04"},
      {{"--protocol", "CAS", "--unit", "KG"},
       kCasAsk,
       "\x06\x01\x02S 12.345KG`\x03\x04"},
      {{"--protocol", "CAS", "--weight", "2.50", "--unit", "lb"},
       kCasAsk,
       "\x06\x01\x02S   2.50lbd\x03\x04"},
      {{"--protocol", "CAS", "--refuse"}, kCasAsk, "\x15"},
      {{"--protocol", "CAS", "--busy", "2"},
       "\x05\x05" + kCasAsk,
       "\x15\x15\x06\x01\x02S 12.345kg`\x03\x04"},
      {{"--protocol", "CAS", "--bad-checksum", "1"},
       kCasAsk + kCasAsk,
       "\x06\x01\x02S 12.345kg\x9f\x03\x04"
       "\x06\x01\x02S 12.345kg`\x03\x04"},

      // "Shtrih POS2": NAK to ENQ while no reply waits; ACK to a command
      // frame, then the reply: 3A, error, status, grams, tare, LRC.
      {{"--protocol", "Shtrih POS2"}, "\x05", "\x15"},
      {{"--protocol", "Shtrih POS2"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 15 00 39 30 00 00 00 00 2C")},
      // Taken with ACK, it is gone; not taken, ENQ gets it again.
      {{"--protocol", "Shtrih POS2"},
       kPos2Weigh + "\x06\x05",
       Hex("06 02 0A 3A 00 15 00 39 30 00 00 00 00 2C 15")},
      {{"--protocol", "Shtrih POS2"},
       kPos2Weigh + "\x05",
       Hex("06 02 0A 3A 00 15 00 39 30 00 00 00 00 2C "
           "06 02 0A 3A 00 15 00 39 30 00 00 00 00 2C")},
      // NAK sends it again, up to three sends in all; then it is dropped.
      {{"--protocol", "Shtrih_POS2"},
       kPos2Weigh + "\x15\x15\x15\x05",
       Hex("06 02 0A 3A 00 15 00 39 30 00 00 00 00 2C "
           "02 0A 3A 00 15 00 39 30 00 00 00 00 2C "
           "02 0A 3A 00 15 00 39 30 00 00 00 00 2C 15")},
      {{"--protocol", "Shtrih POS2", "--mertech"},
       kPos2Weigh,
       Hex("06 02 0B 3A 00 15 00 39 30 00 00 00 00 00 2D")},
      {{"--protocol", "Shtrih POS2", "--weight", "250", "--unit", "g"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 15 00 FA 00 00 00 00 00 DF")},
      {{"--protocol", "Shtrih POS2", "--weight", "-0.500"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 15 00 0C FE FF FF 00 00 D7")},
      // Status bits: 0 fixed (settled, in range), 1 at zero, 2 channel on,
      // 3 tare, 4 stable, 6 overload, 7 measuring error, 8 underload.
      {{"--protocol", "Shtrih POS2", "--unsettled"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 04 00 1C 18 00 00 00 00 30")},
      {{"--protocol", "Shtrih POS2", "--overload"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 54 00 39 30 00 00 00 00 6D")},
      {{"--protocol", "Shtrih POS2", "--under-range", "--weight", "-0.050"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 14 01 CE FF FF FF 00 00 14")},
      {{"--protocol", "Shtrih POS2", "--measuring-error"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 95 00 39 30 00 00 00 00 AC")},
      {{"--protocol", "Shtrih POS2", "--weight", "0.000"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 17 00 00 00 00 00 00 00 27")},
      {{"--protocol", "Shtrih POS2", "--weight", "1.000", "--tare", "0.100"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 1D 00 E8 03 00 00 64 00 A2")},
      {{"--protocol", "Shtrih POS2", "--weight", "1.000", "--net"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 1D 00 E8 03 00 00 00 00 C6")},
      // NAK to a wrong LRC or a frame without a command; the command
      // error 120 to another command (zero, 30), 121 to a wrong length,
      // 122 to a wrong password. An error reply is the command and code.
      {{"--protocol", "Shtrih POS2"}, Hex("02 05 3A 30 30 33 30 C3"), "\x15"},
      {{"--protocol", "Shtrih POS2"}, Hex("02 00 00"), "\x15"},
      {{"--protocol", "Shtrih POS2"},
       Hex("02 01 30 31"),
       Hex("06 02 02 30 78 4A")},
      {{"--protocol", "Shtrih POS2"},
       Hex("02 04 3A 30 30 33 0D"),
       Hex("06 02 02 3A 79 41")},
      {{"--protocol", "Shtrih POS2"},
       Hex("02 05 3A 31 32 33 34 3B"),
       Hex("06 02 02 3A 7A 42")},
      {{"--protocol", "Shtrih POS2", "--password", "1234"},
       kPos2Weigh,
       Hex("06 02 02 3A 7A 42")},
      {{"--protocol", "Shtrih POS2", "--password", "1234"},
       Hex("02 05 3A 31 32 33 34 3B"),
       Hex("06 02 0A 3A 00 15 00 39 30 00 00 00 00 2C")},
      {{"--protocol", "Shtrih POS2", "--error", "152"},
       kPos2Weigh,
       Hex("06 02 02 3A 98 A0")},
      {{"--protocol", "Shtrih POS2", "--error", "0"},
       kPos2Weigh,
       Hex("06 02 0A 3A 00 15 00 39 30 00 00 00 00 2C")},
      {{"--protocol", "Shtrih POS2", "--refuse"},
       kPos2Weigh,
       Hex("06 02 02 3A 78 40")},
      // A stale reply (half the weight) waits for the first ENQ.
      {{"--protocol", "Shtrih POS2", "--pending-reply"},
       "\x05\x06\x05",
       Hex("06 02 0A 3A 00 15 00 1C 18 00 00 00 00 21 15")},
      {{"--protocol", "Shtrih POS2", "--bad-checksum", "1"},
       kPos2Weigh + "\x15\x06",
       Hex("06 02 0A 3A 00 15 00 39 30 00 00 00 00 D3 "
           "02 0A 3A 00 15 00 39 30 00 00 00 00 2C")},

      // Handshake bytes, errors and resends carry no reading: of the
      // phases, they do not count.
      {{"--protocol", "CAS", "--unsettled-frames", "1"},
       "\x05\x05" + kCasAsk + kCasAsk,
       "\x06\x06\x06\x01\x02U  6.172kgu\x03\x04"
       "\x06\x01\x02S 12.345kg`\x03\x04"},
      {{"--protocol", "Massa-K", "--unsettled-frames", "1"},
       Hex("F8 55 CE 01 00 20 20 00") + kMassaKWeigh + kMassaKWeigh,
       Hex("F8 55 CE 02 00 28 07 07 28 "
           "F8 55 CE 09 00 24 1C 18 00 00 01 00 00 00 11 8B "
           "F8 55 CE 09 00 24 39 30 00 00 01 01 00 00 A0 E7")},
      {{"--protocol", "Shtrih POS2", "--unsettled-frames", "1"},
       kPos2Weigh + "\x15\x06" + kPos2Weigh,
       Hex("06 02 0A 3A 00 04 00 1C 18 00 00 00 00 30 "
           "02 0A 3A 00 04 00 1C 18 00 00 00 00 30 "
           "06 02 0A 3A 00 15 00 39 30 00 00 00 00 2C")},
  };
  for (const Case& c : cases) {
    const Config config = Parse(c.arguments);
    Session session(config);
    EXPECT_EQ(Take(session, 100), "");  // silent until asked
    session.Receive(c.requests, 0);
    EXPECT_EQ(Take(session, 200), c.expected) << Joined(c.arguments);
  }
}

TEST(ScaleSimDialects, MassaKCrcOfTheMakersVectors) {
  struct Case {
    std::string body;
    std::string frame;
  };
  const Case cases[] = {
      {Hex("23"), Hex("F8 55 CE 01 00 23 23 00")},
      {Hex("24 E8 03 00 00 01 01 00 00"),
       Hex("F8 55 CE 09 00 24 E8 03 00 00 01 01 00 00 88 E4")},
      {Hex("10 00 00 00 00 01 01"),
       Hex("F8 55 CE 07 00 10 00 00 00 00 01 01 5B 05")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MassaKFrame(c.body, false), c.frame);
  }
  // A body of one byte has that byte for its CRC.
  for (int byte = 0; byte < 256; ++byte) {
    EXPECT_EQ(MassaKCrc(std::string(1, static_cast<char>(byte))), byte);
  }
}

TEST(ScaleSimDialects, BinaryRequestsAreSplitOffTheBytes) {
  struct Case {
    std::vector<std::string> arguments;
    // Bytes received, each after the last by `gapMs`.
    std::vector<std::string> pieces;
    std::uint64_t gapMs;
    std::string expected;
  };
  const std::string weight =
      Hex("F8 55 CE 09 00 24 39 30 00 00 01 01 00 00 A0 E7");
  const std::string pos2Weight =
      Hex("06 02 0A 3A 00 15 00 39 30 00 00 00 00 2C");
  const Case cases[] = {
      // Bytes before the header are dropped, a header's false start too.
      {{"--protocol", "Massa-K"}, {"\xF8\x55zz\xF8" + kMassaKWeigh}, 0, weight},
      {{"--protocol", "Massa-K"},
       {kMassaKWeigh.substr(0, 2), kMassaKWeigh.substr(2, 4),
        kMassaKWeigh.substr(6)},
       50,
       weight},
      // A frame whose next byte comes too late is dropped.
      {{"--protocol", "Massa-K"},
       {kMassaKWeigh.substr(0, 4), kMassaKWeigh.substr(4)},
       150,
       ""},
      {{"--protocol", "Massa-K"},
       {kMassaKWeigh.substr(0, 4), kMassaKWeigh},
       150,
       weight},
      // A length no request has is refused at once, and the reader looks
      // for a frame in what follows.
      {{"--protocol", "Massa-K"},
       {Hex("F8 55 CE 41 00") + kMassaKWeigh},
       0,
       Hex("F8 55 CE 01 00 F0 F0 00") + weight},
      // POS2 drops bytes that begin no request, and waits for a frame's
      // last byte for as long.
      {{"--protocol", "Shtrih POS2"},
       {Hex("00 FF 41") + kPos2Weigh.substr(0, 3), kPos2Weigh.substr(3)},
       50,
       pos2Weight},
      {{"--protocol", "Shtrih POS2"},
       {kPos2Weigh.substr(0, 3), kPos2Weigh.substr(3)},
       150,
       ""},
  };
  for (const Case& c : cases) {
    Session session(Parse(c.arguments));
    std::uint64_t at = 0;
    for (const std::string& piece : c.pieces) {
      session.Receive(piece, at);
      at += c.gapMs * 1000;
    }
    EXPECT_EQ(Take(session, 100), c.expected) << c.pieces.size();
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
      {"--protocol", "Massa-K", "--unit", "lb"},
      {"--protocol", "Massa-K", "--unit", "none"},
      {"--protocol", "Massa-K", "--under-range"},
      {"--protocol", "Massa-K", "--weight", "1.23456"},  // under 0.1 g
      {"--protocol", "Massa-K", "--weight", "12.345", "--division", "2"},
      {"--protocol", "Massa-K", "--weight", "12.34", "--division", "2",
       "--unsettled-weight", "6.175"},
      {"--protocol", "Massa-K", "--with-tare", "--tare", "0.0005"},
      {"--protocol", "Massa-K", "--weight", "3000000.000"},  // 32 bits
      {"--protocol", "Massa-K", "--division", "5"},
      {"--protocol", "Massa-K", "--error", "1G"},
      {"--protocol", "Massa-K", "--error", "100"},
      {"--protocol", "CAS", "--under-range"},
      {"--protocol", "CAS", "--unit", "none"},
      {"--protocol", "CAS", "--weight", "1234.567"},
      {"--protocol", "Shtrih POS2", "--weight", "1.2345"},
      {"--protocol", "Shtrih POS2", "--unit", "lb"},
      {"--protocol", "Shtrih POS2", "--tare", "70.000"},
      {"--protocol", "Shtrih POS2", "--tare", "-1.000"},
      {"--protocol", "Shtrih POS2", "--error", "0A"},
      {"--protocol", "Shtrih POS2", "--error", "256"},
      {"--protocol", "Shtrih POS2", "--error", "-1"},
      {"--protocol", "Shtrih POS2", "--password", "030"},
      {"--protocol", "Shtrih POS2", "--password", "00a0"},
      {"--protocol", "SICS", "--error", "1"},
      {"--error", "08"},
  };
  for (const auto& arguments : cases) {
    const ParsedArguments parsed = ParseArguments(arguments);
    EXPECT_FALSE(parsed.config.has_value()) << arguments.back();
    EXPECT_FALSE(parsed.error.empty());
  }
}

// What a refusal says, where a reading breaks more than one of a dialect's
// limits: the reasons are given in the order the table's limits are
// checked (unit, range, decimal comma, a unit needed, the dialect's own).
TEST(ScaleSimDialects, ARefusalGivesTheFirstReason) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--protocol", "Print", "--under-range", "--unit", "stone"},
       "unknown unit \"stone\" (kg, g, lb, oz or none)"},
      {{"--protocol", "XK3190", "--overload", "--decimal-comma"},
       "this dialect's frames cannot say overload or under range"},
      {{"--protocol", "ST,GS", "--under-range", "--decimal-comma"},
       "\"ST,GS\" frames cannot say under range"},
      {{"--protocol", "ST,GS", "--overload", "--decimal-comma"},
       "only \"Corvane\" and \"Print\" frames take a decimal comma"},
      {{"--protocol", "CAS", "--under-range", "--decimal-comma"},
       "only \"Corvane\" and \"Print\" frames take a decimal comma"},
      {{"--protocol", "SICS", "--unit", "none", "--decimal-comma"},
       "only \"Corvane\" and \"Print\" frames take a decimal comma"},
      {{"--protocol", "SICS", "--unit", "none"},
       "this dialect's frames need a unit"},
      {{"--protocol", "CAS", "--unit", "none", "--under-range"},
       "\"CAS\" frames need a unit"},
      {{"--protocol", "Toledo", "--unit", "oz", "--weight", "1234567"},
       "\"Toledo\" frames weigh in kg, g or lb"},
      {{"--protocol", "Toledo 8217", "--unit", "lb", "--overload"},
       "\"Toledo 8217\" replies carry no unit: they are kilograms"},
      {{"--protocol", "XK3190 reversed", "--weight", "123456789"},
       "the value does not fit the \"XK3190\" field"},
      {{"--protocol", "SICS", "--error", "1"},
       "--error is for \"Massa-K\" and \"Shtrih POS2\""},
      {{"--protocol", "Massa-K", "--error", "1G"},
       "bad hex code for --error: \"1G\""},
      {{"--protocol", "Shtrih POS2", "--error", "0A"},
       "bad code for --error: \"0A\""},
  };
  for (const auto& [arguments, error] : cases) {
    const ParsedArguments parsed = ParseArguments(arguments);
    EXPECT_FALSE(parsed.config.has_value()) << error;
    EXPECT_EQ(parsed.error, error) << Joined(arguments);
  }
}

}  // namespace
}  // namespace corvane::tools::scale_sim
