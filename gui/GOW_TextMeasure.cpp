// GOW_TextMeasure: one device context with a font selected, measuring text runs.
#include "gui/GOW_TextMeasure.h"

#include <atomic>

#include "core/DYX_Text.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"

namespace {
// Shared by every measurer in the process. It is atomic so that no run is lost when threads
// measure at once, and relaxed because no other data is ordered by it.
std::atomic<uint64_t> gMeasuredRuns{0};
}  // namespace

uint64_t GOW_TextMeasure::MeasuredRuns() { return gMeasuredRuns.load(std::memory_order_relaxed); }

GOW_TextMeasure::GOW_TextMeasure(const GOW_Font* font, HWND window) : myWindow(window) {
  if (!font && gGuiSystem) font = gGuiSystem->myDefaultFont;
  if (font) {
    myCharWidth = font->myCharWidth;
    myHeight = font->myHeight;
  }
  myDc = window ? GetDC(window) : CreateCompatibleDC(nullptr);
  if (myDc && font) myOldFont = SelectObject(myDc, font->myFont);
}

GOW_TextMeasure::~GOW_TextMeasure() {
  if (!myDc) return;
  // Put the earlier font back first: GDI does not delete a font that is still selected into a
  // context.
  if (myOldFont) SelectObject(myDc, myOldFont);
  if (myWindow) ReleaseDC(myWindow, myDc);
  else DeleteDC(myDc);
}

bool GOW_TextMeasure::Measure(const char16_t* text, int length, int* width, int* height) {
  if (!text) text = u"";
  if (length < 0) length = int(DYX_WLen(text));
  gMeasuredRuns.fetch_add(1, std::memory_order_relaxed);
  SIZE size{myCharWidth * length, myHeight};
  bool ok = myDc && GetTextExtentPoint32(myDc, text, length, &size);
  // The estimate is set again in case the failed call wrote to size: 5 units at the initial width
  // of 8 give 40.
  if (!ok) size = SIZE{myCharWidth * length, myHeight};
  if (width) *width = size.cx;
  if (height) *height = size.cy;
  return ok;
}
