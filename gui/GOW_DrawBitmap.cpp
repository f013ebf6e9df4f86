// GOW_DrawBitmap: alpha blending of toolkit bitmaps through a memory context.
#include "gui/GOW_DrawBitmap.h"

#include "platform/PLT_Gdi.h"

// Both functions validate the handle by GetObject filling a whole BITMAP and use the height's
// magnitude, so -32 counts as 32; drawing then stretches the full source out of a temporary memory
// context.
bool GOW_BitmapSize(HBITMAP bitmap, int* width, int* height) {
  BITMAP info;
  bool ok = bitmap && GetObject(bitmap, sizeof(BITMAP), &info) == int(sizeof(BITMAP));
  if (width) *width = ok ? info.bmWidth : 0;
  if (height) *height = ok ? (info.bmHeight < 0 ? -info.bmHeight : info.bmHeight) : 0;
  return ok;
}

bool GOW_DrawAlphaBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height) {
  BITMAP info;
  if (!dc || !bitmap || GetObject(bitmap, sizeof(BITMAP), &info) != int(sizeof(BITMAP))) return false;
  int sourceHeight = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
  HDC source = CreateCompatibleDC(dc);
  if (!source) return false;
  HGDIOBJ old = SelectObject(source, bitmap);
  BLENDFUNCTION blend;
  blend.SourceConstantAlpha = 255;
  // Without AC_SRC_ALPHA the constant alpha of 255 alone applies, which makes the blend an opaque
  // copy.
  blend.AlphaFormat = info.bmBitsPixel == 32 ? AC_SRC_ALPHA : 0;
  BOOL ok = AlphaBlend(dc, x, y, width, height, source, 0, 0, info.bmWidth, sourceHeight, blend);
  // The caller's bitmap must leave the context before deletion, since a bitmap can be selected
  // into only one context at a time.
  SelectObject(source, old);
  DeleteDC(source);
  return ok != FALSE;
}
