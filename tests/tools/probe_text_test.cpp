/*
 * Compares the text functions of the probe with exact expected strings: bytes in three forms,
 * numbers, and whole readings built field by field.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/scale-probe/probe_text.h"

namespace {

using corvane::tools::scale_probe::DottedText;
using corvane::tools::scale_probe::HexText;
using corvane::tools::scale_probe::QuotedText;

TEST(ProbeTextTest, BytesInEachForm) {
  struct Case {
    std::string bytes;
    std::string hex;
    std::string dotted;
    std::string quoted;
  };
  // The third row gives its length, 5, because it starts with a zero byte, at which a string built
  // from the literal alone would end, leaving it empty.
  const Case cases[] = {
      {"", "", "", "\"\""},
      {"ww0012.345kg\r\n", "77 77 30 30 31 32 2e 33 34 35 6b 67 0d 0a",
       "ww0012.345kg..", R"("ww0012.345kg\r\n")"},
      {std::string("\x00\x7f\x80\xff\t", 5), "00 7f 80 ff 09", ".....",
       R"("\x00\x7f\x80\xff\t")"},
      {"a\"b\\c ~", "61 22 62 5c 63 20 7e", "a\"b\\c ~", R"("a\"b\\c ~")"},
  };
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
    EXPECT_EQ(HexText(bytes, c.bytes.size()), c.hex);
    EXPECT_EQ(DottedText(bytes, c.bytes.size()), c.dotted);
    EXPECT_EQ(QuotedText(bytes, c.bytes.size()), c.quoted);
  }
}

TEST(ProbeTextTest, Numbers) {
  EXPECT_EQ(corvane::tools::scale_probe::NumberText(12.345), "12.345");
  // All 17 digits must stay; rounding to fewer would give 1.701, a different number.
  EXPECT_EQ(corvane::tools::scale_probe::NumberText(1.7009999999999998),
            "1.7009999999999998");
  EXPECT_EQ(corvane::tools::scale_probe::NumberText(12345.0), "12345");
  EXPECT_EQ(corvane::tools::scale_probe::NumberText(0.0), "0");
  EXPECT_EQ(corvane::tools::scale_probe::FixedText(13.54, 1), "13.5");
  EXPECT_EQ(corvane::tools::scale_probe::FixedText(960.4, 0), "960");
}

TEST(ProbeTextTest, EachKindOfReading) {
  using corvane::driver::Reading;
  using corvane::driver::ScaleRange;
  using corvane::driver::WeightUnit;
  Reading grams;
  grams.value = 250.0;
  grams.unit = WeightUnit::kGram;
  grams.text = "250.0";
  // Each copy changes only the fields named after it, so the difference in the expected text comes
  // from those fields alone.
  Reading moving = grams;
  moving.settled = false;
  moving.net = true;
  Reading checked = grams;
  checked.checked = true;
  Reading overload;
  overload.hasValue = false;
  overload.range = ScaleRange::kOverload;
  overload.text = "S +";
  Reading busy;
  busy.hasValue = false;
  busy.busy = true;
  busy.text = "S I";
  Reading refused = busy;
  // Has to be cleared, since the copy brought busy along and the two states have different texts.
  refused.busy = false;
  refused.commandRefused = true;
  refused.text = "ES";
  // The weight is shown as read and again in kilograms: 250 g is 250 / 1000 = 0.25 kg. Readings
  // without a value show no number, and those of a busy or refusing scale leave out settled as
  // well.
  const std::pair<Reading, const char*> cases[] = {
      {grams, R"(reading "250.0": 250 g = 0.25 kg, gross, settled)"},
      {moving, R"(reading "250.0": 250 g = 0.25 kg, net, unsettled)"},
      {checked,
       R"(reading "250.0": 250 g = 0.25 kg, gross, settled, checksum right)"},
      {overload,
       R"(reading "S +": a status without a weight, settled, overload)"},
      {busy, R"(reading "S I": the scale is busy with another task)"},
      {refused, R"(reading "ES": the scale refused the request)"},
  };
  for (const auto& [reading, text] : cases) {
    EXPECT_EQ(corvane::tools::scale_probe::ReadingText(reading), text);
  }
}

}  // namespace
