// DYX_RangeSet: union, intersection, membership and printing of range sets; every
// operation is a linear scan, since sets hold a handful of ranges.
#include "core/DYX_RangeSet.h"

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Text.h"

namespace {

// hi + 1 >= lo without computing hi + 1 at INT64_MAX: a range ending at hi reaches a range
// starting at lo (overlaps or touches it). When hi < lo, hi + 1 cannot overflow.
bool Reaches(int64_t hi, int64_t lo) { return hi >= lo || hi + 1 == lo; }

int64_t Max(int64_t a, int64_t b) { return a > b ? a : b; }
int64_t Min(int64_t a, int64_t b) { return a < b ? a : b; }

}  // namespace

bool DYX_RangeSet::Add(int64_t lo, int64_t hi) {
  if (hi < lo) return true;
  int32_t i = 0;
  while (i < myRanges.Count() && !Reaches(myRanges[i].hi, lo)) ++i;
  // No range reaches lo, or the first one that does starts beyond hi + 1: a range of its own.
  if (i == myRanges.Count() || !Reaches(hi, myRanges[i].lo)) return myRanges.InsertAt(DYX_Range{lo, hi}, i);
  DYX_Range& r = myRanges[i];
  if (r.lo <= lo && hi <= r.hi) return true;
  r.lo = Min(r.lo, lo);
  if (hi <= r.hi) return true;
  // Swallow every following range that the new end overlaps or touches.
  while (i + 1 < myRanges.Count() && Reaches(hi, myRanges[i + 1].lo)) {
    hi = Max(hi, myRanges[i + 1].hi);
    myRanges.RemoveAt(i + 1);
  }
  myRanges[i].hi = hi;
  return true;
}

bool DYX_RangeSet::AddAll(const DYX_RangeSet& source) {
  // Indexing (not pointers) keeps this sound when the source is this set.
  for (int32_t i = 0; i < source.Count(); ++i)
    if (!Add(source[i].lo, source[i].hi)) return false;
  return true;
}

bool DYX_RangeSet::SetIntersection(const DYX_RangeSet& a, const DYX_RangeSet& b) {
  // Emptying this set first would destroy an operand that is this set.
  if (&a == this) return IntersectWith(b);
  if (&b == this) return IntersectWith(a);
  myRanges.Clear();
  int32_t i = 0, j = 0;
  while (i < a.Count() && j < b.Count()) {
    const DYX_Range& x = a[i];
    const DYX_Range& y = b[j];
    if (x.lo <= y.hi && y.lo <= x.hi) {
      if (!Add(Max(x.lo, y.lo), Min(x.hi, y.hi))) return false;
      if (y.hi <= x.hi)
        ++j;
      else
        ++i;
      continue;
    }
    if (x.hi < y.hi)
      ++i;
    else
      ++j;
  }
  return true;
}

bool DYX_RangeSet::IntersectWith(const DYX_RangeSet& other) {
  int32_t i = 0, j = 0;
  while (i < myRanges.Count() && j < other.Count()) {
    const DYX_Range y = other[j];
    DYX_Range& x = myRanges[i];
    if (y.lo > x.hi) {
      myRanges.RemoveAt(i);
      continue;
    }
    if (y.hi < x.lo) {
      ++j;
      continue;
    }
    int64_t lo = Max(x.lo, y.lo);
    if (x.hi > y.hi) {
      // The part beyond y may still meet the other's next ranges: [0,100] ∩ {[10,20],[30,40]}
      // splits off [21,100] and goes on with it. y.hi < x.hi, so y.hi + 1 cannot overflow.
      if (!myRanges.InsertAt(DYX_Range{y.hi + 1, x.hi}, i + 1)) return false;
      myRanges[i].hi = y.hi;
    }
    myRanges[i].lo = lo;
    ++i;
  }
  while (myRanges.Count() > i) myRanges.RemoveAt(myRanges.Count() - 1);
  return true;
}

bool DYX_RangeSet::Contains(int64_t value) const {
  for (const DYX_Range& r : myRanges)
    if (r.hi >= value) return r.lo <= value;
  return false;
}

bool DYX_RangeSet::Format(char16_t* buffer, int32_t size, bool decimal) const {
  if (!buffer || size <= 0) {
    DYX_ReportError(RIV_LOC_ERR_BUFFER_TOO_SMALL);
    return false;
  }
  buffer[0] = 0;
  int32_t used = 0;
  for (int32_t i = 0; i < myRanges.Count(); ++i) {
    const DYX_Range& r = myRanges[i];
    // The comma goes with its range, so a range that does not fit leaves no dangling comma.
    const char16_t* comma = i ? u"," : u"";
    char16_t* at = buffer + used;
    size_t room = size_t(size - used);
    // Hex prints the 64-bit two's complement: -1 -> 0xFFFFFFFFFFFFFFFF.
    bool ok;
    if (r.lo == r.hi)
      ok = decimal ? DYX_FormatWide(at, room, u"%ls%I64d", comma, r.lo)
                   : DYX_FormatWide(at, room, u"%ls0x%I64X", comma, uint64_t(r.lo));
    else
      ok = decimal ? DYX_FormatWide(at, room, u"%ls%I64d..%I64d", comma, r.lo, r.hi)
                   : DYX_FormatWide(at, room, u"%ls0x%I64X..0x%I64X", comma, uint64_t(r.lo), uint64_t(r.hi));
    if (!ok) return false;  // reported by the formatter; at[0] is zero again
    used += int32_t(DYX_WLen(at));
  }
  return true;
}
