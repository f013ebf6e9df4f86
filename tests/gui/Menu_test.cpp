// Menus: nested menus from leveled rows, item states and the toolkit-wide enable flag,
// check items, menu bars, and popups chosen through the test responder.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Error.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Resources.h"
#include "platform/PLT_Window.h"
#include "tests/platform/MenuItemText.h"
#include "GuiTestProbe.h"

namespace {


UINT ItemState(HMENU menu, int position) {
  MENUITEMINFO info;
  info.fMask = MIIM_STATE;
  GetMenuItemInfo(menu, UINT(position), TRUE, &info);
  return info.fState;
}

}  // namespace

class MenuTest : public GuiFixture {
 protected:
  void TearDown() override {
    PLT_SetDialogScripting(false);
    GuiFixture::TearDown();
  }
};

TEST_F(MenuTest, LevelsZeroOneOneTwoTwoOneZeroOneBuildTwoMenusWithASubmenu) {
  GOW_Menu* bar = GOW_Menu::Create(GOW_MENU_BAR);
  ASSERT_NE(bar, nullptr);
  struct Row {
    const char16_t* text;
    int id, level;
  };
  const Row rows[] = {{u"File", 0, 0},   {u"New", 10, 1},   {u"Recent", 11, 1}, {u"a.kvt", 12, 2},
                      {u"b.kvt", 13, 2}, {u"Exit", 14, 1},  {u"Help", 0, 0},    {u"About", 20, 1}};
  for (const Row& r : rows) ASSERT_TRUE(bar->AddItem(r.text, r.id, r.level, -1, 0)) << DYX_ToUtf8(r.text);
  ASSERT_TRUE(bar->AddSeparator(1));  // after "About", in the Help menu
  HMENU root = bar->myMenu;
  ASSERT_EQ(GetMenuItemCount(root), 2);
  HMENU file = GetSubMenu(root, 0);
  HMENU help = GetSubMenu(root, 1);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(MenuItemText(file, 2), u"Exit");
  HMENU recent = GetSubMenu(file, 1);
  ASSERT_NE(recent, nullptr);
  EXPECT_EQ(GetMenuItemCount(recent), 2);
  EXPECT_EQ(MenuItemText(recent, 1), u"b.kvt");
  EXPECT_EQ(GetMenuItemCount(help), 2);
  EXPECT_EQ(bar->myItems.Count(), 8);  // the separator has no record
  EXPECT_EQ(bar->FindItem(13)->myParent, bar->FindItem(11));

  // Emptied, the menu starts again at level 0 in its root.
  bar->RemoveAllItems();
  EXPECT_EQ(GetMenuItemCount(root), 0);
  ASSERT_TRUE(bar->AddItem(u"Edit", 0, 0, -1, 0));
  ASSERT_TRUE(bar->AddItem(u"Undo", 30, 1, -1, 0));
  EXPECT_EQ(GetMenuItemCount(root), 1);
  EXPECT_EQ(GetMenuItemCount(GetSubMenu(root, 0)), 1);
  delete bar;
}

TEST_F(MenuTest, ItemStatesFollowTheirFlagsAndOnlyCheckItemsCheck) {
  GOW_Menu* menu = GOW_Menu::Create(GOW_MENU_POPUP);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->AddItem(u"Map next object", 5, 0, -1, 0));
  ASSERT_TRUE(menu->AddItem(u"Delete mapping", 2, 0, -1, GOW_MENU_DISABLED));
  ASSERT_TRUE(menu->AddItem(u"Keep relation", 8, 0, -1, GOW_MENU_CHECK));
  EXPECT_EQ(ItemState(menu->myMenu, 0) & MFS_GRAYED, 0u);
  EXPECT_EQ(ItemState(menu->myMenu, 1) & MFS_GRAYED, MFS_GRAYED);

  DYX_SetLastError(0);
  EXPECT_FALSE(menu->CheckItem(5, true));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
  EXPECT_EQ(ItemState(menu->myMenu, 0) & MFS_CHECKED, 0u);
  EXPECT_FALSE(menu->FindItem(5)->myChecked);
  ASSERT_TRUE(menu->CheckItem(8, true));
  EXPECT_EQ(ItemState(menu->myMenu, 2) & MFS_CHECKED, MFS_CHECKED);
  ASSERT_TRUE(menu->EnableItem(2, true));
  EXPECT_EQ(ItemState(menu->myMenu, 1) & MFS_GRAYED, 0u);
  DYX_SetLastError(0);
  EXPECT_FALSE(menu->EnableItem(77, true));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));

  // With the toolkit-wide enable flag clear, only always-enabled items stay enabled.
  gGuiSystem->mySystemEnabled = 0;
  ASSERT_TRUE(menu->AddItem(u"Help", 9, 0, -1, GOW_MENU_ALWAYS_ENABLED));
  ASSERT_TRUE(menu->AddItem(u"Regenerate", 7, 0, -1, 0));
  gGuiSystem->mySystemEnabled = 1;
  EXPECT_EQ(ItemState(menu->myMenu, 3) & MFS_GRAYED, 0u);
  EXPECT_EQ(ItemState(menu->myMenu, 4) & MFS_GRAYED, MFS_GRAYED);
  delete menu;
}

TEST_F(MenuTest, APopupLeavesTheChosenIdOrMinusOne) {
  GOW_Menu* menu = GOW_Menu::Create(GOW_MENU_POPUP);
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(myDialog->AttachMenu(menu));
  ASSERT_TRUE(menu->AddItem(u"Lock PDO", 3, 0, -1, 0));
  ASSERT_TRUE(menu->AddSeparator(0));
  ASSERT_TRUE(menu->AddItem(u"Show", 0, 0, -1, 0));
  ASSERT_TRUE(menu->AddItem(u"PDO parameters", 11, 1, -1, GOW_MENU_CHECK));
  Start();
  PLT_SetDialogScripting(true);
  struct Case {
    UINT script;
    int chosen;
  };
  for (const Case& c : {Case{3, 3}, Case{11, 11}, Case{0, -1}}) {
    SCOPED_TRACE(c.script);
    PLT_ScriptPopupMenuChoice(c.script);
    ASSERT_TRUE(menu->TrackPopup(100, 100));
    EXPECT_EQ(menu->myChosenId, c.chosen);
    EXPECT_EQ(gGuiSystem->myInputSuspended, 0);
  }
  // The dialog deletes its popup menus with itself; one deleted first leaves its list.
  EXPECT_EQ(myDialog->myMenus.Count(), 1);
  delete menu;
  EXPECT_EQ(myDialog->myMenus.Count(), 0);
}

TEST_F(MenuTest, BarsAndPopupsKeepToTheirUse) {
  GOW_Menu* bar = GOW_Menu::Create(GOW_MENU_BAR);
  GOW_Menu* popup = GOW_Menu::Create(GOW_MENU_POPUP);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(popup, nullptr);
  DYX_SetLastError(0);
  EXPECT_FALSE(myDialog->AttachMenu(bar));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
  DYX_SetLastError(0);
  EXPECT_FALSE(popup->SetAsMenuBar(myFrame));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
  ASSERT_TRUE(bar->AddItem(u"File", 0, 0, -1, 0));
  ASSERT_TRUE(bar->AddItem(u"New", 4096, 1, -1, 0));
  ASSERT_TRUE(bar->SetAsMenuBar(myFrame));
  EXPECT_EQ(GetMenu(myFrame), bar->myMenu);
  delete bar;  // a bar that goes leaves its window without a menu
  EXPECT_EQ(GetMenu(myFrame), nullptr);
  delete popup;
}

TEST_F(MenuTest, ItemsShowTheBitmapOfTheirIndex) {
  PLT_SetIconThemeUse(false);
  GOW_Menu* bar = GOW_Menu::Create(GOW_MENU_BAR);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->AddBitmap(5, MAKEINTRESOURCE(903)));
  ASSERT_TRUE(bar->AddBitmap(-1, MAKEINTRESOURCE(905)));  // the next free index: 1
  EXPECT_EQ(bar->myBitmaps[1].myIndex, 1);
  EXPECT_FALSE(bar->AddBitmap(-1, MAKEINTRESOURCE(4711)));
  ASSERT_TRUE(bar->AddItem(u"File", 0, 0, -1, 0));
  ASSERT_TRUE(bar->AddItem(u"New", 4096, 1, 5, 0));
  ASSERT_TRUE(bar->AddItem(u"Save", 4116, 1, 1, 0));
  ASSERT_TRUE(bar->AddItem(u"Close", 4118, 1, 7, 0));  // no bitmap of index 7
  HMENU file = GetSubMenu(bar->myMenu, 0);
  auto bitmapOf = [&](int position) {
    MENUITEMINFO info;
    info.fMask = MIIM_BITMAP;
    GetMenuItemInfo(file, UINT(position), TRUE, &info);
    return info.hbmpItem;
  };
  EXPECT_EQ(bitmapOf(0), bar->myBitmaps[0].myBitmap);
  EXPECT_EQ(bitmapOf(1), bar->myBitmaps[1].myBitmap);
  EXPECT_EQ(bitmapOf(2), nullptr);
  delete bar;
  PLT_SetIconThemeUse(true);
}
