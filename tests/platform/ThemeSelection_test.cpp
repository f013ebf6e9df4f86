// The theme library's list item part: selected and hot items are highlighted, each state
// looks different, normal and disabled items leave the list's background alone, and the
// highlight stays light enough for the window text drawn on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/DYX_Error.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Theme.h"

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 20;
constexpr int kListItemPart = 1;

struct Rgb {
  int r = 0;
  int g = 0;
  int b = 0;
  bool operator==(const Rgb&) const = default;
};

// 0.299 R + 0.587 G + 0.114 B, in thousandths of a level.
int Luminance(Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

class ThemeSelectionTest : public testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    myModule = LoadLibrary(u"UxTheme.dll");
    ASSERT_NE(myModule, nullptr);
    auto open = reinterpret_cast<PLT_OpenThemeDataFn>(GetProcAddress(myModule, "OpenThemeData"));
    myClose = reinterpret_cast<PLT_CloseThemeDataFn>(GetProcAddress(myModule, "CloseThemeData"));
    myDraw = reinterpret_cast<PLT_DrawThemeBackgroundFn>(GetProcAddress(myModule, "DrawThemeBackground"));
    ASSERT_TRUE(open && myClose && myDraw);
    myTheme = open(nullptr, u"ListView");
    ASSERT_NE(myTheme, nullptr);
  }
  void TearDown() override {
    if (myTheme) myClose(myTheme);
    if (myModule) FreeLibrary(myModule);
  }
  // The item drawn in a state into a fresh 32-bit bitmap whose pixels are all zero; the
  // pixel at (x, y) from the top left.
  Rgb Probe(int state, int x, int y) {
    BITMAPINFO info;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;  // top-down rows
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    EXPECT_NE(bmp, nullptr);
    if (!bmp) return Rgb{};
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT r{0, 0, kWidth, kHeight};
    EXPECT_EQ(myDraw(myTheme, dc, kListItemPart, state, &r, nullptr), S_OK);
    SelectObject(dc, old);
    DeleteDC(dc);
    const uint8_t* px = static_cast<const uint8_t*>(bits) + (y * kWidth + x) * 4;
    Rgb out{px[2], px[1], px[0]};
    DeleteObject(bmp);
    return out;
  }
  Rgb Centre(int state) { return Probe(state, kWidth / 2, kHeight / 2); }

  HMODULE myModule = nullptr;
  HTHEME myTheme = nullptr;
  PLT_CloseThemeDataFn myClose = nullptr;
  PLT_DrawThemeBackgroundFn myDraw = nullptr;
};

// The list item part's states: 1 normal, 2 hot, 3 selected, 4 disabled, 5 selected in a
// list without the focus, 6 hot and selected.
TEST_F(ThemeSelectionTest, SelectedAndHotItemsAreHighlightedEachInItsOwnWay) {
  const Rgb untouched{};
  struct Case {
    int state;
    bool painted;
  };
  const Case kCases[] = {{1, false}, {2, true}, {3, true}, {4, false}, {5, true}, {6, true}};
  std::vector<Rgb> looks;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.state);
    Rgb centre = Centre(c.state);
    EXPECT_EQ(centre != untouched, c.painted);
    if (!c.painted) continue;
    for (const Rgb& other : looks) EXPECT_NE(centre, other);
    looks.push_back(centre);
  }
}

TEST_F(ThemeSelectionTest, HighlightKeepsTheWindowTextReadableAndStrongerForSelection) {
  COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  const int textLuminance = Luminance(Rgb{GetRValue(text), GetGValue(text), GetBValue(text)});
  for (int state : {2, 3, 5, 6}) {
    SCOPED_TRACE(state);
    // Dark window text on the fill keeps at least half the full luminance range between them.
    EXPECT_GE(Luminance(Centre(state)) - textLuminance, 1000 * 255 / 2);
  }
  // Hot is the lightest tint, hot and selected the strongest.
  EXPECT_GT(Luminance(Centre(2)), Luminance(Centre(3)));
  EXPECT_GT(Luminance(Centre(3)), Luminance(Centre(6)));
}

TEST_F(ThemeSelectionTest, SelectedItemsHaveAnOutlineOfTheirOwn) {
  for (int state : {3, 5, 6}) {
    SCOPED_TRACE(state);
    Rgb corner = Probe(state, 0, 0);
    Rgb edge = Probe(state, kWidth - 1, kHeight / 2);
    EXPECT_NE(corner, Centre(state));
    EXPECT_EQ(edge, corner);
  }
  // A hot item is a plain tint.
  EXPECT_EQ(Probe(2, 0, 0), Centre(2));
}

}  // namespace
