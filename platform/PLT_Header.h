// PLT_Header: the header control ("SysHeader32"), column titles over a list, on Qt's
// QHeaderView in a layer window (see PLT_CommonControls.h for how hosted controls behave).
//
// Usage: create a child window of WC_HEADER (HDS_BUTTONS for clickable titles,
// HDS_NOSIZING for fixed columns), insert items with HDM_INSERTITEM, place it with
// HDM_LAYOUT, change widths, texts and sort arrows with HDM_SETITEM. The parent hears of
// the user through WM_NOTIFY with an NMHEADER:
//   HDN_BEGINTRACK   a press on the divider right of item iItem; nonzero refuses the drag
//   HDN_ITEMCHANGING then HDN_TRACK, on every move of a drag, pitem->cxy the new width;
//                    nonzero from either refuses that width (the item keeps its width)
//   HDN_ITEMCHANGED  after a width the drag gave was taken
//   HDN_ENDTRACK     the drag ended (pitem->cxy the final width)
//   HDN_ITEMCLICK    a click on item iItem (HDS_BUTTONS only), iButton 0 left
// Changes made with HDM_SETITEM send no notification. A handler may call HDM_SETITEM on
// the item being dragged: the header shows the width it is given.
#pragma once

#include "platform/PLT_Types.h"
#include "platform/PLT_Window.h"

inline constexpr const char16_t* WC_HEADER = u"SysHeader32";

constexpr DWORD HDS_HORZ = 0x0000;
constexpr DWORD HDS_BUTTONS = 0x0002;
constexpr DWORD HDS_FULLDRAG = 0x0080;
constexpr DWORD HDS_NOSIZING = 0x0800;

constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_LPARAM = 0x0008;

constexpr int HDF_LEFT = 0x0000;
constexpr int HDF_RIGHT = 0x0001;
constexpr int HDF_CENTER = 0x0002;
constexpr int HDF_JUSTIFYMASK = 0x0003;
constexpr int HDF_SORTDOWN = 0x0200;
constexpr int HDF_SORTUP = 0x0400;
constexpr int HDF_STRING = 0x4000;

struct HDITEM {
  UINT mask = 0;
  int cxy = 0;                  // width
  char16_t* pszText = nullptr;  // in: the text; out (HDM_GETITEM): a buffer of cchTextMax
  HBITMAP hbm = nullptr;
  int cchTextMax = 0;
  int fmt = 0;
  LPARAM lParam = 0;
  int iImage = 0;
  int iOrder = 0;
};

struct WINDOWPOS {
  HWND hwnd = nullptr;
  HWND hwndInsertAfter = nullptr;
  int x = 0;
  int y = 0;
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
};

// HDM_LAYOUT: the header takes the top of *prc (which shrinks by its height) and says
// where it goes in *pwpos.
struct HDLAYOUT {
  RECT* prc = nullptr;
  WINDOWPOS* pwpos = nullptr;
};

struct NMHEADER {
  NMHDR hdr;
  int iItem = -1;
  int iButton = 0;
  HDITEM* pitem = nullptr;
};

constexpr UINT HDM_FIRST = 0x1200;
constexpr UINT HDM_GETITEMCOUNT = HDM_FIRST + 0;
constexpr UINT HDM_DELETEITEM = HDM_FIRST + 2;   // wParam index
constexpr UINT HDM_LAYOUT = HDM_FIRST + 5;       // lParam HDLAYOUT*
constexpr UINT HDM_GETITEMRECT = HDM_FIRST + 7;  // wParam index, lParam RECT*
constexpr UINT HDM_INSERTITEM = HDM_FIRST + 10;  // wParam index, lParam HDITEM*; the index given
constexpr UINT HDM_GETITEM = HDM_FIRST + 11;     // wParam index, lParam HDITEM*
constexpr UINT HDM_SETITEM = HDM_FIRST + 12;     // wParam index, lParam HDITEM*

// The width an item of the header needs to show the text whole, with room beside it for a
// sort arrow when sortArrow is set: what the header's style draws, in the header's font. An
// addition of the layer's own; 0 for a window that is no header.
int PLT_HeaderItemLeastWidth(HWND header, const char16_t* text, bool sortArrow);

constexpr UINT HDN_FIRST = UINT(-300);
constexpr UINT HDN_ITEMCHANGING = HDN_FIRST - 20;
constexpr UINT HDN_ITEMCHANGED = HDN_FIRST - 21;
constexpr UINT HDN_ITEMCLICK = HDN_FIRST - 22;
constexpr UINT HDN_BEGINTRACK = HDN_FIRST - 26;
constexpr UINT HDN_ENDTRACK = HDN_FIRST - 27;
constexpr UINT HDN_TRACK = HDN_FIRST - 28;
