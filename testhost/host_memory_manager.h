// The test host's memory manager: grants blocks from the C heap, records
// every grant, can be told to refuse requests (and what to write into the
// caller's pointer then), and frees whatever it still holds when it goes
// away.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "host/memory_manager.h"

namespace corvane::testhost {

class MemoryManager final : public IMemoryManager {
 public:
  MemoryManager() = default;
  MemoryManager(const MemoryManager&) = delete;
  MemoryManager& operator=(const MemoryManager&) = delete;
  ~MemoryManager() override;

  bool AllocMemory(void** where, unsigned long bytes) override;
  void FreeMemory(void** where) override;

  // What a refusal leaves in *where. Hosts differ: some leave it alone,
  // some write null, some write whatever their failed allocator returned.
  enum class RefusalWrite { kNothing, kNull, kPoison };
  // A pointer into no storage at all, written by RefusalWrite::kPoison.
  static void* Poison();

  // The next `count` requests are refused (AllocMemory returns false).
  void RefuseNext(std::size_t count);
  // While set, every request is refused.
  void RefuseAll(bool refuse);
  // The next `granted` requests are granted and every one after them is
  // refused, until RefuseAll(false).
  void RefuseAfter(std::size_t granted);
  // How refusals treat *where; kNothing until set.
  void SetRefusalWrite(RefusalWrite write);
  // Runs after every grant, with its size, before AllocMemory returns: what
  // else happens while the component holds fresh storage.
  void SetGrantAction(std::function<void(unsigned long bytes)> action);

  // Sizes of all requests that were granted, in order.
  std::vector<unsigned long> GrantedSizes() const;
  // Number of requests refused so far.
  std::size_t RefusedCount() const;
  // Number of requests of any outcome so far.
  std::size_t RequestCount() const;
  // Number of blocks granted and not yet freed.
  std::size_t LiveCount() const;
  // Whether `block` is a live block granted here.
  bool Owns(const void* block) const;
  // Size of a live block granted here, 0 for anything else.
  unsigned long SizeOf(const void* block) const;

 private:
  // Both run under the lock.
  bool Refuses();
  void WriteRefusal(void** where) const;

  mutable std::mutex mutex_;
  std::unordered_map<void*, unsigned long> live_;
  std::vector<unsigned long> granted_;
  std::size_t refuseNext_ = 0;
  bool refuseAll_ = false;
  std::size_t grantBeforeRefusing_ = 0;
  bool refuseAfterGrants_ = false;
  RefusalWrite refusalWrite_ = RefusalWrite::kNothing;
  std::function<void(unsigned long)> grantAction_;
  std::size_t refused_ = 0;
};

}  // namespace corvane::testhost
