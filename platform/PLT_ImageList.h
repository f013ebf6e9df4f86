// PLT_ImageList: image lists (images of one size, drawn by index, as trees show them) and
// the drag image: one image of a list that follows the pointer over every window while
// something is dragged.
//
// Usage (a drag):
//   HIMAGELIST list = ImageList_Create(48, 48, ILC_COLOR24 | ILC_MASK, 1, 1);
//   ImageList_AddMasked(list, bitmap, RGB(255, 255, 255));   // white is transparent
//   ImageList_BeginDrag(list, 0, hotX, hotY);  // the pointer holds the image at (hotX, hotY)
//   ImageList_DragEnter(nullptr, screenX, screenY);             // shows it
//   ImageList_DragMove(screenX, screenY);                       // with every move
//   ImageList_DragLeave(nullptr); ImageList_EndDrag();          // hides and forgets it
// With a window instead of null the points are relative to that window's top left corner
// (its window rectangle). The image is a top-most window that never takes the mouse, so
// the windows under it keep getting the moves.
#pragma once

#include "platform/PLT_Types.h"

using HIMAGELIST = struct PLT_ImageListTag*;

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

constexpr COLORREF CLR_NONE = 0xFFFFFFFF;

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Adds the bitmap's images (its width holds one or more images side by side); the index
// of the first, -1 on failure. A 32-bit bitmap keeps its alpha (premultiplied); with
// AddMasked, pixels of the mask colour become transparent.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour);
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);

BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int hotX, int hotY);
BOOL ImageList_DragEnter(HWND lock, int x, int y);
BOOL ImageList_DragMove(int x, int y);
BOOL ImageList_DragShowNolock(BOOL show);
BOOL ImageList_DragLeave(HWND lock);
void ImageList_EndDrag();

// ---- Test hooks ----
// Where the drag image is on the screen now (its top left corner); false while hidden.
bool PLT_TestDragImagePosition(POINT* topLeft);
