// PLT_TreeView: the tree view control ("SysTreeView32") on Qt's QTreeWidget, hosted in a
// layer window (see PLT_CommonControls.h for how hosted controls behave).
//
// Usage: create a child window of WC_TREEVIEW; insert items with TVM_INSERTITEM (text and
// lParam, under a parent or TVI_ROOT, TVI_LAST, TVI_FIRST or TVI_SORT); expand with
// TVM_EXPAND, select with TVM_SELECTITEM (TVGN_CARET), find items with TVM_GETNEXTITEM
// and TVM_HITTEST, read their row with TVM_GETITEMRECT. Item handles are never reused: a
// deleted item's handle finds nothing. Item images come from TVM_SETIMAGELIST.
// The parent hears through WM_NOTIFY with an NMTREEVIEW:
//   TVN_SELCHANGED      the selection changed (action TVC_BYMOUSE, TVC_BYKEYBOARD, or
//                       TVC_UNKNOWN for TVM_SELECTITEM), itemNew the new item
//   TVN_ITEMEXPANDING   the user is about to expand or collapse itemNew (action TVE_EXPAND
//                       or TVE_COLLAPSE); nonzero refuses it
//   TVN_ITEMEXPANDED    it was expanded or collapsed
// TVM_EXPAND by the program sends neither expansion notice. A click on an item's button,
// a double click on an item, and the keys Left, Right, + and - expand and collapse as the
// user's. The scroll bars are the tree's own: GetScrollInfo and SetScrollInfo reach them,
// WM_VSCROLL and WM_HSCROLL (SB_THUMBPOSITION) move them.
#pragma once

#include "platform/PLT_Types.h"
#include "platform/PLT_Window.h"

inline constexpr const char16_t* WC_TREEVIEW = u"SysTreeView32";

using HTREEITEM = struct PLT_TreeItemTag*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(intptr_t(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFE));
inline HTREEITEM const TVI_SORT = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFD));

constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;

constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_EXPANDED = 0x0020;

struct TVITEM {
  UINT mask = 0;
  HTREEITEM hItem = nullptr;
  UINT state = 0;
  UINT stateMask = 0;
  char16_t* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = 0;
  int iSelectedImage = 0;
  int cChildren = 0;
  LPARAM lParam = 0;
};

struct TVINSERTSTRUCT {
  HTREEITEM hParent = nullptr;
  HTREEITEM hInsertAfter = TVI_LAST;
  TVITEM item;
};

struct TVHITTESTINFO {
  POINT pt;
  UINT flags = 0;
  HTREEITEM hItem = nullptr;
};

constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL;
constexpr UINT TVHT_BELOW = 0x0200;

constexpr WPARAM TVE_COLLAPSE = 0x0001;
constexpr WPARAM TVE_EXPAND = 0x0002;
constexpr WPARAM TVE_TOGGLE = 0x0003;

constexpr WPARAM TVGN_ROOT = 0x0000;
constexpr WPARAM TVGN_NEXT = 0x0001;
constexpr WPARAM TVGN_PREVIOUS = 0x0002;
constexpr WPARAM TVGN_PARENT = 0x0003;
constexpr WPARAM TVGN_CHILD = 0x0004;
constexpr WPARAM TVGN_FIRSTVISIBLE = 0x0005;
constexpr WPARAM TVGN_CARET = 0x0009;

constexpr WPARAM TVSIL_NORMAL = 0;

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;     // lParam item, TVI_ROOT: all
constexpr UINT TVM_EXPAND = TV_FIRST + 2;         // wParam TVE_, lParam item
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;    // wParam TRUE: the text only; lParam RECT* holding the item
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;   // wParam TVSIL_NORMAL, lParam HIMAGELIST; the old one
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;   // wParam TVGN_, lParam item
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;    // wParam TVGN_CARET, lParam item or null
constexpr UINT TVM_HITTEST = TV_FIRST + 17;       // lParam TVHITTESTINFO* in client coordinates
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr UINT TVM_INSERTITEM = TV_FIRST + 50;    // lParam TVINSERTSTRUCT*; the new item
constexpr UINT TVM_GETITEM = TV_FIRST + 62;       // lParam TVITEM* with hItem
constexpr UINT TVM_SETITEM = TV_FIRST + 63;       // lParam TVITEM* with hItem

constexpr WPARAM TVC_UNKNOWN = 0;
constexpr WPARAM TVC_BYMOUSE = 1;
constexpr WPARAM TVC_BYKEYBOARD = 2;

constexpr UINT TVN_FIRST = UINT(-400);
constexpr UINT TVN_SELCHANGED = TVN_FIRST - 51;
constexpr UINT TVN_ITEMEXPANDING = TVN_FIRST - 54;
constexpr UINT TVN_ITEMEXPANDED = TVN_FIRST - 55;

struct NMTREEVIEW {
  NMHDR hdr;
  UINT action = 0;
  TVITEM itemOld;
  TVITEM itemNew;
  POINT ptDrag;
};
