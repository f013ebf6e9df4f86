// Window-system input as the window procedures see it: mouse presses with their
// activation question, double clicks by class style, keys with their characters, F1
// help, the wheel, closing and dropped files.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"

namespace {

// Feeds synthetic mouse, key, close and drop events to real windows and checks which messages
// reach the window procedure, where and in what order. InputProc appends each message it does not
// filter out to gSeen, then answers by default or as gActivateAnswer tells it. Some messages
// arrive during the PLT_Test call itself and others wait in the queue, so tests look at or clear
// gSeen before they call DispatchQueuedMessages and look again after it. The recording globals are
// shared by all tests, and SetUp resets them.
struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Seen> gSeen;
LRESULT gActivateAnswer = 0;  // 0: default processing
// Copies of the names, since the drop handle they come from is released inside InputProc.
std::vector<std::u16string> gDropped;

// The messages sent straight to default processing here are a side effect of creating, showing,
// painting or focusing windows. Recording them would upset the tests that compare the whole of
// gSeen.
LRESULT InputProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
    case WM_SETCURSOR:
    case WM_SIZE:
    case WM_CREATE:
    case WM_ACTIVATE:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return DefWindowProc(hwnd, message, wParam, lParam);
    default: break;
  }
  gSeen.push_back(Seen{hwnd, message, wParam, lParam});
  // Returning here skips DefWindowProc, which would pass the question on to the parent. With an
  // answer set, the first window asked decides.
  if (message == WM_MOUSEACTIVATE && gActivateAnswer) return gActivateAnswer;
  if (message == WM_DROPFILES) {
    HDROP drop = reinterpret_cast<HDROP>(wParam);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT count = DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      char16_t name[512];
      DragQueryFile(drop, i, name, 512);
      gDropped.push_back(name);
    }
    // The handle is invalid after this call, so the names must have been read by now.
    DragFinish(drop);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

class WindowInputTest : public testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    gSeen.clear();
    gDropped.clear();
    gActivateAnswer = 0;
    WNDCLASSEX wc;
    wc.lpfnWndProc = InputProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    // The name really registered is written to myPlain, and windows must be created and the class
    // unregistered by that name, not by the base name given here.
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_INPUT", myPlain, 64), 0);
    wc.style = CS_DBLCLKS;
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_INPUT_DBL", myDouble, 64), 0);
    // Only this window accepts files; the children are created without that style, which the drop
    // test relies on.
    myTop = CreateWindowEx(WS_EX_ACCEPTFILES, myPlain, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200,
                           nullptr, nullptr, nullptr, nullptr);
    myChild = CreateWindowEx(0, myPlain, u"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, myTop,
                             reinterpret_cast<HMENU>(uintptr_t(5)), nullptr, nullptr);
    myDoubleChild = CreateWindowEx(0, myDouble, u"", WS_CHILD | WS_VISIBLE, 150, 10, 100, 100, myTop, nullptr,
                                   nullptr, nullptr);
    // Showing the windows leaves work and messages behind. Both are flushed before gSeen is
    // cleared, so that a test starts with an empty record.
    PLT_ProcessPending();
    DispatchQueuedMessages();
    gSeen.clear();
  }
  void TearDown() override {
    // The children go with their parent, so no window uses either class when they are unregistered
    // below.
    DestroyWindow(myTop);
    PLT_ProcessPending();
    DispatchQueuedMessages();
    UnregisterClass(myPlain, nullptr);
    UnregisterClass(myDouble, nullptr);
  }
  std::vector<UINT> Messages() const {
    std::vector<UINT> out;
    for (const Seen& s : gSeen) out.push_back(s.message);
    return out;
  }
  char16_t myPlain[64] = {};
  char16_t myDouble[64] = {};
  HWND myTop = nullptr;
  HWND myChild = nullptr;
  HWND myDoubleChild = nullptr;
};

TEST_F(WindowInputTest, PressAsksTheParentChainAboutActivationThenQueuesTheButton) {
  PLT_TestMouse(myChild, PLT_TEST_LEFT_DOWN, 7, 8);
  // The activation question is sent at once, child first and then its parent.
  ASSERT_EQ(gSeen.size(), 2u);
  EXPECT_EQ(gSeen[0].hwnd, myChild);
  EXPECT_EQ(gSeen[0].message, WM_MOUSEACTIVATE);
  EXPECT_EQ(gSeen[1].hwnd, myTop);
  // The high word names the mouse message that raised the question.
  EXPECT_EQ(HIWORD(gSeen[0].lParam), WM_LBUTTONDOWN);
  // Clearing before the dispatch separates the question, already sent, from the button message
  // still in the queue.
  gSeen.clear();
  DispatchQueuedMessages();
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(gSeen[0].hwnd, myChild);
  EXPECT_EQ(GET_X_LPARAM(gSeen[0].lParam), 7);
  EXPECT_EQ(GET_Y_LPARAM(gSeen[0].lParam), 8);
  EXPECT_EQ(gSeen[0].wParam & MK_LBUTTON, MK_LBUTTON);
  gSeen.clear();
  PLT_TestMouse(myChild, PLT_TEST_LEFT_UP, 7, 8);
  DispatchQueuedMessages();
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].message, WM_LBUTTONUP);
  // The button that went up is no longer in the key state.
  EXPECT_EQ(gSeen[0].wParam & MK_LBUTTON, 0u);
}

TEST_F(WindowInputTest, AnActivationAnswerThatEatsTheClickDropsIt) {
  gActivateAnswer = MA_NOACTIVATEANDEAT;
  PLT_TestMouse(myChild, PLT_TEST_LEFT_DOWN, 1, 1);
  // Removes the recorded question, so that anything found after the dispatch could only be the
  // press.
  gSeen.clear();
  DispatchQueuedMessages();
  EXPECT_TRUE(gSeen.empty());
  // The default answer is restored and the button released, so that the press does not outlast the
  // test.
  gActivateAnswer = 0;
  PLT_TestMouse(myChild, PLT_TEST_LEFT_UP, 1, 1);
  DispatchQueuedMessages();
}

TEST_F(WindowInputTest, FastSecondClickIsAPlainPressUnlessTheClassAsksForDoubleClicks) {
  struct Case {
    const char* name;
    HWND hwnd;
    UINT expected;
  };
  const Case kCases[] = {
      {"class without double clicks", myChild, WM_LBUTTONDOWN},
      {"class with CS_DBLCLKS", myDoubleChild, WM_LBUTTONDBLCLK},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = c.hwnd;
    PLT_TestMouse(hwnd, PLT_TEST_LEFT_DOWN, 3, 3);
    PLT_TestMouse(hwnd, PLT_TEST_LEFT_UP, 3, 3);
    // Both windows get the same double-click event; the class style alone decides which message it
    // becomes.
    PLT_TestMouse(hwnd, PLT_TEST_LEFT_DOUBLE, 3, 3);
    PLT_TestMouse(hwnd, PLT_TEST_LEFT_UP, 3, 3);
    gSeen.clear();
    DispatchQueuedMessages();
    std::vector<UINT> buttons;
    for (UINT m : Messages()) {
      // The three left button messages have consecutive numbers (down, up, double click), so a
      // range check picks them out.
      if (m >= WM_LBUTTONDOWN && m <= WM_LBUTTONDBLCLK) buttons.push_back(m);
    }
    EXPECT_EQ(buttons, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, c.expected, WM_LBUTTONUP}));
  }
}

TEST_F(WindowInputTest, KeysGoToTheFocusWindowWithTheirCharactersAfterThem) {
  SetFocus(myChild);
  gSeen.clear();
  // The last argument is the text the key produces and arrives as WM_CHAR. The releases pass none,
  // so each key gives three messages.
  PLT_TestKey('A', true, u"a");
  PLT_TestKey('A', false);
  PLT_TestKey(VK_TAB, true, u"\t");
  PLT_TestKey(VK_TAB, false);
  DispatchQueuedMessages();
  std::vector<UINT> expected = {WM_KEYDOWN, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_CHAR, WM_KEYUP};
  EXPECT_EQ(Messages(), expected);
  ASSERT_EQ(gSeen.size(), expected.size());
  EXPECT_EQ(gSeen[0].wParam, WPARAM('A'));
  EXPECT_EQ(gSeen[1].wParam, WPARAM(u'a'));
  // Tab is an ordinary key: it stays with the focus window.
  EXPECT_EQ(gSeen[3].wParam, WPARAM(VK_TAB));
  EXPECT_EQ(gSeen[3].hwnd, myChild);
  EXPECT_EQ(GetFocus(), myChild);
}

TEST_F(WindowInputTest, ModifierKeysAreReportedByTheKeyState) {
  SetFocus(myChild);
  // GetKeyState sets the high bit of a signed value while a key is down, so negative means
  // pressed.
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  PLT_TestKey(VK_CONTROL, true);
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  PLT_TestKey(VK_CONTROL, false);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  DispatchQueuedMessages();
}

TEST_F(WindowInputTest, F1AsksForHelpBeforeTheKeyAndHelpClimbsToTheParent) {
  SetFocus(myChild);
  gSeen.clear();
  PLT_TestKey(VK_F1, true);
  DispatchQueuedMessages();
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen& s : gSeen) order.push_back({s.hwnd, s.message});
  // The child's default handling of WM_HELP passes it to the parent, and both see it before the
  // child gets the key itself.
  std::vector<std::pair<HWND, UINT>> expected = {{myChild, WM_HELP}, {myTop, WM_HELP}, {myChild, WM_KEYDOWN}};
  EXPECT_EQ(order, expected);
  PLT_TestKey(VK_F1, false);
  DispatchQueuedMessages();
}

TEST_F(WindowInputTest, WheelCarriesItsDeltaAndAScreenPoint) {
  // One wheel notch is 120, so -240 is two notches towards the user.
  PLT_TestMouse(myChild, PLT_TEST_WHEEL, 4, 6, -240);
  DispatchQueuedMessages();
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].message, WM_MOUSEWHEEL);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(gSeen[0].wParam), -240);
  // Wheel messages carry screen coordinates, unlike button messages, so the client point (4, 6) is
  // converted before comparing.
  POINT p{4, 6};
  ClientToScreen(myChild, &p);
  EXPECT_EQ(GET_X_LPARAM(gSeen[0].lParam), p.x);
  EXPECT_EQ(GET_Y_LPARAM(gSeen[0].lParam), p.y);
}

TEST_F(WindowInputTest, ClosingByTheUserQueuesCloseWhoseDefaultDestroysTheWindow) {
  HWND extra = CreateWindowEx(0, myPlain, u"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                              nullptr, nullptr);
  // This only queues WM_CLOSE, so the window still exists until the dispatch below.
  PLT_TestClose(extra);
  EXPECT_TRUE(IsWindow(extra));
  DispatchQueuedMessages();
  EXPECT_FALSE(IsWindow(extra));
  std::vector<UINT> seen = Messages();
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_CLOSE), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), WM_DESTROY), seen.end());
}

TEST_F(WindowInputTest, DroppedFilesArriveAsOneMessageWithEveryName) {
  const char16_t* names[] = {u"/tmp/a.kvt", u"/tmp/b.eds"};
  PLT_TestDropFiles(myTop, names, 2, 5, 5);
  // A window that does not accept files gets nothing.
  PLT_TestDropFiles(myChild, names, 2, 5, 5);
  DispatchQueuedMessages();
  // A single message for two names, and none from the drop on the child.
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_DROPFILES});
  EXPECT_EQ(gDropped, (std::vector<std::u16string>{u"/tmp/a.kvt", u"/tmp/b.eds"}));
}

TEST_F(WindowInputTest, CaptureSendsTheMouseToTheCapturingWindow) {
  SetCapture(myChild);
  PLT_TestMouse(myDoubleChild, PLT_TEST_MOVE, 0, 0);
  DispatchQueuedMessages();
  ASSERT_EQ(gSeen.size(), 1u);
  EXPECT_EQ(gSeen[0].hwnd, myChild);
  // (150, 10) is the other child's origin in the parent; the capturing child is at (10, 10).
  EXPECT_EQ(GET_X_LPARAM(gSeen[0].lParam), 140);
  // Both children lie at y = 10 in the parent, so the difference is 0.
  EXPECT_EQ(GET_Y_LPARAM(gSeen[0].lParam), 0);
  gSeen.clear();
  // The loss of capture is reported during this call, so no dispatch is needed before checking.
  ReleaseCapture();
  EXPECT_EQ(Messages(), std::vector<UINT>{WM_CAPTURECHANGED});
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
