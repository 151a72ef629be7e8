// Checking that a call was refused as a whole: false, and every record it
// was given left byte for byte as it was.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/component_base.h"
#include "testhost/variant.h"

namespace corvane::tests {

// The raw bytes of `count` records, to tell "untouched" from "equal".
inline std::vector<unsigned char> RawBytes(const tVariant* values, long count) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>(count) *
                                   sizeof(tVariant));
  if (!bytes.empty()) {
    std::memcpy(bytes.data(), values, bytes.size());
  }
  return bytes;
}

// Calls `method` with `parameters` and a result preset to `result`, and
// checks that the call was refused and changed neither.
inline void ExpectRefusedUntouched(
    IComponentBase* object, const char16_t* method,
    corvane::testhost::ParameterList& parameters,
    tVariant result = corvane::testhost::DoubleVariant(-7.25)) {
  const long count = parameters.count();
  const auto parametersBefore = RawBytes(parameters.data(), count);
  const auto resultBefore = RawBytes(&result, 1);
  EXPECT_FALSE(object->CallAsFunc(object->FindMethod(method), &result,
                                  parameters.data(), count))
      << corvane::testhost::Quoted(method) << " with " << count
      << " parameters";
  EXPECT_EQ(RawBytes(parameters.data(), count), parametersBefore)
      << corvane::testhost::Quoted(method) << " changed a parameter";
  EXPECT_EQ(RawBytes(&result, 1), resultBefore)
      << corvane::testhost::Quoted(method) << " changed the result";
}

}  // namespace corvane::tests
