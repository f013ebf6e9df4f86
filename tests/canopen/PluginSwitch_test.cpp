// Another plug-in selected, or the connection gone, while a worker waits for the module's
// reply: every kind of worker (NMT command, object access, Line Listener, scan, download,
// upload) ends at once with "not connected", never inside the plug-in that was shut down,
// and the simulator loads and connects again for the next round. Going offline during a
// long log fetch ends the fetch within one exchange.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "canopen/ModuleJob.h"
#include "canopen/ModuleReport.h"
#include "tests/canopen/TransferTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

enum class Worker { Nmt, ObjectAccess, LineListener, Scan, Download, Upload };

struct WorkerKind {
  const char* myWhat;
  Worker myWorker;
  uint16_t myCommand;  // the command its first exchange sends, whose reply never comes
};

class PluginSwitchTest : public TransferTest {
 protected:
  PluginSwitchTest() { mySecondPlugin = true; }

  void TearDown() override {
    myJob.reset();
    if (myApp.myStatus.myRunning.load()) myApp.WaitForWorkerEnd();
    TransferTest::TearDown();
  }

  // Starts the worker; its first exchange waits for a reply the module never gives.
  void Start(const WorkerKind& kind) {
    Control("fault no-reply command " + std::to_string(kind.myCommand) + " times 0");
    TakeSentRequests();
    switch (kind.myWorker) {
      case Worker::Nmt:
        ASSERT_TRUE(myApp.SetNetworkOperational());
        break;
      case Worker::ObjectAccess:
        ASSERT_TRUE(myJob->Start("ObjectAccess", [](const ModuleClient& client) {
          uint8_t value = 0;
          return Fetched{client.ReadObjectValue(5, 0x2001, 0, 8, &value), 0};
        }));
        break;
      case Worker::LineListener:
        ASSERT_TRUE(myJob->Start("LineListener", ReadLog));
        break;
      case Worker::Scan:
        ASSERT_TRUE(myApp.StartNetworkScan());
        break;
      case Worker::Download:
        ASSERT_TRUE(myApp.StartDownload());
        break;
      case Worker::Upload:
        for (uint32_t nodeId : {3u, 4u, 5u}) Node(nodeId)->myOnlineState = DEVICE_ONLINE_FOUND;
        ASSERT_TRUE(myApp.StartUpload());
        break;
    }
    ASSERT_TRUE(WaitFor([&] { return CountOf(TakeSentRequests(), kind.myCommand) != 0; }))
        << LastProgress() << " " << ::testing::PrintToString(LogLines());
  }

  // The worker has ended with "not connected" (the scan: it was stopped with the connection).
  void ExpectEndedNotConnected(const WorkerKind& kind) {
    switch (kind.myWorker) {
      case Worker::Nmt:
        ASSERT_TRUE(WaitFor([&] {
          myApp.Tick();
          return !myApp.IsNmtCommandPending();
        }));
        EXPECT_FALSE(myApp.NmtCommandSucceeded());
        break;
      case Worker::ObjectAccess:
      case Worker::LineListener: {
        Fetched end;
        ASSERT_TRUE(WaitFor([&] { return myJob->TakeEnd(&end); }));
        EXPECT_EQ(ModuleResultError(end.myResult), uint32_t(RIV_LOC_ERR_NOT_CONNECTED));
        break;
      }
      case Worker::Scan:
        EXPECT_FALSE(myApp.IsScanRunning());
        EXPECT_FALSE(myApp.myNetworkScan.IsRunning());
        break;
      case Worker::Download:
      case Worker::Upload:
        myApp.WaitForWorkerEnd();
        EXPECT_EQ(myApp.myStatus.myError.load(), uint32_t(RIV_LOC_ERR_NOT_CONNECTED));
        EXPECT_EQ(LastProgress(), Utf8(DYX_GetText("LOC_PROGRESS_ERROR")));
        break;
    }
    EXPECT_EQ(myApp.myBusyCount, 0);
  }

  // The simulator selected and connected again, its nodes booted.
  void BackToTheSimulator() {
    ASSERT_TRUE(myApp.SelectConnection("SIMULATOR")) << std::hex << DYX_GetLastError();
    FindControl();
    ConnectToSimulator();
    if (HasFatalFailure()) return;
    Control("advance 2000");
  }

  // What a job of the test brings: how its module call ended, and the bytes of a log read.
  struct Fetched {
    ModuleResult myResult;
    uint32_t myBytes = 0;
  };
  static Fetched ReadLog(const ModuleClient& client) {
    Fetched fetched;
    uint8_t* bytes = nullptr;
    fetched.myResult = client.ReadLineLog(&fetched.myBytes, &bytes);
    DYX_Free(bytes);
    return fetched;
  }
  std::unique_ptr<ModuleJob<Fetched>> myJob = std::make_unique<ModuleJob<Fetched>>(&myApp);
};

const WorkerKind kKinds[] = {
    {"NMT command", Worker::Nmt, 604},        // the first manager's 0x1F80
    {"object access", Worker::ObjectAccess, 604},
    {"Line Listener", Worker::LineListener, 10},
    {"network scan", Worker::Scan, 606},
    {"download", Worker::Download, 605},
    {"upload", Worker::Upload, 604},
};

TEST_F(PluginSwitchTest, AnotherPluginSelectedWhileAWorkerWaitsForAReplyEndsTheWorkerAtOnce) {
  myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
  myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = false;
  constexpr int kRounds = 4;
  for (const WorkerKind& kind : kKinds) {
    for (int round = 0; round < kRounds; ++round) {
      SCOPED_TRACE(std::string(kind.myWhat) + ", round " + std::to_string(round));
      Start(kind);
      if (HasFatalFailure()) return;
      // The simulator's reply time-out (3 s on the manual clock) never ends the wait: only
      // the switch does.
      ASSERT_TRUE(myApp.SelectConnection("other")) << std::hex << DYX_GetLastError();
      EXPECT_EQ(myApp.CurrentConnection(), nullptr);
      ExpectEndedNotConnected(kind);
      BackToTheSimulator();
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(PluginSwitchTest, TheLibraryOfAPluginSwitchedAwayStaysWhileAWorkerHoldsItsConnection) {
  std::weak_ptr<PluginLibrary> simulator = myApp.ConnectionPlugin();
  std::shared_ptr<ModuleConnection> held = myApp.CurrentConnection();
  ASSERT_TRUE(myApp.SelectConnection("other"));
  // Closed for every holder, the plug-in shut down, the library still there.
  ASSERT_FALSE(simulator.expired());
  EXPECT_FALSE(held->IsOpen());
  uint8_t request[2] = {0x09, 0x00};
  EXPECT_EQ(held->Send(request, sizeof request).myOutcome, ModuleOutcome::NotConnected);
  held.reset();
  EXPECT_TRUE(simulator.expired());
  BackToTheSimulator();
}

// The status pass's exchanges wait behind a long log fetch, whose segments run as one
// session; going offline ends them all at once: the connection closes first, so the fetch
// ends at the segment in progress and the status thread at once.
TEST_F(PluginSwitchTest, GoingOfflineDuringALongLogFetchEndsItWithinOneExchange) {
  ASSERT_TRUE(myApp.StartLineLog(true));
  // About 100 segments of recorded traffic.
  for (int i = 0; i < 3000; ++i) {
    uint8_t value;
    ASSERT_TRUE(myApp.ReadObjectValue(5, 0x2001, 0, 8, &value, false));
  }
  Control("clock real");
  Control("latency 10");
  // A status pass about to start: polled nodes, polling on.
  myApp.myVeluntSettings.myUpdateDeviceStatusWhileOnlineFlag = true;
  myApp.Tick();
  TakeSentRequests();
  ASSERT_TRUE(myJob->Start("LineListener", ReadLog));
  ASSERT_TRUE(WaitFor([&] { return SentRequestCount() >= 10; }));
  myApp.myNetworkStatus.myInterval = 1;
  ASSERT_TRUE(myApp.myNetworkStatus.Start(myApp.CurrentConnection()));
  ASSERT_TRUE(WaitFor([&] { return myApp.myNetworkStatus.myInPass.load(); }));
  size_t segmentsBefore = CountOf(TakeSentRequests(), 10);
  myApp.Disconnect();
  EXPECT_FALSE(myApp.myNetworkStatus.IsRunning());
  Fetched end;
  ASSERT_TRUE(WaitFor([&] { return myJob->TakeEnd(&end); }));
  EXPECT_EQ(ModuleResultError(end.myResult), uint32_t(RIV_LOC_ERR_NOT_CONNECTED));
  const uint32_t fetched = end.myBytes;
  // The segments read: those asked for before going offline, and the one in flight (one
  // more when this thread was held up between its count and going offline), never the rest.
  EXPECT_LE(fetched / 1020, segmentsBefore + 2);
  EXPECT_GT(fetched, 0u);
  myApp.myVeluntSettings.myUpdateDeviceStatusWhileOnlineFlag = false;
  BackToTheSimulator();
}

}  // namespace
