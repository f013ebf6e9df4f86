// DYX_Memory: allocation with a test hook that simulates memory exhaustion, the allocator's
// policy for large blocks, and the per-thread limits of what a reader may hold.
#include "core/DYX_Memory.h"

#include <malloc.h>

#include <atomic>
#include <cstdint>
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

// The innermost limit of the calling thread, or null.
thread_local DYX_AllocationLimit* tLimit = nullptr;
}  // namespace

DYX_AllocationLimit::DYX_AllocationLimit(uint64_t bytes, bool (*charge)(uint64_t bytes))
    : myLimit(bytes < uint64_t(INT64_MAX) ? bytes : uint64_t(INT64_MAX)), myCharge(charge), myOuter(tLimit) {
  tLimit = this;
}

DYX_AllocationLimit::~DYX_AllocationLimit() { tLimit = myOuter; }

void* DYX_Alloc(size_t bytes) {
  int left = gSuccessesLeft.load(std::memory_order_relaxed);
  if (left >= 0) {
    if (left == 0) return nullptr;
    gSuccessesLeft.store(left - 1, std::memory_order_relaxed);
  }
  size_t largest = gLargestAllocation.load(std::memory_order_relaxed);
  while (bytes > largest && !gLargestAllocation.compare_exchange_weak(largest, bytes, std::memory_order_relaxed)) {
  }
  // Refused before anything of that size is taken; every limit from the innermost out to
  // the one that refuses learns that it happened inside it.
  for (DYX_AllocationLimit* limit = tLimit; limit; limit = limit->myOuter) {
    if (bytes > limit->myLimit || limit->myHeld + int64_t(bytes) > int64_t(limit->myLimit)) {
      for (DYX_AllocationLimit* inner = tLimit; inner != limit->myOuter; inner = inner->myOuter) inner->myRefused = true;
      return nullptr;
    }
  }
  void* p = std::malloc(bytes ? bytes : 1);
  if (!p || !tLimit) return p;
  int64_t held = int64_t(malloc_usable_size(p));
  for (DYX_AllocationLimit* limit = tLimit; limit; limit = limit->myOuter) {
    int64_t rise = limit->myHeld + held - limit->myPeak;
    if (rise > 0 && limit->myCharge && !limit->myCharge(uint64_t(rise))) {
      for (DYX_AllocationLimit* inner = tLimit; inner != limit->myOuter; inner = inner->myOuter) inner->myRefused = true;
      // The limits inside this one took the block already: they give it back.
      for (DYX_AllocationLimit* inner = tLimit; inner != limit; inner = inner->myOuter) inner->myHeld -= held;
      std::free(p);
      return nullptr;
    }
    limit->myHeld += held;
    if (limit->myHeld > limit->myPeak) limit->myPeak = limit->myHeld;
  }
  return p;
}

void DYX_Free(void* p) {
  if (p && tLimit) {
    int64_t held = int64_t(malloc_usable_size(p));
    for (DYX_AllocationLimit* limit = tLimit; limit; limit = limit->myOuter) limit->myHeld -= held;
  }
  std::free(p);
}

void DYX_TestFailAllocationsAfter(int successes) { gSuccessesLeft.store(successes); }

size_t DYX_TestTakeLargestAllocation() { return gLargestAllocation.exchange(0); }
