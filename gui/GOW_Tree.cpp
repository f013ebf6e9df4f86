// GOW_Tree: item records beside the control's items, selection and expansion by hit test,
// the context menu one tick after the right click, renaming in place, dragging, and the
// state kept through a rebuild.
#include "gui/GOW_Tree.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

namespace {

// The rename edit's size before it is placed over a row.
constexpr int kRenameWidth = 110;
constexpr int kRenameHeight = 20;
// A rename armed by a click starts this long after the double-click time has passed.
constexpr uint32_t kRenameDelayExtra = 20;
// The space the control leaves for an item image before the text.
constexpr int kImageSpace = 16;

// The procedure of the tree view class, for windows whose object has gone.
WNDPROC theTreeClassProc = nullptr;

// A press of either key arrives twice, as WM_KEYDOWN and, once translated, as WM_CHAR with 9 or
// 0x1B, so WindowProc needs this test for keys and the next one for characters.
bool IsWithheldKey(WPARAM vk) { return vk == VK_TAB || vk == VK_ESCAPE; }
bool IsWithheldChar(WPARAM c) { return c == u'\t' || c == 0x1B; }

int ScrollPosition(HWND window, int bar) {
  SCROLLINFO info;
  info.fMask = SIF_POS;
  return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

void SetScrollPosition(HWND window, int bar, int position) {
  SCROLLINFO info;
  info.fMask = SIF_POS;
  info.nPos = position;
  SetScrollInfo(window, bar, &info, TRUE);
}

}  // namespace

// ---- Item records -------------------------------------------------------------------------------

GOW_TreeItem::~GOW_TreeItem() {
  // The record owns its children, so deleting one frees the whole branch below it. The control's
  // items still point at these records through lParam and have to go first, as RemoveAll does.
  for (GOW_TreeItem* child : myChildren) delete child;
}

GOW_TreeItem* GOW_TreeItem::FindByValue(int value) {
  // The root matches only through its children: it is no item of the control.
  if (myHandle && myValue == value) return this;
  // The search finishes one child's branch before it looks at the next sibling. With duplicate
  // values, a grandchild under the first child is therefore found before the second child itself.
  for (GOW_TreeItem* child : myChildren) {
    if (GOW_TreeItem* found = child->FindByValue(value)) return found;
  }
  return nullptr;
}

int GOW_TreeItem::Depth() const {
  int depth = 0;
  // The walk stops at the root, which has no parent, so the root is not counted. For root > A > B,
  // B counts A and gets 1, while A counts nothing and gets 0.
  for (const GOW_TreeItem* p = myParent; p && p->myParent; p = p->myParent) ++depth;
  return depth;
}

// ---- Creation and the window procedure -----------------------------------------------------------

GOW_Tree::GOW_Tree() : GOW_Component(GOW_KIND_TREE) {}

GOW_Tree::~GOW_Tree() {
  // The rename edit was created with this tree as its parent, so it goes before the tree's own
  // clean-up.
  delete myRenameEdit;
  myRenameEdit = nullptr;
  // The control gets its own procedure back before the clean-up, so later messages to the window
  // no longer pass through WindowProc and a half-destroyed tree. Both tests matter when InitWindow
  // failed early and left either member null.
  if (myWindow && myControlProc) SetWindowLongPtr(myWindow, GWLP_WNDPROC, PLT_FromProc(myControlProc));
  DetachAndDestroy();
  delete myContextMenu;
  if (myImages) ImageList_Destroy(myImages);
}

GOW_Tree* GOW_Tree::Create(GOW_Core* parent, int width) {
  auto* tree = new (std::nothrow) GOW_Tree();
  if (!tree) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!tree->InitWindow(parent, 0, 0, width, 400, GOW_STYLE_CLIENT_EDGE)) {
    // The destructor copes with a tree whose InitWindow stopped at any step, so a failed start
    // needs no clean-up of its own.
    delete tree;
    return nullptr;
  }
  return tree;
}

bool GOW_Tree::InitWindow(GOW_Core* parent, int x, int y, int width, int height, uint32_t style) {
  if (!parent || !parent->myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  DWORD exStyle = (style & GOW_STYLE_CLIENT_EDGE) ? WS_EX_CLIENTEDGE : 0;
  myWindow = CreateWindowEx(exStyle, WC_TREEVIEW, nullptr,
                            WS_CHILD | WS_CLIPSIBLINGS | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
                                TVS_SHOWSELALWAYS,
                            x, y, width, height, parent->myWindow, nullptr, GOW_System::ourInstance, nullptr);
  if (!myWindow) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return false;
  }
  if (!Attach(parent, x, y, width, height, style, gGuiSystem->myDefaultFont)) return false;
  // The subclass goes in after Attach has succeeded. The procedure returned here is what
  // WindowProc forwards to and what the destructor puts back.
  myControlProc = PLT_AsProc(SetWindowLongPtr(myWindow, GWLP_WNDPROC, PLT_FromProc(WindowProc)));
  // The first tree created supplies the fallback for every tree window, because all of them come
  // from the same WC_TREEVIEW class.
  if (!theTreeClassProc) theTreeClassProc = myControlProc;
  if (GOW_IsThemeLoaded() && !GOW_SetWindowTheme(myWindow, true)) {
    DYX_ReportError(GOW_ERR_CONTROL_CALL);
    return false;
  }
  if (!(style & GOW_STYLE_HIDDEN)) Show(true);
  return true;
}

LRESULT GOW_Tree::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* tree = reinterpret_cast<GOW_Tree*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  // The tree's own saved procedure is preferred. The class one serves a window whose user data
  // holds no tree, or a tree that has not stored its procedure yet.
  WNDPROC control = tree && tree->myControlProc ? tree->myControlProc : theTreeClassProc;
  if (!tree || !control) {
    return control ? CallWindowProc(control, hwnd, message, wParam, lParam)
                   : DefWindowProc(hwnd, message, wParam, lParam);
  }
  // The wheel scrolls the tree itself unless another component is hovered (then the
  // toolkit's queue hands it to that one).
  if (message == WM_MOUSEWHEEL && gGuiSystem) {
    GOW_Component* hovered = gGuiSystem->myHoveredComponent;
    if (!hovered || hovered == tree) return CallWindowProc(control, hwnd, message, wParam, lParam);
  }
  LRESULT result = 0;
  // A positive result ends the message here. One that was handled with a result of 0 still goes on
  // to the switch below and possibly to the control.
  if (GOW_System::HandleCommonMessage(hwnd, message, wParam, lParam, &result) && result > 0) return result;
  switch (message) {
    case WM_LBUTTONDBLCLK:
      tree->myRenameArmed = 0;
      break;
    // The tree selects by its own hit test; Tab and Escape belong to the toolkit.
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
      if (IsWithheldKey(wParam)) return 0;
      break;
    case WM_CHAR:
      if (IsWithheldChar(wParam)) return 0;
      break;
    default:
      break;
  }
  return CallWindowProc(control, hwnd, message, wParam, lParam);
}

// ---- Items ----------------------------------------------------------------------------------------

GOW_TreeItem* GOW_Tree::ItemOfHandle(HTREEITEM handle) const {
  if (!handle || !myWindow) return nullptr;
  TVITEM item;
  item.mask = TVIF_PARAM | TVIF_HANDLE;
  item.hItem = handle;
  if (!SendMessage(myWindow, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) return nullptr;
  // InsertItem stored the record's address in lParam, so the cast back is valid as long as the
  // control's item and its record are removed together.
  return reinterpret_cast<GOW_TreeItem*>(item.lParam);
}

int GOW_Tree::TextRoom(GOW_TreeItem* item) const {
  if (!item || !item->myHandle || !myWindow) return 0;
  RECT text{};
  // TVM_GETITEMRECT reads the item handle from the start of the same RECT it then fills. In a
  // 64-bit build the handle covers both left and top; copying the bytes avoids writing a handle
  // through a pointer to LONG.
  std::memcpy(static_cast<void*>(&text), static_cast<const void*>(&item->myHandle), sizeof(item->myHandle));
  if (!SendMessage(myWindow, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&text))) return 0;
  RECT client{};
  GetClientRect(myWindow, &client);
  // With the text starting at 58 and a client width of 200 the room is 142. Text that starts at or
  // beyond the right edge, for instance at 210, gets 0 and not a negative width.
  return client.right > text.left ? client.right - text.left : 0;
}

uint32_t GOW_Tree::GetIdAt(int x, int y, uint32_t kind) {
  if (kind != GOW_TIP_TOOLTIP || !myTipCallback) return GOW_Component::GetIdAt(x, y, kind);
  TVHITTESTINFO info;
  info.pt = POINT{x, y};
  SendMessage(myWindow, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
  GOW_TreeItem* item = (info.flags & TVHT_ONITEM) ? ItemOfHandle(info.hItem) : nullptr;
  // The item's value names it: the tip looks it up again, after any rebuild between.
  return item ? uint32_t(item->myValue) + 1 : 0;
}

bool GOW_Tree::GetTooltipText(uint32_t id, char16_t* text) {
  // The buffer is emptied first, so the caller finds an empty string when the item has gone or the
  // callback declines.
  text[0] = 0;
  GOW_TreeItem* item = id && myTipCallback ? myRoot.FindByValue(int(id - 1)) : nullptr;
  return item && myTipCallback(this, item, text, myTipData);
}

GOW_TreeItem* GOW_Tree::InsertItem(GOW_TreeItem* parent, const char16_t* text, int value, uint32_t flags) {
  if (!parent) parent = &myRoot;
  // The unique_ptr holds the record until both the control and the parent have taken it. Each
  // early return frees it, and release() at the end hands ownership to the parent's child list.
  std::unique_ptr<GOW_TreeItem> record(new (std::nothrow) GOW_TreeItem());
  if (!record || !record->myText.Assign(text ? text : u"")) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  record->myValue = value;
  record->myParent = parent;
  record->myExpanded = (flags & GOW_TREE_INSERT_EXPANDED) ? 1 : 0;
  // With a compare callback the item goes where the order puts it (after its equals), so
  // the control's order and the records' stay one.
  int32_t at = parent->myChildren.Count();
  TVINSERTSTRUCT insert;
  // The root record has no handle, so its children are inserted under TVI_ROOT.
  insert.hParent = parent->myHandle ? parent->myHandle : TVI_ROOT;
  insert.hInsertAfter = TVI_LAST;
  // The scan runs from the end towards the front while the neighbour sorts after the new value.
  // Inserting 20 into 10, 20, 20, 30 with a numeric compare moves from 4 to 3 and stops at the
  // equal 20, so the item goes after the second 20 in both lists.
  if (myCompare) {
    while (at > 0 && myCompare(parent->myChildren[at - 1]->myValue, value, myCompareData) > 0) --at;
    insert.hInsertAfter = at == 0 ? TVI_FIRST : parent->myChildren[at - 1]->myHandle;
  } else if ((flags & GOW_TREE_INSERT_SORTED) || (myStyle & GOW_TREE_SORTED)) {
    // Here the control places the item by its text, while the record is still appended at the end,
    // so myChildren stays in insertion order.
    insert.hInsertAfter = TVI_SORT;
  }
  insert.item.mask = TVIF_TEXT | TVIF_PARAM;
  insert.item.pszText = const_cast<char16_t*>(record->myText.Str());
  insert.item.lParam = reinterpret_cast<LPARAM>(record.get());
  auto handle = reinterpret_cast<HTREEITEM>(SendMessage(myWindow, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&insert)));
  if (!handle) {
    DYX_ReportError(GOW_ERR_INSERT_ITEM);
    return nullptr;
  }
  record->myHandle = handle;
  if (!parent->myChildren.InsertAt(record.get(), at)) {
    // The control's item is taken back while the record is still alive, since a notice sent during
    // the deletion may carry the record's address in lParam.
    SendMessage(myWindow, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(handle));
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  // A parent that gets its first child opens or stays closed by its own flag.
  if (parent->myHandle && parent->myChildren.Count() == 1) {
    SendMessage(myWindow, TVM_EXPAND, parent->myExpanded ? TVE_EXPAND : TVE_COLLAPSE,
                reinterpret_cast<LPARAM>(parent->myHandle));
  }
  ++myItemCount;
  return record.release();
}

GOW_TreeItem* GOW_Tree::InsertItemUnder(int parentValue, const char16_t* text, int value, uint32_t flags) {
  GOW_TreeItem* parent = nullptr;
  // The value -1 stands for the top level and is never searched for, so an item that has -1 as its
  // value cannot be named as a parent here.
  if (parentValue != -1) {
    parent = myRoot.FindByValue(parentValue);
    if (!parent) {
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      return nullptr;
    }
  }
  return InsertItem(parent, text, value, flags);
}

void GOW_Tree::RemoveAll() {
  // No pointer into the records may outlive them.
  if (myRenameEdit && myRenameEdit->myVisible) myRenameEdit->Show(false);
  // Every member that can hold a record's address is cleared before the records are deleted.
  // EndPress also gives up the mouse capture of a press whose item is about to vanish.
  myRenaming = nullptr;
  myRenameArmed = 0;
  EndPress();
  myPressedItem = nullptr;
  mySelected = nullptr;
  myPendingSelected = nullptr;
  myPreviousSelected = nullptr;
  // The control's selection notice during the clearing names records about to go.
  ++myRemoving;
  // The control's items go before the records, because each item's lParam points at one. While
  // myRemoving is raised, OnNotify ignores selection changes and cannot put a dying record back
  // into myPendingSelected.
  if (myWindow) SendMessage(myWindow, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  --myRemoving;
  for (GOW_TreeItem* child : myRoot.myChildren) delete child;
  myRoot.myChildren.Clear();
  myItemCount = 0;
}

bool GOW_Tree::SetItemText(GOW_TreeItem* item, const char16_t* text) {
  if (!item || !item->myHandle) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // The record takes the text first and the control is then given the record's string. When the
  // allocation fails the control is not touched.
  if (!item->myText.Assign(text ? text : u"")) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  TVITEM change;
  change.mask = TVIF_TEXT | TVIF_HANDLE;
  change.hItem = item->myHandle;
  change.pszText = const_cast<char16_t*>(item->myText.Str());
  return SendMessage(myWindow, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&change)) != 0;
}

bool GOW_Tree::SelectByValue(int value) {
  GOW_TreeItem* item = value == -1 ? nullptr : myRoot.FindByValue(value);
  if (value != -1 && !item) return false;
  // This moves the control's caret and nothing else. The records' side follows through
  // TVN_SELCHANGED in OnNotify, and mySelected changes at the next Tick. A null handle clears the
  // selection.
  SendMessage(myWindow, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item ? item->myHandle : nullptr));
  return true;
}

bool GOW_Tree::SetExpanded(GOW_TreeItem* item, bool expanded) {
  if (!item || !item->myHandle) return false;
  if ((item->myExpanded != 0) == expanded) return true;
  if (myExpandCallback && !myExpandCallback(this, item, expanded, myExpandData)) return false;
  // The flag changes before the control is told. Should the control answer with TVN_ITEMEXPANDING,
  // OnNotify finds the flag already at the target and does not ask the expand callback a second
  // time.
  item->myExpanded = expanded ? 1 : 0;
  SendMessage(myWindow, TVM_EXPAND, expanded ? TVE_EXPAND : TVE_COLLAPSE, reinterpret_cast<LPARAM>(item->myHandle));
  return true;
}

void GOW_Tree::SetImageList(HIMAGELIST images) {
  auto old = reinterpret_cast<HIMAGELIST>(
      SendMessage(myWindow, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images)));
  // The control hands back its former list and does not destroy it, so that is done here. Passing
  // the current list again destroys nothing.
  if (old && old != images) ImageList_Destroy(old);
  // This covers a list the tree held but the control did not return. Comparing with old prevents
  // destroying the same list twice, since the line above has already dealt with that one.
  if (myImages && myImages != images && myImages != old) ImageList_Destroy(myImages);
  myImages = images;
}

void GOW_Tree::SetItemImage(GOW_TreeItem* item, int image, int selectedImage) {
  if (!item || !item->myHandle) return;
  TVITEM change;
  change.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  change.hItem = item->myHandle;
  change.iImage = image;
  change.iSelectedImage = selectedImage;
  SendMessage(myWindow, TVM_SETITEM, 0, reinterpret_cast<LPARAM>(&change));
}

// ---- Notices and the mouse --------------------------------------------------------------------------

LRESULT GOW_Tree::OnNotify(NMHDR* header) {
  if (!header) return -1;
  auto* notice = reinterpret_cast<NMTREEVIEW*>(header);
  switch (header->code) {
    case TVN_SELCHANGED: {
      // While input is suspended the notice is dropped and myPendingSelected keeps its value, so
      // code that selects during that time has to set it itself, as RestoreSelection does.
      if (myRemoving || (gGuiSystem && gGuiSystem->myInputSuspended)) return 0;
      GOW_TreeItem* item = reinterpret_cast<GOW_TreeItem*>(notice->itemNew.lParam);
      // A null item is valid when the handle is null too: the selection was cleared. A handle
      // without a record is an error.
      if (notice->itemNew.hItem && !item) {
        DYX_ReportError(RIV_LOC_ERR_INTERNAL);
        return 0;
      }
      myPendingSelected = item;
      myPendingChange |= GOW_TREE_SELECTION_LEFT;
      return 0;
    }
    case TVN_ITEMEXPANDING: {
      GOW_TreeItem* item = reinterpret_cast<GOW_TreeItem*>(notice->itemNew.lParam);
      if (!item) {
        DYX_ReportError(RIV_LOC_ERR_INTERNAL);
        return 0;
      }
      // TVE_TOGGLE is 3, the bits of TVE_COLLAPSE (1) and TVE_EXPAND (2) together, so the whole
      // mask is compared: a plain expand gives 2 & 3 = 2 and is no toggle. A toggle on a collapsed
      // item means expand.
      bool expand = (notice->action & TVE_TOGGLE) == TVE_TOGGLE ? !item->myExpanded : notice->action == TVE_EXPAND;
      if ((item->myExpanded != 0) == expand) return 0;
      // Returning TRUE makes the control cancel the change. The flag is not altered here but in
      // TVN_ITEMEXPANDED, once the change has really happened.
      if (myExpandCallback && !myExpandCallback(this, item, expand, myExpandData)) return TRUE;
      return 0;
    }
    case TVN_ITEMEXPANDED: {
      GOW_TreeItem* item = reinterpret_cast<GOW_TreeItem*>(notice->itemNew.lParam);
      if (!item) {
        DYX_ReportError(RIV_LOC_ERR_INTERNAL);
        return 0;
      }
      if (notice->action == TVE_COLLAPSE) item->myExpanded = 0;
      else if (notice->action == TVE_EXPAND) item->myExpanded = 1;
      else if (notice->action == TVE_TOGGLE) item->myExpanded = !item->myExpanded;
      return 0;
    }
    default:
      return -1;
  }
}

GOW_TreeItem* GOW_Tree::HitItem(int x, int y, UINT* flags) const {
  TVHITTESTINFO info;
  info.pt = POINT{x, y};
  SendMessage(myWindow, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
  *flags = info.flags;
  // The control also reports an item for points beside its text, on the indent or to the right, so
  // callers must check the flags before they treat the result as a hit on the item itself.
  return ItemOfHandle(info.hItem);
}

void GOW_Tree::EndPress() {
  // Capture is released for a left press or drag, and only if this window still holds it.
  // myPressedItem stays as it is, because the right release compares with it after calling this.
  if (myDragState && GetCapture() == myWindow) ReleaseCapture();
  myDragState = 0;
}

void GOW_Tree::OnMouse(int x, int y, int type, uint32_t state) {
  UINT flags = 0;
  GOW_TreeItem* hit = nullptr;
  switch (type) {
    case GOW_MOUSE_LEFT_DOWN:
    case GOW_MOUSE_RIGHT_DOWN: {
      EndPress();
      hit = HitItem(x, y, &flags);
      bool left = type == GOW_MOUSE_LEFT_DOWN;
      // A press on the expand button toggles the item and ends there: selection, pressed item and
      // drag state stay untouched. The owner can still veto through SetExpanded.
      if (left && hit && (flags & TVHT_ONITEMBUTTON)) {
        SetExpanded(hit, !hit->myExpanded);
        return;
      }
      if (!hit || !(flags & TVHT_ONITEM)) return;
      // The caret is read before the selection moves, because a rename is armed only by a press on
      // the item that was already selected.
      HTREEITEM current = reinterpret_cast<HTREEITEM>(SendMessage(myWindow, TVM_GETNEXTITEM, TVGN_CARET, 0));
      bool wasSelected = current == hit->myHandle;
      // This order matters. The selection call can raise TVN_SELCHANGED at once, which adds
      // GOW_TREE_SELECTION_LEFT to myPendingChange. The plain assignment afterwards replaces it,
      // so a right press is published as RIGHT and not as both bits.
      SendMessage(myWindow, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(hit->myHandle));
      myPendingSelected = hit;
      myPendingChange = left ? GOW_TREE_SELECTION_LEFT : GOW_TREE_SELECTION_RIGHT;
      myPendingByClick = 1;
      myPressedItem = hit;
      if (!left) return;
      myDragState = 1;
      SetCapture(myWindow);
      // A press while a rename is already armed takes the else branch and disarms it. With a
      // double-click time of 500 ms, a press at tick 10000 arms the rename for 10520.
      if (wasSelected && hit->myRenameLength > 0 && !myRenameArmed) {
        myRenameArmed = 1;
        myRenameTime = uint32_t(GetTickCount()) + uint32_t(GetDoubleClickTime()) + kRenameDelayExtra;
      } else {
        myRenameArmed = 0;
      }
      return;
    }
    case GOW_MOUSE_RIGHT_UP:
      EndPress();
      // The release must land on the item that was pressed. The fill callback is asked last, so it
      // runs only when the menu could really be shown.
      hit = HitItem(x, y, &flags);
      if (hit && hit == myPressedItem && (flags & TVHT_ONITEM) && myContextMenu && myMenuFill &&
          myMenuFill(this, myContextMenu, hit, myMenuFillData)) {
        POINT p{x, y};
        ClientToScreen(myWindow, &p);
        myContextPoint = p;
        myContextMenuState = 1;
      }
      return;
    case GOW_MOUSE_MOVE:
      // A drag is offered once the pointer reaches another item; empty space does not count. If
      // BeginDrag refuses, the press ends, so it is not asked again before the next press.
      if ((state & GOW_MOUSE_STATE_LEFT) && myDragState == 1) {
        hit = HitItem(x, y, &flags);
        if (hit && hit != myPressedItem) {
          if (BeginDrag(x, y)) myDragState = 2;
          else EndPress();
        }
        return;
      }
      if ((state & GOW_MOUSE_STATE_LEFT) && myDragState == 2) {
        DragOver(x, y);
        return;
      }
      // A move without the left button falls through to EndPress, which clears a press whose
      // release never arrived.
      break;
    case GOW_MOUSE_LEFT_UP:
      // EndDrag runs while the state is still 2 and the capture still held; the EndPress after the
      // switch then clears both.
      if (myDragState == 2) EndDrag(x, y);
      break;
    case GOW_MOUSE_LEFT_DOUBLE:
      // The press before it is handled at the same tick, after the procedure saw the
      // double-click: the rename it armed goes here.
      myRenameArmed = 0;
      break;
    default:
      break;
  }
  EndPress();
}

// The base tree refuses every drag, so DragOver and EndDrag are reached only in a derived class
// whose BeginDrag returns true.
bool GOW_Tree::BeginDrag(int, int) { return false; }
void GOW_Tree::DragOver(int, int) {}
void GOW_Tree::EndDrag(int, int) {}

// ---- The tick and the context menu -------------------------------------------------------------------

void GOW_Tree::Tick() {
  // CommitRename and CloseRename run as callbacks of the edit and only raise this flag; the edit
  // is hidden here, outside them. As this comes before the edit's own Tick, a close raised during
  // that Tick is carried out at the next one.
  if (myRenameClosed) {
    myRenameClosed = 0;
    myRenaming = nullptr;
    if (myRenameEdit) myRenameEdit->Show(false);
  }
  if (myRenameEdit) myRenameEdit->Tick();

  // The pending values collected since the last Tick are published and reset, so each lasts one
  // tick. myPendingSelected is not reset, because it is the standing selection and not an event.
  mySelectedByClick = myPendingByClick;
  mySelectionChanged = myPendingChange;
  myPendingByClick = 0;
  myPendingChange = 0;
  myPreviousSelected = mySelected;
  mySelected = myPendingSelected;
  myContextCommand = -1;

  // A right release sets 1, the next Tick makes it 2 and the one after opens the menu. The
  // selection made by the press is thus published before the menu appears. The state returns to 0
  // first, so a Tick entered while the menu is open does not open it again.
  if (myContextMenuState == 1) {
    myContextMenuState = 2;
  } else if (myContextMenuState == 2) {
    myContextMenuState = 0;
    ShowContextMenu();
  }

  // The signed difference stays right when the tick count wraps. A rename armed at 4294967280 with
  // 520 added is due at 504: at tick 4294967290 the difference is -510 and it waits, at 510 it is
  // 6 and it starts.
  if (myRenameArmed && int32_t(uint32_t(GetTickCount()) - myRenameTime) >= 0) {
    myRenameArmed = 0;
    BeginRename(mySelected);
  }
}

void GOW_Tree::ShowContextMenu() {
  if (!myContextMenu) return;
  // A dismissed menu leaves myContextCommand at the -1 that Tick has just set. The items are then
  // removed, as the same menu object is filled anew for each right click.
  if (myContextMenu->TrackPopup(myContextPoint.x, myContextPoint.y)) myContextCommand = myContextMenu->myChosenId;
  myContextMenu->RemoveAllItems();
}

GOW_Menu* GOW_Tree::EnableContextMenu(GOW_TreeMenuFillFn fill, void* data) {
  if (!myDialog) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return nullptr;
  }
  if (!myContextMenu) {
    GOW_Menu* menu = GOW_Menu::Create(GOW_MENU_POPUP);
    if (!menu) return nullptr;
    // The member is set only after the dialog has accepted the menu. After a failure it stays
    // null, and a later call tries again.
    if (!myDialog->AttachMenu(menu)) {
      delete menu;
      return nullptr;
    }
    myContextMenu = menu;
  }
  myMenuFill = fill;
  myMenuFillData = data;
  return myContextMenu;
}

// ---- Renaming ------------------------------------------------------------------------------------------

bool GOW_Tree::CommitRename(GOW_Edit* edit, void* data) {
  auto* tree = static_cast<GOW_Tree*>(data);
  GOW_TreeItem* item = tree->myRenaming;
  // Without a rename callback every name is accepted. A null item, which is the state between
  // renames, changes no text but still closes the edit.
  if (item && (!tree->myRenameCallback ||
               tree->myRenameCallback(tree, item, edit->Text(), tree->myRenameData))) {
    tree->SetItemText(item, edit->Text());
  }
  // Accepted or not, the rename is over.
  tree->myRenameClosed = 1;
  return true;
}

void GOW_Tree::CloseRename(GOW_Edit*, void* data) { static_cast<GOW_Tree*>(data)->myRenameClosed = 1; }

bool GOW_Tree::BeginRename(GOW_TreeItem* item) {
  if (!item || !item->myHandle || item->myRenameLength <= 0) return false;
  // The edit is made hidden at the first rename and reused by later ones; its callbacks get this
  // tree as their data.
  if (!myRenameEdit) {
    myRenameEdit = GOW_Edit::Create(GOW_STYLE_CLIENT_EDGE | GOW_STYLE_NO_AUTO_ANCHORS | GOW_STYLE_HIDDEN,
                                    GOW_EDIT_TEXT, this, 0, 0, kRenameWidth, kRenameHeight);
    if (!myRenameEdit) return false;
    myRenameEdit->myValidator = CommitRename;
    myRenameEdit->myValidatorData = this;
    myRenameEdit->myRevert = CloseRename;
    myRenameEdit->myRevertData = this;
  }
  // The callback may fill the buffer to its last character, so the final unit is forced to 0
  // afterwards. An empty buffer, also the result without a callback, falls back to the item's own
  // text.
  auto buffer = std::make_unique<char16_t[]>(GOW_TREE_RENAME_BUFFER);
  buffer[0] = 0;
  if (myRenameText) myRenameText(this, item, buffer.get(), myRenameTextData);
  buffer[GOW_TREE_RENAME_BUFFER - 1] = 0;
  const char16_t* text = buffer[0] ? buffer.get() : item->myText.Str();
  // No commit of an earlier rename may land on this item: the edit starts afresh.
  myRenaming = nullptr;
  // The limit is set before the text goes in. If either call fails, myRenaming stays null, so a
  // late commit finds no item to rename.
  if (!myRenameEdit->SetMaxLength(std::min(item->myRenameLength, GOW_EDIT_MAX_TEXT - 1)) ||
      !myRenameEdit->SetText(text, true)) {
    return false;
  }
  // Scrolling the item into view, and opening its parents if needed, comes before the rectangle is
  // read, since a hidden item has none and a scroll would make an earlier one stale.
  SendMessage(myWindow, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item->myHandle));
  RECT row{};
  std::memcpy(static_cast<void*>(&row), static_cast<const void*>(&item->myHandle), sizeof(item->myHandle));
  if (!SendMessage(myWindow, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row))) return false;
  int indent = int(SendMessage(myWindow, TVM_GETINDENT, 0, 0));
  // The row rectangle spans the full width, so the left edge is worked out from the depth. At
  // depth 1 with an indent of 19 and an edge of 2 it is 2 * 19 + 2 * 2 + 16 = 58. The extra level
  // is the root's line column.
  int left = (item->Depth() + 1) * indent + 2 * GetSystemMetrics(SM_CXEDGE) + kImageSpace;
  myRenameEdit->SetBounds(left, row.top, myRenameEdit->myWidth, row.bottom - row.top);
  myRenaming = item;
  // A close left over from an earlier rename would make the next Tick hide the edit that is just
  // being opened.
  myRenameClosed = 0;
  myRenameEdit->Show(true);
  myRenameEdit->TakeFocus();
  return true;
}

void GOW_Tree::UpdatePosition() {
  GOW_Component::UpdatePosition();
  if (myRenameEdit) myRenameEdit->UpdatePosition();
}

GOW_Component* GOW_Tree::NextTabStop(GOW_Component* after) {
  // An open rename is committed before the focus moves on, so tabbing away keeps the typed name if
  // the owner accepts it.
  if (myRenaming && myRenameEdit && myRenameEdit->myVisible) myRenameEdit->Commit();
  // The rename edit is no stop of its own: Tab in it goes on after the tree.
  if (after == myRenameEdit) after = this;
  return GOW_Component::NextTabStop(after);
}

// ---- Saving and restoring through a rebuild --------------------------------------------------------------

bool GOW_Tree::SaveExpansion(GOW_TreeItem* parent, DYX_GrowingArray<GOW_TreeSavedItem, 8>& out) {
  // The saved array gets one entry per child in the same order, so out[i] belongs to child i at
  // each level of the recursion.
  if (!out.SetSize(parent->myChildren.Count())) return false;
  for (int32_t i = 0; i < parent->myChildren.Count(); ++i) {
    GOW_TreeItem* child = parent->myChildren[i];
    out[i].myValue = child->myValue;
    out[i].myExpanded = child->myExpanded;
    // The pending selection is compared, not mySelected, because it already holds a change that no
    // Tick has published yet.
    if (child == myPendingSelected) {
      int depth = child->Depth() + 1;
      int kept = std::min(depth, GOW_TREE_MAX_PATH);
      // Values from the top level down; a path deeper than the limit keeps its top part.
      int level = depth - 1;
      for (GOW_TreeItem* p = child; p && p->myHandle; p = p->myParent, --level) {
        if (level < kept) mySavedPath[level] = p->myValue;
      }
      mySavedPathLength = kept;
      // One less than the index aims at the item before the selection, in case the selected one is
      // missing after the rebuild. A first item gives -1, which RestoreSelection clamps to 0.
      mySavedIndex = i - 1;
    }
    if (child->myChildren.Count() > 0 && !SaveExpansion(child, out[i].myChildren)) return false;
  }
  return true;
}

void GOW_Tree::SaveState() {
  mySavedScrollV = ScrollPosition(myWindow, SB_VERT);
  mySavedScrollH = ScrollPosition(myWindow, SB_HORZ);
  mySavedExpansion.Clear();
  // A length of 0 means nothing was selected; RestoreSelection then finds no target and leaves the
  // selection empty.
  mySavedPathLength = 0;
  mySavedIndex = 0;
  if (!SaveExpansion(&myRoot, mySavedExpansion)) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    // A partly filled save is dropped whole, so after a failure the rebuilt items keep the
    // expansion they were inserted with.
    mySavedExpansion.Clear();
  }
}

void GOW_Tree::ApplyExpansion(const DYX_GrowingArray<GOW_TreeSavedItem, 8>& saved, GOW_TreeItem* parent) {
  // Saved entries and children are walked side by side. With 1, 2, 3 saved and 1, 3, 4 present, 1
  // matches, 3 skips the entry of the missing 2, and 4 finds no entry left. At most one entry is
  // skipped per child.
  int32_t s = 0;
  for (GOW_TreeItem* child : parent->myChildren) {
    if (s >= saved.Count()) break;
    // A saved entry whose item is gone is passed over when the next one matches.
    if (saved[s].myValue != child->myValue && s + 1 < saved.Count() && saved[s + 1].myValue == child->myValue) ++s;
    if (saved[s].myValue != child->myValue) continue;  // a new item keeps its own flag
    const GOW_TreeSavedItem& entry = saved[s++];
    if (child->myExpanded != entry.myExpanded) {
      // The saved flag is applied directly and not through SetExpanded, so the owner's expand
      // callback is not asked to confirm a state it had already allowed.
      child->myExpanded = entry.myExpanded;
      SendMessage(myWindow, TVM_EXPAND, entry.myExpanded ? TVE_EXPAND : TVE_COLLAPSE,
                  reinterpret_cast<LPARAM>(child->myHandle));
    }
    // Children are restored even when the parent's flag was unchanged or is closed, so a branch
    // opened later shows its saved state.
    ApplyExpansion(entry.myChildren, child);
  }
}

void GOW_Tree::RestoreSelection() {
  GOW_TreeItem* level = &myRoot;
  GOW_TreeItem* target = nullptr;
  for (int i = 0; i < mySavedPathLength; ++i) {
    GOW_TreeItem* found = nullptr;
    for (GOW_TreeItem* child : level->myChildren) {
      if (child->myValue == mySavedPath[i]) {
        found = child;
        break;
      }
    }
    if (!found) {
      int32_t count = level->myChildren.Count();
      // Of the siblings 10, 20, 30 with 30 selected, index 1 was saved; if 30 is gone, 20 is
      // selected. When the level has no children left, the target stays the last parent found on
      // the path.
      if (count > 0) target = level->myChildren[std::clamp(mySavedIndex, 0, count - 1)];
      break;
    }
    level = found;
    target = found;
  }
  if (!target) return;
  SendMessage(myWindow, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(target->myHandle));
  // Set directly because OnNotify drops the control's notice while input is suspended.
  myPendingSelected = target;
}

void GOW_Tree::RestoreState() {
  // The old selection is cleared first, so a path that leads nowhere ends with nothing selected.
  SendMessage(myWindow, TVM_SELECTITEM, TVGN_CARET, 0);
  myPendingSelected = nullptr;
  ApplyExpansion(mySavedExpansion, &myRoot);
  RestoreSelection();
  // The scroll positions come last: expanding items changes the scroll range and selecting one can
  // move the view, either of which would undo an earlier setting.
  SetScrollPosition(myWindow, SB_VERT, mySavedScrollV);
  SetScrollPosition(myWindow, SB_HORZ, mySavedScrollH);
}
