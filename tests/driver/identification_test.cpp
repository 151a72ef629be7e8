// The identification rules on byte strings captured at one line setting
// each: what a reader at that setting decodes from a scale at the same or
// another one (the bytes of near misses come from the simulator's bit
// model of the line).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "driver/dialect.h"
#include "driver/dialects/massa_k.h"
#include "driver/identification.h"
#include "driver/identification_texts.h"

namespace corvane::driver {
namespace {

using corvane::platform::LineErrorCounts;
using corvane::platform::LineSettings;
using corvane::platform::Parity;

std::string Repeat(const std::string& frame, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += frame;
  }
  return out;
}

// Feeds `bytes` in pieces of `piece` bytes, as reads deliver them.
void FeedInPieces(SettingEvidence& evidence, const std::string& bytes,
                  std::size_t piece) {
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const std::string part = bytes.substr(at, piece);
    evidence.Add(reinterpret_cast<const unsigned char*>(part.data()),
                 part.size());
  }
}

std::vector<std::string> MatchedNames(const SettingVerdict& verdict) {
  std::vector<std::string> names;
  for (const DialectMatch& match : verdict.matches) {
    names.emplace_back(match.dialect->name);
  }
  return names;
}

struct HeardCase {
  const char* what;
  std::string bytes;
  SettingHeard heard;
  std::vector<std::string> dialects;  // kIdentified: the matches
  std::string reason;                 // kRuledOut: the reason
};

const std::string kCorvane = "ww0012.345kg\n";
const std::string kStGs = "ST,GS,+  1.234kg\r\n";

TEST(IdentifySetting, CapturedBytesGiveTheVerdictWhateverTheReadSizes) {
  const std::vector<HeardCase> cases = {
      // The right setting.
      {"Corvane frames",
       Repeat(kCorvane, 3),
       SettingHeard::kIdentified,
       {"Corvane"},
       ""},
      {"ST,GS lines, the first cut by the start of the listen",
       "kg\r\n" + Repeat(kStGs, 3),
       SettingHeard::kIdentified,
       {"ST,GS"},
       ""},
      // Frames padded to 24 bytes, the listen begun just after a frame's
      // start: the tail and a whole frame come before the first reading.
      {"Corvane frames padded, the first cut by the start of the listen",
       "w0012.345kg        \r\n" + Repeat("ww0012.345kg        \r\n", 4),
       SettingHeard::kIdentified,
       {"Corvane"},
       ""},
      {"Toledo frames",
       Repeat("\x02%0 012345000000\r", 4),
       SettingHeard::kIdentified,
       {"Toledo"},
       ""},
      // A line counts from its start: the first one heard, without the line
      // end before it, may be a tail.
      {"Print lines",
       Repeat("+    12.345 kg\r\n", 4),
       SettingHeard::kIdentified,
       {"Print"},
       ""},
      {"XK3190 frames read both ways",
       Repeat("=0012.345", 4),
       SettingHeard::kIdentified,
       {"XK3190 reversed", "XK3190"},
       ""},
      // Near misses, as the line model decodes them.
      {"ST,GS at 19200 read at 9600",
       std::string("\x00"
                   "B\x19\x08\x95)N\x8c/w\x0e\x08N\n",
                   14) +
           Repeat(std::string("N\x8c/w\x0e\x08N\n", 8), 4),
       SettingHeard::kRuledOut,
       {},
       "byte 0x95 above 0x7E"},
      {"Corvane at 7E1 read at 8N1",
       Repeat("ww00\xb1\xb2.3\xb4"
              "5\xeb\xe7\n",
              3),
       SettingHeard::kRuledOut,
       {},
       "byte 0xb1 above 0x7E"},
      {"ST,GS at 7E1 read at 8N1",
       Repeat("S\xd4\xac"
              "GS\xac+\xa0\xa0\xb1.\xb2"
              "3\xb4\xeb\xe7\x8d\n",
              2),
       SettingHeard::kRuledOut,
       {},
       "byte 0xd4 above 0x7E"},
      {"Corvane at 9600 read at 19200",
       Repeat(
           std::string("~\xe6~\x00\x18\xe0\x98\xe0\x18x\x86\x86\x1e\x18", 14),
           3),
       SettingHeard::kRuledOut,
       {},
       "byte 0xe6 above 0x7E"},
      {"Print at 19200 read at 2400: printable, but no dialect",
       "(1(8B8B8B8B8B8B8",
       SettingHeard::kText,
       {},
       ""},
      // What no scale sends.
      {"silence", "", SettingHeard::kNothing, {}, ""},
      {"control bytes",
       Repeat(std::string("\x01\x00\x1b\x06", 4), 8),
       SettingHeard::kRuledOut,
       {},
       "mostly unprintable"},
      {"text in no dialect",
       Repeat("READY\r\n", 6),
       SettingHeard::kText,
       {},
       ""},
      {"two frames only",
       Repeat(kCorvane, 2),
       SettingHeard::kFewReadings,
       {},
       ""},
      {"frames too far apart",
       Repeat(kCorvane + std::string(40, 'x'), 4),
       SettingHeard::kFewReadings,
       {},
       ""},
  };
  for (const HeardCase& c : cases) {
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.what) + ", pieces of " +
                   std::to_string(piece));
      SettingEvidence evidence;
      FeedInPieces(evidence, c.bytes, piece);
      const SettingVerdict verdict = evidence.Verdict();
      EXPECT_EQ(verdict.heard, c.heard);
      EXPECT_EQ(MatchedNames(verdict), c.dialects);
      EXPECT_EQ(verdict.reason, c.reason);
      EXPECT_EQ(evidence.Bytes(), c.bytes.size());
    }
  }
}

TEST(IdentifySetting, TheMatchesCarryTheirReadings) {
  SettingEvidence evidence;
  FeedInPieces(evidence, Repeat("=0012.345", 4), 9);
  const SettingVerdict verdict = evidence.Verdict();
  ASSERT_EQ(verdict.matches.size(), 2U);
  EXPECT_EQ(verdict.matches[0].dialect->name, "XK3190 reversed");
  EXPECT_EQ(verdict.matches[1].dialect->name, "XK3190");
  const Reading& reversed = ShownReading(verdict.matches[0]);
  const Reading& plain = ShownReading(verdict.matches[1]);
  EXPECT_DOUBLE_EQ(reversed.value, 543.21);
  EXPECT_DOUBLE_EQ(plain.value, 12.345);
  EXPECT_TRUE(reversed.settled && plain.settled);
  EXPECT_FALSE(reversed.net || plain.net);
}

TEST(IdentifySetting, TwoFramesShortOfAgreementNameTheNearestDialect) {
  SettingEvidence evidence;
  FeedInPieces(evidence, Repeat(kStGs, 2), 7);
  const SettingVerdict verdict = evidence.Verdict();
  EXPECT_EQ(verdict.heard, SettingHeard::kFewReadings);
  ASSERT_NE(verdict.nearest, nullptr);
  EXPECT_EQ(verdict.nearest->name, "ST,GS");
  EXPECT_EQ(verdict.nearestReadings, 2U);
}

TEST(IdentifySetting, CountedFramingOrParityErrorsRuleTheSettingOut) {
  for (const LineErrorCounts& errors :
       {LineErrorCounts{1, 0, 0, 0}, LineErrorCounts{0, 2, 0, 0}}) {
    SettingEvidence evidence;
    FeedInPieces(evidence, Repeat(kCorvane, 4), 13);
    evidence.SetLineErrors(errors);
    EXPECT_EQ(evidence.Verdict().heard, SettingHeard::kRuledOut);
  }
  // Overruns and breaks say nothing about the setting.
  SettingEvidence evidence;
  FeedInPieces(evidence, Repeat(kCorvane, 4), 13);
  evidence.SetLineErrors(LineErrorCounts{0, 0, 3, 1});
  EXPECT_EQ(evidence.Verdict().heard, SettingHeard::kIdentified);
}

TEST(IdentifySetting, SettlesOnceMoreBytesCannotChangeTheVerdict) {
  struct Case {
    std::string bytes;
    bool settled;
    // Counted as the bytes came, where the port counts them.
    std::optional<LineErrorCounts> errors = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"", false},
      {Repeat(kCorvane, 2), false},
      {Repeat(kCorvane, 3), true},
      {"w\x95", true},  // a byte above 0x7E
      // The first byte alone may be a character that was on its way when
      // the setting changed.
      {"\x95", false},
      {"\x95" + Repeat(kCorvane, 3), true},
      {"READY\r\n", false},            // text may yet turn into frames
      // Too long for any frame's tail, a gap and a frame.
      {Repeat("READY\r\n", 11), true},
      // The two XK3190 forms complete each frame together.
      {Repeat("=0012.345", 3) + "=", true},
      // Framing or parity errors end the listen at the first byte; overruns
      // and breaks say nothing of the setting.
      {"w", true, LineErrorCounts{1, 0, 0, 0}},
      {"w", true, LineErrorCounts{0, 1, 0, 0}},
      {"w", false, LineErrorCounts{0, 0, 2, 1}},
      {"\x01\x02\x03", false},  // unprintable, but not yet for good
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SettingEvidence evidence;
    FeedInPieces(evidence, c.bytes, 3);
    evidence.SetLineErrors(c.errors);
    EXPECT_EQ(evidence.Settled(), c.settled);
    EXPECT_EQ(evidence.RuledOutForGood(),
              c.settled && evidence.Verdict().heard == SettingHeard::kRuledOut);
  }
}

// A first byte above 0x7E, a character caught mid-way by the change of
// setting, does not spoil a right setting's stream; alone, or with no
// dialect reading what follows, it still rules the setting out.
TEST(IdentifySetting, AGarbledFirstByteAloneRulesNothingOut) {
  const struct {
    std::string bytes;
    SettingHeard heard;
  } cases[] = {
      {"\xfc" + Repeat(kCorvane, 3), SettingHeard::kIdentified},
      {"\xfc", SettingHeard::kRuledOut},
      {"\xfcREADY\r\n", SettingHeard::kRuledOut},
      {"w\xfc" + Repeat(kCorvane, 3), SettingHeard::kRuledOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    SettingEvidence evidence;
    FeedInPieces(evidence, c.bytes, 5);
    EXPECT_EQ(evidence.Verdict().heard, c.heard);
  }
}

// Binary replies whose checksums fail came at a wrong setting: the poll
// there ends at once, whatever more might come. One alone may be the tail
// of a reply caught by the change of setting: the poll goes on, though the
// setting is ruled out unless what follows reads.
TEST(IdentifySetting, ABinaryReplyWithAFailedChecksumRulesTheSettingOut) {
  const corvane::driver::Dialect& massaK = *FindDialect("Massa-K");
  const std::string reply = corvane::driver::dialects::MassaKFrame(
      0x24, std::string("\xe8\x03\x00\x00\x01\x01\x00\x00", 8));
  SettingEvidence good(massaK);
  FeedInPieces(good, reply, 5);
  EXPECT_EQ(good.Verdict().heard, SettingHeard::kIdentified);
  EXPECT_FALSE(good.RuledOutForGood());

  std::string broken = reply;
  broken.back() = static_cast<char>(broken.back() ^ 0x01);
  SettingEvidence evidence(massaK);
  FeedInPieces(evidence, broken, 5);
  const SettingVerdict verdict = evidence.Verdict();
  EXPECT_EQ(verdict.heard, SettingHeard::kRuledOut);
  EXPECT_EQ(verdict.reason, "a reply's checksum failed");
  EXPECT_FALSE(evidence.RuledOutForGood());
  FeedInPieces(evidence, broken, 5);
  EXPECT_TRUE(evidence.RuledOutForGood());
  EXPECT_TRUE(evidence.Settled());
}

TEST(IdentifySetting, PolledRepliesAreReadInTheirDialectOnly) {
  const corvane::driver::Dialect& sics = *FindDialect("SICS");
  SettingEvidence evidence(sics);
  FeedInPieces(evidence, Repeat("S S     12.345 kg\r\n", 3), 19);
  const SettingVerdict verdict = evidence.Verdict();
  EXPECT_EQ(MatchedNames(verdict), std::vector<std::string>{"SICS"});
  EXPECT_TRUE(evidence.ReadWeight());

  // Command errors read consistently, but give no weight.
  SettingEvidence refused(sics);
  FeedInPieces(refused, Repeat("ES\r\n", 3), 4);
  EXPECT_EQ(refused.Verdict().heard, SettingHeard::kIdentified);
  EXPECT_FALSE(refused.ReadWeight());
}

// A 7E1 scale whose every byte has its parity bit 0 sends what an 8N1
// scale sends: only a load tells them apart.
TEST(IdentifySetting, BytesThatFitA7BitSettingAsWellSaySo) {
  const LineSettings at9600{9600, 8, Parity::kNone, 1};
  struct Case {
    std::string bytes;
    std::vector<std::string> same;
  };
  const std::vector<Case> cases = {
      {Repeat("ww0000.000\n", 3), {"9600 7E1"}},
      {Repeat(kCorvane, 3), {}},  // 'k' has an odd number of 1 bits
      {Repeat("ww0012.345\n", 3), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SettingEvidence evidence;
    FeedInPieces(evidence, c.bytes, 4);
    std::vector<std::string> same;
    for (const LineSettings& line : SameBytesSettings(at9600, evidence)) {
      same.push_back(ShortLineText(line));
    }
    EXPECT_EQ(same, c.same);
  }
  // 7-bit settings are not asked about, nor speeds without a 7-bit choice.
  SettingEvidence evidence;
  FeedInPieces(evidence, Repeat("ww0000.000\n", 3), 4);
  EXPECT_TRUE(SameBytesSettings({9600, 7, Parity::kEven, 1}, evidence).empty());
  EXPECT_TRUE(
      SameBytesSettings({19200, 8, Parity::kNone, 1}, evidence).empty());
}

TEST(IdentifySettings, ListedInOrderAndListenedToForTwoLongestFrames) {
  std::vector<std::string> names;
  for (const LineSettings& line : IdentifySettings()) {
    names.push_back(ShortLineText(line));
    EXPECT_TRUE(corvane::platform::IsSupported(line));
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "9600 8N1", "4800 8N1", "19200 8N1", "2400 8N1",
                       "9600 7E1", "4800 7E1", "2400 7E1", "9600 7O1",
                       "1200 8N1", "38400 8N1", "57600 8N1", "115200 8N1"}));
  // "Print" lines of 24 bytes are the longest a continuous dialect sends:
  // two take 48 bytes of 10 bits.
  EXPECT_DOUBLE_EQ(ListenSeconds({9600, 8, Parity::kNone, 1}), 0.05);
  EXPECT_DOUBLE_EQ(ListenSeconds({1200, 8, Parity::kNone, 1}), 0.4);
  EXPECT_DOUBLE_EQ(ListenSeconds({9600, 7, Parity::kEven, 1}), 0.05);
  EXPECT_DOUBLE_EQ(ListenSeconds({115200, 8, Parity::kNone, 1}),
                   kShortestListenSeconds);
  EXPECT_GT(ReplySeconds(*FindDialect("SICS"), {1200, 8, Parity::kNone, 1}),
            ReplySeconds(*FindDialect("SICS"), {9600, 8, Parity::kNone, 1}));
}

}  // namespace
}  // namespace corvane::driver
