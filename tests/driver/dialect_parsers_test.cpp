// Every dialect parser on a table of byte streams: the readings and the
// garbled frames each stream gives by the dialect's exact grammar, the same
// whatever the stream's split into reads, and a parser that finds its
// frames again after garbage.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dialect.h"
#include "tests/driver/reading_words.h"

namespace corvane::driver {
namespace {

struct StreamCase {
  const char* dialect;
  std::string bytes;
  std::vector<Reading> readings;
  std::size_t garbled = 0;
  // Whether the line is quiet before the first byte and after the last.
  bool quiet = false;
};

// Toledo continuous output: STX, status A, B, C, weight, tare, CR, and the
// checksum that makes the seven-bit sum of it all 0.
std::string Toledo(char a, char b, char c, const std::string& weight,
                   const std::string& tare = "000000") {
  std::string frame = std::string("\x02") + a + b + c + weight + tare + "\r";
  unsigned sum = 0;
  for (const char byte : frame) {
    sum += static_cast<unsigned char>(byte);
  }
  return frame + static_cast<char>((0U - sum) & 0x7F);
}

// The same frame without its checksum: the next frame's STX follows.
std::string ToledoUnchecked(char a, char b, char c, const std::string& weight) {
  return std::string("\x02") + a + b + c + weight + "000000\r";
}

std::vector<StreamCase> Cases() {
  const std::string checked = Toledo('%', '0', ' ', "012345");
  std::string wrongDigit = checked;
  wrongDigit[8] ^= 0x01;  // "012345" becomes "012245", the checksum stays
  return {
      // The driver's own frames, anywhere in the stream.
      {"Corvane",
       "xxww0012.345kg\r\nwn-001.500lb\r\nww00015.000kg\r\nwt0012,345 g\r\n",
       {Weight(12.345, kKg, "0012.345"), Weight(-1.5, kLb, "-001.500"),
        Weight(15.0, kKg, "00015.000"), Weight(12.345, kG, "0012,345")}},
      {"Corvane", "ww0012.345ww0003.000", {Weight(12.345, kKg, "0012.345")}},
      {"Corvane",
       "ww00\xb1\xb2.3\xb4"
       "5\r\nww0012.345\r\n",
       {Weight(12.345, kKg, "0012.345")},
       1},
      {"Corvane",
       "ww00003.25kg\r\nww000001.5kg\r\nww.1234567kg\r\n",
       {Weight(3.25, kKg, "00003.25"), Weight(1.5, kKg, "000001.5"),
        Weight(0.1234567, kKg, ".1234567")}},
      // A leftover joined to a fresh stream reads as nothing; the fresh
      // frame after it does.
      {"Corvane", "ww001ww0012.345kg\r\n", {Weight(12.345, kKg, "0012.345")}},
      {"Corvane", "ww0012.345 pcs\r\nww0012.3.5\r\nwwABCDEFGH\r\n", {}},

      {"ST,GS", "ST,GS,+  1.234kg\r\n", {Weight(1.234, kKg, "+  1.234")}},
      {"ST,GS",
       "ST,NT,-0001.234kg\r\n",
       {Net(Weight(-1.234, kKg, "-0001.234"))}},
      {"ST,GS",
       "US,GS,+  1.234kg\r\nST,GS+ 123.45 G\nST,GS,+  2.500LB\r\n",
       {Unsettled(Weight(1.234, kKg, "+  1.234")),
        Weight(123.45, kG, "+ 123.45"), Weight(2.5, kLb, "+  2.500")}},
      {"ST,GS", "ST,GS,   0.750oz\r\n", {Weight(0.75, kOz, "0.750")}},
      {"ST,GS",
       "OL,GS,+999.999kg\r\nOL,GS,        kg\r\n",
       {InRange(Weight(999.999, kKg, "+999.999"), ScaleRange::kOverload),
        InRange(Status("        kg"), ScaleRange::kOverload)}},
      // The CAS form with a device id and a lamp byte (bit 6: stable).
      {"ST,GS",
       "ST,GS,1\xc0,000013.5 kg\r\nST,GS,\x0c\x80,000013.5 kg\r\n",
       {Weight(13.5, kKg, "000013.5"),
        Unsettled(Weight(13.5, kKg, "000013.5"))}},
      {"ST,GS", "ST,TR,+  0.500kg\r\nST,GS,+  1.234pcs\r\nhello\r\n", {}},
      {"ST,GS", "xxST,GS,+  1.234kg\r\nST,GS,+  1.234kg x\r\n", {}},
      {"ST,GS", "ST,GS,+  1.\xb2\x33\x34kg\r\n", {}, 1},

      {"Toledo", checked, {Checked(Weight(12.345, kKg, "12.345"))}},
      {"Toledo",
       Toledo('%', '2', ' ', "  1234") + Toledo('%', '1', ' ', "001234"),
       {Checked(Weight(-1.234, kKg, "-1.234")),
        Checked(Net(Weight(1.234, kKg, "1.234")))}},
      {"Toledo",
       Toledo('%', '8', ' ', "001234") + Toledo('$', ' ', ' ', "001234"),
       {Checked(Unsettled(Weight(1.234, kKg, "1.234"))),
        Checked(Weight(12.34, kLb, "12.34"))}},
      {"Toledo",
       Toledo('"', '0', '!', "001234") + Toledo(' ', '0', ' ', "000012") +
           Toledo('!', '0', ' ', "000012") + Toledo('\'', '0', ' ', "012345"),
       {Checked(Weight(1234.0, kG, "1234")),
        Checked(Weight(1200.0, kKg, "1200")),
        Checked(Weight(120.0, kKg, "120")),
        Checked(Weight(0.12345, kKg, "0.12345"))}},
      // The first frame's checksum is STX, which also starts the next
      // frame: it is read as a frame without one.
      {"Toledo",
       Toledo('%', '4', ' ', "999999") + Toledo('%', '6', ' ', "000100"),
       {InRange(Weight(999.999, kKg, "999.999"), ScaleRange::kOverload),
        Checked(
            InRange(Weight(-0.1, kKg, "-0.100"), ScaleRange::kUnderRange))}},

      // Frames without a checksum: each is read when the next one's STX
      // comes, or once the line is quiet.
      {"Toledo",
       ToledoUnchecked('%', '0', ' ', "001234") +
           ToledoUnchecked('%', '0', ' ', "002000"),
       {Weight(1.234, kKg, "1.234"), Weight(2.0, kKg, "2.000")},
       0,
       true},
      // A unit code other than 0 and 1 is no weight; blanks stand for zeros
      // only before the first digit; a wrong checksum is a garbled frame.
      {"Toledo",
       Toledo('%', '0', '"', "001234") + Toledo('%', '0', ' ', " 1234 ") +
           Toledo('%', '0', ' ', "00 234"),
       {}},
      {"Toledo",
       wrongDigit + checked,
       {Checked(Weight(12.345, kKg, "12.345"))},
       1},
      {"Toledo",
       "\x82%0 001234000000\x8d" + Toledo('%', '0', ' ', "0012\xb3\x34"),
       {},
       2},

      {"XK3190 reversed",
       "=000.3000=00.1000-=",
       {Weight(3.0, kKg, "0003.000"), Weight(-1.0, kKg, "-0001.00")}},
      {"XK3190 reversed",
       "=00.10=000.3000=00\xb1.3000=",
       {Weight(3.0, kKg, "0003.000")},
       1},
      {"XK3190",
       "=0003.000=-0001.00=",
       {Weight(3.0, kKg, "0003.000"), Weight(-1.0, kKg, "-0001.00")}},
      {"XK3190", "=00x3.000=0003.000=", {Weight(3.0, kKg, "0003.000")}},
      // Nine characters between two marks are no frame, in either form.
      {"XK3190", "=00012.345=00012.345=", {}},
      {"XK3190 reversed", "=543.21001=543.21001=", {}},

      {"Print",
       "\n+    12.345 kg\r\n   12.34 g ?\n-0.0082 g\r",
       {Weight(12.345, kKg, "+    12.345"),
        Unsettled(Weight(12.34, kG, "12.34")), Weight(-0.0082, kG, "-0.0082")}},
      {"Print",
       "\rNet weight:\r\nN  12,5 LB\n  5 pcs\n   7.5\n2026-12-25 10:00\n  1.5 "
       "Oz\n 3 ?\n",
       {Net(Weight(12.5, kLb, "12,5")), Weight(7.5, kKg, "7.5"),
        Weight(1.5, kOz, "1.5"), Unsettled(Weight(3.0, kKg, "3"))}},
      // Labels: gross, net, and a tare line that is no reading.
      {"Print",
       "\nG 5.000 kg\r\nT 1.000 kg\r\nN 4.000 kg\r\nGross: 5.000 kg\r\n"
       "NET  4.000 kg S\r\nTare     0.500 kg\r\nPT 0.5 kg\r\n",
       {Weight(5.0, kKg, "5.000"), Net(Weight(4.0, kKg, "4.000")),
        Weight(5.0, kKg, "5.000"), Net(Weight(4.0, kKg, "4.000"))}},
      // A word the grammar does not know makes no reading: another
      // protocol's headers, an item, a word after the unit.
      {"Print",
       "\nUS,GS,+ 12.345kg\r\nOL,GS,+ 99.999kg\r\nS D     12.345 kg\r\n"
       "Item 3 kg 1.500 kg\r\n12.345 kg net\r\n",
       {}},
      {"Print", "\n  12.\xb3\x34 kg\r\n", {}, 1},
      // A port opened part-way through a line sees its tail first, and a
      // line too long to keep leaves one: neither is a reading.
      {"Print",
       "2.345 kg\r\n+    12.345 kg\r\n",
       {Weight(12.345, kKg, "+    12.345")}},
      {"Print",
       "\n" + std::string(128, 'x') + "5 kg\r\n+ 1 kg\n",
       {Weight(1.0, kKg, "+ 1")}},
      // After quiet on a line that sent nothing yet, the first line counts
      // from its start: a balance that prints one line per press.
      {"Print",
       "+    12.345 kg\r\n",
       {Weight(12.345, kKg, "+    12.345")},
       0,
       true},

      {"Toledo 8217",
       "\x02"
       "012.345\r\x02?\x01\r\x02?\x02\r\x02?\x04\r",
       {Weight(12.345, kKg, "012.345"), Unsettled(Status("?\x01")),
        InRange(Status("?\x02"), ScaleRange::kOverload),
        InRange(Status("?\x04"), ScaleRange::kUnderRange)}},
      {"Toledo 8217",
       "\x02?\x40\r\x02?\x20\r\x02?\x0d\r",
       {Refused("?\x40"), Net(Status("?\x20")),
        InRange(Unsettled(Status("?\x0d")), ScaleRange::kUnderRange)}},
      // Only digits and one point: a Toledo continuous frame is no reply.
      {"Toledo 8217",
       "\x02+  027216000000\r\x02 12.345\r\x02"
       "12.3.4\r\x02"
       "12345678\r",
       {}},
      {"Toledo 8217",
       "\x82"
       "012.345\r\x02"
       "00\xb1\x32.345\r",
       {},
       2},

      {"SICS",
       "S S     12.345 g\r\nS D    -1.234 kg\r\n",
       {Weight(12.345, kG, "12.345"),
        Unsettled(Weight(-1.234, kKg, "-1.234"))}},
      {"SICS",
       "S I\r\nS +\r\nS -\r\nES\r\nET\r\nEL\r\nS S   12.3 mg\r\n",
       {Busy("S I"), InRange(Status("S +"), ScaleRange::kOverload),
        InRange(Status("S -"), ScaleRange::kUnderRange), Refused("ES"),
        Refused("ET"), Refused("EL")}},
      {"SICS", "S S    1\xb2.345 g\r\n", {}, 1},
  };
}

std::unique_ptr<DialectParser> ParserFor(const char* name) {
  const Dialect* dialect = FindDialect(name);
  EXPECT_NE(dialect, nullptr) << name;
  return dialect != nullptr ? dialect->makeParser() : nullptr;
}

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// Feeds `bytes` in pieces that end at each of `ends`, with quiet around
// them when the case says so.
std::vector<Reading> ReadPieces(const StreamCase& c,
                                const std::vector<std::size_t>& ends,
                                std::size_t* garbled = nullptr) {
  const std::unique_ptr<DialectParser> parser = ParserFor(c.dialect);
  std::vector<Reading> readings;
  if (c.quiet) {
    parser->Quiet(readings);
  }
  std::size_t from = 0;
  for (const std::size_t end : ends) {
    parser->Feed(Bytes(c.bytes) + from, end - from, readings);
    from = end;
  }
  if (c.quiet) {
    parser->Quiet(readings);
  }
  if (garbled != nullptr) {
    *garbled = parser->GarbledFrames();
  }
  return readings;
}

TEST(DialectParsers, Table) {
  for (const StreamCase& c : Cases()) {
    SCOPED_TRACE(std::string(c.dialect) + ": " +
                 ::testing::PrintToString(c.bytes));
    std::size_t garbled = 0;
    EXPECT_EQ(Described(ReadPieces(c, {c.bytes.size()}, &garbled)),
              Described(c.readings));
    EXPECT_EQ(garbled, c.garbled);
  }
}

// Fed in two pieces at every split point, or byte by byte, each stream
// gives what it gives whole.
TEST(DialectParsers, SplitAnywhere) {
  for (const StreamCase& c : Cases()) {
    SCOPED_TRACE(std::string(c.dialect) + ": " +
                 ::testing::PrintToString(c.bytes));
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      std::size_t garbled = 0;
      EXPECT_EQ(Described(ReadPieces(c, {split, c.bytes.size()}, &garbled)),
                Described(c.readings))
          << "split " << split;
      EXPECT_EQ(garbled, c.garbled) << "split " << split;
    }
    std::vector<std::size_t> each;
    for (std::size_t i = 1; i <= c.bytes.size(); ++i) {
      each.push_back(i);
    }
    EXPECT_EQ(Described(ReadPieces(c, each)), Described(c.readings))
        << "byte by byte";
  }
}

// Without the quiet, the Toledo frames that lack a checksum wait for what
// follows, and the print line without a line end before it is a tail.
TEST(DialectParsers, QuietIsWhatCompletesTheLastFrame) {
  std::vector<Reading> readings;
  const std::unique_ptr<DialectParser> toledo = ParserFor("Toledo");
  const std::string frame = ToledoUnchecked('%', '0', ' ', "001234");
  toledo->Feed(Bytes(frame), frame.size(), readings);
  EXPECT_TRUE(readings.empty());
  toledo->Quiet(readings);
  EXPECT_EQ(Described(readings), Described({Weight(1.234, kKg, "1.234")}));

  readings.clear();
  const std::unique_ptr<DialectParser> print = ParserFor("Print");
  const std::string line = "+    12.345 kg\r\n";
  print->Feed(Bytes(line), 1, readings);
  print->Quiet(readings);  // quiet after a byte came: still a tail
  print->Feed(Bytes(line) + 1, line.size() - 1, readings);
  EXPECT_TRUE(readings.empty());
}

// A port opens anywhere in the stream, so a parser's first bytes may be
// the tail of a frame: whatever tail comes first, every reading is the
// scale's own.
TEST(DialectParsers, NoTailOfAFrameReadsAsAnotherWeight) {
  const struct {
    const char* dialect;
    std::string frame;
    double value;
  } frames[] = {
      {"Corvane", "ww0012.345kg\n", 12.345},
      {"ST,GS", "ST,GS,+ 12.345kg\r\n", 12.345},
      {"Toledo", Toledo('%', '0', ' ', "012345"), 12.345},
      {"Toledo", ToledoUnchecked('%', '0', ' ', "012345"), 12.345},
      {"XK3190 reversed", "=543.2100", 12.345},
      {"XK3190", "=0012.345", 12.345},
      {"Print", "+    12.345 kg\r\n", 12.345},
      {"Toledo 8217",
       "\x02"
       "12.345\r",
       12.345},
      {"SICS", "S S     12.345 kg\r\n", 12.345},
  };
  for (const auto& f : frames) {
    SCOPED_TRACE(f.dialect);
    const std::string whole = f.frame + f.frame + f.frame;
    for (std::size_t from = 0; from < f.frame.size(); ++from) {
      const std::string stream = whole.substr(from);
      const std::unique_ptr<DialectParser> parser = ParserFor(f.dialect);
      ASSERT_NE(parser, nullptr);
      std::vector<Reading> readings;
      parser->Feed(Bytes(stream), stream.size(), readings);
      EXPECT_GE(readings.size(), 1U) << "from " << from;
      for (const Reading& r : readings) {
        EXPECT_DOUBLE_EQ(r.value, f.value)
            << "from " << from << ": " << Describe(r);
      }
    }
  }
}

// After a long run of line noise (high bytes, controls, stray digits and
// frame starts, no line end) every parser reads the frames that follow.
TEST(DialectParsers, FindTheirFramesAfterGarbage) {
  std::string garbage;
  std::uint32_t state = 12345;
  for (int i = 0; i < 3000; ++i) {
    state = state * 1103515245U + 12345U;
    const auto byte = static_cast<unsigned char>(state >> 16);
    if (byte != '\r' && byte != '\n') {
      garbage.push_back(static_cast<char>(byte));
    }
  }
  const struct {
    const char* dialect;
    std::string frame;
    Reading reading;
  } cases[] = {
      {"Corvane", "ww0012.345kg\r\n", Weight(12.345, kKg, "0012.345")},
      {"ST,GS", "ST,GS,+  1.234kg\r\n", Weight(1.234, kKg, "+  1.234")},
      {"Toledo", Toledo('%', '0', ' ', "001234"),
       Checked(Weight(1.234, kKg, "1.234"))},
      {"XK3190 reversed", "=000.3000", Weight(3.0, kKg, "0003.000")},
      {"XK3190", "=0003.000", Weight(3.0, kKg, "0003.000")},
      {"Print", "+    12.345 kg\r\n", Weight(12.345, kKg, "+    12.345")},
      {"Toledo 8217",
       "\x02"
       "012.345\r",
       Weight(12.345, kKg, "012.345")},
      {"SICS", "S S     12.345 g\r\n", Weight(12.345, kG, "12.345")},
      {"Massa-K",
       std::string("\xF8\x55\xCE\x09\x00\x24\xE8\x03\x00\x00\x01\x01\x00"
                   "\x00\x88\xE4",
                   16),
       Checked(Weight(1.0, kKg, "1.000"))},
      {"CAS", "\x01\x02S 12.345kg\x60\x03\x04",
       Checked(Weight(12.345, kKg, "12.345"))},
      {"Shtrih POS2",
       std::string("\x02\x0a\x3a\x00\x14\x00\x39\x30\x00\x00\x00\x00\x2d", 13),
       Checked(Weight(12345.0, kG, "12345 g"))},
  };
  for (const Dialect& dialect : Dialects()) {
    EXPECT_TRUE(
        std::any_of(std::begin(cases), std::end(cases),
                    [&](const auto& c) { return dialect.name == c.dialect; }))
        << dialect.name << ": no frame in this table";
  }
  ASSERT_EQ(std::size(cases), Dialects().size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialect);
    const std::unique_ptr<DialectParser> parser = ParserFor(c.dialect);
    std::vector<Reading> readings;
    parser->Feed(Bytes(garbage), garbage.size(), readings);
    const std::string frames = c.frame + c.frame + c.frame + c.frame;
    std::vector<Reading> after;
    parser->Feed(Bytes(frames), frames.size(), after);
    ASSERT_GE(after.size(), 2U);
    EXPECT_EQ(Describe(after[after.size() - 2]), Describe(c.reading));
    EXPECT_EQ(Describe(after.back()), Describe(c.reading));
  }
}

TEST(DialectTable, NamesHowEachIsReadAndLookup) {
  const char* const names[] = {
      "Corvane", "ST,GS", "Toledo",      "XK3190 reversed",
      "XK3190",  "Print", "Toledo 8217", "SICS",
      "Massa-K", "CAS",   "Shtrih POS2"};
  ASSERT_EQ(Dialects().size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(Dialects()[i].name, names[i]);
    EXPECT_EQ(FindDialect(names[i]), &Dialects()[i]);
    EXPECT_GT(Dialects()[i].longestFrame, 0U);
    EXPECT_EQ(Dialects()[i].namedInTexts, i != 0);
  }
  EXPECT_EQ(&DefaultDialect(), &Dialects().front());
  EXPECT_EQ(FirstRequest(*FindDialect("Toledo 8217")), "W");
  EXPECT_EQ(FirstRequest(*FindDialect("SICS")), "SI\r\n");
  EXPECT_EQ(FirstRequest(*FindDialect("Massa-K")),
            std::string("\xF8\x55\xCE\x01\x00\x23\x23\x00", 8));
  EXPECT_EQ(FirstRequest(*FindDialect("CAS")), "\x05");
  EXPECT_EQ(FirstRequest(*FindDialect("Shtrih POS2")), "\x05");
  for (const char* continuous :
       {"Corvane", "ST,GS", "Toledo", "XK3190 reversed", "XK3190", "Print"}) {
    EXPECT_FALSE(FindDialect(continuous)->Polled()) << continuous;
    EXPECT_EQ(FirstRequest(*FindDialect(continuous)), "") << continuous;
  }
  EXPECT_EQ(FindDialect("sics"), nullptr);
  EXPECT_EQ(FindDialect(""), nullptr);
}

}  // namespace
}  // namespace corvane::driver
