// Window kinds as the window manager gets them: popups are left alone (no frame, no listing,
// no focus), owned windows with a caption are dialogs transient for their owner, and the
// title bar offers the buttons the style asks for; a window without a sizing frame keeps the
// size its program gives it; a dialog over the owner it disables is modal for it.
#include <gtest/gtest.h>

#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class WindowKindsTest : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEX wc;
    wc.lpfnWndProc = PlainProc;
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_KINDS", myClass, 64), 0);
    myMain = Create(WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, nullptr, 400, 300);
    ASSERT_NE(myMain, nullptr);
  }
  void TearDown() override {
    DestroyWindow(myMain);
    PumpMessagesThenPending();
    UnregisterClass(myClass, nullptr);
  }
  HWND Create(DWORD exStyle, DWORD style, HWND owner, int width, int height) {
    HWND window = CreateWindowEx(exStyle, myClass, u"Kind", style | WS_VISIBLE, 60, 40, width, height, owner, nullptr,
                                 nullptr, nullptr);
    PumpMessages();
    return window;
  }

  char16_t myClass[64];
  HWND myMain = nullptr;
};

// The styles are those the shell and the toolkit give their windows.
TEST_F(WindowKindsTest, EachStyleGivesTheWindowManagerItsKindOwnerAndButtons) {
  struct Case {
    const char* what;
    DWORD exStyle;
    DWORD style;
    bool owned;
    PLT_TestWindowKind kind;
    bool decorated, close, minimise, maximise, resizable;
  };
  const Case cases[] = {
      {"main window", WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, false, PLT_TEST_WINDOW_NORMAL, true, true, true, true, true},
      {"tool view", WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, false, PLT_TEST_WINDOW_NORMAL, true, true, true, true, true},
      {"fixed tool view", WS_EX_APPWINDOW, WS_CAPTION | WS_SYSMENU, false, PLT_TEST_WINDOW_NORMAL, true, true, false,
       false, false},
      {"modal fixed view (About)", WS_EX_APPWINDOW, WS_CAPTION | WS_SYSMENU, true, PLT_TEST_WINDOW_DIALOG, true, true,
       false, false, false},
      {"modal sizable view", WS_EX_APPWINDOW, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, true,
       PLT_TEST_WINDOW_DIALOG, true, true, false, true, true},
      {"drop-down panel", WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE,
       WS_POPUP | WS_BORDER | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, true, PLT_TEST_WINDOW_POPUP, false, false, false, false,
       false},
      {"tooltip", WS_EX_TOPMOST, WS_POPUP, true, PLT_TEST_WINDOW_POPUP, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND window = Create(c.exStyle, c.style, c.owned ? myMain : nullptr, 200, 120);
    ASSERT_NE(window, nullptr);
    PLT_TestWindowManagerHints hints;
    ASSERT_TRUE(PLT_TestWindowManagerHintsOf(window, &hints));
    EXPECT_EQ(hints.kind, c.kind);
    // The window system names the owner to the window manager for a dialog (or a popup),
    // never for a window of the normal kind: that one would not be kept in front of it.
    EXPECT_EQ(hints.transientFor, c.owned ? myMain : nullptr);
    EXPECT_EQ(hints.decorated, c.decorated);
    EXPECT_EQ(hints.closeButton, c.close);
    EXPECT_EQ(hints.minimiseButton, c.minimise);
    EXPECT_EQ(hints.maximiseButton, c.maximise);
    EXPECT_EQ(hints.resizable, c.resizable);
    DestroyWindow(window);
    PumpMessagesThenPending();
  }
}

TEST_F(WindowKindsTest, AWindowWithoutASizingFrameTakesTheSizeItsProgramGives) {
  HWND about = Create(WS_EX_APPWINDOW, WS_CAPTION | WS_SYSMENU, myMain, 200, 120);
  ASSERT_NE(about, nullptr);
  ASSERT_TRUE(SetWindowPos(about, nullptr, 0, 0, 260, 150, SWP_NOMOVE | SWP_NOZORDER));
  PumpMessages();
  RECT r;
  ASSERT_TRUE(GetWindowRect(about, &r));
  EXPECT_EQ(r.right - r.left, 260);
  EXPECT_EQ(r.bottom - r.top, 150);
  PLT_TestWindowManagerHints hints;
  ASSERT_TRUE(PLT_TestWindowManagerHintsOf(about, &hints));
  EXPECT_FALSE(hints.resizable);
  DestroyWindow(about);
}

// A dialog shown over the owner it has disabled (a modal view) is modal for it as the
// window manager reads it at the mapping; over an enabled owner, or as a popup, it is not.
TEST_F(WindowKindsTest, ADialogShownOverItsDisabledOwnerIsModalForIt) {
  struct Case {
    const char* what;
    DWORD exStyle;
    DWORD style;
    bool owned;
    bool ownerEnabled;
    bool modal;
  };
  const DWORD fixed = WS_CAPTION | WS_SYSMENU;
  const DWORD sizable = fixed | WS_THICKFRAME | WS_MAXIMIZEBOX;
  const Case cases[] = {
      {"About over the disabled main window", WS_EX_APPWINDOW, fixed, true, false, true},
      {"Options over the disabled main window", WS_EX_APPWINDOW, sizable, true, false, true},
      {"a view over an enabled owner", WS_EX_APPWINDOW, sizable, true, true, false},
      {"a window of its own", WS_EX_APPWINDOW, WS_OVERLAPPEDWINDOW, false, false, false},
      {"a drop-down of a disabled owner", WS_EX_TOPMOST | WS_EX_NOACTIVATE, WS_POPUP | WS_BORDER, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EnableWindow(myMain, c.ownerEnabled);
    HWND window = Create(c.exStyle, c.style, c.owned ? myMain : nullptr, 200, 120);
    ASSERT_NE(window, nullptr);
    PLT_TestWindowManagerHints hints;
    ASSERT_TRUE(PLT_TestWindowManagerHintsOf(window, &hints));
    EXPECT_EQ(hints.modal, c.modal);
    // Shown again once its owner is enabled, it is modal no more.
    ShowWindow(window, SW_HIDE);
    EnableWindow(myMain, TRUE);
    ShowWindow(window, SW_SHOW);
    PumpMessages();
    ASSERT_TRUE(PLT_TestWindowManagerHintsOf(window, &hints));
    EXPECT_FALSE(hints.modal);
    DestroyWindow(window);
    PumpMessagesThenPending();
  }
}

// A click on the main window while a modal window over it has disabled it activates the
// modal window, also when that one has a modal window of its own over it.
TEST_F(WindowKindsTest, ActivatingADisabledOwnerActivatesTheModalWindowOverIt) {
  HWND options = Create(WS_EX_APPWINDOW, WS_CAPTION | WS_SYSMENU, myMain, 200, 120);
  HWND page = Create(WS_EX_APPWINDOW, WS_CAPTION | WS_SYSMENU, options, 160, 100);
  ASSERT_NE(page, nullptr);
  EnableWindow(myMain, FALSE);
  EnableWindow(options, FALSE);
  struct Case {
    const char* what;
    HWND clicked;
    HWND active;
  };
  const Case cases[] = {
      {"the main window under two modal windows", myMain, page},
      {"the disabled modal window", options, page},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PLT_TestActivate(c.clicked);
    PumpMessages();
    EXPECT_EQ(GetActiveWindow(), c.active);
  }
  // Once enabled again, the owner keeps its activation.
  EnableWindow(options, TRUE);
  EnableWindow(myMain, TRUE);
  PLT_TestActivate(myMain);
  PumpMessages();
  EXPECT_EQ(GetActiveWindow(), myMain);
  DestroyWindow(page);
  DestroyWindow(options);
}

}  // namespace
