// GOW_Font: shared fonts made from the desktop's message font, cached by style in the
// GUI system and released by reference count.
#include "gui/GOW_System.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "platform/PLT_Gdi.h"

// Starts from the desktop's message font and replaces only what the caller gives: a null or empty
// face and a height of 0 keep the desktop's own. The new font carries one reference for the caller
// and is not in the shared list; GetFont puts it there.
GOW_Font* GOW_Font::Create(const char16_t* face, int height, uint32_t style) {
  NONCLIENTMETRICS metrics;
  SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
  LOGFONT logFont = metrics.lfMessageFont;
  if (face && face[0]) DYX_WCopy(logFont.lfFaceName, sizeof(logFont.lfFaceName) / sizeof(char16_t), face);
  if (height) logFont.lfHeight = height;
  logFont.lfWeight = (style & GOW_FONT_BOLD) ? FW_BOLD : FW_NORMAL;
  logFont.lfItalic = (style & GOW_FONT_ITALIC) ? 1 : 0;
  logFont.lfUnderline = (style & GOW_FONT_UNDERLINE) ? 1 : 0;
  HFONT handle = CreateFontIndirect(&logFont);
  if (!handle) {
    DYX_ReportError(GOW_ERR_CREATE_FONT);
    return nullptr;
  }
  void* memory = DYX_Alloc(sizeof(GOW_Font));
  if (!memory) {
    // No GOW_Font owns the handle yet, so it has to be deleted here.
    DeleteObject(handle);
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  auto* font = new (memory) GOW_Font();
  font->myFont = handle;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc) {
    HGDIOBJ old = SelectObject(dc, handle);
    TEXTMETRIC tm;
    if (GetTextMetrics(dc, &tm)) {
      font->myHeight = tm.tmHeight;
      font->myCharWidth = tm.tmAveCharWidth;
    }
    // GDI does not delete a font that is still selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  font->myFace.Assign(face);
  font->myRefCount = 1;
  font->myStyle = style;
  font->myRequestedHeight = height;
  return font;
}

// Without a window, or when GDI cannot measure, the width is an estimate: 10 characters at an
// average width of 6 give 60. Null text counts as empty, and either result pointer may be null.
void GOW_Font::Measure(const char16_t* text, int* width, int* height, HWND window) const {
  int length = text ? int(DYX_WLen(text)) : 0;
  HDC dc = window ? GetDC(window) : nullptr;
  SIZE size{myCharWidth * length, myHeight};
  if (dc) {
    HGDIOBJ old = SelectObject(dc, myFont);
    if (!GetTextExtentPoint32(dc, text ? text : u"", length, &size)) size = SIZE{myCharWidth * length, myHeight};
    SelectObject(dc, old);
    ReleaseDC(window, dc);
  }
  if (width) *width = size.cx;
  if (height) *height = size.cy;
}

void GOW_Font::Release() {
  if (--myRefCount > 0) return;
  // The list holds a bare pointer without a reference of its own, so the font leaves it before its
  // memory goes.
  GOW_System::RemoveFont(this);
  DeleteObject(myFont);
  // The object was built by placement new in DYX_Alloc memory, so it is destroyed and freed in two
  // steps, not by delete.
  this->~GOW_Font();
  DYX_Free(this);
}

// Each successful call adds a reference that the caller gives back with Release.
GOW_Font* GOW_System::GetFont(uint32_t style) {
  GOW_System* s = gGuiSystem;
  if (!s) return nullptr;
  for (GOW_Font* font : s->myFonts) {
    if (font->myRequestedHeight == 0 && font->myStyle == style && font->myFace.myText[0] == 0) {
      ++font->myRefCount;
      return font;
    }
  }
  GOW_Font* font = GOW_Font::Create(nullptr, 0, style);
  if (!font) return nullptr;
  if (!s->myFonts.Append(font)) {
    // Drops the only reference, which also deletes the GDI font.
    font->Release();
    return nullptr;
  }
  return font;
}

void GOW_System::RemoveFont(GOW_Font* font) {
  if (gGuiSystem) gGuiSystem->myFonts.Remove(font);
}
