// What the loaded component adds to a weighing, on simulated scales that
// with-scales.sh puts on numbered serial ports: the tare it keeps and
// DeviceTest. The line scenarios stand in weighing_scenarios_test.cpp.
#include <gtest/gtest.h>

#include "testhost/variant.h"
#include "weighing_fixture.h"

namespace corvane::tests {
namespace {

using corvane::testhost::ParameterList;

TEST_F(Weighing, TheReadingWithAndWithoutATare) {
  UsePort("stream:ww0012.345kg");
  EXPECT_EQ(Weigh(), 12.345);
  Calibrate(2.0);
  EXPECT_EQ(Weigh(), 12.345 - 2.0);
  Calibrate(20.0);  // more than the load: never below zero
  EXPECT_EQ(Weigh(), 0.0);
}

TEST_F(Weighing, CalibrateWithZeroTakesTheScalesReadingAsTheTare) {
  UsePort("stream:ww0012.345kg");
  Calibrate(0.0);
  EXPECT_EQ(Weigh(), 0.0);
}

TEST_F(Weighing, DeviceTestReadsTheScaleWithoutTheTare) {
  UsePort("stream:ww0012.345kg");
  Calibrate(2.0);
  ParameterList parameters;
  parameters.Empty().Empty();
  ASSERT_TRUE(Call(u"DeviceTest", parameters));
  EXPECT_EQ(parameters[0].vt, VTYPE_R8);
  EXPECT_EQ(parameters[0].dblVal, 12.345);
  EXPECT_EQ(corvane::testhost::TextOf(parameters[1]), u"");
}

TEST_F(Weighing, DeviceTestWithoutStorageForItsTextIsRefusedUntouched) {
  UsePort("stream:ww0012.345kg");
  memory.SetRefusalWrite(
      corvane::testhost::MemoryManager::RefusalWrite::kPoison);
  memory.RefuseAll(true);
  ParameterList parameters;
  parameters.Int(7).Int(8);
  const ParameterList before = parameters;
  EXPECT_FALSE(Call(u"DeviceTest", parameters));
  EXPECT_EQ(result.vt, VTYPE_EMPTY);
  EXPECT_TRUE(corvane::testhost::SameValue(parameters[0], before[0]))
      << "the reading was written: "
      << corvane::testhost::Describe(parameters[0]);
  EXPECT_TRUE(corvane::testhost::SameValue(parameters[1], before[1]));
}

}  // namespace
}  // namespace corvane::tests
