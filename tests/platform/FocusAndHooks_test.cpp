// Activation and the hooks: the focus goes when another program takes the activation and
// comes back with it, to the window that had it; the message hook sees sent messages only; the mouse hook sees every
// press first and can keep it from the windows; hooks chain from the latest.
#include <gtest/gtest.h>

#include <vector>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Hooks.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"

namespace {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
};

std::vector<Seen> gSeen;

LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_LBUTTONDOWN:
    case WM_KEYUP:
      gSeen.push_back(Seen{hwnd, message, wParam});
      break;
    default:
      break;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

bool SawFor(HWND hwnd, UINT message) {
  for (const Seen& s : gSeen) {
    if (s.hwnd == hwnd && s.message == message) return true;
  }
  return false;
}

std::vector<std::pair<UINT, HWND>> gSent;
std::vector<std::pair<UINT, POINT>> gMice;
std::vector<int> gOrder;
HHOOK gFirst = nullptr;
HHOOK gSecond = nullptr;
LRESULT gMouseAnswer = 0;

LRESULT SendHook(int code, WPARAM wParam, LPARAM lParam) {
  auto* info = reinterpret_cast<CWPSTRUCT*>(lParam);
  gSent.push_back({info->message, info->hwnd});
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT MouseHook(int, WPARAM wParam, LPARAM lParam) {
  auto* info = reinterpret_cast<MOUSEHOOKSTRUCT*>(lParam);
  gMice.push_back({UINT(wParam), info->pt});
  return gMouseAnswer;
}

LRESULT FirstHook(int code, WPARAM wParam, LPARAM lParam) {
  gOrder.push_back(1);
  return CallNextHookEx(gFirst, code, wParam, lParam);
}

LRESULT SecondHook(int code, WPARAM wParam, LPARAM lParam) {
  gOrder.push_back(2);
  return CallNextHookEx(gSecond, code, wParam, lParam);
}

class FocusAndHooksTest : public testing::Test {
 protected:
  void SetUp() override {
    gSeen.clear();
    gSent.clear();
    gMice.clear();
    gOrder.clear();
    gMouseAnswer = 0;
    WNDCLASSEX wc;
    wc.lpfnWndProc = RecordingProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_FOCUS", myClass, 64), 0);
    myTop = CreateWindowEx(0, myClass, u"Focus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
    myChild = CreateWindowEx(0, myClass, u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, myTop, nullptr, nullptr,
                             nullptr);
    myOther = CreateWindowEx(0, myClass, u"", WS_CHILD | WS_VISIBLE, 150, 10, 100, 100, myTop, nullptr, nullptr,
                             nullptr);
    PLT_TestActivate(myTop);
    PumpMessages();
    gSeen.clear();
  }
  void TearDown() override {
    DestroyWindow(myTop);
    PumpMessagesThenPending();
    UnregisterClass(myClass, nullptr);
  }

  char16_t myClass[64] = {};
  HWND myTop = nullptr;
  HWND myChild = nullptr;
  HWND myOther = nullptr;
};

TEST_F(FocusAndHooksTest, AnotherProgramTakesTheFocusWithTheActivationAndGivesItBack) {
  SetFocus(myChild);
  PLT_TestKey(VK_SHIFT, true);
  PumpMessages();
  gSeen.clear();
  PLT_TestActivate(nullptr);
  PumpMessages();
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_TRUE(SawFor(myChild, WM_KILLFOCUS));
  EXPECT_TRUE(SawFor(myTop, WM_ACTIVATE));
  EXPECT_TRUE(SawFor(myTop, WM_ACTIVATEAPP));
  // The key held as the program lost the keyboard is released for its window.
  EXPECT_TRUE(SawFor(myChild, WM_KEYUP));
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  PLT_TestKey(VK_SHIFT, false);

  // Activated again, the window gives the keyboard back to the window inside it that had it.
  gSeen.clear();
  PLT_TestActivate(myTop);
  PumpMessages();
  EXPECT_TRUE(SawFor(myTop, WM_ACTIVATEAPP));
  EXPECT_TRUE(SawFor(myChild, WM_SETFOCUS));
  EXPECT_EQ(GetFocus(), myChild);
}

// The window inside that had the keyboard when the program lost the activation gets it back
// when it is activated again; the window itself gets it when that one can no longer take it.
TEST_F(FocusAndHooksTest, ActivatedAgainTheWindowGivesTheKeyboardBackWhereItWas) {
  struct Case {
    const char* what;
    void (*meanwhile)(HWND focused);
    bool backInside;
  };
  const Case cases[] = {
      {"nothing changed", [](HWND) {}, true},
      {"hidden meanwhile", [](HWND w) { ShowWindow(w, SW_HIDE); }, false},
      {"disabled meanwhile", [](HWND w) { EnableWindow(w, FALSE); }, false},
      {"destroyed meanwhile", [](HWND w) { DestroyWindow(w); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HWND focused = CreateWindowEx(0, myClass, u"", WS_CHILD | WS_VISIBLE, 10, 120, 60, 40, myTop, nullptr, nullptr,
                                  nullptr);
    SetFocus(focused);
    PLT_TestActivate(nullptr);
    PumpMessages();
    ASSERT_EQ(GetFocus(), nullptr);
    c.meanwhile(focused);
    PLT_TestActivate(myTop);
    PumpMessages();
    EXPECT_EQ(GetFocus(), c.backInside ? focused : myTop);
    DestroyWindow(focused);
  }
}

TEST_F(FocusAndHooksTest, TheMessageHookSeesSentMessagesOnly) {
  HHOOK hook = SetWindowsHookEx(WH_CALLWNDPROC, SendHook, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  SetFocus(myChild);
  SetFocus(myOther);
  PostMessage(myOther, WM_USER + 3, 0, 0);
  PumpMessages();
  ASSERT_TRUE(UnhookWindowsHookEx(hook));
  bool killSeen = false;
  for (const auto& [message, hwnd] : gSent) {
    killSeen = killSeen || (message == WM_KILLFOCUS && hwnd == myChild);
    EXPECT_NE(message, WM_USER + 3);
  }
  EXPECT_TRUE(killSeen);
  gSent.clear();
  SetFocus(myChild);
  EXPECT_TRUE(gSent.empty());
}

TEST_F(FocusAndHooksTest, TheMouseHookSeesEveryPressFirstAndCanKeepIt) {
  HHOOK hook = SetWindowsHookEx(WH_MOUSE, MouseHook, nullptr, 0);
  ASSERT_NE(hook, nullptr);
  PLT_TestMouse(myOther, PLT_TEST_LEFT_DOWN, 5, 6);
  PLT_TestMouse(myOther, PLT_TEST_LEFT_UP, 5, 6);
  PumpMessages();
  ASSERT_EQ(gMice.size(), 2u);
  EXPECT_EQ(gMice[0].first, UINT(WM_LBUTTONDOWN));
  POINT expected{5, 6};
  ClientToScreen(myOther, &expected);
  EXPECT_EQ(gMice[0].second.x, expected.x);
  EXPECT_EQ(gMice[0].second.y, expected.y);
  EXPECT_TRUE(SawFor(myOther, WM_LBUTTONDOWN));
  // A hook that answers nonzero keeps the press from every window.
  gSeen.clear();
  gMouseAnswer = 1;
  PLT_TestMouse(myOther, PLT_TEST_LEFT_DOWN, 5, 6);
  PLT_TestMouse(myOther, PLT_TEST_LEFT_UP, 5, 6);
  PumpMessages();
  EXPECT_FALSE(SawFor(myOther, WM_LBUTTONDOWN));
  ASSERT_TRUE(UnhookWindowsHookEx(hook));
  gMice.clear();
  PLT_TestMouse(myOther, PLT_TEST_LEFT_DOWN, 5, 6);
  PLT_TestMouse(myOther, PLT_TEST_LEFT_UP, 5, 6);
  PumpMessages();
  EXPECT_TRUE(gMice.empty());
}

TEST_F(FocusAndHooksTest, HooksRunFromTheLatestAndPassTheCallOn) {
  gFirst = SetWindowsHookEx(WH_CALLWNDPROC, FirstHook, nullptr, 0);
  gSecond = SetWindowsHookEx(WH_CALLWNDPROC, SecondHook, nullptr, 0);
  SendMessage(myChild, WM_USER + 4, 0, 0);
  EXPECT_EQ(gOrder, (std::vector<int>{2, 1}));
  UnhookWindowsHookEx(gSecond);
  UnhookWindowsHookEx(gFirst);
  // Only the GUI thread can be hooked.
  EXPECT_EQ(SetWindowsHookEx(WH_MOUSE, MouseHook, nullptr, GetCurrentThreadId() + 1), nullptr);
}

}  // namespace
