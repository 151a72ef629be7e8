// What --identify prints: the answer block, the ambiguous one, and what was
// heard at each setting with the hint that fits.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "driver/dialect.h"
#include "driver/identification.h"
#include "driver/parameter_table.h"
#include "tools/scale-probe/identify_report.h"

namespace corvane::tools::scale_probe {
namespace {

using corvane::driver::FindDialect;
using corvane::driver::IdentifySettings;
using corvane::driver::SettingEvidence;
using corvane::driver::TriedSetting;
using corvane::platform::LineSettings;
using corvane::platform::Parity;
using corvane::tools::scale_probe::ProbeTarget;

// Turns raw bytes into the lines that --identify prints. Heard feeds the bytes through the
// driver's own SettingEvidence and TriedSetting, so the verdicts are computed and not written by
// hand. OnPort3 gathers such settings into one Identification, and IdentificationLines words it as
// an answer, an ambiguous answer, or a list of what was heard with a hint. Tests that need a DTR
// flag, a polled flag or a connection set those fields on the Identification before asking for the
// lines.
SettingTried Heard(const LineSettings& line, const std::string& bytes,
                   double seconds,
                   const corvane::driver::Dialect* polled = nullptr) {
  // Given a dialect, the evidence is built for that one, as for the answers to its poll; without
  // one it is built for plain listening.
  SettingEvidence evidence =
      polled != nullptr ? SettingEvidence(*polled) : SettingEvidence();
  evidence.Add(reinterpret_cast<const unsigned char*>(bytes.data()),
               bytes.size());
  return TriedSetting(line, polled, evidence, seconds);
}

// The seconds are the total the report prints, given apart from the times of the single settings
// and not summed from them. DTR, polling and a failed open stay at their defaults here.
Identification OnPort3(std::vector<SettingTried> tried, double seconds) {
  Identification found;
  found.target = ProbeTarget::Port(3);
  found.path = "/dev/ttyUSB0";
  found.tried = std::move(tried);
  found.seconds = seconds;
  return found;
}

// Baud rate, data bits, parity and stop bits in that order, so the reports write these three as
// 9600 8N1, 4800 8N1 and 4800 7E1.
const LineSettings k9600{9600, 8, Parity::kNone, 1};
const LineSettings k4800{4800, 8, Parity::kNone, 1};
const LineSettings k4800Even{4800, 7, Parity::kEven, 1};

TEST(IdentifyReport, TheAnswerNamesSettingsDialectReadingAndParameters) {
  // The first setting hears bytes such as 0xe6, which lie above printable ASCII, and must not win.
  // The second hears three equal frames, so the answer names 4800 8N1 although it was tried later.
  const Identification found =
      OnPort3({Heard(k9600, "\xe6,+  1\x95", 0.05),
               Heard(k4800,
                     "ST,GS,+  1.234kg\r\nST,GS,+  1.234kg\r\n"
                     "ST,GS,+  1.234kg\r\n",
                     0.1)},
              1.4);
  EXPECT_EQ(IdentificationLines(found),
            (std::vector<std::string>{
                "Port 3 (/dev/ttyUSB0): 4800 8N1, dialect \"ST,GS\", reading "
                "1.234 kg settled (gross); identified in 1.4 s",
                "Set: Port 3, Speed 4800, DataBits 8, Parity \"None\", "
                "StopBits 1, Protocol \"ST,GS\""}));
}

TEST(IdentifyReport, ReadingsSayUnitSettlingRangeAndNet) {
  struct Case {
    std::string bytes;
    std::string reading;
  };
  // Each case changes one part of the frame: US makes the reading unsettled and NT makes it net,
  // OL adds the overload while the reading stays settled, and the bare third line has no marks and
  // counts as settled and gross. The blanks between sign and digits are dropped, so "-  0.617"
  // reads as -0.617.
  const std::vector<Case> cases = {
      {"US,NT,-  0.617lb\r\n", "-0.617 lb unsettled (net)"},
      {"OL,GS,+  9.999kg\r\n", "9.999 kg settled, overload (gross)"},
      {"+    250.5 g\r\n", "250.5 g settled (gross)"},
  };
  for (const Case& c : cases) {
    // Four lines: "Print" counts a line only after a line end.
    const Identification found = OnPort3(
        {Heard(k9600, c.bytes + c.bytes + c.bytes + c.bytes, 0.05)}, 0.06);
    // This has to be an ASSERT, since the next statement dereferences the pointer and takes the
    // first match.
    ASSERT_NE(IdentifiedSetting(found), nullptr) << c.bytes;
    EXPECT_EQ(MatchReadingText(IdentifiedSetting(found)->verdict.matches[0]),
              c.reading);
  }
}

TEST(IdentifyReport, TwoDialectsReadingTheSameBytesAreBothShown) {
  // The same frame reads two ways: 0012.345 is 12.345 from left to right, and 543.2100, that is
  // 543.21, from right to left. The last "=" closes the third frame. Neither dialect can be ruled
  // out by the bytes, so the report gives a Set line for each.
  const Identification found =
      OnPort3({Heard(k9600, "=0012.345=0012.345=0012.345=", 0.03)}, 0.04);
  EXPECT_EQ(IdentificationLines(found),
            (std::vector<std::string>{
                // Each line is split at the width; no comma is missing.
                // NOLINTNEXTLINE(bugprone-suspicious-missing-comma)
                "Port 3 (/dev/ttyUSB0): 9600 8N1, 2 dialects read the same "
                "bytes consistently; identified in 0.04 s",
                "  dialect \"XK3190 reversed\", reading 543.21 kg settled "
                "(gross)",
                "  dialect \"XK3190\", reading 12.345 kg settled (gross)",
                "Compare each reading with the scale's display and set the "
                "dialect whose reading it shows:",
                "Set for \"XK3190 reversed\": Port 3, Speed 9600, DataBits 8, "
                "Parity \"None\", StopBits 1, Protocol \"XK3190 reversed\"",
                "Set for \"XK3190\": Port 3, Speed 9600, DataBits 8, Parity "
                "\"None\", StopBits 1, Protocol \"XK3190\""}));
  // Alike at zero: a load tells them apart.
  const Identification zero =
      OnPort3({Heard(k9600, "=0000.000=0000.000=0000.000=", 0.03)}, 0.04);
  // Index 3 follows the headline and the two dialect lines. Zero is the same number in both
  // directions, so comparing with the display would settle nothing and the advice changes to
  // putting on a load.
  EXPECT_EQ(IdentificationLines(zero)[3],
            "They read alike now: put a load on the scale and run "
            "--identify again to tell them apart.");
}

TEST(IdentifyReport, AnswerAtA7BitSettingAndAPolledOne) {
  // The frames are the ones used at 8N1 above, so only the line setting differs, and the Set line
  // must carry DataBits 7 and Parity "Even" from it.
  const Identification seven = OnPort3(
      {Heard(k4800Even,
             "ST,GS,+  1.234kg\r\nST,GS,+  1.234kg\r\nST,GS,+  1.234kg\r\n",
             0.1)},
      0.9);
  EXPECT_EQ(IdentificationLines(seven)[1],
            "Set: Port 3, Speed 4800, DataBits 7, Parity \"Even\", StopBits "
            "1, Protocol \"ST,GS\"");

  // The same line setting is tried twice, first listening in silence and then polling, and the
  // answer must come from the polled try and name its request. The literals are split after \x02
  // because a hex escape takes every hex digit that follows, so "\x0212" would be read as one
  // character.
  const Identification polled =
      OnPort3({Heard(k9600, "", 0.05), Heard(k9600,
                                             "\x02"
                                             "12.345\r\x02"
                                             "12.345\r\x02"
                                             "12.345\r",
                                             0.2, FindDialect("Toledo 8217"))},
              2.0);
  EXPECT_EQ(IdentificationLines(polled),
            (std::vector<std::string>{
                "Port 3 (/dev/ttyUSB0): 9600 8N1, dialect \"Toledo 8217\", "
                "polled with \"W\", reading 12.345 kg settled (gross); "
                "identified in 2.0 s",
                "Set: Port 3, Speed 9600, DataBits 8, Parity \"None\", "
                "StopBits 1, Protocol \"Toledo 8217\""}));
}

TEST(IdentifyReport, AZeroReadingThatFitsA7BitSettingTooIsFlagged) {
  // Every character here has an even number of one bits: "w" is 0x77 with six, "0" is 0x30 with
  // two, "." is 0x2e with four and the line feed is 0x0a with two. An even parity bit is therefore
  // 0 and 7E1 gives the same bytes as 8N1. A load brings in digits such as "1", 0x31 with three
  // one bits, which 7E1 would send as 0xb1.
  const Identification found = OnPort3(
      {Heard(k9600, "ww0000.000\nww0000.000\nww0000.000\n", 0.04)}, 0.05);
  const std::vector<std::string> lines = IdentificationLines(found);
  // Stops the test before lines[2] is read if the note is absent.
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[2],
            "Note: a scale at 9600 7E1 would send these very bytes (its "
            "parity bit standing where the top bit is read); a load on the "
            "scale tells the two apart, so check the reading against the "
            "display.");
}

TEST(IdentifyReport, NothingIdentifiedSaysWhatEachSettingHeardAndTheHint) {
  struct Case {
    const char* what;
    std::vector<SettingTried> tried;
    // Says that the whole run also polled. It is separate from the dialect given to a single
    // Heard, and it changes both the headline and the silence hint, which suggests --poll only
    // when polling was not done.
    bool polled;
    std::vector<std::string> lines;
  };
  // The 12 is not the size of tried, which holds just two settings in each case below.
  const std::string intro =
      "Port 3 (/dev/ttyUSB0): no scale identified at 12 line settings";
  // The cases run from hearing nothing to almost identifying a scale, and the hint follows the
  // best evidence: text at 4800 outweighs the ruled-out byte at 9600. Silence everywhere drops the
  // lines for the single settings. Quoted bytes stop at 16, so the 18-byte ST,GS frame is shown
  // without its \r\n while the 16-byte SICS answer is shown whole. One reading has no second to
  // agree with, so it identifies nothing.
  const std::vector<Case> cases = {
      {"silence",
       {Heard(k9600, "", 0.05), Heard(k4800, "", 0.1)},
       false,
       {intro + ", nothing heard at any in 1.5 s",
        "Hint: no bytes at any setting: check the cable and the scale's "
        "power; a scale that sends only when asked needs --poll (which "
        "writes its requests to the port)."}},
      {"silence, polled too",
       {Heard(k9600, "", 0.05), Heard(k9600, "", 0.15, FindDialect("SICS"))},
       true,
       {intro + ", listening and polling, nothing heard at any in 1.5 s",
        "Hint: no bytes at any setting: check the cable and the scale's "
        "power."}},
      {"garbage",
       {Heard(k9600, "\x01\xb1\x02", 0.01), Heard(k4800, "", 0.1)},
       false,
       {intro + " in 1.5 s",
        "  9600 8N1: 3 bytes in 0.01 s, ruled out (byte 0xb1 above 0x7E), "
        "first \"\\x01\\xb1\\x02\"",
        "  4800 8N1: nothing in 0.10 s",
        "Hint: garbage at every setting that heard anything: check the "
        "wiring (the scale's send line to the port's receive line, and "
        "ground), or the scale runs at a speed or format not listed."}},
      {"printable text",
       {Heard(k9600, "\xb1", 0.01),
        Heard(k4800, "Hello, this is no scale\r\n", 0.1)},
       false,
       {intro + " in 1.5 s",
        "  9600 8N1: 1 byte in 0.01 s, ruled out (byte 0xb1 above 0x7E), "
        "first \"\\xb1\"",
        "  4800 8N1: 25 bytes in 0.10 s of printable text that no dialect "
        "reads, first \"Hello, this is n\"",
        "Hint: printable text that no dialect reads at 4800 8N1 (\"Hello, "
        "this is n\"): the scale speaks a dialect the driver does not know, "
        "or sends something else than its weight; see its output with "
        "--watch 3."}},
      {"too few readings",
       {Heard(k9600, "ST,GS,+  1.234kg\r\n", 0.05),
        Heard(k9600, "S S     1.2 kg\r\n", 0.3, FindDialect("SICS"))},
       true,
       {intro + ", listening and polling in 1.5 s",
        "  9600 8N1: 18 bytes in 0.05 s, 1 reading in \"ST,GS\", too few or "
        "too far apart to agree, first \"ST,GS,+  1.234kg\"",
        "  9600 8N1, polled \"SICS\" with \"SI\\r\\n\": 16 bytes in 0.30 s, "
        "1 reading in \"SICS\", too few or too far apart to agree, first "
        "\"S S     1.2 kg\\r\\n\"",
        "Hint: \"ST,GS\" readings at 9600 8N1, but too few or too far apart "
        "to agree: check that the scale sends its weight steadily, and "
        "watch its line with --watch 3."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Identification found = OnPort3(c.tried, 1.5);
    found.polled = c.polled;
    // Checked besides the text, so that a case cannot print the right lines while a setting counts
    // as identified.
    EXPECT_EQ(IdentifiedSetting(found), nullptr);
    EXPECT_EQ(IdentificationLines(found), c.lines);
  }
}

// Every name on the Set: line is one SetParameter takes, and every value
// reads back as the setting it came from.
TEST(IdentifyReport, TheSetLineSpeaksTheDriversParameters) {
  // Taken by reference because the last check compares addresses: FindDialect must return this
  // very entry, and a copy would have another address.
  for (const corvane::driver::Dialect& dialect : corvane::driver::Dialects()) {
    for (const LineSettings& line : IdentifySettings()) {
      // Port 7 stands for the target; speed, format and dialect vary with the loops, so each
      // pairing is written out and read back.
      const std::string set =
          SetParametersLine(ProbeTarget::Port(7), line, dialect);
      SCOPED_TRACE(set);
      // NAME VALUE, NAME VALUE, ...: numbers bare, texts in quotes.
      std::vector<std::pair<std::string, std::string>> pairs;
      // Reads the line from left to right, with at on the first character of the next name. A name
      // ends at the first blank, so it cannot contain one itself.
      std::size_t at = 0;
      while (at < set.size()) {
        const std::size_t space = set.find(' ', at);
        ASSERT_NE(space, std::string::npos);
        // A quoted value runs to its closing quote, as a dialect name such as "XK3190 reversed"
        // holds a blank. A bare number runs to the next comma and blank.
        const std::size_t end = set[space + 1] == '"'
                                    ? set.find('"', space + 2) + 1
                                    : set.find(", ", space + 1);
        // A bare number at the end of the line has no separator after it, so find gives npos; min
        // cuts that back to the end of the text.
        const std::size_t valueEnd = std::min(end, set.size());
        pairs.emplace_back(set.substr(at, space - at),
                           set.substr(space + 1, valueEnd - space - 1));
        ASSERT_TRUE(valueEnd == set.size() ||
                    set.compare(valueEnd, 2, ", ") == 0);
        // Steps over the separator. After the last pair this lands two past the end, which ends
        // the loop.
        at = valueEnd + 2;
      }
      // Port, Speed, DataBits, Parity, StopBits and Protocol; the checks below index them in that
      // order, so a wrong count must stop the test here.
      ASSERT_EQ(pairs.size(), 6U);
      for (const auto& [name, value] : pairs) {
        // FindParameter takes UTF-16 text. Widening character by character is enough as long as
        // the names are plain ASCII.
        const std::u16string wide(name.begin(), name.end());
        EXPECT_NE(corvane::driver::FindParameter(wide), nullptr) << name;
      }
      const auto unquoted = [](const std::string& text) {
        return text.substr(1, text.size() - 2);
      };
      EXPECT_EQ(pairs[0].second, "7");
      EXPECT_EQ(pairs[1].second, std::to_string(line.baudRate));
      EXPECT_EQ(pairs[2].second, std::to_string(line.dataBits));
      // Parity is a word and not a number, so it goes through the driver's own SetParameterValue
      // and the resulting setting is compared, not the spelling.
      corvane::driver::DriverSettings parity;
      ASSERT_TRUE(corvane::driver::SetParameterValue(
          *corvane::driver::FindParameter(u"Parity"), unquoted(pairs[3].second),
          parity));
      EXPECT_EQ(parity.line.parity, line.parity);
      EXPECT_EQ(pairs[4].second, std::to_string(line.stopBits));
      EXPECT_EQ(corvane::driver::FindDialect(unquoted(pairs[5].second)),
                &dialect);
    }
  }
}

// A scale that sent nothing until DTR was on: the answer says so and sets
// DTR.
TEST(IdentifyReport, WhatDtrOnChangedIsSaid) {
  const std::string corvane = "ww0012.345kg\nww0012.345kg\nww0012.345kg\n";
  // Three tries in order: silence at 9600 with DTR off, silence at 9600 with DTR on, then frames
  // at 4800 with DTR on. The answer therefore carries DTR "On" in its headline, in its Set line
  // and in a note that gives the reason.
  Identification found = OnPort3({Heard(k9600, "", 0.05)}, 2.9);
  found.tried.push_back(Heard(k9600, "", 0.05));
  // Heard has no argument for DTR, so the flag is set on the entry just added, before the next
  // push_back makes another one the last.
  found.tried.back().dtrOn = true;
  found.tried.push_back(Heard(k4800, corvane, 0.1));
  found.tried.back().dtrOn = true;
  EXPECT_EQ(IdentificationLines(found),
            (std::vector<std::string>{
                "Port 3 (/dev/ttyUSB0): 4800 8N1, DTR On, dialect "
                "\"Corvane\", reading 12.345 kg settled (gross); identified "
                "in 2.9 s",
                "Set: Port 3, Speed 4800, DataBits 8, Parity \"None\", "
                "StopBits 1, Protocol \"Corvane\", DTR \"On\"",
                "Note: the line stays silent unless DTR is on, so the driver "
                "must raise it: DTR \"On\"."}));
}

// Over a connection there are no line settings: the answer names the
// dialect and the Address alone.
TEST(IdentifyReport, AConnectionHasOnlyADialect) {
  // Built without OnPort3 because the target is an address and there is no device path to print.
  Identification found;
  found.target.address =
      *corvane::driver::ParseScaleAddress("scale-3.local:5001");
  // The default LineSettings only fill the argument; neither the answer nor the failure text below
  // may show a speed or format.
  found.tried = {Heard(LineSettings{},
                       "ST,GS,+  1.234kg\r\nST,GS,+  1.234kg\r\n"
                       "ST,GS,+  1.234kg\r\n",
                       0.2)};
  found.seconds = 0.21;
  EXPECT_EQ(IdentificationLines(found),
            (std::vector<std::string>{
                "scale-3.local:5001: over the connection, dialect \"ST,GS\", "
                "reading 1.234 kg settled (gross); identified in 0.21 s",
                "Set: Address \"scale-3.local:5001\", Protocol \"ST,GS\""}));
  found.tried = {Heard(LineSettings{}, "READY\r\n", 2.0)};
  EXPECT_EQ(IdentificationLines(found)[1],
            "  the connection: 7 bytes in 2.00 s of printable text that no "
            "dialect reads, first \"READY\\r\\n\"");
}

TEST(IdentifyReport, AFailedOpenIsTheDriversOwnText) {
  Identification found;
  found.target = ProbeTarget::Port(3);
  // With a failure text set, that text is the whole report: no headline, no settings and no hint
  // are added around it.
  found.openFailure = "Port 3: /dev/ttyS2 exists but could not be opened";
  EXPECT_EQ(IdentificationLines(found),
            std::vector<std::string>{*found.openFailure});
}

}  // namespace
}  // namespace corvane::tools::scale_probe
