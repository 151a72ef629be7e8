#include "component/object_address.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace corvane {
namespace {

// A 32-bit `long`, as on Windows (both widths), and a 64-bit one, as on
// 64-bit Linux, for the same addresses.
TEST(ObjectAddressAsLong, NeverZeroForAnObjectAndWholeWhereLongHoldsIt) {
  const struct {
    std::uint64_t address;
    std::int32_t as32;
    std::int64_t as64;
  } cases[] = {
      {0x0000'0000'0012'3450, 0x0012'3450, 0x0012'3450},
      {0x0000'0000'7fff'fff0, 0x7fff'fff0, 0x7fff'fff0},
      // The low half's top bit set: negative, but not 0.
      {0x0000'0000'8000'0010, -0x7fff'fff0, 0x8000'0010},
      {0x0000'0000'ffff'fff0, -0x10, 0xffff'fff0},
      // Above 4 GiB, where 64-bit Windows puts its heaps: the low half.
      {0x0000'01d2'4a3b'2c10, 0x4a3b'2c10, 0x01d2'4a3b'2c10},
      {0x0000'7ff6'0000'0040, 0x40, 0x7ff6'0000'0040},
      // Low half all 0: 1, where the host would read 0 as failure.
      {0x0000'0001'0000'0000, 1, 0x0001'0000'0000},
      {0x0000'7ff6'0000'0000, 1, 0x7ff6'0000'0000},
      {0xffff'ffff'0000'0000, 1, -0x1'0000'0000},
  };
  for (const auto& c : cases) {
    const auto address = static_cast<std::uintptr_t>(c.address);
    if (address != c.address) {
      continue;  // above 4 GiB, where a 32-bit build has no addresses
    }
    EXPECT_EQ(ObjectAddressAsLong<std::int32_t>(address), c.as32)
        << std::hex << c.address;
    EXPECT_EQ(ObjectAddressAsLong<std::int64_t>(address), c.as64)
        << std::hex << c.address;
  }
}

}  // namespace
}  // namespace corvane
