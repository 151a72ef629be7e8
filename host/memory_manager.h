// The host's memory manager. Every text, name or byte block the component
// hands to the host is allocated here and belongs to the host from then on;
// the component never frees it.
#pragma once

#include "abi.h"

class IMemoryManager {
 public:
  CORVANE_HOST_DESTRUCTOR_FIRST(IMemoryManager);

  // On true, *where holds host-owned storage of `bytes` bytes.
  virtual bool AllocMemory(void** where, unsigned long bytes) = 0;
  // Releases storage granted by AllocMemory; the component never calls it.
  virtual void FreeMemory(void** where) = 0;

  CORVANE_HOST_DESTRUCTOR_LAST(IMemoryManager);
};
