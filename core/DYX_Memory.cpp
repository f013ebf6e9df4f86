// DYX_Memory: allocation with a test hook that simulates memory exhaustion.
#include "core/DYX_Memory.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> gSuccessesLeft{-1};
}

void* DYX_Alloc(size_t bytes) {
  int left = gSuccessesLeft.load(std::memory_order_relaxed);
  if (left >= 0) {
    if (left == 0) return nullptr;
    gSuccessesLeft.store(left - 1, std::memory_order_relaxed);
  }
  return std::malloc(bytes ? bytes : 1);
}

void DYX_Free(void* p) { std::free(p); }

void DYX_TestFailAllocationsAfter(int successes) { gSuccessesLeft.store(successes); }
