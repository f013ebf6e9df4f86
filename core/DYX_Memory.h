// DYX_Memory: the framework's allocation functions, with a test hook that makes
// allocations fail so that out-of-memory paths can be exercised.
#pragma once

#include <cstddef>

// malloc/free; DYX_Alloc returns null on failure (and when the test hook says so).
void* DYX_Alloc(size_t bytes);
void DYX_Free(void* p);

// Test hook: after `successes` more successful allocations, every allocation fails until
// the hook is cleared with -1.
void DYX_TestFailAllocationsAfter(int successes);

// Test hook: the largest single allocation asked for since the last call; the next call
// counts from 0 again. Lets a test state a memory bound for a reader.
size_t DYX_TestTakeLargestAllocation();
