// The options view opened while an online operation pauses status polling (a network reset
// waiting its boot time): it shows the user's setting, not the pause, and OK stores the
// user's setting.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Error.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_Form.h"
#include "platform/PLT_Window.h"
#include "tests/support/WaitFor.h"
#include "tests/views_online/OnlineViewsFixture.h"
#include "views/OptionsView.h"

namespace {

class OptionsDuringPauseTest : public OnlineViewsTest {
 protected:
  void SetUp() override {
    OnlineViewsTest::SetUp();
    myBoot.Hold(&myApp, [this](const std::string& command) { Control(command); });
  }
  // Also cleans up after a failed ASSERT mid-round. The hold must be released before the ticking,
  // or the pending command could not end and the wait would run to its deadline.
  void TearDown() override {
    if (myOptions.IsOpen()) myApp.CloseView(myOptions.myId);
    myBoot.Release();
    TickUntilNmtEnds();
    OnlineViewsTest::TearDown();
  }
  // The fixture's Tick drives just the view, so the predicate itself ticks the application, once
  // per round before it looks. A closed view does no harm: Tick skips it.
  void TickUntilNmtEnds() {
    EXPECT_TRUE(TickUntil(&myOptions, [this] {
      myApp.Tick();
      return !myApp.IsNmtCommandPending();
    })) << "the NMT command never ended";
  }

  OptionsView myOptions{&myApp};
  HeldBootWait myBoot;
};

TEST_F(OptionsDuringPauseTest, TheViewShowsAndStoresTheUsersSettingNotThePause) {
  // With the setting on, a pause taken for the setting shows as an unchecked box; the off round
  // catches a box that is checked regardless.
  for (bool setting : {true, false}) {
    SCOPED_TRACE(setting ? "setting on" : "setting off");
    myApp.SetPollingEnabled(setting);
    // Armed anew each round, and before the reset, so that the boot wait cannot pass unheld.
    myBoot.Arm();
    ASSERT_TRUE(myApp.ResetNetwork()) << std::hex << DYX_GetLastError();
    ASSERT_TRUE(myBoot.WaitUntilHeld());

    ASSERT_NE(myApp.OpenView(&myOptions), nullptr) << std::hex << DYX_GetLastError();
    Tick(&myOptions);
    ASSERT_NE(myOptions.myForm, nullptr);
    // The control is found by the address of the setting it edits.
    auto* box = static_cast<GOW_CheckBox*>(
        myOptions.myForm->FindControl(&myOptions.mySettings.myUpdateDeviceStatusWhileOnlineFlag));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->myChecked != 0, setting) << "the view shows the pause";
    GOW_Button* ok = myOptions.myStandardButtons[ViewButtonSlotOk];
    PLT_TestMouse(ok->myWindow, PLT_TEST_MOVE, 5, 5);
    PLT_TestMouse(ok->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
    PLT_TestMouse(ok->myWindow, PLT_TEST_LEFT_UP, 5, 5);
    Tick(&myOptions);
    EXPECT_FALSE(myOptions.IsOpen());
    // Read while the reset is still held; the check after the command's end catches a resume that
    // overwrites the setting.
    EXPECT_EQ(myApp.IsPollingEnabled(), setting) << "OK stored the pause";

    myBoot.Release();
    TickUntilNmtEnds();
    EXPECT_EQ(myApp.IsPollingEnabled(), setting);
  }
}

}  // namespace
