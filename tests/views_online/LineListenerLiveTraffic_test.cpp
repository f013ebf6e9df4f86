// The Line Listener on live traffic: a project of the simulator's manager, digital I/O
// module and drive, set up for SYNC (100 ms), a TPDO on every SYNC, a TPDO by event timer
// and node guarding, is downloaded, the network started, and a recording fetched: its rows
// show the SYNC, both PDOs with their values, the guarding requests and answers and the
// drive's emergency, each decoded against the project without a fault.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "eds/DataTypeInfo.h"
#include "gui/GOW_Toolbar.h"
#include "gui/GOW_VirtualTextList.h"
#include "platform/PLT_Window.h"
#include "tests/views_online/OnlineViewsFixture.h"

namespace {

struct Row {
  std::string myCanId;
  std::string myRtr;
  std::string myHex;
  std::string myContent;
};

}  // namespace

class LineListenerLiveTrafficTest : public OnlineViewsTest {
 protected:
  void SetUp() override {
    OnlineViewsTest::SetUp();
    if (HasFatalFailure()) return;
    myApp.Disconnect();
    myApp.myProject.Clear(false);
    myEds = nullptr;
    // The simulator's network, with the drive reporting an overcurrent half a second after
    // it went operational.
    const std::string data = std::string(ZEK_SOURCE_DIR) + "/data/Simulator/";
    const std::string folder = NewTestFolder("live-traffic");
    std::ofstream(folder + "/network.ini", std::ios::binary)
        << "[Module]\nNodeId=1\n[Node 1]\nEDS=" << data << "Manager.eds\n[Node 2]\nEDS=" << data
        << "DigitalIO.eds\n[Node 3]\nEDS=" << data << "Drive.eds\nEmergencyCode=0x2310\nEmergencyAfter=500\n";
    setenv("ZEK_SIM_NETWORK", (folder + "/network.ini").c_str(), 1);
    ConnectToSimulator();
    if (HasFatalFailure()) return;
    Control("advance 2000");  // every node has booted
    for (const auto& [nodeId, file] : {std::pair<uint32_t, const char*>{1, "Manager.eds"}, {2, "DigitalIO.eds"},
                                       {3, "Drive.eds"}}) {
      EdsFile* eds = EdsCompileFile(DYX_FromUtf8((data + file).c_str()).c_str());
      ASSERT_NE(eds, nullptr) << file;
      ASSERT_TRUE(myApp.myProject.AdoptOutsideEds(eds));
      CanOpenDevice* device = myApp.myProject.AddNode(nullptr, eds, nodeId, nullptr);
      ASSERT_NE(device, nullptr);
      if (nodeId == 1) device->myDeviceType = CanOpenDeviceManager;
      myNodes[nodeId] = device;
    }
    myApp.myBootStep = [this](uint32_t milliseconds) { Control("advance " + std::to_string(milliseconds)); };
    myApp.myVeluntSettings.myBootTime = 1200;
    PLT_SetTestClock(true);
  }

  // A click on a button of the Line Listener's toolbar, and the view's ticks until the
  // command it started has ended.
  void Press(int id) {
    ClickLoggingButton(id);
    ASSERT_TRUE(TickUntil(&myLogging, [this] { return !myLogging.IsCommandRunning(); })) << "the command did not end";
  }
  std::vector<Row> Rows() {
    std::vector<Row> rows;
    GOW_VirtualTextList* list = myLogging.List();
    for (int r = 0; r < list->GetRowCount(); ++r)
      rows.push_back({DYX_ToUtf8(list->CellText(r, 3)), DYX_ToUtf8(list->CellText(r, 4)),
                      DYX_ToUtf8(list->CellText(r, 6)), DYX_ToUtf8(list->CellText(r, 8))});
    return rows;
  }

  CanOpenDevice* myNodes[4] = {};
};

TEST_F(LineListenerLiveTrafficTest, ARecordingAfterADownloadAndStartHoldsDecodedPdoSyncEmergencyAndGuardingRows) {
  // What a user sets on the device pages: the manager produces SYNC every 100 ms and guards
  // node 2 every 100 ms; node 2 sends no heartbeat, expects guarding and sends its TPDO on
  // every SYNC; the drive's TPDO goes out by its 250 ms event timer.
  CanOpenDevice* manager = myNodes[1];
  CanOpenDevice* io = myNodes[2];
  CanOpenDevice* drive = myNodes[3];
  ASSERT_TRUE(manager->SetValueU32(0x1005, 0, 0x40000080));
  ASSERT_TRUE(manager->SetValueU32(0x1006, 0, 100000));
  ASSERT_TRUE(manager->SetValueU32(0x1F81, 2, (100u << 16) | (3u << 8) | 1u));
  ASSERT_TRUE(io->SetTypedValue(0, 0, DATATYPE_UNSIGNED16, 0x1017));
  ASSERT_TRUE(io->SetTypedValue(0, 100, DATATYPE_UNSIGNED16, 0x100C));
  ASSERT_TRUE(io->SetTypedValue(0, 3, DATATYPE_UNSIGNED8, 0x100D));
  ASSERT_TRUE(io->SetTypedValue(2, 1, DATATYPE_UNSIGNED8, 0x1800));
  ASSERT_TRUE(drive->SetTypedValue(5, 250, DATATYPE_UNSIGNED16, 0x1800));
  // Both TPDOs valid.
  ASSERT_TRUE(io->SetValueU32(0x1800, 1, 0x182));
  ASSERT_TRUE(drive->SetValueU32(0x1800, 1, 0x183));

  myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
  ASSERT_TRUE(myApp.StartDownload());
  myApp.WaitForWorkerEnd();
  ASSERT_EQ(Utf8(myApp.myFakeViews.ProgressCalls().back().myText), Utf8(DYX_GetText("LOC_PROGRESS_FINISHED")));
  // Start network (Tools menu): through the NMT master, on its worker.
  ASSERT_TRUE(myApp.SetNetworkOperational());
  const auto until = std::chrono::steady_clock::now() + kWaitDeadline;
  while (myApp.IsNmtCommandPending() && std::chrono::steady_clock::now() < until) {
    myApp.Tick();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(myApp.IsNmtCommandPending()) << "the NMT command never ended";
  ASSERT_TRUE(myApp.NmtCommandSucceeded());

  ASSERT_NE(myApp.OpenView(&myLogging), nullptr);
  Tick(&myLogging);
  Press(LoggingView::kButtonLogCyclic);
  ASSERT_EQ(myLogging.Mode(), uint32_t(LoggingModeCyclic));
  Control("advance 1000");
  Press(LoggingView::kButtonStop);
  std::vector<Row> rows = Rows();
  ASSERT_FALSE(rows.empty());

  auto count = [&](const std::string& canId, const std::string& rtr, const std::string& contentStart) {
    int n = 0;
    for (const Row& r : rows)
      n += r.myCanId == canId && r.myRtr == rtr && r.myContent.rfind(contentStart, 0) == 0;
    return n;
  };
  // Ten SYNCs of the manager in the second; node 2's TPDO on each, with its input's value;
  // the drive's TPDO four times with its status word and position.
  EXPECT_EQ(count("080 / 128", "0", "SYNC message of node 1"), 10);
  EXPECT_EQ(count("182 / 386", "0", "TPDO 1 of node 2: Read input 1h to 8h=0"), 10);
  EXPECT_EQ(count("183 / 387", "0", "TPDO 1 of node 3: Statusword=0, Position actual value=0"), 4);
  // Node guarding: the module's remote request (not decoded) and node 2's answer.
  EXPECT_EQ(count("702 / 1794", "1", ""), 10);
  EXPECT_EQ(count("702 / 1794", "0", "Heartbeat and node guarding of node 2: operational"), 10);
  // The drive's emergency: overcurrent 0x2310, error register generic and current.
  EXPECT_EQ(count("083 / 131", "0", "Emergency messages of node 3"), 1);
  for (const Row& r : rows)
    if (r.myCanId == "083 / 131") {
      EXPECT_EQ(r.myHex, "10 23 03 00 00 00 00 00 ");
    }
  // Nothing decodes with a fault.
  for (const Row& r : rows) {
    EXPECT_EQ(r.myContent.find(Utf8(DYX_GetText("LOC_LINELISTENER_PDO_SIZE_MISMATCH"))), std::string::npos)
        << r.myCanId << ": " << r.myContent;
    EXPECT_EQ(r.myContent.find(Utf8(DYX_GetText("LOC_LINELISTENER_HB_STATE_INVALID"))), std::string::npos)
        << r.myCanId << ": " << r.myContent;
  }
}
