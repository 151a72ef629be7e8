// A small component library for testing the test host and the tools without
// the real component. It offers class "FakeScale" with a few members that
// exercise every host service, and keeps a module-wide log of the lifecycle
// calls it receives, which the method "Log" returns.
//
// Built in variants: FAKE_WITHOUT_<Export> leaves that export out;
// FAKE_CREATES_NOTHING makes GetClassObject create no object.

#include <cstring>
#include <string>
#include <thread>

#include "host/component_base.h"
#include "host/connection.h"
#include "host/memory_manager.h"
#include "host/types.h"

#if defined(_WIN32)
// C linkage keeps the export's plain name, by which a host looks it up.
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
// Keeps the function exported even when the build hides symbols by default.
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Shared by the exports and all FakeScale objects of the loaded library, so entries survive the
// object that made them. There is no lock; the worker thread in Report does not touch it.
std::u16string lifecycleLog;

// Puts the separator between entries, not after them: "Init" and then "Done" give "Init;Done".
void Log(const std::u16string& entry) {
  if (!lifecycleLog.empty()) {
    lifecycleLog += u";";
  }
  lifecycleLog += entry;
}

// Its one caller is SetPlatformCapabilities, which a variant may leave out; the attribute prevents
// an unused-function warning there.
[[maybe_unused]] std::u16string Number(long value) {
  const std::string digits = std::to_string(value);
  return {digits.begin(), digits.end()};
}

struct Member {
  const char16_t* english;
  const char16_t* russian;
  long parameters;
  bool returnsValue;
};

// The position is the property number used by GetPropVal, SetPropVal and the access checks: 0 is
// Flag, 1 is Calls.
const Member kProperties[] = {
    {u"Flag", u"Флаг", 0, false},
    {u"Calls", u"Вызовы", 0, false},
};

// Echo copies its parameter into the result; Measure writes R8 12.345 into
// its second parameter; Report sends an error, a status line and an event
// (the event from another thread); Ask runs Confirm then Alert; Log returns
// the lifecycle log and starts a new one; Refuse always fails.
enum Method : long { kEcho, kMeasure, kReport, kAsk, kLog, kRefuse, kCount };

// Rows must follow the order of Method, because Find returns the row index and the call functions
// switch on it. A new method needs an enumerator before kCount and a row at the same position.
const Member kMethods[] = {
    {u"Echo", u"Эхо", 1, true},         {u"Measure", u"Измерить", 2, true},
    {u"Report", u"Сообщить", 0, false}, {u"Ask", u"Спросить", 0, false},
    {u"Log", u"Журнал", 0, true},       {u"Refuse", u"Отказать", 0, false},
};

// Compares exactly, including case, and accepts either language: "Echo" and "Эхо" both give 0. A
// null or unknown name gives -1.
long Find(const Member* table, long count, const WCHAR_T* name) {
  if (name == nullptr) {
    return -1;
  }
  for (long i = 0; i < count; ++i) {
    if (name == std::u16string(table[i].english) ||
        name == std::u16string(table[i].russian)) {
      return i;
    }
  }
  return -1;
}

class FakeScale final : public IComponentBase {
 public:
  // Keeps the pointer without owning it. A null connection is stored and refused, after which
  // Report and Ask return false.
  bool Init(void* connection) override {
    connection_ = static_cast<IAddInDefBaseEx*>(connection);
    Log(connection == nullptr ? u"Init null" : u"Init");
    return connection != nullptr;
  }
  // Without a manager HostText fails, and with it the names, the extension name, text results and
  // Log.
  bool setMemManager(void* manager) override {
    memory_ = static_cast<IMemoryManager*>(manager);
    Log(manager == nullptr ? u"setMemManager null" : u"setMemManager");
    return manager != nullptr;
  }
  long GetInfo() override { return 2000; }
  void Done() override { Log(u"Done"); }

  bool RegisterExtensionAs(WCHAR_T** name) override {
    // Logged before the allocation, so the call shows in the log even if the host refuses the
    // memory.
    Log(u"RegisterExtensionAs");
    return HostText(u"FakeExtension", name);
  }
  long GetNProps() override { return 2; }
  long FindProp(const WCHAR_T* name) override {
    return Find(kProperties, 2, name);
  }
  const WCHAR_T* GetPropName(long number, long alias) override {
    return Name(kProperties, 2, number, alias);
  }
  bool GetPropVal(long number, tVariant* value) override {
    // Counted before the value is read, so Calls includes the current read: an Echo call followed
    // by reading Calls gives 2. Failed calls count too.
    ++calls_;
    if (number == 0) {
      value->vt = VTYPE_BOOL;
      value->bVal = flag_;
      return true;
    }
    if (number == 1) {
      value->vt = VTYPE_I4;
      value->lVal = calls_;
      return true;
    }
    return false;
  }
  bool SetPropVal(long number, tVariant* value) override {
    ++calls_;
    // Accepts a boolean for Flag and nothing else; other types are refused without conversion.
    if (number != 0 || value->vt != VTYPE_BOOL) {
      return false;
    }
    flag_ = value->bVal;
    return true;
  }
  bool IsPropReadable(long number) override {
    return number == 0 || number == 1;
  }
  bool IsPropWritable(long number) override { return number == 0; }
  long GetNMethods() override { return kCount; }
  long FindMethod(const WCHAR_T* name) override {
    return Find(kMethods, kCount, name);
  }
  const WCHAR_T* GetMethodName(long number, long alias) override {
    return Name(kMethods, kCount, number, alias);
  }
  long GetNParams(long method) override {
    return method >= 0 && method < kCount ? kMethods[method].parameters : 0;
  }
  bool GetParamDefValue(long, long, tVariant* value) override {
    value->vt = VTYPE_EMPTY;
    return false;
  }
  bool HasRetVal(long method) override {
    return method >= 0 && method < kCount && kMethods[method].returnsValue;
  }

  // Functions called as procedures end in the default branch, as does Refuse, which has no case of
  // its own.
  bool CallAsProc(long method, tVariant*, long) override {
    ++calls_;
    switch (method) {
      case kReport:
        return Report();
      case kAsk:
        return Ask();
      default:
        return false;
    }
  }

  bool CallAsFunc(long method, tVariant* result, tVariant* parameters,
                  long count) override {
    ++calls_;
    switch (method) {
      case kEcho:
        // The count is checked before the array is indexed, here and in Measure.
        if (count != 1) {
          return false;
        }
        return Copy(parameters[0], result);
      case kMeasure:
        if (count != 2) {
          return false;
        }
        // An output parameter: the value goes back in the caller's own array, beside the boolean
        // result.
        parameters[1].vt = VTYPE_R8;
        parameters[1].dblVal = 12.345;
        result->vt = VTYPE_BOOL;
        result->bVal = true;
        return true;
      case kLog: {
        WCHAR_T* text = nullptr;
        // The result is filled and the log cleared after the copy succeeds, so a refused
        // allocation loses no entries.
        if (!HostText(lifecycleLog, &text)) {
          return false;
        }
        result->vt = VTYPE_PWSTR;
        result->pwstrVal = text;
        result->wstrLen = static_cast<std::uint32_t>(lifecycleLog.size());
        lifecycleLog.clear();
        return true;
      }
      default:
        return false;
    }
  }

  void SetLocale(const WCHAR_T* locale) override {
    Log(u"SetLocale " + std::u16string(locale == nullptr ? u"" : locale));
  }

 private:
  // Copies text into memory from the host's manager, which the host then holds. The size includes
  // the terminator: "no" takes 3 units, 6 bytes. On failure the caller's pointer is left
  // unchanged.
  bool HostText(const std::u16string& text, WCHAR_T** where) {
    if (memory_ == nullptr) {
      return false;
    }
    void* block = nullptr;
    const auto bytes = (text.size() + 1) * sizeof(WCHAR_T);
    if (!memory_->AllocMemory(&block, static_cast<unsigned long>(bytes))) {
      return false;
    }
    std::memcpy(block, text.c_str(), bytes);
    *where = static_cast<WCHAR_T*>(block);
    return true;
  }

  const WCHAR_T* Name(const Member* table, long count, long number,
                      long alias) {
    if (number < 0 || number >= count || (alias != 0 && alias != 1)) {
      return nullptr;
    }
    WCHAR_T* name = nullptr;
    // The result can be ignored, because name stays null if the allocation fails.
    HostText(alias == 0 ? table[number].english : table[number].russian, &name);
    return name;
  }

  // Copies a variant so that the result does not share buffers with the parameter. Text and byte
  // data get new host memory; other types are assigned as they are. The result is written after
  // allocation, so a failure leaves it alone.
  bool Copy(const tVariant& from, tVariant* to) {
    if (from.vt == VTYPE_PWSTR) {
      WCHAR_T* text = nullptr;
      const std::u16string value(from.pwstrVal, from.wstrLen);
      if (!HostText(value, &text)) {
        return false;
      }
      *to = from;
      // The assignment above brought over type and length but also the source pointer, which must
      // be replaced by the copy.
      to->pwstrVal = text;
      return true;
    }
    if (from.vt == VTYPE_BLOB || from.vt == VTYPE_PSTR) {
      void* block = nullptr;
      // Empty data needs no allocation and is returned with a null pointer and length 0.
      if (from.strLen != 0) {
        if (memory_ == nullptr || !memory_->AllocMemory(&block, from.strLen)) {
          return false;
        }
        std::memcpy(block, from.pstrVal, from.strLen);
      }
      *to = from;
      to->pstrVal = static_cast<char*>(block);
      return true;
    }
    *to = from;
    return true;
  }

  bool Report() {
    if (connection_ == nullptr) {
      return false;
    }
    connection_->AddError(ADDIN_E_VERY_IMPORTANT, u"Fake", u"Something broke",
                          static_cast<long>(0x80070002UL));
    std::u16string status = u"Weighing…";
    connection_->SetStatusLine(status.data());
    IAddInDefBase* connection = connection_;
    std::thread worker([connection] {
      std::u16string source = u"Fake";
      std::u16string message = u"Tick";
      std::u16string data = u"1";
      connection->ExternalEvent(source.data(), message.data(), data.data());
    });
    // Waits for the event to be delivered, so a caller can check it as soon as Report returns.
    // Destroying the thread object unjoined would end the process.
    worker.join();
    return true;
  }

  // Fails when the connection, an interface or the platform information is missing. A Confirm that
  // returns false still counts as success but skips the Alert.
  bool Ask() {
    if (connection_ == nullptr) {
      return false;
    }
    auto* box = static_cast<IMsgBox*>(connection_->GetInterface(eIMsgBox));
    auto* platform =
        static_cast<IPlatformInfo*>(connection_->GetInterface(eIPlatformInfo));
    if (box == nullptr || platform == nullptr) {
      return false;
    }
    const AppInfo* info = platform->GetPlatformInfo();
    if (info == nullptr) {
      return false;
    }
    tVariant answer;
    // Zeroed so that an answer the host leaves unset reads as false.
    std::memset(&answer, 0, sizeof answer);
    if (!box->Confirm(info->AppVersion, &answer)) {
      return true;
    }
    box->Alert(answer.bVal ? u"yes" : u"no");
    return true;
  }

  // Neither this nor memory_ is owned; the host must keep both alive while the object uses them.
  IAddInDefBaseEx* connection_ = nullptr;
  IMemoryManager* memory_ = nullptr;
  bool flag_ = false;
  std::int32_t calls_ = 0;
};

}  // namespace

#if !defined(FAKE_WITHOUT_GetClassObject)
// The class name is logged but not compared, so asking for "Corvane" also gives a FakeScale. The
// slot must be empty: an occupied one is left as it is and 0 is returned.
FAKE_EXPORT long GetClassObject(const WCHAR_T* name, IComponentBase** slot) {
  Log(u"GetClassObject " + std::u16string(name == nullptr ? u"" : name));
  if (*slot != nullptr) {
    return 0;
  }
#if defined(FAKE_CREATES_NOTHING)
  return 0;
#else
  *slot = new FakeScale;
  return 1;
#endif
}
#endif

#if !defined(FAKE_WITHOUT_DestroyObject)
// Clears the slot after deleting, so a repeated call returns -1 instead of deleting twice. The
// call is logged in both cases.
FAKE_EXPORT long DestroyObject(IComponentBase** slot) {
  Log(u"DestroyObject");
  if (*slot == nullptr) {
    return -1;
  }
  delete *slot;
  *slot = nullptr;
  return 0;
}
#endif

#if !defined(FAKE_WITHOUT_GetClassNames)
FAKE_EXPORT const WCHAR_T* GetClassNames() { return u"FakeScale"; }
#endif

#if !defined(FAKE_WITHOUT_SetPlatformCapabilities)
// Logs the level the host offers but answers with the same level whatever was passed.
FAKE_EXPORT AppCapabilities SetPlatformCapabilities(AppCapabilities level) {
  Log(u"SetPlatformCapabilities " + Number(level));
  return eAppCapabilities1;
}
#endif
