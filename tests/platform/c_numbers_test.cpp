// Numbers in the driver's texts keep the point under a locale with a
// decimal comma, on the calling thread and on others, and the process's
// locale is left as the host set it.
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "comma_locale.h"
#include "platform/c_numbers.h"

namespace corvane::platform {
namespace {

class CommaLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = tests::SetCommaLocale();
    ASSERT_FALSE(name_.empty())
        << "no locale with a decimal comma could be set";
  }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  std::string name_;
};

TEST_F(CommaLocale, NumbersKeepThePoint) {
  EXPECT_EQ(FixedNumber(12.345, 3), "12.345");
  EXPECT_EQ(FixedNumber(-500.0, 0), "-500");
  EXPECT_EQ(ExactNumber(0.1), "0.10000000000000001");
  // The exponent as every build writes it: two digits at least.
  EXPECT_EQ(ExactNumber(1e-20), "9.9999999999999995e-21");
  EXPECT_EQ(ExactNumber(1e300), "1.0000000000000001e+300");
  EXPECT_EQ(ParseNumber("12.345"), 12.345);
  // A comma is not a separator here, whatever the locale says.
  EXPECT_EQ(ParseNumber("12,345"), 12.0);
}

TEST_F(CommaLocale, TheProcessLocaleIsLeftAsSet) {
  EXPECT_EQ(FixedNumber(1.5, 1), "1.5");
  char shown[16];
  std::snprintf(shown, sizeof shown, "%.1f", 1.5);
  EXPECT_STREQ(shown, "1,5") << name_;
}

TEST_F(CommaLocale, OtherThreadsToo) {
  std::string fixed;
  double parsed = 0;
  std::thread other([&] {
    fixed = FixedNumber(0.25, 2);
    parsed = ParseNumber("0.25");
  });
  other.join();
  EXPECT_EQ(fixed, "0.25");
  EXPECT_EQ(parsed, 0.25);
}

}  // namespace
}  // namespace corvane::platform
