// The re-entrant lock (nesting, exclusion between threads, TryEnter) and the re-entry guard
// (a nested call is refused with its error, the outer scope clears the busy flag).
#include "core/DYX_Lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"

namespace {

class LockTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  void TearDown() override { DYX_TestFailAllocationsAfter(-1); }
};

bool TryEnterOnAnotherThread(DYX_Lock* lock) {
  bool entered = false;
  std::thread other([&] {
    entered = lock->TryEnter();
    if (entered) lock->Leave();
  });
  other.join();
  return entered;
}

TEST_F(LockTest, SameThreadMayEnterAgain) {
  DYX_Lock* lock = DYX_Lock::Create();
  ASSERT_NE(lock, nullptr);
  lock->Enter();
  lock->Enter();
  EXPECT_TRUE(lock->TryEnter());
  lock->Leave();
  lock->Leave();
  // Still held once: another thread is refused until the last Leave.
  EXPECT_FALSE(TryEnterOnAnotherThread(lock));
  lock->Leave();
  EXPECT_TRUE(TryEnterOnAnotherThread(lock));
  DYX_Lock::Destroy(lock);
  DYX_Lock::Destroy(nullptr);
}

TEST_F(LockTest, TryEnterFromAnotherThreadFailsAtOnceWhileHeld) {
  DYX_Lock* lock = DYX_Lock::Create();
  ASSERT_NE(lock, nullptr);
  {
    DYX_LockScope scope(lock);
    EXPECT_FALSE(TryEnterOnAnotherThread(lock));
  }
  EXPECT_TRUE(TryEnterOnAnotherThread(lock));
  DYX_Lock::Destroy(lock);
}

TEST_F(LockTest, ExcludesOtherThreads) {
  DYX_Lock* lock = DYX_Lock::Create();
  ASSERT_NE(lock, nullptr);
  // A plain counter: only the lock keeps the increments apart (ThreadSanitizer checks it too).
  int64_t counter = 0;
  constexpr int kThreads = 4, kRounds = 5000;
  std::thread threads[kThreads];
  for (std::thread& t : threads)
    t = std::thread([&] {
      for (int i = 0; i < kRounds; ++i) {
        DYX_LockScope outer(lock);
        DYX_LockScope inner(lock);
        ++counter;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, int64_t(kThreads) * kRounds);
  DYX_Lock::Destroy(lock);
}

TEST_F(LockTest, CreateOutOfMemoryGivesNull) {
  // The cell is the first allocation, the lock inside it the second.
  for (int successes : {0, 1}) {
    SCOPED_TRACE(successes);
    DYX_SetLastError(0);
    DYX_TestFailAllocationsAfter(successes);
    EXPECT_EQ(DYX_Lock::Create(), nullptr);
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
    DYX_TestFailAllocationsAfter(-1);
  }
}

// A log sink that keeps the lines it receives.
class KeepLines : public DYX_LogSink {
 public:
  explicit KeepLines(std::string* lines) : DYX_LogSink(0), myLines(lines) {}
  void WriteWide(const char16_t* line) override {
    for (; *line; ++line) *myLines += char(*line);
  }
  void WriteAscii(const char* line) override { *myLines += line; }

 private:
  std::string* myLines;
};

class ReentryGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    mySavedLogger = DYX_ErrorLogger;
    myLogger.AddSink(new KeepLines(&myLog));
    DYX_ErrorLogger = &myLogger;
  }
  void TearDown() override { DYX_ErrorLogger = mySavedLogger; }

  DYX_Logger* mySavedLogger = nullptr;
  DYX_Logger myLogger;
  std::string myLog;
};

std::atomic<bool> gTickBusy{false};

// A guarded operation that calls itself once more from inside, as a message pumped during
// a modal wait would re-enter the tick. Returns false when refused.
bool GuardedTick(bool nest, bool quiet, int* runs, bool* nestedResult) {
  DYX_ReentryGuard guard(&gTickBusy, quiet);
  if (!guard.Entered()) return false;
  ++*runs;
  if (nest) *nestedResult = GuardedTick(false, quiet, runs, nestedResult);
  return true;
}

TEST_F(ReentryGuardTest, NestedCallIsRefusedAndOuterCallClearsTheFlag) {
  struct Case {
    bool quiet;
    const char* expectLog;
  };
  const Case kCases[] = {{false, "ERROR: 80000017\n"}, {true, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.quiet ? "quiet" : "logged");
    DYX_SetLastError(0);
    myLog.clear();
    int runs = 0;
    bool nested = true;
    EXPECT_TRUE(GuardedTick(true, c.quiet, &runs, &nested));
    EXPECT_FALSE(nested);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL_REENTRY);
    EXPECT_EQ(myLog, c.expectLog);
    // The outer scope cleared the flag: the next call runs.
    EXPECT_FALSE(gTickBusy.load());
    EXPECT_TRUE(GuardedTick(false, c.quiet, &runs, &nested));
    EXPECT_EQ(runs, 2);
  }
}

TEST_F(ReentryGuardTest, QuietScopeRecordsNothing) {
  DYX_QuietScope quiet;
  int runs = 0;
  bool nested = true;
  EXPECT_TRUE(GuardedTick(true, false, &runs, &nested));
  EXPECT_FALSE(nested);
  EXPECT_EQ(DYX_GetLastError(), 0u);
  EXPECT_EQ(myLog, "");
}

TEST_F(ReentryGuardTest, GuardsOfDifferentOperationsDoNotInterfere) {
  std::atomic<bool> paint{false}, edit{false};
  DYX_ReentryGuard outer(&paint);
  ASSERT_TRUE(outer.Entered());
  DYX_ReentryGuard other(&edit);
  EXPECT_TRUE(other.Entered());
  EXPECT_EQ(DYX_GetLastError(), 0u);
  EXPECT_FALSE(DYX_ReportIllegalReentry(other));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL_REENTRY);
}

}  // namespace
