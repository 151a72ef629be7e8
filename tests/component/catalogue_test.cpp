/*
 * Checks the component's methods and properties through the loaded library, as a host asks for
 * them: names under alias 0 and 1, numbers found from either name, parameter counts, call forms
 * and write access. Two tables of expectations drive the loops. The other tests pass numbers,
 * aliases, names and pointers that fit nothing and expect a refusal. Returned names lie in storage
 * from the host's memory manager, which the tests also inspect for size and for needless requests.
 */
#include <gtest/gtest.h>

#include <string>

#include "loaded_component.h"
#include "text/utf.h"

namespace corvane::tests {
namespace {

// What the component must report for one method; returnsValue also decides which of CallAsFunc and
// CallAsProc has to refuse it.
struct MethodExpectation {
  long number;
  const char16_t* english;
  const char16_t* russian;
  long parameters;
  bool returnsValue;
};

// The loops visit just these rows, so a method added without a row shows up only in the count of
// 20. That count and the 20 used below as the first number out of range must grow with the table.
const MethodExpectation kMethodTable[] = {
    {0, u"Calibrate", u"УстановитьВесТары", 2, true},
    {1, u"GetWeight", u"ПолучитьВес", 2, true},
    {2, u"GetVersion", u"ПолучитьНомерВерсии", 0, true},
    {3, u"GetDescription", u"ПолучитьОписание", 7, true},
    {4, u"SetParameter", u"УстановитьПараметр", 2, true},
    {5, u"GetParameters", u"ПолучитьПараметры", 1, true},
    {6, u"GetAdditionalActions", u"ПолучитьДополнительныеДействия", 1, true},
    {7, u"DoAdditionalAction", u"ВыполнитьДополнительноеДействие", 1, true},
    {8, u"GetLastError", u"ПолучитьОшибку", 1, true},
    {9, u"Open", u"Подключить", 1, true},
    {10, u"Close", u"Отключить", 1, true},
    {11, u"DeviceTest", u"ТестУстройства", 2, true},
    {12, u"Enable", u"Включить", 0, false},
    {13, u"Disable", u"Выключить", 0, false},
    {14, u"ShowInStatusLine", u"ПоказатьВСтрокеСтатуса", 1, false},
    {15, u"StartTimer", u"СтартТаймер", 0, false},
    {16, u"StopTimer", u"СтопТаймер", 0, false},
    {17, u"LoadPicture", u"ЗагрузитьКартинку", 1, true},
    {18, u"ShowMessageBox", u"ПоказатьСообщение", 0, false},
    {19, u"Loopback", u"Петля", 1, true},
};

// Readability has no field, because both properties are expected to be readable.
struct PropertyExpectation {
  long number;
  const char16_t* english;
  const char16_t* russian;
  bool writable;
};

const PropertyExpectation kPropertyTable[] = {
    {0, u"IsEnabled", u"Включен", true},
    {1, u"IsTimerPresent", u"ЕстьТаймер", false},
};

std::string Utf8(const char16_t* text) {
  return corvane::text::Utf16ToUtf8(text == nullptr ? u"(null)" : text);
}

class Catalogue : public LoadedComponent {
 protected:
  // Copies a returned name after checking that it lies in host storage of exactly its length plus
  // the terminator: "Open" takes 5 units, so 10 bytes. A null is recorded as a failure and gives
  // an empty string, so the loop goes on to the next row.
  std::u16string Name(const WCHAR_T* exported) {
    EXPECT_NE(exported, nullptr);
    if (exported == nullptr) {
      return {};
    }
    EXPECT_TRUE(memory.Owns(exported)) << "name not in host storage";
    std::u16string name(exported);
    EXPECT_EQ(memory.SizeOf(exported), (name.size() + 1) * 2);
    return name;
  }
};

TEST_F(Catalogue, EveryMethodUnderBothNames) {
  ASSERT_EQ(object()->GetNMethods(), 20);
  for (const MethodExpectation& m : kMethodTable) {
    SCOPED_TRACE(Utf8(m.english));
    EXPECT_EQ(Name(object()->GetMethodName(m.number, 0)), m.english);
    EXPECT_EQ(Name(object()->GetMethodName(m.number, 1)), m.russian);
    EXPECT_EQ(object()->FindMethod(m.english), m.number);
    EXPECT_EQ(object()->FindMethod(m.russian), m.number);
    EXPECT_EQ(object()->GetNParams(m.number), m.parameters);
    EXPECT_EQ(object()->HasRetVal(m.number), m.returnsValue);
    // Methods and properties are looked up apart: a method's name must not be found as a property.
    EXPECT_EQ(object()->FindProp(m.english), -1);
  }
}

TEST_F(Catalogue, EveryPropertyUnderBothNames) {
  ASSERT_EQ(object()->GetNProps(), 2);
  for (const PropertyExpectation& p : kPropertyTable) {
    SCOPED_TRACE(Utf8(p.english));
    EXPECT_EQ(Name(object()->GetPropName(p.number, 0)), p.english);
    EXPECT_EQ(Name(object()->GetPropName(p.number, 1)), p.russian);
    EXPECT_EQ(object()->FindProp(p.english), p.number);
    EXPECT_EQ(object()->FindProp(p.russian), p.number);
    EXPECT_TRUE(object()->IsPropReadable(p.number));
    EXPECT_EQ(object()->IsPropWritable(p.number), p.writable);
    EXPECT_EQ(object()->FindMethod(p.english), -1);
  }
}

TEST_F(Catalogue, NamesAreMatchedExactly) {
  // Wrong case in both languages, a trailing space, a mere beginning and the empty name: a lookup
  // that folds case, trims or matches prefixes would find one of them.
  for (const char16_t* name : {u"getweight", u"GETWEIGHT", u"GetWeight ",
                               u"Get", u"", u"петля", u"isenabled"}) {
    SCOPED_TRACE(Utf8(name));
    EXPECT_EQ(object()->FindMethod(name), -1);
    EXPECT_EQ(object()->FindProp(name), -1);
  }
  EXPECT_EQ(object()->FindMethod(nullptr), -1);
  EXPECT_EQ(object()->FindProp(nullptr), -1);
}

TEST_F(Catalogue, NumbersAndAliasesOutsideTheTablesGiveNothing) {
  // Counted before the lookups, so the last check can show that none of them asked the host for
  // storage.
  const std::size_t before = memory.RequestCount();
  for (const long number : {-1L, 20L, 1000L}) {
    EXPECT_EQ(object()->GetMethodName(number, 0), nullptr);
    EXPECT_EQ(object()->GetNParams(number), 0);
    EXPECT_FALSE(object()->HasRetVal(number));
  }
  for (const long number : {-1L, 2L}) {
    EXPECT_EQ(object()->GetPropName(number, 0), nullptr);
    EXPECT_FALSE(object()->IsPropReadable(number));
    EXPECT_FALSE(object()->IsPropWritable(number));
  }
  // Method 3 and property 0 exist, so the alias alone is the reason for the null.
  for (const long alias : {-1L, 2L}) {
    EXPECT_EQ(object()->GetMethodName(3, alias), nullptr);
    EXPECT_EQ(object()->GetPropName(0, alias), nullptr);
  }
  EXPECT_EQ(memory.RequestCount(), before) << "asked for storage it can't use";
}

TEST_F(Catalogue, RefusedStorageGivesNoName) {
  // The numbers and aliases below are valid, so null here comes from the refused storage.
  memory.RefuseAll(true);
  EXPECT_EQ(object()->GetMethodName(19, 0), nullptr);
  EXPECT_EQ(object()->GetPropName(1, 1), nullptr);
}

TEST_F(Catalogue, NoParameterHasADefault) {
  // Both ranges run past the tables at each end: methods are 0 to 19, and the longest parameter
  // list, of 7, is numbered 0 to 6.
  for (long method = -1; method <= 20; ++method) {
    for (long parameter = -1; parameter <= 7; ++parameter) {
      tVariant value{};
      // Set to a number first, to show that the call itself empties the variant although it
      // returns false.
      value.vt = VTYPE_R8;
      EXPECT_FALSE(object()->GetParamDefValue(method, parameter, &value));
      EXPECT_EQ(value.vt, VTYPE_EMPTY);
    }
  }
  EXPECT_FALSE(object()->GetParamDefValue(0, 0, nullptr));
}

TEST_F(Catalogue, EachMethodAnswersOnlyItsOwnCallForm) {
  for (const MethodExpectation& m : kMethodTable) {
    SCOPED_TRACE(Utf8(m.english));
    // Seven slots fit the longest list, that of method 3. The count passed is the right one for
    // each method, so the call form is all that is wrong.
    tVariant parameters[7] = {};
    tVariant result{};
    if (m.returnsValue) {
      EXPECT_FALSE(object()->CallAsProc(m.number, parameters, m.parameters));
    } else {
      EXPECT_FALSE(
          object()->CallAsFunc(m.number, &result, parameters, m.parameters));
      EXPECT_EQ(result.vt, VTYPE_EMPTY);
    }
  }
}

TEST_F(Catalogue, CallsThatNameNoMethodOrCarryNoArrayAreRefused) {
  tVariant result{};
  tVariant parameters[2] = {};
  for (const long number : {-1L, 20L}) {
    EXPECT_FALSE(object()->CallAsFunc(number, &result, parameters, 2));
    EXPECT_FALSE(object()->CallAsProc(number, parameters, 2));
  }
  // Method 1 returns a value and takes two parameters, so each of these three calls has one fault:
  // no result, no array, a negative count.
  EXPECT_FALSE(object()->CallAsFunc(1, nullptr, parameters, 2));
  EXPECT_FALSE(object()->CallAsFunc(1, &result, nullptr, 2));
  EXPECT_FALSE(object()->CallAsFunc(1, &result, parameters, -1));
  // Method 14 is a procedure with one parameter, so the form and count are right and the array is
  // missing.
  EXPECT_FALSE(object()->CallAsProc(14, nullptr, 1));
  EXPECT_EQ(result.vt, VTYPE_EMPTY);
}

}  // namespace
}  // namespace corvane::tests
