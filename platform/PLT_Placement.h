// PLT_Placement: where a top-level window is and how it is shown: its normal (restored)
// rectangle in workspace coordinates (relative to the work area of its monitor, as the
// saved view placements keep it), its shown state, its monitor, the frame the window manager
// draws around it, and bringing it forward.
//
// A top-level window's rectangle (CreateWindowEx, SetWindowPos, GetWindowRect and the
// placement here) is the window's own area on the screen, its menu bar included; the window
// manager's frame (title bar and borders) lies around it. So a rectangle read back opens the
// next window at the same place whatever frame the window manager draws, and a window that is
// to fit the work area fits with its frame: its rectangle plus PLT_GetFrameMargins.
//
// The layer keeps the normal rectangle itself, as the program and the user place the window:
// maximising or minimising never changes it (whatever the window manager reports meanwhile),
// and restoring a window brings it back there. A window placed inside the work area before
// its frame was known (the window manager adds the frame when it shows the window) is kept
// inside with its frame once the frame is known.
//
// Usage (saving and restoring a view's placement):
//   WINDOWPLACEMENT p;  GetWindowPlacement(hwnd, &p);
//   MONITORINFO m;  GetMonitorInfo(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &m);
//   int screenX = p.rcNormalPosition.left + m.rcWork.left;      // to screen coordinates
//   SetWindowPlacement(hwnd, &p);  // normal rectangle, then the shown state (showCmd)
#pragma once

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Types.h"

struct WINDOWPLACEMENT {
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  UINT showCmd = 0;  // SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED (SW_HIDE when hidden)
  POINT ptMinPosition;
  POINT ptMaxPosition;
  RECT rcNormalPosition;  // workspace coordinates: relative to the monitor's work area
};

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
// Raises the window and asks the window system to activate it (the desktop may only flash
// it when another program has the keyboard).
BOOL SetForegroundWindow(HWND hwnd);
BOOL BringWindowToTop(HWND hwnd);
HWND GetForegroundWindow();

// The thickness of the window manager's frame around a top-level window with a caption, on
// each side (left, top, right, bottom as the rectangle's fields): the window's own when it
// has been shown with its frame, else the one last seen around a window in its normal state,
// else 0 (nothing shown yet, or no window manager). False for a child window or an unknown
// one; with null, the frame a window about to open is expected to get.
BOOL PLT_GetFrameMargins(HWND hwnd, RECT* margins);
// Whether the user (or the window manager) has changed the window's normal size since the
// program last gave it one; the layer's own fitting of the frame into the work area does not
// count.
BOOL PLT_IsSizedByUser(HWND hwnd);
// Test hook: the window moved and sized as the user would (by the window manager's frame).
void PLT_TestUserPlace(HWND hwnd, int x, int y, int width, int height);
// Test hook: every captioned top-level window reports this frame (as if a window manager drew
// it) until it is called with null.
void PLT_SetTestFrameMargins(const RECT* margins);
