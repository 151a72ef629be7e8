// Whether two readings are alike in every field, the value bit for bit:
// what the fuzz targets ask of two parsers, or two runs of one exchange,
// given the same bytes.
#pragma once

#include <cstddef>
#include <vector>

#include "driver/readings/reading.h"
#include "fuzz/fuzz_check.h"

namespace corvane::fuzz {

inline bool SameInEveryField(const driver::Reading& a,
                             const driver::Reading& b) {
  return SameBits(a.value, b.value) && a.unit == b.unit &&
         a.hasValue == b.hasValue && a.settled == b.settled &&
         a.range == b.range && a.net == b.net &&
         a.commandRefused == b.commandRefused && a.busy == b.busy &&
         a.checked == b.checked && a.scaleError == b.scaleError &&
         a.text == b.text && a.frame == b.frame;
}

inline bool SameInEveryField(const std::vector<driver::Reading>& a,
                             const std::vector<driver::Reading>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!SameInEveryField(a[i], b[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace corvane::fuzz
