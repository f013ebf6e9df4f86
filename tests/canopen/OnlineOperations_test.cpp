// The "Communication" worker: how an operation's end is reported (finished, error, a failure
// that logged itself, a cancel), one operation at a time, a cancel while the plug-in does not
// answer, and the fence against status polling and the network scan.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "canopen/ApplicationErrorTable.h"
#include "canopen/ModuleWorker.h"
#include "tests/canopen/OnlineTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

class OnlineOperationsTest : public SimulatorTest {
 protected:
  // The progress view's calls.
  std::vector<FakeViews::Progress> Progress() { return myApp.myFakeViews.ProgressCalls(); }
  std::string Text(const char* key) { return Utf8(DYX_GetText(key)); }
  void WaitUntil(const std::atomic<bool>& flag) {
    ASSERT_TRUE(WaitFor([&flag] { return flag.load(); }));
  }
};

TEST_F(OnlineOperationsTest, EachEndOfAnOperationIsReportedOnce) {
  struct Case {
    const char* myWhat;
    std::function<bool()> myBody;
    const char* myProgressKey;
    std::vector<std::string> myLog;
  };
  const Case kCases[] = {
      {"success", [] { return true; }, "LOC_PROGRESS_FINISHED", {}},
      {"failure",
       [] {
         DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
         return false;
       },
       "LOC_PROGRESS_ERROR", {Text("RIV_LOC_ERR_NOT_FOUND")}},
      {"failure that logged itself",
       [] {
         DYX_SetLastError(0);
         return false;
       },
       "LOC_PROGRESS_ERROR", {}},
      {"user abort",
       [] {
         DYX_RecordError(RIV_LOC_ERR_USER_ABORT);
         return false;
       },
       "LOC_PROGRESS_USERABORT", {Text("LOC_PROGRESS_USERABORT")}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    size_t logBefore = LogLines().size();
    size_t progressBefore = Progress().size();
    ASSERT_TRUE(myApp.StartTestBody(c.myBody));
    myApp.WaitForWorkerEnd();
    std::vector<FakeViews::Progress> progress = Progress();
    ASSERT_EQ(progress.size(), progressBefore + 1);
    EXPECT_EQ(Utf8(progress.back().myText), Text(c.myProgressKey));
    EXPECT_EQ(progress.back().myPercent, 100);
    EXPECT_TRUE(progress.back().myDone);
    std::vector<std::string> log = LogLines();
    EXPECT_EQ(std::vector<std::string>(log.begin() + logBefore, log.end()), c.myLog);
  }
}

TEST_F(OnlineOperationsTest, AWriteThatFailsOnTheWorkerIsLoggedOnce) {
  ASSERT_TRUE(myApp.StartTestBody([&](OnlineRun& run) {
    const uint8_t bytes[4] = {};
    return ModuleCalls(&myApp, run.Client()).SdoDownload(5, 0x2004, 0, bytes, 32, true);  // read-only
  }));
  myApp.WaitForWorkerEnd();
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Node 5: writing object 2004 sub 00 failed: ", 0), 0u);
  EXPECT_EQ(Utf8(Progress().back().myText), Text("LOC_PROGRESS_ERROR"));
  EXPECT_EQ(myApp.myStatus.myError.load(), 0u);
}

TEST_F(OnlineOperationsTest, ACancelIsReportedOnceAsAUserAbort) {
  std::atomic<bool> started{false};
  ASSERT_TRUE(myApp.StartTestBody([&](OnlineRun& run) {
    started = true;
    // One exchange per step, as a download makes them, until the cancel is seen.
    EXPECT_TRUE(WaitFor([&] {
      uint8_t value;
      return run.IsCancelled() || !ModuleCalls(&myApp, run.Client()).ReadObjectValue(5, 0x2001, 0, 8, &value);
    }));
    return false;
  }));
  WaitUntil(started);
  myApp.CancelOperation(3);
  // The cancel returns only once the worker has reported its end.
  EXPECT_FALSE(myApp.myStatus.myRunning.load());
  EXPECT_EQ(LogLines(), std::vector<std::string>{Text("LOC_PROGRESS_USERABORT")});
  ASSERT_EQ(Progress().size(), 1u);
  EXPECT_EQ(Utf8(Progress()[0].myText), Text("LOC_PROGRESS_USERABORT"));
  EXPECT_EQ(Progress()[0].myPercent, 100);
  EXPECT_EQ(myApp.myStatus.myError.load(), RIV_LOC_ERR_USER_ABORT);
  // The cancel holds until the next start.
  EXPECT_TRUE(myApp.myStatus.myCancel.stop_requested());
  ASSERT_TRUE(myApp.StartTestBody([] { return true; }));
  myApp.WaitForWorkerEnd();
  EXPECT_FALSE(myApp.myStatus.myCancel.stop_requested());
}

TEST_F(OnlineOperationsTest, OneOperationRunsAtATime) {
  std::atomic<bool> release{false};
  ASSERT_TRUE(myApp.StartTestBody([&] {
    EXPECT_TRUE(WaitFor([&] { return release.load(); }));
    return true;
  }));
  EXPECT_FALSE(myApp.StartTestBody([] { return true; }));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
  EXPECT_FALSE(myApp.StartDownload());
  release = true;
  myApp.WaitForWorkerEnd();
  EXPECT_EQ(Progress().size(), 1u);
}

// The module never answers and the plug-in's own time-out is far away: the cancel ends the
// operation's wait at once, as the user's abort, and the plug-in (whose polls each return)
// stays in use.
TEST_F(OnlineOperationsTest, ACancelEndsTheWaitForAMissingReplyAtOnceAsTheUsersAbort) {
  Control("clock real");
  Control("timeout 20000");
  Control("fault no-reply command 604");
  TakeSentRequests();
  ASSERT_TRUE(myApp.StartTestBody([&](OnlineRun& run) {
    uint8_t value;
    if (!ModuleCalls(&myApp, run.Client()).ReadObjectValue(5, 0x2001, 0, 8, &value)) return false;
    return !run.IsCancelled();
  }));
  // The read is on its way: a cancel before it would end the operation before any exchange.
  ASSERT_TRUE(WaitFor([] { return CountOf(TakeSentRequests(), 604) != 0; }));
  const auto cancelled = std::chrono::steady_clock::now();
  myApp.CancelOperation(3);
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(5));
  EXPECT_FALSE(myApp.myStatus.myRunning.load());
  EXPECT_EQ(myApp.myStatus.myError.load(), uint32_t(RIV_LOC_ERR_USER_ABORT));
  EXPECT_FALSE(myApp.ConnectionPlugin()->IsPassedOver());
  EXPECT_TRUE(myApp.IsConnected());
  Control("fault clear");
}

// ---- The fence ----

TEST_F(OnlineOperationsTest, TheFenceRefusesOfflineAndWhileAScanRunsAndLeavesPollingAlone) {
  struct Case {
    const char* myWhat;
    bool myOnline;
    bool myScanning;
    uint32_t myError;
  };
  const Case kCases[] = {
      {"offline", false, false, RIV_LOC_ERR_NOT_CONNECTED},
      {"scanning", true, true, APP_ERR_RESET_NETWORK_SCAN_IN_PROGRESS},
  };
  // Offline: the connection out of the application's hands for a while.
  std::shared_ptr<ModuleConnection> connection = myApp.CurrentConnection();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    myApp.ReplaceConnectionForTest(c.myOnline ? connection : nullptr);
    myApp.myNetworkScan.myRunning = c.myScanning;
    OnlineRun run(&myApp, ModuleClient(myApp.CurrentConnection()));
    EXPECT_FALSE(myApp.DownloadOperation(run));
    EXPECT_EQ(DYX_GetLastError(), c.myError);
    EXPECT_TRUE(myApp.IsPollingEnabled());
    EXPECT_FALSE(myApp.IsPollingPaused());
    EXPECT_FALSE(myApp.ResetNetwork());
    EXPECT_EQ(DYX_GetLastError(), c.myError);
    EXPECT_TRUE(myApp.IsPollingEnabled());
    EXPECT_FALSE(myApp.IsPollingPaused());
    EXPECT_EQ(myApp.myBusyCount, 0);
  }
  EXPECT_TRUE(TakeSentRequests().empty());
  myApp.myNetworkScan.myRunning = false;
  myApp.ReplaceConnectionForTest(connection);
}

TEST_F(OnlineOperationsTest, ARefusedDownloadIsReportedByTheWorker) {
  myApp.myNetworkScan.myRunning = true;
  ASSERT_TRUE(myApp.StartDownload());
  myApp.WaitForWorkerEnd();
  myApp.myNetworkScan.myRunning = false;
  EXPECT_EQ(LogLines(), std::vector<std::string>{Text("LOC_ERROR_RESET_NETWORK_SCAN_IN_PROGRESS")});
  EXPECT_EQ(Utf8(Progress().back().myText), Text("LOC_PROGRESS_ERROR"));
}

TEST_F(OnlineOperationsTest, PollingIsPausedForAnOperationAndTheSettingKept) {
  for (bool userSetting : {true, false}) {
    SCOPED_TRACE(userSetting);
    myApp.SetPollingEnabled(userSetting);
    std::atomic<bool> pausedDuring{false};
    std::atomic<bool> settingDuring{!userSetting};
    ASSERT_TRUE(myApp.StartTestBody([&] {
      if (!myApp.BeginOnlineOperation()) return false;
      pausedDuring = myApp.IsPollingPaused();
      settingDuring = myApp.IsPollingEnabled();
      myApp.EndOnlineOperation();
      return true;
    }));
    myApp.WaitForWorkerEnd();
    EXPECT_TRUE(pausedDuring.load());
    EXPECT_EQ(settingDuring.load(), userSetting);
    EXPECT_FALSE(myApp.IsPollingPaused());
    EXPECT_EQ(myApp.IsPollingEnabled(), userSetting);
  }
}

TEST_F(OnlineOperationsTest, TheFenceWaitsForAStatusPassToEnd) {
  myApp.myNetworkStatus.myInPass = true;
  std::atomic<bool> passed{false};
  std::thread operation([&] { passed = myApp.BeginOnlineOperation(); });
  // Polling is paused first, so no new pass starts; then the fence waits for this one.
  ASSERT_TRUE(WaitFor([this] { return myApp.IsPollingPaused(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(passed.load());
  myApp.myNetworkStatus.myInPass = false;
  operation.join();
  EXPECT_TRUE(passed.load());
  myApp.EndOnlineOperation();
  EXPECT_FALSE(myApp.IsPollingPaused());
  EXPECT_TRUE(myApp.IsPollingEnabled());
}

}  // namespace

namespace {

// Without a thread for it, no operation and no NMT command runs at all: each is refused with
// the reason, and nothing reaches the module (the GUI thread never waits on it).
TEST_F(OnlineOperationsTest, AnOperationWithoutAWorkerIsRefusedAndSendsNothing) {
  struct Case {
    const char* myWhat;
    std::function<bool(OnlineApplication&)> myStart;
  };
  const Case kCases[] = {
      {"download", [](OnlineApplication& app) { return app.StartDownload(); }},
      {"upload", [](OnlineApplication& app) { return app.StartUpload(); }},
      {"an operation's body", [](OnlineApplication& app) { return app.StartTestBody([] { return true; }); }},
      {"set network operational", [](OnlineApplication& app) { return app.SetNetworkOperational(); }},
      {"reset network", [](OnlineApplication& app) { return app.ResetNetwork(); }},
  };
  AddDevice(1, true);
  ModuleWorker::RefuseThreadsForTest(true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    TakeSentRequests();
    DYX_SetLastError(0);
    EXPECT_FALSE(c.myStart(myApp));
    EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_OUT_OF_MEMORY));
    EXPECT_TRUE(TakeSentRequests().empty());
    EXPECT_FALSE(myApp.myStatus.myRunning.load());
    EXPECT_FALSE(myApp.IsNmtCommandPending());
    EXPECT_EQ(myApp.myBusyCount, 0);
  }
  ModuleWorker::RefuseThreadsForTest(false);
  // With a thread the next one runs.
  ASSERT_TRUE(myApp.SetNetworkOperational());
  ASSERT_TRUE(WaitFor([this] {
    myApp.Tick();
    return !myApp.IsNmtCommandPending();
  }));
}

// A cancel is seen before the next exchange, also between two segments of one large object:
// the transfer ends within one exchange of it, and the log says the user's cancel once.
TEST_F(OnlineOperationsTest, ACancelEndsALargeTransferWithinOneExchange) {
  std::vector<uint8_t> block(60000, 0x5A);
  ASSERT_TRUE(myApp.SdoDownload(5, 0x2000, 0, block.data(), uint32_t(block.size() * 8), false));
  struct Case {
    const char* myWhat;
    uint16_t myCommand;
    std::function<bool(OnlineRun&, OnlineApplication&, const std::vector<uint8_t>&)> myTransfer;
  };
  const Case kCases[] = {
      {"download", 605,
       [](OnlineRun& run, OnlineApplication&, const std::vector<uint8_t>& bytes) {
         bool refused = false;
         return run.WriteEntry(5, 0x2000, 0, bytes.data(), uint32_t(bytes.size() * 8), &refused);
       }},
      {"upload", 604,
       [](OnlineRun& run, OnlineApplication& app, const std::vector<uint8_t>&) {
         uint8_t* buffer = nullptr;
         uint32_t bits = 0;
         bool ok = ModuleCalls(&app, run.Client()).SdoUpload(5, 0x2000, 0, &buffer, &bits, 0, true);
         DYX_Free(buffer);
         return ok;
       }},
  };
  const std::string kAbort = Text("LOC_PROGRESS_USERABORT");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    size_t logBefore = LogLines().size();
    std::atomic<size_t> segments{0};
    std::atomic<size_t> afterCancel{0};
    SetSendHook([&](const Request& request) {
      if (DYX_ReadLe16(request.data()) != c.myCommand) return;
      if (myApp.myStatus.myCancel.stop_requested()) ++afterCancel;
      if (++segments == 3) myApp.myStatus.myCancel.request_stop();
    });
    ASSERT_TRUE(myApp.StartTestBody([&](OnlineRun& run) { return c.myTransfer(run, myApp, block); }));
    myApp.WaitForWorkerEnd();
    SetSendHook(nullptr);
    // The third segment was in flight when the cancel came; none followed it.
    EXPECT_EQ(segments.load(), 3u);
    EXPECT_EQ(afterCancel.load(), 0u);
    EXPECT_EQ(Utf8(Progress().back().myText), kAbort);
    std::vector<std::string> lines = LogLines();
    EXPECT_EQ(std::vector<std::string>(lines.begin() + long(logBefore), lines.end()), std::vector<std::string>{kAbort});
  }
}

}  // namespace
