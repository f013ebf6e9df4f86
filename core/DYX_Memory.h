// DYX_Memory: the framework's allocation functions, with a test hook that makes
// allocations fail so that out-of-memory paths can be exercised.
#pragma once

#include <cstddef>
#include <cstdint>

// malloc/free; DYX_Alloc returns null on failure (and when the test hook says so).
void* DYX_Alloc(size_t bytes);
void DYX_Free(void* p);

// Test hook: after `successes` more successful allocations, every allocation fails until
// the hook is cleared with -1.
void DYX_TestFailAllocationsAfter(int successes);

// Test hook: the largest single allocation asked for since the last call; the next call
// counts from 0 again. Lets a test state a memory bound for a reader.
size_t DYX_TestTakeLargestAllocation();

// Bounds what the calling thread holds of DYX_Alloc's memory while the limit lives: an
// allocation that would take the bytes held since the limit began past its bound fails
// (DYX_Alloc returns null, so the caller reports out of memory), and Refused() tells the
// owner that it was the limit. What the thread frees meanwhile is given back, so the bound
// is on the most held at once. Limits nest: an allocation must fit every enclosing one.
// With charge given, every rise of the most held is charged to it first (a reader's
// budget); a refused charge refuses the allocation.
class DYX_AllocationLimit {
 public:
  explicit DYX_AllocationLimit(uint64_t bytes, bool (*charge)(uint64_t bytes) = nullptr);
  ~DYX_AllocationLimit();
  DYX_AllocationLimit(const DYX_AllocationLimit&) = delete;
  DYX_AllocationLimit& operator=(const DYX_AllocationLimit&) = delete;

  // True once an allocation failed for this limit or one it lies within.
  bool Refused() const { return myRefused; }
  void ClearRefused() { myRefused = false; }
  // The most held at once since the limit began, and what is held now (0 when the thread
  // freed more of its earlier memory than it took).
  uint64_t Peak() const { return uint64_t(myPeak); }
  uint64_t Held() const { return myHeld > 0 ? uint64_t(myHeld) : 0; }

 private:
  friend void* DYX_Alloc(size_t bytes);
  friend void DYX_Free(void* p);

  uint64_t myLimit;
  bool (*myCharge)(uint64_t bytes);
  int64_t myHeld = 0;   // may fall below 0 when memory of before is freed
  int64_t myPeak = 0;
  bool myRefused = false;
  DYX_AllocationLimit* myOuter;
};
