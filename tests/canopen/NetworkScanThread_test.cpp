// The network scan against the simulator: the nodes it finds added with the best
// description, its duration and counts logged, a failed scan reported once, a reply that
// names node id 128, going offline during a scan, a scan the module never finishes (the
// scan command and the status pass alike), and the status thread, a worker and the GUI
// tick's scans all talking to the module at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Loop.h"
#include "tests/canopen/NetworkTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

class NetworkScanThreadTest : public NetworkTest {
 protected:
  void TearDown() override {
    PLT_SetTestClock(false);
    NetworkTest::TearDown();
  }
  std::string Text(const char* key) { return Utf8(DYX_GetText(key)); }
};

TEST_F(NetworkScanThreadTest, AScanAddsTheMissingNodesWithTheBestDescriptionAndLogsItsCounts) {
  EdsFile* digitalIo = SimulatorEds("DigitalIO.eds");
  EdsFile* drive = SimulatorEds("Drive.eds");
  ASSERT_TRUE(digitalIo && drive);
  AddNode(2, digitalIo);
  AddNode(20, drive);  // not on the network; its description is the best for node 3
  uint32_t undoBefore = myApp.myUndo.myCount;
  PLT_SetTestClock(true);

  ASSERT_TRUE(myApp.StartNetworkScan());
  EXPECT_TRUE(myApp.IsScanRunning());
  EXPECT_EQ(myApp.myBusyCount, 1);
  EXPECT_TRUE(myApp.StartNetworkScan());  // a second command while it runs does nothing
  EXPECT_EQ(myApp.myBusyCount, 1);
  ASSERT_TRUE(WaitFor([this] { return !myApp.myNetworkScan.IsRunning(); }));
  PLT_AdvanceTestClock(2600);
  TickUntilScanHandled();

  // Nodes 1, 2, 3 and 5 answered; 1, 3 and 5 are new.
  ASSERT_EQ(myApp.myProject.myNodes.Count(), 5);
  CanOpenDevice* manager = myApp.myProject.GetNode(1);
  CanOpenDevice* three = myApp.myProject.GetNode(3);
  CanOpenDevice* five = myApp.myProject.GetNode(5);
  ASSERT_TRUE(manager && three && five);
  EXPECT_EQ(three->myEds, drive);
  EXPECT_EQ(three->myIdentityData.myProductCode, drive->myIdentity.myProductCode);
  EXPECT_EQ(three->myOnlineIdentityData.myMatchData.myMatchFlags, 0x3FFu);
  // Without a matching description a node expects what it reported.
  EXPECT_EQ(five->myEds, nullptr);
  EXPECT_EQ(std::memcmp(&five->myIdentityData, &five->myOnlineIdentityData, sizeof(EdsIdentityData)), 0);
  EXPECT_EQ(five->myIdentityData.myVendorId, 0x5A4Bu);
  EXPECT_EQ(Row(20).myState, uint32_t(NodeStatusMissing));
  EXPECT_EQ(Row(4).myState, uint32_t(NodeStatusNotPresent));

  EXPECT_EQ(LogLines(), std::vector<std::string>{"Network scan finished after 3 s: 4 nodes found, 3 added."});
  EXPECT_EQ(myApp.myBusyCount, 0);
  EXPECT_EQ(myApp.myUndo.myCount, undoBefore + 1);  // one snapshot for the whole scan
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
  std::vector<Request> sent = TakeSentRequests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], (Request{0x5E, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xFF, 0xFF, 0xFF, 0x7F}));  // 606 for node ids 1 to 127

  // The next merge gives the new devices their state; a second scan adds nothing.
  myApp.Tick();
  EXPECT_EQ(three->myOnlineState, uint32_t(DEVICE_ONLINE_FOUND));
  EXPECT_EQ(myApp.myProject.GetNode(20)->myOnlineState, uint32_t(DEVICE_ONLINE_MISSING));
  ASSERT_TRUE(myApp.StartNetworkScan());
  TickUntilScanHandled();
  EXPECT_EQ(myApp.myProject.myNodes.Count(), 5);
  EXPECT_EQ(LogLines().back(), "Network scan finished after 0 s: 4 nodes found, 0 added.");
  EXPECT_EQ(myApp.myUndo.myCount, undoBefore + 1);
}

TEST_F(NetworkScanThreadTest, AFailedScanIsReportedOnceAndAddsNothing) {
  struct Case {
    const char* myWhat;
    const char* myFault;
    uint32_t myError;
  };
  const Case kCases[] = {
      {"the start refused", "fault error 11 command 606", 108},
      {"a status reply too short", "fault truncate 2 command 607", 2},
      {"a result reply too short", "fault truncate 10 command 608", 2},
      {"no reply at all", "fault no-reply command 607", 0x10000003},
  };
  // The plug-in gives up on a missing reply after 50 ms of real time.
  Control("clock real");
  Control("timeout 50");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    Control(c.myFault);
    size_t logBefore = LogLines().size();
    ASSERT_TRUE(myApp.StartNetworkScan());
    TickUntilScanHandled();
    for (int i = 0; i < 3; ++i) myApp.Tick();
    std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), logBefore + 2);
    EXPECT_EQ(log[logBefore], Text("LOC_NETWORK_SCAN_FINISHED_ERRORS"));
    EXPECT_EQ(log[logBefore + 1].rfind(Text("LOC_ERROR") + ": ", 0), 0u);
    EXPECT_EQ(PLT_TakeMessageBoxRecords().size(), 1u);
    EXPECT_EQ(myApp.myNetworkScan.ErrorCode(), c.myError);
    EXPECT_EQ(myApp.myProject.myNodes.Count(), 0);
    EXPECT_EQ(myApp.myBusyCount, 0);
    Control("fault clear");
  }
}

TEST_F(NetworkScanThreadTest, TheScanEndReadsIdentitiesOffTheGuiThreadAndLogsTheReadsThatFailed) {
  // The module answers the scan, but one identity read not at all (the plug-in gives up
  // after its time-out) and another with an abort. The tick that handles the end must not
  // wait for either: every tick stays far below the time-out.
  constexpr auto kTimeout = std::chrono::milliseconds(2000);
  Control("clock real");
  Control("timeout 2000");
  Control("fault no-reply object 3 0x1018 1");
  Control("fault abort 0x08000000 object 2 0x1018 2");
  ASSERT_TRUE(myApp.StartNetworkScan());
  auto longest = std::chrono::steady_clock::duration::zero();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (myApp.IsScanRunning() && std::chrono::steady_clock::now() < until) {
    auto start = std::chrono::steady_clock::now();
    myApp.Tick();
    longest = std::max(longest, std::chrono::steady_clock::now() - start);
    if (myApp.IsScanRunning()) {
      EXPECT_EQ(myApp.myBusyCount, 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_FALSE(myApp.IsScanRunning());
  EXPECT_LT(longest, kTimeout / 2);
  EXPECT_EQ(myApp.myBusyCount, 0);

  // Node 2 lost only the field it refused; the module's silence at node 3's vendor id ended
  // the identity reads: node 3 keeps no field, node 5 is not read.
  EXPECT_EQ(Row(2).myIdentity.myMatchData.myMatchFlags, 0x3F3u);
  EXPECT_EQ(Row(3).myIdentity.myMatchData.myMatchFlags, 0u);
  EXPECT_EQ(Row(5).myState, uint32_t(NodeStatusNotPresent));
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].rfind("Node 2: reading object 1018 sub 02 failed: ", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("(08000000)"), std::string::npos) << log[0];
  EXPECT_EQ(log[1].rfind("Node 3: reading object 1018 sub 01 failed: ", 0), 0u) << log[1];
  EXPECT_EQ(log[2].rfind("Network scan finished after ", 0), 0u) << log[2];
  EXPECT_NE(log[2].find(" s: 4 nodes found, 4 added."), std::string::npos) << log[2];
  // The next tick merges the rows the scan thread wrote.
  myApp.Tick();
  EXPECT_EQ(myApp.myProject.GetNode(3)->myOnlineState, uint32_t(DEVICE_ONLINE_FOUND));
}

TEST_F(NetworkScanThreadTest, AModuleSilentAfterTheScanCostsOneTimeOutPerPass) {
  // The module answers the scan commands and then no identity read at all: the first read
  // that waits for the plug-in's time-out ends the pass's identity reads, with its error
  // logged once by the scan's end (the status pass logs nothing).
  struct Case {
    const char* myWhat;
    bool myScan;
  };
  const Case kCases[] = {{"the scan's end", true}, {"a status pass", false}};
  Control("clock real");
  Control("timeout 50");
  Control("scantime 10");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    Control("fault no-reply command 604 times 0");
    size_t logBefore = LogLines().size();
    TakeSentRequests();
    if (c.myScan) {
      ASSERT_TRUE(myApp.StartNetworkScan());
      TickUntilScanHandled();
    } else {
      {
        DYX_LockScope lock(myApp.myNetworkStatus.myTableLock);
        for (uint32_t nodeId : {1u, 2u, 3u, 5u}) myApp.myNetworkStatus.myPolled[nodeId] = true;
      }
      myApp.myNetworkStatus.UpdateAll(ModuleClient(myApp.CurrentConnection()), true);
    }
    EXPECT_EQ(CountOf(TakeSentRequests(), 604), 1u);
    std::vector<std::string> log = LogLines();
    std::vector<std::string> added(log.begin() + long(logBefore), log.end());
    if (c.myScan) {
      ASSERT_EQ(added.size(), 2u);
      EXPECT_EQ(added[0].rfind("Node 1: reading object 1018 sub 01 failed: ", 0), 0u) << added[0];
      EXPECT_EQ(added[1].rfind("Network scan finished after ", 0), 0u) << added[1];
    } else {
      EXPECT_TRUE(added.empty());
    }
    Control("fault clear");
  }
}

TEST_F(NetworkScanThreadTest, GoingOfflineDuringAScanStopsBothThreadsAndReleasesTheBusyStateOnce) {
  Control("scantime 600000");  // the manual clock never gets there
  ASSERT_TRUE(myApp.StartNetworkScan());
  ASSERT_TRUE(WaitFor([] { return SentRequestCount() >= 3; }));  // polling 607
  myApp.Disconnect();
  EXPECT_FALSE(myApp.IsScanRunning());
  EXPECT_EQ(myApp.myBusyCount, 0);
  EXPECT_FALSE(myApp.myNetworkScan.IsRunning());
  EXPECT_FALSE(myApp.myNetworkStatus.IsRunning());
  myApp.Tick();
  EXPECT_TRUE(LogLines().empty());
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
  // Offline the command refuses rather than leave a scan nobody finishes.
  EXPECT_FALSE(myApp.StartNetworkScan());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_CONNECTED);
  EXPECT_EQ(myApp.myBusyCount, 0);
}

TEST_F(NetworkScanThreadTest, TheStatusThreadAWorkerAndTheScansShareTheModule) {
  // The status thread polls without pause, a worker reads objects, and the GUI tick merges
  // and finishes scans, whose thread reads the found nodes into the status table.
  AddNode(2);
  AddNode(9);
  RestartStatusThread(1);
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> reads{0};
  std::thread worker([&] {
    auto until = std::chrono::steady_clock::now() + kWaitDeadline;
    while (!stop && std::chrono::steady_clock::now() < until) {
      uint8_t value[4];
      if (myApp.ReadObjectValue(2, 0x1018, 1, 32, value, false)) ++reads;
    }
  });
  for (int scan = 0; scan < 5; ++scan) {
    myApp.Tick();
    ASSERT_TRUE(myApp.StartNetworkScan());
    TickUntilScanHandled();
    for (int i = 0; i < 20; ++i) {
      myApp.Tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  stop = true;
  worker.join();
  EXPECT_GT(reads.load(), 0u);
  EXPECT_EQ(myApp.myProject.myNodes.Count(), 5);  // 1, 3 and 5 added by the first scan
  EXPECT_EQ(Row(2).myState, uint32_t(NodeStatusFound));
  // The scan's end reads only the nodes it found; node 9 is missing once a status pass
  // polled it, however slowly the thread gets there.
  EXPECT_TRUE(WaitFor([this] {
    myApp.Tick();
    return Row(9).myState == uint32_t(NodeStatusMissing);
  })) << "node 9's state: " << Row(9).myState;
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
}

// Counts the scan starts (606) and scan status polls (607) the module is sent.
class ScanNeverDoneTest : public NetworkScanThreadTest {
 protected:
  void SetUp() override {
    NetworkScanThreadTest::SetUp();
    if (HasFatalFailure()) return;
    SetSendHook([this](const Request& request) {
      if (request.size() < 2) return;
      uint16_t command = DYX_ReadLe16(request.data());
      if (command == 606) ++myStarts;
      if (command == 607) ++myPolls;
    });
  }
  std::atomic<int> myStarts{0};
  std::atomic<int> myPolls{0};
};

TEST_F(ScanNeverDoneTest, AScanTheModuleNeverFinishesEndsAtTheLimitAsAFailure) {
  // The module takes every scan and never says it is done. Both the scan command and the
  // status thread's pass poll it until the scan's limit (the test clock stands for time),
  // not a moment less, and then end as an unanswered exchange: the scan reported once as a
  // failed scan, the pass silently, with the status thread going on to its next pass.
  AddNode(2);
  Control("scantime 0");  // without the fault every scan would be done at once
  struct Case {
    const char* myWhat;
    bool myScan;
    std::function<void()> myStart;
    std::function<bool()> myEnded;  // looked at while waiting
  };
  const Case kCases[] = {
      {"the scan command", true, [this] { ASSERT_TRUE(myApp.StartNetworkScan()); },
       [this] {
         myApp.Tick();
         return !myApp.IsScanRunning();
       }},
      {"a status pass", false,
       [this] {
         RestartStatusThread(10);
         myApp.Tick();  // the merge: node 2 is polled
       },
       [this] { return myStarts.load() >= 2; }},  // the next pass began
  };
  PLT_SetTestClock(true);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    Control("fault scan-running times 0");
    size_t logBefore = LogLines().size();
    myStarts = 0;
    myPolls = 0;
    c.myStart();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(WaitFor([this] { return myPolls.load() >= 1; }));
    PLT_AdvanceTestClock(kScanFinishLimitMs - 1);
    int polls = myPolls.load();
    ASSERT_TRUE(WaitFor([&] { return myPolls.load() >= polls + 2; }));
    EXPECT_FALSE(c.myEnded()) << "ended before the limit";
    PLT_AdvanceTestClock(1);
    ASSERT_TRUE(WaitFor(c.myEnded)) << "the polling never ended";

    std::vector<std::string> log = LogLines();
    std::vector<std::string> added(log.begin() + long(logBefore), log.end());
    if (c.myScan) {
      ASSERT_EQ(added.size(), 2u);
      EXPECT_EQ(added[0], Text("LOC_NETWORK_SCAN_FINISHED_ERRORS"));
      EXPECT_EQ(added[1].rfind(Text("LOC_ERROR") + ": ", 0), 0u) << added[1];
      EXPECT_NE(added[1].find(Utf8(myApp.GetErrorText(RIV_LOC_ERR_COMM_TIMEOUT, nullptr))), std::string::npos)
          << added[1];
      EXPECT_EQ(PLT_TakeMessageBoxRecords().size(), 1u);
      EXPECT_EQ(myApp.myNetworkScan.ErrorCode(), RIV_LOC_ERR_COMM_TIMEOUT);
      EXPECT_EQ(myApp.myProject.myNodes.Count(), 1);
      EXPECT_EQ(myApp.myBusyCount, 0);
    } else {
      EXPECT_TRUE(added.empty());  // polling writes nothing to the log
      EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
      // With the module well again the pass under way ends as a pass does.
      Control("fault clear");
      ASSERT_TRUE(WaitFor([this] { return Row(2).myState == uint32_t(NodeStatusFound); }));
      myApp.myNetworkStatus.Stop();
    }
    Control("fault clear");
  }
}

// ---- A module of the test's own ----

class ScannedBitmapTest : public AppTest {
 protected:
  void TearDown() override {
    PLT_SetTestClock(false);
    AppTest::TearDown();
  }
  OnlineApplication myApp;
};

TEST_F(ScannedBitmapTest, AResultNamingNodeId128CountsOnlyNodeIds1To127) {
  ASSERT_TRUE(myApp.RegisterTypes());
  ScriptedModule module(&myApp, [](const std::vector<uint8_t>& request) {
    uint16_t command = DYX_ReadLe16(request.data());
    // Every identity read: an SDO abort "object does not exist".
    if (command == 604) return std::vector<uint8_t>{0x5C, 0x82, 0x5B, 0x02, 0x00, 0x00, 0x02, 0x06};
    std::vector<uint8_t> reply(command == 608 ? 18 : command == 607 ? 3 : 2, 0xFF);  // 608: bit 127 too
    DYX_WriteLe16(reply.data(), command);
    return reply;
  });
  PLT_SetTestClock(true);  // the scan's time in the log, however slowly it ran
  ASSERT_TRUE(myApp.StartNetworkScan());
  ASSERT_TRUE(WaitFor([this] { return !myApp.myNetworkScan.IsRunning(); }));
  EXPECT_EQ(myApp.myNetworkScan.myFoundCount, 127u);
  EXPECT_EQ(myApp.myNetworkScan.myFound[15], 0x7F);
  myApp.Tick();
  EXPECT_FALSE(myApp.IsScanRunning());
  EXPECT_EQ(myApp.myProject.myNodes.Count(), 127);
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());  // no add of a node id 128 was tried
  EXPECT_EQ(myApp.myFakeViews.Log().back(), u"Network scan finished after 0 s: 127 nodes found, 127 added.");
  myApp.myProject.Clear(false);
}

// Another description assigned to a node: its row becomes missing, and while connected a scan
// starts (its busy cursor on) unless one runs; the model only said what changed.
TEST_F(NetworkScanThreadTest, ADescriptionAssignedMarksTheRowMissingAndScansWhileConnected) {
  struct Case {
    const char* myWhat;
    bool myOnline;
    bool myScanRunning;
    bool myScans;  // a new scan starts
  };
  const Case kCases[] = {
      {"offline", false, false, false},
      {"a scan runs", true, true, false},
      {"connected", true, false, true},
  };
  EdsFile* digitalIo = SimulatorEds("DigitalIO.eds");
  EdsFile* drive = SimulatorEds("Drive.eds");
  ASSERT_TRUE(digitalIo && drive);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    if (!c.myOnline) myApp.Disconnect();
    CanOpenDevice* device = AddNode(3, digitalIo);
    ASSERT_NE(device, nullptr);
    {
      DYX_LockScope lock(myApp.myNetworkStatus.myTableLock);
      myApp.myNetworkStatus.myEntries[3].myState = NodeStatusFound;
    }
    myApp.myNetworkScan.myRunning = c.myScanRunning;
    const int32_t busy = myApp.myBusyCount;
    device->SetEds(&myApp.myConfigHost, drive, &myApp.myProject);
    EXPECT_EQ(Row(3).myState, uint32_t(NodeStatusMissing));
    EXPECT_EQ(myApp.IsScanRunning(), c.myScanRunning || c.myScans);
    EXPECT_EQ(myApp.myBusyCount, busy + (c.myScans ? 1 : 0));
    if (c.myScans) TickUntilScanHandled();
    myApp.myNetworkScan.myRunning = false;
    myApp.myBusyCount = busy;
    myApp.myProject.DeleteNode(myApp.myProject.FindNodeSlot(3), nullptr);
    if (!c.myOnline) ConnectToSimulator();
  }
}

}  // namespace
