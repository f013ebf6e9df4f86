// PLT_Edit: the edit control ("Edit"), one line on QLineEdit or several on QPlainTextEdit,
// hosted in a layer window (see PLT_CommonControls.h for how hosted controls behave).
//
// Usage: create a child window of WC_EDIT with ES_ styles; set and read the text with
// SetWindowText and GetWindowText (WM_SETTEXT, WM_GETTEXT); the selection with EM_SETSEL
// and EM_GETSEL; the length limit with EM_LIMITTEXT (typing stops there; text set by the
// program is not cut, as with the system's control). To keep keys from the control,
// subclass it and do not pass their WM_KEYDOWN, WM_CHAR and WM_KEYUP on.
// The parent hears, as WM_COMMAND (MAKEWPARAM(id, code), the edit's window):
//   EN_UPDATE then EN_CHANGE  after every change of the text, typed or set (WM_SETTEXT)
//   EN_SETFOCUS, EN_KILLFOCUS when the edit gains or loses the focus
//   EN_MAXTEXT                 when typing was refused at the length limit
// Multi-line edits take and give line breaks as "\r\n".
#pragma once

#include "platform/PLT_Types.h"
#include "platform/PLT_Window.h"

inline constexpr const char16_t* WC_EDIT = u"Edit";

constexpr DWORD ES_LEFT = 0x0000;
constexpr DWORD ES_CENTER = 0x0001;
constexpr DWORD ES_RIGHT = 0x0002;
constexpr DWORD ES_MULTILINE = 0x0004;
constexpr DWORD ES_PASSWORD = 0x0020;
constexpr DWORD ES_AUTOVSCROLL = 0x0040;
constexpr DWORD ES_AUTOHSCROLL = 0x0080;
constexpr DWORD ES_NOHIDESEL = 0x0100;
constexpr DWORD ES_READONLY = 0x0800;
constexpr DWORD ES_WANTRETURN = 0x1000;
constexpr DWORD ES_NUMBER = 0x2000;

constexpr UINT EM_GETSEL = 0x00B0;        // wParam DWORD* start, lParam DWORD* end; MAKELONG(start, end)
constexpr UINT EM_SETSEL = 0x00B1;        // wParam start, lParam end (-1: to the end; start -1: none)
constexpr UINT EM_SCROLLCARET = 0x00B7;
constexpr UINT EM_GETMODIFY = 0x00B8;
constexpr UINT EM_SETMODIFY = 0x00B9;
constexpr UINT EM_GETLINECOUNT = 0x00BA;
constexpr UINT EM_REPLACESEL = 0x00C2;    // lParam the text put in place of the selection
constexpr UINT EM_LIMITTEXT = 0x00C5;     // wParam the most characters (0: no limit)
constexpr UINT EM_SETLIMITTEXT = EM_LIMITTEXT;
constexpr UINT EM_CANUNDO = 0x00C6;
constexpr UINT EM_UNDO = 0x00C7;
constexpr UINT EM_SETREADONLY = 0x00CF;   // wParam TRUE / FALSE
constexpr UINT EM_GETLIMITTEXT = 0x00D5;

constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
constexpr WORD EN_UPDATE = 0x0400;
constexpr WORD EN_MAXTEXT = 0x0501;
