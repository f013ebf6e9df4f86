// The Select connection view over the host with test plug-ins: the list, OK, Configure with
// the set-up page on top, and Cancel that loads the plug-in selected before again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>

#include "app/TEM_StandardViews.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextList.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Window.h"
#include "app/RIV_Dialog.h"
#include "app/TEM_CommDtmView.h"
#include "gui/GOW_Dialog.h"
#include "platform/PLT_Loop.h"
#include "tests/app/ConnectionHostFixture.h"
#include "tests/platform/MessagePump.h"

namespace {


void Click(GOW_Core* component) {
  PLT_TestMouse(component->myWindow, PLT_TEST_MOVE, component->myWidth / 2, component->myHeight / 2);
  PLT_TestMouse(component->myWindow, PLT_TEST_LEFT_DOWN, component->myWidth / 2, component->myHeight / 2);
  PLT_TestMouse(component->myWindow, PLT_TEST_LEFT_UP, component->myWidth / 2, component->myHeight / 2);
}

class SelectConnectionViewTest : public ConnectionHostTest {
 protected:
  void SetUp() override {
    ConnectionHostTest::SetUp();
    StartWindows();
    myA = InstallHeld("A");
    myB = InstallHeld("B");
    ASSERT_TRUE(myApp.EnumerateConnections());
    ASSERT_TRUE(myApp.SelectConnection("A"));
    myMain = std::make_unique<TestView>(&myApp, "MainView", ViewTypeMain, 0);
    myViews = std::make_unique<TEM_StandardViews>(&myApp);
    StartShell(&myApp, myMain.get());
    PLT_TakeMessageBoxRecords();
  }
  void TearDown() override {
    for (RIV_View* view = myApp.myFirstView; view; view = view->myNext)
      if (view != myMain.get() && (view->IsOpen() || myApp.FrameWindowOf(view))) myApp.CloseView(view->myId);
    EndShell(&myApp);
    myViews.reset();
    myMain.reset();
    ConnectionHostTest::TearDown();
  }
  TEM_SelectConnectionView& View() { return myViews->mySelectConnectionView; }
  void Tick() {
    PumpMessages();
    GOW_System::ProcessInput();
    for (RIV_View* view = myApp.myFirstView; view; view = view->myNext)
      if (view->IsOpen()) RIV_View::Tick(view);
    myApp.ProcessDeferredCommands();
  }
  void Open() {
    ASSERT_TRUE(myApp.ExecuteCommand(ShellCommandSelectConnection));
    ASSERT_TRUE(View().IsOpen());
    Tick();
  }
  void ClickAndTick(GOW_Core* component) {
    Click(component);
    Tick();
  }

  TestPluginState* myA = nullptr;
  TestPluginState* myB = nullptr;
  std::unique_ptr<TestView> myMain;
  std::unique_ptr<TEM_StandardViews> myViews;
};

TEST_F(SelectConnectionViewTest, ListsThePluginsWithTheSelectedOneChosen) {
  Open();
  GOW_TextList* list = View().myList;
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetRowCount(), 2);
  EXPECT_EQ(std::u16string(list->CellText(0, 0)), u"Plug-in A");
  EXPECT_EQ(std::u16string(list->CellText(1, 0)), u"Plug-in B");
  EXPECT_EQ(list->mySelectedRow, 0);
  EXPECT_EQ(View().myChoice.myInitialIndex, 0);
  EXPECT_EQ(View().myParentView, myMain.get());
  EXPECT_EQ(myViews->mySetupView.myParentView, &View());
}

// The choice accepted with OK is kept at once: settings.dat holds it before the program
// ends (a termination signal loses nothing).
TEST_F(SelectConnectionViewTest, OkSelectsTheChosenPluginAndCloses) {
  const std::string settings = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Tarvo/ZEK CANopen/settings.dat";
  std::remove(settings.c_str());
  Open();
  View().myList->SetSelection(false, 1, false);
  ClickAndTick(View().myStandardButtons[ViewButtonSlotOk]);
  EXPECT_FALSE(View().IsOpen());
  EXPECT_EQ(myApp.SelectedId(), "B");
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
  myApp.ShellSettings()->mySelectedConnectionId.Assign("A");
  EXPECT_TRUE(myApp.LoadSettings()) << std::hex << DYX_GetLastError();
  EXPECT_STREQ(myApp.ShellSettings()->mySelectedConnectionId.myText, "B");
}

TEST_F(SelectConnectionViewTest, ConfigureThenCancelLoadsThePluginSelectedBefore) {
  Open();
  View().myList->SetSelection(false, 1, false);
  ClickAndTick(View().myConfigureButton);
  EXPECT_EQ(myApp.SelectedId(), "B");
  ASSERT_NE(myApp.mySetupWindow, nullptr);  // the set-up page on top
  ASSERT_TRUE(myApp.CloseView(myViews->mySetupView.myId));
  ClickAndTick(View().myStandardButtons[ViewButtonSlotCancel]);
  EXPECT_FALSE(View().IsOpen());
  EXPECT_EQ(myApp.SelectedId(), "A");
  EXPECT_EQ(View().myChoice.myConfiguredIndex, -1);
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
}

TEST_F(SelectConnectionViewTest, ConfigureThenOkKeepsTheConfiguredPlugin) {
  Open();
  View().myList->SetSelection(false, 1, false);
  ClickAndTick(View().myConfigureButton);
  ASSERT_TRUE(myApp.CloseView(myViews->mySetupView.myId));
  ClickAndTick(View().myStandardButtons[ViewButtonSlotOk]);
  EXPECT_FALSE(View().IsOpen());
  EXPECT_EQ(myApp.SelectedId(), "B");
  EXPECT_NE(myApp.SavedBlock("B"), nullptr);  // its settings block is stored
}

// The set-up view that Configure opens over the list has its way out: its Close button,
// Escape and its window's close each close it, hide the plug-in's page and leave the list.
TEST_F(SelectConnectionViewTest, TheSetupViewClosesByItsButtonEscapeAndItsWindow) {
  enum Way { kButton, kEscape, kWindow };
  for (Way way : {kButton, kEscape, kWindow}) {
    SCOPED_TRACE(way);
    Open();
    ClickAndTick(View().myConfigureButton);
    TEM_CommDtmView& setup = myViews->mySetupView;
    HWND window = myApp.mySetupWindow;
    ASSERT_NE(window, nullptr);
    GOW_Button* close = setup.myStandardButtons[ViewButtonSlotClose];
    ASSERT_NE(close, nullptr);
    // The page fills the view above the button row.
    ASSERT_NE(setup.myPageArea, nullptr);
    EXPECT_EQ(myA->myShowParent, setup.PageWidget());
    EXPECT_LE(setup.myPageArea->myBottom, close->myTop);
    EXPECT_EQ(setup.myPageArea->myWidth, setup.myDialog->myWidth);
    myA->TakeCalls();
    switch (way) {
      case kButton:
        ClickAndTick(close);
        break;
      case kEscape:
        PLT_TestKey(VK_ESCAPE, true);
        PLT_TestKey(VK_ESCAPE, false);
        PLT_ProcessPending();
        Tick();
        Tick();  // the button pressed by the key reports its click on the next tick
        break;
      case kWindow:
        PLT_TestClose(window);
        Tick();
        break;
    }
    EXPECT_EQ(myApp.mySetupWindow, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(setup.IsOpen());
    std::vector<std::string> calls = myA->TakeCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Hide"), 1);
    // The list it was opened over stays, and comes forward with the keyboard.
    EXPECT_TRUE(View().IsOpen());
    EXPECT_EQ(gGuiSystem->myActiveDialog, static_cast<GOW_Dialog*>(View().myDialog));
    EXPECT_TRUE(IsWindowEnabled(myApp.FrameWindowOf(&View())));
    ClickAndTick(View().myStandardButtons[ViewButtonSlotCancel]);
    EXPECT_FALSE(View().IsOpen());
  }
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
}

}  // namespace
