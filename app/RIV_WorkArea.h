// RIV_WorkArea: fitting a window rectangle into the work area (the screen less panels) of
// the monitor nearest to it.
#pragma once

#include "platform/PLT_Types.h"

// Moves the rectangle into the work area and shrinks it to it where it is larger; unchanged
// when the monitor's information cannot be had.
//   left = max(W.left, min(l, W.right - w)), top likewise;
//   right = left + min(W.width, w), bottom likewise.
void ClampToWorkArea(RECT* rect);
// Centres the rectangle (its size kept) on the work area; halves are cut toward zero.
void CentreOnWorkArea(RECT* rect);
