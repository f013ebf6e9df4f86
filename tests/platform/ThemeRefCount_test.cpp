// The theme library is counted per load: every LoadLibrary takes a reference, every
// FreeLibrary gives one back, and only the last one unloads it. Two users that loaded it
// (two toolkit instances in one process) keep drawing while either still holds it.
#include <gtest/gtest.h>

#include "core/DYX_Error.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Theme.h"

namespace {

// A 16 x 16 32-bit bitmap selected into a memory context, for drawing into.
struct Canvas {
  Canvas() {
    BITMAPINFO info;
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 16;
    info.bmiHeader.biBitCount = 32;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, nullptr, nullptr, 0);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bitmap);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bitmap);
  }
  HBITMAP bitmap = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
};

class ThemeRefCountTest : public testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    SetLastError(0);
  }
  // What a user that loaded the library and kept its functions can still do with them.
  struct Use {
    bool lookedUp;    // GetProcAddress finds a function
    bool opened;      // OpenThemeData gives a handle
    LONG drawResult;  // DrawThemeBackground with a handle opened while it was loaded
  };
  Use TryUse(HMODULE module, PLT_OpenThemeDataFn open, PLT_CloseThemeDataFn close,
             PLT_DrawThemeBackgroundFn draw, HTHEME kept) {
    Use use{};
    use.lookedUp = GetProcAddress(module, "DrawThemeBackground") != nullptr;
    HTHEME fresh = open(nullptr, u"Button");
    use.opened = fresh != nullptr;
    if (fresh) close(fresh);
    Canvas canvas;
    RECT r{0, 0, 16, 16};
    use.drawResult = draw(kept, canvas.dc, 1, 1, &r, nullptr);
    return use;
  }
};

TEST_F(ThemeRefCountTest, OnlyTheLastFreeLibraryUnloadsTheLibrary) {
  HMODULE first = LoadLibrary(u"UxTheme.dll");
  ASSERT_NE(first, nullptr);
  auto open = reinterpret_cast<PLT_OpenThemeDataFn>(GetProcAddress(first, "OpenThemeData"));
  auto close = reinterpret_cast<PLT_CloseThemeDataFn>(GetProcAddress(first, "CloseThemeData"));
  auto draw = reinterpret_cast<PLT_DrawThemeBackgroundFn>(GetProcAddress(first, "DrawThemeBackground"));
  ASSERT_TRUE(open && close && draw);
  // The first user's handle, as a dialog of the first toolkit instance holds it.
  HTHEME kept = open(nullptr, u"Button");
  ASSERT_NE(kept, nullptr);

  enum Op { kLoad, kFree };
  struct Step {
    const char* name;
    Op op;
    BOOL freeResult;  // for kFree
    bool loaded;      // afterwards
  };
  const Step kSteps[] = {
      {"second user loads", kLoad, TRUE, true},
      {"second user frees", kFree, TRUE, true},
      {"first user frees: unloaded", kFree, TRUE, false},
      {"a free too many", kFree, FALSE, false},
      {"loaded again", kLoad, TRUE, true},
      {"freed again", kFree, TRUE, false},
  };
  for (const Step& s : kSteps) {
    SCOPED_TRACE(s.name);
    if (s.op == kLoad) {
      EXPECT_EQ(LoadLibrary(u"uxtheme.dll"), first);
    } else {
      SetLastError(0);
      EXPECT_EQ(FreeLibrary(first), s.freeResult);
      if (!s.freeResult) {
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
      }
    }
    Use use = TryUse(first, open, close, draw, kept);
    EXPECT_EQ(use.lookedUp, s.loaded);
    EXPECT_EQ(use.opened, s.loaded);
    EXPECT_EQ(use.drawResult, s.loaded ? S_OK : E_FAIL);
  }
  // Handles are given back even after the library went away.
  EXPECT_EQ(close(kept), S_OK);
}

TEST_F(ThemeRefCountTest, LookingUpInAnUnloadedLibraryFailsAsForAMissingModule) {
  HMODULE module = LoadLibrary(u"UxTheme.dll");
  ASSERT_NE(module, nullptr);
  ASSERT_TRUE(FreeLibrary(module));
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(module, "OpenThemeData"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST_F(ThemeRefCountTest, ALoadRefusedWhileSwitchedOffTakesNoReference) {
  PLT_SetThemeLibraryAbsent(true);
  EXPECT_EQ(LoadLibrary(u"UxTheme.dll"), nullptr);
  PLT_SetThemeLibraryAbsent(false);
  HMODULE module = LoadLibrary(u"UxTheme.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  SetLastError(0);
  // Only the one successful load was counted.
  EXPECT_FALSE(FreeLibrary(module));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

}  // namespace
