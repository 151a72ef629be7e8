#include "testhost/host_memory_manager.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace corvane::testhost {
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
  std::function<void(unsigned long)> action;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (where == nullptr || Refuses()) {
      ++refused_;
      if (where != nullptr) {
        WriteRefusal(where);
      }
      return false;
    }
    // malloc(0) may give null; a zero-byte grant is still a distinct block.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) {
      ++refused_;
      WriteRefusal(where);
      return false;
    }
    std::memset(block, kFreshByte, bytes);
    live_.emplace(block, bytes);
    granted_.push_back(bytes);
    *where = block;
    action = grantAction_;
  }
  // Outside the lock, so the action may use the manager itself.
  if (action) {
    action(bytes);
  }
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
  if (!refuse) {
    refuseAfterGrants_ = false;
  }
}

void MemoryManager::RefuseAfter(std::size_t granted) {
  std::lock_guard<std::mutex> lock(mutex_);
  grantBeforeRefusing_ = granted;
  refuseAfterGrants_ = true;
}

void MemoryManager::SetRefusalWrite(RefusalWrite write) {
  std::lock_guard<std::mutex> lock(mutex_);
  refusalWrite_ = write;
}

void MemoryManager::SetGrantAction(
    std::function<void(unsigned long bytes)> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  grantAction_ = std::move(action);
}

void* MemoryManager::Poison() {
  // Odd and far from any heap, so a use of it faults or shows at once.
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a made-up address on purpose
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xDEADBEEF));
}

bool MemoryManager::Refuses() {
  if (refuseAll_) {
    return true;
  }
  if (refuseNext_ > 0) {
    --refuseNext_;
    return true;
  }
  if (refuseAfterGrants_) {
    if (grantBeforeRefusing_ == 0) {
      return true;
    }
    --grantBeforeRefusing_;
  }
  return false;
}

void MemoryManager::WriteRefusal(void** where) const {
  switch (refusalWrite_) {
    case RefusalWrite::kNothing:
      break;
    case RefusalWrite::kNull:
      *where = nullptr;
      break;
    case RefusalWrite::kPoison:
      *where = Poison();
      break;
  }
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

std::size_t MemoryManager::LiveCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return live_.size();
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

}  // namespace corvane::testhost
