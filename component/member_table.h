// The component's members as application code sees them: two properties and
// twenty methods, each under an English and a Russian name. Members are
// numbered by their position in these tables, from 0. Every catalogue
// operation of the component reads these rows and nothing else.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "host/types.h"

namespace corvane {

class Corvane;

enum Alias : std::size_t { kEnglish = 0, kRussian = 1 };
using MemberNames = std::array<const char16_t*, 2>;

// The host's arguments to one method call. `result` is null for calls made
// through CallAsProc. `parameters` may be null when `count` is 0. A handler
// whose row requires exactly its parameter count is only reached with that
// count.
struct MethodCall {
  tVariant* result;
  tVariant* parameters;
  long count;

  // Parameter `i`, for 0 <= i < count.
  tVariant& at(long i) const noexcept { return parameters[i]; }
};

// Returns false to refuse the call, leaving result and parameters as they
// were.
using MethodHandler = bool (*)(Corvane& component, const MethodCall& call);

enum class CallForm { kFunction, kProcedure };

// Whether a call must pass exactly the row's parameter count (any other
// count is refused before the handler runs) or may pass any count.
enum class CountRule { kExactly, kAny };

struct MethodRow {
  MemberNames names;
  long parameterCount;
  CountRule countRule;
  bool hasReturnValue;
  CallForm callForm;      // the one call operation that reaches the handler
  MethodHandler handler;  // null: not available, every call is refused
};

struct PropertyRow {
  MemberNames names;
  bool (*read)(const Corvane& component, tVariant* value);   // null: no read
  bool (*write)(Corvane& component, const tVariant& value);  // null: no write
};

extern const std::array<PropertyRow, 2> kProperties;
extern const std::array<MethodRow, 20> kMethods;

// The member `number` names, or null when it names none.
const MethodRow* MethodAt(long number) noexcept;
const PropertyRow* PropertyAt(long number) noexcept;

// The member's number under either name (English first), or -1.
long FindMethodNumber(std::u16string_view name);
long FindPropertyNumber(std::u16string_view name);

}  // namespace corvane
