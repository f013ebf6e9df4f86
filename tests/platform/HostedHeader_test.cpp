// The header and progress bar controls hosted in layer windows: the header's items, its
// layout, the drag of a divider with the parent's say at every step, clicks, and the sort
// arrow the parent decides; the progress bar's range and position.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Header.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Progress.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"

namespace {

struct Notice {
  UINT code;
  int item;
  int width;
};

std::vector<Notice> gNotices;
UINT gRefuse = 0;        // a notification code the parent answers with TRUE
int gForcedWidth = -1;   // on HDN_TRACK the parent sets this width itself
HWND gHeader = nullptr;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMHEADER*>(lParam);
    gNotices.push_back(Notice{nm->hdr.code, nm->iItem, nm->pitem ? nm->pitem->cxy : -1});
    if (nm->hdr.code == HDN_TRACK && gForcedWidth >= 0) {
      HDITEM item;
      item.mask = HDI_WIDTH;
      item.cxy = gForcedWidth;
      SendMessage(nm->hdr.hwndFrom, HDM_SETITEM, WPARAM(nm->iItem), reinterpret_cast<LPARAM>(&item));
    }
    return nm->hdr.code == gRefuse ? TRUE : FALSE;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

int WidthOf(HWND header, int index) {
  HDITEM item;
  item.mask = HDI_WIDTH;
  SendMessage(header, HDM_GETITEM, WPARAM(index), reinterpret_cast<LPARAM>(&item));
  return item.cxy;
}

std::vector<UINT> Codes() {
  std::vector<UINT> out;
  for (const Notice& n : gNotices) {
    if (out.empty() || out.back() != n.code) out.push_back(n.code);
  }
  return out;
}

class HostedHeaderTest : public testing::Test {
 protected:
  void SetUp() override {
    gNotices.clear();
    gRefuse = 0;
    gForcedWidth = -1;
    WNDCLASSEX wc;
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_HEADER_PARENT", myClass, 64), 0);
    myTop = CreateWindowEx(0, myClass, u"Header", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 420, 200, nullptr,
                           nullptr, nullptr, nullptr);
    myHeader = CreateWindowEx(0, WC_HEADER, nullptr, WS_CHILD | WS_VISIBLE | HDS_BUTTONS, 0, 0, 400, 24, myTop,
                              reinterpret_cast<HMENU>(uintptr_t(9)), nullptr, nullptr);
    ASSERT_NE(myHeader, nullptr);
    gHeader = myHeader;
    const char16_t* titles[] = {u"Node", u"Object", u"Value"};
    for (int i = 0; i < 3; ++i) {
      HDITEM item;
      item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
      item.cxy = 100;
      item.pszText = const_cast<char16_t*>(titles[i]);
      item.fmt = HDF_STRING | (i == 2 ? HDF_RIGHT : HDF_LEFT);
      ASSERT_EQ(SendMessage(myHeader, HDM_INSERTITEM, WPARAM(i), reinterpret_cast<LPARAM>(&item)), i);
    }
    PumpMessages();
  }
  void TearDown() override {
    DestroyWindow(myTop);
    PumpMessagesThenPending();
    UnregisterClass(myClass, nullptr);
  }

  // The user drags the divider right of the first item from x 100 to x.
  void DragFirstDividerTo(int x) {
    PLT_TestMouse(myHeader, PLT_TEST_LEFT_DOWN, 100, 10);
    PumpMessages();
    PLT_TestMouse(myHeader, PLT_TEST_MOVE, (100 + x) / 2, 10);
    PumpMessages();
    PLT_TestMouse(myHeader, PLT_TEST_MOVE, x, 10);
    PumpMessages();
    PLT_TestMouse(myHeader, PLT_TEST_LEFT_UP, x, 10);
    PumpMessages();
  }

  char16_t myClass[64] = {};
  HWND myTop = nullptr;
  HWND myHeader = nullptr;
};

TEST_F(HostedHeaderTest, ItemsHaveTheirRectanglesAndTheLayoutTakesTheTop) {
  EXPECT_EQ(SendMessage(myHeader, HDM_GETITEMCOUNT, 0, 0), 3);
  RECT r;
  ASSERT_TRUE(SendMessage(myHeader, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 200);
  RECT area{0, 0, 400, 300};
  WINDOWPOS pos;
  HDLAYOUT layout{&area, &pos};
  ASSERT_TRUE(SendMessage(myHeader, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout)));
  EXPECT_GT(pos.cy, 10);
  EXPECT_EQ(pos.cx, 400);
  EXPECT_EQ(area.top, pos.cy);
  char16_t text[32] = {};
  HDITEM item;
  item.mask = HDI_TEXT | HDI_FORMAT;
  item.pszText = text;
  item.cchTextMax = 32;
  SendMessage(myHeader, HDM_GETITEM, 2, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(std::u16string(text), u"Value");
  EXPECT_EQ(item.fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
  EXPECT_TRUE(SendMessage(myHeader, HDM_DELETEITEM, 1, 0));
  EXPECT_EQ(SendMessage(myHeader, HDM_GETITEMCOUNT, 0, 0), 2);
}

TEST_F(HostedHeaderTest, DraggingADividerAsksTheParentAtEveryStep) {
  DragFirstDividerTo(160);
  std::vector<UINT> expected = {HDN_BEGINTRACK, HDN_ITEMCHANGING, HDN_TRACK, HDN_ITEMCHANGED,
                                HDN_ITEMCHANGING, HDN_TRACK, HDN_ITEMCHANGED, HDN_ENDTRACK};
  EXPECT_EQ(Codes(), expected);
  EXPECT_EQ(WidthOf(myHeader, 0), 160);
  EXPECT_EQ(gNotices.back().width, 160);
  for (const Notice& n : gNotices) EXPECT_EQ(n.item, 0);
}

TEST_F(HostedHeaderTest, AParentThatRefusesKeepsTheWidth) {
  for (UINT refused : {HDN_BEGINTRACK, HDN_ITEMCHANGING, HDN_TRACK}) {
    SCOPED_TRACE(int(refused));
    gNotices.clear();
    gRefuse = refused;
    DragFirstDividerTo(170);
    EXPECT_EQ(WidthOf(myHeader, 0), 100);
    RECT r;
    SendMessage(myHeader, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 100);
  }
}

TEST_F(HostedHeaderTest, AWidthTheParentSetsDuringTheDragStands) {
  gForcedWidth = 130;
  DragFirstDividerTo(180);
  EXPECT_EQ(WidthOf(myHeader, 0), 130);
}

TEST_F(HostedHeaderTest, AClickOnATitleIsReportedAndTheSortArrowStaysWhereTheParentPutsIt) {
  HDITEM item;
  item.mask = HDI_FORMAT;
  item.fmt = HDF_STRING | HDF_SORTUP;
  SendMessage(myHeader, HDM_SETITEM, 0, reinterpret_cast<LPARAM>(&item));
  PumpMessages();
  HBITMAP before = PLT_TestCaptureWindow(myHeader);
  PLT_TestMouse(myHeader, PLT_TEST_LEFT_DOWN, 150, 10);
  PLT_TestMouse(myHeader, PLT_TEST_LEFT_UP, 150, 10);
  PumpMessages();
  ASSERT_FALSE(gNotices.empty());
  EXPECT_EQ(gNotices.back().code, HDN_ITEMCLICK);
  EXPECT_EQ(gNotices.back().item, 1);
  // The click alone moves no arrow: the header looks as it did.
  HBITMAP after = PLT_TestCaptureWindow(myHeader);
  BITMAP a;
  BITMAP b;
  GetObject(before, sizeof(BITMAP), &a);
  GetObject(after, sizeof(BITMAP), &b);
  ASSERT_EQ(a.bmWidth, b.bmWidth);
  ASSERT_EQ(a.bmHeight, b.bmHeight);
  EXPECT_EQ(std::memcmp(a.bmBits, b.bmBits, size_t(a.bmWidthBytes) * size_t(a.bmHeight)), 0);
  DeleteObject(before);
  DeleteObject(after);
}

TEST_F(HostedHeaderTest, NoSizingHeadersNeverBeginADrag) {
  HWND fixed = CreateWindowEx(0, WC_HEADER, nullptr, WS_CHILD | WS_VISIBLE | HDS_NOSIZING, 0, 40, 400, 24, myTop,
                              nullptr, nullptr, nullptr);
  HDITEM item;
  item.mask = HDI_WIDTH;
  item.cxy = 100;
  SendMessage(fixed, HDM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item));
  SendMessage(fixed, HDM_INSERTITEM, 1, reinterpret_cast<LPARAM>(&item));
  PLT_TestMouse(fixed, PLT_TEST_LEFT_DOWN, 100, 10);
  PLT_TestMouse(fixed, PLT_TEST_MOVE, 150, 10);
  PLT_TestMouse(fixed, PLT_TEST_LEFT_UP, 150, 10);
  PumpMessages();
  EXPECT_EQ(WidthOf(fixed, 0), 100);
  for (const Notice& n : gNotices) EXPECT_NE(n.code, HDN_BEGINTRACK);
}

TEST(HostedProgress, PositionStaysInTheRangeAndTheBarShowsIt) {
  HWND bar = CreateWindowEx(0, PROGRESS_CLASS, nullptr, WS_POPUP | WS_VISIBLE, 20, 20, 200, 16, nullptr, nullptr,
                            nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(SendMessage(bar, PBM_SETRANGE, 0, MAKELPARAM(0, 100)), MAKELPARAM(0, 100));
  struct Case {
    int set;
    int shown;
  };
  const Case kCases[] = {{40, 40}, {150, 100}, {-5, 0}, {50, 50}};
  int previous = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.set);
    EXPECT_EQ(SendMessage(bar, PBM_SETPOS, WPARAM(intptr_t(c.set)), 0), previous);
    EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), c.shown);
    previous = c.shown;
  }
  SendMessage(bar, PBM_SETRANGE32, 10, 20);
  EXPECT_EQ(SendMessage(bar, PBM_GETPOS, 0, 0), 20);
  EXPECT_EQ(SendMessage(bar, PBM_GETRANGE, TRUE, 0), 10);
  // Half way: the left end is filled, the right end is not.
  SendMessage(bar, PBM_SETPOS, 15, 0);
  PumpMessages();
  HBITMAP shot = PLT_TestCaptureWindow(bar);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, shot);
  EXPECT_NE(GetPixel(dc, 20, 8), GetPixel(dc, 180, 8));
  DeleteDC(dc);
  DeleteObject(shot);
  DestroyWindow(bar);
  PumpMessagesThenPending();
}

}  // namespace
