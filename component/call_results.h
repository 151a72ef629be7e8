// Writing handler outputs into the host's value records: the result and
// the parameters a method writes back.
#pragma once

#include <cstdint>
#include <string_view>

#include "component/text_transfer.h"
#include "host/memory_manager.h"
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

// `length` bytes at `bytes`, in storage the host granted.
inline void SetBlob(tVariant& target, char* bytes, std::uint32_t length) {
  target.vt = VTYPE_BLOB;
  target.pstrVal = bytes;
  target.strLen = length;
}

// Makes `target` the VTYPE_PWSTR value `text`.
inline void WriteText(tVariant& target, const HostText& text) {
  target.vt = VTYPE_PWSTR;
  target.pwstrVal = text.units;
  target.wstrLen = text.length;
}

// PlaceText, then WriteText into *target. Returns false, leaving *target
// untouched, when the text could not be placed.
bool SetTextResult(IMemoryManager* memory, tVariant* target,
                   std::u16string_view text);

// The result of a function-style member that succeeded.
inline bool Succeed(tVariant* result) {
  SetBool(*result, true);
  return true;
}

}  // namespace corvane
