// The confusion table: frames of every dialect - settled, unsettled,
// negative, zero, overload, units, gross, net and tare lines, the device-id
// variant, and each dialect's near misses - fed to every dialect's parser,
// whole, split at every point and byte by byte. Each cell gives no reading
// or the true one: no parser reads another dialect's frame as another
// weight. The two XK3190 forms read the same bytes in opposite orders; that
// pair is the one exception, and the other form's reading is written down.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/dialect.h"
#include "driver/dialects/massa_k.h"
#include "driver/dialects/shtrih_pos2.h"
#include "tests/driver/reading_words.h"

namespace corvane::driver {
namespace {

// A Toledo frame with the checksum that makes its seven-bit sum 0.
std::string ToledoChecked(std::string frame) {
  unsigned sum = 0;
  for (const char byte : frame) {
    sum += static_cast<unsigned char>(byte);
  }
  return frame + static_cast<char>((0U - sum) & 0x7F);
}

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// A Massa-K classic reply: divisions (two bytes), division code, stable,
// net, zero.
std::string MassaK(int low, int high, int code, int stable, int net) {
  return dialects::MassaKFrame(
      0x24, Bytes({low, high, high >= 0x80 ? 0xFF : 0, high >= 0x80 ? 0xFF : 0,
                   code, stable, net, 0}));
}

std::string CasFrame(char status, char sign, const std::string& weight,
                     const std::string& unit) {
  const std::string covered = std::string(1, status) + sign + weight + unit;
  char bcc = 0;
  for (const char c : covered) {
    bcc = static_cast<char>(bcc ^ c);
  }
  return "\x01\x02" + covered + bcc + "\x03\x04";
}

// A POS2 weight reply: error, status, grams (two bytes used), tare 0.
std::string Pos2(int error, int statusLow, int statusHigh, int low, int high) {
  const int fill = high >= 0x80 ? 0xFF : 0;
  return dialects::Pos2Frame(
      0x3A, Bytes({error, statusLow, statusHigh, low, high, fill, fill, 0, 0}));
}

struct Frame {
  const char* dialect;  // whose frame it is
  std::string bytes;    // one frame, with what ends it
  // What its own dialect reads; nullopt for a frame that is no reading (a
  // tare line, a near miss).
  std::optional<Reading> truth;
  // What the other XK3190 form reads from the same bytes.
  std::optional<Reading> otherForm = std::nullopt;
};

std::vector<Frame> Frames() {
  return {
      {"Corvane", "ww0012.345kg\r\n", Weight(12.345, kKg, "0012.345")},
      {"Corvane", "ww-012.500\r\n", Weight(-12.5, kKg, "-012.500")},
      {"Corvane", "ww0000.000\r\n", Weight(0.0, kKg, "0000.000")},
      {"Corvane", "wn00012345\r\n", Weight(12345.0, kKg, "00012345")},
      {"Corvane", "ww0012.345lb\r\n", Weight(12.345, kLb, "0012.345")},
      {"Corvane", "ww00003.25kg\r\n", Weight(3.25, kKg, "00003.25")},
      {"Corvane", "ww0012.3.5kg\r\n", std::nullopt},
      {"Corvane", "ww0012.345 pcs\r\n", std::nullopt},
      {"Corvane", "wx0012.345kg\r\n", std::nullopt},

      {"ST,GS", "ST,GS,+  1.234kg\r\n", Weight(1.234, kKg, "+  1.234")},
      {"ST,GS", "US,GS,+  1.234kg\r\n",
       Unsettled(Weight(1.234, kKg, "+  1.234"))},
      {"ST,GS", "ST,NT,-0001.234kg\r\n", Net(Weight(-1.234, kKg, "-0001.234"))},
      {"ST,GS", "ST,GS,+  0.000kg\r\n", Weight(0.0, kKg, "+  0.000")},
      {"ST,GS", "OL,GS,+  9.999kg\r\n",
       InRange(Weight(9.999, kKg, "+  9.999"), ScaleRange::kOverload)},
      {"ST,GS", "ST,GS,+ 1234.5 g\r\n", Weight(1234.5, kG, "+ 1234.5")},
      {"ST,GS", "ST,GS,1\xc0,000013.5 kg\r\n", Weight(13.5, kKg, "000013.5")},
      {"ST,GS", "ST,TR,+  0.500kg\r\n", std::nullopt},
      {"ST,GS", "ST,XX,+  1.234kg\r\n", std::nullopt},

      {"Toledo", ToledoChecked("\x02%0 012345000000\r"),
       Checked(Weight(12.345, kKg, "12.345"))},
      {"Toledo", ToledoChecked("\x02%8 012345000000\r"),
       Checked(Unsettled(Weight(12.345, kKg, "12.345")))},
      {"Toledo", ToledoChecked("\x02%2 012345000000\r"),
       Checked(Weight(-12.345, kKg, "-12.345"))},
      {"Toledo", ToledoChecked("\x02%4 999999000000\r"),
       Checked(
           InRange(Weight(999.999, kKg, "999.999"), ScaleRange::kOverload))},
      {"Toledo", ToledoChecked("\x02%1 012345000000\r"),
       Checked(Net(Weight(12.345, kKg, "12.345")))},
      {"Toledo", ToledoChecked("\x02$  001234000000\r"),
       Checked(Weight(12.34, kLb, "12.34"))},
      {"Toledo", "\x02%0 012345000000\r", Weight(12.345, kKg, "12.345")},
      {"Toledo", ToledoChecked("\x02%0 1234  000000\r"), std::nullopt},

      {"XK3190 reversed", "=543.2100", Weight(12.345, kKg, "0012.345"),
       Weight(543.21, kKg, "543.2100")},
      {"XK3190 reversed", "=00.1000-", Weight(-1.0, kKg, "-0001.00")},
      {"XK3190", "=0012.345", Weight(12.345, kKg, "0012.345"),
       Weight(543.21, kKg, "543.2100")},
      {"XK3190", "=-0001.00", Weight(-1.0, kKg, "-0001.00")},
      {"XK3190", "=00012.345", std::nullopt},

      {"Print", "+    12.345 kg\r\n", Weight(12.345, kKg, "+    12.345")},
      {"Print", "   12.34 g ?\r\n", Unsettled(Weight(12.34, kG, "12.34"))},
      {"Print", "-0.0082 g\r\n", Weight(-0.0082, kG, "-0.0082")},
      {"Print", "G 5.000 kg\r\n", Weight(5.0, kKg, "5.000")},
      {"Print", "N      4.000 kg\r\n", Net(Weight(4.0, kKg, "4.000"))},
      {"Print", "T 1.000 kg\r\n", std::nullopt},
      {"Print", "Item 3 kg 1.500 kg\r\n", std::nullopt},

      {"Toledo 8217",
       "\x02"
       "012.345\r",
       Weight(12.345, kKg, "012.345")},
      {"Toledo 8217", "\x02?\x01\r", Unsettled(Status("?\x01"))},
      {"Toledo 8217", "\x02?\x02\r",
       InRange(Status("?\x02"), ScaleRange::kOverload)},

      {"SICS", "S S     12.345 kg\r\n", Weight(12.345, kKg, "12.345")},
      {"SICS", "S D     12.345 kg\r\n",
       Unsettled(Weight(12.345, kKg, "12.345"))},
      {"SICS", "S I\r\n", Busy("S I")},
      {"SICS", "S +\r\n", InRange(Status("S +"), ScaleRange::kOverload)},
      {"SICS", "ES\r\n", Refused("ES")},

      {"Massa-K", MassaK(0xE8, 0x03, 1, 1, 0),
       Checked(Weight(1.0, kKg, "1.000"))},
      // 4371 divisions: the DC3 and DC1 bytes inside a frame.
      {"Massa-K", MassaK(0x13, 0x11, 1, 1, 0),
       Checked(Weight(4.371, kKg, "4.371"))},
      {"Massa-K", MassaK(0xE8, 0x03, 1, 0, 0),
       Checked(Unsettled(Weight(1.0, kKg, "1.000")))},
      {"Massa-K", MassaK(0xE8, 0x03, 2, 1, 1),
       Checked(Net(Weight(10.0, kKg, "10.00")))},
      {"Massa-K", MassaK(0x18, 0xFC, 1, 1, 0),
       Checked(Weight(-1.0, kKg, "-1.000"))},
      {"Massa-K", dialects::MassaKFrame(0x10, Bytes({0, 0, 0, 0, 1, 1})),
       Checked(Weight(0.0, kKg, "0.000"))},
      {"Massa-K", dialects::MassaKFrame(0x28, Bytes({0x08})),
       Checked(InRange(Status("error 08"), ScaleRange::kOverload))},
      {"Massa-K", dialects::MassaKFrame(0x28, Bytes({0x09})),
       Checked(ScaleError("the scale is not in weighing mode (error 09): "
                          "switch it to weighing"))},

      {"CAS", CasFrame('S', ' ', "12.345", "kg"),
       Checked(Weight(12.345, kKg, "12.345"))},
      {"CAS", CasFrame('U', ' ', "12.345", "kg"),
       Checked(Unsettled(Weight(12.345, kKg, "12.345")))},
      {"CAS", CasFrame('S', '-', " 1.500", "kg"),
       Checked(Weight(-1.5, kKg, "-1.500"))},
      {"CAS", CasFrame('S', ' ', "1234.5", " g"),
       Checked(Weight(1234.5, kG, "1234.5"))},
      {"CAS", CasFrame('S', 'F', "------", "kg"),
       Checked(InRange(Status("F------"), ScaleRange::kOverload))},

      {"Shtrih POS2", Pos2(0, 0x10, 0, 0x39, 0x30),
       Checked(Weight(12345.0, kG, "12345 g"))},
      {"Shtrih POS2", Pos2(0, 0x00, 0, 0x39, 0x30),
       Checked(Unsettled(Weight(12345.0, kG, "12345 g")))},
      {"Shtrih POS2", Pos2(0, 0x50, 0, 0x9F, 0x86),
       Checked(
           InRange(Weight(-31073.0, kG, "-31073 g"), ScaleRange::kOverload))},
      {"Shtrih POS2", Pos2(0, 0x10, 0x01, 0xFB, 0xFF),
       Checked(InRange(Weight(-5.0, kG, "-5 g"), ScaleRange::kUnderRange))},
      {"Shtrih POS2", Pos2(122, 0, 0, 0, 0),
       Checked(ScaleError("the scale refused the protocol password (error "
                          "122): set the parameter Password to the scale's "
                          "own"))},
  };
}

const unsigned char* Bytes(const std::string& s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

// The frame three times over after a line end, in pieces ending at each of
// `ends`, and the line quiet after it: what a parser makes of a line that
// carries nothing but this frame.
std::vector<Reading> Read(const Dialect& dialect, const std::string& stream,
                          const std::vector<std::size_t>& ends) {
  const std::unique_ptr<DialectParser> parser = dialect.makeParser();
  std::vector<Reading> readings;
  std::size_t from = 0;
  for (const std::size_t end : ends) {
    parser->Feed(Bytes(stream) + from, end - from, readings);
    from = end;
  }
  parser->Quiet(readings);
  return readings;
}

TEST(ConfusionTable, EachParserReadsNothingOrTheTruth) {
  for (const Frame& frame : Frames()) {
    const std::string stream = "\r\n" + frame.bytes + frame.bytes + frame.bytes;
    for (const Dialect& dialect : Dialects()) {
      SCOPED_TRACE(std::string(dialect.name) + " reading " +
                   ::testing::PrintToString(frame.bytes) + " of " +
                   frame.dialect);
      const bool own = dialect.name == frame.dialect;
      const bool otherForm = frame.otherForm && !own &&
                             std::string(dialect.name).rfind("XK3190", 0) == 0;
      const std::optional<Reading>& truth =
          otherForm ? frame.otherForm : frame.truth;

      const std::vector<Reading> whole = Read(dialect, stream, {stream.size()});
      for (const Reading& reading : whole) {
        ASSERT_TRUE(truth.has_value()) << Describe(reading);
        EXPECT_TRUE(SameReading(reading, *truth))
            << Describe(reading) << " instead of " << Describe(*truth);
      }
      if (own || otherForm) {
        EXPECT_EQ(whole.empty(), !truth.has_value());
      }
      for (std::size_t split = 0; split <= stream.size(); ++split) {
        EXPECT_EQ(Described(Read(dialect, stream, {split, stream.size()})),
                  Described(whole))
            << "split at " << split;
      }
      std::vector<std::size_t> each;
      for (std::size_t i = 1; i <= stream.size(); ++i) {
        each.push_back(i);
      }
      EXPECT_EQ(Described(Read(dialect, stream, each)), Described(whole))
          << "byte by byte";
    }
  }
}

// The table covers every dialect.
TEST(ConfusionTable, HoldsFramesOfEveryDialect) {
  for (const Dialect& dialect : Dialects()) {
    bool found = false;
    for (const Frame& frame : Frames()) {
      found = found || dialect.name == frame.dialect;
    }
    EXPECT_TRUE(found) << dialect.name;
  }
}

}  // namespace
}  // namespace corvane::driver
