/*
 * Calls the library's exported functions directly, each fetched from library() as a pointer and
 * then called, hence the double brackets. An object's life runs through a slot owned by the
 * caller: GetClassObject fills an empty slot, and DestroyObject frees the object and sets the slot
 * back to null. Every test that creates an object must therefore hand the same slot back before it
 * ends.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "loaded_component.h"

namespace corvane::tests {
namespace {

class Exports : public LoadedLibrary {};

TEST_F(Exports, ClassNamesNameTheOneClass) {
  const WCHAR_T* names = library().GetClassNames()();
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(std::u16string(names), u"Corvane");
}

TEST_F(Exports, ClassNamesSurviveUnloadAndReload) {
  for (int round = 0; round < 3; ++round) {
    std::string error;
    auto again = corvane::testhost::Library::Load(
        corvane::testhost::ComponentLibraryPath(), &error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(std::u16string(again->GetClassNames()()), u"Corvane");
  }
}

TEST_F(Exports, GetClassObjectCreatesACorvaneWhateverTheName) {
  for (const char16_t* name : {u"Corvane", u"", u"NoSuchClass"}) {
    IComponentBase* object = nullptr;
    const long created = library().GetClassObject()(name, &object);
    ASSERT_NE(object, nullptr);
    // The object's address where a long holds it; its low 32 bits where
    // long is narrower (64-bit Windows), never 0.
    const auto address = reinterpret_cast<std::uintptr_t>(object);
    // With a 32-bit long, an object at 0x7f0012345678 gives 0x12345678, and one whose low half is
    // 0 gives 1, since 0 means nothing was created. The comparison is unsigned because a set top
    // bit makes the long negative.
    const auto low = static_cast<unsigned long>(address);
    EXPECT_EQ(static_cast<unsigned long>(created), low == 0 ? 1UL : low);
    EXPECT_NE(created, 0);
    EXPECT_EQ(object->GetInfo(), 2000);
    EXPECT_EQ(library().DestroyObject()(&object), 0);
    EXPECT_EQ(object, nullptr);
  }
  IComponentBase* object = nullptr;
  EXPECT_NE(library().GetClassObject()(nullptr, &object), 0);
  EXPECT_EQ(library().DestroyObject()(&object), 0);
}

TEST_F(Exports, GetClassObjectLeavesAFilledSlotAlone) {
  IComponentBase* object = nullptr;
  library().GetClassObject()(u"Corvane", &object);
  IComponentBase* const first = object;
  // Overwriting the slot would lose the only pointer to the first object, so the call returns 0
  // and creates nothing.
  EXPECT_EQ(library().GetClassObject()(u"Corvane", &object), 0);
  EXPECT_EQ(object, first);
  EXPECT_EQ(library().GetClassObject()(u"Corvane", nullptr), 0);
  library().DestroyObject()(&object);
}

TEST_F(Exports, DestroyObjectRefusesAnEmptySlot) {
  IComponentBase* empty = nullptr;
  EXPECT_EQ(library().DestroyObject()(&empty), -1);
  EXPECT_EQ(library().DestroyObject()(nullptr), -1);
}

TEST_F(Exports, SeveralObjectsLiveAtOnceWithTheirOwnState) {
  IComponentBase* a = nullptr;
  IComponentBase* b = nullptr;
  library().GetClassObject()(u"Corvane", &a);
  library().GetClassObject()(u"Corvane", &b);
  ASSERT_NE(a, b);
  tVariant on{};
  on.vt = VTYPE_BOOL;
  on.bVal = true;
  tVariant off = on;
  off.bVal = false;
  ASSERT_TRUE(a->SetPropVal(0, &on));
  // Both objects are written before either is read. If they shared the value, this later write
  // would show up when a is read.
  ASSERT_TRUE(b->SetPropVal(0, &off));
  tVariant value{};
  ASSERT_TRUE(a->GetPropVal(0, &value));
  EXPECT_TRUE(value.bVal);
  ASSERT_TRUE(b->GetPropVal(0, &value));
  EXPECT_FALSE(value.bVal);
  library().DestroyObject()(&a);
  library().DestroyObject()(&b);
}

TEST_F(Exports, SetPlatformCapabilitiesAlwaysAnswersLevelOne) {
  // The values include ones far outside the usual levels, and the answer does not depend on them.
  for (const int level : {-1, 0, 1, 2, 99}) {
    EXPECT_EQ(library().SetPlatformCapabilities()(
                  static_cast<AppCapabilities>(level)),
              eAppCapabilities1);
  }
}

}  // namespace
}  // namespace corvane::tests
