// DYX_RangeSet: a set of signed 64-bit integers kept as sorted, disjoint, non-adjacent
// inclusive ranges; the PDO mapping engine's allowed values (COB-IDs, transmission types,
// timers), with union, intersection, membership and printing.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"

// An inclusive range, lo <= hi.
struct DYX_Range {
  int64_t lo = 0;
  int64_t hi = 0;
};

// Invariant: ranges ascend and for consecutive ranges a, b: a.hi + 1 < b.lo (no overlap, no
// adjacency). The empty array is the empty set. Only growth can fail (out of memory, reported
// by the array).
class DYX_RangeSet {
 public:
  DYX_RangeSet() = default;
  DYX_RangeSet(DYX_RangeSet&&) noexcept = default;
  DYX_RangeSet& operator=(DYX_RangeSet&&) noexcept = default;

  // Adds [lo, hi], merging every range it overlaps or touches; hi < lo adds nothing.
  bool Add(int64_t lo, int64_t hi);
  // Union of the source into this set; false at the first failed Add.
  bool AddAll(const DYX_RangeSet& source);
  // This set becomes a ∩ b (its old contents dropped first). Either operand may be this set.
  bool SetIntersection(const DYX_RangeSet& a, const DYX_RangeSet& b);
  // Keeps only what also lies in the other set, in place.
  bool IntersectWith(const DYX_RangeSet& other);
  bool Contains(int64_t value) const;
  // Writes the ranges comma-separated ("1,5..7" or "0x1,0x5..0x7") into size units.
  // False with RIV_LOC_ERR_BUFFER_TOO_SMALL when the text does not fit; the buffer then
  // holds the ranges that fitted.
  bool Format(char16_t* buffer, int32_t size, bool decimal) const;

  void Clear() { myRanges.Clear(); }
  bool IsEmpty() const { return myRanges.Count() == 0; }
  int32_t Count() const { return myRanges.Count(); }
  const DYX_Range& operator[](int32_t i) const { return myRanges[i]; }
  const DYX_Range* begin() const { return myRanges.begin(); }
  const DYX_Range* end() const { return myRanges.end(); }

 private:
  // Kept private so that only the operations above change it and the invariant holds.
  DYX_GrowingArray<DYX_Range, 4> myRanges;
};
