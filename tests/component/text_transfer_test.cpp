/*
 * Checks the helpers that carry UTF-16 text between component and host, calling them directly.
 * They differ in ownership: given a null pointer, the copy functions allocate an array the caller
 * must delete, while PlaceTexts and ExportName take blocks from the memory manager. Counts
 * returned by the copy functions include the terminator; the lengths from PlaceTexts do not.
 */
#include "component/text_transfer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "testhost/host_memory_manager.h"

namespace corvane {
namespace {

TEST(CopyToHostText, CountZeroCopiesTheTextWithItsTerminator) {
  WCHAR_T* copy = nullptr;
  EXPECT_EQ(CopyToHostText(&copy, u"Весы", 0), 5U);
  const std::unique_ptr<WCHAR_T[]> release(copy);
  EXPECT_EQ(std::u16string(copy), u"Весы");
  EXPECT_EQ(copy[4], 0);
}

TEST(CopyToHostText, PresetStorageIsWrittenInPlaceAndZeroFilledFirst) {
  // With a count of 3 the units become 'a', 'b' and 0, and the 'x' at index 3 must survive.
  WCHAR_T storage[6] = {u'x', u'x', u'x', u'x', u'x', u'x'};
  WCHAR_T* destination = storage;
  EXPECT_EQ(CopyToHostText(&destination, u"ab", 3), 3U);
  EXPECT_EQ(destination, storage);  // no new array
  EXPECT_EQ(std::u16string(storage, 3), std::u16string(u"ab\0", 3));
  EXPECT_EQ(storage[3], u'x');  // nothing past `count`
}

TEST(CopyFromHostText, CopiesUpToAndIncludingTheTerminator) {
  char16_t* copy = nullptr;
  EXPECT_EQ(CopyFromHostText(&copy, u"Port"), 5U);
  const std::unique_ptr<char16_t[]> release(copy);
  EXPECT_EQ(std::u16string(copy), u"Port");
}

TEST(TemporaryText, CopiesTheTextAndKnowsItsLength) {
  WCHAR_T host[] = u"Порт";
  const auto fromHost = TemporaryText::FromHost(host);
  host[0] = u'x';  // the copy is the component's own
  EXPECT_EQ(fromHost.view(), u"Порт");
  const auto forHost = TemporaryText::ForHost(u"");
  EXPECT_EQ(forHost.view(), u"");
  EXPECT_EQ(forHost.data()[0], 0);
}

TEST(PlaceTexts, ARefusalPartWayGivesBackWhatWasTaken) {
  corvane::testhost::MemoryManager memory;
  // Two requests are granted and the third refused. The sizes are bytes with the terminator: (1 +
  // 1) * 2 = 4 and (2 + 1) * 2 = 6.
  memory.RefuseAfter(2);
  EXPECT_FALSE(PlaceTexts<3>(&memory, {u"a", u"bc", u"def"}));
  EXPECT_EQ(memory.GrantedSizes(), (std::vector<unsigned long>{4, 6}));
  EXPECT_EQ(memory.LiveCount(), 0U);
  memory.RefuseAll(false);
  const auto placed = PlaceTexts<3>(&memory, {u"a", u"bc", u""});
  ASSERT_TRUE(placed);
  EXPECT_EQ(std::u16string((*placed)[1].units), u"bc");
  EXPECT_EQ((*placed)[1].length, 2U);
  EXPECT_EQ((*placed)[2].units[0], 0);
  EXPECT_EQ(memory.LiveCount(), 3U);
  EXPECT_FALSE(PlaceTexts<1>(nullptr, {u"x"}));
}

TEST(ExportName, RefusedAllocationGivesNull) {
  corvane::testhost::MemoryManager memory;
  memory.RefuseAll(true);
  // The refusal is set to write a poison value, so null cannot come merely from a pointer left
  // untouched.
  memory.SetRefusalWrite(
      corvane::testhost::MemoryManager::RefusalWrite::kPoison);
  EXPECT_EQ(ExportName(&memory, u"Corvane"), nullptr);
  EXPECT_EQ(ExportName(nullptr, u"Corvane"), nullptr);
}

}  // namespace
}  // namespace corvane
