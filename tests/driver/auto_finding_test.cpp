// What "Auto" says it found, and code 14's texts for each kind of line
// where it found no scale, from records of what each step heard.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/auto_finding.h"
#include "driver/identification.h"

namespace corvane::driver {
namespace {

using platform::LineSettings;
using platform::Parity;

// Speed, data bits, parity and stop bits; the expected texts below show this one as "9600 8N1".
const LineSettings k9600{9600, 8, Parity::kNone, 1};
const LineSettings k4800{4800, 8, Parity::kNone, 1};

// Each case fixes the whole sentence. A serial finding names its line settings, with "DTR On" only
// when that was needed; a network finding names the dialect alone, though its record still carries
// k9600.
TEST(AutoFinding, WhatWasFoundInWords) {
  const struct {
    AutoFinding found;
    // Seconds are shown to two significant digits, so 0.16 stays "0.16", 0.5 becomes "0.50" and
    // 1.44 becomes "1.4". With nullopt the text says "found before" instead of giving a time.
    std::optional<double> seconds;
    const char* text;
  } cases[] = {
      {{k4800, false, false, FindDialect("ST,GS")},
       0.16,
       "Auto: 4800 8N1, \"ST,GS\" (identified in 0.16 s)"},
      {{k4800, false, false, FindDialect("ST,GS")},
       std::nullopt,
       "Auto: 4800 8N1, \"ST,GS\" (found before)"},
      {{{2400, 7, Parity::kEven, 1}, false, true, &DefaultDialect()},
       1.44,
       "Auto: 2400 7E1, DTR On, \"Corvane\" (identified in 1.4 s)"},
      {{k9600, true, false, FindDialect("SICS")},
       0.5,
       "Auto: \"SICS\" (identified in 0.50 s)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AutoFoundText(c.found, c.seconds), c.text);
  }
}

// A step at `line` that heard `bytes`, listening or polling `polled`.
SettingTried Heard(const LineSettings& line, const std::string& bytes,
                   const char* polled = nullptr) {
  // A null `polled` makes this a listening step; the null dialect is passed on to TriedSetting as
  // well, so evidence and step agree on which kind it was.
  const Dialect* dialect = polled != nullptr ? FindDialect(polled) : nullptr;
  SettingEvidence evidence =
      dialect != nullptr ? SettingEvidence(*dialect) : SettingEvidence();
  // The bytes go in as a single piece, with their length, so a step with "" adds nothing and
  // stands for silence.
  evidence.Add(reinterpret_cast<const unsigned char*>(bytes.data()),
               bytes.size());
  return TriedSetting(line, dialect, evidence, 0.1);
}

// The same record is refilled for each check, and assigning `tried` drops the steps before it.
TEST(AutoFinding, OneDialectIsAFindingTwoAreNot) {
  IdentificationRecord record;
  record.tried = {Heard(k9600, "\xb1\xb2"),
                  Heard(k4800,
                        "ST,GS,+  1.234kg\r\nST,GS,+  1.234kg\r\n"
                        "ST,GS,+  1.234kg\r\n")};
  // The first step heard only garbage, so the finding has to come from the second, with that
  // step's line settings and not the first one's.
  const std::optional<AutoFinding> found = FindingOf(record, false);
  // Stops the test here if nothing was found, since the lines below dereference the optional.
  ASSERT_TRUE(found);
  EXPECT_EQ(found->line, k4800);
  // This compares pointers, so it holds only while FindDialect gives the same object each time for
  // a name.
  EXPECT_EQ(found->dialect, FindDialect("ST,GS"));
  EXPECT_FALSE(found->dtrOn || found->network);
  // Both XK3190 forms read these bytes: 12.345 as sent, and 543.21 when "0012.345" is reversed to
  // "543.2100". With two candidates there is no finding.
  record.tried = {Heard(k9600, "=0012.345=0012.345=0012.345=0012.345")};
  EXPECT_FALSE(FindingOf(record, false));
  record.tried = {Heard(k9600, "")};
  EXPECT_FALSE(FindingOf(record, false));
}

WeighingEvidence Port(std::int32_t port) {
  WeighingEvidence where;
  where.port = port;
  where.dialect = "Auto";
  return where;
}

IdentifyOptions Polling(bool network = false) {
  IdentifyOptions options;
  options.poll = true;
  options.network = network;
  // A network connection has one entry in place of the list of line settings to try. Otherwise the
  // default list stays, which the texts below count as 12.
  if (network) {
    options.settings = {LineSettings{}};
  }
  return options;
}

// The count of 12 comes from the options, not from the few steps recorded here. "and polled"
// appears only where a polled step was recorded, although Polling() always turns polling on.
TEST(AutoFinding, NoScaleFoundSaysWhatWasHeardAndWhatToCheck) {
  SettingTried dtrRefused = Heard(k9600, "");
  dtrRefused.dtrOn = true;
  dtrRefused.dtrRefused = true;
  // Copied after both flags are set, so it differs from dtrRefused only in that the port took DTR
  // On.
  SettingTried dtrTaken = dtrRefused;
  dtrTaken.dtrRefused = false;
  const SettingTried polled = Heard(k9600, "", "SICS");
  const struct {
    const char* what;
    std::vector<SettingTried> tried;
    // When set, the text counts the distinct settings reached: three steps at 9600, 4800 and 4800
    // give "2 of 12". It also names the Timeout in place of the elapsed time.
    bool timedOut;
    bool network;
    std::string text;
  } cases[] = {
      {"silence, DTR taken",
       {Heard(k9600, ""), Heard(k4800, ""), dtrTaken, polled},
       false,
       false,
       "Port 4 (Auto): no scale found at 12 line settings, listened to and "
       "polled, in 2.5 s; no bytes at any setting, nor with DTR On: check the "
       "cable and the scale's power"},
      {"silence, DTR not taken",
       {Heard(k9600, ""), dtrRefused},
       false,
       false,
       "Port 4 (Auto): no scale found at 12 line settings, listened to, in "
       "2.5 s; no bytes at any setting, and the port did not take DTR On: "
       "check the cable and the scale's power"},
      {"garbage",
       {Heard(k9600, "\x01\xb1\x02"), Heard(k4800, ""), polled},
       false,
       false,
       "Port 4 (Auto): no scale found at 12 line settings, listened to and "
       "polled, in 2.5 s; garbage at every setting that heard anything: "
       "check the wiring (the scale's send line to the port's receive line, "
       "and ground), or the scale runs at a speed or format not listed"},
      {"text of no dialect",
       {Heard(k9600, "\xb1"), Heard(k4800, "READY\r\nREADY\r\n")},
       false,
       false,
       "Port 4 (Auto): no scale found at 12 line settings, listened to, in "
       "2.5 s; printable text that no dialect reads at 4800 8N1 "
       "(\"READY\\r\\nREADY\\r\\n\"): the scale speaks a dialect the driver "
       "does not know, or sends something else than its weight"},
      {"too few readings",
       {Heard(k4800, "ST,GS,+  1.234kg\r\n")},
       false,
       false,
       "Port 4 (Auto): no scale found at 12 line settings, listened to, in "
       "2.5 s; \"ST,GS\" readings at 4800 8N1, but too few or too far apart "
       "to agree: check that the scale sends its weight steadily"},
      {"the timeout first",
       {Heard(k9600, ""), Heard(k4800, ""), Heard(k4800, "")},
       true,
       false,
       "Port 4 (Auto): no scale found at 2 of 12 line settings, listened to, "
       "within the Timeout of 1500 ms; no bytes at any setting: check the "
       "cable and the scale's power"},
      {"a silent connection",
       {Heard(k9600, ""), polled},
       false,
       true,
       "Port 4 (Auto): no scale found listening and polling, in 2.5 s; no "
       "bytes from the connection: check the scale's power and the device "
       "server's cable to it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    IdentificationRecord record;
    record.tried = c.tried;
    // Rounded to "2.5 s" in the texts.
    record.seconds = 2.46;
    record.timedOut = c.timedOut;
    WeighingEvidence where = Port(4);
    where.timeoutMs = 1500;
    const WeighingVerdict verdict =
        AutoFoundNoScale(where, record, Polling(c.network));
    EXPECT_EQ(verdict.fault, WeighingFault::kAutoFoundNoScale);
    // The whole text is compared, so any change of wording in the driver must be made in the table
    // too.
    EXPECT_EQ(verdict.text, c.text);
  }
}

// The two weights let the user tell the forms apart by the scale's display. Over a network the
// same record gives the same advice without "at 9600 8N1".
TEST(AutoFinding, TwoDialectsReadingTheSameBytesAreBothNamed) {
  IdentificationRecord record;
  record.tried = {Heard(k9600, "=0012.345=0012.345=0012.345=0012.345")};
  EXPECT_EQ(AutoFoundNoScale(Port(3), record, Polling()).text,
            "Port 3 (Auto): \"XK3190 reversed\" and \"XK3190\" read the same "
            "bytes at 9600 8N1 (543.21 kg and 12.345 kg): set Protocol to the "
            "one whose reading the scale's display shows");
  EXPECT_EQ(AutoFoundNoScale(Port(3), record, Polling(true)).text,
            "Port 3 (Auto): \"XK3190 reversed\" and \"XK3190\" read the same "
            "bytes (543.21 kg and 12.345 kg): set Protocol to the one whose "
            "reading the scale's display shows");
}

}  // namespace
}  // namespace corvane::driver
