/*
 * Checks how SetTextResult gives a text to the host: it asks the memory manager for storage,
 * writes the zero-terminated UTF-16 text there and describes it in the variant. When storage is
 * refused or there is no manager, it returns false and the variant keeps what it held.
 */
#include "component/call_results.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testhost/host_memory_manager.h"

namespace corvane {
namespace {

class SetTextResultTest : public ::testing::Test {
 protected:
  corvane::testhost::MemoryManager memory;
  tVariant target{};
};

TEST_F(SetTextResultTest, EmptyTextAsksForTwoBytesAndWritesOneZeroUnit) {
  ASSERT_TRUE(SetTextResult(&memory, &target, u""));
  EXPECT_EQ(target.vt, VTYPE_PWSTR);
  EXPECT_EQ(target.wstrLen, 0U);
  ASSERT_EQ(memory.GrantedSizes(), std::vector<unsigned long>{2});
  EXPECT_EQ(target.pwstrVal[0], 0);
}

TEST_F(SetTextResultTest, TextGoesToHostStorageOfItsLengthPlusOne) {
  ASSERT_TRUE(SetTextResult(&memory, &target, u"1.0.4"));
  EXPECT_EQ(target.wstrLen, 5U);
  EXPECT_TRUE(memory.Owns(target.pwstrVal));
  // Five units and the terminator make 6, at two bytes each 12; wstrLen leaves the terminator out.
  EXPECT_EQ(memory.SizeOf(target.pwstrVal), 12U);
  EXPECT_EQ(std::u16string(target.pwstrVal), u"1.0.4");
}

TEST_F(SetTextResultTest, RefusedAllocationRefusesAndTouchesNothing) {
  WCHAR_T untouched[] = u"old";
  // Whatever the refusing manager does to the pointer it was given, the variant's own pointer must
  // survive, so a failed request may not write through to the target.
  for (const auto write :
       {corvane::testhost::MemoryManager::RefusalWrite::kNothing,
        corvane::testhost::MemoryManager::RefusalWrite::kNull,
        corvane::testhost::MemoryManager::RefusalWrite::kPoison}) {
    target.vt = VTYPE_R8;
    target.pwstrVal = untouched;
    target.wstrLen = 99;
    memory.SetRefusalWrite(write);
    memory.RefuseNext(1);
    EXPECT_FALSE(SetTextResult(&memory, &target, u"Corvane"));
    EXPECT_EQ(target.vt, VTYPE_R8);
    EXPECT_EQ(target.pwstrVal, untouched);
    EXPECT_EQ(target.wstrLen, 99U);
  }
}

TEST_F(SetTextResultTest, WithoutMemoryManagerRefusesAndTouchesNothing) {
  target.vt = VTYPE_R8;
  target.dblVal = 4.5;
  EXPECT_FALSE(SetTextResult(nullptr, &target, u"x"));
  EXPECT_EQ(target.vt, VTYPE_R8);
  EXPECT_EQ(target.dblVal, 4.5);
}

}  // namespace
}  // namespace corvane
