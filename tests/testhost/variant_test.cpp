/*
 * Checks the helpers that build, read, describe and compare tVariant values as a host would pass
 * them. Single-value builders fill in a tag and its member, while ParameterList also owns the
 * storage behind texts and blobs, so its lifetime decides how long the pointers in its entries are
 * good. TextOf and BytesOf turn entries back into ordinary containers. Two tables then drive
 * Describe and SameValue, keeping their inputs in ParameterList so that pointed-to text lives as
 * long as the case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "testhost/variant.h"

namespace {

using corvane::testhost::BoolVariant;
using corvane::testhost::Describe;
using corvane::testhost::DoubleVariant;
using corvane::testhost::EmptyVariant;
using corvane::testhost::Int64Variant;
using corvane::testhost::IntVariant;
using corvane::testhost::ParameterList;
using corvane::testhost::SameValue;

TEST(VariantBuilders, EmptyHasEveryByteZero) {
  const tVariant value = EmptyVariant();
  // Going through the raw bytes also covers padding and members that the tag does not select,
  // which a check of named members would miss.
  unsigned char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  for (unsigned char byte : bytes) {
    EXPECT_EQ(byte, 0);
  }
}

TEST(VariantBuilders, ScalarsSetTypeAndMember) {
  EXPECT_EQ(BoolVariant(true).vt, VTYPE_BOOL);
  EXPECT_TRUE(BoolVariant(true).bVal);
  EXPECT_EQ(IntVariant(-3).vt, VTYPE_I4);
  EXPECT_EQ(IntVariant(-3).lVal, -3);
  // 2 to the 40th does not fit in 32 bits, so a builder that went through the 32-bit member would
  // lose the value.
  EXPECT_EQ(Int64Variant(1LL << 40).vt, VTYPE_I8);
  EXPECT_EQ(Int64Variant(1LL << 40).llVal, 1LL << 40);
  EXPECT_EQ(DoubleVariant(12.345).vt, VTYPE_R8);
  EXPECT_EQ(DoubleVariant(12.345).dblVal, 12.345);
}

TEST(ParameterListTest, HoldsTextsAndBlocksAsAHostPassesThem) {
  ParameterList list;
  EXPECT_EQ(list.data(), nullptr);
  EXPECT_EQ(list.count(), 0);

  // The blob begins with a zero byte, so its length has to come from the stored count and not from
  // a search for a terminator.
  list.Text(u"Порт").NarrowText("name.bin").Blob({0, 1, 2}).Int(3);
  ASSERT_EQ(list.count(), 4);
  // Two calls with no change in between must give the same array, since a host may keep the first
  // pointer while it uses the parameters.
  EXPECT_EQ(list.data(), list.data());

  EXPECT_EQ(list[0].vt, VTYPE_PWSTR);
  // The length is in UTF-16 units without the terminator: four Cyrillic letters give 4. The next
  // check reads up to the terminator instead, so both ways of finding the end must agree.
  EXPECT_EQ(list[0].wstrLen, 4U);
  EXPECT_EQ(std::u16string(list[0].pwstrVal), u"Порт")
      << "host texts carry their terminator";
  EXPECT_EQ(list[1].vt, VTYPE_PSTR);
  EXPECT_EQ(list[1].strLen, 8U);
  EXPECT_EQ(std::string(list[1].pstrVal, list[1].strLen), "name.bin");
  EXPECT_EQ(list[2].vt, VTYPE_BLOB);
  EXPECT_EQ(corvane::testhost::BytesOf(list[2]),
            (std::vector<std::uint8_t>{0, 1, 2}));
  EXPECT_EQ(list[3].lVal, 3);
}

TEST(ParameterListTest, CopyOwnsItsOwnTexts) {
  // Held by pointer so that the original can be destroyed while the copy is still in use.
  auto original = std::make_unique<ParameterList>();
  original->Text(u"GetWeight").Blob({7, 8}).NarrowText("x").Double(1.5);
  const ParameterList copy = *original;
  // Different addresses show that the text was duplicated; equal content alone would also pass for
  // a shared pointer.
  EXPECT_NE(copy[0].pwstrVal, (*original)[0].pwstrVal);
  EXPECT_NE(copy[1].pstrVal, (*original)[1].pstrVal);
  original.reset();  // the copy must not point into freed storage
  EXPECT_EQ(corvane::testhost::TextOf(copy[0]), u"GetWeight");
  EXPECT_EQ(std::u16string(copy[0].pwstrVal), u"GetWeight");
  EXPECT_EQ(corvane::testhost::BytesOf(copy[1]),
            (std::vector<std::uint8_t>{7, 8}));
  // BytesOf reads a narrow text as well as a blob, giving its characters without a terminator.
  EXPECT_EQ(corvane::testhost::BytesOf(copy[2]),
            (std::vector<std::uint8_t>{'x'}));
  EXPECT_EQ(copy[3].dblVal, 1.5);
}

TEST(ParameterListTest, BuildingInOneExpressionAndMovingKeepsPointersValid) {
  // Texts this short may be stored inside a std::string object itself, so a pointer to them goes
  // stale if that object moves. Chaining on a temporary and then moving the list would expose
  // entries that were not kept in step.
  ParameterList built = ParameterList().Text(u"a").Text(u"b");
  ParameterList moved = std::move(built);
  EXPECT_EQ(corvane::testhost::TextOf(moved[0]), u"a");
  EXPECT_EQ(corvane::testhost::TextOf(moved[1]), u"b");
}

TEST(VariantReaders, TextAndBytesOfOtherTypesAreEmpty) {
  EXPECT_EQ(corvane::testhost::TextOf(IntVariant(5)), u"");
  EXPECT_TRUE(corvane::testhost::BytesOf(DoubleVariant(1.0)).empty());
  tVariant text = EmptyVariant();
  text.vt = VTYPE_PWSTR;
  text.pwstrVal = nullptr;
  // A length of 3 with a null pointer means the reader has to test the pointer before it trusts
  // the length.
  text.wstrLen = 3;
  EXPECT_EQ(corvane::testhost::TextOf(text), u"");
}

TEST(VariantReaders, TextOfTakesWstrLenUnits) {
  std::u16string storage = u"1.0.4 and more";
  tVariant value = EmptyVariant();
  value.vt = VTYPE_PWSTR;
  value.pwstrVal = storage.data();
  // Unit 5 of the storage is a blank, not a terminator. Stopping after "1.0.4" therefore proves
  // that the length is obeyed.
  value.wstrLen = 5;
  EXPECT_EQ(corvane::testhost::TextOf(value), u"1.0.4");
}

// The value is a list, not a bare tVariant, so that a text or blob case owns what its entry points
// to. Only entry 0 is described.
struct DescribeCase {
  const char* name;
  ParameterList value;
  std::string expected;
};

// Wraps a ready-made variant in a list, letting scalar cases fill the same field as the chained
// text and blob cases.
ParameterList One(tVariant value) {
  ParameterList list;
  list.Add(value);
  return list;
}

// Sets the tag and leaves the payload zero. That yields a text with a null pointer, or a tag
// Describe has no name for, neither of which the other builders produce here.
tVariant OfType(TYPEVAR type) {
  tVariant value = EmptyVariant();
  value.vt = type;
  return value;
}

class DescribeTable : public testing::TestWithParam<DescribeCase> {};

TEST_P(DescribeTable, GivesOneLineForPeople) {
  EXPECT_EQ(Describe(GetParam().value[0]), GetParam().expected);
}

// Gives the bytes 0, 1, 2 up to n - 1, so a dump shows at once which bytes were kept. Values would
// wrap after 255; the cases use 10 and 17.
std::vector<std::uint8_t> Count(std::size_t n) {
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i < n; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(i));
  }
  return bytes;
}

// The R8 rows want enough digits to read the same double back, yet no spare ones: 0.1 + 0.2 needs
// 17 digits while 12.345 stays short. A dump prints at most 16 bytes, so the 17-byte blob ends in
// "..." after 0f, though its stated size is still 17. The smallest I4 is written as -2147483647 -
// 1 because 2147483648 does not fit in an int before the minus is applied.
INSTANTIATE_TEST_SUITE_P(
    Table, DescribeTable,
    testing::Values(
        DescribeCase{"Empty", One(EmptyVariant()), "EMPTY"},
        DescribeCase{"True", One(BoolVariant(true)), "BOOL true"},
        DescribeCase{"False", One(BoolVariant(false)), "BOOL false"},
        DescribeCase{"I4", One(IntVariant(3)), "I4 3"},
        DescribeCase{"I4Negative", One(IntVariant(-2147483647 - 1)),
                     "I4 -2147483648"},
        DescribeCase{"I8", One(Int64Variant(2000)), "I8 2000"},
        DescribeCase{"R8", One(DoubleVariant(12.345)), "R8 12.345"},
        DescribeCase{"R8RoundTrips", One(DoubleVariant(1.7009999999999998)),
                     "R8 1.7009999999999998"},
        DescribeCase{"R8Sum", One(DoubleVariant(0.1 + 0.2)),
                     "R8 0.30000000000000004"},
        DescribeCase{"R8Whole", One(DoubleVariant(0.0)), "R8 0"},
        DescribeCase{"Text", ParameterList().Text(u"1.0.4"), "PWSTR \"1.0.4\""},
        DescribeCase{"TextUtf8", ParameterList().Text(u"Петля"),
                     "PWSTR \"\xD0\x9F\xD0\xB5\xD1\x82\xD0\xBB\xD1\x8F\""},
        DescribeCase{"TextEscaped", ParameterList().Text(u"<a b=\"1\">\t\\\n"),
                     "PWSTR \"<a b=\\\"1\\\">\\t\\\\\\n\""},
        DescribeCase{"TextEmpty", ParameterList().Text(u""), "PWSTR \"\""},
        DescribeCase{"TextNull", One(OfType(VTYPE_PWSTR)),
                     "PWSTR null, 0 units"},
        DescribeCase{"Narrow", ParameterList().NarrowText("a\x01"),
                     "PSTR \"a\\x01\""},
        DescribeCase{"Blob", ParameterList().Blob(Count(10)),
                     "BLOB 10 bytes: 00 01 02 03 04 05 06 07 08 09"},
        DescribeCase{"BlobLong", ParameterList().Blob(Count(17)),
                     "BLOB 17 bytes: 00 01 02 03 04 05 06 07 08 09 0a 0b 0c "
                     "0d 0e 0f ..."},
        DescribeCase{"BlobOne", ParameterList().Blob({0xFF}),
                     "BLOB 1 byte: ff"},
        DescribeCase{"BlobEmpty", ParameterList().Blob({}), "BLOB 0 bytes"},
        DescribeCase{"UnknownType", One(OfType(42)),
                     "type 42, bytes 00 00 00 00 00 00 00 00"}),
    [](const testing::TestParamInfo<DescribeCase>& test) {
      // GoogleTest appends this to the test name, so each case name must be unique within its
      // table and use only letters, digits and underscores.
      return std::string(test.param.name);
    });

struct SameCase {
  const char* name;
  ParameterList pair;  // the two values to compare
  bool same;
};

class SameValueTable : public testing::TestWithParam<SameCase> {};

// Each pair is compared in both orders, so a result that depends on which value comes first fails.
TEST_P(SameValueTable, ComparesByTypeThenValue) {
  const ParameterList& pair = GetParam().pair;
  EXPECT_EQ(SameValue(pair[0], pair[1]), GetParam().same);
  EXPECT_EQ(SameValue(pair[1], pair[0]), GetParam().same);
}

// NaN is unequal to itself under ==, yet the table wants two of them to be the same. It also wants
// 0.0 and -0.0 to differ, which == would call equal, so SameValue cannot simply use == on doubles.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The type counts before the value: I4 0 and R8 0.0 differ, as do a wide and a narrow "Port". For
// texts and blobs the length counts too, so "Port" does not match its prefix "Por", nor an empty
// blob a single zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, SameValueTable,
    testing::Values(
        SameCase{"EmptyEmpty", ParameterList().Empty().Empty(), true},
        SameCase{"EmptyFalse", ParameterList().Empty().Bool(false), false},
        SameCase{"BoolSame", ParameterList().Bool(true).Bool(true), true},
        SameCase{"BoolDiffer", ParameterList().Bool(true).Bool(false), false},
        SameCase{"I4VersusR8", ParameterList().Int(0).Double(0.0), false},
        SameCase{"I4Differ", ParameterList().Int(1).Int(2), false},
        SameCase{"I8Same", ParameterList().Int64(2000).Int64(2000), true},
        SameCase{"R8Same", ParameterList().Double(12.5).Double(12.5), true},
        SameCase{"R8NaN", ParameterList().Double(kNaN).Double(kNaN), true},
        SameCase{"R8SignedZero", ParameterList().Double(0.0).Double(-0.0),
                 false},
        SameCase{"TextSameContentOtherStorage",
                 ParameterList().Text(u"Port").Text(u"Port"), true},
        SameCase{"TextDiffer", ParameterList().Text(u"Port").Text(u"port"),
                 false},
        SameCase{"TextPrefix", ParameterList().Text(u"Port").Text(u"Por"),
                 false},
        SameCase{"TextVersusNarrow",
                 ParameterList().Text(u"Port").NarrowText("Port"), false},
        SameCase{"BlobSame", ParameterList().Blob({1, 2}).Blob({1, 2}), true},
        SameCase{"BlobDiffer", ParameterList().Blob({1, 2}).Blob({1, 3}),
                 false},
        SameCase{"BlobEmptyVersusByte", ParameterList().Blob({}).Blob({0}),
                 false}),
    [](const testing::TestParamInfo<SameCase>& test) {
      return std::string(test.param.name);
    });

}  // namespace
