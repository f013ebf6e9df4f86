// Worker threads: the run loop and its sleep, stops with and without waiting, failures
// kept for the owner, restarts, the start/stop hand-over, and a stop with wait that keeps
// dispatching messages the worker needs handled.
#include "core/DYX_Thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "tests/support/WaitFor.h"

namespace {

// A worker whose steps count, may fail at a given step, and may hold in a step until the
// test opens its gate.
class TestWorker : public DYX_Thread {
 public:
  ~TestWorker() override { Stop(true); }

  bool OnStart() override {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    myName = name;
    ++myStarts;
    if (myFailStart) {
      Fail(u"start failed");
      return false;
    }
    return true;
  }
  bool Step() override {
    int step = ++mySteps;
    if (myHoldInStep) {
      EXPECT_TRUE(WaitFor([this] { return myGateOpen.load(); })) << "the gate was never opened";
    }
    if (myFailAtStep == step) {
      Fail(u"step failed");
      return false;
    }
    if (myStopItselfAtStep == step) Stop(true);
    return true;
  }
  void OnExit(bool ok) override {
    myExitOk = ok;
    ++myExits;
    if (myExitDelayMs) std::this_thread::sleep_for(std::chrono::milliseconds(myExitDelayMs));
    if (myExitCounter) ++*myExitCounter;
  }

  // Records the failure: as a report (nothing at all for code 0), or set directly.
  void Fail(const char16_t* text) {
    if (!myReportFailure)
      DYX_SetLastError(myFailCode, text);
    else if (myFailCode)
      DYX_ReportError(myFailCode);
  }

  // Set before Start.
  bool myReportFailure = false;
  bool myFailStart = false;
  int myFailAtStep = 0;
  int myStopItselfAtStep = 0;
  uint32_t myFailCode = RIV_LOC_ERR_USER_ABORT;
  bool myHoldInStep = false;
  int myExitDelayMs = 0;
  std::atomic<int>* myExitCounter = nullptr;
  // Opened by the test.
  std::atomic<bool> myGateOpen{false};
  // Observed by the test.
  std::atomic<int> myStarts{0};
  std::atomic<int> mySteps{0};
  std::atomic<int> myExits{0};
  std::atomic<bool> myExitOk{false};
  std::string myName;
};

class ThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  void TearDown() override { DYX_SetWaitHooks(nullptr, nullptr); }
};

bool Finished(const DYX_Thread& t) { return t.State() == DYX_THREAD_FINISHED; }

TEST_F(ThreadTest, RunsStepsRepeatedlyUntilStopWithWait) {
  TestWorker w;
  w.myInterval = 1;
  ASSERT_TRUE(w.Start("counter"));
  ASSERT_TRUE(WaitFor([&] { return w.mySteps.load() >= 5; }));
  w.Stop(true);
  EXPECT_EQ(w.State(), DYX_THREAD_FINISHED);
  EXPECT_FALSE(w.myThread.joinable());
  EXPECT_EQ(w.myStarts.load(), 1);
  EXPECT_EQ(w.myExits.load(), 1);
  EXPECT_TRUE(w.myExitOk.load());
  EXPECT_EQ(w.myErrorCode, 0u);
  EXPECT_EQ(w.myName, "counter");
  // Stopping again, with or without wait, does nothing.
  w.Stop(true);
  w.Stop(false);
  EXPECT_EQ(w.myExits.load(), 1);
}

TEST_F(ThreadTest, StopCutsTheSleepBetweenStepsShort) {
  TestWorker w;
  w.myInterval = 3600 * 1000;  // an hour: the stop must not wait it out
  ASSERT_TRUE(w.Start("sleeper"));
  ASSERT_TRUE(WaitFor([&] { return w.mySteps.load() >= 1; }));
  w.Stop(true);
  EXPECT_EQ(w.mySteps.load(), 1);
  EXPECT_EQ(w.myExits.load(), 1);
}

TEST_F(ThreadTest, LongNamesAreCutToFifteenCharacters) {
  TestWorker w;
  ASSERT_TRUE(w.Start("network-status-poll"));
  w.Stop(true);
  EXPECT_EQ(w.myName, "network-status-");
}

// The base Step requests a stop, so a thread without its own Step runs its loop once.
class OneStepWorker : public DYX_Thread {
 public:
  ~OneStepWorker() override { Stop(true); }
  bool Step() override {
    ++mySteps;
    return DYX_Thread::Step();
  }
  std::atomic<int> mySteps{0};
};

TEST_F(ThreadTest, BaseStepRunsTheLoopOnce) {
  OneStepWorker w;
  w.myInterval = 0;
  ASSERT_TRUE(w.Start(nullptr));
  ASSERT_TRUE(WaitFor([&] { return Finished(w); }));
  EXPECT_EQ(w.mySteps.load(), 1);
  EXPECT_EQ(w.myErrorCode, 0u);
}

TEST_F(ThreadTest, FailuresEndTheRunAndStayInTheObject) {
  struct Case {
    const char* what;
    bool failStart;
    int failAtStep;
    int expectSteps;
    const char16_t* expectText;
  };
  const Case kCases[] = {
      {"step fails", false, 3, 3, u"step failed"},
      {"start fails", true, 0, 0, u"start failed"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestWorker w;
    w.myFailStart = c.failStart;
    w.myFailAtStep = c.failAtStep;
    w.myFailCode = RIV_LOC_ERR_USER_ABORT;
    ASSERT_TRUE(w.Start("failing"));
    ASSERT_TRUE(WaitFor([&] { return Finished(w); }));
    EXPECT_EQ(w.myErrorCode, 0x10000000u);
    EXPECT_TRUE(w.myErrorText == c.expectText);
    EXPECT_EQ(w.mySteps.load(), c.expectSteps);
    EXPECT_EQ(w.myExits.load(), 1);
    EXPECT_FALSE(w.myExitOk.load());
  }
}

// A failure is never reported as success: a step or start that fails without recording a
// cause ends the run with a generic code, and a quiet scope on another thread (here the
// test's own) hides nothing of the worker's failure.
TEST_F(ThreadTest, FailureWithoutARecordedCauseStillEndsAsAFailure) {
  struct Case {
    const char* what;
    bool failStart;
    int failAtStep;
    uint32_t recorded;   // what the worker records as it fails
    bool quietHere;      // a quiet scope on the owner's thread during the run
    uint32_t expected;
  };
  const Case kCases[] = {
      {"step fails with no error", false, 2, 0, false, RIV_LOC_ERR_INTERNAL},
      {"start fails with no error", true, 0, 0, false, RIV_LOC_ERR_INTERNAL},
      {"step fails while the owner is quiet", false, 2, RIV_LOC_ERR_COMM_TIMEOUT, true, RIV_LOC_ERR_COMM_TIMEOUT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestWorker w;
    w.myFailStart = c.failStart;
    w.myFailAtStep = c.failAtStep;
    w.myFailCode = c.recorded;
    w.myReportFailure = true;
    std::optional<DYX_QuietScope> quiet;
    if (c.quietHere) quiet.emplace();
    ASSERT_TRUE(w.Start("no cause"));
    ASSERT_TRUE(WaitFor([&] { return Finished(w); }));
    quiet.reset();
    EXPECT_EQ(w.myErrorCode, c.expected);
    EXPECT_EQ(w.myExits.load(), 1);
    EXPECT_FALSE(w.myExitOk.load());
  }
}

TEST_F(ThreadTest, StartWhileRunningFailsAndSucceedsAfterTheRunFinished) {
  TestWorker w;
  w.myHoldInStep = true;
  w.myFailAtStep = 1;
  ASSERT_TRUE(w.Start("first"));
  ASSERT_TRUE(WaitFor([&] { return w.mySteps.load() >= 1; }));
  EXPECT_FALSE(w.Start("second"));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  EXPECT_EQ(w.myExits.load(), 0);

  // The first run ends on its own with a failure; the next Start closes its handle and
  // clears the error.
  w.myGateOpen = true;
  ASSERT_TRUE(WaitFor([&] { return Finished(w); }));
  EXPECT_EQ(w.myErrorCode, 0x10000000u);
  DYX_SetLastError(0);
  w.myFailAtStep = 0;
  ASSERT_TRUE(w.Start("second"));
  EXPECT_EQ(w.myErrorCode, 0u);
  EXPECT_TRUE(w.myErrorText.IsEmpty());
  ASSERT_TRUE(WaitFor([&] { return w.mySteps.load() >= 3; }));
  w.Stop(true);
  EXPECT_EQ(w.myExits.load(), 2);
  EXPECT_TRUE(w.myExitOk.load());
  EXPECT_EQ(w.myErrorCode, 0u);
}

TEST_F(ThreadTest, StopWithoutWaitReturnsAtOnce) {
  TestWorker w;
  w.myHoldInStep = true;
  ASSERT_TRUE(w.Start("held"));
  ASSERT_TRUE(WaitFor([&] { return w.mySteps.load() >= 1; }));
  w.Stop(false);
  // The worker is still inside its step: requested, not finished.
  EXPECT_EQ(w.State(), DYX_THREAD_STOP_REQUESTED);
  EXPECT_EQ(w.myExits.load(), 0);
  w.myGateOpen = true;
  ASSERT_TRUE(WaitFor([&] { return Finished(w); }));
  EXPECT_EQ(w.mySteps.load(), 1);
  EXPECT_EQ(w.myExits.load(), 1);
  EXPECT_TRUE(w.myExitOk.load());
}

TEST_F(ThreadTest, DestructorAfterStopWithoutWaitWaitsForTheThread) {
  std::atomic<int> exits{0};
  auto* w = new TestWorker;
  w->myExitCounter = &exits;
  w->myExitDelayMs = 20;  // the thread is still busy when the owner deletes it
  ASSERT_TRUE(w->Start("short-lived"));
  ASSERT_TRUE(WaitFor([&] { return w->mySteps.load() >= 1; }));
  w->Stop(false);
  delete w;
  EXPECT_EQ(exits.load(), 1);
}

TEST_F(ThreadTest, StopRequestedRightAfterStartIsNotLost) {
  // Most rounds ask for the stop before the new thread has marked itself running.
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    TestWorker w;
    w.myInterval = 0;
    ASSERT_TRUE(w.Start("quick-stop"));
    w.Stop(false);
    ASSERT_TRUE(WaitFor([&] { return Finished(w); }));
    EXPECT_EQ(w.myStarts.load(), 1);
    EXPECT_EQ(w.myExits.load(), 1);
  }
}

TEST_F(ThreadTest, StopWithWaitOnTheWorkerItselfDoesNotBlock) {
  TestWorker w;
  w.myStopItselfAtStep = 2;
  ASSERT_TRUE(w.Start("self-stop"));
  ASSERT_TRUE(WaitFor([&] { return Finished(w); }));
  EXPECT_EQ(w.mySteps.load(), 2);
  EXPECT_TRUE(w.myExitOk.load());
}

TEST_F(ThreadTest, StopOfAThreadNeverStartedDoesNothing) {
  TestWorker w;
  w.Stop(false);
  w.Stop(true);
  EXPECT_EQ(w.State(), DYX_THREAD_IDLE);
  EXPECT_EQ(w.myStarts.load(), 0);
}

// A stand-in for the GUI thread's message queue: workers send it callbacks and wait until
// the GUI thread has run them, as a window message sent from a worker would.
struct FakeGui {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::function<void()>> queue;
  bool woken = false;
  int waits = 0;
  int dispatched = 0;
};
FakeGui gGui;

void SendToGui(const std::function<void()>& message) {
  std::unique_lock<std::mutex> lock(gGui.mutex);
  auto done = std::make_shared<bool>(false);
  gGui.queue.push_back([message, done] {
    message();
    std::lock_guard<std::mutex> inner(gGui.mutex);
    *done = true;
    gGui.changed.notify_all();
  });
  gGui.changed.notify_all();
  EXPECT_TRUE(gGui.changed.wait_for(lock, kWaitDeadline, [&] { return *done; })) << "the GUI never ran the message";
}

// The GUI layer's wait: dispatch messages until the worker has finished.
void FakeWait(const std::function<bool()>& finished) {
  std::unique_lock<std::mutex> lock(gGui.mutex);
  ++gGui.waits;
  while (!finished()) {
    if (!gGui.changed.wait_for(lock, kWaitDeadline, [] { return !gGui.queue.empty() || gGui.woken; })) {
      ADD_FAILURE() << "the worker never finished";
      return;
    }
    gGui.woken = false;
    while (!gGui.queue.empty()) {
      std::function<void()> message = std::move(gGui.queue.front());
      gGui.queue.pop_front();
      ++gGui.dispatched;
      lock.unlock();
      message();
      lock.lock();
    }
  }
}

void FakeWake() {
  std::lock_guard<std::mutex> lock(gGui.mutex);
  gGui.woken = true;
  gGui.changed.notify_all();
}

// Each step, and the exit, needs the GUI thread to handle a message before it can go on.
class GuiClient : public DYX_Thread {
 public:
  ~GuiClient() override { Stop(true); }
  bool Step() override {
    SendToGui([this] { ++myHandled; });
    return true;
  }
  void OnExit(bool) override {
    SendToGui([this] { ++myHandled; });
  }
  // Changed only on the GUI thread, inside a message.
  int myHandled = 0;
};

int Sent() {
  std::lock_guard<std::mutex> lock(gGui.mutex);
  return int(gGui.queue.size());
}

TEST_F(ThreadTest, StopWithWaitDispatchesMessagesTheWorkerSends) {
  gGui.waits = gGui.dispatched = 0;
  DYX_SetWaitHooks(FakeWait, FakeWake);
  GuiClient w;
  w.myInterval = 0;
  ASSERT_TRUE(w.Start("gui-client"));
  // The worker now hangs in its first message until this thread dispatches it.
  ASSERT_TRUE(WaitFor([] { return Sent() == 1; }));
  w.Stop(true);
  EXPECT_EQ(w.State(), DYX_THREAD_FINISHED);
  EXPECT_EQ(gGui.waits, 1);
  // The step's message and the exit's message.
  EXPECT_EQ(gGui.dispatched, 2);
  EXPECT_EQ(w.myHandled, 2);
}

TEST_F(ThreadTest, WaitHookServesOnlyTheThreadThatInstalledIt) {
  gGui.waits = 0;
  DYX_SetWaitHooks(FakeWait, FakeWake);
  TestWorker w;
  ASSERT_TRUE(w.Start("other-owner"));
  ASSERT_TRUE(WaitFor([&] { return w.mySteps.load() >= 1; }));
  std::thread owner([&] { w.Stop(true); });
  owner.join();
  EXPECT_EQ(w.State(), DYX_THREAD_FINISHED);
  EXPECT_EQ(gGui.waits, 0);

  // Without hooks this thread waits with a plain join.
  DYX_SetWaitHooks(nullptr, nullptr);
  ASSERT_TRUE(w.Start("plain"));
  w.Stop(true);
  EXPECT_EQ(gGui.waits, 0);
  EXPECT_EQ(w.State(), DYX_THREAD_FINISHED);
}

}  // namespace
