/*
 * Answers the host's calls on one component object by turning member names and numbers into rows
 * of the member table and running the functions those rows hold. Init and setMemManager store the
 * host's pointers in state_, where name exports, text results and the timer pick them up later, so
 * they have to come first. Property access and method calls check the row and the arguments before
 * any row function runs, and a failed check comes back as false. Timer events travel from timer_
 * through timerEvents_, which is connected anew on each start.
 */
#include "component/corvane.h"

#include "component/boundary.h"
#include "component/call_results.h"
#include "component/member_table.h"
#include "component/module_state.h"
#include "component/text_transfer.h"
#include "driver/driver_info.h"
#include "platform/process_locale.h"

namespace corvane {

namespace {

// The member the host names by `name`, looked up the way the host's names
// arrive: copied into a temporary of the component's own first.
long FindNumber(const WCHAR_T* name, long (*find)(std::u16string_view name)) {
  // A null name gets the same -1 as a name that is in neither column of the table.
  if (name == nullptr) {
    return -1;
  }
  return find(TemporaryText::FromHost(name).view());
}

const WCHAR_T* ExportMemberName(IMemoryManager* memory,
                                const MemberNames* names, long alias) {
  // The names are null when the caller's number matched no row. With two names to a row, alias 0
  // gives the English one, 1 the Russian one, and 2 or -1 gives null.
  if (names == nullptr || alias < 0 ||
      static_cast<std::size_t>(alias) >= names->size()) {
    return nullptr;
  }
  return ExportName(memory, (*names)[static_cast<std::size_t>(alias)]);
}

}  // namespace

bool Corvane::SetTextResult(tVariant* target, std::u16string_view text) const {
  return corvane::SetTextResult(state_.memoryManager, target, text);
}

bool Corvane::Init(void* connection) noexcept {
  // A null is stored as well as refused, so it replaces an earlier connection, and the next
  // StartTimer would then connect the sink to nothing.
  state_.connection = static_cast<IAddInDefBase*>(connection);
  return connection != nullptr;
}

bool Corvane::setMemManager(void* manager) noexcept {
  state_.memoryManager = static_cast<IMemoryManager*>(manager);
  return manager != nullptr;
}

long Corvane::GetInfo() noexcept {
  return static_cast<long>(driver::kDriverRevision);
}

void Corvane::Done() noexcept { timer_.Stop(); }

bool Corvane::StartTimer() noexcept {
  // Stop comes before Connect because the sink's pointer may change only while no tick reports to
  // it. The timer uses the connection held at this moment, so a later Init takes effect at the
  // next start.
  timer_.Stop();
  timerEvents_.Connect(state_.connection);
  return timer_.Start(&timerEvents_);
}

bool Corvane::RegisterExtensionAs(WCHAR_T** name) noexcept {
  return Guarded(false, [&] {
    if (state_.memoryManager == nullptr || name == nullptr) {
      return false;
    }
    WCHAR_T* exported = ExportName(state_.memoryManager, kClassName);
    // The host's pointer is written only after the export has succeeded, so a refusal leaves it as
    // it was.
    if (exported == nullptr) {
      return false;
    }
    *name = exported;
    return true;
  });
}

long Corvane::GetNProps() noexcept {
  return static_cast<long>(kProperties.size());
}

long Corvane::FindProp(const WCHAR_T* name) noexcept {
  return Guarded(-1L, [&] { return FindNumber(name, FindPropertyNumber); });
}

const WCHAR_T* Corvane::GetPropName(long number, long alias) noexcept {
  return Guarded<const WCHAR_T*>(nullptr, [&] {
    const PropertyRow* row = PropertyAt(number);
    return ExportMemberName(state_.memoryManager,
                            row != nullptr ? &row->names : nullptr, alias);
  });
}

bool Corvane::GetPropVal(long number, tVariant* value) noexcept {
  return Guarded(false, [&] {
    const PropertyRow* row = PropertyAt(number);
    if (row == nullptr || row->read == nullptr || value == nullptr) {
      return false;
    }
    return row->read(*this, value);
  });
}

bool Corvane::SetPropVal(long number, tVariant* value) noexcept {
  return Guarded(false, [&] {
    const PropertyRow* row = PropertyAt(number);
    // A null writer marks a read-only property: number 1, IsTimerPresent, is refused here, in
    // agreement with IsPropWritable.
    if (row == nullptr || row->write == nullptr || value == nullptr) {
      return false;
    }
    return row->write(*this, *value);
  });
}

bool Corvane::IsPropReadable(long number) noexcept {
  const PropertyRow* row = PropertyAt(number);
  return row != nullptr && row->read != nullptr;
}

bool Corvane::IsPropWritable(long number) noexcept {
  const PropertyRow* row = PropertyAt(number);
  return row != nullptr && row->write != nullptr;
}

long Corvane::GetNMethods() noexcept {
  return static_cast<long>(kMethods.size());
}

long Corvane::FindMethod(const WCHAR_T* name) noexcept {
  return Guarded(-1L, [&] { return FindNumber(name, FindMethodNumber); });
}

const WCHAR_T* Corvane::GetMethodName(long number, long alias) noexcept {
  return Guarded<const WCHAR_T*>(nullptr, [&] {
    const MethodRow* row = MethodAt(number);
    return ExportMemberName(state_.memoryManager,
                            row != nullptr ? &row->names : nullptr, alias);
  });
}

long Corvane::GetNParams(long method) noexcept {
  const MethodRow* row = MethodAt(method);
  // For a kAny method this is only what the host is told, not a limit: LoadPicture reports 1, yet
  // Call lets 0 or 3 through. An unknown method reports 0.
  return row != nullptr ? row->parameterCount : 0;
}

bool Corvane::GetParamDefValue(long /*method*/, long /*parameter*/,
                               tVariant* value) noexcept {
  if (value != nullptr) {
    value->vt = VTYPE_EMPTY;
  }
  return false;
}

bool Corvane::HasRetVal(long method) noexcept {
  const MethodRow* row = MethodAt(method);
  return row != nullptr && row->hasReturnValue;
}

bool Corvane::CallAsProc(long method, tVariant* parameters,
                         long count) noexcept {
  return Call(method, CallForm::kProcedure, nullptr, parameters, count);
}

bool Corvane::CallAsFunc(long method, tVariant* result, tVariant* parameters,
                         long count) noexcept {
  // Succeed writes through the result without testing it, so a null must be stopped before a
  // function handler runs.
  if (result == nullptr) {
    return false;
  }
  return Call(method, CallForm::kFunction, result, parameters, count);
}

bool Corvane::Call(long method, CallForm form, tVariant* result,
                   tVariant* parameters, long count) noexcept {
  return Guarded(false, [&] {
    const MethodRow* row = MethodAt(method);
    // The form has to match the row: GetWeight called as a procedure is refused, which keeps the
    // null result passed by CallAsProc away from function handlers.
    if (row == nullptr || row->callForm != form || row->handler == nullptr) {
      return false;
    }
    // A negative count, or a count with no array behind it, is no call a
    // handler could read safely.
    if (count < 0 || (count > 0 && parameters == nullptr)) {
      return false;
    }
    // GetWeight with one parameter ends here, which is why its handler can use at(1) unchecked. A
    // kAny handler may get a count of 0 with a null array and must look at the count itself.
    if (row->countRule == CountRule::kExactly && count != row->parameterCount) {
      return false;
    }
    return row->handler(*this, MethodCall{result, parameters, count});
  });
}

void Corvane::SetLocale(const WCHAR_T* locale) noexcept {
  if (locale == nullptr) {
    return;
  }
  Guarded([&] { platform::SetProcessLocale(locale); });
}

}  // namespace corvane
