// RIV_WorkArea: clamping and centring window rectangles on the nearest monitor's work area.
#include "app/RIV_WorkArea.h"

#include <algorithm>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Placement.h"

namespace {

// Where a window may lie on the work area of the monitor nearest to it: the work area less
// the frame the window manager draws around the window.
bool NearestWorkArea(const RECT* rect, RECT* work) {
  MONITORINFO info;
  HMONITOR monitor = MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST);
  if (!monitor || !GetMonitorInfo(monitor, &info)) return false;
  *work = info.rcWork;
  RECT frame;
  if (PLT_GetFrameMargins(nullptr, &frame)) {
    work->left += frame.left;
    work->top += frame.top;
    work->right = std::max(work->left, work->right - frame.right);
    work->bottom = std::max(work->top, work->bottom - frame.bottom);
  }
  return true;
}

}  // namespace

void RIV_GrowToMinimumSize(LONG* width, LONG* height) {
  *width = std::max(*width, RIV_MinimumWindowWidth);
  *height = std::max(*height, RIV_MinimumWindowHeight);
}

void ClampToWorkArea(RECT* rect) {
  RECT work;
  if (!NearestWorkArea(rect, &work)) return;
  LONG width = rect->right - rect->left;
  LONG height = rect->bottom - rect->top;
  rect->left = std::max(work.left, std::min(rect->left, work.right - width));
  rect->top = std::max(work.top, std::min(rect->top, work.bottom - height));
  rect->right = rect->left + std::min(work.right - work.left, width);
  rect->bottom = rect->top + std::min(work.bottom - work.top, height);
}

void CentreOnWorkArea(RECT* rect) {
  RECT work;
  if (!NearestWorkArea(rect, &work)) return;
  LONG width = rect->right - rect->left;
  LONG height = rect->bottom - rect->top;
  rect->left = work.left + (work.right - work.left - width) / 2;
  rect->top = work.top + (work.bottom - work.top - height) / 2;
  rect->right = rect->left + width;
  rect->bottom = rect->top + height;
}
