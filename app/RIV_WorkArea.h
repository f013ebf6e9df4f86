// RIV_WorkArea: fitting a window rectangle into the work area (the screen less panels) of
// the monitor nearest to it. The rectangle is the window's own area; the frame the window
// manager draws around it (PLT_GetFrameMargins) is fitted in with it.
#pragma once

#include "platform/PLT_Types.h"

// The smallest size a window opens at from its saved placement. A saved size below it (0 or
// negative in a damaged or hand-made settings file) would give a window that is never shown.
inline constexpr LONG RIV_MinimumWindowWidth = 160;
inline constexpr LONG RIV_MinimumWindowHeight = 100;

// A saved width and height raised to the smallest window size.
void RIV_GrowToMinimumSize(LONG* width, LONG* height);
// Moves the rectangle into the work area and shrinks it to it where it is larger; unchanged
// when the monitor's information cannot be had.
//   left = max(W.left, min(l, W.right - w)), top likewise;
//   right = left + min(W.width, w), bottom likewise.
void ClampToWorkArea(RECT* rect);
// Centres the rectangle (its size kept) on the work area, with its frame; halves are cut
// toward zero. A rectangle larger than the work area is centred all the same: fit it after.
void CentreOnWorkArea(RECT* rect);
