// Menus: popup menus chosen through the test script and by a user inside the modal loop
// (the tick keeps running meanwhile), a menu bar above the client area with its messages,
// item states, and keyboard accelerators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MessagePump.h"

namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::vector<Seen> gSeen;
int gTicks = 0;
UINT gChooseOnTick = 0;
HMENU gEnableOnInit = nullptr;  // a menu whose item 12 the owner enables when it opens

LRESULT OwnerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_MENUCOMMAND:
    case WM_MENUSELECT:
    case WM_ENTERMENULOOP:
    case WM_EXITMENULOOP:
    case WM_SIZE:
      gSeen.push_back(Seen{message, wParam, lParam});
      return 0;
    case WM_INITMENUPOPUP:
      gSeen.push_back(Seen{message, wParam, lParam});
      if (gEnableOnInit && reinterpret_cast<HMENU>(wParam) == gEnableOnInit) EnableMenuItem(gEnableOnInit, 12, MF_ENABLED);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// The host tick while a popup is tracked: the user picks the item on the second tick.
bool TickDuringMenu() {
  ++gTicks;
  if (gTicks == 2) PLT_TestChooseInOpenMenu(gChooseOnTick);
  return true;
}

std::vector<UINT> Messages() {
  std::vector<UINT> out;
  for (const Seen& s : gSeen) out.push_back(s.message);
  return out;
}

const Seen* Find(UINT message) {
  for (const Seen& s : gSeen) {
    if (s.message == message) return &s;
  }
  return nullptr;
}

class MenuTest : public testing::Test {
 protected:
  void SetUp() override {
    gSeen.clear();
    gTicks = 0;
    gEnableOnInit = nullptr;
    WNDCLASSEX wc;
    wc.lpfnWndProc = OwnerProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
    ASSERT_NE(PLT_RegisterClassNumbered(wc, u"PLT_MENU_OWNER", myClass, 64), 0);
    myTop = CreateWindowEx(0, myClass, u"Menus", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 400, 300, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_NE(myTop, nullptr);
    // A popup: "One" (1), a separator, then a submenu with "Two" (2) and a disabled "Three"
    // (3); every menu notifies by position.
    myPopup = CreatePopupMenu();
    mySub = CreatePopupMenu();
    AppendMenu(myPopup, MF_STRING, 1, u"One");
    AppendMenu(myPopup, MF_SEPARATOR, 0, nullptr);
    AppendMenu(mySub, MF_STRING, 2, u"Two");
    AppendMenu(mySub, MF_STRING | MF_GRAYED, 3, u"Three");
    AppendMenu(myPopup, MF_POPUP, reinterpret_cast<uintptr_t>(mySub), u"More");
    MENUINFO info;
    info.fMask = MIM_STYLE | MIM_APPLYTOSUBMENUS;
    info.dwStyle = MNS_NOTIFYBYPOS | MNS_CHECKORBMP;
    SetMenuInfo(myPopup, &info);
    PumpMessages();
    gSeen.clear();
  }
  void TearDown() override {
    PLT_SetDialogScripting(false);
    PLT_SetModalTickHook(nullptr);
    DestroyMenu(myPopup);
    DestroyWindow(myTop);
    PumpMessagesThenPending();
    UnregisterClass(myClass, nullptr);
  }

  char16_t myClass[64] = {};
  HWND myTop = nullptr;
  HMENU myPopup = nullptr;
  HMENU mySub = nullptr;
};

TEST_F(MenuTest, AScriptedChoiceArrivesAsAMenuCommandByPositionAfterTracking) {
  PLT_SetDialogScripting(true);
  struct Case {
    UINT scripted;
    UINT chosen;
  };
  // A disabled item or one the menu lacks cannot be chosen; 0 closes the menu.
  const Case kCases[] = {{2, 2}, {3, 0}, {99, 0}, {0, 0}, {1, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.scripted);
    gSeen.clear();
    PLT_ScriptPopupMenuChoice(c.scripted);
    EXPECT_TRUE(TrackPopupMenu(myPopup, TPM_LEFTBUTTON, 120, 130, 0, myTop, nullptr));
    // Nothing is delivered while tracking; the choice comes as a posted message.
    EXPECT_EQ(Find(WM_MENUCOMMAND), nullptr);
    PumpMessages();
    std::vector<PLT_PopupMenuRecord> records = PLT_TakePopupMenuRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].menu, myPopup);
    EXPECT_EQ(records[0].owner, myTop);
    EXPECT_EQ(records[0].x, 120);
    EXPECT_EQ(records[0].chosen, c.chosen);
    const Seen* command = Find(WM_MENUCOMMAND);
    if (c.chosen == 0) {
      EXPECT_EQ(command, nullptr);
      continue;
    }
    ASSERT_NE(command, nullptr);
    HMENU holder = reinterpret_cast<HMENU>(command->lParam);
    EXPECT_EQ(GetMenuItemID(holder, int(command->wParam)), c.chosen);
  }
}

TEST_F(MenuTest, AUserChoiceInsideTheModalLoopKeepsTheTickRunning) {
  PLT_SetModalTickHook(TickDuringMenu);
  gChooseOnTick = 2;
  EXPECT_EQ(TrackPopupMenu(myPopup, TPM_RETURNCMD, 100, 100, 0, myTop, nullptr), 2);
  EXPECT_GE(gTicks, 2);
  // With TPM_RETURNCMD nothing is posted; the owner heard of the menu's start and end.
  PumpMessages();
  EXPECT_EQ(Find(WM_MENUCOMMAND), nullptr);
  std::vector<UINT> messages = Messages();
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), WM_ENTERMENULOOP);
  EXPECT_EQ(messages[1], WM_INITMENUPOPUP);
  EXPECT_EQ(messages.back(), WM_EXITMENULOOP);

  // Closed without a choice: nothing chosen, nothing posted.
  gSeen.clear();
  gTicks = 0;
  gChooseOnTick = 0;
  EXPECT_TRUE(TrackPopupMenu(myPopup, TPM_LEFTBUTTON, 100, 100, 0, myTop, nullptr));
  PumpMessages();
  EXPECT_EQ(Find(WM_MENUCOMMAND), nullptr);
}

TEST_F(MenuTest, AMenuBarTakesTheTopOfTheWindowAndItsChoicesArriveAsCommands) {
  RECT before;
  GetClientRect(myTop, &before);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 11, u"&Save\tCtrl+S");
  AppendMenu(file, MF_STRING | MF_GRAYED, 12, u"Undo");
  AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), u"&File");
  ASSERT_TRUE(SetMenu(myTop, bar));
  EXPECT_EQ(GetMenu(myTop), bar);
  RECT after;
  GetClientRect(myTop, &after);
  EXPECT_LT(after.bottom, before.bottom);
  ASSERT_NE(Find(WM_SIZE), nullptr);

  gSeen.clear();
  EXPECT_TRUE(PLT_TestChooseMenuBarItem(myTop, 11));
  PumpMessages();
  std::vector<UINT> messages = Messages();
  std::vector<UINT> expected = {WM_ENTERMENULOOP, WM_MENUSELECT, WM_INITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND};
  EXPECT_EQ(messages, expected);
  const Seen* command = Find(WM_COMMAND);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(LOWORD(command->wParam), 11);
  EXPECT_EQ(HIWORD(command->wParam), 0);

  // A disabled item cannot be chosen, unless the owner enables it as the menu opens.
  gSeen.clear();
  EXPECT_FALSE(PLT_TestChooseMenuBarItem(myTop, 12));
  gEnableOnInit = file;
  EXPECT_TRUE(PLT_TestChooseMenuBarItem(myTop, 12));
  EXPECT_EQ(EnableMenuItem(bar, 12, MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(EnableMenuItem(bar, 12, MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(bar, 77, MF_ENABLED), 0xFFFFFFFFu);

  // A popup menu is no bar; removing the bar gives the room back.
  EXPECT_FALSE(SetMenu(myTop, myPopup));
  ASSERT_TRUE(SetMenu(myTop, nullptr));
  GetClientRect(myTop, &after);
  EXPECT_EQ(after.bottom, before.bottom);
  DestroyMenu(bar);
  EXPECT_FALSE(IsMenu(file));
}

TEST_F(MenuTest, ItemsKeepTheirStateTextAndSubmenus) {
  EXPECT_EQ(CheckMenuItem(myPopup, 1, MF_CHECKED), MF_UNCHECKED);
  MENUITEMINFO info;
  char16_t text[16] = {};
  info.fMask = MIIM_STATE | MIIM_ID | MIIM_STRING;
  info.dwTypeData = text;
  info.cch = 16;
  ASSERT_TRUE(GetMenuItemInfo(myPopup, 0, TRUE, &info));
  EXPECT_EQ(info.wID, 1u);
  EXPECT_TRUE(info.fState & MFS_CHECKED);
  EXPECT_EQ(std::u16string(text), u"One");
  EXPECT_EQ(GetMenuItemCount(myPopup), 3);
  EXPECT_EQ(GetSubMenu(myPopup, 2), mySub);
  // By command, an item is found in the submenus too.
  EXPECT_EQ(EnableMenuItem(myPopup, 3, MF_ENABLED), MF_GRAYED);
  // Removing keeps the submenu, deleting destroys it.
  ASSERT_TRUE(RemoveMenu(myPopup, 2, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(mySub));
  AppendMenu(myPopup, MF_POPUP, reinterpret_cast<uintptr_t>(mySub), u"More");
  ASSERT_TRUE(DeleteMenu(myPopup, 2, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(mySub));
}

TEST_F(MenuTest, AnAcceleratorNeedsExactlyItsModifiers) {
  const ACCEL entries[] = {{FVIRTKEY | FCONTROL, 'S', 4116}, {FVIRTKEY, VK_F1, 4127}};
  HACCEL table = CreateAcceleratorTable(entries, 2);
  ASSERT_NE(table, nullptr);
  SetFocus(myTop);
  struct Case {
    bool control;
    bool shift;
    int vk;
    int command;  // 0: no accelerator
  };
  const Case kCases[] = {{true, false, 'S', 4116}, {true, true, 'S', 0}, {false, false, 'S', 0},
                         {false, false, VK_F1, 4127}, {true, false, VK_F1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.vk);
    gSeen.clear();
    if (c.control) PLT_TestKey(VK_CONTROL, true);
    if (c.shift) PLT_TestKey(VK_SHIFT, true);
    PLT_TestKey(c.vk, true);
    MSG msg;
    int translated = 0;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_KEYDOWN && WPARAM(c.vk) == msg.wParam) translated += TranslateAccelerator(myTop, table, &msg);
    }
    PLT_TestKey(c.vk, false);
    if (c.shift) PLT_TestKey(VK_SHIFT, false);
    if (c.control) PLT_TestKey(VK_CONTROL, false);
    DispatchQueuedMessages();
    const Seen* command = Find(WM_COMMAND);
    if (!c.command) {
      EXPECT_EQ(translated, 0);
      EXPECT_EQ(command, nullptr);
      continue;
    }
    EXPECT_EQ(translated, 1);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->wParam, MAKEWPARAM(c.command, 1));
  }
  EXPECT_TRUE(DestroyAcceleratorTable(table));
}

}  // namespace

TEST(AcceleratorText, NamesTheKeyAsTheDesktopWritesItBesideAMenuItem) {
  struct Case {
    BYTE virt;
    WORD key;
    std::u16string text;
  };
  const Case kCases[] = {
      {FVIRTKEY | FCONTROL, 'N', u"Ctrl+N"},
      {FVIRTKEY | FCONTROL | FSHIFT, 'S', u"Ctrl+Shift+S"},
      {FVIRTKEY, VK_DELETE, u"Del"},
      {FVIRTKEY, VK_F1, u"F1"},
      {FVIRTKEY, VK_ADD, u"Num++"},
      {0, u'a', u"A"},  // a character
      {FVIRTKEY, 0xFF, u""},  // a key without a name
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    char16_t text[32] = u"?";
    ACCEL accel;
    accel.fVirt = c.virt;
    accel.key = c.key;
    EXPECT_EQ(PLT_AcceleratorText(accel, text, 32), int(c.text.size()));
    EXPECT_EQ(std::u16string(text), c.text);
  }
  // A buffer too small keeps what fits.
  char16_t small[4];
  ACCEL accel;
  accel.fVirt = FVIRTKEY | FCONTROL;
  accel.key = 'N';
  EXPECT_EQ(PLT_AcceleratorText(accel, small, 4), 3);
  EXPECT_EQ(std::u16string(small), u"Ctr");
}
