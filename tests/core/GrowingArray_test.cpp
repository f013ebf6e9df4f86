// Growth steps, sizes, sorted inserts and finds, deletion and out-of-memory behaviour.
#include "core/DYX_GrowingArray.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <functional>
#include <vector>

namespace {

class GrowingArrayTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  void TearDown() override { DYX_TestFailAllocationsAfter(-1); }
};

TEST_F(GrowingArrayTest, AppendReallocatesOnlyAtMultiplesOfTheStep) {
  DYX_GrowingArray<uint32_t, 16> a;
  std::vector<int32_t> reallocatedAt;
  for (uint32_t i = 0; i < 17; ++i) {
    const uint32_t* before = a.myItems;
    ASSERT_TRUE(a.Append(i));
    if (a.myItems != before) reallocatedAt.push_back(int32_t(i));
  }
  EXPECT_EQ(reallocatedAt, (std::vector<int32_t>{0, 16}));
  EXPECT_EQ(a.RoundedCapacity(a.myCount), 32);
  for (uint32_t i = 0; i < 17; ++i) EXPECT_EQ(a[int32_t(i)], i);
}

// Past the first step the capacity doubles, so appending n elements reallocates about
// log2(n / N) times and copies fewer than 2n elements in all (a fixed step copied n^2 / 2N).
TEST_F(GrowingArrayTest, CapacityDoublesPastTheFirstStep) {
  struct Case {
    int32_t count;
    int64_t capacity;
  };
  const Case kCases[] = {{0, 0}, {1, 16}, {16, 16}, {17, 32}, {33, 64}, {64, 64}, {65, 128}, {1000, 1024}};
  for (const Case& c : kCases) EXPECT_EQ((DYX_GrowingArray<uint8_t, 16>::RoundedCapacity(c.count)), c.capacity) << c.count;
  EXPECT_EQ((DYX_GrowingArray<uint8_t, 1>::RoundedCapacity(5)), 8);
  EXPECT_EQ((DYX_GrowingArray<uint8_t, 65536>::RoundedCapacity(INT32_MAX)), int64_t(1) << 31);

  DYX_GrowingArray<uint32_t, 4> a;
  int reallocations = 0;
  for (uint32_t i = 0; i < 100000; ++i) {
    const uint32_t* before = a.myItems;
    ASSERT_TRUE(a.Append(i));
    if (a.myItems != before) ++reallocations;
  }
  EXPECT_EQ(reallocations, 16);  // at 0, 4, 8, ..., 65536
  for (uint32_t i = 0; i < 100000; i += 997) EXPECT_EQ(a[int32_t(i)], i);
}

TEST_F(GrowingArrayTest, SetSizeReallocatesOnlyWhenTheRoundedCapacityChanges) {
  DYX_GrowingArray<uint32_t, 16> a;
  ASSERT_TRUE(a.SetSize(5));
  const uint32_t* items = a.myItems;
  ASSERT_TRUE(a.SetSize(12));
  EXPECT_EQ(a.myItems, items);
  ASSERT_TRUE(a.SetSize(16));
  EXPECT_EQ(a.myItems, items);
  ASSERT_TRUE(a.SetSize(17));
  EXPECT_NE(a.myItems, items);
}

TEST_F(GrowingArrayTest, SetSizeClearsNewPointerSlots) {
  DYX_GrowingArray<int*, 16> a;
  static int x;
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(a.Append(&x));
  ASSERT_TRUE(a.SetSize(3));
  ASSERT_TRUE(a.SetSize(8));
  for (int i = 3; i < 8; ++i) EXPECT_EQ(a[i], nullptr);
  EXPECT_EQ(a[2], &x);
}

TEST_F(GrowingArrayTest, InsertAtRemoveAndRemoveFirstOccurrence) {
  DYX_GrowingArray<uint16_t, 2> a;
  for (uint16_t v : {1, 2, 3}) ASSERT_TRUE(a.Append(v));
  ASSERT_TRUE(a.InsertAt(9, 1));
  ASSERT_TRUE(a.InsertAt(7, 100));  // beyond the count appends
  EXPECT_EQ(std::vector<uint16_t>(a.begin(), a.end()), (std::vector<uint16_t>{1, 9, 2, 3, 7}));
  ASSERT_TRUE(a.Append(9));
  a.Remove(9);
  EXPECT_EQ(std::vector<uint16_t>(a.begin(), a.end()), (std::vector<uint16_t>{1, 2, 3, 7, 9}));
  a.Remove(42);
  EXPECT_EQ(a.myCount, 5);
}

TEST_F(GrowingArrayTest, SortedInsertRefusesDuplicatesExceptUnique) {
  DYX_GrowingArray<uint32_t, 4> a;
  for (uint32_t v : {5u, 1u, 3u, 0xFFFFFFFFu, 4u}) ASSERT_TRUE(a.InsertSorted(v));
  EXPECT_EQ(std::vector<uint32_t>(a.begin(), a.end()), (std::vector<uint32_t>{1, 3, 4, 5, 0xFFFFFFFFu}));
  EXPECT_FALSE(a.InsertSorted(3));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
  EXPECT_EQ(a.myCount, 5);
  DYX_SetLastError(0);
  EXPECT_TRUE(a.InsertSortedUnique(3));
  EXPECT_EQ(a.myCount, 5);
  EXPECT_EQ(DYX_GetLastError(), 0u);
  ASSERT_NE(a.FindSorted(4), nullptr);
  EXPECT_EQ(*a.FindSorted(4), 4u);
  EXPECT_EQ(a.FindSorted(2), nullptr);
}

struct Keyed {
  int32_t myKey;
  int payload;
};

TEST_F(GrowingArrayTest, SortedByKeyForRecordsAndPointers) {
  DYX_GrowingArray<Keyed, 8> records;
  for (int32_t k : {30, 10, 20}) ASSERT_TRUE(records.InsertSortedByKey(Keyed{k, k * 2}, k));
  EXPECT_FALSE(records.InsertSortedByKey(Keyed{20, 0}, 20));
  ASSERT_NE(records.FindSortedByKey(20), nullptr);
  EXPECT_EQ(records.FindSortedByKey(20)->payload, 40);
  EXPECT_EQ(records[0].myKey, 10);

  DYX_GrowingArray<Keyed*, 1> owned;
  for (int32_t k : {3, 1, 2}) ASSERT_TRUE(owned.InsertSortedByKey(new Keyed{k, 0}, k));
  ASSERT_NE(owned.FindSortedByKey(2), nullptr);
  owned.RemoveAndDeleteByKey(2);
  EXPECT_EQ(owned.FindSortedByKey(2), nullptr);
  owned.RemoveAndDeleteByKey(99);
  EXPECT_EQ(owned.myCount, 2);
  owned.DeleteAll();
}

TEST_F(GrowingArrayTest, SortedWithAComparison) {
  DYX_GrowingArray<Keyed*, 4> a;
  auto byPayload = [](Keyed* const& e, const int& key) { return e->payload < key ? -1 : (e->payload > key ? 1 : 0); };
  for (int p : {7, 3, 5}) ASSERT_TRUE(a.InsertSortedWith(new Keyed{0, p}, p, byPayload));
  EXPECT_FALSE(a.InsertSortedWith(nullptr, 5, byPayload));
  ASSERT_NE(a.FindSortedWith(7, byPayload), nullptr);
  EXPECT_EQ(a[0]->payload, 3);
  a.DeleteAll();
}

TEST_F(GrowingArrayTest, DeleteAllSkipsNullsAndEmptiesTheArray) {
  DYX_GrowingArray<Keyed*, 4> a;
  ASSERT_TRUE(a.Append(new Keyed{1, 0}));
  ASSERT_TRUE(a.Append(nullptr));
  ASSERT_TRUE(a.Append(new Keyed{2, 0}));
  a.DeleteAll();
  EXPECT_EQ(a.myItems, nullptr);
  EXPECT_EQ(a.myCount, 0);
}

TEST_F(GrowingArrayTest, FailedGrowthKeepsThePreviousElements) {
  DYX_GrowingArray<uint32_t, 2> a;
  ASSERT_TRUE(a.Append(1));
  ASSERT_TRUE(a.Append(2));
  DYX_TestFailAllocationsAfter(0);
  EXPECT_FALSE(a.Append(3));
  EXPECT_FALSE(a.SetSize(10));
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  ASSERT_EQ(a.myCount, 2);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[1], 2u);
}

int CompareInts(const void* a, const void* b, int flags) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  (void)flags;
  return x < y ? -1 : (x > y ? 1 : 0);
}

TEST_F(GrowingArrayTest, SortThroughTheGlobalComparator) {
  DYX_GrowingArray<int, 8> a;
  for (int v : {3, -1, 2}) ASSERT_TRUE(a.Append(v));
  a.Sort(CompareInts, 0);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{-1, 2, 3}));
  a.Sort(CompareInts, 0, true);
  EXPECT_EQ(std::vector<int>(a.begin(), a.end()), (std::vector<int>{3, 2, -1}));
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// A record whose constructor sets one field and leaves the others alone.
struct PartlyConstructed {
  PartlyConstructed() : myKey(7) {}
  int32_t myKey;
  uint8_t myFlag;
  int64_t myValue;
};

// Growing copies the elements in use and touches nothing beyond them: the doubled half of
// a 64 MiB buffer stays fresh memory (zero-filling it cost a page fault per 4 KiB, as many
// as the copy itself). Slots that take elements start zero.
TEST_F(GrowingArrayTest, GrowingTouchesOnlyTheSlotsInUse) {
  constexpr int32_t kHalf = 32 << 20;
  constexpr long kHalfPages = kHalf / 4096;
  struct Case {
    const char* name;
    std::function<bool(DYX_GrowingArray<uint8_t, 1>&)> grow;
  };
  const Case kCases[] = {
      {"append", [](DYX_GrowingArray<uint8_t, 1>& a) { return a.Append(1); }},
      {"set size", [](DYX_GrowingArray<uint8_t, 1>& a) { return a.SetSize(kHalf + 1); }},
  };
  for (const Case& c : kCases) {
    DYX_GrowingArray<uint8_t, 1> a;
    ASSERT_TRUE(a.SetSize(kHalf)) << c.name;
    long before = MinorFaults();
    ASSERT_TRUE(c.grow(a)) << c.name;
    long faults = MinorFaults() - before;
    EXPECT_EQ(a.RoundedCapacity(a.myCount), 2 * int64_t(kHalf)) << c.name;
    // The copy faults in one half (and a sanitizer its shadow of the block, an eighth);
    // zero-filling the other half too faults in the whole doubled buffer.
    EXPECT_LT(faults, kHalfPages * 7 / 4) << c.name << ": the unused half was touched";
  }
  DYX_GrowingArray<PartlyConstructed, 4> records;
  ASSERT_TRUE(records.SetSize(3));
  records[2].myFlag = 9;
  records[2].myValue = -1;
  ASSERT_TRUE(records.SetSize(2));
  ASSERT_TRUE(records.SetSize(4));  // within the capacity: slot 2 held a record before
  ASSERT_TRUE(records.SetSize(6));  // beyond it
  for (int32_t i = 0; i < 6; ++i) {
    EXPECT_EQ(records[i].myKey, 7) << i;
    EXPECT_EQ(records[i].myFlag, 0) << i;
    EXPECT_EQ(records[i].myValue, 0) << i;
  }
}

}  // namespace
