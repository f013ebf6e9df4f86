// EdsObjectRange: the objects a description has in a range of indexes, found by bisection of
// its sorted index list, for the walks that would otherwise ask for every index of a range
// (a PDO range has 512, the manufacturer range 16,384).
#pragma once

#include <cstdint>

#include "eds/EdsFile.h"

// The position of the description's first object at or above index (the object count when
// there is none).
inline uint32_t FirstObjectFrom(const EdsFile& eds, uint32_t index) {
  uint32_t begin = 0, end = eds.ObjectCount();
  while (begin < end) {
    uint32_t middle = begin + (end - begin) / 2;
    if (eds.ObjectIndexAt(middle) < index)
      begin = middle + 1;
    else
      end = middle;
  }
  return begin;
}

// The positions [*begin, *end) of the description's objects first..last.
inline void ObjectsInRange(const EdsFile& eds, uint32_t first, uint32_t last, uint32_t* begin, uint32_t* end) {
  *begin = *end = FirstObjectFrom(eds, first);
  while (*end < eds.ObjectCount() && eds.ObjectIndexAt(*end) <= last) ++*end;
}
