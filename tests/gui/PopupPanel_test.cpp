// Popup panels: placement inside the work area, one open panel at a time, closing and
// resetting with the focus given back, and the hooks held only while a panel is open.
#include <gtest/gtest.h>

#include <functional>

#include "gui/GOW_Menu.h"
#include "gui/GOW_PopupPanel.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

class PopupPanelTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    myOwner = Make(10, 10, 120, 24, "owner");
    ASSERT_NE(myOwner, nullptr);
    Start();
    myOwner->TakeFocus();
    RECT owner;
    GetWindowRect(myOwner->myWindow, &owner);
    MONITORINFO monitor;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromRect(&owner, MONITOR_DEFAULTTONEAREST), &monitor));
    myWork = monitor.rcWork;
  }
  GOW_PopupPanel* MakePanel() {
    GOW_PopupPanel* panel = GOW_PopupPanel::Create(myOwner);
    EXPECT_NE(panel, nullptr);
    return panel;
  }

  Probe* myOwner = nullptr;
  RECT myWork;
};

TEST_F(PopupPanelTest, PlacementFitsTheWorkArea) {
  const int workWidth = myWork.right - myWork.left;
  const int workHeight = myWork.bottom - myWork.top;
  struct Case {
    int x, y, width, height;
    RECT expected;
  };
  const Case cases[] = {
      // 300 high, its top 100 above the bottom: moved up to end at the bottom.
      {myWork.left + 40, myWork.bottom - 100, 200, 300,
       {myWork.left + 40, myWork.bottom - 300, myWork.left + 240, myWork.bottom}},
      // Sticking out on the right: moved back.
      {myWork.right - 50, myWork.top + 10, 120, 80, {myWork.right - 120, myWork.top + 10, myWork.right, myWork.top + 90}},
      // Left of and above the area: moved in.
      {myWork.left - 30, myWork.top - 30, 100, 50, {myWork.left, myWork.top, myWork.left + 100, myWork.top + 50}},
      // Larger than the area: no larger than it.
      {myWork.left, myWork.top, workWidth + 500, workHeight + 500, myWork},
  };
  GOW_PopupPanel* panel = MakePanel();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.width << "x" << c.height);
    panel->ShowAt(c.x, c.y, c.width, c.height);
    // The client area lies inside the panel's one-pixel border, centred.
    int frameX = (c.expected.right - c.expected.left) - panel->myWidth;
    int frameY = (c.expected.bottom - c.expected.top) - panel->myHeight;
    EXPECT_EQ(frameX, 2 * GetSystemMetrics(SM_CXBORDER));
    EXPECT_EQ(frameX, frameY);
    EXPECT_EQ(panel->myOriginX, c.expected.left + frameX / 2);
    EXPECT_EQ(panel->myOriginY, c.expected.top + frameY / 2);
  }
  EXPECT_TRUE(panel->myShown);
  EXPECT_EQ(gOpenPopupPanel, panel);
  delete panel;
  EXPECT_EQ(gOpenPopupPanel, nullptr);
}

TEST_F(PopupPanelTest, ASecondPanelClosesTheFirstAndTheHooksGoWithTheLastReset) {
  GOW_PopupPanel* first = MakePanel();
  Probe* inside = Probe::Create(first, 0, 0, 50, 20, 0, nullptr, "inside");
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->myDialog, myDialog);
  first->ShowAt(100, 100, 80, 60);
  EXPECT_EQ(myDialog->myFocusedComponent, inside);  // the focus goes into the panel
  EXPECT_EQ(GOW_PopupPanel::HookUsers(), 1);

  GOW_PopupPanel* second = MakePanel();
  second->ShowAt(200, 100, 80, 60);
  EXPECT_EQ(gOpenPopupPanel, second);
  EXPECT_TRUE(first->myClosed);
  EXPECT_FALSE(first->Tick());  // the owner sees it closed and deletes it
  EXPECT_FALSE(IsWindowVisible(first->myWindow));
  EXPECT_EQ(first->myChildren.Count(), 0);
  EXPECT_EQ(GOW_PopupPanel::HookUsers(), 1);
  delete first;
  EXPECT_TRUE(second->Tick());
  second->Close(false, true);
  EXPECT_EQ(gOpenPopupPanel, nullptr);
  EXPECT_TRUE(second->myClosed);
  EXPECT_FALSE(second->Tick());
  EXPECT_EQ(GOW_PopupPanel::HookUsers(), 0);
  delete second;
}

TEST_F(PopupPanelTest, ClosingGivesTheFocusBackToTheOwnerOrTheDialog) {
  struct Case {
    bool giveBack;
    GOW_Component* expected;
  };
  for (bool giveBack : {true, false}) {
    SCOPED_TRACE(giveBack);
    GOW_PopupPanel* panel = MakePanel();
    Probe* inside = Probe::Create(panel, 0, 0, 50, 20, 0, nullptr, "inside");
    ASSERT_NE(inside, nullptr);
    panel->ShowAt(100, 100, 80, 60);
    ASSERT_EQ(myDialog->myFocusedComponent, inside);
    panel->Close(false, giveBack);
    EXPECT_FALSE(IsWindowVisible(panel->myWindow));
    if (giveBack) EXPECT_EQ(GetFocus(), myOwner->myWindow);
    else EXPECT_EQ(GetFocus(), myDialog->myWindow);
    delete panel;
    myOwner->TakeFocus();
  }
  // Closing by focus loss leaves the focus where it is going and the panel in view until
  // its owner's next tick.
  GOW_PopupPanel* panel = MakePanel();
  Probe* inside = Probe::Create(panel, 0, 0, 50, 20, 0, nullptr, "inside");
  ASSERT_NE(inside, nullptr);
  panel->ShowAt(100, 100, 80, 60);
  panel->Close(true, false);
  EXPECT_TRUE(IsWindowVisible(panel->myWindow));
  EXPECT_EQ(GetFocus(), inside->myWindow);
  EXPECT_FALSE(panel->Tick());
  EXPECT_FALSE(IsWindowVisible(panel->myWindow));
  delete panel;
}

// Another program activated while the panel has the keyboard: the panel closes, and the
// dialog remembers the panel's owner as the component the user was in (not a child of the
// panel that is gone), so the window's next activation gives the keyboard back to it. A panel
// closed by a focus move to another of the dialog's components leaves that one remembered.
TEST_F(PopupPanelTest, ClosedByAnotherProgramThePanelLeavesItsOwnerRememberedAsFocused) {
  Probe* outside = Make(200, 200, 60, 20, "outside");
  ASSERT_NE(outside, nullptr);
  struct Case {
    const char* what;
    std::function<void()> act;
    GOW_Component* remembered;
  };
  const Case cases[] = {
      {"another program activated", [] { PLT_TestActivate(nullptr); }, myOwner},
      {"the focus moved to another component", [&] { SetFocus(outside->myWindow); }, outside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PLT_TestActivate(myFrame);
    myOwner->TakeFocus();
    PumpMessages();
    GOW_PopupPanel* panel = MakePanel();
    ASSERT_NE(Probe::Create(panel, 0, 0, 50, 20, 0, nullptr, "inside"), nullptr);
    panel->ShowAt(100, 100, 80, 60);
    PumpMessages();
    c.act();
    PumpMessages();
    EXPECT_FALSE(panel->Tick());  // closed: reset at the owner's tick
    EXPECT_EQ(myDialog->myFocusedComponent, c.remembered);
    delete panel;
  }
}

TEST_F(PopupPanelTest, TheOpenPanelClosesWhenTheUserTurnsElsewhere) {
  Probe* outside = Make(200, 200, 60, 20, "outside");
  ASSERT_NE(outside, nullptr);
  GOW_Menu* bar = GOW_Menu::Create(GOW_MENU_BAR);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->AddItem(u"File", 0, 0, -1, 0));
  ASSERT_TRUE(bar->AddItem(u"New", 4096, 1, -1, 0));
  ASSERT_TRUE(bar->SetAsMenuBar(myFrame));
  struct Case {
    const char* what;
    std::function<void(Probe* inside)> act;
    bool closes;
    // Closed by focus loss, the panel stays in view until the owner's next tick (1); closed
    // at once it is hidden (0). Another program taking the activation also takes the focus,
    // which of the two the hooks hear first is the window system's business (-1).
    int visibleUntilTick;
  };
  const Case cases[] = {
      {"a press inside the panel", [&](Probe* inside) {
         PLT_TestMouse(inside->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
         PLT_TestMouse(inside->myWindow, PLT_TEST_LEFT_UP, 5, 5);
       }, false, 0},
      {"a left press elsewhere", [&](Probe*) {
         PLT_TestMouse(myDialog->myWindow, PLT_TEST_LEFT_DOWN, 350, 250);
         PLT_TestMouse(myDialog->myWindow, PLT_TEST_LEFT_UP, 350, 250);
       }, true, 0},
      {"a right press elsewhere", [&](Probe*) {
         PLT_TestMouse(myDialog->myWindow, PLT_TEST_RIGHT_DOWN, 350, 250);
         PLT_TestMouse(myDialog->myWindow, PLT_TEST_RIGHT_UP, 350, 250);
       }, true, 0},
      {"another program activated", [&](Probe*) { PLT_TestActivate(nullptr); }, true, -1},
      {"a menu of the menu bar opened", [&](Probe*) { ASSERT_TRUE(PLT_TestChooseMenuBarItem(myFrame, 4096)); },
       true, 0},
      {"the focus moved outside", [&](Probe*) { SetFocus(outside->myWindow); }, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PLT_TestActivate(myFrame);
    PumpMessages();
    GOW_PopupPanel* panel = MakePanel();
    Probe* inside = Probe::Create(panel, 0, 0, 50, 20, 0, nullptr, "inside");
    ASSERT_NE(inside, nullptr);
    panel->ShowAt(100, 100, 80, 60);
    PumpMessages();
    ASSERT_EQ(gOpenPopupPanel, panel);
    c.act(inside);
    PumpMessages();
    if (!c.closes) {
      EXPECT_EQ(gOpenPopupPanel, panel);
      EXPECT_TRUE(panel->Tick());
      EXPECT_TRUE(IsWindowVisible(panel->myWindow));
    } else {
      EXPECT_EQ(gOpenPopupPanel, nullptr);
      EXPECT_TRUE(panel->myClosed);
      if (c.visibleUntilTick >= 0) {
        EXPECT_EQ(bool(IsWindowVisible(panel->myWindow)), c.visibleUntilTick == 1);
      }
      EXPECT_FALSE(panel->Tick());  // the owner's tick sees it closed and deletes it
      EXPECT_FALSE(IsWindowVisible(panel->myWindow));
    }
    delete panel;
    EXPECT_EQ(GOW_PopupPanel::HookUsers(), 0);  // no hook left behind
    myOwner->TakeFocus();
  }
  delete bar;
}
