// PLT_Menu: the menu records, their showing as QMenuBar and QMenu, popup tracking in the
// layer's modal loop, accelerators, and the scripted choices of tests.
#include "platform/PLT_Menu.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>

#include "core/DYX_Text.h"
#include "platform/PLT_Internal.h"
#include "platform/PLT_Loop.h"

namespace {

// One entry of a menu as the callers see it. The Qt widgets are filled from these records and hold
// no state of their own that is read back, so a change is made here first and then shown by
// refilling.
struct MenuItem {
  UINT id = 0;
  UINT type = MFT_STRING;
  UINT state = MFS_ENABLED;
  // A non-null handle makes the item a submenu: its own id is then ignored by lookups by command,
  // and destroying the parent menu destroys it too.
  HMENU sub = nullptr;
  HBITMAP bitmap = nullptr;
  uintptr_t data = 0;
  std::u16string text;
  std::u16string tip;  // shown when the pointer rests on the item (PLT_SetMenuItemTip)
};

}  // namespace

// What an HMENU points to. The handle is the address itself, so it is checked against gMenus
// before it is dereferenced.
struct PLT_MenuTag {
  // Set by CreateMenu only. SetMenu takes only such menus, and only they refresh a window when
  // they change.
  bool bar = false;
  std::vector<MenuItem> items;
  DWORD style = 0;
  uintptr_t menuData = 0;
  HWND window = nullptr;  // the window a bar is set on
};

struct PLT_AccelTag {
  std::vector<ACCEL> entries;
};

namespace {

// The live handles. Looking up the pointer value tells a destroyed menu from a live one without
// reading its memory.
std::unordered_set<HMENU> gMenus;
std::unordered_set<HACCEL> gAccels;

// The popup menu being tracked: what the user chose in it.
struct Tracking {
  // Turns null by itself if the widget is deleted, which the modal loop of TrackPopupMenu takes as
  // the end of tracking.
  QPointer<QMenu> menu;
  // Null while nothing is chosen. The id alone can't tell that, as an item may have the id 0.
  HMENU chosenMenu = nullptr;
  int chosenPosition = -1;
  UINT chosenId = 0;
};
// Points into the stack frame of the innermost TrackPopupMenu and is null outside one. Nested
// calls save the outer pointer and put it back.
Tracking* gTracking = nullptr;

// Guards gChoices and gRecords, the scripted choices waiting and the popups recorded.
std::mutex gScriptLock;
std::deque<UINT> gChoices;
std::vector<PLT_PopupMenuRecord> gRecords;

// Gives the handle back when it is live and null otherwise, so it serves as a test and also as a
// filter for handles that are stored.
HMENU Valid(HMENU menu) { return menu && gMenus.count(menu) ? menu : nullptr; }

bool IsSeparator(const MenuItem& item) { return (item.type & MFT_SEPARATOR) != 0; }
// Only the grayed bit counts: AppendMenu and EnableMenuItem turn MF_DISABLED into it as well.
bool IsDisabled(const MenuItem& item) { return (item.state & MFS_GRAYED) != 0; }

// The menu and position of an item: by position in the menu itself, or by command id in
// the menu and its submenus (depth first).
bool Locate(HMENU menu, UINT item, bool byPosition, HMENU* where, int* position) {
  if (!Valid(menu)) return false;
  if (byPosition) {
    if (item >= menu->items.size()) return false;
    *where = menu;
    *position = int(item);
    return true;
  }
  // The first match in item order wins. With the items {id 10, submenu {20, 30}, id 30}, a search
  // for 30 ends in the submenu at position 1, because index 1 is walked before index 2. On failure
  // the outputs stay untouched.
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& it = menu->items[i];
    if (it.sub) {
      if (Locate(it.sub, item, false, where, position)) return true;
      continue;
    }
    if (!IsSeparator(it) && it.id == item) {
      *where = menu;
      *position = int(i);
      return true;
    }
  }
  return false;
}

// A menu bar shows its change at once.
void RebuildBar(HWND hwnd);
// Popups and submenus need nothing here: they are filled from their records each time they open,
// while a bar's widgets stay on the window and would show the old items.
void Changed(HMENU menu) {
  if (menu->bar && menu->window) RebuildBar(menu->window);
}

QString TextOf(const MenuItem& item) { return QString::fromStdU16String(item.text); }

QIcon IconOf(HBITMAP bitmap) {
  if (!bitmap) return QIcon();
  QImage image = PLT_ImageOfBitmap(bitmap, true);
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void DestroyRecursive(HMENU menu) {
  // Also ends the walk at a submenu that was destroyed on its own earlier, whose handle is still
  // in the parent's item.
  if (!Valid(menu)) return;
  for (MenuItem& item : menu->items) {
    if (item.sub) DestroyRecursive(item.sub);
  }
  // The window's record holds this pointer too, so it has to be cleared before the menu is
  // deleted.
  if (menu->bar && menu->window) {
    if (PLT_WindowRecord* rec = PLT_FindWindow(menu->window)) {
      rec->menu = nullptr;
      if (rec->menuBar) rec->menuBar->hide();
      PLT_OnOuterResized(menu->window);
    }
  }
  gMenus.erase(menu);
  delete menu;
}

// Posts rather than sends, so the command runs from the message queue and not inside the Qt signal
// that reported the click. By position, the message carries the index and the menu; otherwise the
// id is in the low word, with 0 in the high word for a menu.
void Notify(HWND owner, HMENU menu, int position, UINT id, bool byPosition) {
  if (byPosition) PostMessage(owner, WM_MENUCOMMAND, WPARAM(position), reinterpret_cast<LPARAM>(menu));
  else PostMessage(owner, WM_COMMAND, MAKEWPARAM(int(id), 0), 0);
}

void FillMenu(QMenu* qmenu, HMENU menu, HWND owner, bool fromBar);

// Before a submenu opens, its owner may change its items (WM_INITMENUPOPUP); then it is
// filled from them.
void OpenSubmenu(QMenu* qmenu, HMENU menu, int position, HWND owner, bool fromBar) {
  if (!Valid(menu) || !IsWindow(owner)) return;
  SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(position, FALSE));
  // The owner's handler has just run and may have destroyed the menu, so the handle is checked
  // again before its items are read.
  if (Valid(menu)) FillMenu(qmenu, menu, owner, fromBar);
}

// Ends a click in one of two ways. In a tracked popup it only stores the choice, and
// TrackPopupMenu reports it once its loop is over; from a bar it notifies the window at once, even
// while a popup is being tracked.
void Choose(HWND owner, HMENU menu, int position, bool fromBar) {
  // The position was fixed when the widget was filled, and the menu may have lost items or been
  // destroyed since. A negative position becomes a huge size_t and fails the same test.
  if (!Valid(menu) || size_t(position) >= menu->items.size()) return;
  UINT id = menu->items[size_t(position)].id;
  if (!fromBar && gTracking) {
    gTracking->chosenMenu = menu;
    gTracking->chosenPosition = position;
    gTracking->chosenId = id;
    return;
  }
  Notify(owner, menu, position, id, (menu->style & MNS_NOTIFYBYPOS) != 0);
}

// Makes the widget's items anew from the records. The menu must be live, which the callers check.
// Submenus are added empty and filled by OpenSubmenu when they are about to show, so each level is
// read only after its owner had the chance to change it.
void FillMenu(QMenu* qmenu, HMENU menu, HWND owner, bool fromBar) {
  // Submenus made by the last filling go with it.
  for (QMenu* child : qmenu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete child;
  qmenu->clear();
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    int position = int(i);
    if (IsSeparator(item)) {
      qmenu->addSeparator();
      continue;
    }
    if (item.sub) {
      QMenu* sub = qmenu->addMenu(IconOf(item.bitmap), TextOf(item));
      sub->setEnabled(!IsDisabled(item));
      // Copied out because the lambda runs later, when the item reference may no longer be valid:
      // the vector can grow or shrink in between.
      HMENU subMenu = item.sub;
      QObject::connect(sub, &QMenu::aboutToShow, sub, [sub, subMenu, position, owner, fromBar] {
        OpenSubmenu(sub, subMenu, position, owner, fromBar);
      });
      continue;
    }
    QAction* action = qmenu->addAction(IconOf(item.bitmap), TextOf(item));
    // FindAction looks items up by this id. Separators and submenus get none.
    action->setData(QVariant::fromValue(uint(item.id)));
    action->setEnabled(!IsDisabled(item));
    if (!item.tip.empty()) {
      action->setToolTip(QString::fromStdU16String(item.tip));
      // QMenu shows no tool tips unless told to, so one item with a tip turns them on for the
      // whole menu.
      qmenu->setToolTipsVisible(true);
    }
    // The mark mirrors the record. A click does not change the record's state; the owner does that
    // with CheckMenuItem or SetMenuItemInfo.
    if (item.state & MFS_CHECKED) {
      action->setCheckable(true);
      action->setChecked(true);
    }
    QObject::connect(action, &QAction::triggered, action,
                     [menu, position, owner, fromBar] { Choose(owner, menu, position, fromBar); });
    // Tells the owner which item is highlighted: the id in the low word, the flag in the high
    // word. It is sent for each hover, so the menu and the position are checked again each time.
    QObject::connect(action, &QAction::hovered, action, [menu, position, owner] {
      if (!Valid(menu) || size_t(position) >= menu->items.size() || !IsWindow(owner)) return;
      SendMessage(owner, WM_MENUSELECT, MAKEWPARAM(int(menu->items[size_t(position)].id), MF_HILITE),
                  reinterpret_cast<LPARAM>(menu));
    });
  }
}

// The bar's menus: opening one tells the window (menu loop, selection, init) first.
void OpenBarMenu(HWND hwnd, QMenu* qmenu, int position) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !Valid(rec->menu) || size_t(position) >= rec->menu->items.size()) return;
  HMENU bar = rec->menu;
  // Read before any message is sent, as the handlers may change the bar. OpenSubmenu checks the
  // handle before using it.
  HMENU sub = bar->items[size_t(position)].sub;
  SendMessage(hwnd, WM_ENTERMENULOOP, FALSE, 0);
  if (!IsWindow(hwnd) || !Valid(bar)) return;
  // For an item that opens a submenu the low word is its position in the bar, not an id, and
  // MF_POPUP marks this.
  SendMessage(hwnd, WM_MENUSELECT, MAKEWPARAM(position, MF_POPUP | MF_HILITE), reinterpret_cast<LPARAM>(bar));
  OpenSubmenu(qmenu, sub, position, hwnd, true);
}

// Replaces all widgets of the bar with new ones made from the records. It does nothing for a
// window without a bar widget or a live menu, so callers need not check.
void RebuildBar(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rec->menuBar || !Valid(rec->menu)) return;
  QMenuBar* qbar = rec->menuBar;
  for (QMenu* child : qbar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete child;
  qbar->clear();
  HMENU bar = rec->menu;
  for (size_t i = 0; i < bar->items.size(); ++i) {
    const MenuItem& item = bar->items[i];
    int position = int(i);
    // Separators get an action too, so an action's index in the bar equals the item's position.
    // PLT_TestChooseMenuBarItem relies on this.
    if (IsSeparator(item)) {
      qbar->addSeparator();
      continue;
    }
    if (item.sub) {
      QMenu* qmenu = qbar->addMenu(TextOf(item));
      qmenu->setEnabled(!IsDisabled(item));
      QObject::connect(qmenu, &QMenu::aboutToShow, qmenu, [hwnd, qmenu, position] { OpenBarMenu(hwnd, qmenu, position); });
      // The counterpart of the WM_ENTERMENULOOP sent by OpenBarMenu. A handler may have destroyed
      // the window while the menu was open.
      QObject::connect(qmenu, &QMenu::aboutToHide, qmenu, [hwnd] {
        if (IsWindow(hwnd)) SendMessage(hwnd, WM_EXITMENULOOP, FALSE, 0);
      });
      continue;
    }
    QAction* action = qbar->addAction(TextOf(item));
    action->setEnabled(!IsDisabled(item));
    action->setData(QVariant::fromValue(uint(item.id)));
    QObject::connect(action, &QAction::triggered, action, [hwnd, bar, position] { Choose(hwnd, bar, position, true); });
  }
  PLT_OnOuterResized(hwnd);
}

// Copies only the fields named in the mask. On an existing item the others keep their values; on a
// new one they keep the defaults of MenuItem.
void TakeInfo(MenuItem* item, const MENUITEMINFO* info) {
  if (info->fMask & MIIM_FTYPE) item->type = info->fType;
  if (info->fMask & MIIM_STATE) item->state = info->fState;
  if (info->fMask & MIIM_ID) item->id = info->wID;
  // A handle that is not live is stored as null, which leaves a plain item.
  if (info->fMask & MIIM_SUBMENU) item->sub = Valid(info->hSubMenu);
  if (info->fMask & MIIM_DATA) item->data = info->dwItemData;
  if (info->fMask & MIIM_BITMAP) item->bitmap = info->hbmpItem;
  if (info->fMask & MIIM_STRING) item->text = info->dwTypeData ? info->dwTypeData : u"";
}

// A choice the test script made for a popup: the item with that id, when the menu holds
// it enabled.
bool FindChoice(HMENU menu, UINT id, HMENU* where, int* position) {
  // The id 0 stands for no choice, and TrackPopupMenu passes it when the script is empty. The
  // outputs may be set even when a disabled item makes the result false, so they count only on
  // true.
  if (id == 0 || !Locate(menu, id, false, where, position)) return false;
  return !IsDisabled((*where)->items[size_t(*position)]);
}

// Looks through the widget's own actions only; going down into submenus is left to ClickIn.
QAction* FindAction(QWidget* widget, UINT id) {
  for (QAction* a : widget->actions()) {
    if (a->menu()) continue;
    if (a->data().isValid() && a->data().toUInt() == id) return a;
  }
  return nullptr;
}

}  // namespace

HMENU CreateMenu() {
  auto* menu = new PLT_MenuTag;
  menu->bar = true;
  gMenus.insert(menu);
  return menu;
}

HMENU CreatePopupMenu() {
  auto* menu = new PLT_MenuTag;
  gMenus.insert(menu);
  return menu;
}

// Destroys the submenus as well. One that is to live on must first be taken out with RemoveMenu.
BOOL DestroyMenu(HMENU menu) {
  if (!Valid(menu)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  DestroyRecursive(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Valid(menu) ? TRUE : FALSE; }

BOOL InsertMenuItem(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info) {
  if (!Valid(menu) || !info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MenuItem record;
  TakeInfo(&record, info);
  // The end is the default, and it stays so when a lookup by command finds no such item in this
  // menu itself.
  size_t position = menu->items.size();
  if (byPosition) {
    // A position past the end appends: with 3 items, 0xFFFFFFFF becomes 3. AppendMenu uses this.
    position = std::min<size_t>(item, menu->items.size());
  } else {
    HMENU where = nullptr;
    int at = 0;
    // By command: before that item, in the menu that holds it.
    if (Locate(menu, item, false, &where, &at) && where == menu) position = size_t(at);
  }
  menu->items.insert(menu->items.begin() + long(position), record);
  Changed(menu);
  return TRUE;
}

// Translates the flags into an item record and inserts it at the end. MF_POPUP decides whether
// idOrSubmenu is read as a menu handle or as a command id.
BOOL AppendMenu(HMENU menu, UINT flags, uintptr_t idOrSubmenu, const char16_t* text) {
  MENUITEMINFO info;
  info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
  info.fType = (flags & MF_SEPARATOR) ? MFT_SEPARATOR : MFT_STRING;
  info.fState = ((flags & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0) | ((flags & MF_CHECKED) ? MFS_CHECKED : 0);
  info.dwTypeData = const_cast<char16_t*>(text);
  if (flags & MF_POPUP) {
    info.fMask |= MIIM_SUBMENU;
    info.hSubMenu = reinterpret_cast<HMENU>(idOrSubmenu);
    // Checked here because TakeInfo would store a dead handle as null, and the call would succeed
    // with a plain item in place of the submenu.
    if (!Valid(info.hSubMenu)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  } else {
    info.fMask |= MIIM_ID;
    info.wID = UINT(idOrSubmenu);
  }
  return InsertMenuItem(menu, 0xFFFFFFFFu, TRUE, &info);
}

BOOL SetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFO* info) {
  HMENU where = nullptr;
  int position = 0;
  if (!info || !Locate(menu, item, byPosition != FALSE, &where, &position)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A submenu replaced this way is not destroyed; it stays a live menu for the caller to destroy.
  TakeInfo(&where->items[size_t(position)], info);
  Changed(where);
  return TRUE;
}

BOOL GetMenuItemInfo(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFO* info) {
  HMENU where = nullptr;
  int position = 0;
  if (!info || !Locate(menu, item, byPosition != FALSE, &where, &position)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const MenuItem& it = where->items[size_t(position)];
  if (info->fMask & MIIM_FTYPE) info->fType = it.type;
  if (info->fMask & MIIM_STATE) info->fState = it.state;
  if (info->fMask & MIIM_ID) info->wID = it.id;
  if (info->fMask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (info->fMask & MIIM_DATA) info->dwItemData = it.data;
  if (info->fMask & MIIM_BITMAP) info->hbmpItem = it.bitmap;
  // The full length is reported whether or not a buffer is given: for the text "Open" cch becomes
  // 4 even with a null buffer, so a caller can ask for the size first and then for the text.
  if (info->fMask & MIIM_STRING) {
    if (info->dwTypeData && info->cch > 0) DYX_WCopy(info->dwTypeData, info->cch, it.text.c_str());
    info->cch = UINT(it.text.size());
  }
  return TRUE;
}

BOOL PLT_SetMenuItemTip(HMENU menu, UINT id, const char16_t* tip) {
  HMENU where = nullptr;
  int position = 0;
  if (!Locate(menu, id, false, &where, &position)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  where->items[size_t(position)].tip = tip ? tip : u"";
  Changed(where);
  return TRUE;
}

std::u16string PLT_MenuItemTip(HMENU menu, UINT id) {
  HMENU where = nullptr;
  int position = 0;
  return Locate(menu, id, false, &where, &position) ? where->items[size_t(position)].tip : std::u16string();
}

UINT EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  HMENU where = nullptr;
  int position = 0;
  // Failure is told by 0xFFFFFFFF, since MF_ENABLED is 0 and a valid earlier state.
  if (!Locate(menu, item, (flags & MF_BYPOSITION) != 0, &where, &position)) return 0xFFFFFFFFu;
  MenuItem& it = where->items[size_t(position)];
  UINT old = IsDisabled(it) ? MF_GRAYED : MF_ENABLED;
  // Only the grayed bit is replaced, so a checked item stays checked.
  UINT state = (it.state & ~MFS_GRAYED) | ((flags & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED : 0);
  // A call that changes nothing leaves the bar alone, as a rebuild would delete and remake its
  // widgets.
  if (state != it.state) {
    it.state = state;
    Changed(where);
  }
  return old;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  HMENU where = nullptr;
  int position = 0;
  if (!Locate(menu, item, (flags & MF_BYPOSITION) != 0, &where, &position)) return 0xFFFFFFFFu;
  MenuItem& it = where->items[size_t(position)];
  DWORD old = (it.state & MFS_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
  it.state = (it.state & ~MFS_CHECKED) | ((flags & MF_CHECKED) ? MFS_CHECKED : 0);
  Changed(where);
  return old;
}

namespace {

// Takes the item out and, for DeleteMenu, destroys its submenu. After RemoveMenu the submenu stays
// live and belongs to the caller.
BOOL RemoveItem(HMENU menu, UINT item, UINT flags, bool destroySubmenu) {
  HMENU where = nullptr;
  int position = 0;
  if (!Locate(menu, item, (flags & MF_BYPOSITION) != 0, &where, &position)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Read before the erase, which destroys the record holding the handle.
  HMENU sub = where->items[size_t(position)].sub;
  where->items.erase(where->items.begin() + position);
  if (destroySubmenu && sub) DestroyRecursive(sub);
  Changed(where);
  return TRUE;
}

}  // namespace

BOOL DeleteMenu(HMENU menu, UINT item, UINT flags) { return RemoveItem(menu, item, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags) { return RemoveItem(menu, item, flags, false); }

// Returns -1 for a dead handle, so that it differs from an empty menu, which gives 0.
int GetMenuItemCount(HMENU menu) { return Valid(menu) ? int(menu->items.size()) : -1; }

UINT GetMenuItemID(HMENU menu, int position) {
  if (!Valid(menu) || position < 0 || size_t(position) >= menu->items.size()) return 0xFFFFFFFFu;
  const MenuItem& it = menu->items[size_t(position)];
  return it.sub || IsSeparator(it) ? 0xFFFFFFFFu : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  if (!Valid(menu) || position < 0 || size_t(position) >= menu->items.size()) return nullptr;
  return menu->items[size_t(position)].sub;
}

BOOL SetMenuInfo(HMENU menu, const MENUINFO* info) {
  if (!Valid(menu) || !info) return FALSE;
  if (info->fMask & MIM_STYLE) menu->style = info->dwStyle;
  if (info->fMask & MIM_MENUDATA) menu->menuData = info->dwMenuData;
  // The same info, with this flag still set, goes down to every level below. Submenus added later
  // don't get it. It matters for MNS_NOTIFYBYPOS, which is read from the menu that holds the
  // chosen item, not from its parent.
  if (info->fMask & MIM_APPLYTOSUBMENUS) {
    for (MenuItem& item : menu->items) {
      if (item.sub) SetMenuInfo(item.sub, info);
    }
  }
  return TRUE;
}

BOOL GetMenuInfo(HMENU menu, MENUINFO* info) {
  if (!Valid(menu) || !info) return FALSE;
  if (info->fMask & MIM_STYLE) info->dwStyle = menu->style;
  if (info->fMask & MIM_MENUDATA) info->dwMenuData = menu->menuData;
  return TRUE;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  // Refuses child windows, menus made by CreatePopupMenu, dead handles, and windows whose outer
  // and client widget are the same, since the bar is made as a child of the outer one.
  if (!rec || (rec->style & WS_CHILD) || (menu && (!Valid(menu) || !menu->bar)) || rec->outer == rec->client) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The menu that was shown before is only detached, not destroyed. Without this its later changes
  // would still rebuild this window's bar.
  if (Valid(rec->menu) && rec->menu != menu) rec->menu->window = nullptr;
  rec->menu = menu;
  if (!menu) {
    // The bar widget is hidden but kept, and a later SetMenu uses it again.
    if (rec->menuBar) rec->menuBar->hide();
    PLT_OnOuterResized(hwnd);
    return TRUE;
  }
  // A menu shows on one window at a time.
  if (menu->window && menu->window != hwnd) {
    if (PLT_WindowRecord* other = PLT_FindWindow(menu->window)) {
      other->menu = nullptr;
      if (other->menuBar) other->menuBar->hide();
      PLT_OnOuterResized(menu->window);
    }
  }
  menu->window = hwnd;
  if (!rec->menuBar) {
    rec->menuBar = new QMenuBar(rec->outer);
    // A native bar could be shown by the desktop outside the window; this one has to stay inside
    // it.
    rec->menuBar->setNativeMenuBar(false);
    PLT_MapWidget(rec->menuBar, hwnd);
  }
  rec->menuBar->show();
  // Comes after both links between window and menu are set, because RebuildBar reads the menu from
  // the window's record.
  RebuildBar(hwnd);
  return TRUE;
}

HMENU GetMenu(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  return rec ? rec->menu : nullptr;
}

BOOL DrawMenuBar(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rec->menu) return FALSE;
  RebuildBar(hwnd);
  return TRUE;
}

// Shows a popup and returns only when it is closed. With TPM_RETURNCMD the result is the chosen
// id, or 0 for none, and no command is posted; otherwise the result is TRUE and the choice is
// posted to the owner unless TPM_NONOTIFY is set.
int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  if (!Valid(menu) || !IsWindow(owner) || !PLT_IsGuiThread()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Tracking tracking;
  // Under a test script no widget opens and no menu messages are sent: the next scripted id is
  // looked up in the records as they are and treated like a click.
  if (PLT_IsDialogScripting()) {
    UINT id = 0;
    {
      std::lock_guard<std::mutex> lock(gScriptLock);
      if (!gChoices.empty()) {
        id = gChoices.front();
        gChoices.pop_front();
      }
    }
    HMENU where = nullptr;
    int position = 0;
    if (FindChoice(menu, id, &where, &position)) {
      tracking.chosenMenu = where;
      tracking.chosenPosition = position;
      tracking.chosenId = id;
    }
    std::lock_guard<std::mutex> lock(gScriptLock);
    // Recorded even when nothing was chosen, with the id 0. The texts are those of the top level
    // only, and a separator gives an empty one.
    PLT_PopupMenuRecord record{menu, owner, x, y, tracking.chosenId, {}};
    if (Valid(menu)) {
      for (const MenuItem& item : menu->items) record.texts.push_back(IsSeparator(item) ? std::u16string() : item.text);
    }
    gRecords.push_back(std::move(record));
  } else if (!PLT_IsEndRequested()) {
    // A menu open when the program comes to its end closes with nothing chosen (the loop
    // returns, the menu goes with qmenu); none opens once it is ending.
    SendMessage(owner, WM_ENTERMENULOOP, TRUE, 0);
    // The handler of each message sent may destroy the menu or the owner, so both are checked
    // after each.
    if (!Valid(menu) || !IsWindow(owner)) return FALSE;
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    if (!Valid(menu) || !IsWindow(owner)) return FALSE;
    auto qmenu = std::make_unique<QMenu>();
    tracking.menu = qmenu.get();
    Tracking* outer = gTracking;
    // Set before the popup shows, as Choose needs it to store the choice here instead of notifying
    // at once.
    gTracking = &tracking;
    FillMenu(qmenu.get(), menu, owner, false);
    qmenu->popup(QPoint(x, y));
    // QMenu::popup returns at once, so this loop does the waiting. It ends when the menu is hidden
    // or deleted, or when the program is ending.
    PLT_RunModalLoop([&tracking] { return !tracking.menu || !tracking.menu->isVisible(); });
    gTracking = outer;
    if (IsWindow(owner)) SendMessage(owner, WM_EXITMENULOOP, TRUE, 0);
  }
  if (!tracking.chosenId && !tracking.chosenMenu) return (flags & TPM_RETURNCMD) ? 0 : TRUE;
  if (flags & TPM_RETURNCMD) return int(tracking.chosenId);
  // The loop dispatched messages, so the chosen menu or the owner may be gone by now. The style is
  // taken from the menu that holds the item, which may be a submenu.
  if (!(flags & TPM_NONOTIFY) && Valid(tracking.chosenMenu) && IsWindow(owner)) {
    Notify(owner, tracking.chosenMenu, tracking.chosenPosition, tracking.chosenId,
           (tracking.chosenMenu->style & MNS_NOTIFYBYPOS) != 0);
  }
  return TRUE;
}

// ---- Accelerators -----------------------------------------------------------------------------

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* table = new PLT_AccelTag;
  // The entries are copied, so the caller's array may go after the call.
  table->entries.assign(entries, entries + count);
  gAccels.insert(table);
  return table;
}

int PLT_AcceleratorText(const ACCEL& accel, char16_t* text, int size) {
  if (!text || size <= 0) return 0;
  // Makes the text empty from the start, so that a return for an unknown key leaves a terminated
  // string.
  text[0] = 0;
  bool virtualKey = (accel.fVirt & FVIRTKEY) != 0;
  // Qt names letter keys by their upper-case code, so the character 's' (0x73) becomes 0x53, which
  // is Qt::Key_S.
  int key = virtualKey ? PLT_QtKeyOf(int(accel.key)) : int(QChar(char16_t(accel.key)).toUpper().unicode());
  if (!key) return 0;
  Qt::KeyboardModifiers modifiers;
  if (accel.fVirt & FCONTROL) modifiers |= Qt::ControlModifier;
  if (accel.fVirt & FSHIFT) modifiers |= Qt::ShiftModifier;
  if (accel.fVirt & FALT) modifiers |= Qt::AltModifier;
  // The keypad's keys (0x60 to 0x6F) are named as the keypad's.
  if (virtualKey && accel.key >= VK_NUMPAD0 && accel.key <= VK_DIVIDE) modifiers |= Qt::KeypadModifier;
  QString name = QKeySequence(QKeyCombination(modifiers, Qt::Key(key))).toString(QKeySequence::NativeText);
  std::u16string wide = name.toStdU16String();
  DYX_WCopy(text, size_t(size), wide.c_str());
  // Measured in the buffer after copying, so a text that was cut short gives the length of what is
  // really there.
  return int(DYX_WLen(text));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  // Erasing first makes an unknown or already destroyed handle fail here, before the delete.
  if (!gAccels.erase(table)) return FALSE;
  delete table;
  return TRUE;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, const MSG* msg) {
  if (!msg || !gAccels.count(table) || !IsWindow(hwnd)) return 0;
  bool key = msg->message == WM_KEYDOWN;
  bool character = msg->message == WM_CHAR;
  if (!key && !character) return 0;
  // GetKeyState is negative while a key is down. The result uses the same bits as fVirt, so the
  // two can be compared directly.
  BYTE held = (GetKeyState(VK_SHIFT) < 0 ? FSHIFT : 0) | (GetKeyState(VK_CONTROL) < 0 ? FCONTROL : 0) |
              (GetKeyState(VK_MENU) < 0 ? FALT : 0);
  for (const ACCEL& a : table->entries) {
    bool virtualKey = (a.fVirt & FVIRTKEY) != 0;
    // Virtual-key entries answer to WM_KEYDOWN and character entries to WM_CHAR. With Ctrl and
    // Shift both held, a virtual-key entry for Ctrl alone is passed over by the test that follows,
    // because the sets differ.
    if (virtualKey != key || WPARAM(a.key) != msg->wParam) continue;
    // A virtual key needs exactly its modifiers; a character is what was typed.
    if (virtualKey && (a.fVirt & (FSHIFT | FCONTROL | FALT)) != held) continue;
    // The 1 in the high word marks an accelerator, where a menu command has 0. The command is
    // sent, so it has run before the 1 is returned, and the table is not read again afterwards, as
    // the handler may have destroyed it.
    SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
    return 1;
  }
  return 0;
}

// ---- Test hooks -------------------------------------------------------------------------------

void PLT_ScriptPopupMenuChoice(UINT id) {
  // Choices are used in the order they were queued, one for each popup tracked under scripting.
  std::lock_guard<std::mutex> lock(gScriptLock);
  gChoices.push_back(id);
}

std::vector<PLT_PopupMenuRecord> PLT_TakePopupMenuRecords() {
  std::lock_guard<std::mutex> lock(gScriptLock);
  std::vector<PLT_PopupMenuRecord> out;
  // The swap hands over the records and leaves the list empty, so each record is returned once.
  out.swap(gRecords);
  return out;
}

void PLT_ClearMenuScript() {
  std::lock_guard<std::mutex> lock(gScriptLock);
  gChoices.clear();
  gRecords.clear();
}

namespace {

// Opens the menu's submenus as the user goes through them and clicks the item with the
// id; false when there is none or it is disabled.
bool ClickIn(QMenu* root, UINT id) {
  // Searches level by level, so an item in the menu itself is found before one in a submenu with
  // the same id.
  std::vector<QMenu*> todo{root};
  while (!todo.empty()) {
    QMenu* m = todo.front();
    todo.erase(todo.begin());
    if (QAction* action = FindAction(m, id)) {
      // The first match decides: if it is disabled, the search doesn't go on to another item with
      // the same id.
      if (!action->isEnabled()) return false;
      action->trigger();
      return true;
    }
    for (QAction* a : m->actions()) {
      if (!a->menu() || !a->menu()->isEnabled()) continue;
      // Submenus are empty until they open. The signal runs its handler directly, so the submenu
      // is filled by the time it is searched.
      emit a->menu()->aboutToShow();
      todo.push_back(a->menu());
    }
  }
  return false;
}

}  // namespace

bool PLT_TestChooseMenuBarItem(HWND hwnd, UINT id) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec || !rec->menuBar || !Valid(rec->menu)) return false;
  if (QAction* direct = FindAction(rec->menuBar, id)) {
    if (!direct->isEnabled()) return false;
    direct->trigger();
    return true;
  }
  for (QAction* top : rec->menuBar->actions()) {
    QMenu* qmenu = top->menu();
    if (!qmenu || !qmenu->isEnabled()) continue;
    HMENU bar = rec->menu;
    int index = int(rec->menuBar->actions().indexOf(top));
    HMENU where = nullptr;
    int position = 0;
    // The records tell which top-level menu holds the id, so only that one is opened and the
    // window gets the messages of a single menu.
    if (size_t(index) >= bar->items.size() || !Locate(bar->items[size_t(index)].sub, id, false, &where, &position)) {
      continue;
    }
    // Runs OpenBarMenu, which sends the opening messages and fills the menu before ClickIn looks
    // through it.
    emit qmenu->aboutToShow();
    bool chosen = ClickIn(qmenu, id);
    if (IsWindow(hwnd)) emit qmenu->aboutToHide();
    return chosen;
  }
  return false;
}

// Acts on the popup that TrackPopupMenu is waiting on, so it has to be called from within that
// modal loop. The id 0 closes the menu without a choice and counts as success.
bool PLT_TestChooseInOpenMenu(UINT id) {
  if (!gTracking || !gTracking->menu) return false;
  QMenu* menu = gTracking->menu;
  bool chosen = id != 0 && ClickIn(menu, id);
  // Hiding the menu ends the wait in TrackPopupMenu. By then ClickIn has already stored the choice
  // through Choose.
  menu->hide();
  return id == 0 || chosen;
}
