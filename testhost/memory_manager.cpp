#include "testhost/memory_manager.h"

#include <cstdlib>
#include <cstring>

namespace testhost {
namespace {

// Granted blocks are filled with this byte rather than zeros, so a component
// that forgets to write a terminator or a field shows it in tests.
constexpr int kFreshByte = 0xA5;

}  // namespace

MemoryManager::~MemoryManager() {
  for (auto& entry : live_) {
    std::free(entry.first);
  }
}

bool MemoryManager::AllocMemory(void** where, unsigned long bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (where == nullptr || refuseAll_ || refuseNext_ > 0) {
    if (refuseNext_ > 0 && !refuseAll_) {
      --refuseNext_;
    }
    ++refused_;
    return false;
  }
  // malloc(0) may give null; a zero-byte grant is still a distinct block.
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block == nullptr) {
    ++refused_;
    return false;
  }
  std::memset(block, kFreshByte, bytes);
  live_.emplace(block, bytes);
  granted_.push_back(bytes);
  *where = block;
  return true;
}

void MemoryManager::FreeMemory(void** where) {
  if (where == nullptr || *where == nullptr) {
    return;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = live_.find(*where);
  if (found == live_.end()) {
    return;
  }
  std::free(found->first);
  live_.erase(found);
  *where = nullptr;
}

void MemoryManager::RefuseNext(std::size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuseNext_ = count;
}

void MemoryManager::RefuseAll(bool refuse) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuseAll_ = refuse;
}

std::vector<unsigned long> MemoryManager::GrantedSizes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return granted_;
}

std::size_t MemoryManager::RefusedCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return refused_;
}

std::size_t MemoryManager::RequestCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return granted_.size() + refused_;
}

bool MemoryManager::Owns(const void* block) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_.count(const_cast<void*>(block)) != 0;
}

unsigned long MemoryManager::SizeOf(const void* block) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = live_.find(const_cast<void*>(block));
  return found == live_.end() ? 0 : found->second;
}

}  // namespace testhost
