// Calls whose outputs need host storage, when the host refuses it. Hosts
// refuse in different ways (leaving the caller's pointer alone, writing
// null or garbage into it), so every case runs under each of them. A refusal
// must be the call's refusal: false or null, and every output exactly as it
// was.
#include <gtest/gtest.h>

#include <string>

#include "loaded_component.h"
#include "refused_call.h"
#include "testhost/variant.h"

namespace corvane::tests {
namespace {

using corvane::testhost::MemoryManager;
using corvane::testhost::ParameterList;
using RefusalWrite = MemoryManager::RefusalWrite;

const char* ModeName(RefusalWrite write) {
  switch (write) {
    case RefusalWrite::kNothing:
      return "LeavesWhere";
    case RefusalWrite::kNull:
      return "WritesNull";
    case RefusalWrite::kPoison:
      return "WritesPoison";
  }
  return "?";
}

// Calls `name` with `count` marker parameters and a marker result, and
// checks that it was refused with every record left byte for byte.
void ExpectRefusedWithMarkers(IComponentBase* object, const char16_t* name,
                              long count) {
  ParameterList parameters;
  for (long i = 0; i < count; ++i) {
    parameters.Int64(1000 + i);
  }
  ExpectRefusedUntouched(object, name, parameters);
}

class RefusedStorage : public LoadedComponent,
                       public ::testing::WithParamInterface<RefusalWrite> {
 protected:
  void SetUp() override {
    LoadedComponent::SetUp();
    memory.SetRefusalWrite(GetParam());
  }
};

struct TextMethod {
  const char16_t* name;
  long count;
};

// Every method that returns a text, with the count it accepts.
const TextMethod kTextMethods[] = {
    {u"GetVersion", 0},           {u"GetDescription", 7}, {u"GetParameters", 1},
    {u"GetAdditionalActions", 1}, {u"GetLastError", 1},   {u"DeviceTest", 2},
};

TEST_P(RefusedStorage, EveryTextMethodIsRefusedAndChangesNothing) {
  memory.RefuseAll(true);
  for (const TextMethod& method : kTextMethods) {
    ExpectRefusedWithMarkers(object(), method.name, method.count);
  }
}

TEST_P(RefusedStorage, GetDescriptionIsAllOrNothingOverItsFourTexts) {
  const std::size_t liveBefore = memory.LiveCount();
  for (std::size_t granted = 1; granted < 4; ++granted) {
    const std::size_t requestsBefore = memory.RequestCount();
    memory.RefuseAfter(granted);
    ExpectRefusedWithMarkers(object(), u"GetDescription", 7);
    memory.RefuseAll(false);
    EXPECT_EQ(memory.RequestCount() - requestsBefore, granted + 1)
        << "asks until the first refusal, then stops";
    EXPECT_EQ(memory.LiveCount(), liveBefore)
        << "storage taken before the refusal is given back";
  }
  // Once all four are granted, the call succeeds as usual.
  ParameterList parameters;
  for (int i = 0; i < 7; ++i) {
    parameters.Empty();
  }
  tVariant result = corvane::testhost::EmptyVariant();
  ASSERT_TRUE(object()->CallAsFunc(object()->FindMethod(u"GetDescription"),
                                   &result, parameters.data(), 7));
  EXPECT_EQ(corvane::testhost::TextOf(parameters[2]), u"ЭлектронныеВесы");
  EXPECT_EQ(memory.LiveCount(), liveBefore + 4);
}

TEST_P(RefusedStorage, RegisterExtensionAsIsRefusedAndLeavesTheName) {
  memory.RefuseAll(true);
  WCHAR_T marker[] = u"host's own";
  WCHAR_T* name = marker;
  EXPECT_FALSE(object()->RegisterExtensionAs(&name));
  EXPECT_EQ(name, marker);
}

TEST_P(RefusedStorage, MemberNamesAreNull) {
  memory.RefuseAll(true);
  EXPECT_EQ(object()->GetMethodName(19, 0), nullptr);
  EXPECT_EQ(object()->GetMethodName(0, 1), nullptr);
  EXPECT_EQ(object()->GetPropName(1, 1), nullptr);
  EXPECT_EQ(object()->GetPropName(0, 0), nullptr);
}

TEST_P(RefusedStorage, LoopbackIsRefusedAndChangesNothing) {
  memory.RefuseAll(true);
  ParameterList parameters;
  parameters.Blob({1, 2, 3});
  ExpectRefusedUntouched(object(), u"Loopback", parameters);
}

INSTANTIATE_TEST_SUITE_P(
    EachHost, RefusedStorage,
    ::testing::Values(RefusalWrite::kNothing, RefusalWrite::kNull,
                      RefusalWrite::kPoison),
    [](const ::testing::TestParamInfo<RefusalWrite>& mode) {
      return std::string(ModeName(mode.param));
    });

// Without a memory manager no text can be placed, so the same calls are
// refused the same way.
class WithoutMemoryManager : public LoadedComponent {
 protected:
  corvane::testhost::LifecycleOptions options() const override {
    corvane::testhost::LifecycleOptions o;
    o.setMemManager = false;
    o.registerExtension = false;
    return o;
  }
};

TEST_F(WithoutMemoryManager, EveryTextMethodIsRefusedAndChangesNothing) {
  for (const TextMethod& method : kTextMethods) {
    ExpectRefusedWithMarkers(object(), method.name, method.count);
  }
  EXPECT_EQ(memory.RequestCount(), 0U);
}

}  // namespace
}  // namespace corvane::tests
