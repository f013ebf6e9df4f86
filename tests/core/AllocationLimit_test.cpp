// Allocation limits: what a thread may hold of DYX_Alloc's memory while a limit lives, with
// what it frees given back, limits within limits, and the rises charged to a reader's budget.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/DYX_Memory.h"

namespace {

TEST(DYX_AllocationLimit, RefusesWhatWouldPassTheMostHeldAtOnce) {
  DYX_AllocationLimit limit(100000);
  void* first = DYX_Alloc(60000);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(DYX_Alloc(60000), nullptr);
  EXPECT_TRUE(limit.Refused());
  // What is freed is room again: the bound is on the most held at once, not on the sum.
  DYX_Free(first);
  void* second = DYX_Alloc(60000);
  EXPECT_NE(second, nullptr);
  EXPECT_GE(limit.Peak(), 60000u);
  EXPECT_LT(limit.Peak(), 100000u);
  DYX_Free(second);
  EXPECT_EQ(limit.Held(), 0u);
}

TEST(DYX_AllocationLimit, AnInnerLimitLiesWithinTheOuterOne) {
  DYX_AllocationLimit outer(100000);
  void* before = DYX_Alloc(70000);
  ASSERT_NE(before, nullptr);
  {
    DYX_AllocationLimit inner(1 << 20);
    EXPECT_EQ(DYX_Alloc(40000), nullptr);  // fits the inner limit, not what the outer has left
    EXPECT_TRUE(inner.Refused());
    EXPECT_TRUE(outer.Refused());
  }
  outer.ClearRefused();
  {
    DYX_AllocationLimit inner(10000);
    EXPECT_EQ(DYX_Alloc(20000), nullptr);
    EXPECT_TRUE(inner.Refused());
    EXPECT_FALSE(outer.Refused());  // the inner limit refused, not the outer one
  }
  DYX_Free(before);
}

uint64_t theCharged = 0;
uint64_t theBudget = 0;

bool ChargeBudget(uint64_t bytes) {
  if (theCharged + bytes > theBudget) return false;
  theCharged += bytes;
  return true;
}

// A reader's budget is charged with each rise of the most held, so memory freed and taken
// again costs nothing more, and an allocation the budget refuses fails.
TEST(DYX_AllocationLimit, RisesOfTheMostHeldAreChargedToTheReadersBudget) {
  theCharged = 0;
  theBudget = 50000;
  DYX_AllocationLimit limit(UINT64_MAX, ChargeBudget);
  void* first = DYX_Alloc(30000);
  ASSERT_NE(first, nullptr);
  uint64_t charged = theCharged;
  EXPECT_GE(charged, 30000u);
  DYX_Free(first);
  void* again = DYX_Alloc(30000);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(theCharged, charged);
  EXPECT_EQ(DYX_Alloc(30000), nullptr);
  EXPECT_TRUE(limit.Refused());
  EXPECT_EQ(theCharged, charged);
  DYX_Free(again);
}

}  // namespace
