// The shell's menu bar and toolbar: the rows per online state, the Tools entries merged from
// the views and the user commands, the recent files, a failed rebuild, and the Edit menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "app/TEM_StandardViews.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/MenuItemText.h"

namespace {

constexpr int kSeparator = -2;  // what MenuIds lists for a separator
constexpr int kToolsMenu = 3;   // File, Edit, Online, Tools, Help


// The ids of a menu's items in order; kSeparator for a separator.
std::vector<int> MenuIds(HMENU menu) {
  std::vector<int> ids;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    MENUITEMINFO info;
    info.fMask = MIIM_FTYPE | MIIM_ID;
    GetMenuItemInfo(menu, UINT(i), TRUE, &info);
    ids.push_back(info.fType & MFT_SEPARATOR ? kSeparator : int(info.wID));
  }
  return ids;
}

bool Noop(TEM_Application*) { return true; }

class ShellMenusTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    StartWindows();
    myMain = std::make_unique<TestView>(&myApp, "MainView", ViewTypeMain, 0);
    myApp.myRealShell = true;
  }
  void TearDown() override {
    EndShell(&myApp);
    myViews.clear();
    myStandard.reset();
    myMain.reset();
    AppTest::TearDown();
  }
  // The main view's dialog and toolbar, and the first (new) project.
  void Start() {
    StartShell(&myApp, myMain.get());
    ASSERT_NE(myApp.myMenuBar, nullptr);
    ASSERT_NE(myApp.myToolbar, nullptr);
  }
  TestView* AddView(const char* name, uint32_t order, int32_t bitmap, int32_t flags) {
    myViews.push_back(std::make_unique<TestView>(&myApp, name, ViewTypeTool, order));
    TestView* view = myViews.back().get();
    view->myBitmap = bitmap;
    view->myFlags = flags;
    return view;
  }
  bool ItemEnabled(int id) {
    GOW_MenuItem* item = myApp.myMenuBar->FindItem(id);
    return item && item->myEnabled;
  }
  bool HasItem(int id) {
    DYX_QuietScope quiet;
    return myApp.myMenuBar->FindItem(id) != nullptr;
  }
  std::vector<int> ToolbarIds() {
    std::vector<int> ids;
    for (const GOW_ToolbarButton* button : myApp.myToolbar->myButtons) ids.push_back(button->myId);
    return ids;
  }
  HMENU ToolsMenu() { return GetSubMenu(GetMenu(myApp.myMainWindow), kToolsMenu); }

  TestApplication myApp;
  std::unique_ptr<TestView> myMain;
  std::unique_ptr<TEM_StandardViews> myStandard;
  std::vector<std::unique_ptr<TestView>> myViews;
};

// ---- The rows per online state ----

struct StateCase {
  int myId;
  bool myOffline;  // present and enabled offline
  bool myOnline;   // present and enabled online
};

TEST_F(ShellMenusTest, MenuRowsFollowTheOnlineState) {
  Start();
  const StateCase cases[] = {
      {ShellCommandNew, true, true},          {ShellCommandOpen, true, true},
      {ShellCommandSave, true, true},         {ShellCommandSaveAs, true, true},
      {ShellCommandExit, true, true},         {ShellCommandUndo, false, false},
      {ShellCommandRedo, false, false},       {ShellCommandSelectConnection, true, false},
      {ShellCommandUpload, false, true},      {ShellCommandDownload, false, true},
      {ShellCommandHelp, true, true},         {ShellCommandAbout, true, true},
  };
  for (bool online : {false, true}) {
    myApp.SetOnlineForTest(online);
    ASSERT_TRUE(myApp.UpdateCommandStates());
    for (const StateCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "id " << c.myId << (online ? " online" : " offline"));
      EXPECT_EQ(ItemEnabled(c.myId), online ? c.myOnline : c.myOffline);
    }
    // One Connect row: Connect offline, Disconnect online, with its own text.
    EXPECT_EQ(HasItem(ShellCommandConnect), !online);
    EXPECT_EQ(HasItem(ShellCommandDisconnect), online);
    HMENU onlineMenu = GetSubMenu(GetMenu(myApp.myMainWindow), 2);
    EXPECT_EQ(MenuIds(onlineMenu), (std::vector<int>{ShellCommandSelectConnection, kSeparator,
                                                     online ? ShellCommandDisconnect : ShellCommandConnect, kSeparator,
                                                     ShellCommandUpload, ShellCommandDownload}));
    EXPECT_EQ(MenuItemText(onlineMenu, 2), online ? u"&Disconnect" : u"C&onnect");
  }
}

TEST_F(ShellMenusTest, ToolbarButtonsFollowTheOnlineState) {
  Start();
  EXPECT_EQ(ToolbarIds(), (std::vector<int>{ShellCommandNew, ShellCommandOpen, ShellCommandSave, ShellCommandSaveAs,
                                            ShellCommandConnect, ShellCommandDisconnect, ShellCommandUpload,
                                            ShellCommandDownload, ShellCommandProjectSummary}));
  const StateCase cases[] = {
      {ShellCommandNew, true, true},         {ShellCommandConnect, true, false},
      {ShellCommandDisconnect, false, true}, {ShellCommandUpload, false, true},
      {ShellCommandDownload, false, true},   {ShellCommandProjectSummary, true, true},
  };
  for (bool online : {true, false}) {
    myApp.SetOnlineForTest(online);
    ASSERT_TRUE(myApp.UpdateCommandStates());
    for (const StateCase& c : cases) {
      SCOPED_TRACE(testing::Message() << "id " << c.myId << (online ? " online" : " offline"));
      EXPECT_EQ(myApp.myToolbar->FindButton(c.myId)->myEnabled != 0, online ? c.myOnline : c.myOffline);
    }
  }
  // A toolbar built while online starts in the online state.
  myApp.SetOnlineForTest(true);
  ASSERT_TRUE(myApp.BuildToolbar());
  EXPECT_FALSE(myApp.myToolbar->FindButton(ShellCommandConnect)->myEnabled);
  EXPECT_TRUE(myApp.myToolbar->FindButton(ShellCommandDownload)->myEnabled);
}

// ---- The Tools entries ----

TEST_F(ShellMenusTest, ToolsMergeViewsAndUserCommandsByOrderWithTiesToTheView) {
  // Framework views and the main view never appear; a tie of orders puts the view first with
  // no separator between; a change of order puts one.
  myStandard = std::make_unique<TEM_StandardViews>(&myApp);
  TestView* five = AddView("Five", 5, 170, ViewFlagOnline | ViewFlagOffline);
  TestView* online = AddView("OnlineOnly", 7, -1, ViewFlagOnline);
  TestView* twenty = AddView("Twenty", 20, 180, ViewFlagOffline);
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_MENU_NEW", "RIV_LOC_MENU_NEW", 1, Noop, 901, 5, ViewFlagOffline));
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_MENU_OPEN", "RIV_LOC_MENU_OPEN", 2, Noop, -1, 7, ViewFlagOnline));
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_MENU_SAVE", "RIV_LOC_MENU_SAVE", 3, Noop, 902, 20, 3));
  Start();  // adds the project summary: order 99, bitmap 918

  const int view5 = ShellCommandOpenView + five->myId, viewOnline = ShellCommandOpenView + online->myId,
            view20 = ShellCommandOpenView + twenty->myId;
  const int user1 = RIV_UserCommandBase + 1, user2 = RIV_UserCommandBase + 2, user3 = RIV_UserCommandBase + 3;
  EXPECT_EQ(MenuIds(ToolsMenu()), (std::vector<int>{view5, user1, kSeparator, viewOnline, user2, kSeparator, view20,
                                                    user3, kSeparator, ShellCommandProjectSummary}));
  EXPECT_EQ(MenuItemText(ToolsMenu(), 0), five->myNameText.Text());
  EXPECT_EQ(MenuItemText(ToolsMenu(), 1), u"&New");

  // Offline: enabled by the offline bit of the flags or the state mask.
  EXPECT_TRUE(ItemEnabled(view5));
  EXPECT_TRUE(ItemEnabled(user1));
  EXPECT_FALSE(ItemEnabled(viewOnline));
  EXPECT_FALSE(ItemEnabled(user2));
  EXPECT_TRUE(ItemEnabled(view20));
  myApp.SetOnlineForTest(true);
  ASSERT_TRUE(myApp.UpdateCommandStates());
  EXPECT_FALSE(ItemEnabled(user1));
  EXPECT_TRUE(ItemEnabled(viewOnline));
  EXPECT_FALSE(ItemEnabled(view20));
  EXPECT_TRUE(ItemEnabled(user3));

  // The toolbar takes only the entries with a bitmap, in the same order.
  std::vector<int> ids = ToolbarIds();
  EXPECT_EQ(std::vector<int>(ids.begin() + 8, ids.end()),
            (std::vector<int>{view5, user1, view20, user3, ShellCommandProjectSummary}));
  EXPECT_FALSE(myApp.myToolbar->FindButton(view20)->myEnabled);
  EXPECT_TRUE(myApp.myToolbar->FindButton(user3)->myEnabled);
  // A gap lies between groups of different order, none within a group.
  const GOW_ToolbarButtonArray& buttons = myApp.myToolbar->myButtons;
  int withinGroup = buttons[9]->myX - buttons[8]->myX - buttons[8]->myWidth;
  int betweenGroups = buttons[10]->myX - buttons[9]->myX - buttons[9]->myWidth;
  EXPECT_GT(betweenGroups, withinGroup);

  // Menu images: the user commands' bitmaps from 16 in array order, then the views'.
  std::vector<int> images;
  for (const GOW_MenuBitmap& bitmap : myApp.myMenuBar->myBitmaps) images.push_back(bitmap.myIndex);
  EXPECT_EQ(images, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 19, 20}));
}

// ---- Recent files ----

TEST_F(ShellMenusTest, RecentFilesFillTheirSubmenuWithLiteralNames) {
  for (const char16_t* name : {u"/p/one.kvt", u"/p/R&D.kvt"}) {
    DYX_StaticString<512> entry;
    entry.Assign(name);
    ASSERT_TRUE(myApp.myTestSettings.myRecentFiles.Append(entry));
  }
  Start();  // opens the first recent file, which does not exist: a new project
  TakeQueuedQuit();
  GOW_MenuItem* first = myApp.myMenuBar->FindItem(ShellCommandRecentFile);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(MenuIds(first->myMenu), (std::vector<int>{ShellCommandRecentFile, ShellCommandRecentFile + 1}));
  EXPECT_EQ(MenuItemText(first->myMenu, 0), u"/p/one.kvt");
  // An ampersand of a file name is shown, not taken as a mnemonic.
  EXPECT_EQ(MenuItemText(first->myMenu, 1), u"/p/R&&D.kvt");
}

TEST_F(ShellMenusTest, ALongRecentFileIsShortenedInTheMiddleWithTheWholePathAsItsTip) {
  const std::u16string longPath =
      u"/home/ann/projects/customer plant 2024/line B/conveyors and drives/network for the B&R line.kvt";
  for (const std::u16string& name : {std::u16string(u"/p/one.kvt"), longPath}) {
    DYX_StaticString<512> entry;
    entry.Assign(name.c_str());
    ASSERT_TRUE(myApp.myTestSettings.myRecentFiles.Append(entry));
  }
  Start();
  TakeQueuedQuit();
  GOW_MenuItem* first = myApp.myMenuBar->FindItem(ShellCommandRecentFile);
  ASSERT_NE(first, nullptr);
  std::u16string shown = MenuItemText(first->myMenu, 1);
  EXPECT_LE(shown.size(), 61u) << "60 characters and the doubled ampersand";
  EXPECT_EQ(shown.substr(0, 10), u"/home/ann/");
  const std::u16string name = u"/network for the B&&R line.kvt";
  ASSERT_GT(shown.size(), name.size());
  EXPECT_EQ(shown.substr(shown.size() - name.size()), name) << "the file name stays whole";
  EXPECT_NE(shown.find(u'\u2026'), std::u16string::npos);
  EXPECT_EQ(PLT_MenuItemTip(first->myMenu, UINT(ShellCommandRecentFile + 1)), longPath);
  EXPECT_EQ(PLT_MenuItemTip(first->myMenu, UINT(ShellCommandRecentFile)), u"") << "a whole path needs no tip";
}

TEST_F(ShellMenusTest, WithoutRecentFilesTheirEntryIsDisabled) {
  Start();
  HMENU file = GetSubMenu(GetMenu(myApp.myMainWindow), 0);
  ASSERT_EQ(MenuIds(file), (std::vector<int>{ShellCommandNew, ShellCommandOpen, ShellCommandSave, ShellCommandSaveAs,
                                             kSeparator, 0, kSeparator, ShellCommandExit}));
  MENUITEMINFO info;
  info.fMask = MIIM_STATE;
  ASSERT_TRUE(GetMenuItemInfo(file, 5, TRUE, &info));
  EXPECT_TRUE(info.fState & MFS_GRAYED);
}

TEST_F(ShellMenusTest, ItemsWithAnAcceleratorShowItsKeyAfterATab) {
  Start();
  HMENU bar = GetMenu(myApp.myMainWindow);
  struct Case {
    int menu;
    int position;
    std::u16string text;  // what the menu shows: the key after the tab, at the right edge
    int key;              // the main view's Ctrl accelerator that the key names; 0 none
  };
  const Case kCases[] = {
      {0, 0, u"&New\tCtrl+N", 'N'},          {0, 1, u"&Open...\tCtrl+O", 'O'},
      {0, 2, u"&Save\tCtrl+S", 'S'},         {0, 3, u"Save &as...", 0},
      {0, 7, u"E&xit", 0},                   {1, 0, u"&Undo\tCtrl+Z", 'Z'},
      {1, 1, u"&Redo\tCtrl+Y", 'Y'},         {2, 0, u"Select &connection...", 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.menu << "/" << c.position);
    EXPECT_EQ(MenuItemText(GetSubMenu(bar, c.menu), c.position), c.text);
    if (!c.key) continue;
    bool registered = false;
    for (const RIV_ViewAccelerator* a : myMain->myAccelerators) {
      registered = registered || (a->myKey == c.key && a->myModifiers == GOW_MODIFIER_CONTROL);
    }
    EXPECT_TRUE(registered);  // the menu shows only keys that work
  }
}

// ---- Failures and the Edit menu ----

TEST_F(ShellMenusTest, AMenuThatCannotBeBuiltKeepsThePreviousBar) {
  Start();
  GOW_Menu* previous = myApp.myMenuBar;
  HMENU shown = GetMenu(myApp.myMainWindow);
  // A user command whose bitmap resource does not exist.
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_MENU_NEW", "RIV_LOC_MENU_NEW", 9, Noop, 31999, 50, 3));
  DYX_SetLastError(0);
  EXPECT_FALSE(myApp.BuildMenu());
  EXPECT_NE(DYX_GetLastError(), 0u);
  EXPECT_EQ(myApp.myMenuBar, previous);
  EXPECT_EQ(GetMenu(myApp.myMainWindow), shown);
  EXPECT_TRUE(IsMenu(shown));
  // The command that asked for it fails too.
  EXPECT_FALSE(myApp.UpdateCommandStates());
}

TEST_F(ShellMenusTest, EditMenuFollowsTheUndoHistory) {
  Start();
  myApp.UpdateEditMenu();
  EXPECT_FALSE(ItemEnabled(ShellCommandUndo));
  EXPECT_FALSE(ItemEnabled(ShellCommandRedo));
  ASSERT_TRUE(myApp.myProject.myValues.Append(5));
  ASSERT_TRUE(myApp.PushUndoSnapshot(1));
  myApp.UpdateEditMenu();
  EXPECT_TRUE(ItemEnabled(ShellCommandUndo));
  EXPECT_FALSE(ItemEnabled(ShellCommandRedo));
  ASSERT_TRUE(myApp.Undo());
  myApp.UpdateEditMenu();
  EXPECT_FALSE(ItemEnabled(ShellCommandUndo));
  EXPECT_TRUE(ItemEnabled(ShellCommandRedo));
}

}  // namespace
