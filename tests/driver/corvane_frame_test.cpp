// The driver's own frame family by its grammar: the value forms and their
// exact sums, the point where it stands, sign, units and what may end a
// frame; every byte that breaks the grammar makes no frame.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/dialects/corvane_frame.h"

namespace corvane::driver::dialects {
namespace {

std::uint64_t Bits(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

constexpr WeightUnit kKg = WeightUnit::kKilogram;

struct Expected {
  double value;  // as written
  WeightUnit unit;
  std::size_t valueSize;
  std::size_t length;  // up to the byte that ends the frame
};

struct FrameCase {
  const char* name;
  std::string bytes;
  FrameVerdict verdict;
  std::optional<Expected> frame = std::nullopt;
};

CorvaneFrame Read(const std::string& bytes) {
  return ReadCorvaneFrame(reinterpret_cast<const unsigned char*>(bytes.data()),
                          bytes.size());
}

TEST(CorvaneFrame, Table) {
  constexpr FrameVerdict kFrame = FrameVerdict::kFrame;
  constexpr FrameVerdict kNoFrame = FrameVerdict::kNoFrame;
  constexpr FrameVerdict kGarbled = FrameVerdict::kGarbled;
  constexpr FrameVerdict kIncomplete = FrameVerdict::kIncomplete;
  const FrameCase cases[] = {
      // The eight-byte forms, with their sums bit for bit.
      {"decimal form", "ww0012.345\n", kFrame, Expected{12.345, kKg, 8, 10}},
      {"integer form", "wn00012345\r\n", kFrame, Expected{12345.0, kKg, 8, 10}},
      {"largest integer", "wt99999999\r", kFrame,
       Expected{99999999.0, kKg, 8, 10}},
      {"fractions added one by one", "ww0001.701kg\n", kFrame,
       Expected{1.7009999999999998, kKg, 8, 12}},
      {"fractions divided", "ww0000.075\n", kFrame,
       Expected{0.07500000000000001, kKg, 8, 10}},
      {"decimal comma", "wt0012,345\n", kFrame, Expected{12.345, kKg, 8, 10}},
      {"spaces before the digits", "ww  12.345\n", kFrame,
       Expected{12.345, kKg, 8, 10}},
      {"sign before the first digit", "ww-012.500\n", kFrame,
       Expected{-12.5, kKg, 8, 10}},
      {"sign after spaces", "ww -12.500\r", kFrame,
       Expected{-12.5, kKg, 8, 10}},
      {"spaces after the sign", "ww+ 12.500\r", kFrame,
       Expected{12.5, kKg, 8, 10}},
      {"zero is not minus zero", "ww-000.000\n", kFrame,
       Expected{0.0, kKg, 8, 10}},
      // The fixed sums whatever leads the digits: a sign or a space
      // counts as 0.
      {"the sums after a sign", "ww-001.701\n", kFrame,
       Expected{-1.7009999999999998, kKg, 8, 10}},
      {"the sums after a space", "ww 001.701\n", kFrame,
       Expected{1.7009999999999998, kKg, 8, 10}},
      // The point where it stands.
      {"the simulator's 3.25", "ww00003.25kg\r\n", kFrame,
       Expected{3.25, kKg, 8, 12}},
      {"one place", "ww000001.5kg\r\n", kFrame, Expected{1.5, kKg, 8, 12}},
      {"five places", "ww12.34567kg\r\n", kFrame,
       Expected{12.34567, kKg, 8, 12}},
      {"the point first", "ww.1234567kg\r\n", kFrame,
       Expected{0.1234567, kKg, 8, 12}},
      {"a comma in place of the point", "wn00012,34kg\r\n", kFrame,
       Expected{12.34, kKg, 8, 12}},
      {"a wider value", "ww00015.000kg\r\n", kFrame,
       Expected{15.0, kKg, 9, 13}},
      {"a wider negative value", "ww-0015.000kg\r\n", kFrame,
       Expected{-15.0, kKg, 9, 13}},
      {"a wider value read as written", "ww0001.7010\r", kFrame,
       Expected{1.701, kKg, 9, 11}},
      {"a wider integer", "ww000150000 kg\n", kFrame,
       Expected{150000.0, kKg, 9, 14}},
      // Units and what ends a frame.
      {"pounds", "ww0012.345lb\n", kFrame,
       Expected{12.345, WeightUnit::kPound, 8, 12}},
      {"grams after spaces, upper case", "ww0012.345  G\r", kFrame,
       Expected{12.345, WeightUnit::kGram, 8, 13}},
      {"ounces", "ww0012.345Oz\r\n", kFrame,
       Expected{12.345, WeightUnit::kOunce, 8, 12}},
      {"spaces after the unit", "ww0012.345 kg  \r", kFrame,
       Expected{12.345, kKg, 8, 15}},
      {"ended by NUL", std::string("ww0012.345kg\0", 13), kFrame,
       Expected{12.345, kKg, 8, 12}},
      {"ended by the next tag", "ww0012.345ww0001.000", kFrame,
       Expected{12.345, kKg, 8, 10}},
      {"ended by the next tag after the unit", "ww0012.345kgww", kFrame,
       Expected{12.345, kKg, 8, 12}},
      // What breaks the grammar.
      {"a letter in the field", "ww00AB1234\n", kNoFrame},
      {"a second point", "ww0012.3.5\n", kNoFrame},
      {"a second point in the wider run", "ww0012.3456.7\n", kNoFrame},
      {"a dash after a digit", "ww0-12.500\n", kNoFrame},
      {"a space after a digit", "ww0012 345\n", kNoFrame},
      {"two signs", "ww+-12.500\n", kNoFrame},
      {"no digit", "ww--------\n", kNoFrame},
      {"only a sign and spaces", "ww-       \n", kNoFrame},
      // Spaces and the sign stand in the eight bytes; only digits and the
      // point go on past them.
      {"spaces past the eight bytes", "ww         5\n", kNoFrame},
      {"a sign past the eight bytes", "ww        -5\n", kNoFrame},
      {"a sign and spaces filling them", "ww+        ", kNoFrame},
      {"a line end inside the field", "ww0012\r\n", kNoFrame},
      {"a tag inside the field", "ww001ww0012.345kg", kNoFrame},
      {"a word that is no unit", "ww0012.345 pcs\n", kNoFrame},
      {"more after the unit", "ww0012.345kgs\n", kNoFrame},
      {"a unit half right", "ww0012.345lg\n", kNoFrame},
      {"text after the value", "ww0012.345 12\n", kNoFrame},
      {"a tab before the unit", "ww0012.345\tkg\n", kNoFrame},
      // Garbled on the line: a byte no text holds where the grammar breaks.
      {"garbled digits (7E1 read as 8N1)",
       "ww00\xb1\xb2.3\xb4"
       "5\n",
       kGarbled},
      {"a control byte in the field",
       "ww0012\x01"
       "345\n",
       kGarbled},
      {"a garbled gram sign", "ww0003.000\xe7\n", kGarbled},
      {"a garbled pound sign", "ww0003.000l\xe2\n", kGarbled},
      // Not yet known.
      {"the field cut off", "ww0012.3", kIncomplete},
      {"the end not yet come", "ww0012.345", kIncomplete},
      {"digits may go on", "ww000150000", kIncomplete},
      {"a lone l", "ww0012.345l", kIncomplete},
      {"a lone k after spaces", "ww0012.345 k", kIncomplete},
      {"spaces to the end", "ww0012.345   ", kIncomplete},
      {"after the unit", "ww0012.345kg", kIncomplete},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CorvaneFrame frame = Read(c.bytes);
    ASSERT_EQ(frame.verdict, c.verdict);
    if (c.verdict != FrameVerdict::kFrame) {
      continue;
    }
    EXPECT_EQ(Bits(frame.value), Bits(c.frame->value))
        << ::testing::PrintToString(frame.value);
    EXPECT_EQ(frame.unit, c.frame->unit);
    EXPECT_EQ(frame.valueSize, c.frame->valueSize);
    EXPECT_EQ(frame.length, c.frame->length);
  }
}

// The verdict never depends on what follows the byte that decides it: each
// frame's verdict holds for every longer run of bytes after it.
TEST(CorvaneFrame, MoreBytesNeverChangeAVerdict) {
  for (const std::string whole :
       {"ww0012.345kg\r\n", "ww00003.25kg\r\n", "ww0012.3.5\n",
        "ww00\xb1\xb2.3\xb4"
        "5\n",
        "ww-0015.000 lb\r\n"}) {
    SCOPED_TRACE(whole);
    std::optional<FrameVerdict> decided;
    for (std::size_t count = kTagSize; count <= whole.size(); ++count) {
      const CorvaneFrame frame = Read(whole.substr(0, count));
      if (decided) {
        EXPECT_EQ(frame.verdict, *decided) << count;
      } else if (frame.verdict != FrameVerdict::kIncomplete) {
        decided = frame.verdict;
      }
    }
    EXPECT_TRUE(decided.has_value());
  }
}

TEST(CorvaneFrame, UnitsConvertWithTheExactFactors) {
  EXPECT_EQ(InKilograms(12.345, WeightUnit::kKilogram), 12.345);
  EXPECT_EQ(InKilograms(12345.0, WeightUnit::kGram), 12.345);
  EXPECT_EQ(InKilograms(1.0, WeightUnit::kPound), 0.45359237);
  EXPECT_EQ(InKilograms(16.0, WeightUnit::kOunce), 0.45359237);
  EXPECT_EQ(InKilograms(-2.0, WeightUnit::kPound), -0.90718474);
  EXPECT_STREQ(UnitSymbol(WeightUnit::kOunce), "oz");
  EXPECT_STREQ(UnitSymbol(WeightUnit::kGram), "g");
}

}  // namespace
}  // namespace corvane::driver::dialects
