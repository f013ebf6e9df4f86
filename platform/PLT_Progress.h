// PLT_Progress: the progress bar control ("msctls_progress32") on Qt's QProgressBar in a
// layer window (see PLT_CommonControls.h). It shows a position within a range and sends
// no notifications.
//
// Usage: create a child window of PROGRESS_CLASS, set the range with PBM_SETRANGE (low
// and high words) or PBM_SETRANGE32, the position with PBM_SETPOS (the previous one is
// returned); positions are kept within the range, as the system's control keeps them.
#pragma once

#include "platform/PLT_Types.h"
#include "platform/PLT_Window.h"

inline constexpr const char16_t* PROGRESS_CLASS = u"msctls_progress32";

constexpr DWORD PBS_SMOOTH = 0x01;

constexpr UINT PBM_SETRANGE = WM_USER + 1;    // lParam MAKELPARAM(low, high); the old range
constexpr UINT PBM_SETPOS = WM_USER + 2;      // wParam position; the old position
constexpr UINT PBM_DELTAPOS = WM_USER + 3;    // wParam step; the old position
constexpr UINT PBM_SETSTEP = WM_USER + 4;     // wParam step; the old step
constexpr UINT PBM_STEPIT = WM_USER + 5;      // the old position
constexpr UINT PBM_SETRANGE32 = WM_USER + 6;  // wParam low, lParam high
constexpr UINT PBM_GETRANGE = WM_USER + 7;    // wParam TRUE: the low end, else the high end
constexpr UINT PBM_GETPOS = WM_USER + 8;
