// PLT_CommonControls: the common-controls initialisation and the tooltip control, a
// top-most window that shows one line (or a wrapped block) of text at a tracked point
// and asks its tool's window for the text and placement through WM_NOTIFY.
//
// The other controls (edit, tree, tab, header, progress bar; their own headers) are Qt
// widgets hosted in layer windows. They behave as windows of their class:
// - Their class procedure is the control; subclass it with SetWindowLongPtr(GWLP_WNDPROC)
//   and pass what the control should see on with CallWindowProc(previous, ...).
// - Keys reach the control only through its procedure: WM_KEYDOWN (the key), then WM_CHAR
//   (the text it types), WM_KEYUP. A subclass that handles a message without passing it
//   on withholds it: a withheld WM_KEYDOWN of Tab, Enter or Escape never reaches the
//   control, a withheld WM_CHAR types nothing. The same holds for the mouse messages
//   (a tree that selects on its own withholds WM_LBUTTONDOWN). Messages posted to the
//   control by code reach it as if typed or clicked.
// - The focus is the layer's: SetFocus gives the control the keyboard (caret, selection
//   look), WM_SETFOCUS and WM_KILLFOCUS come as for any window; a click into an edit or
//   tree focuses it through its procedure, as the system's controls do.
// - Notifications are sent at once to the parent: WM_COMMAND (edit: EN_UPDATE, EN_CHANGE)
//   and WM_NOTIFY with the control's codes (tree TVN_, tab TCN_, header HDN_).
// - WM_SETFONT, WM_SETTEXT, WM_GETTEXT, WM_SETREDRAW, EnableWindow and ShowWindow work on
//   them as on any window; GetScrollInfo and SetScrollInfo reach a tree's own bars.
#pragma once

#include "platform/PLT_Types.h"
#include "platform/PLT_Window.h"

// ---- Initialisation -------------------------------------------------------------------
constexpr DWORD ICC_LISTVIEW_CLASSES = 0x1;
constexpr DWORD ICC_TREEVIEW_CLASSES = 0x2;
constexpr DWORD ICC_BAR_CLASSES = 0x4;  // toolbar, status bar, trackbar, tooltip
constexpr DWORD ICC_TAB_CLASSES = 0x8;
constexpr DWORD ICC_PROGRESS_CLASS = 0x20;
struct INITCOMMONCONTROLSEX {
  DWORD dwSize = sizeof(INITCOMMONCONTROLSEX);
  DWORD dwICC = 0;
};
// Registers the control classes the flags name (those this layer has); repeat calls are
// harmless.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// ---- Tooltip control ----------------------------------------------------------------------
inline constexpr const char16_t* TOOLTIPS_CLASS = u"tooltips_class32";

constexpr DWORD TTS_ALWAYSTIP = 0x01;
constexpr DWORD TTS_NOPREFIX = 0x02;

constexpr UINT TTF_IDISHWND = 0x0001;
constexpr UINT TTF_SUBCLASS = 0x0010;
constexpr UINT TTF_TRACK = 0x0020;
constexpr UINT TTF_ABSOLUTE = 0x0080;

constexpr UINT TTM_ACTIVATE = WM_USER + 1;
constexpr UINT TTM_SETDELAYTIME = WM_USER + 3;
constexpr UINT TTM_TRACKACTIVATE = WM_USER + 17;  // wParam TRUE/FALSE, lParam TOOLINFO*
constexpr UINT TTM_TRACKPOSITION = WM_USER + 18;  // lParam MAKELPARAM(screen x, screen y)
constexpr UINT TTM_GETDELAYTIME = WM_USER + 21;   // wParam TTDT_*
constexpr UINT TTM_SETMAXTIPWIDTH = WM_USER + 24; // lParam width; returns the previous one
constexpr UINT TTM_UPDATE = WM_USER + 29;
constexpr UINT TTM_ADDTOOL = WM_USER + 50;        // lParam TOOLINFO*
constexpr UINT TTM_DELTOOL = WM_USER + 51;

constexpr WPARAM TTDT_AUTOMATIC = 0;
constexpr WPARAM TTDT_RESHOW = 1;
constexpr WPARAM TTDT_AUTOPOP = 2;
constexpr WPARAM TTDT_INITIAL = 3;

// Notifications, sent as WM_NOTIFY to the tool's window with hwndFrom = the tooltip.
constexpr UINT TTN_FIRST = UINT(-520);
constexpr UINT TTN_SHOW = TTN_FIRST - 1;         // return TRUE when the receiver placed the tip
constexpr UINT TTN_POP = TTN_FIRST - 2;
constexpr UINT TTN_GETDISPINFO = TTN_FIRST - 10;  // NMTTDISPINFO

// A tool's text asked for on demand.
inline char16_t* const LPSTR_TEXTCALLBACK = reinterpret_cast<char16_t*>(intptr_t(-1));

struct TOOLINFO {
  UINT cbSize = sizeof(TOOLINFO);
  UINT uFlags = 0;
  HWND hwnd = nullptr;  // the window that gets the notifications
  uintptr_t uId = 0;
  RECT rect;
  HINSTANCE hinst = nullptr;
  char16_t* lpszText = nullptr;
  LPARAM lParam = 0;
};

struct NMTTDISPINFO {
  NMHDR hdr;
  char16_t* lpszText = nullptr;  // the receiver points this at its text, or fills szText
  char16_t szText[80] = {};
  HINSTANCE hinst = nullptr;
  UINT uFlags = 0;
  LPARAM lParam = 0;
};

// ---- Test hooks ----
// The text the tooltip shows now; empty when it is hidden.
int PLT_TooltipShownText(HWND tooltip, char16_t* text, int size);
