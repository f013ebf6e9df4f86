// GOW_Menu: building nested menus from leveled rows, item states, bitmaps, menu bars, and
// tracking popup menus with the toolkit's input suspended.
#include "gui/GOW_Menu.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"

GOW_Menu::~GOW_Menu() {
  if (myOwner) {
    // The last entry takes this menu's slot in the owner's list.
    DYX_GrowingArray<GOW_OwnedMenu*, 8>& menus = myOwner->myMenus;
    int32_t index = menus.IndexOf(this);
    if (index >= 0) {
      menus[index] = menus[menus.Count() - 1];
      menus.RemoveAt(menus.Count() - 1);
    }
    myOwner = nullptr;
  }
  for (const GOW_MenuBitmap& bitmap : myBitmaps) {
    if (bitmap.myBitmap) DeleteObject(bitmap.myBitmap);
  }
  myBitmaps.Clear();
  myItems.DeleteAll();
  if (myWindow && GetMenu(myWindow) == myMenu) SetMenu(myWindow, nullptr);
  if (myMenu) DestroyMenu(myMenu);
  myMenu = nullptr;
}

GOW_Menu* GOW_Menu::Create(int kind) {
  auto* menu = new (std::nothrow) GOW_Menu();
  if (!menu) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  menu->myKind = kind == GOW_MENU_POPUP ? GOW_MENU_POPUP : GOW_MENU_BAR;
  menu->myMenu = menu->myKind == GOW_MENU_POPUP ? CreatePopupMenu() : CreateMenu();
  if (!menu->myMenu || !menu->ApplySettings(menu->myMenu)) {
    delete menu;
    DYX_ReportError(GOW_ERR_MENU);
    return nullptr;
  }
  return menu;
}

bool GOW_Menu::ApplySettings(HMENU menu) {
  // Every menu and submenu knows its GOW_Menu; a bitmap and a check sign share one column;
  // popup menus report a choice by its position in the menu that holds it.
  MENUINFO info;
  info.fMask = MIM_MENUDATA | MIM_STYLE | MIM_APPLYTOSUBMENUS;
  info.dwStyle = MNS_CHECKORBMP | (myKind == GOW_MENU_POPUP ? MNS_NOTIFYBYPOS : 0);
  info.dwMenuData = reinterpret_cast<uintptr_t>(this);
  return SetMenuInfo(menu, &info) != FALSE;
}

// ---- Building ---------------------------------------------------------------------------------

bool GOW_Menu::MenuForLevel(int level, HMENU* menu, GOW_MenuItem** parent) {
  if (level > myLastLevel && myLastItem) {
    // One level deeper: the submenu of the item before (made when it has none yet).
    HMENU sub = GetSubMenu(myLastItem->myMenu, myLastItem->myPosition);
    if (!sub) {
      sub = CreatePopupMenu();
      if (!sub || !ApplySettings(sub)) {
        if (sub) DestroyMenu(sub);
        DYX_ReportError(GOW_ERR_MENU);
        return false;
      }
      MENUITEMINFO attach;
      attach.fMask = MIIM_SUBMENU;
      attach.hSubMenu = sub;
      if (!SetMenuItemInfo(myLastItem->myMenu, UINT(myLastItem->myPosition), TRUE, &attach)) {
        DestroyMenu(sub);
        DYX_ReportError(GOW_ERR_INSERT_ITEM);
        return false;
      }
    }
    *menu = sub;
    *parent = myLastItem;
    return true;
  }
  // The same level or shallower: up from the item before, one parent per level.
  GOW_MenuItem* reference = myLastItem;
  for (int current = myLastLevel; current > level && reference; --current) reference = reference->myParent;
  *menu = reference ? reference->myMenu : myMenu;
  *parent = reference ? reference->myParent : nullptr;
  return true;
}

void GOW_Menu::TextWithAccelerator(const char16_t* text, uint32_t modifiers, int vk, char16_t* out, size_t size) {
  if (!out || size == 0) return;
  DYX_WCopy(out, size, text ? text : u"");
  if (vk <= 0) return;
  ACCEL accel;
  accel.fVirt = BYTE(FVIRTKEY | ((modifiers & GOW_MODIFIER_CONTROL) ? FCONTROL : 0) |
                     ((modifiers & GOW_MODIFIER_SHIFT) ? FSHIFT : 0));
  accel.key = WORD(vk);
  char16_t key[64];
  if (PLT_AcceleratorText(accel, key, 64) == 0) return;
  size_t length = DYX_WLen(out);
  if (length + 1 >= size) return;
  out[length] = u'\t';
  DYX_WCopy(out + length + 1, size - length - 1, key);
}

bool GOW_Menu::AddItem(const char16_t* text, int id, int level, int bitmapIndex, uint32_t flags) {
  HMENU menu = nullptr;
  GOW_MenuItem* parent = nullptr;
  if (!MenuForLevel(level, &menu, &parent)) return false;
  auto* item = new (std::nothrow) GOW_MenuItem();
  if (!item) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  item->myId = id;
  item->myAlwaysEnabled = (flags & GOW_MENU_ALWAYS_ENABLED) != 0;
  item->myEnabled = !(flags & GOW_MENU_DISABLED);
  item->myRadio = (flags & GOW_MENU_CHECK) != 0;
  item->myMenu = menu;
  item->myPosition = GetMenuItemCount(menu);
  item->myParent = parent;
  MENUITEMINFO info;
  info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE;
  info.fType = MFT_STRING;
  info.wID = UINT(id);
  info.dwTypeData = const_cast<char16_t*>(text ? text : u"");
  bool systemEnabled = gGuiSystem && gGuiSystem->mySystemEnabled;
  info.fState = item->myEnabled && (item->myAlwaysEnabled || systemEnabled) ? MFS_ENABLED : MFS_GRAYED;
  for (const GOW_MenuBitmap& bitmap : myBitmaps) {
    if (bitmapIndex < 0 || bitmap.myIndex != bitmapIndex) continue;
    info.fMask |= MIIM_BITMAP;
    info.hbmpItem = bitmap.myBitmap;
    break;
  }
  if (!InsertMenuItem(menu, UINT(item->myPosition), TRUE, &info)) {
    delete item;
    DYX_ReportError(GOW_ERR_INSERT_ITEM);
    return false;
  }
  if (!myItems.Append(item)) {
    DeleteMenu(menu, UINT(item->myPosition), MF_BYPOSITION);
    delete item;
    return false;
  }
  // Levels deeper than one below the item before count as one below it.
  if (level > myLastLevel + 1 && myLastItem) level = myLastLevel + 1;
  if (!myLastItem) level = 0;
  myLastItem = item;
  myLastLevel = level;
  return true;
}

bool GOW_Menu::AddSeparator(int level) {
  HMENU menu = nullptr;
  GOW_MenuItem* parent = nullptr;
  if (!MenuForLevel(level, &menu, &parent)) return false;
  MENUITEMINFO info;
  info.fMask = MIIM_FTYPE;
  info.fType = MFT_SEPARATOR;
  if (!InsertMenuItem(menu, UINT(GetMenuItemCount(menu)), TRUE, &info)) {
    DYX_ReportError(GOW_ERR_INSERT_ITEM);
    return false;
  }
  return true;
}

bool GOW_Menu::AddBitmap(int index, const char16_t* resourceName) {
  if (index < 0) index = myBitmaps.Count();
  // Premultiplied on the newer systems, over the menu's background on the older ones.
  HBITMAP bitmap = GOW_System::LoadAlphaBitmap(GOW_ALPHA_RESOURCE | GOW_ALPHA_PREMULTIPLY_NEWER, resourceName,
                                               GetSysColor(COLOR_BTNFACE));
  if (!bitmap) return false;
  GOW_MenuBitmap record;
  record.myBitmap = bitmap;
  record.myIndex = index;
  if (!myBitmaps.Append(record)) {
    DeleteObject(bitmap);
    return false;
  }
  return true;
}

void GOW_Menu::RemoveAllItems() {
  for (int i = GetMenuItemCount(myMenu) - 1; i >= 0; --i) DeleteMenu(myMenu, UINT(i), MF_BYPOSITION);
  myItems.DeleteAll();
  myLastItem = nullptr;
  myLastLevel = 0;
}

// ---- States -----------------------------------------------------------------------------------

GOW_MenuItem* GOW_Menu::FindItem(int id) const {
  for (GOW_MenuItem* item : myItems) {
    if (item->myId == id) return item;
  }
  return nullptr;
}

void GOW_Menu::UpdatePlatformItem(const GOW_MenuItem* item) {
  bool systemEnabled = gGuiSystem && gGuiSystem->mySystemEnabled;
  MENUITEMINFO info;
  info.fMask = MIIM_STATE;
  info.fState = item->myEnabled && (item->myAlwaysEnabled || systemEnabled) ? MFS_ENABLED : MFS_GRAYED;
  if (item->myChecked) info.fState |= MFS_CHECKED;
  SetMenuItemInfo(item->myMenu, UINT(item->myPosition), TRUE, &info);
}

bool GOW_Menu::EnableItem(int id, bool enabled) {
  GOW_MenuItem* item = FindItem(id);
  if (!item) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (item->myEnabled == uint8_t(enabled)) return true;
  item->myEnabled = enabled;
  UpdatePlatformItem(item);
  return true;
}

bool GOW_Menu::CheckItem(int id, bool checked) {
  GOW_MenuItem* item = FindItem(id);
  if (!item || !item->myRadio) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (item->myChecked == uint8_t(checked)) return true;
  item->myChecked = checked;
  UpdatePlatformItem(item);
  return true;
}

bool GOW_Menu::SetItemTip(int id, const char16_t* tip) {
  GOW_MenuItem* item = FindItem(id);
  if (!item) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!PLT_SetMenuItemTip(item->myMenu, UINT(id), tip)) {
    DYX_ReportError(GOW_ERR_MENU);
    return false;
  }
  return true;
}

bool GOW_Menu::SetAsMenuBar(HWND window) {
  if (myKind != GOW_MENU_BAR) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  myWindow = window;
  if (!SetMenu(window, myMenu)) {
    DYX_ReportError(GOW_ERR_MENU);
    return false;
  }
  return true;
}

bool GOW_Dialog::AttachMenu(GOW_Menu* menu) {
  if (!menu || menu->myKind != GOW_MENU_POPUP) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!myMenus.Append(menu)) return false;
  menu->myOwner = this;
  return true;
}

// ---- Tracking ---------------------------------------------------------------------------------

bool GOW_Menu::TrackPopup(int x, int y) {
  myChosenId = -1;
  HWND owner = myOwner ? myOwner->myWindow : nullptr;
  // While the menu is up, input queued for the toolkit is thrown away by every tick. A
  // hover tooltip goes now: the menu is tracked from inside a tick, so no tick runs while it
  // is up to hide the tip, which would otherwise stay under the menu.
  if (gGuiSystem) gGuiSystem->myInputSuspended = 1;
  GOW_System::HideTooltip();
  bool tracked = TrackPopupMenu(myMenu, TPM_LEFTBUTTON, x, y, 0, owner, nullptr) != FALSE;
  // The choice was posted to the owner as a menu command: handed on at once, so that the
  // caller reads myChosenId right after this call.
  MSG msg;
  while (owner && PeekMessage(&msg, owner, WM_MENUCOMMAND, WM_MENUCOMMAND, PM_REMOVE)) DispatchMessage(&msg);
  if (gGuiSystem) gGuiSystem->myInputSuspended = 0;
  if (!tracked) DYX_ReportError(GOW_ERR_MENU);
  return tracked;
}

void GOW_Menu::OnMenuCommand(WPARAM position, LPARAM menuHandle) {
  auto* hmenu = reinterpret_cast<HMENU>(menuHandle);
  MENUINFO info;
  info.fMask = MIM_MENUDATA;
  if (!hmenu || !GetMenuInfo(hmenu, &info) || !info.dwMenuData) return;
  auto* menu = reinterpret_cast<GOW_Menu*>(info.dwMenuData);
  for (const GOW_MenuItem* item : menu->myItems) {
    if (item->myMenu == hmenu && item->myPosition == int(position)) {
      menu->myChosenId = item->myId;
      return;
    }
  }
}
