// Writing handler outputs into the host's value records.
#pragma once

#include <cstdint>

#include "host/types.h"

namespace corvane {

inline void SetBool(tVariant& target, bool value) {
  target.vt = VTYPE_BOOL;
  target.bVal = value;
}

inline void SetDouble(tVariant& target, double value) {
  target.vt = VTYPE_R8;
  target.dblVal = value;
}

inline void SetInt64(tVariant& target, std::int64_t value) {
  target.vt = VTYPE_I8;
  target.llVal = value;
}

// The result of a function-style member that succeeded.
inline bool Succeed(tVariant* result) {
  SetBool(*result, true);
  return true;
}

}  // namespace corvane
