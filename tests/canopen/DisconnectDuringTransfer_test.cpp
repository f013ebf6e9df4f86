// Going offline while a download or upload runs: whenever the connection goes (in the
// fence's wait, in the boot wait, between two exchanges, or with a new connection made at
// once), the operation ends with "not connected", never "Finished.", and the next connection
// carries a whole download.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "tests/canopen/TransferTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

class DisconnectDuringTransferTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    if (HasFatalFailure()) return;
    myApp.myVeluntSettings.myDownloadOption = DownloadToNetwork;
    myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = false;
    ASSERT_TRUE(Node(5)->SetValueU32(0x2010, 2, 22));
  }
  void TearDown() override {
    ArmSendGate(0);
    if (myApp.myStatus.myRunning.load()) myApp.WaitForWorkerEnd();
    TransferTest::TearDown();
  }
  void Reconnect() {
    ASSERT_TRUE(myApp.Connect()) << std::hex << DYX_GetLastError();
    myApp.myNetworkStatus.Stop();  // as in every online test
  }
};

enum class Where { Fence, BootWait, Send, SendAndReconnect };

TEST_F(DisconnectDuringTransferTest, AnOperationThatLosesItsConnectionEndsWithItsError) {
  struct Case {
    const char* myWhat;
    bool myUpload;
    Where myWhere;
    int mySend;  // Where::Send*: the worker's send the connection goes in
    bool myContinue;
  };
  const Case kCases[] = {
      {"download, in the fence's wait", false, Where::Fence, 0, false},
      {"upload, in the fence's wait", true, Where::Fence, 0, false},
      {"download, in the boot wait", false, Where::BootWait, 0, false},
      {"download, at the first write", false, Where::Send, 1, false},
      {"download, half-way", false, Where::Send, 40, false},
      {"download, half-way, continuing", false, Where::Send, 40, true},
      {"upload, half-way", true, Where::Send, 10, false},
      {"upload, half-way, continuing", true, Where::Send, 10, true},
      {"download, connected again at once", false, Where::SendAndReconnect, 40, true},
      {"upload, connected again at once", true, Where::SendAndReconnect, 10, true},
  };
  const std::string kError = Utf8(DYX_GetText("LOC_PROGRESS_ERROR"));
  const std::string kNotConnected = Utf8(myApp.GetErrorText(RIV_LOC_ERR_NOT_CONNECTED, nullptr));
  auto NotConnectedLines = [&] {
    std::vector<std::string> lines = LogLines();
    return size_t(std::count(lines.begin(), lines.end(), kNotConnected));
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myWhat);
    myApp.myVeluntSettings.myContinueDownloadAfterErrorResponse = c.myContinue;
    myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = c.myWhere == Where::BootWait;
    for (uint32_t nodeId : {3u, 4u, 5u}) Node(nodeId)->myOnlineState = DEVICE_ONLINE_FOUND;
    auto before = StoredValues();
    size_t logBefore = NotConnectedLines();
    ArmSendGate(c.myWhere == Where::Fence || c.myWhere == Where::BootWait ? 0 : c.mySend);
    std::atomic<bool> inBoot{false};
    std::atomic<bool> bootReleased{false};
    if (c.myWhere == Where::BootWait) {
      myApp.myBootStep = [&](uint32_t) {
        inBoot = true;
        EXPECT_TRUE(WaitFor([&] { return bootReleased.load(); }));
      };
    }
    if (c.myWhere == Where::Fence) myApp.myNetworkStatus.myInPass = true;

    ASSERT_TRUE(c.myUpload ? myApp.StartUpload() : myApp.StartDownload());
    switch (c.myWhere) {
      case Where::Fence:
        // The worker passed the fence's checks and waits for the status pass.
        ASSERT_TRUE(WaitFor([this] { return myApp.IsPollingPaused(); }));
        myApp.Disconnect();
        myApp.myNetworkStatus.myInPass = false;
        break;
      case Where::BootWait:
        ASSERT_TRUE(WaitFor([&] { return inBoot.load(); }));
        myApp.Disconnect();
        bootReleased = true;
        break;
      case Where::Send:
      case Where::SendAndReconnect:
        ASSERT_TRUE(WaitForSendGate());
        myApp.Disconnect();
        if (c.myWhere == Where::SendAndReconnect) Reconnect();
        ReleaseSendGate();
        break;
    }
    myApp.WaitForWorkerEnd();
    EXPECT_EQ(LastProgress(), kError);
    EXPECT_EQ(myApp.myStatus.myError.load(), uint32_t(RIV_LOC_ERR_NOT_CONNECTED));
    // The log says once that the connection went, after the error of the exchange it cut.
    EXPECT_EQ(NotConnectedLines(), logBefore + 1) << ::testing::PrintToString(LogLines());
    // An upload that did not finish leaves every device as it was.
    if (c.myUpload) {
      EXPECT_EQ(StoredValues(), before);
      EXPECT_FALSE(myApp.myRefreshPending.exchange(false));
    }
    myApp.myBootStep = [this](uint32_t milliseconds) {
      ++myBootSteps;
      Control("advance " + std::to_string(milliseconds));
    };

    // The next connection carries a whole download (once nodes a reset sent away are back).
    if (!myApp.IsOnline()) Reconnect();
    Control("advance 5000");
    ArmSendGate(0);
    myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = false;
    EXPECT_TRUE(RunDownload()) << (LogLines().empty() ? "" : LogLines().back());
    TakeSentRequests();
  }
}

}  // namespace
