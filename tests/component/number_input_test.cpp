// Numbers read from the host's records by their type, on a table of
// records of every kind.
#include "component/number_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "driver/parameter_table.h"
#include "testhost/variant.h"

namespace corvane {
namespace {

using corvane::testhost::BoolVariant;
using corvane::testhost::DoubleVariant;
using corvane::testhost::EmptyVariant;
using corvane::testhost::Int64Variant;
using corvane::testhost::IntVariant;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Both limits are held in 64 bits so that the cases one past them, kInt32Max + 1 and kInt32Min -
// 1, can be computed without overflow.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// A record of another type whose storage, read as a double or an integer,
// would give a number.
tVariant Disguised(TYPEVAR type, std::int64_t bits) {
  // The number is stored first and only the type is replaced, so the storage still holds a
  // plausible value that a reader ignoring vt would return.
  tVariant value = Int64Variant(bits);
  value.vt = type;
  return value;
}

// A bound in milliseconds as SetParameter("Timeout") takes it from the
// record: a whole number of 0 or more (0: no bound).
std::optional<std::uint32_t> MillisecondsOf(const tVariant& value) {
  // Two steps can refuse, and both give nullopt. 3.5 stops at the first, as it is not whole; -2
  // passes as a whole number and is then refused by the parameter's own row. The row for Timeout
  // must exist, since the lookup's result is dereferenced unchecked.
  const std::optional<std::int32_t> whole = WholeNumberOf(value);
  driver::DriverSettings settings;
  if (!whole || !driver::SetParameterValue(*driver::FindParameter(u"Timeout"),
                                           *whole, settings)) {
    return std::nullopt;
  }
  // Read back from the settings, so the expectation covers what was stored and not just that the
  // value was accepted.
  return settings.timeoutMs;
}

// One record and what each of the four readers should make of it; nullopt means the reader refuses
// it. The table fills the fields by position, so their order here must match the rows.
struct Case {
  std::string what;
  tVariant value;
  std::optional<double> number;
  std::optional<std::int32_t> whole;
  std::optional<double> tare;
  std::optional<std::uint32_t> milliseconds;
};

// Runs every record through all four readers, since they differ in what they accept. The double
// 2147483648.0 is one above the 32-bit maximum, so it is a number and a tare but neither a whole
// number nor a bound. Its negative is exactly the 32-bit minimum, so it is also whole, yet still
// no bound because it is below 0. NaN and the infinities count as numbers only.
TEST(NumberInput, EachTypeReadsAsItsOwnMember) {
  const Case cases[] = {
      {"I4 3", IntVariant(3), 3.0, 3, 3.0, 3U},
      {"I4 0", IntVariant(0), 0.0, 0, 0.0, 0U},
      {"I4 -2", IntVariant(-2), -2.0, -2, -2.0, std::nullopt},
      {"I4 max", IntVariant(std::numeric_limits<std::int32_t>::max()),
       static_cast<double>(kInt32Max), std::numeric_limits<std::int32_t>::max(),
       static_cast<double>(kInt32Max), 2147483647U},
      {"I8 3", Int64Variant(3), 3.0, 3, 3.0, 3U},
      {"I8 2", Int64Variant(2), 2.0, 2, 2.0, 2U},
      {"I8 above 32 bits", Int64Variant(kInt32Max + 1),
       static_cast<double>(kInt32Max + 1), std::nullopt,
       static_cast<double>(kInt32Max + 1), std::nullopt},
      {"I8 below 32 bits", Int64Variant(kInt32Min - 1),
       static_cast<double>(kInt32Min - 1), std::nullopt,
       static_cast<double>(kInt32Min - 1), std::nullopt},
      {"I8 min 32 bits", Int64Variant(kInt32Min),
       static_cast<double>(kInt32Min), std::numeric_limits<std::int32_t>::min(),
       static_cast<double>(kInt32Min), std::nullopt},
      {"R8 3.0", DoubleVariant(3.0), 3.0, 3, 3.0, 3U},
      {"R8 -0.0", DoubleVariant(-0.0), -0.0, 0, -0.0, 0U},
      {"R8 3.5", DoubleVariant(3.5), 3.5, std::nullopt, 3.5, std::nullopt},
      {"R8 -1.5", DoubleVariant(-1.5), -1.5, std::nullopt, -1.5, std::nullopt},
      {"R8 1e12", DoubleVariant(1e12), 1e12, std::nullopt, 1e12, std::nullopt},
      {"R8 2^31", DoubleVariant(2147483648.0), 2147483648.0, std::nullopt,
       2147483648.0, std::nullopt},
      {"R8 -2^31", DoubleVariant(-2147483648.0), -2147483648.0,
       std::numeric_limits<std::int32_t>::min(), -2147483648.0, std::nullopt},
      {"R8 NaN", DoubleVariant(kNaN), kNaN, std::nullopt, std::nullopt,
       std::nullopt},
      {"R8 +inf", DoubleVariant(kInfinity), kInfinity, std::nullopt,
       std::nullopt, std::nullopt},
      {"R8 -inf", DoubleVariant(-kInfinity), -kInfinity, std::nullopt,
       std::nullopt, std::nullopt},
      // Left out: only a tare takes it, as 0.
      {"EMPTY", EmptyVariant(), std::nullopt, std::nullopt, 0.0, std::nullopt},
      {"BOOL true", BoolVariant(true), std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
      // A whole number in storage whose type says otherwise is refused.
      {"EMPTY holding 3", Disguised(VTYPE_EMPTY, 3), std::nullopt, std::nullopt,
       0.0, std::nullopt},
      {"PWSTR", Disguised(VTYPE_PWSTR, 3), std::nullopt, std::nullopt,
       std::nullopt, std::nullopt},
      {"PSTR", Disguised(VTYPE_PSTR, 3), std::nullopt, std::nullopt,
       std::nullopt, std::nullopt},
      {"BLOB", Disguised(VTYPE_BLOB, 3), std::nullopt, std::nullopt,
       std::nullopt, std::nullopt},
      {"type 4 (R4)", Disguised(4, 3), std::nullopt, std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<double> number = NumberOf(c.value);
    // Fatal, because the comparisons below dereference the expected value whenever the actual one
    // is present; a mismatch here ends the whole test, later cases included.
    ASSERT_EQ(number.has_value(), c.number.has_value());
    // NaN is unequal even to itself, so EXPECT_EQ would fail on a correct answer.
    if (number && std::isnan(*c.number)) {
      EXPECT_TRUE(std::isnan(*number));
    } else if (number) {
      EXPECT_EQ(*number, *c.number);
    }
    EXPECT_EQ(WholeNumberOf(c.value), c.whole);
    // The optionals can be compared directly here, as no row expects a NaN tare.
    EXPECT_EQ(TareOf(c.value), c.tare);
    EXPECT_EQ(MillisecondsOf(c.value), c.milliseconds);
  }
}

}  // namespace
}  // namespace corvane
