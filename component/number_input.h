// Numbers the host passes in, read by their record's type. A host passes a
// whole number as VTYPE_I4 or VTYPE_I8 and a fractional one as VTYPE_R8;
// reading one member of a record that holds another would reinterpret its
// storage and make a silently wrong value. Each function gives nullopt for
// a record it refuses, so the caller can refuse the call and change
// nothing.
#pragma once

#include <cstdint>
#include <optional>

#include "host/types.h"

namespace corvane {

// The value of an R8, I4 or I8 record; nullopt for any other type.
std::optional<double> NumberOf(const tVariant& value);

// A whole number in the 32-bit signed range: an I4, an I8 within the range,
// or an R8 holding such a whole number (3.0 is 3; 3.5, 1e12 and NaN are
// refused).
std::optional<std::int32_t> WholeNumberOf(const tVariant& value);

// A tare: any finite number, and 0 for an empty record (a parameter the
// caller left out). NaN and the infinities are refused.
std::optional<double> TareOf(const tVariant& value);

}  // namespace corvane
