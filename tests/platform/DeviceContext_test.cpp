// Drawing through device contexts onto DIB sections, checked by pixel probes: fills,
// text, edges, alpha blending; fonts and text measuring; painting a window.
#include <gtest/gtest.h>

#include <cstring>

#include "core/DYX_Error.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

namespace {

// A memory context with a fresh DIB section of the size and depth; rows bottom-up unless
// topDown.
struct Canvas {
  Canvas(int w, int h, int bits, bool topDown = false) : width(w), height(h), bitCount(bits) {
    BITMAPINFO info;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = topDown ? -h : h;
    info.bmiHeader.biBitCount = WORD(bits);
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
    stride = int(((w * bits + 31) / 32) * 4);
    bottomUp = !topDown;
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  uint8_t* At(int x, int y) {
    int row = bottomUp ? height - 1 - y : y;
    return static_cast<uint8_t*>(pixels) + row * stride + x * (bitCount / 8);
  }
  COLORREF Colour(int x, int y) {
    uint8_t* p = At(x, y);
    return RGB(p[2], p[1], p[0]);
  }
  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, width, height};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  int width, height, bitCount, stride = 0;
  bool bottomUp = true;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  HDC dc = nullptr;
  void* pixels = nullptr;
};

int CountNot(Canvas& c, COLORREF background, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) n += c.Colour(x, y) != background;
  }
  return n;
}

TEST(DibSection, RowsArePaddedToFourBytesAndZeroed) {
  struct Case {
    int width, bits, stride;
  };
  const Case kCases[] = {{1, 24, 4}, {3, 24, 12}, {4, 24, 12}, {5, 24, 16}, {1, 32, 4}, {3, 32, 12}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.bits);
    BITMAPINFO info;
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = 2;
    info.bmiHeader.biBitCount = WORD(c.bits);
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bmp, nullptr);
    DIBSECTION ds;
    ASSERT_EQ(GetObject(bmp, sizeof(ds), &ds), int(sizeof(ds)));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride);
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, 2);
    for (int i = 0; i < c.stride * 2; ++i) EXPECT_EQ(static_cast<uint8_t*>(bits)[i], 0);
    DeleteObject(bmp);
  }
}

TEST(DibSection, UnsupportedDepthsAndSizesAreRefused) {
  struct Case {
    int width, height, bits;
  };
  const Case kCases[] = {{4, 4, 8}, {4, 4, 16}, {0, 4, 32}, {4, 0, 32}, {-1, 4, 24}, {1 << 20, 1, 32}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.bits);
    BITMAPINFO info;
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = c.height;
    info.bmiHeader.biBitCount = WORD(c.bits);
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
  }
}

TEST(DeviceContext, FillLandsOnTheLogicalRowsOfBottomUpAndTopDownBitmaps) {
  for (bool topDown : {false, true}) {
    for (int depth : {24, 32}) {
      SCOPED_TRACE(testing::Message() << (topDown ? "top-down " : "bottom-up ") << depth);
      Canvas c(7, 5, depth, topDown);
      c.Fill(RGB(255, 255, 255));
      HBRUSH red = CreateSolidBrush(RGB(200, 10, 20));
      RECT r{1, 0, 3, 2};  // columns 1..2, rows 0..1
      FillRect(c.dc, &r, red);
      DeleteObject(red);
      for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
          bool inside = x >= 1 && x < 3 && y < 2;
          EXPECT_EQ(c.Colour(x, y), inside ? RGB(200, 10, 20) : RGB(255, 255, 255)) << x << "," << y;
        }
      }
      // Memory order: a bottom-up bitmap keeps logical row 0 in its last row.
      const uint8_t* firstRow = static_cast<uint8_t*>(c.pixels);
      EXPECT_EQ(firstRow[depth / 8 + 2], topDown ? 200 : 255);
      EXPECT_EQ(GetPixel(c.dc, 1, 0), RGB(200, 10, 20));
    }
  }
}

TEST(DeviceContext, LinesAndFramesCoverExactlyTheirPixels) {
  Canvas c(10, 10, 32);
  c.Fill(RGB(255, 255, 255));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(c.dc, pen);
  MoveToEx(c.dc, 1, 1, nullptr);
  LineTo(c.dc, 5, 1);  // pixels 1..4, not the end point
  LineTo(c.dc, 5, 4);  // from (5,1) down: pixels (5,1)..(5,3)
  SelectObject(c.dc, oldPen);
  DeleteObject(pen);
  EXPECT_EQ(CountNot(c, RGB(255, 255, 255), 0, 0, 10, 10), 4 + 3);
  EXPECT_EQ(c.Colour(4, 1), RGB(0, 0, 0));
  EXPECT_EQ(c.Colour(5, 1), RGB(0, 0, 0));
  EXPECT_EQ(c.Colour(5, 4), RGB(255, 255, 255));

  c.Fill(RGB(255, 255, 255));
  RECT r{2, 2, 8, 7};
  HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
  FrameRect(c.dc, &r, b);
  DeleteObject(b);
  // Perimeter of a 6 x 5 rectangle.
  EXPECT_EQ(CountNot(c, RGB(255, 255, 255), 0, 0, 10, 10), 2 * 6 + 2 * 5 - 4);
  EXPECT_EQ(c.Colour(3, 3), RGB(255, 255, 255));
}

TEST(DeviceContext, FocusRectangleDrawnTwiceLeavesNoTrace) {
  Canvas c(12, 12, 32);
  c.Fill(RGB(240, 240, 240));
  RECT r{1, 1, 11, 11};
  DrawFocusRect(c.dc, &r);
  EXPECT_GT(CountNot(c, RGB(240, 240, 240), 0, 0, 12, 12), 0);
  DrawFocusRect(c.dc, &r);
  EXPECT_EQ(CountNot(c, RGB(240, 240, 240), 0, 0, 12, 12), 0);
}

TEST(DeviceContext, SunkenEdgeDrawsTwoRingsAndAdjustsTheRectangle) {
  Canvas c(10, 10, 24);
  c.Fill(RGB(1, 2, 3));
  RECT r{0, 0, 10, 10};
  DrawEdge(c.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  int edge = GetSystemMetrics(SM_CXEDGE);
  EXPECT_EQ(r.left, edge);
  EXPECT_EQ(r.top, edge);
  EXPECT_EQ(r.right, 10 - edge);
  EXPECT_EQ(r.bottom, 10 - edge);
  // Outer ring: shadow at the top left, highlight at the bottom right; inside untouched.
  EXPECT_EQ(c.Colour(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.Colour(9, 9), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.Colour(1, 1), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(c.Colour(8, 8), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(c.Colour(5, 5), RGB(1, 2, 3));
}

TEST(DeviceContext, FrameControlsDrawSomethingAndMarkTheChecked) {
  Canvas c(40, 20, 32);
  int box = GetSystemMetrics(SM_CXMENUCHECK);
  ASSERT_GT(box, 8);
  c.Fill(RGB(1, 2, 3));
  RECT unchecked{0, 0, box, box};
  DrawFrameControl(c.dc, &unchecked, DFC_BUTTON, DFCS_BUTTONCHECK);
  RECT checked{20, 0, 20 + box, box};
  DrawFrameControl(c.dc, &checked, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  int window = CountNot(c, GetSysColor(COLOR_WINDOW), 0, 0, box, box);
  int marked = CountNot(c, GetSysColor(COLOR_WINDOW), 20, 0, 20 + box, box);
  EXPECT_GT(marked, window);  // the check mark replaces some of the white inside
  RECT push{0, 0, 30, 12};
  c.Fill(RGB(1, 2, 3));
  DrawFrameControl(c.dc, &push, DFC_BUTTON, DFCS_BUTTONPUSH);
  EXPECT_EQ(c.Colour(15, 6), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(c.Colour(35, 6), RGB(1, 2, 3));
}

TEST(DeviceContext, TextDrawsInsideItsRectangleOnly) {
  Canvas c(120, 40, 32);
  c.Fill(RGB(255, 255, 255));
  SetBkMode(c.dc, TRANSPARENT);
  SetTextColor(c.dc, RGB(0, 0, 0));
  RECT r{10, 5, 60, 30};
  DrawText(c.dc, u"Wide text that will not fit", -1, &r, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
  EXPECT_GT(CountNot(c, RGB(255, 255, 255), 10, 5, 60, 30), 10);
  // Clipped to the rectangle unless DT_NOCLIP.
  EXPECT_EQ(CountNot(c, RGB(255, 255, 255), 60, 0, 120, 40), 0);
  EXPECT_EQ(CountNot(c, RGB(255, 255, 255), 0, 0, 10, 40), 0);
}

TEST(DeviceContext, TextLooksTheSameOnBottomUpAndTopDownBitmaps) {
  Canvas up(60, 24, 32, false);
  Canvas down(60, 24, 32, true);
  for (Canvas* c : {&up, &down}) {
    c->Fill(RGB(255, 255, 255));
    SetBkMode(c->dc, TRANSPARENT);
    RECT r{0, 0, 60, 24};
    DrawText(c->dc, u"Tg", -1, &r, DT_SINGLELINE | DT_TOP | DT_LEFT);
  }
  // Glyphs drawn through the flip of a bottom-up bitmap are hinted a little differently,
  // so the ink is compared by its rows and amount, not pixel by pixel.
  auto inkRows = [](Canvas& c, int* first, int* last) {
    *first = -1;
    *last = -1;
    for (int y = 0; y < 24; ++y) {
      if (CountNot(c, RGB(255, 255, 255), 0, y, 60, y + 1) == 0) continue;
      if (*first < 0) *first = y;
      *last = y;
    }
  };
  int upFirst, upLast, downFirst, downLast;
  inkRows(up, &upFirst, &upLast);
  inkRows(down, &downFirst, &downLast);
  EXPECT_NEAR(upFirst, downFirst, 1);
  EXPECT_NEAR(upLast, downLast, 1);
  int upInk = CountNot(up, RGB(255, 255, 255), 0, 0, 60, 24);
  int downInk = CountNot(down, RGB(255, 255, 255), 0, 0, 60, 24);
  EXPECT_NEAR(upInk, downInk, downInk / 3);
  // Top-aligned: the ink starts near the top in both, so neither is upside down.
  EXPECT_LT(upFirst, 8);
  EXPECT_LT(downFirst, 8);
}

TEST(DeviceContext, MeasuringWrapsWordsWithinTheWidth) {
  HDC dc = GetDC(nullptr);
  TEXTMETRIC tm;
  ASSERT_TRUE(GetTextMetrics(dc, &tm));
  EXPECT_GT(tm.tmHeight, 0);
  EXPECT_GT(tm.tmAveCharWidth, 0);
  SIZE one;
  SIZE two;
  GetTextExtentPoint32(dc, u"abcabc", 3, &one);
  GetTextExtentPoint32(dc, u"abcabc", 6, &two);
  EXPECT_NEAR(two.cx, 2 * one.cx, 1);  // advances are fractional
  EXPECT_EQ(one.cy, tm.tmHeight);
  RECT single{0, 0, 1000, 0};
  int h1 = DrawText(dc, u"alpha beta gamma delta", -1, &single, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(h1, tm.tmHeight);
  EXPECT_LT(single.right, 1000);
  RECT narrow{0, 0, single.right / 2, 0};
  int h2 = DrawText(dc, u"alpha beta gamma delta", -1, &narrow, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_GE(h2, 2 * tm.tmHeight);
  EXPECT_LE(narrow.right, single.right / 2);
  // "&&" shows one ampersand and "&x" only the x, unless DT_NOPREFIX.
  RECT a{0, 0, 1000, 0}, b{0, 0, 1000, 0}, c{0, 0, 1000, 0};
  DrawText(dc, u"a&&b", -1, &a, DT_CALCRECT | DT_SINGLELINE);
  DrawText(dc, u"a&b", -1, &b, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  DrawText(dc, u"a&b", -1, &c, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(a.right, b.right);
  EXPECT_LT(c.right, b.right);
  ReleaseDC(nullptr, dc);
}

TEST(Fonts, MessageFontIsTheBaseAndStylesChangeTheText) {
  NONCLIENTMETRICS m;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0));
  EXPECT_LT(m.lfMessageFont.lfHeight, 0);
  EXPECT_NE(m.lfMessageFont.lfFaceName[0], 0);
  LOGFONT bold = m.lfMessageFont;
  bold.lfWeight = FW_BOLD;
  LOGFONT big = m.lfMessageFont;
  big.lfHeight = m.lfMessageFont.lfHeight * 2;
  HFONT normalFont = CreateFontIndirect(&m.lfMessageFont);
  HFONT boldFont = CreateFontIndirect(&bold);
  HFONT bigFont = CreateFontIndirect(&big);
  HDC dc = GetDC(nullptr);
  auto measure = [dc](HFONT f, TEXTMETRIC* tm) {
    HGDIOBJ old = SelectObject(dc, f);
    SIZE s;
    GetTextExtentPoint32(dc, u"Measured Text", 13, &s);
    GetTextMetrics(dc, tm);
    SelectObject(dc, old);
    return s.cx;
  };
  TEXTMETRIC tmNormal, tmBold, tmBig;
  int normal = measure(normalFont, &tmNormal);
  int wide = measure(boldFont, &tmBold);
  int large = measure(bigFont, &tmBig);
  EXPECT_GT(wide, normal);
  EXPECT_GT(large, normal * 3 / 2);
  EXPECT_GT(tmBig.tmHeight, tmNormal.tmHeight * 3 / 2);
  EXPECT_EQ(tmBold.tmWeight, FW_BOLD);
  ReleaseDC(nullptr, dc);
  DeleteObject(normalFont);
  DeleteObject(boldFont);
  DeleteObject(bigFont);
}

TEST(Fonts, FixedPitchFacesStayFixedPitchWhenNotInstalled) {
  HDC dc = GetDC(nullptr);
  for (const char* face : {"Lucida Console", "Courier New", "Consolas"}) {
    SCOPED_TRACE(face);
    LOGFONT lf;
    lf.lfHeight = -11;
    for (size_t i = 0; face[i]; ++i) lf.lfFaceName[i] = char16_t(face[i]);
    HFONT font = CreateFontIndirect(&lf);
    ASSERT_NE(font, nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE narrow, wide;
    GetTextExtentPoint32(dc, u"iiiiiiiiii", 10, &narrow);
    GetTextExtentPoint32(dc, u"WWWWWWWWWW", 10, &wide);
    EXPECT_EQ(narrow.cx, wide.cx);  // columns of text line up
    SelectObject(dc, old);
    DeleteObject(font);
  }
  ReleaseDC(nullptr, dc);
}

TEST(AlphaBlend, PremultipliedPixelsMixWithTheBackgroundByTheirAlpha) {
  Canvas dest(4, 1, 24);
  dest.Fill(RGB(0, 0, 200));  // red 0, green 0, blue 200
  Canvas src(4, 1, 32);
  // Premultiplied blue, green, red, alpha: opaque red, half-transparent green, clear, opaque white.
  const uint8_t kPixels[4][4] = {{0, 0, 255, 255}, {0, 128, 0, 128}, {0, 0, 0, 0}, {255, 255, 255, 255}};
  std::memcpy(src.At(0, 0), kPixels, sizeof(kPixels));
  BLENDFUNCTION blend;
  blend.AlphaFormat = AC_SRC_ALPHA;
  ASSERT_TRUE(AlphaBlend(dest.dc, 0, 0, 4, 1, src.dc, 0, 0, 4, 1, blend));
  struct Case {
    int x;
    int r, g, b;
  };
  // Result = source + destination * (255 - alpha) / 255.
  const Case kCases[] = {{0, 255, 0, 0}, {1, 0, 128, 100}, {2, 0, 0, 200}, {3, 255, 255, 255}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.x);
    COLORREF got = dest.Colour(c.x, 0);
    EXPECT_NEAR(GetRValue(got), c.r, 2);
    EXPECT_NEAR(GetGValue(got), c.g, 2);
    EXPECT_NEAR(GetBValue(got), c.b, 2);
  }
  // Per-pixel alpha needs a 32-bit source.
  Canvas src24(4, 1, 24);
  EXPECT_FALSE(AlphaBlend(dest.dc, 0, 0, 4, 1, src24.dc, 0, 0, 4, 1, blend));
  // A source rectangle outside the bitmap is refused.
  EXPECT_FALSE(AlphaBlend(dest.dc, 0, 0, 4, 1, src.dc, 1, 0, 4, 1, blend));
}

TEST(AlphaBlend, BitmapsKeepTheirOrientationWhenCopied) {
  Canvas src(2, 2, 32);  // bottom-up
  src.Fill(RGB(0, 0, 0));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT top{0, 0, 2, 1};
  FillRect(src.dc, &top, red);
  DeleteObject(red);
  Canvas dest(2, 2, 24, true);  // top-down
  BLENDFUNCTION blend;  // constant alpha 255, no per-pixel alpha: a copy
  ASSERT_TRUE(AlphaBlend(dest.dc, 0, 0, 2, 2, src.dc, 0, 0, 2, 2, blend));
  EXPECT_EQ(dest.Colour(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dest.Colour(1, 1), RGB(0, 0, 0));
  Canvas copy(2, 2, 32);
  ASSERT_TRUE(BitBlt(copy.dc, 0, 0, 2, 2, src.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(copy.Colour(1, 0), RGB(255, 0, 0));
  EXPECT_EQ(copy.Colour(0, 1), RGB(0, 0, 0));
}

TEST(SystemMetrics, ComeFromTheStyleAndAreSensible) {
  struct Case {
    int index;
    int low, high;
  };
  const Case kCases[] = {{SM_CXVSCROLL, 8, 40}, {SM_CYHSCROLL, 8, 40}, {SM_CXEDGE, 1, 4},  {SM_CXBORDER, 1, 2},
                         {SM_CXMENUCHECK, 8, 32}, {SM_CYCURSOR, 16, 64}, {SM_CXSCREEN, 320, 100000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    EXPECT_GE(GetSystemMetrics(c.index), c.low);
    EXPECT_LE(GetSystemMetrics(c.index), c.high);
  }
  // Text and window colours differ, so text shows.
  EXPECT_NE(GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_NE(GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT));
}

TEST(Monitors, RectanglesFindTheirScreenAndItsWorkArea) {
  int width = GetSystemMetrics(SM_CXSCREEN);
  int height = GetSystemMetrics(SM_CYSCREEN);
  RECT inside{10, 10, 100, 100};
  HMONITOR m = MonitorFromRect(&inside, MONITOR_DEFAULTTONULL);
  ASSERT_NE(m, nullptr);
  MONITORINFO info;
  ASSERT_TRUE(GetMonitorInfo(m, &info));
  EXPECT_EQ(info.rcMonitor.right - info.rcMonitor.left, width);
  EXPECT_EQ(info.rcMonitor.bottom - info.rcMonitor.top, height);
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  // The work area lies within the screen.
  EXPECT_GE(info.rcWork.left, info.rcMonitor.left);
  EXPECT_LE(info.rcWork.right, info.rcMonitor.right);
  struct Case {
    const char* name;
    DWORD flags;
    bool found;
  };
  const Case kCases[] = {{"nearest", MONITOR_DEFAULTTONEAREST, true},
                         {"primary", MONITOR_DEFAULTTOPRIMARY, true},
                         {"none", MONITOR_DEFAULTTONULL, false}};
  RECT far{-100000, -100000, -99000, -99000};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MonitorFromRect(&far, c.flags) != nullptr, c.found);
  }
  EXPECT_FALSE(GetMonitorInfo(nullptr, &info));
}

int gPaintCalls = 0;

LRESULT PaintingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_PAINT) return DefWindowProc(hwnd, message, wParam, lParam);
  ++gPaintCalls;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT r{0, 0, 10, 10};
  HBRUSH b = CreateSolidBrush(RGB(10, 200, 30));
  FillRect(dc, &r, b);
  DeleteObject(b);
  EndPaint(hwnd, &ps);
  return 0;
}

TEST(WindowPainting, PaintMessageDrawsOverTheClassBackground) {
  WNDCLASSEX wc;
  wc.lpfnWndProc = PaintingProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1));
  char16_t name[64];
  ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_PAINT", name, 64), 0);
  HWND top = CreateWindowEx(0, name, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr,
                            nullptr, nullptr);
  HWND framed = CreateWindowEx(WS_EX_CLIENTEDGE, name, u"", WS_CHILD | WS_VISIBLE, 20, 5, 30, 30, top, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(framed, nullptr);
  gPaintCalls = 0;
  HBITMAP shot = PLT_TestCaptureWindow(top);
  ASSERT_NE(shot, nullptr);
  EXPECT_GT(gPaintCalls, 0);
  DIBSECTION ds;
  ASSERT_EQ(GetObject(shot, sizeof(ds), &ds), int(sizeof(ds)));
  auto colour = [&ds](int x, int y) {
    const uint8_t* p = static_cast<uint8_t*>(ds.dsBm.bmBits) + y * ds.dsBm.bmWidthBytes + x * 4;
    return RGB(p[2], p[1], p[0]);
  };
  EXPECT_EQ(colour(2, 2), RGB(10, 200, 30));
  EXPECT_EQ(colour(15, 30), GetSysColor(COLOR_BTNFACE));
  // The child's client area starts inside its edge, where its own painting begins.
  int edge = GetSystemMetrics(SM_CXEDGE);
  EXPECT_EQ(colour(20, 5), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(colour(20 + edge, 5 + edge), RGB(10, 200, 30));
  DeleteObject(shot);
  DestroyWindow(top);
  PLT_ProcessPending();
  UnregisterClass(name, nullptr);
}

}  // namespace
