// GOW_DrawBitmap: drawing the toolkit's alpha bitmaps (premultiplied 32-bit images from
// GOW_System::LoadAlphaBitmap, or plain 24-bit ones) into a device context.
#pragma once

#include "platform/PLT_Types.h"

// The bitmap's size; false (both 0) for something that is no bitmap.
bool GOW_BitmapSize(HBITMAP bitmap, int* width, int* height);

// Draws the bitmap at (x, y), stretched to width x height: a 32-bit image blended by its
// own per-pixel alpha at constant alpha 255, a 24-bit image copied. False when nothing
// could be drawn.
bool GOW_DrawAlphaBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height);
