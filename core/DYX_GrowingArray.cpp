// DYX_GrowingArray: the process-wide comparator used for whole-array sorts.
#include "core/DYX_GrowingArray.h"

DYX_SortCompareFn DYX_SortCompareFunction = nullptr;
int DYX_SortCompareFlags = 0;

int DYX_SortCompareAscending(const void* a, const void* b) {
  return DYX_SortCompareFunction(a, b, DYX_SortCompareFlags);
}

int DYX_SortCompareDescending(const void* a, const void* b) {
  return -DYX_SortCompareFunction(a, b, DYX_SortCompareFlags);
}
