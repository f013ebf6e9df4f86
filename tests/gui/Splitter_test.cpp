// The splitter: its limits, clamping when the parent shrinks, dragging, and the position
// kept in its anchor through relayouts.
#include <gtest/gtest.h>

#include "core/DYX_Error.h"
#include "gui/GOW_Splitter.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

class SplitterTest : public GuiFixture {
 protected:
  // Presses on the bar, moves the pointer by (dx, dy) from the press and lets go.
  void Drag(GOW_Splitter* bar, int dx, int dy) {
    PLT_TestMouse(bar->myWindow, PLT_TEST_MOVE, 2, 2);
    PLT_TestMouse(bar->myWindow, PLT_TEST_LEFT_DOWN, 2, 2);
    Tick();
    PLT_TestMouse(bar->myWindow, PLT_TEST_MOVE, 2 + dx, 2 + dy);
    Tick();
    PLT_TestMouse(bar->myWindow, PLT_TEST_LEFT_UP, 2 + dx, 2 + dy);
    Tick();
  }
  void ResizeFrame(int dw, int dh) {
    RECT r;
    GetWindowRect(myFrame, &r);
    SetWindowPos(myFrame, nullptr, 0, 0, r.right - r.left + dw, r.bottom - r.top + dh, SWP_NOMOVE | SWP_NOZORDER);
    PumpMessages();
    GOW_Dialog::FitToParent(myDialog);
    Tick();
  }
  // A vertical bar at x with a pane on each side anchored to its edges.
  GOW_Splitter* MakeVertical(int x, uint32_t style = 0) {
    GOW_Splitter* bar = GOW_Splitter::Create(myDialog, x, 0, 4, 100, GOW_SPLITTER_VERTICAL, style);
    EXPECT_NE(bar, nullptr);
    bar->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, 0};
    myLeftPane = GuiFixture::Make(0, 0, 10, 10, "left", GOW_STYLE_NO_AUTO_ANCHORS);
    myLeftPane->myRightAnchor = GOW_Anchor{&bar->myLeft, 0};
    myLeftPane->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, 0};
    myRightPane = GuiFixture::Make(0, 0, 10, 10, "right", GOW_STYLE_NO_AUTO_ANCHORS);
    myRightPane->myLeftAnchor = GOW_Anchor{&bar->myRight, 0};
    myRightPane->myRightAnchor = GOW_Anchor{&myDialog->myWidth, 0};
    myRightPane->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, 0};
    myDialog->Relayout();
    return bar;
  }

  Probe* myLeftPane = nullptr;
  Probe* myRightPane = nullptr;
};

TEST_F(SplitterTest, LimitsKeepTheBarAwayFromTheFarEdgeAndAShrinkingParentPushesIt) {
  Start();
  GOW_Splitter* bar = MakeVertical(150);
  ASSERT_TRUE(bar->SetLimits(nullptr, 40, &myDialog->myWidth, 100));
  Drag(bar, 1000, 0);
  int width = myDialog->myWidth;
  EXPECT_EQ(bar->myLeft, width - 104);
  EXPECT_EQ(myLeftPane->myRight, bar->myLeft);
  EXPECT_EQ(myRightPane->myLeft, bar->myRight);
  Drag(bar, -1000, 0);
  EXPECT_EQ(bar->myLeft, 0);  // no minimum source: the offset alone does not count
  Drag(bar, width - 104 - 2, 0);
  ResizeFrame(-60, 0);
  EXPECT_EQ(myDialog->myWidth, width - 60);
  EXPECT_EQ(bar->myLeft, width - 60 - 104);
  EXPECT_EQ(bar->myWidth, 4);
  EXPECT_EQ(myLeftPane->myRight, bar->myLeft);
  EXPECT_EQ(myRightPane->myLeft, bar->myRight);
}

TEST_F(SplitterTest, TheMinimumFollowsItsSource) {
  Start();
  Probe* top = GuiFixture::Make(0, 0, 100, 30, "top");
  GOW_Splitter* bar = GOW_Splitter::Create(myDialog, 0, 120, 200, 4, GOW_SPLITTER_HORIZONTAL, 0);
  ASSERT_TRUE(bar->SetLimits(&top->myBottom, 60, &myDialog->myHeight, 60));
  Drag(bar, 0, -1000);
  EXPECT_EQ(bar->myTop, 90);
  Drag(bar, 0, 1000);
  EXPECT_EQ(bar->myTop, myDialog->myHeight - 64);
}

TEST_F(SplitterTest, ImpossibleLimitsAreRefusedAndTheOldOnesStay) {
  Start();
  GOW_Splitter* bar = MakeVertical(150);
  ASSERT_TRUE(bar->SetLimits(nullptr, 0, &myDialog->myWidth, 50));
  int small = 20;
  struct Case {
    const char* name;
    int* minSource;
    int minOffset;
    int* maxSource;
    int maxMargin;
  };
  const Case kCases[] = {
      {"maximum below minimum", &small, 100, &myDialog->myWidth, myDialog->myWidth - 100},
      {"maximum below 0", nullptr, 0, &small, 30},
      {"minimum outside the parent", &myDialog->myWidth, 0, nullptr, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DYX_SetLastError(0);
    EXPECT_FALSE(bar->SetLimits(c.minSource, c.minOffset, c.maxSource, c.maxMargin));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
    EXPECT_EQ(bar->myMaximumMargin, 50);
  }
  // New limits that exclude the bar move it inside at once.
  ASSERT_TRUE(bar->SetLimits(nullptr, 0, &myDialog->myWidth, myDialog->myWidth - 100));
  EXPECT_EQ(bar->myLeft, 96);
  EXPECT_EQ(myLeftPane->myRight, 96);
}

TEST_F(SplitterTest, AKeptPositionSurvivesAResizeRelativeToItsAnchor) {
  struct Case {
    uint32_t style;
    int distance;  // from the bottom after the drag and after the resize
  };
  // Without 0x10000 every relayout re-reads the anchor: the drag does not hold.
  const Case kCases[] = {{GOW_SPLITTER_KEEP_POSITION, 160}, {0, 110}};
  Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.style);
    GOW_Splitter* bar = GOW_Splitter::Create(myDialog, 0, 0, 200, 4, GOW_SPLITTER_HORIZONTAL, c.style);
    bar->myTopAnchor = GOW_Anchor{&myDialog->myHeight, -110};
    myDialog->Relayout();
    EXPECT_EQ(myDialog->myHeight - bar->myTop, 110);
    Drag(bar, 0, -50);
    EXPECT_EQ(myDialog->myHeight - bar->myTop, c.distance);
    ResizeFrame(0, 40);
    EXPECT_EQ(myDialog->myHeight - bar->myTop, c.distance);
    ResizeFrame(0, -40);
    delete bar;
  }
}

// A kept bar that a narrower parent pushed aside comes back to where the user put it when
// the parent grows again; a drag moves that place, and the owner's fit is asked at every
// layout without changing it.
TEST_F(SplitterTest, APushedBarComesBackToTheUsersPlaceWhenTheParentGrowsAgain) {
  Start();
  int origin = 0;
  GOW_Splitter* bar = MakeVertical(150, GOW_SPLITTER_KEEP_POSITION);
  bar->myLeftAnchor = GOW_Anchor{&origin, 150};
  myDialog->Relayout();
  ASSERT_TRUE(bar->SetLimits(nullptr, 0, &myDialog->myWidth, 100));
  const int width = myDialog->myWidth;
  ASSERT_GT(width - 104, 200);
  struct Case {
    const char* name;
    int dragBy;  // before the shrink
    int kept;    // where the bar stands after the grow
  };
  const Case kCases[] = {{"as created", 0, 150}, {"dragged", 40, 190}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.dragBy) Drag(bar, c.dragBy, 0);
    EXPECT_EQ(bar->WantedOffset(), c.kept);
    ResizeFrame(-(width - 200), 0);
    EXPECT_EQ(bar->myLeft, 200 - 104);
    ResizeFrame(width - 200, 0);
    EXPECT_EQ(bar->myLeft, c.kept);
    EXPECT_EQ(myLeftPane->myRight, bar->myLeft);
  }
  // The owner's fit moves the bar for this layout only.
  bar->myFit = [](GOW_Splitter* b, void*) { b->myLeftAnchor.myOffset -= 30; };
  myDialog->Relayout();
  EXPECT_EQ(bar->myLeft, 160);
  EXPECT_EQ(bar->WantedOffset(), 190);
  myDialog->Relayout();
  EXPECT_EQ(bar->myLeft, 160);
}

TEST_F(SplitterTest, CreationClampsTheBarIntoTheParentAndItTakesNoFocus) {
  Start();
  GOW_Splitter* vertical = GOW_Splitter::Create(myDialog, 5000, 0, 4, 50, GOW_SPLITTER_VERTICAL, 0);
  EXPECT_EQ(vertical->myLeft, myDialog->myWidth - 1);
  GOW_Splitter* horizontal = GOW_Splitter::Create(myDialog, 0, -7, 50, 4, GOW_SPLITTER_HORIZONTAL, 0);
  EXPECT_EQ(horizontal->myTop, 0);
  EXPECT_FALSE(vertical->CanTakeFocus());
  vertical->Enable(false);
  EXPECT_EQ(vertical->myEnabled, 1);
}

TEST(GOW_FitPanes, KeptPanesGiveWayInProportionDownToTheirLeast) {
  struct Case {
    const char* name;
    int available, rest;
    int sizes[2], least[2];
    int fitted[2];
  };
  const Case cases[] = {
      {"room for all", 1000, 200, {200, 400}, {20, 20}, {200, 400}},
      {"exactly the room", 800, 200, {200, 400}, {20, 20}, {200, 400}},
      {"100 too much, taken 1:2", 700, 200, {200, 400}, {20, 20}, {167, 333}},
      {"a pane at its least keeps it", 600, 200, {20, 500}, {20, 20}, {20, 380}},
      {"more than all can give", 100, 200, {200, 400}, {20, 20}, {20, 20}},
      {"a pane below its least stays", 300, 200, {10, 400}, {20, 20}, {10, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int sizes[2] = {c.sizes[0], c.sizes[1]};
    GOW_FitPanes(c.available, c.rest, sizes, c.least, 2);
    EXPECT_EQ(sizes[0], c.fitted[0]);
    EXPECT_EQ(sizes[1], c.fitted[1]);
  }
}
