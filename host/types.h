// Value types shared with the host platform: host text units, the value
// record tVariant and its type codes, and the host's capability levels.
#pragma once

#include <cstdint>

// One unit of host text (UTF-16). Host texts end with a zero unit.
using WCHAR_T = char16_t;

using TYPEVAR = std::uint16_t;

enum : TYPEVAR {
  VTYPE_EMPTY = 0,
  VTYPE_I4 = 3,  // how a host passes a whole number
  VTYPE_R8 = 5,
  VTYPE_PSTR = 8,
  VTYPE_BOOL = 11,
  VTYPE_I8 = 17,
  VTYPE_PWSTR = 22,
  VTYPE_BLOB = 23,
};

// The host's value record. The value members share one storage area, so a
// member read from a record holding another type yields that storage
// reinterpreted; `vt` lies outside it and says which member is meant.
struct tVariant {
  union {
    bool bVal;
    std::int32_t lVal;
    std::int64_t llVal;
    double dblVal;
    // Anonymous structs are a common extension (GCC, Clang, MSVC).
    __extension__ struct {
      char* pstrVal;
      std::uint32_t strLen;  // bytes
    };
    __extension__ struct {
      WCHAR_T* pwstrVal;
      std::uint32_t wstrLen;  // units, terminator not counted
    };
  };
  TYPEVAR vt;
};

enum AppCapabilities : std::int32_t {
  eAppCapabilitiesInvalid = -1,
  eAppCapabilities1 = 1,
};

// Severity the component reports through IAddInDefBase::AddError.
constexpr unsigned short ADDIN_E_VERY_IMPORTANT = 1004;
