// DYX_Memory: allocation with a test hook that simulates memory exhaustion, and the
// allocator's policy for large blocks.
#include "core/DYX_Memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> gSuccessesLeft{-1};
std::atomic<size_t> gLargestAllocation{0};

// Readers grow their buffers by doubling and free the old ones. By default the C library
// maps every block above 128 KiB on its own and hands it back when freed, and it gives the
// top of the heap back beyond 128 KiB of free space: each doubling then faults in fresh
// pages, and a reader that takes a file twice as large costs four times as long. Blocks up
// to 32 MiB come from the heap instead, and up to 64 MiB of free heap stays for the next
// blocks, as the library's own adaptive thresholds would settle at after a few rounds.
constexpr int kMapThreshold = 32 * 1024 * 1024;
constexpr int kTrimThreshold = 64 * 1024 * 1024;

struct AllocatorPolicy {
  AllocatorPolicy() {
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  }
};
const AllocatorPolicy gAllocatorPolicy;
}  // namespace

void* DYX_Alloc(size_t bytes) {
  int left = gSuccessesLeft.load(std::memory_order_relaxed);
  if (left >= 0) {
    if (left == 0) return nullptr;
    gSuccessesLeft.store(left - 1, std::memory_order_relaxed);
  }
  size_t largest = gLargestAllocation.load(std::memory_order_relaxed);
  while (bytes > largest && !gLargestAllocation.compare_exchange_weak(largest, bytes, std::memory_order_relaxed)) {
  }
  return std::malloc(bytes ? bytes : 1);
}

void DYX_Free(void* p) { std::free(p); }

void DYX_TestFailAllocationsAfter(int successes) { gSuccessesLeft.store(successes); }

size_t DYX_TestTakeLargestAllocation() { return gLargestAllocation.exchange(0); }
