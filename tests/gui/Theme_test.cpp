// Theme painting: loading the theme library, the dialogs' theme handles and transparency
// flags, the classic painters' pixels, element margins, and the alpha bitmap preparation
// checked byte for byte on small BMP fixtures.
#include "gui/GOW_Theme.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/gui/BitmapFiles.h"
#include "tests/gui/GuiTestFrame.h"
#include "tests/platform/MessagePump.h"

namespace {

// A 32-bit top-down bitmap in a memory context, filled with one colour, to paint on.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill) {
    BITMAPINFO info;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    myBitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    myDc = CreateCompatibleDC(nullptr);
    SelectObject(myDc, myBitmap);
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(myDc, &all, brush);
    DeleteObject(brush);
  }
  ~Canvas() {
    DeleteDC(myDc);
    DeleteObject(myBitmap);
  }
  HDC Dc() const { return myDc; }
  COLORREF At(int x, int y) const { return GetPixel(myDc, x, y); }

 private:
  HBITMAP myBitmap = nullptr;
  HDC myDc = nullptr;
};

constexpr COLORREF kPaper = RGB(0x12, 0x34, 0x56);  // a colour no painter draws

class ThemeTest : public testing::Test {
 protected:
  void SetUp() override {
    PLT_SetThemeLibraryAbsent(false);
    PLT_SetThemeFunctionMissing(nullptr);
    ASSERT_TRUE(GOW_System::Initialize()) << std::hex << DYX_GetLastError();
    myFrame = MakeTestFrame(u"frame", 300, 200);
    DYX_SetLastError(0);
  }
  void TearDown() override {
    CloseDialogFrameAndToolkit(myDialog, myFrame);
    PLT_SetThemeLibraryAbsent(false);
    PLT_SetThemeFunctionMissing(nullptr);
    PumpMessagesThenPending();
  }
  // Loads the library again under the given conditions.
  bool Reload(bool absent, const char* missing) {
    GOW_System::UnloadTheme();
    PLT_SetThemeLibraryAbsent(absent);
    PLT_SetThemeFunctionMissing(missing);
    DYX_SetLastError(0);
    return GOW_System::LoadTheme();
  }
  GOW_Dialog* MakeDialog() {
    myDialog = new GOW_Dialog;
    EXPECT_TRUE(myDialog->InitWindow(myFrame)) << std::hex << DYX_GetLastError();
    return myDialog;
  }

  HWND myFrame = nullptr;
  GOW_Dialog* myDialog = nullptr;
};

TEST_F(ThemeTest, LoadingTheLibraryReportsWhatIsMissing) {
  struct Case {
    const char* name;
    bool absent;
    const char* missing;
    bool loaded;
    uint32_t error;
  };
  const Case kCases[] = {
      {"present", false, nullptr, true, 0},
      {"absent", true, nullptr, false, RIV_LOC_ERR_FAILED_TO_OPEN_FILE},
      {"no OpenThemeData", false, "OpenThemeData", false, GOW_ERR_THEME_FUNCTION},
      {"no DrawThemeBackground", false, "DrawThemeBackground", false, GOW_ERR_THEME_FUNCTION},
      {"no IsThemePartDefined", false, "IsThemePartDefined", false, GOW_ERR_THEME_FUNCTION},
      {"optional GetThemeMargins missing", false, "GetThemeMargins", true, 0},
      {"optional transparency missing", false, "IsThemeBackgroundPartiallyTransparent", true, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Reload(c.absent, c.missing), c.loaded);
    EXPECT_EQ(GOW_IsThemeLoaded(), c.loaded);
    EXPECT_EQ(DYX_GetLastError(), c.error);
    EXPECT_EQ(gThemeLibrary.myDrawThemeBackground != nullptr, c.loaded);
  }
  GOW_System::UnloadTheme();
  EXPECT_FALSE(GOW_IsThemeLoaded());
  EXPECT_EQ(gThemeLibrary.mySetWindowTheme, nullptr);
}

TEST_F(ThemeTest, DialogOpensEveryElementAndTellsWhichArePartlyTransparent) {
  GOW_Dialog* dialog = MakeDialog();
  for (int e = 0; e < GOW_ELEMENT_COUNT; ++e) {
    SCOPED_TRACE(e);
    HTHEME handle = dialog->myThemes.myHandles[e];
    ASSERT_NE(handle, nullptr);
    // The flag follows the library's own answer for the element's main part.
    const int kMainPart[GOW_ELEMENT_COUNT] = {1, 1, 5, 4, 1, 2, 3, 1};
    bool transparent = gThemeLibrary.myIsPartiallyTransparent(handle, kMainPart[e], 1) ||
                       gThemeLibrary.myIsPartiallyTransparent(handle, kMainPart[e], 2);
    if (e == GOW_ELEMENT_TOOLBAR_BUTTON) transparent = false;  // never drawn over the parent's background
    EXPECT_EQ(dialog->myThemes.myTransparent[e] != 0, transparent);
  }
}

TEST_F(ThemeTest, WithoutTheLibraryEveryHandleStaysNullAndPaintingIsClassic) {
  ASSERT_FALSE(Reload(true, nullptr));
  GOW_Dialog* dialog = MakeDialog();
  for (int e = 0; e < GOW_ELEMENT_COUNT; ++e) EXPECT_EQ(dialog->myThemes.myHandles[e], nullptr) << e;
  DYX_SetLastError(0);
  Canvas canvas(40, 20, kPaper);
  EXPECT_TRUE(DrawThemedElement(20, 0, 0, canvas.Dc(), &dialog->myThemes, GOW_ELEMENT_PUSH_BUTTON, 0, 40,
                                dialog->myWindow));
  // The classic push button: a soft raised edge around the button face.
  EXPECT_EQ(canvas.At(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(canvas.At(39, 19), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(canvas.At(20, 10), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

TEST_F(ThemeTest, ThemeChangeReloadsTheHandlesAndFlags) {
  GOW_Dialog* dialog = MakeDialog();
  GOW_CloseThemes(&dialog->myThemes);
  ASSERT_EQ(dialog->myThemes.myHandles[GOW_ELEMENT_PUSH_BUTTON], nullptr);
  SendMessage(dialog->myWindow, WM_THEMECHANGED, 0, 0);
  for (int e = 0; e < GOW_ELEMENT_COUNT; ++e) EXPECT_NE(dialog->myThemes.myHandles[e], nullptr) << e;
  EXPECT_EQ(dialog->myThemes.myTransparent[GOW_ELEMENT_PUSH_BUTTON],
            gThemeLibrary.myIsPartiallyTransparent(dialog->myThemes.myHandles[GOW_ELEMENT_PUSH_BUTTON], 1, 1) ? 1 : 0);
}

TEST_F(ThemeTest, WithoutTheTransparencyFunctionNoElementIsTransparent) {
  ASSERT_TRUE(Reload(false, "IsThemeBackgroundPartiallyTransparent"));
  GOW_Dialog* dialog = MakeDialog();
  for (int e = 0; e < GOW_ELEMENT_COUNT; ++e) {
    EXPECT_NE(dialog->myThemes.myHandles[e], nullptr) << e;
    EXPECT_EQ(dialog->myThemes.myTransparent[e], 0) << e;
  }
}

TEST_F(ThemeTest, ElementMarginsComeFromTheThemeOrTheSystemEdges) {
  GOW_Dialog* dialog = MakeDialog();
  MARGINS button;
  ASSERT_EQ(gThemeLibrary.myGetThemeMargins(dialog->myThemes.myHandles[GOW_ELEMENT_PUSH_BUTTON], nullptr, 1, 1,
                                            TMT_CONTENTMARGINS, nullptr, &button),
            S_OK);
  MARGINS combo;
  ASSERT_EQ(gThemeLibrary.myGetThemeMargins(dialog->myThemes.myHandles[GOW_ELEMENT_COMBO_BOX], nullptr, 5, 1,
                                            TMT_CONTENTMARGINS, nullptr, &combo),
            S_OK);
  const int ex = GetSystemMetrics(SM_CXEDGE);
  const int ey = GetSystemMetrics(SM_CYEDGE);
  struct Case {
    int element;
    bool themed;
    int left, top, right, bottom;
  };
  const Case kCases[] = {
      {GOW_ELEMENT_PUSH_BUTTON, true, button.cxLeftWidth, button.cyTopHeight, button.cxRightWidth, button.cyBottomHeight},
      {GOW_ELEMENT_COMBO_BOX, true, combo.cxLeftWidth, combo.cyTopHeight, combo.cxRightWidth, combo.cyBottomHeight},
      {GOW_ELEMENT_COMBO_BORDER, true, combo.cxLeftWidth, combo.cyTopHeight, combo.cxRightWidth, combo.cyBottomHeight},
      {GOW_ELEMENT_EDIT_FRAME, true, ex, ey, ex, ey},
      {GOW_ELEMENT_LIST_ITEM, true, ex, ey, ex, ey},
      {GOW_ELEMENT_PUSH_BUTTON, false, ex, ey, ex, ey},
      {GOW_ELEMENT_TREE_GLYPH, true, 0, 0, 0, 0},
      {GOW_ELEMENT_CHECK_BOX, false, 0, 0, 0, 0},
      {GOW_ELEMENT_TOOLBAR_BUTTON, true, 0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.element) + (c.themed ? " themed" : " classic"));
    int l = -1, t = -1, r = -1, b = -1;
    GOW_GetElementMargins(c.element, c.themed ? &dialog->myThemes : nullptr, &l, &t, &r, &b);
    EXPECT_EQ(l, c.left);
    EXPECT_EQ(t, c.top);
    EXPECT_EQ(r, c.right);
    EXPECT_EQ(b, c.bottom);
  }
}

TEST_F(ThemeTest, ClassicListItemsAreOutlinesWithoutFill) {
  struct Case {
    uint32_t state;
    bool drawn;
    COLORREF outline;
  };
  const Case kCases[] = {
      {1, false, 0},  // selected but inactive: nothing
      {2, true, RGB(0x60, 0x60, 0x60)},
      {4, true, RGB(0xC0, 0xC0, 0xC0)},
      {6, true, RGB(0x80, 0x80, 0x80)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.state);
    Canvas canvas(30, 12, kPaper);
    EXPECT_TRUE(DrawThemedElement(12, 0, 0, canvas.Dc(), nullptr, GOW_ELEMENT_LIST_ITEM, c.state, 30, nullptr));
    EXPECT_EQ(canvas.At(0, 0), c.drawn ? c.outline : kPaper);
    EXPECT_EQ(canvas.At(29, 11), c.drawn ? c.outline : kPaper);
    EXPECT_EQ(canvas.At(15, 6), kPaper);
  }
}

TEST_F(ThemeTest, ListItemStatesOutsideTheFourAreRefused) {
  GOW_Dialog* dialog = MakeDialog();
  for (const GOW_DialogThemes* themes : {static_cast<const GOW_DialogThemes*>(nullptr),
                                         static_cast<const GOW_DialogThemes*>(&dialog->myThemes)}) {
    for (uint32_t state : {0u, 3u, 5u}) {
      SCOPED_TRACE(std::to_string(state) + (themes ? " themed" : " classic"));
      DYX_SetLastError(0);
      Canvas canvas(30, 12, kPaper);
      EXPECT_FALSE(DrawThemedElement(12, 0, 0, canvas.Dc(), themes, GOW_ELEMENT_LIST_ITEM, state, 30, nullptr));
      EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
      EXPECT_EQ(canvas.At(15, 6), kPaper);
    }
  }
}

TEST_F(ThemeTest, ClassicTreeGlyphIsAPlusWhenClosedAndAMinusWhenOpened) {
  for (bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "opened" : "closed");
    Canvas canvas(17, 17, kPaper);
    DrawThemedElement(17, 0, 0, canvas.Dc(), nullptr, GOW_ELEMENT_TREE_GLYPH, opened ? uint32_t(GOW_ELEMENT_OPENED) : 0u, 17,
                      nullptr);
    // Box from (4, 4) to (14, 14); lines through the middle (8, 8).
    EXPECT_EQ(canvas.At(4, 4), RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(canvas.At(13, 13), RGB(0x80, 0x80, 0x80));
    EXPECT_EQ(canvas.At(6, 8), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(11, 8), RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(8, 6), opened ? kPaper : RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(8, 11), opened ? kPaper : RGB(0, 0, 0));
    EXPECT_EQ(canvas.At(2, 2), kPaper);
  }
}

TEST_F(ThemeTest, CheckBoxElementTakesTheMenuCheckSizeAtTheLeft) {
  const int check = GetSystemMetrics(SM_CXMENUCHECK);
  const int checkHeight = GetSystemMetrics(SM_CYMENUCHECK);
  const int height = checkHeight + 10;
  for (bool themed : {false, true}) {
    SCOPED_TRACE(themed ? "themed" : "classic");
    GOW_Dialog* dialog = themed ? MakeDialog() : nullptr;
    Canvas canvas(check + 30, height, kPaper);
    DrawThemedElement(height, 0, 0, canvas.Dc(), dialog ? &dialog->myThemes : nullptr, GOW_ELEMENT_CHECK_BOX,
                      GOW_ELEMENT_CHECKED, check + 30, dialog ? dialog->myWindow : nullptr);
    int top = (height - checkHeight) / 2;
    EXPECT_NE(canvas.At(check / 2, top + checkHeight / 2), kPaper);
    // Nothing right of the box, nor above or below it.
    EXPECT_EQ(canvas.At(check + 5, height / 2), kPaper);
    EXPECT_EQ(canvas.At(check / 2, 1), kPaper);
    EXPECT_EQ(canvas.At(check / 2, height - 2), kPaper);
    delete myDialog;
    myDialog = nullptr;
  }
}

TEST_F(ThemeTest, EveryThemedElementLooksDisabledWhenItIs) {
  GOW_Dialog* dialog = MakeDialog();
  struct Case {
    const char* name;
    int element;
    uint32_t state;
    int width;
  };
  const Case kCases[] = {
      {"push button", GOW_ELEMENT_PUSH_BUTTON, 0, 60},
      {"edit frame", GOW_ELEMENT_EDIT_FRAME, 0, 60},
      {"combo box", GOW_ELEMENT_COMBO_BOX, 0, 60},
      {"combo box with border", GOW_ELEMENT_COMBO_BORDER, 0, 60},
      {"check box", GOW_ELEMENT_CHECK_BOX, 0, 30},
      {"checked check box", GOW_ELEMENT_CHECK_BOX, GOW_ELEMENT_CHECKED, 30},
      {"mixed check box", GOW_ELEMENT_CHECK_BOX, GOW_ELEMENT_MIXED, 30},
      {"toolbar button", GOW_ELEMENT_TOOLBAR_BUTTON, 0, 30},
  };
  constexpr int kHeight = 24;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Canvas live(c.width, kHeight, kPaper);
    Canvas disabled(c.width, kHeight, kPaper);
    DrawThemedElement(kHeight, 0, 0, live.Dc(), &dialog->myThemes, c.element, c.state, c.width, dialog->myWindow);
    DrawThemedElement(kHeight, 0, 0, disabled.Dc(), &dialog->myThemes, c.element, c.state | GOW_ELEMENT_DISABLED,
                      c.width, dialog->myWindow);
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < c.width; ++x) differing += live.At(x, y) != disabled.At(x, y);
    EXPECT_GT(differing, 0);
  }
}

TEST_F(ThemeTest, ZeroHeightDrawsNothing) {
  Canvas canvas(10, 10, kPaper);
  EXPECT_TRUE(DrawThemedElement(0, 0, 0, canvas.Dc(), nullptr, GOW_ELEMENT_PUSH_BUTTON, 0, 10, nullptr));
  EXPECT_EQ(canvas.At(0, 0), kPaper);
}

// ---- Alpha bitmaps ------------------------------------------------------------------------

// The test program's private folder for image files.
BitmapFiles& TestFiles() {
  static BitmapFiles files;
  return files;
}

// A BMP file of the stored pixel rows (each already padded to a multiple of 4 bytes).
std::string WriteBmp(const char* name, int width, int height, int bitCount, const std::vector<uint8_t>& rows) {
  return DYX_ToUtf8(TestFiles().Write(name, BmpFileBytes(width, height, bitCount, rows)).c_str());
}

// The bitmap's stored pixel bytes, row by row without the row padding.
std::vector<uint8_t> PixelBytes(HBITMAP bitmap, int* bitCount) {
  DIBSECTION dib;
  if (GetObject(bitmap, sizeof(DIBSECTION), &dib) != int(sizeof(DIBSECTION))) return {};
  *bitCount = dib.dsBm.bmBitsPixel;
  int rows = dib.dsBm.bmHeight < 0 ? -dib.dsBm.bmHeight : dib.dsBm.bmHeight;
  size_t rowBytes = size_t(dib.dsBm.bmWidth) * size_t(*bitCount / 8);
  EXPECT_EQ(dib.dsBm.bmWidthBytes % 4, 0);
  std::vector<uint8_t> out;
  const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* row = bits + size_t(y) * size_t(dib.dsBm.bmWidthBytes);
    out.insert(out.end(), row, row + rowBytes);
  }
  return out;
}

std::u16string Wide(const std::string& s) { return DYX_FromUtf8(s.c_str()); }

// 3 x 1 pixels of 32 bits (blue, green, red, alpha): opaque, half, fully transparent white.
const std::vector<uint8_t> kPixels32 = {200, 100, 50, 255, 40, 80, 120, 128, 255, 255, 255, 0};
// 3 x 2 pixels of 24 bits; rows of 9 bytes padded to 12.
const std::vector<uint8_t> kRows24 = {10, 20, 30, 200, 100, 50, 255, 255, 255, 0, 0, 0,
                                      0,  0,  0,  90,  60,  30, 1,   2,   3,   0, 0, 0};
const std::vector<uint8_t> kPixels24 = {10, 20, 30, 200, 100, 50, 255, 255, 255, 0, 0, 0, 90, 60, 30, 1, 2, 3};

// Background blue 0x30, green 0x20, red 0x10.
constexpr COLORREF kBack = RGB(0x10, 0x20, 0x30);

TEST_F(ThemeTest, LoadAlphaBitmapPreparesPixelsForEachFlag) {
  std::string path32 = WriteBmp("h16_alpha32.bmp", 3, 1, 32, kPixels32);
  std::string path24 = WriteBmp("h16_alpha24.bmp", 3, 2, 24, kRows24);
  struct Case {
    const char* name;
    bool source32;
    uint32_t flags;
    COLORREF background;
    bool vista;
    int bitCount;
    std::vector<uint8_t> expected;
  };
  const Case kCases[] = {
      {"32 plain on the newer system: unchanged", true, 0, 0, true, 32, kPixels32},
      {"32 premultiplied: 40 x 128 / 255 = 20", true, 0x1, 0, true, 32,
       {200, 100, 50, 255, 20, 40, 60, 128, 0, 0, 0, 0}},
      {"32 premultiplied on the newer system only", true, 0x2, 0, true, 32,
       {200, 100, 50, 255, 20, 40, 60, 128, 0, 0, 0, 0}},
      {"32 older system: alpha cut at 150, no premultiplication", true, 0x2, 0, false, 32,
       {200, 100, 50, 255, 40, 80, 120, 0, 255, 255, 255, 0}},
      {"32 older system, no flags: alpha cut", true, 0, 0, false, 32,
       {200, 100, 50, 255, 40, 80, 120, 0, 255, 255, 255, 0}},
      {"32 on a background: composited to 24 bits", true, 0, kBack, true, 24,
       {200, 100, 50, 43, 56, 68, 0x30, 0x20, 0x10}},
      {"32 disabled on a background: grey mixed, then composited", true, 0x4, kBack, true, 24,
       {82, 74, 66, 56, 44, 32, 0x30, 0x20, 0x10}},
      {"32 disabled alpha image: light grey at half alpha", true, 0x4 | 0x8, 0, true, 32,
       {122, 122, 122, 127, 104, 104, 104, 64, 191, 191, 191, 0}},
      {"32 disabled alpha image premultiplied", true, 0x1 | 0x4 | 0x8, 0, true, 32,
       {60, 60, 60, 127, 26, 26, 26, 64, 0, 0, 0, 0}},
      {"24 plain: unchanged", false, 0, 0, true, 24, kPixels24},
      {"24 premultiplied without 32-bit: unchanged", false, 0x1, 0, true, 24, kPixels24},
      // The newer system blends a bitmap without background or premultiplication itself.
      {"24 made 32-bit alone on the newer system: unchanged", false, 0x8, 0, true, 24, kPixels24},
      {"24 made 32-bit with alpha 255 on the older system", false, 0x8, 0, false, 32,
       {10, 20, 30, 255, 200, 100, 50, 255, 255, 255, 255, 255, 0, 0, 0, 255, 90, 60, 30, 255, 1, 2, 3, 255}},
      {"24 made 32-bit and premultiplied", false, 0x1 | 0x8, 0, true, 32,
       {10, 20, 30, 255, 200, 100, 50, 255, 255, 255, 255, 255, 0, 0, 0, 255, 90, 60, 30, 255, 1, 2, 3, 255}},
      {"24 disabled button image: 32-bit grey at half alpha, premultiplied", false, 0x1 | 0x4 | 0x8, 0, true, 32,
       {36, 36, 36, 127, 60, 60, 60, 127, 95, 95, 95, 127, 31, 31, 31, 127, 46, 46, 46, 127, 32, 32, 32, 127}},
      {"24 disabled on a background: grey mixed half and half", false, 0x4, kBack, true, 24,
       {34, 26, 18, 82, 74, 66, 151, 143, 135, 24, 16, 8, 54, 46, 38, 25, 17, 9}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    gGuiSystem->myIsVista = c.vista ? 1 : 0;
    gGuiSystem->myIsPreVista = c.vista ? 0 : 1;
    DYX_SetLastError(0);
    std::u16string path = Wide(c.source32 ? path32 : path24);
    HBITMAP bitmap = GOW_System::LoadAlphaBitmap(c.flags, path.c_str(), c.background);
    ASSERT_NE(bitmap, nullptr) << std::hex << DYX_GetLastError();
    int bitCount = 0;
    EXPECT_EQ(PixelBytes(bitmap, &bitCount), c.expected);
    EXPECT_EQ(bitCount, c.bitCount);
    EXPECT_EQ(DYX_GetLastError(), 0u);
    DeleteObject(bitmap);
  }
  gGuiSystem->myIsVista = 1;
  gGuiSystem->myIsPreVista = 0;
  std::remove(path32.c_str());
  std::remove(path24.c_str());
}

TEST_F(ThemeTest, LoadAlphaBitmapFailsWithTheBitmapErrorOnBadInput) {
  const std::string text = "BM not really a bitmap";
  std::string damaged =
      DYX_ToUtf8(TestFiles().Write("h16_damaged.bmp", std::vector<uint8_t>(text.begin(), text.end())).c_str());
  struct Case {
    const char* name;
    std::u16string path;
    uint32_t flags;
  };
  const Case kCases[] = {
      {"missing file", Wide(TestFiles().Folder() + "/h16_missing.bmp"), 0x1},
      {"damaged file", Wide(damaged), 0x8},
      {"damaged file, plain", Wide(damaged), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    DYX_SetLastError(0);
    EXPECT_EQ(GOW_System::LoadAlphaBitmap(c.flags, c.path.c_str(), 0), nullptr);
    EXPECT_EQ(DYX_GetLastError(), GOW_ERR_BITMAP);
  }
  std::remove(damaged.c_str());
}

}  // namespace
