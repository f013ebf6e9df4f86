// The node status: status passes against the simulator as nodes power off and on, which
// identity fields a pass reads again, a project without nodes, the merge into the devices
// with its repaint and description assignment, the polling switch, and identity texts from
// the module kept bounded and terminated.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "tests/canopen/NetworkTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

constexpr uint32_t kAllFieldsKnown = 0x3FF;  // two bits per field, five fields at 3
constexpr uint32_t kVendorKnown = 0x3;

class NodeStatusThreadTest : public NetworkTest {};

TEST_F(NodeStatusThreadTest, StatusPassesFollowANodeThatPowersOffAndOn) {
  EdsFile* drive = SimulatorEds("Drive.eds");
  ASSERT_NE(drive, nullptr);
  AddNode(2);
  CanOpenDevice* device = AddNode(3, drive);
  AddNode(5);
  AddNode(9);  // not on the network
  myApp.Tick();  // the merge: the project's node ids are polled from now on
  TakeSentRequests();

  struct Step {
    const char* myWhat;
    const char* myControl;      // before the pass
    uint32_t myRowState;        // node 3's row after the pass
    size_t myUploads;           // SDO uploads of the pass
  };
  // A node seen anew gets all five fields read (node 5 answers only its vendor id: one read
  // and four failures); a node found before re-reads only what it knows.
  const Step kSteps[] = {
      {"first pass", nullptr, NodeStatusFound, 5 + 5 + 5},
      {"nothing changed", nullptr, NodeStatusFound, 5 + 5 + 1},
      {"node 3 powered off", "power 3 off", NodeStatusMissing, 5 + 1},
      {"node 3 back", "power 3 on", NodeStatusFound, 5 + 5 + 1},
  };
  std::vector<uint32_t> deviceStates{device->myOnlineState};
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.myWhat);
    if (step.myControl) {
      Control(step.myControl);
      Control("advance 60000");  // past any boot time
    }
    myApp.myNetworkStatus.UpdateAll(ModuleClient(myApp.CurrentConnection()), true);
    std::vector<Request> sent = TakeSentRequests();
    EXPECT_EQ(CountOf(sent, 606), 1u);
    EXPECT_EQ(CountOf(sent, 608), 1u);
    EXPECT_EQ(CountOf(sent, 604), step.myUploads);
    NodeStatusEntry row = Row(3);
    EXPECT_EQ(row.myState, step.myRowState);
    if (row.myState == NodeStatusFound) {
      EXPECT_EQ(row.myIdentity.myMatchData.myMatchFlags, kAllFieldsKnown);
      EXPECT_NE(EdsIdentityMatch(drive->myIdentity, IDENTITY_MATCH_EXACT, row.myIdentity), 0u);
    } else {
      EXPECT_EQ(row.myIdentity.myMatchData.myMatchFlags, 0u);
      EXPECT_EQ(row.myIdentity.myVendorId, 0xFFFFFFFFu);
    }
    EXPECT_EQ(Row(9).myState, uint32_t(NodeStatusMissing));
    EXPECT_EQ(Row(4).myState, uint32_t(NodeStatusNotPresent));
    EXPECT_EQ(Row(5).myIdentity.myMatchData.myMatchFlags, kVendorKnown);
    myApp.Tick();
    deviceStates.push_back(device->myOnlineState);
  }
  EXPECT_EQ(deviceStates, (std::vector<uint32_t>{0, 2, 2, 1, 2}));
  EXPECT_EQ(myApp.myProject.GetNode(9)->myOnlineState, uint32_t(DEVICE_ONLINE_MISSING));
  EXPECT_TRUE(LogLines().empty());  // polling writes nothing to the log
}

TEST_F(NodeStatusThreadTest, AKnownFieldThatDiffersRereadsTheOthers) {
  AddNode(5);
  myApp.Tick();
  myApp.myNetworkStatus.UpdateAll(ModuleClient(myApp.CurrentConnection()), true);
  ASSERT_EQ(Row(5).myIdentity.myMatchData.myMatchFlags, kVendorKnown);
  struct Case {
    const char* myWhat;
    const char* myFault;  // on node 5's vendor id
    bool myScanRunning;
    size_t myUploads;
    uint32_t myFlags;
  };
  const Case kCases[] = {
      {"the same vendor id", nullptr, false, 1, kVendorKnown},
      {"the vendor id cannot be read", "fault abort 0x08000000 object 5 0x1018 1", false, 1 + 4, 0},
      // One lost reply does not leave the identity short for good: the next pass reads all.
      {"the vendor id back", nullptr, false, 5, kVendorKnown},
      {"then only what is known", nullptr, false, 1, kVendorKnown},
      {"a scan runs and four fields are unknown", nullptr, true, 1 + 4, kVendorKnown},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    if (c.myFault) Control(c.myFault);
    myApp.myNetworkScan.myRunning = c.myScanRunning;
    TakeSentRequests();
    myApp.myNetworkStatus.UpdateAll(ModuleClient(myApp.CurrentConnection()), false);
    myApp.myNetworkScan.myRunning = false;
    EXPECT_EQ(CountOf(TakeSentRequests(), 604), c.myUploads);
    EXPECT_EQ(Row(5).myState, uint32_t(NodeStatusFound));
    EXPECT_EQ(Row(5).myIdentity.myMatchData.myMatchFlags, c.myFlags);
  }
}

TEST_F(NodeStatusThreadTest, AProjectWithoutNodesSendsNothingAndClearsEveryRow) {
  AddNode(2);
  myApp.Tick();
  myApp.myNetworkStatus.UpdateAll(ModuleClient(myApp.CurrentConnection()), true);
  ASSERT_EQ(Row(2).myState, uint32_t(NodeStatusFound));
  myApp.myProject.Clear(false);
  myApp.Tick();
  TakeSentRequests();
  myApp.myNetworkStatus.UpdateAll(ModuleClient(myApp.CurrentConnection()), true);
  EXPECT_TRUE(TakeSentRequests().empty());
  for (uint32_t nodeId = 0; nodeId < 128; ++nodeId) EXPECT_EQ(Row(nodeId).myState, 0u) << nodeId;
}

TEST_F(NodeStatusThreadTest, TheMergeRepaintsOnAChangeAndGivesAFoundNodeTheBestDescription) {
  EdsFile* digitalIo = SimulatorEds("DigitalIO.eds");
  ASSERT_NE(digitalIo, nullptr);
  AddNode(20, digitalIo);  // its description is the project's, so a match for node 2
  CanOpenDevice* empty = AddNode(2);
  CanOpenDevice* drive = AddNode(3, SimulatorEds("Drive.eds"));
  myApp.Tick();
  EXPECT_TRUE(myApp.myFakeViews.TakeCalls().empty());  // nothing known yet: no change
  uint32_t undoBefore = myApp.myUndo.myCount;

  myApp.myNetworkStatus.UpdateAll(ModuleClient(myApp.CurrentConnection()), true);
  myApp.Tick();
  EXPECT_EQ(empty->myEds, digitalIo);
  EXPECT_EQ(empty->myOnlineState, uint32_t(DEVICE_ONLINE_FOUND));
  EXPECT_EQ(myApp.myUndo.myCount, undoBefore + 1);
  EXPECT_TRUE(drive->MatchesOnlineIdentity(IDENTITY_MATCH_EXACT));
  EXPECT_EQ(myApp.myProject.GetNode(20)->myOnlineState, uint32_t(DEVICE_ONLINE_MISSING));
  myApp.myFakeViews.TakeCalls();

  myApp.Tick();  // nothing new
  EXPECT_TRUE(myApp.myFakeViews.TakeCalls().empty());
  Control("power 3 off");
  myApp.myNetworkStatus.UpdateAll(ModuleClient(myApp.CurrentConnection()), true);
  myApp.Tick();
  EXPECT_EQ(myApp.myFakeViews.TakeCalls(), std::vector<std::string>{"RepaintNetwork"});
  EXPECT_EQ(myApp.myUndo.myCount, undoBefore + 1);
}

TEST_F(NodeStatusThreadTest, SwitchingPollingOffStopsPassesAtTheNextStepButNotTheThread) {
  AddNode(2);
  RestartStatusThread(10);
  myApp.Tick();  // the new thread's table has no polled node before a merge
  auto sends = [] {
    TakeSentRequests();
    return WaitFor([] { return !TakeSentRequests().empty(); });
  };
  EXPECT_TRUE(sends());
  myApp.SetPollingEnabled(false);
  ASSERT_TRUE(WaitFor([this] { return !myApp.myNetworkStatus.myInPass.load(); }));
  // A while of the thread's 10 ms steps: nothing is sent.
  TakeSentRequests();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(TakeSentRequests().empty());
  EXPECT_TRUE(myApp.myNetworkStatus.IsRunning());
  myApp.SetPollingEnabled(true);
  EXPECT_TRUE(sends());
  // Going offline stops the thread and empties the table.
  myApp.Disconnect();
  EXPECT_FALSE(myApp.myNetworkStatus.IsRunning());
  EXPECT_EQ(Row(2).myState, uint32_t(NodeStatusNotPresent));
}

TEST_F(NodeStatusThreadTest, GoingOfflineWaitsForOneExchangeOfASilentModuleAtMost) {
  // The module scans but answers no identity read: a status pass or a scan's end is then
  // inside a node's five reads, each the plug-in's whole time-out. Going offline waits for
  // the read in progress, never for the node's other fields or the other nodes: once it
  // began, no request is sent but the one a read timing out as it began may have let start.
  struct Case {
    const char* myWhat;
    bool myScan;
  };
  const Case kCases[] = {{"a status pass", false}, {"the scan's end", true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    AddNode(2);
    AddNode(3);
    myApp.Tick();
    Control("clock real");
    Control("timeout 800");
    Control("fault no-reply command 604 times 0");
    if (c.myScan) {
      ASSERT_TRUE(myApp.StartNetworkScan());
    } else {
      RestartStatusThread(1);
    }
    ASSERT_TRUE(WaitFor([] { return CountOf(TakeSentRequests(), 604) != 0; }));
    TakeSentRequests();
    myApp.Disconnect();
    EXPECT_LE(TakeSentRequests().size(), 1u);
    EXPECT_FALSE(myApp.myNetworkStatus.IsRunning());
    EXPECT_FALSE(myApp.IsScanRunning());
    EXPECT_EQ(myApp.myBusyCount, 0);
    // Connected again for the next case.
    myApp.myProject.Clear(false);
    ASSERT_TRUE(myApp.Connect()) << std::hex << DYX_GetLastError();
    myApp.myNetworkStatus.Stop();
    Control("fault clear");
    TakeSentRequests();
  }
}

// ---- Identity texts are outside input ----

class IdentityFieldTest : public AppTest {
 protected:
  OnlineApplication myApp;
};

// One upload reply of the module: segment 0, the last, with the bytes.
std::vector<uint8_t> UploadReply(const std::string& bytes) {
  std::vector<uint8_t> reply(5 + bytes.size(), 0);
  DYX_WriteLe16(&reply[0], 604);
  for (size_t i = 0; i < bytes.size(); ++i) reply[5 + i] = uint8_t(bytes[i]);
  return reply;
}

TEST_F(IdentityFieldTest, AnIdentityTextIsKeptBoundedAndTerminated) {
  struct Case {
    const char* myWhat;
    std::string myReply;
    bool myRead;
    std::string myKept;
  };
  const Case kCases[] = {
      {"a short name", "Drive", true, "Drive"},
      {"an empty text", "", true, ""},
      {"a zero byte inside", std::string("abc\0def", 7), true, "abc"},
      {"a full 256 bytes", std::string(256, 'A'), true, std::string(63, 'A')},
      {"more than 256 bytes", std::string(257, 'B'), false, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    ScriptedModule module(&myApp, [&](const std::vector<uint8_t>&) { return UploadReply(c.myReply); });
    for (uint32_t field : {IDENTITY_FIELD_MODULE_NAME, IDENTITY_FIELD_SOFTWARE_VERSION}) {
      EdsIdentityData identity;
      ModuleClient client(myApp.CurrentConnection());
      EXPECT_EQ(myApp.myNetworkStatus.ReadIdentityField(client, 7, field, &identity), c.myRead);
      const auto& text = field == IDENTITY_FIELD_MODULE_NAME ? identity.myModuleName : identity.mySoftwareVer;
      EXPECT_EQ(std::string(text.myText), c.myKept);
      EXPECT_EQ(text.myText[63], 0);
      EXPECT_EQ(EdsIdentityGetMatchFlag(identity.myMatchData.myMatchFlags, field),
                c.myRead ? uint32_t(IDENTITY_FLAG_KNOWN) : 0u);
    }
  }
}

TEST_F(IdentityFieldTest, AnIdentityNumberMustBeExactly32Bits) {
  struct Case {
    std::string myReply;
    bool myRead;
  };
  const Case kCases[] = {{std::string("\x4B\x5A\x00\x00", 4), true}, {"\x4B\x5A", false}, {"12345", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myReply.size());
    ScriptedModule module(&myApp, [&](const std::vector<uint8_t>& request) {
      EXPECT_EQ(request, (std::vector<uint8_t>{0x5C, 0x02, 7, 0x18, 0x10, 1}));  // 604, node 7, 0x1018 sub 1
      return UploadReply(c.myReply);
    });
    EdsIdentityData identity;
    ModuleClient client(myApp.CurrentConnection());
    EXPECT_EQ(myApp.myNetworkStatus.ReadIdentityField(client, 7, IDENTITY_FIELD_VENDOR, &identity), c.myRead);
    EXPECT_EQ(identity.myVendorId, c.myRead ? 0x5A4Bu : 0xFFFFFFFFu);
  }
}

}  // namespace
