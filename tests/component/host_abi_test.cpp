// The host calls the component through raw tables of operations laid out
// by the platform's C++ ABI. These tests check where each operation sits:
// by the pointer-to-member encoding of our declarations, and by calling the
// loaded component's tables by slot number the way a host compiled with the
// platform's own compiler does.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/component_base.h"
#include "host/connection.h"
#include "host/memory_manager.h"
#include "host/types.h"
#include "loaded_component.h"

namespace corvane::tests {
namespace {

#if defined(_WIN32)
// GCC applies __thiscall (32-bit Windows) to a plain function pointer type
// but warns about it.
#pragma GCC diagnostic ignored "-Wattributes"
#endif
constexpr std::size_t kDestructorSlots = kHostDestructorSlots;
#define HOST_CALL CORVANE_HOST_MEMBER_CALL

// The sizes and offsets a host compiled for each ABI sees, and the ones our
// declarations give this build.
TEST(HostAbiLayout, SizesAndOffsetsAreThoseOfTheHostsAbi) {
  struct Layout {
    HostAbi abi;
    std::size_t pointer;
    std::size_t hostLong;
    std::size_t destructorSlots;
    std::size_t variant;
    std::size_t variantType;  // offset of vt
    std::size_t textLength;   // offset of strLen and wstrLen
  };
  const Layout expected[] = {
      {HostAbi::kWindowsX86, 4, 4, 1, 16, 8, 4},
      {HostAbi::kWindowsX64, 8, 4, 1, 24, 16, 8},
      {HostAbi::kItanium, 8, 8, 2, 24, 16, 8},
  };
  const Layout actual{kHostAbi,
                      sizeof(void*),
                      sizeof(long),
                      kHostDestructorSlots,
                      sizeof(tVariant),
                      offsetof(tVariant, vt),
                      offsetof(tVariant, strLen)};
  const Layout* row = nullptr;
  for (const auto& candidate : expected) {
    if (candidate.abi == kHostAbi) {
      row = &candidate;
    }
  }
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(actual.pointer, row->pointer);
  EXPECT_EQ(actual.hostLong, row->hostLong);
  EXPECT_EQ(actual.destructorSlots, row->destructorSlots);
  EXPECT_EQ(actual.variant, row->variant);
  EXPECT_EQ(actual.variantType, row->variantType);
  EXPECT_EQ(actual.textLength, row->textLength);
  EXPECT_EQ(offsetof(tVariant, wstrLen), actual.textLength);
  // The host's `long` travels in the member calls; AllocMemory's size too.
  EXPECT_EQ(sizeof(unsigned long), row->hostLong);
  EXPECT_EQ(sizeof(AppCapabilities), 4U);
}

// Slot index of a virtual operation, from the Itanium encoding of a
// pointer to a virtual member function: 1 + byte offset into the table.
template <typename Member>
std::size_t SlotOf(Member member) {
  std::uintptr_t encoded = 0;
  static_assert(sizeof(member) >= sizeof(encoded));
  std::memcpy(&encoded, &member, sizeof(encoded));
  EXPECT_EQ(encoded % sizeof(void*), 1U) << "not a virtual member";
  return (encoded - 1) / sizeof(void*);
}

TEST(HostAbiSlots, FirstAndLastOperationOfEachInterface) {
  const std::size_t d = kDestructorSlots;
  EXPECT_EQ(SlotOf(&IInitDoneBase::Init), d + 0);
  EXPECT_EQ(SlotOf(&IInitDoneBase::Done), d + 3);
  EXPECT_EQ(SlotOf(&ILanguageExtenderBase::RegisterExtensionAs), d + 0);
  EXPECT_EQ(SlotOf(&ILanguageExtenderBase::CallAsFunc), d + 15);
  EXPECT_EQ(SlotOf(&LocaleBase::SetLocale), d + 0);
  EXPECT_EQ(SlotOf(&IMemoryManager::AllocMemory), d + 0);
  EXPECT_EQ(SlotOf(&IMemoryManager::FreeMemory), d + 1);
  EXPECT_EQ(SlotOf(&IAddInDefBase::AddError), d + 0);
  EXPECT_EQ(SlotOf(&IAddInDefBase::SetStatusLine), d + 2);
  EXPECT_EQ(SlotOf(&IAddInDefBaseEx::GetInterface), d + 3);
  EXPECT_EQ(SlotOf(&IMsgBox::Confirm), d + 0);
  EXPECT_EQ(SlotOf(&IMsgBox::Alert), d + 1);
  EXPECT_EQ(SlotOf(&IPlatformInfo::GetPlatformInfo), d + 0);
}

// The table of operations of an interface pointer, as a host sees it.
void* const* TableOf(const void* object) {
  return *static_cast<void* const* const*>(object);
}

template <typename Fn>
Fn Slot(const void* object, std::size_t index) {
  Fn fn;
  void* entry = TableOf(object)[index];
  std::memcpy(&fn, &entry, sizeof(fn));
  return fn;
}

class HostAbiCalls : public LoadedComponent {};

TEST_F(HostAbiCalls, OperationsAnswerAtTheirSlots) {
  IInitDoneBase* initDone = object();
  ILanguageExtenderBase* extender = object();
  LocaleBase* locale = object();
  const std::size_t d = kDestructorSlots;

  using GetInfoFn = long(HOST_CALL*)(void*);
  EXPECT_EQ(Slot<GetInfoFn>(initDone, d + 2)(initDone), 2000);

  using CountFn = long(HOST_CALL*)(void*);
  EXPECT_EQ(Slot<CountFn>(extender, d + 1)(extender), 2);   // GetNProps
  EXPECT_EQ(Slot<CountFn>(extender, d + 8)(extender), 20);  // GetNMethods

  using FindFn = long(HOST_CALL*)(void*, const WCHAR_T*);
  EXPECT_EQ(Slot<FindFn>(extender, d + 9)(extender, u"Петля"), 19);

  using HasRetValFn = bool(HOST_CALL*)(void*, long);
  EXPECT_TRUE(Slot<HasRetValFn>(extender, d + 13)(extender, 17));
  EXPECT_FALSE(Slot<HasRetValFn>(extender, d + 13)(extender, 18));

  using CallAsFuncFn =
      bool(HOST_CALL*)(void*, long, tVariant*, tVariant*, long);
  tVariant result{};
  EXPECT_FALSE(
      Slot<CallAsFuncFn>(extender, d + 15)(extender, 12, &result, nullptr, 0));

  using SetLocaleFn = void(HOST_CALL*)(void*, const WCHAR_T*);
  Slot<SetLocaleFn>(locale, d + 0)(locale, u"C");
}

#if defined(_WIN32)
// A host built with the Windows compiler destroys an object through slot 0
// with flag 1: destroy and free.
struct Probe final : IInitDoneBase {
  explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { *destroyed_ = true; }
  bool Init(void*) override { return true; }
  bool setMemManager(void*) override { return true; }
  long GetInfo() override { return 1; }
  void Done() override {}
  bool* destroyed_;
};

TEST(HostAbiDestructor, SlotZeroWithFlagOneDestroysAndFrees) {
  bool destroyed = false;
  IInitDoneBase* probe = new Probe(&destroyed);
  using DeletingFn = void*(HOST_CALL*)(void*, unsigned int);
  Slot<DeletingFn>(probe, 0)(probe, 1U);
  EXPECT_TRUE(destroyed);
}
#endif

}  // namespace
}  // namespace corvane::tests
