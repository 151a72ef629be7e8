// The driver's own frames in one 26-byte read: sign, decimal comma, wider
// values, units, and values garbled on the line.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/frame_parser.h"

namespace corvane::driver {
namespace {

// Gives the bit pattern of a double, so that two values match only when identical. With == a minus
// zero would pass for a zero, and the case without digits is there to tell them apart.
std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// What a found frame must report. The length runs from the tag to the end of the unit and leaves
// out line ends, and blanks too when no unit follows them: "ww0012.345  G" gives 2 + 8 + 2 + 1 =
// 13, but "ww0012.345 pcs" gives 10.
struct Expected {
  double value;  // as written
  WeightUnit unit;
  const char* text;
  std::size_t length;
  // Counted from the start of the buffer and not part of the length; 12 is the last offset at
  // which the table expects a frame.
  std::size_t tagAt = 0;
};

// An empty frame means that nothing may be found. The garbled flag is independent of it, since one
// read can hold a garbled frame and a good one after it.
struct FrameCase {
  const char* name;
  std::string bytes;
  std::optional<Expected> frame;
  bool garbled = false;
};

constexpr WeightUnit kKg = WeightUnit::kKilogram;

// In an eight-character field a character that is no digit still takes up a decimal place as 0. So
// "w0012.34", whose point is not in the fifth position, reads as 00012034, which is 12034, and
// "00AB1234" reads as 1234. Adding the fractions one by one makes "0001.701" 1.7009999999999998,
// while the wider "0001.7010" gives the double nearest to 1.701.
TEST(FrameParser, Table) {
  const FrameCase cases[] = {
      {"plain decimal form", "ww0012.345",
       Expected{12.345, kKg, "0012.345", 10}},
      {"plain integer form", "wn00012345\r\n",
       Expected{12345.0, kKg, "00012345", 10}},
      {"fractions still added one by one", "ww0001.701kg",
       Expected{1.7009999999999998, kKg, "0001.701", 12}},
      {"sign before the first digit", "ww-012.500",
       Expected{-12.5, kKg, "-012.500", 10}},
      {"sign after spaces", "ww -12.500\r",
       Expected{-12.5, kKg, " -12.500", 10}},
      {"a dash after a digit counts as 0", "ww0-12.500",
       Expected{12.5, kKg, "0-12.500", 10}},
      {"no digits: zero, not minus zero", "ww--------",
       Expected{0.0, kKg, "--------", 10}},
      {"decimal comma", "wt0012,345", Expected{12.345, kKg, "0012,345", 10}},
      {"negative nine-character value", "ww-0015.000kg",
       Expected{-15.0, kKg, "-0015.000", 13}},
      {"nine-character value", "ww00015.000kg",
       Expected{15.0, kKg, "00015.000", 13}},
      {"wider value read as written", "ww0001.7010\r",
       Expected{1.701, kKg, "0001.7010", 11}},
      {"wider value with a comma", "ww0012,3456\n",
       Expected{12.3456, kKg, "0012,3456", 11}},
      {"wider integer", "ww000150000 kg",
       Expected{150000.0, kKg, "000150000", 14}},
      {"a letter in the field keeps the plain rules", "ww00AB12345",
       Expected{1234.0, kKg, "00AB1234", 10}},
      {"w before a tag starts it", "www0012.345",
       Expected{12034.0, kKg, "w0012.34", 10}},
      {"pounds", "ww0012.345lb",
       Expected{12.345, WeightUnit::kPound, "0012.345", 12}},
      {"grams after spaces, upper case", "ww0012.345  G",
       Expected{12.345, WeightUnit::kGram, "0012.345", 13}},
      {"ounces", "ww0012.345Oz\r\n",
       Expected{12.345, WeightUnit::kOunce, "0012.345", 12}},
      {"a word that is no unit: kilograms", "ww0012.345 pcs",
       Expected{12.345, kKg, "0012.345", 10}},
      {"the next tag is no unit", "ww0012.345ww0001.000",
       Expected{12.345, kKg, "0012.345", 10}},
      {"tag at 12 with its unit", "------------ww0012.345kg",
       Expected{12.345, kKg, "0012.345", 12, 12}},
      {"unit cut off: lone l", "ww0012.345l", std::nullopt},
      {"unit cut off: lone o", "ww0012.345 o", std::nullopt},
      {"unit cut off: lone k", "------------ww0012.345k", std::nullopt},
      {"unit cut off: spaces to the end", "ww0012.345   ", std::nullopt},
      {"wider value cut off", "ww000150000", std::nullopt},
      {"tag at 13", "-------------ww0012.345kg", std::nullopt},
      {"garbled digits (7E1 read as 8N1)",
       "ww00\xb1\xb2.3\xb4"
       "5",
       std::nullopt, true},
      {"control byte in the field",
       "ww0012\x01"
       "345",
       std::nullopt, true},
      {"garbled gram sign", "ww0003.000\xe7", std::nullopt, true},
      {"garbled pound sign", "ww0003.000l\xe2", std::nullopt, true},
      {"a garbled frame is passed over",
       "ww00\xb1\xb2.3\xb4"
       "5ww0012.345",
       Expected{12.345, kKg, "0012.345", 10, 10}, true},
      {"garbled tag at 13 is not counted", "-------------ww00\xb1\xb2.3\xb4",
       std::nullopt},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Stops the test before the copy below could run past the end of the buffer.
    ASSERT_LE(c.bytes.size(), kFrameReadSize);
    FrameBuffer buffer{};
    std::memcpy(buffer.data(), c.bytes.data(), c.bytes.size());
    const std::optional<FoundFrame> frame = FindFrame(buffer, c.bytes.size());
    // Checked before the cases without a frame are skipped, because most garbled cases expect
    // none.
    EXPECT_EQ(HasGarbledFrame(buffer, c.bytes.size()), c.garbled);
    const std::optional<double> weight = ParseFrame(buffer, c.bytes.size());
    // These two must be fatal: the lines below dereference the frame, the expectation and the
    // weight.
    ASSERT_EQ(frame.has_value(), c.frame.has_value());
    ASSERT_EQ(weight.has_value(), c.frame.has_value());
    if (!frame) {
      continue;
    }
    EXPECT_EQ(Bits(frame->reading.value), Bits(c.frame->value))
        << ::testing::PrintToString(frame->reading.value);
    EXPECT_EQ(frame->reading.unit, c.frame->unit);
    EXPECT_EQ(frame->reading.text, c.frame->text);
    EXPECT_EQ(frame->length, c.frame->length);
    EXPECT_EQ(frame->tagAt, c.frame->tagAt);
    // The reading keeps the unit it was sent in, the weight is in kilograms: 12.345 with a G must
    // give a weight of 0.012345.
    EXPECT_EQ(Bits(frame->weight),
              Bits(InKilograms(c.frame->value, c.frame->unit)));
    EXPECT_EQ(Bits(*weight), Bits(frame->weight));
  }
}

// Plain equality without a tolerance: a factor or a rounding that is off in the last bit fails
// here. Sixteen ounces must give the very double that one pound gives.
TEST(FrameParser, UnitsConvertWithTheExactFactors) {
  EXPECT_EQ(InKilograms(12.345, WeightUnit::kKilogram), 12.345);
  EXPECT_EQ(InKilograms(12345.0, WeightUnit::kGram), 12.345);
  EXPECT_EQ(InKilograms(1.0, WeightUnit::kPound), 0.45359237);
  EXPECT_EQ(InKilograms(16.0, WeightUnit::kOunce), 0.45359237);
  EXPECT_EQ(InKilograms(-2.0, WeightUnit::kPound), -0.90718474);
  EXPECT_STREQ(UnitSymbol(WeightUnit::kOunce), "oz");
  EXPECT_STREQ(UnitSymbol(WeightUnit::kGram), "g");
}

// Bytes a short read left behind never complete a frame or its unit.
TEST(FrameParser, StaleBytesNeverCount) {
  FrameBuffer buffer{};
  const std::string stale = "ww0012.345kg\r\n";
  std::memcpy(buffer.data(), stale.data(), stale.size());
  // Nine bytes are the tag and seven characters, one short of a field. The missing "5" is in the
  // buffer, but beyond the received count.
  EXPECT_FALSE(FindFrame(buffer, 9));
  // "ww0012.345" then a stale "kg": the read ended after the value.
  const std::optional<FoundFrame> frame = FindFrame(buffer, 10);
  ASSERT_TRUE(frame);
  // The length is what proves the stale "kg" was ignored, as a frame without a unit counts as
  // kilograms anyway.
  EXPECT_EQ(frame->length, 10U);
  EXPECT_EQ(frame->reading.unit, WeightUnit::kKilogram);
  // A stale "b" must not finish a received "l".
  const std::string pounds = "ww0012.345lb";
  std::memcpy(buffer.data(), pounds.data(), pounds.size());
  // Eleven bytes end at the "l", which may be a pound sign cut short, so there is no frame yet,
  // although the ten bytes before it would give one.
  EXPECT_FALSE(FindFrame(buffer, 11));
}

}  // namespace
}  // namespace corvane::driver
