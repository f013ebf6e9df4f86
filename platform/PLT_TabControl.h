// PLT_TabControl: the tab control ("SysTabControl32") on Qt's QTabBar, a row of tabs
// across the top of a layer window whose display area below holds the pages (child
// windows of the tab control that their owner places); see PLT_CommonControls.h.
//
// Usage: create a child window of WC_TABCONTROL, insert tabs with TCM_INSERTITEM, ask for
// the display area of a size with TCM_ADJUSTRECT (FALSE), switch with TCM_SETCURSEL (no
// notification, as with the system's control). The parent hears through WM_NOTIFY:
//   TCN_SELCHANGING  the user is about to switch; nonzero keeps the current tab
//   TCN_SELCHANGE    the user switched (TCM_GETCURSEL tells to which)
#pragma once

#include "platform/PLT_Types.h"
#include "platform/PLT_Window.h"

inline constexpr const char16_t* WC_TABCONTROL = u"SysTabControl32";

constexpr DWORD TCS_RAGGEDRIGHT = 0x0800;
constexpr DWORD TCS_FOCUSNEVER = 0x8000;

constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_PARAM = 0x0008;

struct TCITEM {
  UINT mask = 0;
  DWORD dwState = 0;
  DWORD dwStateMask = 0;
  char16_t* pszText = nullptr;
  int cchTextMax = 0;
  int iImage = -1;
  LPARAM lParam = 0;
};

constexpr UINT TCM_FIRST = 0x1300;
constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4;
constexpr UINT TCM_DELETEITEM = TCM_FIRST + 8;
constexpr UINT TCM_DELETEALLITEMS = TCM_FIRST + 9;
constexpr UINT TCM_GETITEMRECT = TCM_FIRST + 10;  // wParam index, lParam RECT*
constexpr UINT TCM_GETCURSEL = TCM_FIRST + 11;
constexpr UINT TCM_SETCURSEL = TCM_FIRST + 12;    // the previous one
constexpr UINT TCM_ADJUSTRECT = TCM_FIRST + 40;   // wParam FALSE: a window rectangle becomes its display area
constexpr UINT TCM_SETITEM = TCM_FIRST + 61;
constexpr UINT TCM_INSERTITEM = TCM_FIRST + 62;   // wParam index, lParam TCITEM*; the index, -1 on failure

constexpr UINT TCN_FIRST = UINT(-550);
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1;
constexpr UINT TCN_SELCHANGING = TCN_FIRST - 2;
