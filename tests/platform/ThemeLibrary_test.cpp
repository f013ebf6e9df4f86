// The theme library loaded by name: its functions, parts and drawing with the desktop
// style, and the test switches that make it absent or incomplete.
#include <gtest/gtest.h>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Theme.h"
#include "platform/PLT_Window.h"

namespace {

struct Library {
  Library() {
    module = LoadLibrary(u"uxtheme.DLL");
    if (!module) return;
    open = reinterpret_cast<PLT_OpenThemeDataFn>(GetProcAddress(module, "OpenThemeData"));
    close = reinterpret_cast<PLT_CloseThemeDataFn>(GetProcAddress(module, "CloseThemeData"));
    draw = reinterpret_cast<PLT_DrawThemeBackgroundFn>(GetProcAddress(module, "DrawThemeBackground"));
    defined = reinterpret_cast<PLT_IsThemePartDefinedFn>(GetProcAddress(module, "IsThemePartDefined"));
  }
  ~Library() {
    if (module) FreeLibrary(module);
  }
  HMODULE module = nullptr;
  PLT_OpenThemeDataFn open = nullptr;
  PLT_CloseThemeDataFn close = nullptr;
  PLT_DrawThemeBackgroundFn draw = nullptr;
  PLT_IsThemePartDefinedFn defined = nullptr;
};

TEST(ThemeLibrary, OffersEveryFunctionTheToolkitLooksUp) {
  Library lib;
  ASSERT_NE(lib.module, nullptr);
  const char* kNames[] = {"SetWindowTheme",     "OpenThemeData", "CloseThemeData",
                          "DrawThemeBackground", "IsThemePartDefined", "IsThemeBackgroundPartiallyTransparent",
                          "DrawThemeParentBackground", "GetThemeMargins"};
  for (const char* name : kNames) {
    SCOPED_TRACE(name);
    EXPECT_NE(GetProcAddress(lib.module, name), nullptr);
  }
  EXPECT_EQ(GetProcAddress(lib.module, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST(ThemeLibrary, TestSwitchesMakeItAbsentOrIncomplete) {
  PLT_SetThemeLibraryAbsent(true);
  EXPECT_EQ(LoadLibrary(u"UxTheme.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  PLT_SetThemeLibraryAbsent(false);
  PLT_SetThemeFunctionMissing("IsThemePartDefined");
  {
    Library lib;
    ASSERT_NE(lib.module, nullptr);
    EXPECT_EQ(lib.defined, nullptr);
    EXPECT_NE(lib.open, nullptr);
  }
  PLT_SetThemeFunctionMissing(nullptr);
}

TEST(ThemeLibrary, KnowsTheClassesAndPartsTheToolkitDraws) {
  Library lib;
  ASSERT_NE(lib.open, nullptr);
  struct Case {
    const char16_t* cls;
    int part;
    int state;
    bool defined;
  };
  const Case kCases[] = {
      {u"Button", 1, 4, true},  {u"Button", 3, 12, true},  {u"Button", 3, 13, false}, {u"Edit", 6, 1, true},
      {u"Edit", 2, 1, false},   {u"ComboBox", 5, 2, true}, {u"ComboBox", 6, 4, true}, {u"ListView", 1, 6, true},
      {u"TreeView", 4, 2, true}, {u"ToolBar", 1, 6, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.part << "/" << c.state);
    HTHEME theme = lib.open(nullptr, c.cls);
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(lib.defined(theme, c.part, c.state) != FALSE, c.defined);
    lib.close(theme);
  }
  EXPECT_EQ(lib.open(nullptr, u"Window"), nullptr);
}

TEST(ThemeLibrary, DrawsStatesThatLookDifferent) {
  Library lib;
  ASSERT_NE(lib.draw, nullptr);
  HTHEME button = lib.open(nullptr, u"Button");
  auto render = [&](int part, int state) {
    BITMAPINFO info;
    info.bmiHeader.biWidth = 40;
    info.bmiHeader.biHeight = 20;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    RECT r{0, 0, 40, 20};
    EXPECT_EQ(lib.draw(button, dc, part, state, &r, nullptr), S_OK);
    SelectObject(dc, old);
    DeleteDC(dc);
    std::vector<uint8_t> out(static_cast<uint8_t*>(bits), static_cast<uint8_t*>(bits) + 40 * 20 * 4);
    DeleteObject(bmp);
    return out;
  };
  std::vector<uint8_t> blank(40 * 20 * 4, 0);
  std::vector<uint8_t> normal = render(1, 1);
  std::vector<uint8_t> pressed = render(1, 3);
  EXPECT_NE(normal, blank);
  EXPECT_NE(normal, pressed);
  EXPECT_NE(render(3, 1), render(3, 5));  // unchecked and checked boxes differ
  // A part the class does not have is refused and draws nothing.
  BITMAPINFO info;
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = 4;
  info.bmiHeader.biBitCount = 32;
  HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT r{0, 0, 4, 4};
  EXPECT_EQ(lib.draw(button, dc, 2, 1, &r, nullptr), E_INVALIDARG);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
  lib.close(button);
}

LRESULT ThemeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  static int* sCount = nullptr;
  if (message == WM_USER) sCount = reinterpret_cast<int*>(lParam);
  if (message == WM_THEMECHANGED && sCount) ++*sCount;
  return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST(ThemeLibrary, SettingAWindowThemeSendsAThemeChange) {
  WNDCLASSEX wc;
  wc.lpfnWndProc = ThemeProc;
  char16_t name[64];
  ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_THEME", name, 64), 0);
  HWND hwnd = CreateWindowEx(0, name, u"", WS_OVERLAPPEDWINDOW, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  int changes = 0;
  SendMessage(hwnd, WM_USER, 0, reinterpret_cast<LPARAM>(&changes));
  Library lib;
  auto set = reinterpret_cast<PLT_SetWindowThemeFn>(GetProcAddress(lib.module, "SetWindowTheme"));
  EXPECT_EQ(set(hwnd, u"Explorer", nullptr), S_OK);
  EXPECT_EQ(changes, 1);
  SendMessage(hwnd, WM_USER, 0, 0);
  DestroyWindow(hwnd);
  PLT_ProcessPending();
  UnregisterClass(name, nullptr);
}

}  // namespace
