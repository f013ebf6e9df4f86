// Window scroll bars: shown when the range exceeds the page, taking room from the client
// area; user requests arrive as scroll messages and the thumb moves only when the window
// sets the position.
#include <gtest/gtest.h>

#include <vector>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

namespace {

// One scroll message as ScrollProc received it, in order of arrival. The position matters for the
// thumb requests; the tests of line and page requests leave it unread.
struct Scroll {
  UINT message;
  int request;
  int position;
};
// The window procedure is a plain function with no link to the fixture, so what it records lives
// in globals. They outlast a test, which is why SetUp clears them.
std::vector<Scroll> gScrolls;
std::vector<LPARAM> gSizes;
bool gFollow = false;  // the window moves the position by its own rule

LRESULT ScrollProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE) gSizes.push_back(lParam);
  if (message == WM_VSCROLL || message == WM_HSCROLL) {
    // The position travels as a signed 16-bit half of wParam: going through int16_t turns 0xFFFB
    // into -5, not 65531.
    gScrolls.push_back(Scroll{message, LOWORD(wParam), int(int16_t(HIWORD(wParam)))});
    if (gFollow && LOWORD(wParam) == SB_LINEDOWN) {
      SCROLLINFO si;
      si.fMask = SIF_POS;
      // The mask asks for the position alone, so the same structure can be handed back to
      // SetScrollInfo without touching the range or the page.
      GetScrollInfo(hwnd, SB_VERT, &si);
      si.nPos += 10;
      SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
    }
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class ScrollBarTest : public testing::Test {
 protected:
  void SetUp() override {
    gScrolls.clear();
    gSizes.clear();
    gFollow = false;
    WNDCLASSEX wc;
    wc.lpfnWndProc = ScrollProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_SCROLL", myClass, 64), 0);
    myTop = CreateWindowEx(0, myClass, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300, nullptr, nullptr,
                           nullptr, nullptr);
    myWindow = CreateWindowEx(WS_EX_CLIENTEDGE, myClass, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, 0, 0,
                              200, 150, myTop, nullptr, nullptr, nullptr);
    // Sizes reported while the two windows were being created are dropped, so a test sees just
    // those its own calls cause.
    gSizes.clear();
  }
  void TearDown() override {
    // The child goes with its parent. Pending messages are run before the class is unregistered,
    // because a class can't be removed while a window still uses it.
    DestroyWindow(myTop);
    PLT_ProcessPending();
    UnregisterClass(myClass, nullptr);
  }
  // Sets range, page and position in one call, so the position is judged against the new range and
  // page, not against those of an earlier call.
  void SetRange(int max, int page, int pos) {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = max;
    si.nPage = UINT(page);
    si.nPos = pos;
    SetScrollInfo(myWindow, SB_VERT, &si, TRUE);
  }
  int Position() {
    SCROLLINFO si;
    si.fMask = SIF_POS;
    GetScrollInfo(myWindow, SB_VERT, &si);
    return si.nPos;
  }
  char16_t myClass[64] = {};
  HWND myTop = nullptr;
  HWND myWindow = nullptr;
};

TEST_F(ScrollBarTest, ABarAppearsWhenTheRangeExceedsThePageAndTakesClientRoom) {
  int edge = GetSystemMetrics(SM_CXEDGE);
  int bar = GetSystemMetrics(SM_CXVSCROLL);
  RECT r;
  GetClientRect(myWindow, &r);
  EXPECT_EQ(r.right, 200 - 2 * edge);
  // The range counts both ends: 0 to 99 is 100 steps, which a page of 100 just covers. With 0 to
  // 199 there are 200, so the bar must show.
  SetRange(99, 100, 0);  // everything fits: no bar
  GetClientRect(myWindow, &r);
  EXPECT_EQ(r.right, 200 - 2 * edge);
  EXPECT_TRUE(gSizes.empty());
  SetRange(199, 100, 0);
  GetClientRect(myWindow, &r);
  EXPECT_EQ(r.right, 200 - 2 * edge - bar);
  // Exactly one WM_SIZE, and with the full height: the horizontal style is set too, but that bar
  // was given no range and takes no room.
  EXPECT_EQ(gSizes, std::vector<LPARAM>{MAKELPARAM(200 - 2 * edge - bar, 150 - 2 * edge)});
  SetRange(50, 100, 0);
  GetClientRect(myWindow, &r);
  EXPECT_EQ(r.right, 200 - 2 * edge);
}

TEST_F(ScrollBarTest, PositionIsKeptWithinTheRangeLessThePage) {
  struct Case {
    int requested, expected;
  };
  // The highest position is nMax - nPage + 1, here 199 - 100 + 1 = 100, so 100 is kept and 101
  // falls back to it.
  const Case kCases[] = {{-5, 0}, {0, 0}, {50, 50}, {100, 100}, {101, 100}, {1000, 100}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.requested);
    SetRange(199, 100, c.requested);
    EXPECT_EQ(Position(), c.expected);
  }
}

TEST_F(ScrollBarTest, UserRequestsArriveAsMessagesAndTheThumbWaitsForTheWindow) {
  SetRange(199, 100, 20);
  PLT_TestScrollClick(myWindow, SB_VERT, SB_LINEDOWN);
  PLT_TestScrollClick(myWindow, SB_VERT, SB_PAGEUP);
  ASSERT_EQ(gScrolls.size(), 2u);
  EXPECT_EQ(gScrolls[0].message, UINT(WM_VSCROLL));
  EXPECT_EQ(gScrolls[0].request, SB_LINEDOWN);
  EXPECT_EQ(gScrolls[1].request, SB_PAGEUP);
  EXPECT_EQ(Position(), 20);  // the window did not move it
  gFollow = true;
  PLT_TestScrollClick(myWindow, SB_VERT, SB_LINEDOWN);
  EXPECT_EQ(Position(), 30);
  gScrolls.clear();
  // ScrollProc answers only SB_LINEDOWN, even with gFollow set, so the drag is recorded without
  // the window moving its position.
  PLT_TestScrollDrag(myWindow, SB_VERT, 70);
  // A drag may send several track messages, so the first is checked from the front and the closing
  // pair from the back.
  ASSERT_GE(gScrolls.size(), 3u);
  EXPECT_EQ(gScrolls[0].request, SB_THUMBTRACK);
  EXPECT_EQ(gScrolls[0].position, 70);
  SCROLLINFO si;
  si.fMask = SIF_TRACKPOS;
  GetScrollInfo(myWindow, SB_VERT, &si);
  EXPECT_EQ(si.nTrackPos, 70);
  EXPECT_EQ(gScrolls[gScrolls.size() - 2].request, SB_THUMBPOSITION);
  EXPECT_EQ(gScrolls.back().request, SB_ENDSCROLL);
}

}  // namespace
