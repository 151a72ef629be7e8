/*
 * Checks conversions between UTF-8, UTF-16 and UTF-32, and the test for valid UTF-16. Well-formed
 * tables run each conversion in both directions, with cases placed at the edges where the encoded
 * length changes. Malformed input is tested one way, because replacement with U+FFFD loses the
 * original and cannot be undone. A final loop walks the whole code space and compares against
 * units computed in the test itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/utf.h"

namespace {

using corvane::text::IsValidUtf16;
using corvane::text::Utf16ToUtf32;
using corvane::text::Utf16ToUtf8;
using corvane::text::Utf32ToUtf16;
using corvane::text::Utf8ToUtf16;

// U+FFFD as UTF-8.
const std::string kBad = "\xEF\xBF\xBD";

// One text in both encodings. The std::string types carry a length, so a zero inside the text is
// ordinary data.
struct WellFormed {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

class WellFormedText : public testing::TestWithParam<WellFormed> {};

TEST_P(WellFormedText, ConvertsBothWays) {
  const WellFormed& c = GetParam();
  EXPECT_EQ(Utf16ToUtf8(c.utf16), c.utf8);
  EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
}

// The edges are U+0080 and U+07FF for two bytes, U+0800 and U+FFFF for three, U+10000 and U+10FFFF
// for four, and U+D7FF and U+E000 on either side of the surrogates. The embedded zero needs an
// explicit length of 3, or the string would end at "a". The emoji literal is split before "b"
// because b is a hex digit and would be read as part of the escape.
INSTANTIATE_TEST_SUITE_P(
    Table, WellFormedText,
    testing::Values(
        WellFormed{"Empty", u"", ""},
        WellFormed{"Ascii", u"Corvane 1.0.4", "Corvane 1.0.4"},
        WellFormed{"EmbeddedZero", std::u16string(u"a\0b", 3),
                   std::string("a\0b", 3)},
        WellFormed{"Cyrillic", u"Петля",
                   "\xD0\x9F\xD0\xB5\xD1\x82\xD0\xBB\xD1\x8F"},
        WellFormed{"TwoByteBounds", u"\u0080\u07FF", "\xC2\x80\xDF\xBF"},
        WellFormed{"ThreeByteLowest", u"\u0800", "\xE0\xA0\x80"},
        WellFormed{"Euro", u"€", "\xE2\x82\xAC"},
        WellFormed{"AroundSurrogates", u"\uD7FF\uE000",
                   "\xED\x9F\xBF\xEE\x80\x80"},
        WellFormed{"ThreeByteHighest", u"\uFFFF", "\xEF\xBF\xBF"},
        WellFormed{"PairLowest", u"\U00010000", "\xF0\x90\x80\x80"},
        WellFormed{"PairEmoji", u"a\U0001F600b",
                   "a\xF0\x9F\x98\x80"
                   "b"},
        WellFormed{"PairHighest", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        WellFormed{"Mixed", u"Вес: 12.345 kg ≈ \U0001D11E",
                   "\xD0\x92\xD0\xB5\xD1\x81: 12.345 kg \xE2\x89\x88 "
                   "\xF0\x9D\x84\x9E"}),
    [](const testing::TestParamInfo<WellFormed>& test) {
      return std::string(test.param.name);
    });

// Holds UTF-16 that has no exact UTF-8 form, and the UTF-8 expected once replacements are made.
struct BadUtf16 {
  const char* name;
  std::u16string utf16;
  std::string utf8;
};

class UnpairedSurrogates : public testing::TestWithParam<BadUtf16> {};

TEST_P(UnpairedSurrogates, BecomeReplacementCharacters) {
  EXPECT_EQ(Utf16ToUtf8(GetParam().utf16), GetParam().utf8);
}

// A high surrogate without its partner is replaced on its own, and the unit after it is looked at
// afresh. In D800 D800 DC00 the first unit becomes U+FFFD, then the second pairs with DC00 to give
// U+10000, or F0 90 80 80. Skipping the following unit along with the bad one would lose that
// character, or the letter A in HighBeforeLetter.
INSTANTIATE_TEST_SUITE_P(
    Table, UnpairedSurrogates,
    testing::Values(BadUtf16{"HighAtEnd", {u'A', 0xD800}, "A" + kBad},
                    BadUtf16{"LowAlone", {0xDC00, u'A'}, kBad + "A"},
                    BadUtf16{"HighBeforeLetter", {0xDBFF, u'A'}, kBad + "A"},
                    BadUtf16{"Reversed", {0xDC00, 0xD800}, kBad + kBad},
                    BadUtf16{"TwoHighsThenLow",
                             {0xD800, 0xD800, 0xDC00},
                             kBad + "\xF0\x90\x80\x80"},
                    BadUtf16{"PairThenLow",
                             {0xD83D, 0xDE00, 0xDE00},
                             "\xF0\x9F\x98\x80" + kBad}),
    [](const testing::TestParamInfo<BadUtf16>& test) {
      return std::string(test.param.name);
    });

struct BadUtf8 {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

class MalformedUtf8 : public testing::TestWithParam<BadUtf8> {};

// A maximal part is the longest run of bytes that could still begin a valid sequence; it is
// replaced as a whole, and decoding resumes at the byte that broke it.
TEST_P(MalformedUtf8, BecomesOneReplacementPerMaximalPart) {
  EXPECT_EQ(Utf8ToUtf16(GetParam().utf8), GetParam().utf16);
}

// E2 82 is a good start of a three-byte sequence, so when A follows it gives one U+FFFD and the A
// is kept. E0 must be followed by A0 to BF, so in E0 80 80 the lead fails at once and each of the
// three bytes gets its own U+FFFD. The same reasoning gives four for F4 90 80 80, which would lie
// above U+10FFFF. In C2 C2 80 the second C2 starts a new sequence and decodes to U+0080.
INSTANTIATE_TEST_SUITE_P(
    Table, MalformedUtf8,
    testing::Values(
        BadUtf8{"LoneContinuation", "a\x80z", u"a\uFFFDz"},
        BadUtf8{"OverlongTwoByte", "\xC0\x80", u"\uFFFD\uFFFD"},
        BadUtf8{"OverlongC1", "\xC1\xBF", u"\uFFFD\uFFFD"},
        BadUtf8{"OverlongThreeByte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD"},
        BadUtf8{"EncodedSurrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        BadUtf8{"OverlongFourByte", "\xF0\x80\x80\x80",
                u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        BadUtf8{"AboveUnicode", "\xF4\x90\x80\x80",
                u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        BadUtf8{"LeadF5", "\xF5\x80", u"\uFFFD\uFFFD"},
        BadUtf8{"LeadFF", "\xFF", u"\uFFFD"},
        BadUtf8{"TwoByteCutAtEnd", "\xD0", u"\uFFFD"},
        BadUtf8{"ThreeByteCutAtEnd", "\xE2\x82", u"\uFFFD"},
        BadUtf8{"ThreeByteCutByLetter",
                "\xE2\x82"
                "A",
                u"\uFFFD"
                u"A"},
        BadUtf8{"FourByteCutByLetter",
                "\xF0\x9F\x98"
                "A",
                u"\uFFFD"
                u"A"},
        BadUtf8{"CutThenValid", "\xC2\xC2\x80", u"\uFFFD\u0080"},
        BadUtf8{"CyrillicCut", "\xD0\x9F\xD0", u"П\uFFFD"}),
    [](const testing::TestParamInfo<BadUtf8>& test) {
      return std::string(test.param.name);
    });

TEST(IsValidUtf16, AcceptsPairedSurrogatesOnly) {
  struct Case {
    std::u16string text;
    bool valid;
  };
  // A hex escape runs on for as long as hex digits follow. The characters after the surrogates
  // here are a dot or an x, which end the escape; a letter from a to f would be swallowed by it.
  const Case cases[] = {
      {u"", true},
      {u"picture.png", true},
      {u"\u043A\u0430\u0440\u0442\u0438\u043D\u043A\u0430", true},
      {u"\xD83D\xDE00.png", true},  // U+1F600 as a pair
      {u"\xD83D", false},           // high surrogate at the end
      {u"\xD83Dx", false},          // high surrogate before a non-surrogate
      {u"\xDE00x", false},          // low surrogate alone
      {u"\xDE00\xD83D", false},     // pair in the wrong order
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf16(c.text), c.valid) << c.text.size();
  }
}

// One text as UTF-16 and UTF-32. The lengths differ where a pair occurs: a, D83D, DE00, z is four
// units but three code points.
struct CodePoints {
  const char* name;
  std::u16string utf16;
  std::u32string utf32;
};

class CodePointText : public testing::TestWithParam<CodePoints> {};

TEST_P(CodePointText, ConvertsBothWays) {
  const CodePoints& c = GetParam();
  EXPECT_EQ(Utf16ToUtf32(c.utf16), c.utf32);
  EXPECT_EQ(Utf32ToUtf16(c.utf32), c.utf16);
}

// D800 DC00 and DBFF DFFF are the lowest and highest pairs, mapping to U+10000 and U+10FFFF, so an
// offset slip in the pair arithmetic shows at one end or the other.
INSTANTIATE_TEST_SUITE_P(
    Table, CodePointText,
    testing::Values(
        CodePoints{"Empty", u"", U""},
        CodePoints{"Ascii", u"picture.png", U"picture.png"},
        CodePoints{"Cyrillic", u"\u043A\u0430\u0440", U"\u043A\u0430\u0440"},
        CodePoints{"LastBeforeSurrogates", u"\uD7FF", U"\uD7FF"},
        CodePoints{"FirstAfterSurrogates", u"\uE000\uFFFF", U"\uE000\uFFFF"},
        CodePoints{"FirstPair", u"\xD800\xDC00", U"\U00010000"},
        CodePoints{"EmojiInText", u"a\xD83D\xDE00z", U"a\U0001F600z"},
        CodePoints{"LastPair", u"\xDBFF\xDFFF", U"\U0010FFFF"}),
    [](const testing::TestParamInfo<CodePoints>& test) {
      return std::string(test.param.name);
    });

TEST(Utf16ToUtf32, ReplacesEachUnpairedSurrogate) {
  struct Case {
    std::u16string utf16;
    std::u32string utf32;
  };
  // In the last case the first D83D is alone and becomes U+FFFD, while the second joins DE00 as
  // U+1F600. The output thus has two code points for three units.
  const Case cases[] = {
      {u"\xD83D", U"\uFFFD"},
      {u"\xD83Dx", U"\uFFFDx"},
      {u"\xDE00x", U"\uFFFDx"},
      {u"\xDE00\xD83D", U"\uFFFD\uFFFD"},
      {u"\xD83D\xD83D\xDE00", U"\uFFFD\U0001F600"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToUtf32(c.utf16), c.utf32) << c.utf16.size();
  }
}

TEST(Utf32ToUtf16, ReplacesWhatIsNoScalarValue) {
  struct Case {
    std::u32string utf32;
    std::u16string utf16;
  };
  // Surrogate values are not characters even when stored in 32 bits, and nothing above 10FFFF is
  // either. The values are built by count and number since \U escapes do not accept them. The last
  // case checks that the neighbours of a bad value survive.
  const Case cases[] = {
      {std::u32string(1, 0xD800), u"\uFFFD"},
      {std::u32string(1, 0xDFFF), u"\uFFFD"},
      {std::u32string(1, 0x110000), u"\uFFFD"},
      {std::u32string(1, 0xFFFFFFFF), u"\uFFFD"},
      {U"a" + std::u32string(1, 0xDC00) + U"b", u"a\uFFFDb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf32ToUtf16(c.utf32), c.utf16) << c.utf32.size();
  }
}

// Every scalar value survives a round trip, with the UTF-8 length its range
// calls for.
TEST(UtfRoundTrip, EveryScalarValue) {
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    // Surrogates are not scalar values; they would come back as U+FFFD and fail the round trip.
    if (code >= 0xD800 && code <= 0xDFFF) {
      continue;
    }
    std::u16string units;
    if (code < 0x10000) {
      units.push_back(static_cast<char16_t>(code));
    } else {
      // For U+1F600, subtracting 0x10000 leaves 0xF600. Its top ten bits are 0x3D, giving D83D,
      // and its low ten bits are 0x200, giving DE00.
      units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      units.push_back(
          static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    }
    const std::string utf8 = Utf16ToUtf8(units);
    const std::size_t expectedLength = code < 0x80      ? 1
                                       : code < 0x800   ? 2
                                       : code < 0x10000 ? 3
                                                        : 4;
    // ASSERT ends the loop at the first bad code point, so a broken converter does not print over
    // a million failures. The hex value in the message identifies the culprit.
    ASSERT_EQ(utf8.size(), expectedLength) << "U+" << std::hex << code;
    ASSERT_EQ(Utf8ToUtf16(utf8), units) << "U+" << std::hex << code;
  }
}

}  // namespace
