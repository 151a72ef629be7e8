/*
 * Reads and writes the component's two properties by number, 0 for the switchable flag and 1 for
 * the fixed one, on an object already taken through its start. Besides the answers, the tests
 * check that a refused call leaves the property or the caller's record as it was.
 */
#include <gtest/gtest.h>

#include "loaded_component.h"
#include "testhost/variant.h"

namespace corvane::tests {
namespace {

class Properties : public LoadedComponent {
 protected:
  bool Enabled() {
    tVariant value = corvane::testhost::EmptyVariant();
    EXPECT_TRUE(object()->GetPropVal(0, &value));
    EXPECT_EQ(value.vt, VTYPE_BOOL);
    return value.bVal;
  }
};

TEST_F(Properties, IsEnabledReadsBackWhatWasWritten) {
  // The flag starts false, so each of the three writes changes it, and a write that was accepted
  // but ignored would show.
  for (const bool flag : {true, false, true}) {
    tVariant value = corvane::testhost::BoolVariant(flag);
    ASSERT_TRUE(object()->SetPropVal(0, &value));
    EXPECT_EQ(Enabled(), flag);
  }
}

TEST_F(Properties, IsEnabledStartsFalse) { EXPECT_FALSE(Enabled()); }

TEST_F(Properties, IsEnabledTakesOnlyABool) {
  // Set to true first: the numeric records below hold 0, so taking one as a flag would turn it
  // false and fail the last check.
  tVariant on = corvane::testhost::BoolVariant(true);
  ASSERT_TRUE(object()->SetPropVal(0, &on));
  for (tVariant value :
       {corvane::testhost::IntVariant(0), corvane::testhost::DoubleVariant(0.0),
        corvane::testhost::EmptyVariant(),
        corvane::testhost::Int64Variant(0)}) {
    EXPECT_FALSE(object()->SetPropVal(0, &value));
  }
  EXPECT_FALSE(object()->SetPropVal(0, nullptr));
  EXPECT_TRUE(Enabled());
}

TEST_F(Properties, IsTimerPresentIsAlwaysTrueAndReadOnly) {
  tVariant value = corvane::testhost::EmptyVariant();
  ASSERT_TRUE(object()->GetPropVal(1, &value));
  EXPECT_EQ(value.vt, VTYPE_BOOL);
  EXPECT_TRUE(value.bVal);
  tVariant off = corvane::testhost::BoolVariant(false);
  EXPECT_FALSE(object()->SetPropVal(1, &off));
  ASSERT_TRUE(object()->GetPropVal(1, &value));
  EXPECT_TRUE(value.bVal);
}

TEST_F(Properties, NumbersOutsideTheTableAreRefusedUntouched) {
  for (const long number : {-1L, 2L, 100L}) {
    // A recognisable number, so that any write to the record by the refused read shows in its type
    // or value.
    tVariant value = corvane::testhost::DoubleVariant(3.5);
    EXPECT_FALSE(object()->GetPropVal(number, &value));
    EXPECT_EQ(value.vt, VTYPE_R8);
    EXPECT_EQ(value.dblVal, 3.5);
    tVariant on = corvane::testhost::BoolVariant(true);
    EXPECT_FALSE(object()->SetPropVal(number, &on));
  }
  EXPECT_FALSE(object()->GetPropVal(0, nullptr));
}

}  // namespace
}  // namespace corvane::tests
