// PLT_Placement: where a top-level window is and how it is shown: its normal (restored)
// rectangle in workspace coordinates (relative to the work area of its monitor, as the
// saved view placements keep it), its shown state, its monitor, and bringing it forward.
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
