// Range sets: merging on Add, union, both intersections, membership and printing,
// including the 64-bit limits where lo - 1 and hi + 1 do not exist.
#include "core/DYX_RangeSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"

namespace {

// Builds range sets through Add from literal tables, runs one operation on them and compares the
// printed ranges with the expected ones. Make and Text are the shared way in and out, so a case is
// plain data and a failure shows both lists. One table of intersection cases serves the
// three-operand and the in-place form, which must therefore agree. The fixture clears the last
// error before a test and ends any simulated allocation failure after it, so a test may finish
// with the failure still armed.
constexpr int64_t kMin = INT64_MIN;
constexpr int64_t kMax = INT64_MAX;

using Ranges = std::vector<DYX_Range>;

class RangeSetTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  void TearDown() override { DYX_TestFailAllocationsAfter(-1); }
};

// Goes through Add, so ranges that touch would come out merged. The tables list start ranges
// ascending and with gaps, which is why a set can later be compared with the list it was made
// from.
DYX_RangeSet Make(const Ranges& ranges) {
  DYX_RangeSet set;
  for (const DYX_Range& r : ranges) EXPECT_TRUE(set.Add(r.lo, r.hi));
  return set;
}

// Appends piece by piece: g++ 12 warns falsely (-Wrestrict) on chained string additions.
template <typename RangeList>
std::string Text(const RangeList& ranges) {
  // Accepts a set or a plain vector. Expected ranges are printed straight from the table, since
  // building them into a set could merge them and hide a wrong result.
  std::string s = "{";
  for (const DYX_Range& r : ranges) {
    s.append("[").append(std::to_string(r.lo)).append(",").append(std::to_string(r.hi)).append("]");
  }
  s.append("}");
  return s;
}

// Widens each char to one UTF-16 unit, which is right for ASCII text only.
std::u16string U16(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

TEST_F(RangeSetTest, AddMergesOverlappingAndTouchingRanges) {
  struct Case {
    const char* what;
    Ranges start;
    DYX_Range add;
    Ranges expect;
  };
  // Ranges touch when one ends just before the other starts. In "overlap in the middle", 10 is 9 +
  // 1, so [8,9] and [10,20] become [8,20], while 22 is two above 20 and stays apart; adding 21 in
  // the next case closes that gap.
  const Case kCases[] = {
      {"into the empty set", {}, {3, 4}, {{3, 4}}},
      {"before without touching", {{5, 7}}, {1, 3}, {{1, 3}, {5, 7}}},
      {"touching both neighbours joins them", {{1, 3}, {5, 7}}, {4, 4}, {{1, 7}}},
      {"after the last range", {{1, 2}}, {10, 12}, {{1, 2}, {10, 12}}},
      {"touching the end", {{1, 2}}, {3, 3}, {{1, 3}}},
      {"touching the start", {{5, 9}}, {2, 4}, {{2, 9}}},
      {"widening the start only", {{5, 10}}, {3, 7}, {{3, 10}}},
      {"already contained", {{1, 10}}, {3, 4}, {{1, 10}}},
      {"hi below lo adds nothing", {{1, 5}}, {5, 3}, {{1, 5}}},
      {"overlap in the middle", {{1, 5}, {8, 9}, {22, 30}}, {10, 20}, {{1, 5}, {8, 20}, {22, 30}}},
      {"filling the last gap", {{1, 5}, {8, 20}, {22, 30}}, {21, 21}, {{1, 5}, {8, 30}}},
      {"swallowing several", {{1, 2}, {4, 5}, {7, 8}, {20, 21}}, {0, 10}, {{0, 10}, {20, 21}}},
      {"ending inside a later range", {{1, 2}, {6, 9}}, {0, 7}, {{0, 9}}},
      {"negative values", {{-10, -5}}, {-4, 0}, {{-10, 0}}},
      // At the limits, hi + 1 and lo - 1 do not exist: no overflow, no false touching.
      {"lowest value before the highest", {{kMax - 1, kMax}}, {kMin, kMin}, {{kMin, kMin}, {kMax - 1, kMax}}},
      {"highest value after the lowest", {{kMin, kMin}}, {kMax, kMax}, {{kMin, kMin}, {kMax, kMax}}},
      {"joining up to the highest", {{kMin, kMin}}, {kMin + 1, kMax}, {{kMin, kMax}}},
      {"highest already contained", {{0, kMax}}, {kMax, kMax}, {{0, kMax}}},
      {"zero joins both halves", {{kMin, -1}, {1, kMax}}, {0, 0}, {{kMin, kMax}}},
      {"everything at once", {{-3, 3}, {100, 200}}, {kMin, kMax}, {{kMin, kMax}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_RangeSet set = Make(c.start);
    // True means no failure, not that something changed: a contained range and one with hi below
    // lo also return true.
    EXPECT_TRUE(set.Add(c.add.lo, c.add.hi));
    EXPECT_EQ(Text(set), Text(c.expect));
  }
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

TEST_F(RangeSetTest, AddOutOfMemoryLeavesTheSetUnchanged) {
  // Four ranges fill the first block of the array; a fifth separate range needs a new one.
  DYX_RangeSet set = Make({{1, 1}, {3, 3}, {5, 5}, {7, 7}});
  // With 0 the very next allocation fails. It stays armed to the end of the test, so the later
  // Add(2, 2) can only succeed without allocating.
  DYX_TestFailAllocationsAfter(0);
  EXPECT_FALSE(set.Add(10, 10));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(Text(set), "{[1,1][3,3][5,5][7,7]}");
  // Merging needs no room and still works.
  EXPECT_TRUE(set.Add(2, 2));
  // 2 touches both [1,1] and [3,3], so three ranges become one and the count falls from four to
  // three.
  EXPECT_EQ(Text(set), "{[1,3][5,5][7,7]}");
}

TEST_F(RangeSetTest, AddAllUnitesIntoTheTarget) {
  DYX_RangeSet source = Make({{1, 3}, {10, 12}, {40, 40}});
  DYX_RangeSet target = Make({{4, 9}, {20, 30}});
  // [1,3] touches [4,9] at 4 and [10,12] touches it at 10, giving [1,12]; [40,40] is appended.
  EXPECT_TRUE(target.AddAll(source));
  EXPECT_EQ(Text(target), "{[1,12][20,30][40,40]}");
  EXPECT_EQ(Text(source), "{[1,3][10,12][40,40]}");
  // A set united with itself stays as it is.
  EXPECT_TRUE(target.AddAll(target));
  EXPECT_EQ(Text(target), "{[1,12][20,30][40,40]}");

  // The union would be [1,3][5,5][7,7][9,9][11,11], five ranges, one more than the first block
  // holds.
  DYX_RangeSet full = Make({{1, 1}, {3, 3}, {5, 5}, {7, 7}});
  DYX_RangeSet more = Make({{2, 2}, {9, 9}, {11, 11}});
  DYX_TestFailAllocationsAfter(0);
  EXPECT_FALSE(full.AddAll(more));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
}

struct IntersectCase {
  const char* what;
  Ranges a;
  Ranges b;
  Ranges expect;
};

// Each result range runs from the larger lo to the smaller hi of an overlapping pair. In the first
// case [0x181,0x1FF] and [0x180,0x190] give [0x181,0x190]. Both ends are inclusive, so [1,5] and
// [5,9] share [5,5].
const IntersectCase kIntersectCases[] = {
    {"window cut at both ends", {{0x181, 0x1FF}}, {{0x180, 0x190}, {0x1F0, 0x200}}, {{0x181, 0x190}, {0x1F0, 0x1FF}}},
    {"one range over several", {{0, 100}}, {{10, 20}, {30, 40}}, {{10, 20}, {30, 40}}},
    {"several over one", {{10, 20}, {30, 40}}, {{0, 100}}, {{10, 20}, {30, 40}}},
    {"interleaved", {{1, 10}, {20, 30}}, {{5, 25}}, {{5, 10}, {20, 25}}},
    {"disjoint", {{1, 5}}, {{7, 9}}, {}},
    {"sharing one end value", {{1, 5}}, {{5, 9}}, {{5, 5}}},
    {"empty first", {}, {{1, 5}}, {}},
    {"empty second", {{1, 5}}, {}, {}},
    {"equal sets", {{1, 5}, {7, 9}}, {{1, 5}, {7, 9}}, {{1, 5}, {7, 9}}},
    {"tail beyond the other", {{0, 10}, {50, 60}}, {{5, 7}}, {{5, 7}}},
    {"full range", {{kMin, kMax}}, {{-5, 5}, {kMax, kMax}}, {{-5, 5}, {kMax, kMax}}},
    {"at the highest value", {{kMax - 10, kMax}}, {{kMax - 20, kMax - 5}, {kMax - 1, kMax}}, {{kMax - 10, kMax - 5}, {kMax - 1, kMax}}},
};

TEST_F(RangeSetTest, SetIntersectionReplacesTheTarget) {
  for (const IntersectCase& c : kIntersectCases) {
    SCOPED_TRACE(c.what);
    DYX_RangeSet a = Make(c.a), b = Make(c.b);
    // No expected result reaches into 1000 to 2000, so a range left over from the old content
    // would show up.
    DYX_RangeSet target = Make({{1000, 2000}});  // dropped first
    EXPECT_TRUE(target.SetIntersection(a, b));
    EXPECT_EQ(Text(target), Text(c.expect));
    EXPECT_EQ(Text(a), Text(c.a));
    EXPECT_EQ(Text(b), Text(c.b));
  }
}

TEST_F(RangeSetTest, IntersectWithKeepsOnlyTheCommonPartInPlace) {
  for (const IntersectCase& c : kIntersectCases) {
    SCOPED_TRACE(c.what);
    DYX_RangeSet set = Make(c.a), other = Make(c.b);
    // The set is both input and output here, and the result can have more ranges than it started
    // with: [0,100] becomes [10,20][30,40].
    EXPECT_TRUE(set.IntersectWith(other));
    EXPECT_EQ(Text(set), Text(c.expect));
    EXPECT_EQ(Text(other), Text(c.b));
  }
}

TEST_F(RangeSetTest, SetIntersectionWithItselfAsOperandKeepsTheOperand) {
  // Emptying the target first must not destroy an operand that is the target.
  DYX_RangeSet a = Make({{0, 100}});
  DYX_RangeSet b = Make({{10, 20}, {30, 40}});
  EXPECT_TRUE(a.SetIntersection(a, b));
  EXPECT_EQ(Text(a), "{[10,20][30,40]}");
  DYX_RangeSet c = Make({{15, 35}});
  // The target is now the second operand, where the call above had it as the first. [15,35] is cut
  // to [15,20] by [10,20] and to [30,35] by [30,40].
  EXPECT_TRUE(c.SetIntersection(b, c));
  EXPECT_EQ(Text(c), "{[15,20][30,35]}");
  EXPECT_TRUE(c.IntersectWith(c));
  EXPECT_EQ(Text(c), "{[15,20][30,35]}");
}

TEST_F(RangeSetTest, IntersectWithOutOfMemoryFails) {
  // Splitting [0,100] against four ranges needs a fifth slot.
  DYX_RangeSet set = Make({{0, 100}});
  // All five ranges lie inside [0,100], so the result needs five slots. This set outgrows the
  // first block itself and must be built before the failure is armed.
  DYX_RangeSet other = Make({{10, 20}, {30, 40}, {50, 60}, {70, 80}, {90, 95}});
  DYX_TestFailAllocationsAfter(0);
  EXPECT_FALSE(set.IntersectWith(other));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  DYX_TestFailAllocationsAfter(-1);
  // Cleared so that the second check cannot pass on the code left by the first failure.
  DYX_SetLastError(0);
  DYX_RangeSet a = Make({{0, 100}});
  DYX_RangeSet target;
  DYX_TestFailAllocationsAfter(0);
  EXPECT_FALSE(target.SetIntersection(a, other));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
}

TEST_F(RangeSetTest, ContainsFindsValuesInRangesOnly) {
  struct Case {
    Ranges set;
    int64_t value;
    bool expect;
  };
  // Covers both inclusive ends, the gap at 6, values just outside, the empty set and the two
  // 64-bit limits.
  const Case kCases[] = {
      {{{1, 5}, {7, 9}}, 6, false}, {{{1, 5}, {7, 9}}, 0, false}, {{{1, 5}, {7, 9}}, 1, true},
      {{{1, 5}, {7, 9}}, 5, true},  {{{1, 5}, {7, 9}}, 7, true},  {{{1, 5}, {7, 9}}, 9, true},
      {{{1, 5}, {7, 9}}, 10, false}, {{}, 0, false},              {{{kMin, kMin}}, kMin, true},
      {{{kMin, kMin}}, kMax, false}, {{{kMax, kMax}}, kMax, true}, {{{-9, -2}}, -2, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Text(c.set) + " value " + std::to_string(c.value));
    EXPECT_EQ(Make(c.set).Contains(c.value), c.expect);
  }
}

TEST_F(RangeSetTest, FormatPrintsDecimalOrHexAndReportsTooSmallBuffers) {
  struct Case {
    Ranges set;
    bool decimal;
    // The size told to Format, in UTF-16 units with the terminator; the array behind it has 64
    // units in every case.
    int32_t size;
    const char* expect;
    bool ok;
  };
  // A range that does not fit is left out whole, with its comma. In the last case 8 units would
  // hold "0x1,0x5" and a terminator, yet the text stops at "0x1" rather than show half of
  // 0x5..0x7.
  const Case kCases[] = {
      {{{1, 1}, {5, 7}}, true, 64, "1,5..7", true},
      {{{1, 1}, {5, 7}}, false, 64, "0x1,0x5..0x7", true},
      {{{0x181, 0x1FF}, {0x281, 0x2FF}}, false, 64, "0x181..0x1FF,0x281..0x2FF", true},
      {{{-5, -3}}, true, 64, "-5..-3", true},
      // Hex shows the 64-bit two's complement.
      {{{-1, -1}}, false, 64, "0xFFFFFFFFFFFFFFFF", true},
      {{{-5, 2}}, false, 64, "0xFFFFFFFFFFFFFFFB..0x2", true},
      {{{kMin, kMax}}, true, 64, "-9223372036854775808..9223372036854775807", true},
      {{{kMin, kMax}}, false, 64, "0x8000000000000000..0x7FFFFFFFFFFFFFFF", true},
      {{}, true, 8, "", true},
      // "1,5..7" needs 7 units with its terminator.
      {{{1, 1}, {5, 7}}, true, 7, "1,5..7", true},
      {{{1, 1}, {5, 7}}, true, 6, "1", false},
      {{{1, 1}, {5, 7}}, true, 2, "1", false},
      {{{1, 1}, {5, 7}}, true, 1, "", false},
      {{{1, 1}, {5, 7}}, false, 8, "0x1", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(Text(c.set) + (c.decimal ? " decimal" : " hex") + " size " + std::to_string(c.size));
    DYX_SetLastError(0);
    char16_t buffer[64];
    // No unit starts as zero, so the terminator that ends the string read below must come from
    // Format, also when it fails.
    for (char16_t& u : buffer) u = u'#';
    EXPECT_EQ(Make(c.set).Format(buffer, c.size, c.decimal), c.ok);
    EXPECT_EQ(std::u16string(buffer), U16(c.expect));
    EXPECT_EQ(DYX_GetLastError(), c.ok ? 0u : uint32_t(RIV_LOC_ERR_BUFFER_TOO_SMALL));
  }
}

// Even the empty text needs one unit for its terminator, so size 0 is an error and the buffer must
// not be touched.
TEST_F(RangeSetTest, FormatOfEmptySetIntoNoRoomFails) {
  DYX_RangeSet empty;
  char16_t buffer[1] = {u'#'};
  EXPECT_FALSE(empty.Format(buffer, 0, true));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(buffer[0], u'#');
}

}  // namespace
