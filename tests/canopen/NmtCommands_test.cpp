// The NMT commands of the Tools menu through the network's NMT master: which manager is the
// master, the fall-back to the module's own node 0, and the network reset with its boot wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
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
  ASSERT_TRUE(myApp.SetNetworkOperational()) << std::hex << DYX_GetLastError();
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"0:128=5"});
  ASSERT_TRUE(myApp.SetNetworkPreOperational());
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"0:128=127"});
}

TEST_F(NmtCommandsTest, TheFirstManagerWithBitZeroSetIsTheMaster) {
  AddDevice(1, true);
  AddDevice(2, true);
  AddDevice(5, false);
  SetNmtStartup(1, 0x00000008);  // bit 0 clear: not the NMT master
  ASSERT_TRUE(myApp.SetNetworkOperational()) << std::hex << DYX_GetLastError();
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"2:128=5"});

  SetNmtStartup(1, 0x00000001);
  ASSERT_TRUE(myApp.SetNetworkOperational());
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"1:128=5"});
}

TEST_F(NmtCommandsTest, AManagerThatCannotBeReadIsPassedOver) {
  AddDevice(1, true);
  AddDevice(2, true);
  Control("fault abort 0x05040000 object 1 0x1F80 0");
  ASSERT_TRUE(myApp.SetNetworkOperational());
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"2:128=5"});
}

TEST_F(NmtCommandsTest, AMasterThatRefusesTheWriteFallsBackToNodeZero) {
  AddDevice(1, true);
  Control("fault abort 0x08000022 object 1 0x1F82 128");
  ASSERT_TRUE(myApp.SetNetworkOperational()) << std::hex << DYX_GetLastError();
  EXPECT_EQ(NmtWrites(), (std::vector<std::string>{"1:128=5", "0:128=5"}));
  EXPECT_TRUE(LogLines().empty());  // the master's refusal is not reported
}

TEST_F(NmtCommandsTest, AFailedWriteToNodeZeroIsLoggedOnce) {
  Control("fault abort 0x08000022 object 0 0x1F82 128");
  EXPECT_FALSE(myApp.SetNetworkOperational());
  EXPECT_EQ(DYX_GetLastError(), 0u);
  std::vector<std::string> log = LogLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("Node 0: writing object 1F82 sub 80 failed: ", 0), 0u);
  EXPECT_NE(log[0].find("(08000022)"), std::string::npos);
}

TEST_F(NmtCommandsTest, AResetWaitsTheBootTimeWithPollingPausedAndRestoresIt) {
  PLT_SetTestClock(true, 5000);
  myApp.myVeluntSettings.myBootTime = 5000;
  AddDevice(1, true);
  std::atomic<bool> done{false};
  std::atomic<bool> pollingDuringWait{true};
  std::atomic<bool> doneEarly{false};
  int lateAdvances = 0;
  // The reset runs here, on the GUI thread; the clock moves on another once the reset request
  // (read of 0x1F80, then the write to 0x1F82) went out.
  std::thread clock([&] {
    while (SentRequestCount() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    pollingDuringWait = myApp.IsPollingEnabled();
    PLT_AdvanceTestClock(4999);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    doneEarly = done.load();  // 1 ms of the boot time is left
    PLT_AdvanceTestClock(1);
    for (int i = 0; i < 5000 && !done.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Should the wait have begun late, it still ends (and the test fails below).
    for (; !done.load(); ++lateAdvances) {
      PLT_AdvanceTestClock(1000);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  bool ok = myApp.ResetNetwork();
  done = true;
  clock.join();
  PLT_SetTestClock(false);
  ASSERT_TRUE(ok) << std::hex << DYX_GetLastError();
  EXPECT_FALSE(doneEarly.load());
  EXPECT_EQ(lateAdvances, 0);
  EXPECT_FALSE(pollingDuringWait.load());
  EXPECT_TRUE(myApp.IsPollingEnabled());
  EXPECT_EQ(myApp.myBusyCount, 0);
  EXPECT_EQ(NmtWrites(), std::vector<std::string>{"1:128=6"});
}

}  // namespace
