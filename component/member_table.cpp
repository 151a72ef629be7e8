#include "component/member_table.h"

#include "component/corvane.h"
#include "component/name_lookup.h"

namespace corvane {

namespace {

bool ReadEnabled(const Corvane& component, tVariant* value) {
  value->vt = VTYPE_BOOL;
  value->bVal = component.state().enabled;
  return true;
}

bool WriteEnabled(Corvane& component, const tVariant& value) {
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

constexpr CallForm kFunction = CallForm::kFunction;
constexpr CallForm kProcedure = CallForm::kProcedure;

template <typename Row, std::size_t N>
const Row* RowAt(const std::array<Row, N>& rows, long number) {
  if (number < 0 || static_cast<std::size_t>(number) >= N) {
    return nullptr;
  }
  return &rows[static_cast<std::size_t>(number)];
}

template <typename Row, std::size_t N>
long FindMember(const std::array<Row, N>& rows, std::u16string_view name) {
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

const std::array<PropertyRow, 2> kProperties{{
    {{u"IsEnabled", u"Включен"}, ReadEnabled, WriteEnabled},
    {{u"IsTimerPresent", u"ЕстьТаймер"}, ReadTimerPresent, nullptr},
}};

const std::array<MethodRow, 20> kMethods{{
    {{u"Calibrate", u"УстановитьВесТары"}, 2, true, kFunction, nullptr},
    {{u"GetWeight", u"ПолучитьВес"}, 2, true, kFunction, nullptr},
    {{u"GetVersion", u"ПолучитьНомерВерсии"}, 0, true, kFunction, nullptr},
    {{u"GetDescription", u"ПолучитьОписание"}, 7, true, kFunction, nullptr},
    {{u"SetParameter", u"УстановитьПараметр"}, 2, true, kFunction, nullptr},
    {{u"GetParameters", u"ПолучитьПараметры"}, 1, true, kFunction, nullptr},
    {{u"GetAdditionalActions", u"ПолучитьДополнительныеДействия"},
     1, true, kFunction, nullptr},
    {{u"DoAdditionalAction", u"ВыполнитьДополнительноеДействие"},
     1, true, kFunction, nullptr},
    {{u"GetLastError", u"ПолучитьОшибку"}, 1, true, kFunction, nullptr},
    {{u"Open", u"Подключить"}, 1, true, kFunction, nullptr},
    {{u"Close", u"Отключить"}, 1, true, kFunction, nullptr},
    {{u"DeviceTest", u"ТестУстройства"}, 2, true, kFunction, nullptr},
    {{u"Enable", u"Включить"}, 0, false, kProcedure, nullptr},
    {{u"Disable", u"Выключить"}, 0, false, kProcedure, nullptr},
    {{u"ShowInStatusLine", u"ПоказатьВСтрокеСтатуса"},
     1, false, kProcedure, nullptr},
    {{u"StartTimer", u"СтартТаймер"}, 0, false, kProcedure, nullptr},
    {{u"StopTimer", u"СтопТаймер"}, 0, false, kProcedure, nullptr},
    {{u"LoadPicture", u"ЗагрузитьКартинку"}, 1, true, kFunction, nullptr},
    {{u"ShowMessageBox", u"ПоказатьСообщение"}, 0, false, kProcedure, nullptr},
    {{u"Loopback", u"Петля"}, 1, true, kFunction, nullptr},
}};

const MethodRow* MethodAt(long number) { return RowAt(kMethods, number); }

const PropertyRow* PropertyAt(long number) {
  return RowAt(kProperties, number);
}

long FindMethodNumber(std::u16string_view name) {
  return FindMember(kMethods, name);
}

long FindPropertyNumber(std::u16string_view name) {
  return FindMember(kProperties, name);
}

}  // namespace corvane
