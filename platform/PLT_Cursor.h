// PLT_Cursor: placing the mouse pointer on the screen (GetCursorPos reads it back).
#pragma once

#include "platform/PLT_Types.h"

// Moves the pointer to a screen point. The window under it hears of the move as input,
// as it would from the user.
BOOL SetCursorPos(int x, int y);
