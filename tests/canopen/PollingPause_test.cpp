// Status polling paused by online operations that overlap: a network reset waits its boot
// time on the NMT command's worker while the window stays usable, so a download and an upload
// can run meanwhile. Polling stays paused until the last of them has ended, and the user's
// setting is never touched, whichever ends last.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Error.h"
#include "tests/canopen/TransferTestSupport.h"
#include "tests/support/WaitFor.h"

namespace {

class PollingPauseTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    myBoot.Hold(&myApp, [this](const std::string& command) { Control(command); });
  }
  void TearDown() override {
    // A held reset goes on and ends before the fixture goes.
    myBoot.Release();
    ReleaseSendGate();
    TickUntilNmtEnds();
    TransferTest::TearDown();
  }
  // Ticks until the NMT command's end was seen.
  void TickUntilNmtEnds() {
    EXPECT_TRUE(WaitFor([this] {
      myApp.Tick();
      return !myApp.IsNmtCommandPending();
    })) << "the NMT command never ended";
  }

  HeldBootWait myBoot;
};

TEST_F(PollingPauseTest, AResetOverlappingADownloadAndAnUploadKeepsTheSetting) {
  // The reset waits in its boot wait until released; a download runs whole meanwhile, then
  // an upload starts and is held at its first request. Either the reset or the upload ends
  // last.
  myApp.myVeluntSettings.myResetToDefaultPriorToConfigDownload = false;  // no boot wait of its own
  for (bool uploadEndsLast : {true, false}) {
    for (bool setting : {true, false}) {
      SCOPED_TRACE(std::string(uploadEndsLast ? "the upload" : "the reset") + " ends last, setting " +
                   (setting ? "on" : "off"));
      myApp.SetPollingEnabled(setting);
      myBoot.Arm();
      ASSERT_TRUE(myApp.ResetNetwork()) << std::hex << DYX_GetLastError();
      ASSERT_TRUE(myBoot.WaitUntilHeld());
      EXPECT_TRUE(myApp.IsPollingPaused());

      ASSERT_TRUE(myApp.StartDownload()) << std::hex << DYX_GetLastError();
      myApp.WaitForWorkerEnd();
      EXPECT_EQ(myApp.IsPollingEnabled(), setting);
      EXPECT_TRUE(myApp.IsPollingPaused()) << "the reset still waits";

      Node(5)->myOnlineState = DEVICE_ONLINE_FOUND;
      ArmSendGate(1);
      ASSERT_TRUE(myApp.StartUpload()) << std::hex << DYX_GetLastError();
      ASSERT_TRUE(WaitForSendGate());
      if (uploadEndsLast) {
        myBoot.Release();
        TickUntilNmtEnds();
        EXPECT_EQ(myApp.IsPollingEnabled(), setting);
        EXPECT_TRUE(myApp.IsPollingPaused()) << "the upload still runs";
        ReleaseSendGate();
        myApp.WaitForWorkerEnd();
      } else {
        ReleaseSendGate();
        myApp.WaitForWorkerEnd();
        EXPECT_EQ(myApp.IsPollingEnabled(), setting);
        EXPECT_TRUE(myApp.IsPollingPaused()) << "the reset still waits";
        myBoot.Release();
        TickUntilNmtEnds();
      }
      EXPECT_EQ(myApp.IsPollingEnabled(), setting);
      EXPECT_EQ(myApp.myVeluntSettings.myUpdateDeviceStatusWhileOnlineFlag, setting);
      EXPECT_FALSE(myApp.IsPollingPaused());
    }
  }
}

}  // namespace
