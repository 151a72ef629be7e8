/*
 * Exercises an allocator that hands out blocks, records each request and can be told to fail. A
 * test usually sets a refusal rule, calls AllocMemory through a local pointer, and then checks
 * both what was written to that pointer and the counters. The lists and counts outlive the calls,
 * so a check after a loop sees the effect of the whole sequence. The last tests cover freeing,
 * destruction with blocks still held, and use from several threads.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "testhost/host_memory_manager.h"

namespace {

using corvane::testhost::MemoryManager;

TEST(MemoryManagerGrants, RecordsEachGrantAndKnowsItsBlocks) {
  MemoryManager memory;
  // The zero-size request is still expected to succeed with a non-null block of its own, so the
  // set built below must reach four entries, the same as the list.
  const std::vector<unsigned long> sizes = {10, 0, 3, 4096};
  std::set<void*> blocks;
  for (unsigned long size : sizes) {
    void* block = nullptr;
    ASSERT_TRUE(memory.AllocMemory(&block, size));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(memory.Owns(block));
    EXPECT_EQ(memory.SizeOf(block), size);
    // The whole block is usable (an overrun shows under AddressSanitizer).
    std::memset(block, 0x11, size);
    blocks.insert(block);
  }
  EXPECT_EQ(blocks.size(), sizes.size()) << "every grant is its own block";
  EXPECT_EQ(memory.GrantedSizes(), sizes);
  EXPECT_EQ(memory.RequestCount(), sizes.size());
  EXPECT_EQ(memory.RefusedCount(), 0U);

  int local = 0;
  // An address the manager never granted gives size 0 rather than an error. Since a real grant may
  // also have size 0, only Owns tells the two apart.
  EXPECT_FALSE(memory.Owns(&local));
  EXPECT_EQ(memory.SizeOf(&local), 0UL);
  EXPECT_FALSE(memory.Owns(nullptr));
}

TEST(MemoryManagerGrants, FreshBlocksAreNotZeroed) {
  // A component that relies on zeroed storage (a missing terminator, say)
  // must show it in tests rather than pass by luck.
  MemoryManager memory;
  void* block = nullptr;
  ASSERT_TRUE(memory.AllocMemory(&block, 8));
  const std::vector<unsigned char> zeros(8, 0);
  // One non-zero byte among the eight is enough to pass. The block is read before anything is
  // written to it, so its content comes from the manager alone.
  EXPECT_NE(std::memcmp(block, zeros.data(), zeros.size()), 0);
}

TEST(MemoryManagerRefusals, RefuseNextRefusesThatManyThenGrants) {
  MemoryManager memory;
  memory.RefuseNext(2);
  int sentinel = 0;
  for (int i = 0; i < 2; ++i) {
    // Starting from a recognisable address instead of null shows whether a refusal wrote to the
    // pointer; a null start would hide a null write.
    void* block = &sentinel;
    EXPECT_FALSE(memory.AllocMemory(&block, 16));
    EXPECT_EQ(block, &sentinel) << "a refusal leaves *where untouched";
  }
  void* block = nullptr;
  EXPECT_TRUE(memory.AllocMemory(&block, 16));
  EXPECT_EQ(memory.RefusedCount(), 2U);
  EXPECT_EQ(memory.RequestCount(), 3U);
  // Two refusals and one grant make three requests, but the two refused sizes of 16 leave no entry
  // here.
  EXPECT_EQ(memory.GrantedSizes(), std::vector<unsigned long>{16});
}

TEST(MemoryManagerRefusals, RefuseAllHoldsUntilCleared) {
  MemoryManager memory;
  memory.RefuseAll(true);
  for (int i = 0; i < 5; ++i) {
    void* block = nullptr;
    EXPECT_FALSE(memory.AllocMemory(&block, 4));
    EXPECT_EQ(block, nullptr);
  }
  // Unlike RefuseNext, no count runs out here: five refusals in a row do not end the state, and
  // this call is what lets the next request through.
  memory.RefuseAll(false);
  void* block = nullptr;
  EXPECT_TRUE(memory.AllocMemory(&block, 4));
  EXPECT_EQ(memory.RefusedCount(), 5U);
  EXPECT_EQ(memory.GrantedSizes(), std::vector<unsigned long>{4});
}

TEST(MemoryManagerRefusals, RefuseAfterGrantsThatManyThenRefusesUntilCleared) {
  MemoryManager memory;
  memory.RefuseAfter(2);
  std::vector<bool> outcomes;
  for (int i = 0; i < 5; ++i) {
    void* block = nullptr;
    outcomes.push_back(memory.AllocMemory(&block, 8));
  }
  // With a budget of 2, requests 1 and 2 succeed and 3 to 5 fail. The rule does not reset itself
  // once it has begun to refuse.
  EXPECT_EQ(outcomes, (std::vector<bool>{true, true, false, false, false}));
  // Clearing with RefuseAll(false) also lifts a refusal that RefuseAfter started, so one call
  // brings the manager back to granting.
  memory.RefuseAll(false);
  void* block = nullptr;
  EXPECT_TRUE(memory.AllocMemory(&block, 8));
  EXPECT_EQ(memory.RefusedCount(), 3U);
}

TEST(MemoryManagerRefusals, EachRefusalModeWritesItsValueIntoWhere) {
  int sentinel = 0;
  const struct {
    MemoryManager::RefusalWrite write;
    void* expected;
  } cases[] = {
      {MemoryManager::RefusalWrite::kNothing, &sentinel},
      {MemoryManager::RefusalWrite::kNull, nullptr},
      {MemoryManager::RefusalWrite::kPoison, MemoryManager::Poison()},
  };
  for (const auto& c : cases) {
    // A new manager for each case keeps the mode and the refusal count of one case from reaching
    // the next.
    MemoryManager memory;
    memory.SetRefusalWrite(c.write);
    memory.RefuseNext(1);
    void* block = &sentinel;
    EXPECT_FALSE(memory.AllocMemory(&block, 16));
    EXPECT_EQ(block, c.expected);
    // A grant is unaffected by the mode.
    ASSERT_TRUE(memory.AllocMemory(&block, 16));
    EXPECT_TRUE(memory.Owns(block));
  }
  // Poison must differ from null, or the kPoison and kNull cases could not be told apart.
  EXPECT_NE(MemoryManager::Poison(), nullptr);
}

TEST(MemoryManagerGrants, TheGrantActionRunsAfterEachGrantOnly) {
  MemoryManager memory;
  std::vector<unsigned long> seen;
  memory.SetGrantAction([&](unsigned long bytes) {
    seen.push_back(bytes);
    // The size is pushed first, so on the first grant both sides are 1. Nothing is freed in this
    // test, which is why live blocks and grants seen stay equal. The action calls back into the
    // manager, so AllocMemory has to allow that while the action runs.
    EXPECT_EQ(memory.LiveCount(), seen.size()) << "runs after the grant";
  });
  void* block = nullptr;
  ASSERT_TRUE(memory.AllocMemory(&block, 3));
  // The refused request for 5 sits between two grants, so an action that also ran on refusals
  // would leave 3, 5, 7.
  memory.RefuseNext(1);
  EXPECT_FALSE(memory.AllocMemory(&block, 5));
  ASSERT_TRUE(memory.AllocMemory(&block, 7));
  EXPECT_EQ(seen, (std::vector<unsigned long>{3, 7}));
}

TEST(MemoryManagerRefusals, NullDestinationIsRefused) {
  MemoryManager memory;
  EXPECT_FALSE(memory.AllocMemory(nullptr, 4));
  // A null destination counts as a refused request, even though no refusal rule was set.
  EXPECT_EQ(memory.RefusedCount(), 1U);
  EXPECT_TRUE(memory.GrantedSizes().empty());
}

TEST(MemoryManagerFree, FreesOwnBlocksOnlyAndClearsThePointer) {
  MemoryManager memory;
  void* block = nullptr;
  ASSERT_TRUE(memory.AllocMemory(&block, 32));
  // FreeMemory nulls the pointer it is given, so a second copy is needed to ask about the old
  // address afterwards.
  void* copy = block;
  memory.FreeMemory(&block);
  EXPECT_EQ(block, nullptr);
  EXPECT_FALSE(memory.Owns(copy));
  EXPECT_EQ(memory.SizeOf(copy), 0UL);
  EXPECT_EQ(memory.GrantedSizes(), std::vector<unsigned long>{32})
      << "the record of grants keeps freed blocks";

  // Storage the manager did not grant, or already freed, is left alone.
  int local = 0;
  void* foreign = &local;
  memory.FreeMemory(&foreign);
  EXPECT_EQ(foreign, &local);
  // The copy still holds the address freed above, so this is a second free of the same block and
  // must do nothing.
  memory.FreeMemory(&copy);
  memory.FreeMemory(nullptr);
}

// Blocks still held go with the manager; LeakSanitizer reports them if not.
TEST(MemoryManagerFree, DestructionReleasesWhatIsLeft) {
  auto memory = std::make_unique<MemoryManager>();
  // Seven blocks of 1, 2, 4 and so on up to 64 bytes stay unfreed when the manager is reset.
  for (unsigned long size = 1; size <= 64; size *= 2) {
    void* block = nullptr;
    ASSERT_TRUE(memory->AllocMemory(&block, size));
  }
  memory.reset();
}

TEST(MemoryManagerThreads, GrantsFromManyThreadsAreAllRecorded) {
  MemoryManager memory;
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&memory] {
      for (int i = 0; i < kEach; ++i) {
        void* block = nullptr;
        // A failed ASSERT returns from this lambda only, ending one thread's loop; the missing
        // grants then also show in the totals below.
        ASSERT_TRUE(memory.AllocMemory(&block, 24));
        // Freeing on even rounds mixes frees with grants across the threads. The record of grants
        // keeps freed blocks, so the expected total is still 8 * 200 = 1600.
        if (i % 2 == 0) {
          memory.FreeMemory(&block);
        }
      }
    });
  }
  // Joining first means no thread is still changing the manager when the totals are read.
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(memory.GrantedSizes().size(),
            static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(memory.RequestCount(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
