// The loaded component driven the way a host drives it: one object for the
// whole run, and per input a fresh memory manager and connection, then a
// sequence of catalogue operations and method calls with parameters of any
// type, count and content.
//
// Methods that weigh (and so open a serial port), start a timer or open a
// file are never called through the form that reaches their handler; every
// other member is. A SetParameter that would name the port gets port 0, the
// value a new object starts with, so the port never changes either.
//
// Checked on every call: a refused call leaves every parameter and the
// result as they were; a call never writes into the texts and blocks the
// host passed in; every text or block the component places lives in the
// host's memory manager and is large enough for what it claims to hold;
// names found and names exported agree with each other; property reads and
// writes agree with what the catalogue says is readable and writable.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "host/component_base.h"
#include "host/types.h"
#include "testhost/component.h"
#include "testhost/host_connection.h"
#include "testhost/host_memory_manager.h"
#include "testhost/library.h"
#include "testhost/variant.h"

namespace {

using corvane::fuzz::Check;
using corvane::testhost::ParameterList;

// Methods not to reach: they weigh on a serial port, start a timer or open
// a file. Their other call form is still tried, and must be refused.
// Calibrate, GetWeight, DeviceTest, LoadPicture; StartTimer.
constexpr long kSkippedFunctions[] = {0, 1, 11, 17};
constexpr long kSkippedProcedures[] = {15};
constexpr long kSetParameter = 4;
constexpr char16_t kPortName[] = u"Port";
constexpr char16_t kEquipmentTypeName[] = u"EquipmentType";

constexpr std::size_t kMaxOperations = 48;
constexpr std::size_t kMaxTextUnits = 40;
constexpr std::size_t kMaxBlobBytes = 64;
constexpr long kMaxParameters = 8;

struct MemberName {
  std::u16string english;
  std::u16string russian;
};

// What stays for the whole run: the library, the one object, and the names
// the object gave for its members when the run began.
struct Host {
  std::unique_ptr<corvane::testhost::Library> library;
  corvane::testhost::MemoryManager memory;  // only for the object's creation
  corvane::testhost::Connection connection;
  std::unique_ptr<corvane::testhost::Component> component;
  long methodCount = 0;
  long propertyCount = 0;
  std::vector<MemberName> methods;
  std::vector<MemberName> properties;
  // Texts worth trying as names: every member name, the parameter names.
  std::vector<std::u16string> knownNames;
};

Host* theHost = nullptr;

std::u16string ExportedName(const WCHAR_T* name) {
  Check(name != nullptr, "a member has no name to export");
  return {name};
}

std::vector<MemberName> NamesOf(
    IComponentBase& object, long count,
    const WCHAR_T* (ILanguageExtenderBase::*nameOf)(long, long)) {
  std::vector<MemberName> names;
  for (long number = 0; number < count; ++number) {
    names.push_back({ExportedName((object.*nameOf)(number, 0)),
                     ExportedName((object.*nameOf)(number, 1))});
  }
  return names;
}

// Up to the first zero unit: the part of a host text the component sees.
std::u16string_view Visible(const std::u16string& text) {
  return {text.c_str()};
}

// Where a variant's pointer member would be, read as raw storage whatever
// the variant's type.
const void* PointerBits(const tVariant& value) {
  const void* pointer = nullptr;
  std::memcpy(&pointer, &value.pstrVal, sizeof pointer);
  return pointer;
}

// Same type and the same bits in the value storage: nothing was written.
bool SameRaw(const tVariant& a, const tVariant& b) {
  return a.vt == b.vt && std::memcmp(&a.llVal, &b.llVal, sizeof a.llVal) == 0 &&
         std::memcmp(&a.strLen, &b.strLen, sizeof a.strLen) == 0;
}

bool Unchanged(const tVariant& now, const tVariant& raw, const tVariant& copy) {
  return SameRaw(now, raw) && corvane::testhost::SameValue(now, copy);
}

class Session {
 public:
  Session(Host& host, const std::uint8_t* data, std::size_t size)
      : host_(host), object_(*host.component->get()), input_(data, size) {}

  void Run() {
    SetUp();
    for (std::size_t i = 0; i < kMaxOperations && input_.remaining_bytes() > 0;
         ++i) {
      switch (input_.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1:
        case 2:
          CallMethod();
          break;
        case 3:
          FindMember(&ILanguageExtenderBase::FindMethod, host_.methods);
          break;
        case 4:
          FindMember(&ILanguageExtenderBase::FindProp, host_.properties);
          break;
        case 5:
          ExportName(&ILanguageExtenderBase::GetMethodName, host_.methods);
          break;
        case 6:
          ExportName(&ILanguageExtenderBase::GetPropName, host_.properties);
          break;
        case 7:
          ReadProperty();
          break;
        case 8:
          WriteProperty();
          break;
        case 9:
          AskCatalogue();
          break;
      }
    }
  }

 private:
  // A fresh host side for this input, and the object's own state put back
  // to where every input starts, so that an input means the same alone.
  void SetUp() {
    const std::int32_t levels[] = {eAppCapabilitiesInvalid, 0,
                                   eAppCapabilities1, 2,
                                   input_.ConsumeIntegral<std::int32_t>()};
    const auto level = static_cast<AppCapabilities>(
        levels[input_.ConsumeIntegralInRange<std::size_t>(0, 4)]);
    Check(host_.library->SetPlatformCapabilities()(level) == eAppCapabilities1,
          "SetPlatformCapabilities did not answer level 1");

    connection_.OfferMessageBox(input_.ConsumeBool());
    connection_.OfferPlatformInfo(input_.ConsumeBool());
    connection_.messageBox().SetConfirmResult(input_.ConsumeBool());
    connection_.messageBox().SetAnswer(input_.ConsumeBool());
    connection_.platformInfo().SetUnavailable(input_.ConsumeBool());

    const bool withConnection = input_.ConsumeIntegral<std::uint8_t>() >= 0x20;
    const bool withMemory = input_.ConsumeIntegral<std::uint8_t>() >= 0x20;
    void* connection =
        withConnection ? static_cast<IAddInDefBaseEx*>(&connection_) : nullptr;
    void* memory =
        withMemory ? static_cast<IMemoryManager*>(&memory_) : nullptr;
    Check(object_.Init(connection) == withConnection,
          "Init did not tell whether it got a connection");
    Check(object_.setMemManager(memory) == withMemory,
          "setMemManager did not tell whether it got a manager");

    for (long number = 0; number < host_.propertyCount; ++number) {
      if (object_.IsPropWritable(number)) {
        tVariant value = corvane::testhost::BoolVariant(false);
        object_.SetPropVal(number, &value);
      }
    }
  }

  long MemberNumber(long count) {
    const auto mode = input_.ConsumeIntegral<std::uint8_t>();
    if (mode < 0xE0) {
      // Every member, and a few numbers on either side.
      return static_cast<long>(mode % static_cast<std::uint8_t>(count + 4)) - 2;
    }
    return input_.ConsumeIntegral<long>();
  }

  std::u16string Text() {
    const auto mode = input_.ConsumeIntegralInRange<int>(0, 3);
    if (mode >= 2 && !host_.knownNames.empty()) {
      std::u16string text =
          host_.knownNames[input_.ConsumeIntegralInRange<std::size_t>(
              0, host_.knownNames.size() - 1)];
      if (mode == 3 && !text.empty()) {
        // Near misses: one unit changed, or the name cut short.
        const auto at =
            input_.ConsumeIntegralInRange<std::size_t>(0, text.size() - 1);
        if (input_.ConsumeBool()) {
          text[at] = input_.ConsumeIntegral<char16_t>();
        } else {
          text.resize(at);
        }
      }
      return text;
    }
    const auto length =
        input_.ConsumeIntegralInRange<std::size_t>(0, kMaxTextUnits);
    std::u16string text;
    for (std::size_t i = 0; i < length && input_.remaining_bytes() > 0; ++i) {
      // Mostly ASCII and Cyrillic, where the member names are; any unit
      // now and then, zero and surrogates included.
      const auto unit = input_.ConsumeIntegral<std::uint16_t>();
      switch (unit >> 14) {
        case 0:
          text.push_back(static_cast<char16_t>(0x20 + unit % 0x5F));
          break;
        case 1:
          text.push_back(static_cast<char16_t>(0x0400 + unit % 0x60));
          break;
        default:
          text.push_back(static_cast<char16_t>(unit));
          break;
      }
    }
    return text;
  }

  double Double() {
    if (input_.ConsumeBool()) {
      return input_.ConsumeFloatingPoint<double>();
    }
    const auto bits = input_.ConsumeIntegral<std::uint64_t>();
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
  }

  void AddValue(ParameterList& list) {
    switch (input_.ConsumeIntegralInRange<int>(0, 7)) {
      case 0:
        list.Empty();
        break;
      case 1:
        list.Int(input_.ConsumeIntegral<std::int32_t>());
        break;
      case 2:
        list.Double(Double());
        break;
      case 3:
        list.Bool(input_.ConsumeBool());
        break;
      case 4:
        list.Int64(input_.ConsumeIntegral<std::int64_t>());
        break;
      case 5:
        list.Text(Text());
        break;
      case 6:
        list.NarrowText(input_.ConsumeRandomLengthString(kMaxBlobBytes));
        break;
      case 7:
        list.Blob(input_.ConsumeBytes<std::uint8_t>(
            input_.ConsumeIntegralInRange<std::size_t>(0, kMaxBlobBytes)));
        break;
    }
  }

  static bool Skipped(long method, bool function) {
    const auto is = [method](long skipped) { return skipped == method; };
    return function ? std::any_of(std::begin(kSkippedFunctions),
                                  std::end(kSkippedFunctions), is)
                    : std::any_of(std::begin(kSkippedProcedures),
                                  std::end(kSkippedProcedures), is);
  }

  // Every text or block `after` holds that was not in `before` must have
  // come from the host's memory manager, large enough for its length.
  void CheckPlaced(const tVariant& after, const tVariant& before) {
    const void* pointer = PointerBits(after);
    const bool moved = pointer != PointerBits(before);
    switch (after.vt) {
      case VTYPE_PWSTR: {
        if (!moved) {
          // A refused allocation refuses the call, so a call that succeeded
          // placed every new text in new storage.
          Check(SameRaw(after, before),
                "a text was placed without storage from the host");
          return;
        }
        Check(memory_.Owns(pointer),
              "a text was placed outside the host's memory manager");
        const std::size_t units = std::size_t{after.wstrLen} + 1;
        Check(memory_.SizeOf(pointer) >= units * sizeof(WCHAR_T),
              "a placed text is longer than its storage");
        Check(after.pwstrVal[after.wstrLen] == 0,
              "a placed text has no terminator");
        return;
      }
      case VTYPE_BLOB:
      case VTYPE_PSTR:
        if (!moved) {
          Check(SameRaw(after, before) || after.strLen == 0,
                "bytes were placed without storage from the host");
          return;
        }
        Check(memory_.Owns(pointer),
              "bytes were placed outside the host's memory manager");
        Check(memory_.SizeOf(pointer) >= after.strLen,
              "placed bytes are more than their storage");
        return;
      default:
        return;
    }
  }

  void CallMethod() {
    const long method = MemberNumber(host_.methodCount);
    const bool function = input_.ConsumeBool();
    if (Skipped(method, function)) {
      return;
    }
    const long count = input_.ConsumeIntegralInRange<long>(0, kMaxParameters);
    ParameterList parameters;
    for (long i = 0; i < count; ++i) {
      AddValue(parameters);
    }
    if (function && method == kSetParameter && count == 2 &&
        parameters[0].vt == VTYPE_PWSTR &&
        std::u16string_view(parameters[0].pwstrVal) == kPortName) {
      parameters[1] = corvane::testhost::IntVariant(0);
    }
    ParameterList resultHolder;
    AddValue(resultHolder);

    const ParameterList parametersCopy = parameters;
    const ParameterList resultCopy = resultHolder;
    // An array of exactly `count` records, so that reading past it is an
    // error the address sanitizer reports; sometimes no array at all for an
    // empty call, as a host may pass.
    const auto size = static_cast<std::size_t>(count);
    std::unique_ptr<tVariant[]> array;
    if (count > 0 || input_.ConsumeBool()) {
      array = std::make_unique<tVariant[]>(size);
    }
    for (std::size_t i = 0; i < size; ++i) {
      array[i] = parameters[i];
    }
    tVariant result = resultHolder[0];

    const bool done =
        function ? object_.CallAsFunc(method, &result, array.get(), count)
                 : object_.CallAsProc(method, array.get(), count);

    if (!done) {
      for (std::size_t i = 0; i < size; ++i) {
        Check(Unchanged(array[i], parameters[i], parametersCopy[i]),
              "a refused call changed a parameter");
      }
      if (function) {
        Check(Unchanged(result, resultHolder[0], resultCopy[0]),
              "a refused call changed the result");
      }
    } else {
      Check(method >= 0 && method < host_.methodCount,
            "a call to no member succeeded");
      Check(object_.HasRetVal(method) == function,
            "a call succeeded through the form its member does not have");
      for (std::size_t i = 0; i < size; ++i) {
        CheckPlaced(array[i], parameters[i]);
      }
      if (function) {
        CheckPlaced(result, resultHolder[0]);
      }
    }
    for (std::size_t i = 0; i < size; ++i) {
      Check(corvane::testhost::SameValue(parameters[i], parametersCopy[i]),
            "a call wrote into a text or block the host passed in");
    }
    Check(corvane::testhost::SameValue(resultHolder[0], resultCopy[0]),
          "a call wrote into a text or block the host passed as result");
  }

  void FindMember(long (ILanguageExtenderBase::*find)(const WCHAR_T*),
                  const std::vector<MemberName>& members) {
    const std::u16string name = Text();
    const long number = (object_.*find)(name.c_str());
    const std::u16string_view visible = Visible(name);
    long expected = -1;
    for (std::size_t i = members.size(); i-- > 0;) {
      if (members[i].english == visible) {
        expected = static_cast<long>(i);
      }
    }
    if (expected < 0) {
      for (std::size_t i = members.size(); i-- > 0;) {
        if (members[i].russian == visible) {
          expected = static_cast<long>(i);
        }
      }
    }
    Check(number == expected,
          "a name was found other than as the member exports it");
  }

  void ExportName(const WCHAR_T* (ILanguageExtenderBase::*nameOf)(long, long),
                  const std::vector<MemberName>& members) {
    const long number = MemberNumber(static_cast<long>(members.size()));
    const auto aliasMode = input_.ConsumeIntegral<std::uint8_t>();
    const long alias = aliasMode < 0xF0 ? static_cast<long>(aliasMode % 4) - 1
                                        : input_.ConsumeIntegral<long>();
    if (input_.ConsumeIntegral<std::uint8_t>() < 0x20) {
      memory_.RefuseNext(1);
    }
    const WCHAR_T* name = (object_.*nameOf)(number, alias);
    memory_.RefuseNext(0);
    if (name == nullptr) {
      return;
    }
    Check(number >= 0 && static_cast<std::size_t>(number) < members.size() &&
              (alias == 0 || alias == 1),
          "a name was exported for no member or no alias");
    Check(memory_.Owns(name),
          "an exported name lies outside the host's memory manager");
    const std::u16string& expected =
        alias == 0 ? members[static_cast<std::size_t>(number)].english
                   : members[static_cast<std::size_t>(number)].russian;
    Check(memory_.SizeOf(name) >= (expected.size() + 1) * sizeof(WCHAR_T),
          "an exported name is longer than its storage");
    Check(std::u16string_view(name, expected.size() + 1) ==
              std::u16string_view(expected.c_str(), expected.size() + 1),
          "an exported name changed during the run");
  }

  // The values of every property that can be read, without allocating.
  std::vector<tVariant> ReadableValues() {
    std::vector<tVariant> values;
    for (long number = 0; number < host_.propertyCount; ++number) {
      tVariant value = corvane::testhost::EmptyVariant();
      if (object_.GetPropVal(number, &value)) {
        values.push_back(value);
      }
    }
    return values;
  }

  void ReadProperty() {
    const long number = MemberNumber(host_.propertyCount);
    ParameterList holder;
    AddValue(holder);
    const ParameterList copy = holder;
    tVariant value = holder[0];
    const bool done = object_.GetPropVal(number, &value);
    Check(done == object_.IsPropReadable(number),
          "GetPropVal disagrees with IsPropReadable");
    if (done) {
      Check(value.vt == VTYPE_BOOL, "a property read gave no bool");
    } else {
      Check(Unchanged(value, holder[0], copy[0]),
            "a refused property read changed the value");
    }
  }

  void WriteProperty() {
    const long number = MemberNumber(host_.propertyCount);
    ParameterList holder;
    AddValue(holder);
    const ParameterList copy = holder;
    tVariant value = holder[0];
    const std::vector<tVariant> before = ReadableValues();
    const bool done = object_.SetPropVal(number, &value);
    Check(Unchanged(value, holder[0], copy[0]),
          "a property write changed the value it was given");
    if (!done) {
      const std::vector<tVariant> after = ReadableValues();
      Check(after.size() == before.size(),
            "a refused property write changed what can be read");
      for (std::size_t i = 0; i < after.size(); ++i) {
        Check(corvane::testhost::SameValue(after[i], before[i]),
              "a refused property write changed a property");
      }
      return;
    }
    Check(object_.IsPropWritable(number),
          "a property that is not writable was written");
    Check(value.vt == VTYPE_BOOL, "a property took a value that is no bool");
    tVariant read = corvane::testhost::EmptyVariant();
    if (object_.GetPropVal(number, &read)) {
      Check(corvane::testhost::SameValue(read, value),
            "a property reads back other than it was written");
    }
  }

  void AskCatalogue() {
    const long number = MemberNumber(host_.methodCount);
    const bool method = number >= 0 && number < host_.methodCount;
    const long parameters = object_.GetNParams(number);
    Check(parameters >= 0, "a negative parameter count");
    if (!method) {
      Check(parameters == 0, "a parameter count for no method");
      Check(!object_.HasRetVal(number), "a return value for no method");
    }
    tVariant value = corvane::testhost::DoubleVariant(1.0);
    Check(!object_.GetParamDefValue(number, input_.ConsumeIntegral<long>(),
                                    &value),
          "a parameter has a default value");
    Check(value.vt == VTYPE_EMPTY, "a refused default value left a value");
    const bool property = number >= 0 && number < host_.propertyCount;
    if (!property) {
      Check(!object_.IsPropReadable(number), "no property is readable");
      Check(!object_.IsPropWritable(number), "no property is writable");
    }
    if (input_.ConsumeIntegral<std::uint8_t>() < 0x40) {
      memory_.RefuseNext(input_.ConsumeIntegralInRange<std::size_t>(1, 3));
      // Hosts differ in what a refusal leaves in the caller's pointer.
      memory_.SetRefusalWrite(
          static_cast<corvane::testhost::MemoryManager::RefusalWrite>(
              input_.ConsumeIntegralInRange<int>(0, 2)));
    }
  }

  Host& host_;
  IComponentBase& object_;
  FuzzedDataProvider input_;
  corvane::testhost::MemoryManager memory_;
  corvane::testhost::Connection connection_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  std::string error;
  std::unique_ptr<corvane::testhost::Library> library =
      corvane::testhost::Library::Load(
          corvane::testhost::ComponentLibraryPath(), &error);
  if (!library) {
    std::fprintf(stderr, "%s\n", error.c_str());
    std::abort();
  }
  // Kept for the whole process and never destroyed: the object's last
  // connection and memory manager belong to an input that has ended.
  auto* host = new Host;
  host->library = std::move(library);
  host->component = std::make_unique<corvane::testhost::Component>(
      *host->library, host->memory, host->connection);
  IComponentBase& object = *host->component->get();
  host->methodCount = object.GetNMethods();
  host->propertyCount = object.GetNProps();
  host->methods =
      NamesOf(object, host->methodCount, &ILanguageExtenderBase::GetMethodName);
  host->properties =
      NamesOf(object, host->propertyCount, &ILanguageExtenderBase::GetPropName);
  for (const auto* members : {&host->methods, &host->properties}) {
    for (const MemberName& member : *members) {
      host->knownNames.push_back(member.english);
      host->knownNames.push_back(member.russian);
    }
  }
  host->knownNames.emplace_back(kPortName);
  host->knownNames.emplace_back(kEquipmentTypeName);
  theHost = host;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  Session(*theHost, data, size).Run();
  return 0;
}
