// Where mouse input lands after a press: the window system's implicit grab keeps handing
// the moves and the release to the pressed window's widget, in its coordinates, wherever
// the pointer goes; the windows get them as they would without such a grab: the window
// under the pointer, or the capturing window while there is one.
#include <gtest/gtest.h>

#include <vector>

#include "core/DYX_Error.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"

namespace {

struct Seen {
  HWND hwnd;
  UINT message;
  int x;
  int y;
};

std::vector<Seen> gSeen;

LRESULT RoutingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_MOUSEMOVE && message <= WM_MBUTTONDBLCLK) {
    gSeen.push_back(Seen{hwnd, message, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// Top-level window 1 at (40, 40) holds A at (10, 10) and B at (150, 10), both 100 x 100,
// and the disabled D at (10, 130); top-level window 2 at (420, 40) holds C at (10, 10).
class MouseRoutingTest : public testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    gSeen.clear();
    WNDCLASSEX wc;
    wc.lpfnWndProc = RoutingProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_ROUTING", myClass, 64), 0);
    myTop = Make(0, WS_POPUP | WS_VISIBLE, 40, 40, 300, 260, nullptr);
    myOther = Make(0, WS_POPUP | WS_VISIBLE, 420, 40, 200, 200, nullptr);
    myA = Make(0, WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, myTop);
    myB = Make(0, WS_CHILD | WS_VISIBLE, 150, 10, 100, 100, myTop);
    myD = Make(0, WS_CHILD | WS_VISIBLE | WS_DISABLED, 10, 130, 100, 100, myTop);
    myC = Make(0, WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, myOther);
    PLT_ProcessPending();
    DispatchQueuedMessages();
    gSeen.clear();
  }
  void TearDown() override {
    ReleaseCapture();
    DestroyWindow(myTop);
    DestroyWindow(myOther);
    PLT_ProcessPending();
    DispatchQueuedMessages();
    UnregisterClass(myClass, nullptr);
  }
  HWND Make(DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND parent) {
    HWND hwnd = CreateWindowEx(exStyle, myClass, u"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(hwnd, nullptr);
    return hwnd;
  }
  // What the implicit grab hands to the pressed window's widget for a pointer at a point
  // of another window: the same screen point in the pressed window's coordinates.
  void GrabbedEvent(HWND pressed, PLT_TestMouseKind kind, HWND over, int x, int y) {
    POINT p{x, y};
    ClientToScreen(over, &p);
    ScreenToClient(pressed, &p);
    PLT_TestMouse(pressed, kind, p.x, p.y);
  }

  char16_t myClass[64] = {};
  HWND myTop = nullptr;
  HWND myOther = nullptr;
  HWND myA = nullptr;
  HWND myB = nullptr;
  HWND myC = nullptr;
  HWND myD = nullptr;
};

TEST_F(MouseRoutingTest, MovesAndReleaseAfterAPressGoToTheWindowUnderThePointer) {
  enum Over { kA, kB, kC, kParent };
  const HWND windows[] = {myA, myB, myC, myTop};
  struct Case {
    const char* name;
    PLT_TestMouseKind kind;
    Over over;  // the window under the pointer, which gets the event at its (7, 9)
    UINT message;
  };
  const Case kCases[] = {
      {"move over a sibling", PLT_TEST_MOVE, kB, WM_MOUSEMOVE},
      {"release over a sibling", PLT_TEST_LEFT_UP, kB, WM_LBUTTONUP},
      {"release over another top-level window", PLT_TEST_LEFT_UP, kC, WM_LBUTTONUP},
      {"release over the pressed window", PLT_TEST_LEFT_UP, kA, WM_LBUTTONUP},
      {"release over the parent", PLT_TEST_LEFT_UP, kParent, WM_LBUTTONUP},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PLT_TestMouse(myA, PLT_TEST_LEFT_DOWN, 5, 5);
    DispatchQueuedMessages();
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].hwnd, myA);
    EXPECT_EQ(gSeen[0].message, WM_LBUTTONDOWN);
    gSeen.clear();
    // The parent's point (7, 9) lies left of A and above B: no child covers it.
    GrabbedEvent(myA, c.kind, windows[c.over], 7, 9);
    if (c.kind == PLT_TEST_MOVE) GrabbedEvent(myA, PLT_TEST_LEFT_UP, windows[c.over], 7, 9);
    DispatchQueuedMessages();
    ASSERT_FALSE(gSeen.empty());
    EXPECT_EQ(gSeen[0].hwnd, windows[c.over]);
    EXPECT_EQ(gSeen[0].message, c.message);
    EXPECT_EQ(gSeen[0].x, 7);
    EXPECT_EQ(gSeen[0].y, 9);
    for (const Seen& s : gSeen) EXPECT_EQ(s.hwnd, windows[c.over]);
    gSeen.clear();
  }
}

TEST_F(MouseRoutingTest, CaptureKeepsTheMouseWithTheCapturingWindowInItsCoordinates) {
  PLT_TestMouse(myA, PLT_TEST_LEFT_DOWN, 5, 5);
  SetCapture(myA);
  DispatchQueuedMessages();
  gSeen.clear();
  GrabbedEvent(myA, PLT_TEST_MOVE, myB, 7, 9);
  GrabbedEvent(myA, PLT_TEST_LEFT_UP, myC, 7, 9);
  DispatchQueuedMessages();
  // B's (7, 9) is A's (147, 9); C's (7, 9) is at screen (437, 59), A's (387, 9).
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].hwnd, myA);
  EXPECT_EQ(gSeen[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(gSeen[0].x, 147);
  EXPECT_EQ(gSeen[1].hwnd, myA);
  EXPECT_EQ(gSeen[1].message, WM_LBUTTONUP);
  EXPECT_EQ(gSeen[1].x, 387);
  EXPECT_EQ(gSeen[1].y, 9);
}

TEST_F(MouseRoutingTest, OutsideEveryWindowTheMouseReachesNoneWithoutCapture) {
  PLT_TestMouse(myA, PLT_TEST_LEFT_DOWN, 5, 5);
  DispatchQueuedMessages();
  gSeen.clear();
  // Far left of the first top-level window and below the second: no window of ours.
  PLT_TestMouse(myA, PLT_TEST_MOVE, -45, 300);
  PLT_TestMouse(myA, PLT_TEST_LEFT_UP, -45, 300);
  DispatchQueuedMessages();
  EXPECT_TRUE(gSeen.empty());
}

TEST_F(MouseRoutingTest, ADisabledChildPassesTheMouseToItsParent) {
  PLT_TestMouse(myA, PLT_TEST_LEFT_DOWN, 5, 5);
  DispatchQueuedMessages();
  gSeen.clear();
  GrabbedEvent(myA, PLT_TEST_LEFT_UP, myD, 4, 6);
  DispatchQueuedMessages();
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].hwnd, myTop);
  EXPECT_EQ(gSeen[0].message, WM_LBUTTONUP);
  EXPECT_EQ(gSeen[0].x, 14);
  EXPECT_EQ(gSeen[0].y, 136);
}

TEST_F(MouseRoutingTest, MovesWithoutAButtonStillReachTheWindowTheyAreOver) {
  PLT_TestMouse(myB, PLT_TEST_MOVE, 20, 30);
  PLT_TestMouse(myC, PLT_TEST_MOVE, 1, 2);
  DispatchQueuedMessages();
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].hwnd, myB);
  EXPECT_EQ(gSeen[0].x, 20);
  EXPECT_EQ(gSeen[0].y, 30);
  EXPECT_EQ(gSeen[1].hwnd, myC);
  EXPECT_EQ(gSeen[1].x, 1);
}

// A window manager may tell of a move with a position other than where it put the window
// (icewm does for a dialog modal from the start): the points the window system gives inside
// the window still hold, and the clicks land under the pointer, not on what lies beside it.
TEST_F(MouseRoutingTest, ClicksLandUnderThePointerWhereverTheWindowManagerPutTheWindow) {
  const HWND windows[] = {myA, myB, myTop};
  struct Case {
    const char* name;
    int dx, dy;  // how far the windows are from where Qt last heard they were
    int pressed;  // index into windows, pressed at (5, 5)
    int over;  // the window under the pointer at the release, at its (7, 9)
  };
  const Case kCases[] = {
      {"in place", 0, 0, 0, 1},
      {"19 pixels lower", 0, 19, 0, 0},
      {"19 pixels lower, released over a sibling", 0, 19, 0, 1},
      {"lower and to the left, released over the parent", -23, 38, 1, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    PLT_TestWindowsElsewhere(c.dx, c.dy);
    PLT_TestMouse(windows[c.pressed], PLT_TEST_LEFT_DOWN, 5, 5);
    GrabbedEvent(windows[c.pressed], PLT_TEST_LEFT_UP, windows[c.over], 7, 9);
    PLT_TestWindowsElsewhere(0, 0);
    DispatchQueuedMessages();
    ASSERT_EQ(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].hwnd, windows[c.pressed]);
    EXPECT_EQ(gSeen[0].message, WM_LBUTTONDOWN);
    EXPECT_EQ(gSeen[0].x, 5);
    EXPECT_EQ(gSeen[0].y, 5);
    EXPECT_EQ(gSeen[1].hwnd, windows[c.over]);
    EXPECT_EQ(gSeen[1].message, WM_LBUTTONUP);
    EXPECT_EQ(gSeen[1].x, 7);
    EXPECT_EQ(gSeen[1].y, 9);
    gSeen.clear();
  }
}

}  // namespace
