// PLT_Placement: window placement in workspace coordinates, on the widget's normal
// geometry and window state.
#include "platform/PLT_Placement.h"

#include <unordered_map>

#include "platform/PLT_Internal.h"

namespace {

// The work area origin of the monitor the rectangle is on.
POINT WorkOrigin(const RECT& r) {
  MONITORINFO info;
  if (!GetMonitorInfo(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info)) return POINT{0, 0};
  return POINT{info.rcWork.left, info.rcWork.top};
}

// The frame's offset from the client area of a window in its normal state; a maximised
// window may have none, so the last one seen in the normal state is kept. A window first
// asked while maximised or minimised takes the frame it has now: the window manager's frame
// is the same in both states, or at most its borders differ.
std::unordered_map<HWND, QPoint> gFrameOffsets;

QPoint FrameOffset(HWND hwnd, QWidget* w) {
  if (w->isMaximized() || w->isMinimized()) {
    auto it = gFrameOffsets.find(hwnd);
    return it == gFrameOffsets.end() ? w->pos() - w->geometry().topLeft() : it->second;
  }
  QPoint offset = w->pos() - w->geometry().topLeft();
  gFrameOffsets[hwnd] = offset;
  return offset;
}

PLT_WindowRecord* TopLevel(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  return rec && !(rec->style & WS_CHILD) ? rec : nullptr;
}

}  // namespace

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  PLT_WindowRecord* rec = TopLevel(hwnd);
  if (!rec || !placement) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  QWidget* w = rec->outer;
  // The restored rectangle: the frame's corner (as GetWindowRect gives it) and the size.
  QRect normal = (w->isMaximized() || w->isMinimized()) ? w->normalGeometry() : w->geometry();
  QPoint frameOffset = FrameOffset(hwnd, w);
  RECT r{normal.left() + frameOffset.x(), normal.top() + frameOffset.y(), 0, 0};
  r.right = r.left + normal.width();
  r.bottom = r.top + normal.height();
  POINT origin = WorkOrigin(r);
  OffsetRect(&r, -origin.x, -origin.y);
  placement->flags = 0;
  placement->rcNormalPosition = r;
  placement->ptMinPosition = POINT{-1, -1};
  placement->ptMaxPosition = POINT{-1, -1};
  if (!(rec->style & WS_VISIBLE)) placement->showCmd = SW_HIDE;
  else if (w->isMinimized()) placement->showCmd = SW_SHOWMINIMIZED;
  else if (w->isMaximized()) placement->showCmd = SW_SHOWMAXIMIZED;
  else placement->showCmd = SW_SHOWNORMAL;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
  PLT_WindowRecord* rec = TopLevel(hwnd);
  if (!rec || !placement) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  RECT r = placement->rcNormalPosition;
  POINT origin = WorkOrigin(r);
  OffsetRect(&r, origin.x, origin.y);
  QWidget* w = rec->outer;
  // The normal rectangle is set in the normal state, then the window takes its state. It is
  // the rectangle GetWindowRect reads, which SetWindowPos takes as it is.
  if (w->isMaximized() || w->isMinimized()) w->showNormal();
  SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  switch (placement->showCmd) {
    case SW_HIDE: ShowWindow(hwnd, SW_HIDE); break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: ShowWindow(hwnd, SW_SHOWMINIMIZED); break;
    case SW_SHOWMAXIMIZED: ShowWindow(hwnd, SW_SHOWMAXIMIZED); break;
    default:
      if (rec->style & WS_VISIBLE) ShowWindow(hwnd, SW_RESTORE);
      break;
  }
  return TRUE;
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT r;
  if (!GetWindowRect(hwnd, &r)) return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, flags);
  return MonitorFromRect(&r, flags);
}

BOOL SetForegroundWindow(HWND hwnd) {
  PLT_WindowRecord* rec = TopLevel(GetAncestor(hwnd, GA_ROOT));
  if (!rec) return FALSE;
  rec->outer->raise();
  rec->outer->activateWindow();
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  PLT_WindowRecord* rec = PLT_FindWindow(hwnd);
  if (!rec) return FALSE;
  rec->outer->raise();
  return TRUE;
}

HWND GetForegroundWindow() { return GetActiveWindow(); }
