// PLT_Gdi: device contexts and their objects: fonts, brushes, pens and bitmaps (DIB
// sections), text measuring and drawing, fills, lines, classic edges and frame controls,
// alpha blending, system colours and metrics, cursors.
#pragma once

#include "platform/PLT_Types.h"

// ---- System colours and metrics (taken from the desktop's style and palette) ----------
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
COLORREF GetSysColor(int index);
// A shared brush of the colour; never deleted by the caller.
HBRUSH GetSysColorBrush(int index);

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CXVSCROLLARROW = 20;  // our own index: the height of a scroll-bar arrow
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
int GetSystemMetrics(int index);

// Work area of the primary screen (the desktop less panels).
BOOL PLT_GetWorkArea(RECT* rect);
// Test hook: every screen reports this work area (PLT_GetWorkArea, GetMonitorInfo's rcWork,
// SPI_GETWORKAREA) until it is called with null, so placement on a short desktop can be tested.
void PLT_SetTestWorkArea(const RECT* area);

// Monitors: each screen of the desktop, with its whole area and its work area.
using HMONITOR = struct PLT_MonitorTag*;
constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
struct MONITORINFO {
  DWORD cbSize = sizeof(MONITORINFO);
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags = 0;  // MONITORINFOF_PRIMARY for the primary screen
};
constexpr DWORD MONITORINFOF_PRIMARY = 1;
// The monitor that the rectangle overlaps most; without overlap, as the flags say.
HMONITOR MonitorFromRect(const RECT* rect, DWORD flags);
HMONITOR MonitorFromPoint(POINT point, DWORD flags);
BOOL GetMonitorInfo(HMONITOR monitor, MONITORINFO* info);

// ---- Fonts ----------------------------------------------------------------------------------
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;

struct LOGFONT {
  LONG lfHeight = 0;  // negative: character height in pixels; positive: cell height
  LONG lfWidth = 0;
  LONG lfEscapement = 0;
  LONG lfOrientation = 0;
  LONG lfWeight = FW_NORMAL;
  BYTE lfItalic = 0;
  BYTE lfUnderline = 0;
  BYTE lfStrikeOut = 0;
  BYTE lfCharSet = 0;
  char16_t lfFaceName[32] = {};
};

struct NONCLIENTMETRICS {
  UINT cbSize = sizeof(NONCLIENTMETRICS);
  LOGFONT lfMessageFont;  // the desktop's font for messages and controls
  LOGFONT lfStatusFont;
};

constexpr UINT SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr UINT SPI_GETWORKAREA = 0x0030;
BOOL SystemParametersInfo(UINT action, UINT param, void* data, UINT winIni);

HFONT CreateFontIndirect(const LOGFONT* font);

struct TEXTMETRIC {
  LONG tmHeight = 0;
  LONG tmAscent = 0;
  LONG tmDescent = 0;
  LONG tmInternalLeading = 0;
  LONG tmExternalLeading = 0;
  LONG tmAveCharWidth = 0;
  LONG tmMaxCharWidth = 0;
  LONG tmWeight = 0;
};

// ---- Device contexts ---------------------------------------------------------------------
struct PAINTSTRUCT {
  HDC hdc = nullptr;
  BOOL fErase = FALSE;
  RECT rcPaint;
};

// During WM_PAINT: a device context over the window's client area, clipped to the area to
// paint. Outside painting the context can only measure.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A context for measuring text in a window (drawing outside WM_PAINT is not possible).
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
// A memory context; select a bitmap into it to draw on the bitmap.
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL DeleteObject(HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT kind);
constexpr UINT OBJ_FONT = 6;
constexpr UINT OBJ_BITMAP = 7;

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF SetBkColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);

BOOL GetTextMetrics(HDC dc, TEXTMETRIC* metrics);
// Width and height of the first `count` units of text in the selected font.
BOOL GetTextExtentPoint32(HDC dc, const char16_t* text, int count, SIZE* size);

// DrawText formats.
constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_PATH_ELLIPSIS = 0x4000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_WORD_ELLIPSIS = 0x40000;
// Draws text in the rectangle (count -1: up to the terminator); returns the text height.
// DT_CALCRECT measures only and sets the rectangle's right and bottom. Without
// DT_NOPREFIX an '&' underlines the next character and "&&" draws one '&'.
int DrawText(HDC dc, const char16_t* text, int count, RECT* rect, UINT format);
BOOL TextOut(HDC dc, int x, int y, const char16_t* text, int count);

// ---- Brushes, pens, fills, lines ------------------------------------------------------------
HBRUSH CreateSolidBrush(COLORREF colour);
constexpr int PS_SOLID = 0;
constexpr int PS_DOT = 2;
HPEN CreatePen(int style, int width, COLORREF colour);
// Stock objects (never deleted).
constexpr int NULL_BRUSH = 5;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int kind);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Rectangle with the selected pen as outline and the selected brush as fill.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
// A line from the current point up to, not including, (x, y) in the selected pen.
BOOL LineTo(HDC dc, int x, int y);
BOOL DrawFocusRect(HDC dc, const RECT* rect);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);
// Clip to the intersection with a rectangle; SaveDC/RestoreDC keep and restore it.
int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, int saved);

// Rectangle helpers.
BOOL SetRect(RECT* rect, int left, int top, int right, int bottom);
BOOL InflateRect(RECT* rect, int dx, int dy);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL IsRectEmpty(const RECT* rect);

// ---- Classic edges and frame controls -------------------------------------------------------
constexpr UINT BDR_RAISEDOUTER = 0x1;
constexpr UINT BDR_SUNKENOUTER = 0x2;
constexpr UINT BDR_RAISEDINNER = 0x4;
constexpr UINT BDR_SUNKENINNER = 0x8;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
constexpr UINT EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x1;
constexpr UINT BF_TOP = 0x2;
constexpr UINT BF_RIGHT = 0x4;
constexpr UINT BF_BOTTOM = 0x8;
constexpr UINT BF_RECT = 0xF;
constexpr UINT BF_MIDDLE = 0x800;
constexpr UINT BF_SOFT = 0x1000;
constexpr UINT BF_ADJUST = 0x2000;
constexpr UINT BF_FLAT = 0x4000;
// Two-pixel classic edge; BF_ADJUST shrinks the rectangle to what lies inside.
BOOL DrawEdge(HDC dc, RECT* rect, UINT edge, UINT flags);

constexpr UINT DFC_SCROLL = 3;
constexpr UINT DFC_BUTTON = 4;
constexpr UINT DFCS_BUTTONCHECK = 0x0000;
constexpr UINT DFCS_BUTTON3STATE = 0x0008;
constexpr UINT DFCS_BUTTONPUSH = 0x0010;
constexpr UINT DFCS_SCROLLCOMBOBOX = 0x0005;
constexpr UINT DFCS_SCROLLDOWN = 0x0001;
constexpr UINT DFCS_INACTIVE = 0x0100;
constexpr UINT DFCS_PUSHED = 0x0200;
constexpr UINT DFCS_CHECKED = 0x0400;
constexpr UINT DFCS_HOT = 0x1000;
BOOL DrawFrameControl(HDC dc, RECT* rect, UINT type, UINT state);

// ---- Bitmaps ----------------------------------------------------------------------------------
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
  DWORD biSize = 40;
  LONG biWidth = 0;
  LONG biHeight = 0;  // positive: rows stored bottom-up; negative: top-down
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = BI_RGB;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
};

struct BITMAP {
  LONG bmType = 0;
  LONG bmWidth = 0;
  LONG bmHeight = 0;
  LONG bmWidthBytes = 0;  // row stride, a multiple of 4 bytes
  WORD bmPlanes = 1;
  WORD bmBitsPixel = 0;
  void* bmBits = nullptr;
};

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
};

// A DIB section of 24 or 32 bits per pixel: pixels in blue, green, red (, alpha) order,
// rows padded to a multiple of 4 bytes, which the caller may edit through *bits.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// sizeof(BITMAP) fills a BITMAP; sizeof(DIBSECTION) also the header.
int GetObject(HGDIOBJ object, int size, void* out);

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
// Loads a BMP file (name is a path with LR_LOADFROMFILE) as a DIB section; 24 and 32 bits
// keep their pixels and alpha. A damaged file gives null with ERROR_BAD_FORMAT. Without
// LR_LOADFROMFILE, name is a resource id (MAKEINTRESOURCE) of the program's bitmaps or
// icons (PLT_Resources.h); cx and cy 0 take the image's own size.
HANDLE LoadImage(HINSTANCE instance, const char16_t* name, UINT type, int cx, int cy, UINT flags);
inline HBITMAP PLT_AsBitmap(HANDLE h) { return reinterpret_cast<HBITMAP>(h); }

constexpr DWORD SRCCOPY = 0x00CC0020;
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);

constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
struct BLENDFUNCTION {
  BYTE BlendOp = AC_SRC_OVER;
  BYTE BlendFlags = 0;
  BYTE SourceConstantAlpha = 255;
  BYTE AlphaFormat = 0;  // AC_SRC_ALPHA: the source is 32-bit with premultiplied alpha
};
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sw,
                int sh, BLENDFUNCTION blend);

// ---- Cursors ---------------------------------------------------------------------------------
constexpr uintptr_t IDC_ARROW = 32512;
constexpr uintptr_t IDC_IBEAM = 32513;
constexpr uintptr_t IDC_WAIT = 32514;
constexpr uintptr_t IDC_SIZEWE = 32644;
constexpr uintptr_t IDC_SIZENS = 32645;
constexpr uintptr_t IDC_HAND = 32649;
HCURSOR LoadCursor(HINSTANCE instance, uintptr_t id);
// Sets the cursor shown over the window under the pointer; returns the previous one.
HCURSOR SetCursor(HCURSOR cursor);

// ---- Test hooks ----
// What the window's client area shows now (it is painted for the purpose), as a 32-bit
// top-down DIB section the caller deletes; null for an unknown window.
HBITMAP PLT_TestCaptureWindow(HWND hwnd);
// What the screen shows of the window's client area now, as the window system holds it
// (nothing is painted for the purpose: a window that missed a repaint shows its old
// content), as PLT_TestCaptureWindow gives it; null for an unknown or hidden window.
HBITMAP PLT_TestCaptureScreen(HWND hwnd);
// What the open message box or file dialog shows on the screen now, as the window system
// holds it (nothing is painted for the purpose), as PLT_TestCaptureWindow gives it; null
// when none is open or nothing of it is on the screen.
HBITMAP PLT_TestCaptureModalWindow();
