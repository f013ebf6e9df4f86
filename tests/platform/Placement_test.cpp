// Window placement: the normal rectangle in workspace coordinates survives maximising and
// restoring, is set back as given, and a window's monitor is the one it is on; a window placed
// before its frame was known keeps the frame inside the work area.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Placement.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(Placement, TheNormalRectangleIsKeptInWorkspaceCoordinatesThroughMaximising) {
  WNDCLASSEX wc;
  wc.lpfnWndProc = PlainProc;
  char16_t name[64];
  ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_PLACE", name, 64), 0);
  HWND top = CreateWindowEx(0, name, u"Placed", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 120, 90, 300, 200, nullptr,
                            nullptr, nullptr, nullptr);
  PumpMessages();
  MONITORINFO monitor;
  ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor));
  WINDOWPLACEMENT p;
  ASSERT_TRUE(GetWindowPlacement(top, &p));
  EXPECT_EQ(p.showCmd, UINT(SW_SHOWNORMAL));
  RECT window;
  GetWindowRect(top, &window);
  EXPECT_EQ(p.rcNormalPosition.left + monitor.rcWork.left, window.left);
  EXPECT_EQ(p.rcNormalPosition.top + monitor.rcWork.top, window.top);
  EXPECT_EQ(p.rcNormalPosition.right - p.rcNormalPosition.left, 300);

  // Set back elsewhere and maximised: the normal rectangle stays what was given.
  WINDOWPLACEMENT wanted = p;
  OffsetRect(&wanted.rcNormalPosition, 40, 30);
  wanted.showCmd = SW_SHOWMAXIMIZED;
  ASSERT_TRUE(SetWindowPlacement(top, &wanted));
  PumpMessages();
  WINDOWPLACEMENT now;
  ASSERT_TRUE(GetWindowPlacement(top, &now));
  EXPECT_EQ(now.showCmd, UINT(SW_SHOWMAXIMIZED));
  EXPECT_EQ(now.rcNormalPosition.left, wanted.rcNormalPosition.left);
  EXPECT_EQ(now.rcNormalPosition.top, wanted.rcNormalPosition.top);
  EXPECT_EQ(now.rcNormalPosition.right - now.rcNormalPosition.left, 300);
  // A child window has no placement of its own.
  HWND child = CreateWindowEx(0, name, u"", WS_CHILD, 0, 0, 10, 10, top, nullptr, nullptr, nullptr);
  EXPECT_FALSE(GetWindowPlacement(child, &now));
  EXPECT_TRUE(SetForegroundWindow(top));
  DestroyWindow(top);
  PumpMessagesThenPending();
  UnregisterClass(name, nullptr);
}

// What a program saves at exit and gives the window at its next start is one rectangle:
// three starts in a row open at one place, whatever frame the window manager adds.
TEST(Placement, ARectangleReadBackOpensTheNextWindowAtTheSamePlace) {
  WNDCLASSEX wc;
  wc.lpfnWndProc = PlainProc;
  char16_t name[64];
  ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_REOPEN", name, 64), 0);
  const RECT first{400, 200, 700, 400};
  RECT rect = first;
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    HWND top = CreateWindowEx(0, name, u"Reopened", WS_OVERLAPPEDWINDOW | WS_VISIBLE, rect.left, rect.top,
                              rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    PumpMessages();
    RECT window;
    ASSERT_TRUE(GetWindowRect(top, &window));
    EXPECT_EQ(window.left, first.left);
    EXPECT_EQ(window.top, first.top);
    WINDOWPLACEMENT p;
    ASSERT_TRUE(GetWindowPlacement(top, &p));
    MONITORINFO monitor;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST), &monitor));
    rect = p.rcNormalPosition;
    OffsetRect(&rect, monitor.rcWork.left, monitor.rcWork.top);
    EXPECT_EQ(rect.left, first.left);
    EXPECT_EQ(rect.top, first.top);
    EXPECT_EQ(rect.right - rect.left, first.right - first.left);
    EXPECT_EQ(rect.bottom - rect.top, first.bottom - first.top);
    DestroyWindow(top);
    PumpMessagesThenPending();
  }
  UnregisterClass(name, nullptr);
}

}  // namespace

// Rectangles compared and printed whole in the tests below.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
void PrintTo(const RECT& r, std::ostream* os) { *os << r.left << "," << r.top << " - " << r.right << "," << r.bottom; }

namespace {

class FramedPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEX wc;
    wc.lpfnWndProc = PlainProc;
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_FRAMED", myClass, 64), 0);
  }
  void TearDown() override {
    PLT_SetTestFrameMargins(nullptr);
    PLT_SetTestWorkArea(nullptr);
    for (HWND w : myWindows) DestroyWindow(w);
    PumpMessagesThenPending();
    UnregisterClass(myClass, nullptr);
  }
  HWND Open(const RECT& r, DWORD show = WS_VISIBLE) {
    HWND w = CreateWindowEx(0, myClass, u"Framed", WS_OVERLAPPEDWINDOW | show, r.left, r.top, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
    myWindows.push_back(w);
    PumpMessages();
    return w;
  }
  static RECT Rect(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return r;
  }
  static RECT Normal(HWND w) {
    WINDOWPLACEMENT p;
    EXPECT_TRUE(GetWindowPlacement(w, &p));
    MONITORINFO monitor;
    EXPECT_TRUE(GetMonitorInfo(MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST), &monitor));
    OffsetRect(&p.rcNormalPosition, monitor.rcWork.left, monitor.rcWork.top);
    return p.rcNormalPosition;
  }
  char16_t myClass[64] = {};
  std::vector<HWND> myWindows;
};

// A window placed inside the work area before the window manager's frame was known is kept
// inside with its frame once it shows: moved in, and shrunk where it is larger; a window
// placed off the work area on purpose stays where it was put.
TEST_F(FramedPlacementTest, AWindowPlacedInsideTheWorkAreaIsKeptInsideWithItsFrame) {
  const RECT work{0, 0, 800, 500};
  const RECT frame{4, 24, 4, 6};
  PLT_SetTestWorkArea(&work);
  struct Case {
    const char* what;
    RECT placed;
    RECT expected;
  };
  const Case cases[] = {
      {"the work area's size at its corner", {0, 0, 800, 500}, {4, 24, 796, 494}},
      {"near the top left corner", {2, 10, 402, 310}, {4, 24, 404, 324}},
      {"near the bottom right corner", {398, 198, 798, 498}, {396, 194, 796, 494}},
      {"with room for its frame", {100, 100, 500, 400}, {100, 100, 500, 400}},
      {"partly below the work area", {100, 450, 500, 750}, {100, 450, 500, 750}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PLT_SetTestFrameMargins(nullptr);  // unknown when the window is placed
    HWND w = Open(c.placed, 0);
    PLT_SetTestFrameMargins(&frame);  // drawn by the window manager when it shows
    ShowWindow(w, SW_SHOW);
    PumpMessages();
    EXPECT_EQ(Rect(w), c.expected);
    EXPECT_EQ(Normal(w), c.expected);
    EXPECT_FALSE(PLT_IsSizedByUser(w));
  }
  // Windows still to open expect the frame last seen.
  RECT expected{};
  ASSERT_TRUE(PLT_GetFrameMargins(nullptr, &expected));
  EXPECT_EQ(expected, frame);
}

// Maximised and restored, by the program or by the window manager in whatever order it
// reports the place, the size and the state, a window keeps its normal rectangle; one shown
// maximised from the start and read back start after start keeps it too.
TEST_F(FramedPlacementTest, MaximisingNeverChangesTheNormalRectangle) {
  const RECT normal{120, 90, 420, 290};
  HWND w = Open(normal);
  ShowWindow(w, SW_SHOWMAXIMIZED);
  PumpMessages();
  RECT whole = Rect(w);
  EXPECT_EQ(Normal(w), normal);
  ShowWindow(w, SW_RESTORE);
  PumpMessages();
  EXPECT_EQ(Rect(w), normal);

  // The window manager sizes the window to the whole work area, then moves it there, then
  // tells of the maximised state.
  PLT_TestUserPlace(w, normal.left, normal.top, whole.right - whole.left, whole.bottom - whole.top);
  PLT_TestUserPlace(w, whole.left, whole.top, whole.right - whole.left, whole.bottom - whole.top);
  ShowWindow(w, SW_SHOWMAXIMIZED);
  PumpMessages();
  EXPECT_EQ(Normal(w), normal);
  EXPECT_FALSE(PLT_IsSizedByUser(w));
  ShowWindow(w, SW_RESTORE);
  PumpMessages();
  EXPECT_EQ(Rect(w), normal);

  // The user moves and sizes it: that is its normal rectangle from then on.
  PLT_TestUserPlace(w, 140, 100, 350, 260);
  PumpMessages();
  EXPECT_EQ(Normal(w), (RECT{140, 100, 490, 360}));
  EXPECT_TRUE(PLT_IsSizedByUser(w));

  // Three starts, each shown maximised from the start with the rectangle the last one left.
  RECT rect = normal;
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE(start);
    HWND again = CreateWindowEx(0, myClass, u"Maximised", WS_OVERLAPPEDWINDOW, rect.left, rect.top,
                                rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
    myWindows.push_back(again);
    ShowWindow(again, SW_SHOWMAXIMIZED);
    PumpMessages();
    rect = Normal(again);
    EXPECT_EQ(rect, normal);
    DestroyWindow(again);
    PumpMessagesThenPending();
  }
}

}  // namespace
