/*
 * Holds the component's properties and methods as two constant arrays and answers lookups over
 * them by name and by number. A member's number is its row's index, so a row inserted in the
 * middle shifts the number of each row after it. The finders turn a name into a number, and
 * MethodAt and PropertyAt turn that number into the row whose function pointers do the work.
 * Property readers and writers are defined here and work on the object's state or a fixed answer,
 * while the method handlers are defined elsewhere.
 */
#include "component/member_table.h"

#include "component/corvane.h"
#include "component/driver_calls.h"
#include "component/name_lookup.h"
#include "component/service_calls.h"

namespace corvane {

namespace {

// The pointer is used without a null test because GetPropVal has already refused a null value.
bool ReadEnabled(const Corvane& component, tVariant* value) {
  value->vt = VTYPE_BOOL;
  value->bVal = component.state().enabled;
  return true;
}

bool WriteEnabled(Corvane& component, const tVariant& value) {
  // The tag decides which field of the record holds the value, so bVal is read only under
  // VTYPE_BOOL. A number such as 1 is refused rather than converted, and the flag keeps its state.
  if (value.vt != VTYPE_BOOL) {
    return false;
  }
  component.state().enabled = value.bVal;
  return true;
}

// A timer is always available to start, running or not.
bool ReadTimerPresent(const Corvane& /*component*/, tVariant* value) {
  value->vt = VTYPE_BOOL;
  value->bVal = true;
  return true;
}

// These short names keep each row of the method table on one line.
constexpr CallForm kFunction = CallForm::kFunction;
constexpr CallForm kProcedure = CallForm::kProcedure;
constexpr CountRule kExactly = CountRule::kExactly;
constexpr CountRule kAny = CountRule::kAny;

template <typename Row, std::size_t N>
const Row* RowAt(const std::array<Row, N>& rows, long number) {
  // A finder's -1 can be passed straight in and gives null. For the twenty methods, 0 to 19 give a
  // row and 20 gives null.
  if (number < 0 || static_cast<std::size_t>(number) >= N) {
    return nullptr;
  }
  return &rows[static_cast<std::size_t>(number)];
}

template <typename Row, std::size_t N>
long FindMember(const std::array<Row, N>& rows, std::u16string_view name) {
  // The whole table is searched by English names before the Russian ones are tried, so an English
  // match wins even if an earlier row has the same text as its Russian name. The Russian name of
  // Loopback fails the first pass and is found in the second as number 19.
  for (const Alias alias : {kEnglish, kRussian}) {
    const long number = FindName(
        rows, name, [alias](const Row& row) { return row.names[alias]; });
    if (number >= 0) {
      return number;
    }
  }
  return -1;
}

}  // namespace

// The row count is also part of the declaration in the header, so both change together. With fewer
// rows than the count, the remaining ones would be filled with null names and null functions.
const std::array<PropertyRow, 2> kProperties{{
    {{u"IsEnabled", u"Включен"}, ReadEnabled, WriteEnabled},
    {{u"IsTimerPresent", u"ЕстьТаймер"}, ReadTimerPresent, nullptr},
}};

// clang-format off
const std::array<MethodRow, 20> kMethods{{
    // names                                                           params count     value  call form   handler
    {{u"Calibrate",            u"УстановитьВесТары"},                2, kExactly, true,  kFunction,  CallCalibrate},
    {{u"GetWeight",            u"ПолучитьВес"},                      2, kExactly, true,  kFunction,  CallGetWeight},
    {{u"GetVersion",           u"ПолучитьНомерВерсии"},              0, kAny,     true,  kFunction,  CallGetVersion},
    {{u"GetDescription",       u"ПолучитьОписание"},                 7, kExactly, true,  kFunction,  CallGetDescription},
    {{u"SetParameter",         u"УстановитьПараметр"},               2, kExactly, true,  kFunction,  CallSetParameter},
    {{u"GetParameters",        u"ПолучитьПараметры"},                1, kExactly, true,  kFunction,  CallGetParameters},
    {{u"GetAdditionalActions", u"ПолучитьДополнительныеДействия"},   1, kExactly, true,  kFunction,  CallGetAdditionalActions},
    {{u"DoAdditionalAction",   u"ВыполнитьДополнительноеДействие"},  1, kAny,     true,  kFunction,  CallNothingToDo},
    {{u"GetLastError",         u"ПолучитьОшибку"},                   1, kExactly, true,  kFunction,  CallGetLastError},
    {{u"Open",                 u"Подключить"},                       1, kAny,     true,  kFunction,  CallNothingToDo},
    {{u"Close",                u"Отключить"},                        1, kAny,     true,  kFunction,  CallNothingToDo},
    {{u"DeviceTest",           u"ТестУстройства"},                   2, kExactly, true,  kFunction,  CallDeviceTest},
    {{u"Enable",               u"Включить"},                         0, kAny,     false, kProcedure, CallEnable},
    {{u"Disable",              u"Выключить"},                        0, kAny,     false, kProcedure, CallDisable},
    {{u"ShowInStatusLine",     u"ПоказатьВСтрокеСтатуса"},           1, kAny,     false, kProcedure, CallShowInStatusLine},
    {{u"StartTimer",           u"СтартТаймер"},                      0, kAny,     false, kProcedure, CallStartTimer},
    {{u"StopTimer",            u"СтопТаймер"},                       0, kAny,     false, kProcedure, CallStopTimer},
    {{u"LoadPicture",          u"ЗагрузитьКартинку"},                1, kAny,     true,  kFunction,  CallLoadPicture},
    {{u"ShowMessageBox",       u"ПоказатьСообщение"},                0, kAny,     false, kProcedure, CallShowMessageBox},
    {{u"Loopback",             u"Петля"},                            1, kExactly, true,  kFunction,  CallLoopback},
}};
// clang-format on

const MethodRow* MethodAt(long number) noexcept {
  return RowAt(kMethods, number);
}

const PropertyRow* PropertyAt(long number) noexcept {
  return RowAt(kProperties, number);
}

// The number goes back to the host, which passes it in again for later calls, so it must keep
// meaning the same row while the library is loaded; the constant table ensures that.
long FindMethodNumber(std::u16string_view name) {
  return FindMember(kMethods, name);
}

long FindPropertyNumber(std::u16string_view name) {
  return FindMember(kProperties, name);
}

}  // namespace corvane
