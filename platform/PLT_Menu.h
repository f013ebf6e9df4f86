// PLT_Menu: menus and keyboard accelerators. A menu is our own record of items (text, id,
// state, bitmap, submenu); a menu bar set on a top-level window shows as Qt's QMenuBar
// above its client area, a popup menu tracked with TrackPopupMenu as a QMenu.
//
// Usage:
//   HMENU bar = CreateMenu();  HMENU file = CreatePopupMenu();
//   AppendMenu(file, MF_STRING, 4096, u"&New\tCtrl+N");
//   AppendMenu(bar, MF_POPUP, reinterpret_cast<uintptr_t>(file), u"&File");
//   SetMenu(mainWindow, bar);            // the client area shrinks by the bar (WM_SIZE)
//   TrackPopupMenu(popup, TPM_LEFTBUTTON, screenX, screenY, 0, ownerWindow, nullptr);
// What the owner window hears:
//   WM_COMMAND (MAKEWPARAM(id, 0), 0)    an item of a menu bar chosen (posted)
//   WM_MENUCOMMAND (position, menu)      an item of a popup menu with MNS_NOTIFYBYPOS
//                                        chosen (posted; menu is the submenu holding it);
//                                        without that style WM_COMMAND as above
//   WM_COMMAND (MAKEWPARAM(id, 1), 0)    an accelerator (TranslateAccelerator, sent)
//   WM_ENTERMENULOOP, WM_INITMENUPOPUP (each menu before it opens: change its items
//   there), WM_MENUSELECT (an item or submenu highlighted; a menu of the bar opened),
//   WM_EXITMENULOOP; sent at once.
// TrackPopupMenu runs the layer's modal loop (PLT_Loop.h) until the menu closes: the
// host tick keeps running. With TPM_RETURNCMD it returns the chosen id and posts nothing.
// Menus changed while shown on a bar show the change at once; a bar's menus are filled
// again every time they open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/PLT_Types.h"
#include "platform/PLT_Window.h"

constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUCOMMAND = 0x0126;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;

// AppendMenu, EnableMenuItem, CheckMenuItem and WM_MENUSELECT flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_SEPARATOR = 0x0800;

// MENUITEMINFO.
constexpr UINT MIIM_STATE = 0x0001;
constexpr UINT MIIM_ID = 0x0002;
constexpr UINT MIIM_SUBMENU = 0x0004;
constexpr UINT MIIM_DATA = 0x0020;
constexpr UINT MIIM_STRING = 0x0040;
constexpr UINT MIIM_BITMAP = 0x0080;
constexpr UINT MIIM_FTYPE = 0x0100;
constexpr UINT MFT_STRING = 0x0000;
constexpr UINT MFT_RADIOCHECK = 0x0200;
constexpr UINT MFT_SEPARATOR = 0x0800;
constexpr UINT MFS_ENABLED = 0x0000;
constexpr UINT MFS_UNCHECKED = 0x0000;
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = 0x0008;

struct MENUITEMINFO {
  UINT cbSize = sizeof(MENUITEMINFO);
  UINT fMask = 0;
  UINT fType = MFT_STRING;
  UINT fState = MFS_ENABLED;
  UINT wID = 0;
  HMENU hSubMenu = nullptr;
  HBITMAP hbmpChecked = nullptr;
  HBITMAP hbmpUnchecked = nullptr;
  uintptr_t dwItemData = 0;
  char16_t* dwTypeData = nullptr;  // in: the text; out: a buffer of cch units (the length when null)
  UINT cch = 0;
  HBITMAP hbmpItem = nullptr;      // drawn beside the text; 32-bit with premultiplied alpha
};

// MENUINFO.
constexpr DWORD MIM_STYLE = 0x00000010;
constexpr DWORD MIM_MENUDATA = 0x00000008;
constexpr DWORD MIM_APPLYTOSUBMENUS = 0x80000000;
constexpr DWORD MNS_NOTIFYBYPOS = 0x08000000;
constexpr DWORD MNS_CHECKORBMP = 0x04000000;

struct MENUINFO {
  DWORD cbSize = sizeof(MENUINFO);
  DWORD fMask = 0;
  DWORD dwStyle = 0;
  UINT cyMax = 0;
  HBRUSH hbrBack = nullptr;
  DWORD dwContextHelpID = 0;
  uintptr_t dwMenuData = 0;
};

// A menu bar (CreateMenu) or a popup menu (CreatePopupMenu); null with
// ERROR_NOT_ENOUGH_MEMORY. DestroyMenu destroys its submenus too.
HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);

// Items: by position (byPosition or MF_BYPOSITION) or by command id (searched in the
// submenus too). Inserting at a position past the end appends.
BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t idOrSubmenu, const char16_t* text);
BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info);
BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info);
// The previous state (MF_GRAYED / MF_CHECKED), or -1 (0xFFFFFFFF) without such an item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT flags);
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// DeleteMenu destroys the item's submenu, RemoveMenu keeps it.
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);  // -1 for a submenu or a separator
HMENU GetSubMenu(HMENU menu, int position);
// The text shown when the pointer rests on the item with the command id (empty: none), such
// as the whole path of an entry that shows it shortened. An addition of the layer's own.
BOOL PLT_SetMenuItemTip(HMENU menu, UINT id, const char16_t* tip);
std::u16string PLT_MenuItemTip(HMENU menu, UINT id);
BOOL SetMenuInfo(HMENU menu, const MENUINFO* info);
BOOL GetMenuInfo(HMENU menu, MENUINFO* info);

// The menu bar of a top-level window (null removes it); a popup menu is refused.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);

constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
// Shows a popup menu at a screen point, owned by a window, until it closes. TRUE (or the
// chosen id with TPM_RETURNCMD, 0 for none); FALSE for a bad menu or window.
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

// ---- Accelerators -------------------------------------------------------------------------
using HACCEL = struct PLT_AccelTag*;
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;
struct ACCEL {
  BYTE fVirt = FVIRTKEY;  // FVIRTKEY: key is a virtual key; else a character
  WORD key = 0;
  WORD cmd = 0;
};
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
// The accelerator as the desktop writes it beside a menu item ("Ctrl+N", "Del"), copied
// into text (size characters with the terminator); its length, 0 for a key without a name.
// A menu item whose text has a tab shows what follows the tab at its right edge, so an
// item's text is "&New\tCtrl+N".
int PLT_AcceleratorText(const ACCEL& accel, char16_t* text, int size);
BOOL DestroyAcceleratorTable(HACCEL table);
// For a key-down (or a character) that matches an entry with exactly its modifiers, sends
// WM_COMMAND (MAKEWPARAM(cmd, 1), 0) to the window and returns 1; else 0.
int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg);

// ---- Test hooks ---------------------------------------------------------------------------
// While the dialogs are scripted (PLT_SetDialogScripting), popup menus are not shown:
// each TrackPopupMenu takes the next scripted choice (an item id; 0 or none left: closed
// without a choice) and is recorded. A choice of an item that is disabled, or that the
// menu does not hold, chooses nothing, as the user could not choose it either.
void PLT_ScriptPopupMenuChoice(UINT id);
struct PLT_PopupMenuRecord {
  HMENU menu = nullptr;
  HWND owner = nullptr;
  int x = 0;
  int y = 0;
  UINT chosen = 0;  // 0 for none
  std::vector<std::u16string> texts;  // the texts of the menu's own items, in order (a separator: empty)
};
std::vector<PLT_PopupMenuRecord> PLT_TakePopupMenuRecords();
// The user chooses an item of a window's menu bar (by id), as by opening its menu and
// clicking the item: the menu's WM_INITMENUPOPUP and WM_MENUSELECT come first. False when
// the bar has no such item or it is disabled.
bool PLT_TestChooseMenuBarItem(HWND hwnd, UINT id);
// The user opens a popup menu that is being tracked and clicks its item (by id) or, with
// id 0, clicks outside it; used from the modal loop's tick hook while TrackPopupMenu runs.
bool PLT_TestChooseInOpenMenu(UINT id);
