// The NMT commands of the Tools menu through the network's NMT master: which manager is the
// master, the fall-back to the module's own node 0, and the network reset with its boot wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Loop.h"
#include "tests/canopen/OnlineTestSupport.h"

namespace {

class NmtCommandsTest : public SimulatorTest {
 protected:
  // The NMT start-up object of a manager in the simulator.
  void SetNmtStartup(uint8_t nodeId, uint32_t value) {
    uint8_t bytes[4];
    DYX_WriteLe32(bytes, value);
    ASSERT_TRUE(myApp.SdoDownload(nodeId, 0x1F80, 0, bytes, 32, false)) << std::hex << DYX_GetLastError();
    TakeSentRequests();
  }
  // Runs an NMT command of the Tools menu as the program does: the command returns at once,
  // the ticks go on until its worker's end was seen. True when it was started and succeeded.
  bool Run(bool (Application::*command)()) {
    if (!(myApp.*command)()) return false;
    TickUntilNmtEnds();
    return myApp.NmtCommandSucceeded();
  }
  // Ticks until the NMT command's end was seen; the longest tick.
  std::chrono::steady_clock::duration TickUntilNmtEnds() {
    auto longest = std::chrono::steady_clock::duration::zero();
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (myApp.IsNmtCommandPending() && std::chrono::steady_clock::now() < until) {
      auto start = std::chrono::steady_clock::now();
      myApp.Tick();
      longest = std::max(longest, std::chrono::steady_clock::now() - start);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_FALSE(myApp.IsNmtCommandPending()) << "the NMT command never ended";
    return longest;
  }
  // "node:sub=command" of every NMT request written, in order.
  std::vector<std::string> NmtWrites() {
    std::vector<std::string> writes;
    for (const Request& r : DownloadSegments(TakeSentRequests()))
      if (DYX_ReadLe16(&r[6]) == 0x1F82 && r.size() == 12)
        writes.push_back(std::to_string(r[5]) + ":" + std::to_string(r[8]) + "=" + std::to_string(r[11]));
    return writes;
  }
};

TEST_F(NmtCommandsTest, AProjectWithoutManagersSendsToNodeZero) {
  AddDevice(5, false);
  ASSERT_TRUE(Run(&Application::SetNetworkOperational)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"0:128=5"});
  ASSERT_TRUE(Run(&Application::SetNetworkPreOperational));
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"0:128=127"});
}

TEST_F(NmtCommandsTest, TheFirstManagerWithBitZeroSetIsTheMaster) {
  AddDevice(1, true);
  AddDevice(2, true);
  AddDevice(5, false);
  SetNmtStartup(1, 0x00000008);  // bit 0 clear: not the NMT master
  ASSERT_TRUE(Run(&Application::SetNetworkOperational)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"2:128=5"});

  SetNmtStartup(1, 0x00000001);
  ASSERT_TRUE(Run(&Application::SetNetworkOperational));
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"1:128=5"});
}

TEST_F(NmtCommandsTest, AManagerThatCannotBeReadIsPassedOver) {
  AddDevice(1, true);
  AddDevice(2, true);
  Control("fault abort 0x05040000 object 1 0x1F80 0");
  ASSERT_TRUE(Run(&Application::SetNetworkOperational));
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"2:128=5"});
}

TEST_F(NmtCommandsTest, AMasterThatRefusesTheWriteFallsBackToNodeZero) {
  AddDevice(1, true);
  Control("fault abort 0x08000022 object 1 0x1F82 128");
  ASSERT_TRUE(Run(&Application::SetNetworkOperational)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(NmtWrites(), (std::vector<std::string>{"1:128=5", "0:128=5"}));
  EXPECT_TRUE(LogLines().empty());  // the master's refusal is not reported
}

TEST_F(NmtCommandsTest, AFailedWriteToNodeZeroIsLoggedOnce) {
  Control("fault abort 0x08000022 object 0 0x1F82 128");
  EXPECT_FALSE(Run(&Application::SetNetworkOperational));
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());  // logged: nothing more to show
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Node 0: writing object 1F82 sub 80 failed: ", 0), 0u);
  EXPECT_NE(log[0].find("(08000022)"), std::string::npos);
}

TEST_F(NmtCommandsTest, TheProjectMayLoseItsMasterWhileACommandRuns) {
  // The command's worker is held in its first exchange, the master's 0x1F80 read, while the
  // GUI thread deletes the master or undoes its adding (both free the device). The worker
  // goes on with the node ids it took at the start: the request goes to node 1.
  for (bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "undo" : "delete");
    ASSERT_TRUE(myApp.PushUndoSnapshot(1));
    AddDevice(1, true);
    ArmSendGate(1);
    ASSERT_TRUE(myApp.SetNetworkOperational());
    ASSERT_TRUE(WaitForSendGate());
    if (undo)
      ASSERT_TRUE(myApp.Undo());
    else
      myApp.myProject.DeleteNode(0, &myApp.myConfigHost);
    ASSERT_EQ(myApp.myProject.myNodes.Count(), 0);
    ReleaseSendGate();
    TickUntilNmtEnds();
    EXPECT_TRUE(myApp.NmtCommandSucceeded()) << std::hex << DYX_GetLastError();
    EXPECT_EQ(NmtWrites(), std::vector<std::string>{"1:128=5"});
  }
}

TEST_F(NmtCommandsTest, AResetWaitsTheBootTimeWithPollingPausedAndResumesIt) {
  myApp.myVeluntSettings.myBootTime = 5000;
  AddDevice(1, true);
  std::vector<uint32_t> waits;
  bool pausedDuringWait = false;
  bool settingDuringWait = false;
  int busyDuringWait = 0;
  myApp.myBootStep = [&](uint32_t milliseconds) {
    waits.push_back(milliseconds);
    pausedDuringWait = myApp.IsPollingPaused();
    settingDuringWait = myApp.IsPollingEnabled();
    busyDuringWait = myApp.myBusyCount;
  };
  ASSERT_TRUE(Run(&Application::ResetNetwork)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(waits, std::vector<uint32_t>{5000});  // once, the whole boot time, after the reset
  EXPECT_TRUE(pausedDuringWait);
  EXPECT_TRUE(settingDuringWait);  // the pause is the program's, not the user's setting
  EXPECT_EQ(busyDuringWait, 1);
  EXPECT_FALSE(myApp.IsPollingPaused());
  EXPECT_TRUE(myApp.IsPollingEnabled());
  EXPECT_EQ(myApp.myBusyCount, 0);
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"1:128=6"});
}

TEST_F(NmtCommandsTest, ASilentModuleNeverHoldsTheGuiThread) {
  // Nothing is answered: the master's 0x1F80 read and the write to node 0 each wait for the
  // plug-in's time-out, on the command's worker. The command and every tick return at once.
  constexpr auto kTimeout = std::chrono::milliseconds(600);
  AddDevice(1, true);
  myApp.myVeluntSettings.myBootTime = 1;
  Control("clock real");
  Control("timeout 600");
  Control("fault no-reply times 0");
  for (bool (Application::*command)() :
       {&Application::SetNetworkOperational, &Application::SetNetworkPreOperational, &Application::ResetNetwork}) {
    size_t logBefore = LogLines().size();
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE((myApp.*command)());
    auto longest = std::chrono::steady_clock::now() - start;
    longest = std::max(longest, TickUntilNmtEnds());
    EXPECT_LT(longest, kTimeout / 2);
    EXPECT_FALSE(myApp.NmtCommandSucceeded());
    std::vector<std::string> log = LogLines();
    ASSERT_EQ(log.size(), logBefore + 1);
    EXPECT_EQ(log.back().rfind("Node 0: writing object 1F82 sub 80 failed: ", 0), 0u) << log.back();
  }
  EXPECT_EQ(myApp.myBusyCount, 0);
  EXPECT_TRUE(myApp.IsPollingEnabled());
  EXPECT_FALSE(myApp.IsPollingPaused());
}

TEST_F(NmtCommandsTest, OneCommandRunsAtATime) {
  Control("clock real");
  Control("fault no-reply times 0");
  Control("timeout 200");
  ASSERT_TRUE(myApp.SetNetworkOperational());
  EXPECT_FALSE(myApp.ResetNetwork());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
  EXPECT_EQ(myApp.myBusyCount, 0);
  TickUntilNmtEnds();
}

}  // namespace
