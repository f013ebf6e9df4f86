// The view framework: the view list and its ids, opening a view once, the windows a modal or
// non-modal view disables (counted), placement by default, saved and clamped, closing with
// the placement recorded, and a failed open that leaves nothing behind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/DYX_Error.h"
#include "app/RIV_Dialog.h"
#include "app/RIV_WorkArea.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Placement.h"
#include "platform/PLT_Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/MessagePump.h"

namespace {

// Uses the monitor nearest to the rectangle, so one that lies wholly off screen still gives a work
// area. The check is an EXPECT because ASSERT macros can only be used in functions that return
// void.
RECT WorkAreaOf(const RECT& rect) {
  MONITORINFO info;
  EXPECT_TRUE(GetMonitorInfo(MonitorFromRect(&rect, MONITOR_DEFAULTTONEAREST), &info));
  return info.rcWork;
}

// Gives edges in screen coordinates, so the tests take a width as right minus left.
RECT RectOf(HWND window) {
  RECT rect;
  EXPECT_TRUE(GetWindowRect(window, &rect));
  return rect;
}

// Gives each test a main view whose dialog already stands in the main window, and three closed
// views: a tool, a child that has the tool as its parent, and a modal one. Tests open what they
// need, and TearDown closes whatever is still open.
class ViewFrameworkTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    StartWindows();
    // Ids follow construction order, so these four lines fix them as 1 to 4; a view that a test
    // constructs itself starts at 5.
    myMain = std::make_unique<TestView>(&myApp, "MainView", ViewTypeMain, 0);
    myTool = std::make_unique<TestView>(&myApp, "ToolView", ViewTypeTool, 10);
    myChild = std::make_unique<TestView>(&myApp, "ChildView", ViewTypeTool, 20);
    myModal = std::make_unique<TestView>(&myApp, "ModalView", ViewTypeFramework, 30);
    myModal->myFlags |= ViewFlagModal;
    myChild->myParentView = myTool.get();
    myApp.myMainView = myMain.get();
    myApp.RegisterAll();
    myApp.myMainWindow = MakeMainWindow(100, 80, 600, 400);
    // The main window finds its view through its user data, the same link that OpenView sets up
    // for the frame of each view it opens.
    SetWindowLongPtr(myApp.myMainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(myMain.get()));
    ASSERT_TRUE(RIV_View::CreateDialog(myMain.get(), myApp.myMainWindow));
    // Counted once the main view's dialog exists, so the baseline holds the main window and
    // everything in it. Tests then compare only what opening another view adds or leaves behind.
    myWindowsBefore = PLT_LiveWindowCount();
    // Drops whatever error the set-up left, so a test can expect 0 at its end or an error that it
    // caused itself.
    DYX_SetLastError(0);
  }
  void TearDown() override {
    // Views are closed while the application and the main window still exist, the child before its
    // parent, so each close can undo the disabling that its open counted.
    for (TestView* view : {myModal.get(), myChild.get(), myTool.get()})
      if (view->IsOpen()) myApp.CloseView(view->myId);
    // One test destroys the main view itself and leaves the pointer null.
    if (myMain) RIV_View::DestroyDialog(myMain.get());
    myModal.reset();
    myChild.reset();
    myTool.reset();
    myMain.reset();
    DestroyWindow(myApp.myMainWindow);
    // Handles the messages that the destroyed windows leave in the queue, so the next test does
    // not receive them.
    PumpMessages();
    AppTest::TearDown();
  }

  // Declared before the views, which hold a pointer to it: members are destroyed in reverse order,
  // so the application outlives them.
  TestApplication myApp;
  std::unique_ptr<TestView> myMain;
  std::unique_ptr<TestView> myTool;
  std::unique_ptr<TestView> myChild;
  std::unique_ptr<TestView> myModal;
  int myWindowsBefore = 0;
};

TEST_F(ViewFrameworkTest, TheMainWindowLetsGoOfItsViewWhenTheViewGoes) {
  // The same order as in TearDown: first the dialog, then the view object. The main window itself
  // lives on, which is why its user data must be back to 0 before any later message arrives.
  RIV_View::DestroyDialog(myMain.get());
  myMain.reset();
  EXPECT_EQ(GetWindowLongPtr(myApp.myMainWindow, GWLP_USERDATA), 0);
  // A late resize (the menu bar going at exit) reaches no view.
  SendMessage(myApp.myMainWindow, WM_SIZE, 0, MAKELPARAM(600, 400));
}

TEST_F(ViewFrameworkTest, ViewsAreListedByOrderAndNumberedInConstructionOrder) {
  std::vector<std::string> names;
  for (RIV_View* view = myApp.myFirstView; view; view = view->myNext) names.push_back(view->TypeName());
  // The orders given in SetUp are 0, 10, 20 and 30, so here list order and construction order
  // agree; the views added below separate the two.
  EXPECT_EQ(names, (std::vector<std::string>{"MainView", "ToolView", "ChildView", "ModalView"}));
  EXPECT_EQ(myMain->myId, 1);
  EXPECT_EQ(myModal->myId, 4);
  EXPECT_EQ(myTool->myFlags, ViewFlagOnline | ViewFlagOffline | ViewFlagResizable);

  // Equal orders keep the construction order; a second main view is refused but added.
  TestView late(&myApp, "LateView", ViewTypeTool, 10);
  // Constructed fifth and sixth, the two views take ids 5 and 6, while their place in the list
  // comes from their order: 10 puts the late view directly behind the tool view.
  TestView second(&myApp, "SecondMain", ViewTypeMain, 40);
  // A constructor returns no result, so the refusal shows only in the last error, which SetUp had
  // cleared.
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  EXPECT_EQ(myTool->myNext, &late);
  EXPECT_EQ(late.myId, 5);
  EXPECT_EQ(second.myId, 6);
  // The online type gets the same default flags as a tool view, less the offline one.
  TestView online(&myApp, "OnlineView", ViewTypeOnlineTool, 50);
  EXPECT_EQ(online.myFlags, ViewFlagOnline | ViewFlagResizable);
}

TEST_F(ViewFrameworkTest, OpeningAnOpenViewBringsItToTheFrontAndCreatesNothing) {
  HWND first = myApp.OpenView(myTool.get());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(PLT_LiveWindowCount(), myWindowsBefore + 3);  // frame, dialog and its tooltip
  HWND second = myApp.OpenView(myTool.get());
  EXPECT_EQ(second, first);
  EXPECT_EQ(PLT_LiveWindowCount(), myWindowsBefore + 3);
  // The second open returned the existing frame: the contents were built once and the window list
  // holds one entry.
  EXPECT_EQ(myTool->myCreateContents, 1);
  EXPECT_EQ(myApp.myWindowList.Count(), 1);
  EXPECT_EQ(GetWindowLongPtr(first, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(myTool.get()));
}

TEST_F(ViewFrameworkTest, AModalViewDisablesEveryOtherWindowUntilItCloses) {
  HWND tool = myApp.OpenView(myTool.get());
  ASSERT_NE(myApp.OpenView(myModal.get()), nullptr);
  // The child view is not open, yet its count rises too: the count belongs to the view, not to a
  // window.
  for (TestView* view : {myMain.get(), myTool.get(), myChild.get()}) EXPECT_EQ(view->myDisabledCount, 1);
  EXPECT_EQ(myModal->myDisabledCount, 0);
  EXPECT_FALSE(IsWindowEnabled(myApp.myMainWindow));
  EXPECT_FALSE(IsWindowEnabled(tool));

  ASSERT_TRUE(myApp.CloseView(myModal->myId));
  for (TestView* view : {myMain.get(), myTool.get(), myChild.get()}) EXPECT_EQ(view->myDisabledCount, 0);
  EXPECT_TRUE(IsWindowEnabled(myApp.myMainWindow));
  EXPECT_TRUE(IsWindowEnabled(tool));
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

// Each open adds one to every ancestor of the opened view. The child's open brings the tool to 1;
// the grandchild's brings the child to 1 and the tool to 2. The main view is nobody's parent here,
// so it stays at 0 and its window stays enabled.
TEST_F(ViewFrameworkTest, ANonModalViewDisablesOnlyItsAncestors) {
  TestView grandchild(&myApp, "GrandchildView", ViewTypeTool, 25);
  grandchild.myParentView = myChild.get();
  myChild->myParentView = myTool.get();
  HWND tool = myApp.OpenView(myTool.get());
  HWND child = myApp.OpenView(myChild.get());
  ASSERT_NE(myApp.OpenView(&grandchild), nullptr);
  EXPECT_EQ(myTool->myDisabledCount, 2);
  EXPECT_EQ(myChild->myDisabledCount, 1);
  EXPECT_EQ(myMain->myDisabledCount, 0);
  EXPECT_FALSE(IsWindowEnabled(tool));
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_TRUE(IsWindowEnabled(myApp.myMainWindow));

  // Closing takes back exactly what the opens added: the tool goes from 2 to 1 to 0, and its
  // window is enabled again only at 0.
  ASSERT_TRUE(myApp.CloseView(grandchild.myId));
  ASSERT_TRUE(myApp.CloseView(myChild->myId));
  EXPECT_EQ(myTool->myDisabledCount, 0);
  EXPECT_TRUE(IsWindowEnabled(tool));
}

TEST_F(ViewFrameworkTest, AViewWithoutPlacementOpensBelowTheMainWindowsCorner) {
  RECT main = RectOf(myApp.myMainWindow);
  HWND window = myApp.OpenView(myTool.get());
  // The default is the main window's rectangle drawn in by 20 on the left, right and bottom and by
  // 30 at the top. A main window from 100,80 to 700,480 gives 120,110 to 680,460.
  RECT expected{main.left + 20, main.top + 30, main.right - 20, main.bottom - 20};
  // The expectation is clamped as well, so the test also holds on a display too small for the full
  // rectangle.
  ClampToWorkArea(&expected);
  RECT got = RectOf(window);
  // The computed rectangle and the window's real one are compared separately, which tells a wrong
  // calculation from a window that was not put where it was computed.
  RECT computed = myApp.InitialViewRect(myTool.get());
  EXPECT_EQ(computed.left, expected.left);
  EXPECT_EQ(computed.bottom, expected.bottom);
  EXPECT_EQ(got.left, expected.left);
  EXPECT_EQ(got.top, expected.top);
  EXPECT_EQ(got.right - got.left, expected.right - expected.left);
  EXPECT_EQ(got.bottom - got.top, expected.bottom - expected.top);
}

// A view that disables the window it belongs to (a modal one: the main window; one with a
// parent: its parent's) is owned by it: transient for it, and opened over its middle. A view
// that disables nothing is a window of its own.
TEST_F(ViewFrameworkTest, AViewThatDisablesItsOwnerIsTransientForItAndOpensOverItsMiddle) {
  HWND tool = myApp.OpenView(myTool.get());
  ASSERT_NE(tool, nullptr);
  struct Case {
    TestView* myView;
    HWND myOwner;
  };
  // The tool view comes last and stays open throughout, because it is the owner that the child's
  // case needs.
  const Case cases[] = {{myChild.get(), tool}, {myModal.get(), myApp.myMainWindow}, {myTool.get(), nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.myView->TypeName());
    HWND window = c.myView == myTool.get() ? tool : myApp.OpenView(c.myView);
    ASSERT_NE(window, nullptr);
    PumpMessages();
    PLT_TestWindowManagerHints hints;
    ASSERT_TRUE(PLT_TestWindowManagerHintsOf(window, &hints));
    EXPECT_EQ(hints.transientFor, c.myOwner);
    EXPECT_EQ(hints.kind, c.myOwner ? PLT_TEST_WINDOW_DIALOG : PLT_TEST_WINDOW_NORMAL);
    if (c.myOwner) {
      RECT box = RectOf(window), owner = RectOf(c.myOwner);
      // One pixel of tolerance, since halving the sum of two edges drops the remainder when the
      // sum is odd.
      EXPECT_NEAR((box.left + box.right) / 2, (owner.left + owner.right) / 2, 1);
      EXPECT_NEAR((box.top + box.bottom) / 2, (owner.top + owner.bottom) / 2, 1);
      ASSERT_TRUE(myApp.CloseView(c.myView->myId));
    }
  }
}

// A size that had to shrink to fit a smaller work area (a smaller screen, a larger scale) is
// not saved when the view closes unless the user sized the window: a larger screen shows the
// whole view again. A size that fitted, or one the user chose, is saved.
TEST_F(ViewFrameworkTest, ASizeShrunkToFitTheWorkAreaIsNotSavedUnlessTheUserSizedTheWindow) {
  RECT work = WorkAreaOf(RectOf(myApp.myMainWindow));
  struct Case {
    const char* myWhat;
    int32_t mySaved;     // saved height; RIV_NotSet: the preferred one
    bool myUserSizes;
    int32_t myExpected;  // saved height after closing; -1: the window's
  };
  const Case cases[] = {
      {"the preferred size, shrunk", RIV_NotSet, false, RIV_NotSet},
      {"a saved size, shrunk", 900, false, 900},
      {"shrunk, then sized by the user", RIV_NotSet, true, -1},
      {"a size that fits", 200, false, 200},
  };
  // Only 400 high, so the preferred height of 700 and the saved 900 must shrink, while the saved
  // 200 fits.
  RECT shortWork{work.left, work.top, work.right, work.top + 400};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.myWhat);
    PLT_SetTestWorkArea(&shortWork);
    myTool->myPreferredWidth = 300;
    myTool->myPreferredHeight = 700;
    myTool->myViewX = myTool->myViewY = RIV_NotSet;
    // Width and height are saved together or not at all; with neither, the view falls back to its
    // preferred 300 by 700.
    myTool->myViewWidth = RIV_IsSet(c.mySaved) ? 300 : RIV_NotSet;
    myTool->myViewHeight = c.mySaved;
    HWND window = myApp.OpenView(myTool.get());
    ASSERT_NE(window, nullptr);
    PumpMessages();
    EXPECT_LE(RectOf(window).bottom, shortWork.bottom);
    if (c.myUserSizes) {
      RECT now = RectOf(window);
      // Fits the short work area, so 250 is the height that an expected value of -1 stands for
      // below.
      PLT_TestUserPlace(window, now.left, now.top, 280, 250);
      PumpMessages();
    }
    ASSERT_TRUE(myApp.CloseView(myTool->myId));
    // A saved 900 was shown at 400 or less and is still 900 here; an unset height stays unset, so
    // the next open starts from the preferred size again.
    EXPECT_EQ(myTool->myViewHeight, c.myExpected == -1 ? 250 : c.myExpected);
    PLT_SetTestWorkArea(nullptr);
  }
}

TEST_F(ViewFrameworkTest, ASavedPlacementOffScreenIsClampedIntoTheWorkArea) {
  // Where a window may lie: the work area less the window manager's frame around it.
  RECT work = WorkAreaOf(RectOf(myApp.myMainWindow));
  RECT frame{};
  ASSERT_TRUE(PLT_GetFrameMargins(nullptr, &frame));
  // With a top margin of 24, for example, the smallest top a window may have is 24 below the work
  // area's top.
  work = RECT{work.left + frame.left, work.top + frame.top, work.right - frame.right, work.bottom - frame.bottom};
  struct Case {
    const char* myWhat;
    int32_t myX, myY, myWidth, myHeight;
    RECT myExpected;
  };
  LONG workWidth = work.right - work.left, workHeight = work.bottom - work.top;
  // A rectangle that fits keeps its size and is only moved: 200 wide and 500 past the right edge,
  // it ends with its right side on the edge and its left 200 before it. The size is cut only when
  // it exceeds the area, and raised to the minimum when it is zero or negative.
  const Case cases[] = {
      {"inside", work.left + 10, work.top + 20, 200, 100, {work.left + 10, work.top + 20, work.left + 210, work.top + 120}},
      {"off to the bottom right", work.right + 500, work.bottom + 500, 200, 100,
       {work.right - 200, work.bottom - 100, work.right, work.bottom}},
      {"off to the top left", work.left - 900, work.top - 900, 200, 100,
       {work.left, work.top, work.left + 200, work.top + 100}},
      {"larger than the work area", work.left, work.top, workWidth + 300, workHeight + 300,
       {work.left, work.top, work.right, work.bottom}},
      // A damaged settings file: a window of no size would never be shown.
      {"no size", work.left + 10, work.top + 20, -50, 0,
       {work.left + 10, work.top + 20, work.left + 10 + RIV_MinimumWindowWidth, work.top + 20 + RIV_MinimumWindowHeight}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.myWhat);
    myTool->myViewX = c.myX;
    myTool->myViewY = c.myY;
    myTool->myViewWidth = c.myWidth;
    myTool->myViewHeight = c.myHeight;
    // Only the calculation is asked for and no window opens, so a case needs nothing but the four
    // saved values.
    RECT got = myApp.InitialViewRect(myTool.get());
    EXPECT_EQ(got.left, c.myExpected.left);
    EXPECT_EQ(got.top, c.myExpected.top);
    EXPECT_EQ(got.right, c.myExpected.right);
    EXPECT_EQ(got.bottom, c.myExpected.bottom);
  }
}

TEST_F(ViewFrameworkTest, ClosingRecordsThePlacementAndAFixedSizeViewReopensAtItsPreferredSize) {
  myChild->myFlags &= ~ViewFlagResizable;
  myChild->myPreferredWidth = 320;
  myChild->myPreferredHeight = 210;
  HWND window = myApp.OpenView(myChild.get());
  RECT work = WorkAreaOf(RectOf(window));
  // The window is made 500 by 300 although the view has a fixed size, to show that closing keeps
  // the position but not this size.
  SetWindowPos(window, nullptr, work.left + 40, work.top + 50, 500, 300, SWP_NOZORDER);
  HWND tool = myApp.OpenView(myTool.get());
  SetWindowPos(tool, nullptr, work.left + 5, work.top + 6, 250, 150, SWP_NOZORDER);

  // Read back rather than taken from the call above, because the window may not stand exactly
  // where it was asked to.
  RECT recorded = RectOf(window);  // what closing records
  ASSERT_TRUE(myApp.CloseView(myChild->myId));
  ASSERT_TRUE(myApp.CloseView(myTool->myId));
  EXPECT_EQ(myChild->myViewX, recorded.left);
  EXPECT_EQ(myChild->myViewY, recorded.top);
  // A fixed-size view saves no width, whereas the resizable tool view saves its 250 by 150.
  EXPECT_EQ(myChild->myViewWidth, RIV_NotSet);
  EXPECT_EQ(myTool->myViewWidth, 250);
  EXPECT_EQ(myTool->myViewHeight, 150);
  EXPECT_EQ(myChild->myDestroyContents, 1);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(myApp.myWindowList.Count(), 0);

  // It reopens where it closed, also after a second close: the rectangle recorded is the
  // one a window is opened at.
  for (int reopen = 1; reopen <= 2; ++reopen) {
    SCOPED_TRACE(reopen);
    window = myApp.OpenView(myChild.get());
    PumpMessages();
    RECT got = RectOf(window);
    EXPECT_EQ(got.left, recorded.left);
    EXPECT_EQ(got.top, recorded.top);
    // The preferred 320 by 210, not the 500 by 300 the window had when it was closed.
    EXPECT_EQ(got.right - got.left, 320);
    EXPECT_EQ(got.bottom - got.top, 210);
    ASSERT_TRUE(myApp.CloseView(myChild->myId));
  }
}

// A view maximised when it closes keeps its normal rectangle, and opens maximised again.
TEST_F(ViewFrameworkTest, AMaximisedViewRecordsItsNormalRectangleAndReopensMaximised) {
  HWND tool = myApp.OpenView(myTool.get());
  RECT work = WorkAreaOf(RectOf(tool));
  SetWindowPos(tool, nullptr, work.left + 30, work.top + 40, 260, 170, SWP_NOZORDER);
  PumpMessages();
  // Taken before maximising, since afterwards the window's rectangle is the maximised one.
  RECT normal = RectOf(tool);
  ShowWindow(tool, SW_SHOWMAXIMIZED);
  PumpMessages();
  ASSERT_TRUE(myApp.CloseView(myTool->myId));
  EXPECT_EQ(myTool->myViewX, normal.left);
  EXPECT_EQ(myTool->myViewY, normal.top);
  EXPECT_EQ(myTool->myViewWidth, 260);
  EXPECT_EQ(myTool->myViewHeight, 170);
  EXPECT_EQ(myTool->myViewMaximized, 1);

  tool = myApp.OpenView(myTool.get());
  PumpMessages();
  WINDOWPLACEMENT placement;
  ASSERT_TRUE(GetWindowPlacement(tool, &placement));
  EXPECT_EQ(placement.showCmd, UINT(SW_SHOWMAXIMIZED));
  // The normal rectangle travels with the maximised state, so restoring the window brings back 260
  // by 170.
  EXPECT_EQ(placement.rcNormalPosition.right - placement.rcNormalPosition.left, 260);
  EXPECT_EQ(placement.rcNormalPosition.bottom - placement.rcNormalPosition.top, 170);
  // Restored before it closes: it reopens as it was left.
  ShowWindow(tool, SW_RESTORE);
  PumpMessages();
  ASSERT_TRUE(myApp.CloseView(myTool->myId));
  EXPECT_EQ(myTool->myViewMaximized, 0);
  EXPECT_EQ(myTool->myViewWidth, 260);
}

TEST_F(ViewFrameworkTest, AFailedOpenLeavesNoWindowAndNoDisabling) {
  myModal->myCreateFails = true;
  EXPECT_EQ(myApp.OpenView(myModal.get()), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);  // what the contents reported
  EXPECT_FALSE(myModal->IsOpen());
  EXPECT_EQ(myApp.myWindowList.Count(), 0);
  // A modal open disables the other views, so after a failure their counts must be back at 0;
  // otherwise the main window would stay disabled with no view left to close.
  EXPECT_EQ(myMain->myDisabledCount, 0);
  EXPECT_TRUE(IsWindowEnabled(myApp.myMainWindow));
  // Messages still queued from the failed open are handled before the windows are counted.
  PumpMessages();
  EXPECT_EQ(PLT_LiveWindowCount(), myWindowsBefore);
}

TEST_F(ViewFrameworkTest, ClosingAViewThatIsNotOpenCountsNothingDown) {
  // Closing a known view that is not open succeeds and does nothing; only an id that belongs to no
  // view is an error.
  EXPECT_TRUE(myApp.CloseView(myTool->myId));
  EXPECT_FALSE(myApp.CloseView(999));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  // A modal view closed twice while another modal view is open: the other keeps the windows disabled.
  TestView second(&myApp, "SecondModal", ViewTypeFramework, 40);
  second.myFlags |= ViewFlagModal;
  ASSERT_NE(myApp.OpenView(&second), nullptr);
  ASSERT_NE(myApp.OpenView(myModal.get()), nullptr);
  // Two modal views bring the main view's count to 2. The first close takes it to 1; the second
  // finds the view closed and must leave it at 1, or the main window would be enabled under the
  // modal view still open.
  ASSERT_TRUE(myApp.CloseView(myModal->myId));
  ASSERT_TRUE(myApp.CloseView(myModal->myId));
  EXPECT_EQ(myMain->myDisabledCount, 1);
  EXPECT_FALSE(IsWindowEnabled(myApp.myMainWindow));
  ASSERT_TRUE(myApp.CloseView(second.myId));
  EXPECT_EQ(myMain->myDisabledCount, 0);
  // A modal view's close without its open would count below 0: refused, kept at 0.
  DYX_SetLastError(0);
  // Called directly, because CloseView does not count down for a view that is not open.
  myApp.ReleaseViewDisabling(myModal.get());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  EXPECT_EQ(myMain->myDisabledCount, 0);
}

TEST_F(ViewFrameworkTest, CustomButtonsAreRefusedForATakenTextOrSlot) {
  GOW_Button* first = nullptr;
  GOW_Button* second = nullptr;
  EXPECT_TRUE(RIV_View::AddCustomButton(myTool.get(), &first, "RIV_LOC_VIEW_BUTTON_APPLY"));
  // A free slot but a taken text; the next call has a free text but a taken slot.
  EXPECT_FALSE(RIV_View::AddCustomButton(myTool.get(), &second, "RIV_LOC_VIEW_BUTTON_APPLY"));
  EXPECT_FALSE(RIV_View::AddCustomButton(myTool.get(), &first, "RIV_LOC_VIEW_BUTTON_OK"));
  // The slots of the standard buttons count as taken too, even though the view has not been
  // opened.
  EXPECT_FALSE(RIV_View::AddCustomButton(myTool.get(), &myTool->myStandardButtons[1], "RIV_LOC_VIEW_BUTTON_OK"));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  EXPECT_EQ(myTool->myCustomButtons.Count(), 1);
}

TEST(WorkArea, ClampingAndCentringFollowTheNearestWorkArea) {
  RECT probe{0, 0, 10, 10};
  RECT work = WorkAreaOf(probe);
  // Odd sizes make the rounding matter: in a work area 1920 wide, (1920 - 301) / 2 gives a left
  // offset of 809, with the spare pixel on the right.
  RECT centred{0, 0, 301, 201};
  CentreOnWorkArea(&centred);
  EXPECT_EQ(centred.left, work.left + (work.right - work.left - 301) / 2);
  EXPECT_EQ(centred.top, work.top + (work.bottom - work.top - 201) / 2);
  EXPECT_EQ(centred.right - centred.left, 301);
}

}  // namespace
