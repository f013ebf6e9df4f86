// The edit control hosted in a layer window: keys its subclass withholds never reach it,
// its changes arrive as WM_COMMAND notifications, its focus is the layer's both ways, and
// its limit and selection behave as the system's edit's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PLT_CommonControls.h"
#include "platform/PLT_Edit.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"

namespace {

struct Command {
  WORD id;
  WORD code;
  HWND from;
};

std::vector<Command> gCommands;
std::vector<UINT> gFocusMessages;  // WM_SETFOCUS / WM_KILLFOCUS of the plain window
std::vector<std::pair<UINT, WPARAM>> gWithheld;
WNDPROC gEditOriginal = nullptr;

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND) {
    gCommands.push_back(Command{LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
    return 0;
  }
  if (message == WM_SETFOCUS || message == WM_KILLFOCUS) gFocusMessages.push_back(message);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

bool IsWithheldKey(WPARAM key) { return key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE; }
bool IsWithheldChar(WPARAM c) { return c == u'\t' || c == u'\r' || c == 0x1B; }

// As the toolkit's edit does: Tab, Enter and Escape are the owner's, never the control's.
LRESULT WithholdingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (((message == WM_KEYDOWN || message == WM_KEYUP) && IsWithheldKey(wParam)) ||
      (message == WM_CHAR && IsWithheldChar(wParam))) {
    gWithheld.push_back({message, wParam});
    return 0;
  }
  return CallWindowProc(gEditOriginal, hwnd, message, wParam, lParam);
}

std::u16string TextOf(HWND hwnd) {
  char16_t text[256] = {};
  GetWindowText(hwnd, text, 256);
  return text;
}

class HostedEditTest : public testing::Test {
 protected:
  void SetUp() override {
    gCommands.clear();
    gFocusMessages.clear();
    gWithheld.clear();
    WNDCLASSEX wc;
    wc.lpfnWndProc = ParentProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_EDIT_PARENT", myClass, 64), 0);
    myTop = CreateWindowEx(0, myClass, u"Edits", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
    myPlain = CreateWindowEx(0, myClass, u"", WS_CHILD | WS_VISIBLE, 10, 200, 100, 30, myTop, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(myTop, nullptr);
    PumpMessages();
  }
  void TearDown() override {
    DestroyWindow(myTop);
    PumpMessagesThenPending();
    UnregisterClass(myClass, nullptr);
  }

  HWND MakeEdit(DWORD style, int id, int y) {
    return CreateWindowEx(WS_EX_CLIENTEDGE, WC_EDIT, u"", WS_CHILD | WS_VISIBLE | style, 10, y, 200, 60, myTop,
                          reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
  }

  // What a user types: each key pressed and released with the text it makes.
  void Type(int vk, const char16_t* text) {
    PLT_TestKey(vk, true, text);
    PLT_TestKey(vk, false);
    PumpMessages();
  }

  char16_t myClass[64] = {};
  HWND myTop = nullptr;
  HWND myPlain = nullptr;
};

TEST_F(HostedEditTest, KeysTheSubclassWithholdsNeverReachTheControlButTheOwnerSeesThem) {
  struct Case {
    bool withhold;
    std::u16string expected;
  };
  // The same keys into a multi-line edit that would take Tab and Enter as text.
  const Case kCases[] = {{false, u"a\tb\r\nc"}, {true, u"abc"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.withhold);
    gWithheld.clear();
    HWND edit = MakeEdit(ES_MULTILINE | ES_WANTRETURN, 7, 10);
    ASSERT_NE(edit, nullptr);
    if (c.withhold) {
      gEditOriginal = PLT_AsProc(SetWindowLongPtr(edit, GWLP_WNDPROC, PLT_FromProc(WithholdingProc)));
    }
    SetFocus(edit);
    Type('A', u"a");
    Type(VK_TAB, u"\t");
    Type('B', u"b");
    Type(VK_RETURN, u"\r");
    Type(VK_ESCAPE, u"\x1b");
    Type('C', u"c");
    EXPECT_EQ(TextOf(edit), c.expected);
    if (c.withhold) {
      std::vector<std::pair<UINT, WPARAM>> expected = {
          {WM_KEYDOWN, VK_TAB},    {WM_CHAR, u'\t'},      {WM_KEYUP, VK_TAB},     {WM_KEYDOWN, VK_RETURN},
          {WM_CHAR, u'\r'},        {WM_KEYUP, VK_RETURN}, {WM_KEYDOWN, VK_ESCAPE}, {WM_CHAR, 0x1B},
          {WM_KEYUP, VK_ESCAPE}};
      EXPECT_EQ(gWithheld, expected);
    }
    DestroyWindow(edit);
  }
}

TEST_F(HostedEditTest, ChangesArriveAsUpdateThenChangeCommandsForTypingAndSettingAlike) {
  HWND edit = MakeEdit(0, 42, 10);
  SetFocus(edit);
  gCommands.clear();
  Type('X', u"x");
  SetWindowText(edit, u"set");
  std::vector<WORD> codes;
  for (const Command& c : gCommands) {
    EXPECT_EQ(c.id, 42);
    EXPECT_EQ(c.from, edit);
    codes.push_back(c.code);
  }
  std::vector<WORD> expected = {EN_UPDATE, EN_CHANGE, EN_UPDATE, EN_CHANGE};
  EXPECT_EQ(codes, expected);
  EXPECT_EQ(TextOf(edit), u"set");
}

TEST_F(HostedEditTest, FocusStaysInStepWithTheWindowSystemBothWays) {
  HWND edit = MakeEdit(0, 3, 10);
  SetFocus(myPlain);
  PumpMessages();
  EXPECT_EQ(PLT_TestKeyboardWindow(), myPlain);

  // A click into the edit focuses it through its procedure: the plain window loses the
  // focus, the owner hears EN_SETFOCUS, and the caret is the edit's.
  gCommands.clear();
  gFocusMessages.clear();
  PLT_TestMouse(edit, PLT_TEST_LEFT_DOWN, 5, 5);
  PLT_TestMouse(edit, PLT_TEST_LEFT_UP, 5, 5);
  PumpMessages();
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(PLT_TestKeyboardWindow(), edit);
  EXPECT_EQ(gFocusMessages, std::vector<UINT>{WM_KILLFOCUS});
  ASSERT_FALSE(gCommands.empty());
  EXPECT_EQ(gCommands.front().code, EN_SETFOCUS);

  // Focusing another window takes the keyboard from the edit.
  gCommands.clear();
  SetFocus(myPlain);
  PumpMessages();
  EXPECT_EQ(PLT_TestKeyboardWindow(), myPlain);
  ASSERT_EQ(gCommands.size(), 1u);
  EXPECT_EQ(gCommands[0].code, EN_KILLFOCUS);
  // Keys now go to the plain window, not into the edit.
  Type('Q', u"q");
  EXPECT_EQ(TextOf(edit), u"");
}

TEST_F(HostedEditTest, TypingStopsAtTheLimitButTextSetByTheProgramIsNotCut) {
  HWND edit = MakeEdit(0, 5, 10);
  SendMessage(edit, EM_LIMITTEXT, 3, 0);
  SetFocus(edit);
  gCommands.clear();
  for (char16_t c : std::u16string(u"abcd")) {
    char16_t text[2] = {c, 0};
    Type('A' + (c - u'a'), text);
  }
  EXPECT_EQ(TextOf(edit), u"abc");
  bool maxed = false;
  for (const Command& c : gCommands) maxed = maxed || c.code == EN_MAXTEXT;
  EXPECT_TRUE(maxed);
  SetWindowText(edit, u"longer text");
  EXPECT_EQ(TextOf(edit), u"longer text");
  EXPECT_EQ(GetWindowTextLength(edit), 11);
}

// An edit destroyed while it has the focus (a view's window closed from its title bar while
// the user is in one of its fields) keeps its widget until the loop comes back; when the
// frame then goes, the widget loses the focus and checks its text once more, which reads
// nothing of the edit's window any more (under the address sanitizer it read freed memory).
TEST_F(HostedEditTest, AnEditDestroyedWithTheFocusIsNeverCheckedThroughItsWindowAfterwards) {
  HWND frame = CreateWindowEx(0, myClass, u"Frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 60, 60, 300, 200, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  HWND edit = CreateWindowEx(WS_EX_CLIENTEDGE, WC_EDIT, u"kept", WS_CHILD | WS_VISIBLE, 10, 10, 200, 30, frame,
                             nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  SendMessage(edit, EM_LIMITTEXT, 3, 0);
  PLT_TestActivate(frame);
  SetFocus(edit);
  PumpMessages();
  ASSERT_EQ(PLT_TestKeyboardWindow(), edit);
  EXPECT_TRUE(DestroyWindow(edit));
  EXPECT_TRUE(DestroyWindow(frame));
  PumpMessagesThenPending();
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_FALSE(IsWindow(frame));
}

TEST_F(HostedEditTest, SelectionFollowsTheSystemsPositions) {
  HWND edit = MakeEdit(0, 5, 10);
  SetWindowText(edit, u"0123456789");
  struct Case {
    int start;
    int end;
    DWORD wantStart;
    DWORD wantEnd;
  };
  const Case kCases[] = {{2, 5, 2, 5}, {0, -1, 0, 10}, {4, 40, 4, 10}, {6, 6, 6, 6}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.start);
    SendMessage(edit, EM_SETSEL, WPARAM(intptr_t(c.start)), c.end);
    DWORD start = 99;
    DWORD end = 99;
    SendMessage(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, c.wantStart);
    EXPECT_EQ(end, c.wantEnd);
  }
  // Replacing the selection puts the text in its place.
  SendMessage(edit, EM_SETSEL, 2, 5);
  SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u"-"));
  EXPECT_EQ(TextOf(edit), u"01-56789");
}

TEST_F(HostedEditTest, MessagesPostedByCodeReachTheControlAsIfTyped) {
  HWND edit = MakeEdit(ES_NUMBER, 5, 10);
  PostMessage(edit, WM_CHAR, u'7', 1);
  PostMessage(edit, WM_CHAR, u'x', 1);  // refused by ES_NUMBER
  PostMessage(edit, WM_CHAR, u'8', 1);
  PumpMessages();
  EXPECT_EQ(TextOf(edit), u"78");
  PostMessage(edit, WM_KEYDOWN, VK_HOME, 1);
  PostMessage(edit, WM_CHAR, u'1', 1);
  PumpMessages();
  EXPECT_EQ(TextOf(edit), u"178");
}

TEST_F(HostedEditTest, MultiLineTextTravelsWithCarriageReturnLineFeed) {
  HWND edit = MakeEdit(ES_MULTILINE, 5, 10);
  SetWindowText(edit, u"one\r\ntwo");
  EXPECT_EQ(TextOf(edit), u"one\r\ntwo");
  EXPECT_EQ(SendMessage(edit, EM_GETLINECOUNT, 0, 0), 2);
}

}  // namespace

// A read-only edit looks it: it is drawn on the button face as the window system draws one,
// not on the window colour of a field that takes typing; EM_SETREADONLY switches both ways.
TEST_F(HostedEditTest, AReadOnlyEditIsDrawnOnTheButtonFace) {
  struct Case {
    const char* what;
    bool multiLine;
  };
  const Case kCases[] = {{"one line", false}, {"several lines", true}};
  ASSERT_NE(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOW));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    HWND edit = MakeEdit(ES_READONLY | (c.multiLine ? ES_MULTILINE : 0), 7, 20);
    PumpMessages();
    auto background = [edit] {
      HBITMAP shot = PLT_TestCaptureWindow(edit);
      DIBSECTION dib{};
      COLORREF colour = 0xFFFFFFFF;  // no picture
      if (shot && GetObject(shot, sizeof dib, &dib) == int(sizeof dib)) {
        // Far right of the first line, where no text is.
        const auto* row = static_cast<const uint8_t*>(dib.dsBm.bmBits) + size_t(8) * size_t(dib.dsBm.bmWidthBytes);
        const uint8_t* p = row + size_t(dib.dsBm.bmWidth - 8) * 4;
        colour = RGB(p[2], p[1], p[0]);
      }
      DeleteObject(shot);
      return colour;
    };
    EXPECT_EQ(background(), GetSysColor(COLOR_BTNFACE));
    SendMessage(edit, EM_SETREADONLY, FALSE, 0);
    PumpMessages();
    EXPECT_EQ(background(), GetSysColor(COLOR_WINDOW));
    SendMessage(edit, EM_SETREADONLY, TRUE, 0);
    PumpMessages();
    EXPECT_EQ(background(), GetSysColor(COLOR_BTNFACE));
    DestroyWindow(edit);
    PumpMessages();
  }
}
