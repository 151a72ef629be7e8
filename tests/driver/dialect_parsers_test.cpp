// Every dialect parser on a table of byte streams: the readings and the
// garbled frames each stream gives, the same whatever the stream's split
// into reads, and a parser that finds its frames again after garbage.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dialect.h"

namespace corvane::driver {
namespace {

constexpr WeightUnit kKg = WeightUnit::kKilogram;
constexpr WeightUnit kG = WeightUnit::kGram;
constexpr WeightUnit kLb = WeightUnit::kPound;
constexpr WeightUnit kOz = WeightUnit::kOunce;

Reading Weight(double value, WeightUnit unit, std::string text) {
  Reading reading;
  reading.value = value;
  reading.unit = unit;
  reading.text = std::move(text);
  return reading;
}

Reading Unsettled(Reading reading) {
  reading.settled = false;
  return reading;
}

Reading Net(Reading reading) {
  reading.net = true;
  return reading;
}

Reading InRange(Reading reading, ScaleRange range) {
  reading.range = range;
  return reading;
}

Reading Status() {
  Reading reading;
  reading.hasValue = false;
  return reading;
}

Reading Refused() {
  Reading reading = Status();
  reading.commandRefused = true;
  return reading;
}

std::string Describe(const Reading& r) {
  return (r.hasValue ? ::testing::PrintToString(r.value) : "no value") + " " +
         UnitSymbol(r.unit) + " \"" + r.text + "\"" +
         (r.settled ? " settled" : " unsettled") +
         (r.range == ScaleRange::kOverload     ? " overload"
          : r.range == ScaleRange::kUnderRange ? " under range"
                                               : "") +
         (r.net ? " net" : " gross") + (r.commandRefused ? " refused" : "");
}

std::vector<std::string> Described(const std::vector<Reading>& readings) {
  std::vector<std::string> texts;
  texts.reserve(readings.size());
  for (const Reading& r : readings) {
    texts.push_back(Describe(r));
  }
  return texts;
}

struct StreamCase {
  const char* dialect;
  std::string bytes;
  std::vector<Reading> readings;
  std::size_t garbled = 0;
};

// Toledo continuous output: STX, status A, B, C, weight, tare, CR and a
// checksum byte.
std::string Toledo(char a, char b, char c, const std::string& weight) {
  return std::string("\x02") + a + b + c + weight + "000000\r" + "X";
}

std::vector<StreamCase> Cases() {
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
        InRange(Status(), ScaleRange::kOverload)}},
      {"ST,GS", "ST,TR,+  0.500kg\r\nST,GS,+  1.234pcs\r\nhello\r\n", {}},
      {"ST,GS", "ST,GS,+  1.\xb2\x33\x34kg\r\n", {}, 1},

      {"Toledo",
       Toledo('%', '0', ' ', "001234"),
       {Weight(1.234, kKg, "1.234")}},
      {"Toledo",
       Toledo('%', '2', ' ', "  1234") + Toledo('%', '1', ' ', "001234"),
       {Weight(-1.234, kKg, "-1.234"), Net(Weight(1.234, kKg, "1.234"))}},
      {"Toledo",
       Toledo('%', '8', ' ', "001234") + Toledo('$', ' ', ' ', "001234"),
       {Unsettled(Weight(1.234, kKg, "1.234")), Weight(12.34, kLb, "12.34")}},
      {"Toledo",
       Toledo('"', '0', '!', "001234") + Toledo(' ', '0', ' ', "000012") +
           Toledo('!', '0', ' ', "000012") + Toledo('\'', '0', ' ', "012345"),
       {Weight(1234.0, kG, "1234"), Weight(1200.0, kKg, "1200"),
        Weight(120.0, kKg, "120"), Weight(0.12345, kKg, "0.12345")}},
      {"Toledo",
       Toledo('%', '4', ' ', "999999") + Toledo('%', '6', ' ', "000100"),
       {InRange(Weight(999.999, kKg, "999.999"), ScaleRange::kOverload),
        InRange(Weight(-0.1, kKg, "-0.100"), ScaleRange::kUnderRange)}},
      // A unit code other than 0 and 1 is no weight; a checksum that is STX
      // does not hide the next frame.
      {"Toledo",
       Toledo('%', '0', '"', "001234") + "\x02" +
           Toledo('%', '0', ' ', "002000"),
       {Weight(2.0, kKg, "2.000")}},
      {"Toledo",
       "\x82%0 001234000000\x8d" + Toledo('%', '0', ' ', "0012\xb3\x34"),
       {},
       2},

      {"XK3190 reversed",
       "=000.3000=00.1000-",
       {Weight(3.0, kKg, "0003.000"), Weight(-1.0, kKg, "-0001.00")}},
      {"XK3190 reversed",
       "=00.10=000.3000=00\xb1.3000",
       {Weight(3.0, kKg, "0003.000")},
       1},
      {"XK3190",
       "=0003.000=-0001.00",
       {Weight(3.0, kKg, "0003.000"), Weight(-1.0, kKg, "-0001.00")}},
      {"XK3190", "=00x3.000=0003.000", {Weight(3.0, kKg, "0003.000")}},

      {"Print",
       "\n+    12.345 kg\r\n   12.34 g ?\n-0.0082 g\r",
       {Weight(12.345, kKg, "+    12.345"),
        Unsettled(Weight(12.34, kG, "12.34")), Weight(-0.0082, kG, "-0.0082")}},
      {"Print",
       "\rNet weight:\r\nN  12,5 LB\n  5 pcs\n   7.5\n2026-12-25 10:00\n  1.5 "
       "Oz\n 3 ?\n",
       {Weight(12.5, kLb, "12,5"), Weight(7.5, kKg, "7.5"),
        Weight(1.5, kOz, "1.5"), Unsettled(Weight(3.0, kKg, "3"))}},
      {"Print", "\n  12.\xb3\x34 kg\r\n", {}, 1},
      // A port opened part-way through a line sees its tail first, and a
      // line too long to keep leaves one: neither is a reading.
      {"Print",
       "2.345 kg\r\n+    12.345 kg\r\n",
       {Weight(12.345, kKg, "+    12.345")}},
      {"Print",
       "\n" + std::string(128, 'x') + "5 kg\r\n+ 1 kg\n",
       {Weight(1.0, kKg, "+ 1")}},

      {"Toledo 8217",
       "\x02"
       "0012.345\r\x02?\x01\r\x02?\x02\r\x02?\x04\r",
       {Weight(12.345, kKg, "0012.345"), Unsettled(Status()),
        InRange(Status(), ScaleRange::kOverload),
        InRange(Status(), ScaleRange::kUnderRange)}},
      {"Toledo 8217",
       "\x02?\x40\r\x02?\x20\r\x02?\x0d\r",
       {Refused(), Net(Status()),
        InRange(Unsettled(Status()), ScaleRange::kUnderRange)}},
      {"Toledo 8217",
       "\x82"
       "0012.345\r\x02"
       "00\xb1\x32.345\r",
       {},
       2},

      {"SICS",
       "S S     12.345 g\r\nS D    -1.234 kg\r\n",
       {Weight(12.345, kG, "12.345"),
        Unsettled(Weight(-1.234, kKg, "-1.234"))}},
      {"SICS",
       "S I\r\nS +\r\nS -\r\nES\r\nET\r\nEL\r\nS S   12.3 mg\r\n",
       {Unsettled(Status()), InRange(Status(), ScaleRange::kOverload),
        InRange(Status(), ScaleRange::kUnderRange), Refused(), Refused(),
        Refused()}},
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

TEST(DialectParsers, Table) {
  for (const StreamCase& c : Cases()) {
    SCOPED_TRACE(std::string(c.dialect) + ": " +
                 ::testing::PrintToString(c.bytes));
    const std::unique_ptr<DialectParser> parser = ParserFor(c.dialect);
    ASSERT_NE(parser, nullptr);
    std::vector<Reading> readings;
    parser->Feed(Bytes(c.bytes), c.bytes.size(), readings);
    EXPECT_EQ(Described(readings), Described(c.readings));
    EXPECT_EQ(parser->GarbledFrames(), c.garbled);
  }
}

// Fed in two pieces at every split point, or byte by byte, each stream
// gives what it gives whole.
TEST(DialectParsers, SplitAnywhere) {
  for (const StreamCase& c : Cases()) {
    SCOPED_TRACE(std::string(c.dialect) + ": " +
                 ::testing::PrintToString(c.bytes));
    for (std::size_t split = 0; split <= c.bytes.size(); ++split) {
      const std::unique_ptr<DialectParser> parser = ParserFor(c.dialect);
      std::vector<Reading> readings;
      parser->Feed(Bytes(c.bytes), split, readings);
      parser->Feed(Bytes(c.bytes) + split, c.bytes.size() - split, readings);
      EXPECT_EQ(Described(readings), Described(c.readings))
          << "split " << split;
      EXPECT_EQ(parser->GarbledFrames(), c.garbled) << "split " << split;
    }
    const std::unique_ptr<DialectParser> parser = ParserFor(c.dialect);
    std::vector<Reading> readings;
    for (std::size_t i = 0; i < c.bytes.size(); ++i) {
      parser->Feed(Bytes(c.bytes) + i, 1, readings);
    }
    EXPECT_EQ(Described(readings), Described(c.readings)) << "byte by byte";
  }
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
      {"Toledo",
       "\x02\x25\x30\x20"
       "012345000000\r",
       12.345},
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
      {"Toledo", Toledo('%', '0', ' ', "001234"), Weight(1.234, kKg, "1.234")},
      {"XK3190 reversed", "=000.3000", Weight(3.0, kKg, "0003.000")},
      {"XK3190", "=0003.000", Weight(3.0, kKg, "0003.000")},
      {"Print", "+    12.345 kg\r\n", Weight(12.345, kKg, "+    12.345")},
      {"Toledo 8217",
       "\x02"
       "0012.345\r",
       Weight(12.345, kKg, "0012.345")},
      {"SICS", "S S     12.345 g\r\n", Weight(12.345, kG, "12.345")},
  };
  ASSERT_EQ(std::size(cases), Dialects().size());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dialect);
    const std::unique_ptr<DialectParser> parser = ParserFor(c.dialect);
    std::vector<Reading> readings;
    parser->Feed(Bytes(garbage), garbage.size(), readings);
    const std::string frames = c.frame + c.frame + c.frame;
    std::vector<Reading> after;
    parser->Feed(Bytes(frames), frames.size(), after);
    ASSERT_GE(after.size(), 2U);
    EXPECT_EQ(Describe(after[after.size() - 2]), Describe(c.reading));
    EXPECT_EQ(Describe(after.back()), Describe(c.reading));
    for (const Reading& r : readings) {
      for (const char ch : r.text) {
        EXPECT_TRUE(ch >= 0x20 && ch <= 0x7E) << Describe(r);
      }
    }
  }
}

TEST(DialectTable, NamesRequestsAndLookup) {
  const char* const names[] = {"Corvane",         "ST,GS",  "Toledo",
                               "XK3190 reversed", "XK3190", "Print",
                               "Toledo 8217",     "SICS"};
  ASSERT_EQ(Dialects().size(), std::size(names));
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(Dialects()[i].name, names[i]);
    EXPECT_EQ(FindDialect(names[i]), &Dialects()[i]);
    EXPECT_GT(Dialects()[i].longestFrame, 0U);
  }
  EXPECT_EQ(Dialects().front().name, kDefaultDialect);
  EXPECT_EQ(FindDialect("Toledo 8217")->request, "W");
  EXPECT_EQ(FindDialect("SICS")->request, "SI\r\n");
  for (const char* continuous :
       {"Corvane", "ST,GS", "Toledo", "XK3190 reversed", "XK3190", "Print"}) {
    EXPECT_TRUE(FindDialect(continuous)->request.empty()) << continuous;
  }
  EXPECT_EQ(FindDialect("sics"), nullptr);
  EXPECT_EQ(FindDialect(""), nullptr);
}

}  // namespace
}  // namespace corvane::driver
