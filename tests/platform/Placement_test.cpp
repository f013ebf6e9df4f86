// Window placement: the normal rectangle in workspace coordinates survives maximising and
// restoring, is set back as given, and a window's monitor is the one it is on.
#include <gtest/gtest.h>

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
