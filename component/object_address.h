// What GetClassObject returns for the object it created: the object's
// address as the host's `long`. The host reads 0 as "nothing created".
//
// Where `long` holds an address (64-bit Linux) it is the whole address.
// Where it is narrower (64-bit Windows, whose `long` has 32 bits) it is the
// address's low bits; as those may all be 0 for a real object, that case
// gives 1, so a created object never reads as a failure. The host uses the
// value only as success or failure; the object itself travels in the slot.
#pragma once

#include <cstdint>
#include <type_traits>

namespace corvane {

template <typename Long>
constexpr Long ObjectAddressAsLong(std::uintptr_t address) {
  static_assert(std::is_signed_v<Long> && std::is_integral_v<Long>);
  const auto low = static_cast<std::make_unsigned_t<Long>>(address);
  return low == 0 ? Long{1} : static_cast<Long>(low);
}

}  // namespace corvane
