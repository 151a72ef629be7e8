/*
 * Checks that Guarded hands back the body's result, and that an exception of whatever type turns
 * into the given fallback value instead of leaving the call.
 */
#include "component/boundary.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace corvane {
namespace {

TEST(Guarded, PassesTheBodysResultThrough) {
  EXPECT_EQ(Guarded(-1L, [] { return 7L; }), 7L);
}

TEST(Guarded, TurnsAnyExceptionIntoTheRefusal) {
  EXPECT_EQ(Guarded(-1L, []() -> long { throw std::bad_alloc(); }), -1L);
  EXPECT_FALSE(Guarded(false, []() -> bool { throw std::runtime_error("x"); }));
  // An int is no std::exception, so catching that base class alone would fail here.
  EXPECT_EQ(
      Guarded<const char16_t*>(nullptr, []() -> const char16_t* { throw 42; }),
      nullptr);
  // The void form returns nothing to compare, so the flag shows that the body ran up to its throw.
  bool reached = false;
  Guarded([&] {
    reached = true;
    throw std::bad_alloc();
  });
  EXPECT_TRUE(reached);
}

}  // namespace
}  // namespace corvane
