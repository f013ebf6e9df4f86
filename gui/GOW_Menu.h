// GOW_Menu: one platform menu: the menu bar of a top-level window or a popup menu owned by
// a dialog (context menus). Items are added in order with a nesting level, so a flat table
// of rows builds nested submenus; each item may carry a bitmap, be disabled, always
// enabled, or a check item. A tracked popup leaves the chosen id in myChosenId.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "gui/GOW_Dialog.h"
#include "platform/PLT_Types.h"

enum MenuKindType : int {
  GOW_MENU_BAR = 0,
  GOW_MENU_POPUP = 1,
};

// Flags of AddItem.
enum MenuItemFlagType : uint32_t {
  GOW_MENU_ALWAYS_ENABLED = 0x2,  // enabled even while the toolkit-wide enable flag is clear
  GOW_MENU_DISABLED = 0x4,
  GOW_MENU_CHECK = 0x8,           // the item can be checked
};

struct GOW_MenuItem {
  int myId = 0;
  uint8_t myAlwaysEnabled = 0;
  uint8_t myEnabled = 1;
  uint8_t myRadio = 0;            //: the item can be checked
  uint8_t myChecked = 0;
  HMENU myMenu = nullptr;         //: the platform menu that holds it
  int myPosition = 0;             //: its position in that menu
  GOW_MenuItem* myParent = nullptr;  //: the item whose submenu holds it; null at level 0
};

struct GOW_MenuBitmap {
  HBITMAP myBitmap = nullptr;
  int myIndex = 0;
};

class GOW_Menu : public GOW_OwnedMenu {
 public:
  // Leaves the owner's menu list, frees the bitmaps and records, destroys the platform menu.
  ~GOW_Menu() override;

  // A menu bar (0) or a popup menu (1); null with 0x80000001 or 0x9000000c.
  static GOW_Menu* Create(int kind);

  // Appends an item at its nesting level (one deeper than the item before opens a submenu
  // under it; shallower goes back up); bitmap index -1 for none. False with 0x9000000c
  // (submenu), 0x90000006 (item) or 0x80000001, the items so far kept.
  bool AddItem(const char16_t* text, int id, int level, int bitmapIndex, uint32_t flags);
  // The text of an item with an accelerator: the text, a tab and the key as the desktop
  // writes it ("&Save\tCtrl+S"); the menu shows the key at the item's right edge.
  // modifiers: KeyModifierType bits. No key (0), or one without a name, leaves the text
  // alone. out holds size characters.
  static void TextWithAccelerator(const char16_t* text, uint32_t modifiers, int vk, char16_t* out, size_t size);
  // A separator at the level (0x90000006); it never becomes the item before the next.
  bool AddSeparator(int level);
  // Loads a bitmap resource and keeps it under the index (-1: the next free one).
  bool AddBitmap(int index, const char16_t* resourceName);
  // Deletes every item (their submenus go with them); the bitmaps stay.
  void RemoveAllItems();
  // Menu bars only (a popup: 0x80000003): the window's bar (0x9000000c when it fails).
  bool SetAsMenuBar(HWND window);
  // The first item with the id; no item: 0x80000003.
  bool EnableItem(int id, bool enabled);
  // The first item with the id, which must be a check item (else 0x80000003).
  bool CheckItem(int id, bool checked);
  // The first item with the id shows the tip when the pointer rests on it (no item:
  // 0x80000003; 0x9000000c when the platform refuses).
  bool SetItemTip(int id, const char16_t* tip);
  // Shows the popup at the screen point until it closes, the toolkit's input suspended;
  // the chosen item's id is in myChosenId afterwards (-1 none). False with 0x9000000c.
  bool TrackPopup(int x, int y);
  // A popup menu's item chosen (a menu command of the dialog's window: its position in
  // the platform menu that holds it).
  static void OnMenuCommand(WPARAM position, LPARAM menu);
  GOW_MenuItem* FindItem(int id) const;

  int myChosenId = -1;               //: the item chosen in the last tracking, -1 none
  HMENU myMenu = nullptr;
  DYX_GrowingArray<GOW_MenuItem*, 8> myItems;  //: in insertion order; separators have none
  GOW_Dialog* myOwner = nullptr;     //: popup menus, set by GOW_Dialog::AttachMenu
  HWND myWindow = nullptr;           //: menu bars, set by SetAsMenuBar
  DYX_GrowingArray<GOW_MenuBitmap, 8> myBitmaps;
  GOW_MenuItem* myLastItem = nullptr;
  int myLastLevel = 0;
  int myKind = GOW_MENU_BAR;

 private:
  GOW_Menu() = default;
  bool ApplySettings(HMENU menu);
  // The platform menu for an item at the level, and the item it goes under.
  bool MenuForLevel(int level, HMENU* menu, GOW_MenuItem** parent);
  void UpdatePlatformItem(const GOW_MenuItem* item);
};
