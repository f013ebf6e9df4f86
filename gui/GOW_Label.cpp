// GOW_Label: measuring, wrapping and splitting the text, placing it in the viewport and
// painting it; link labels publish clicks.
#include "gui/GOW_Label.h"

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextMeasure.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

COLORREF GOW_TextColour(int colour, bool link) {
  switch (colour) {
    case GOW_COLOUR_DEFAULT: return GetSysColor(link ? COLOR_HOTLIGHT : COLOR_WINDOWTEXT);
    case GOW_COLOUR_HIGHLIGHT: return GetSysColor(COLOR_HIGHLIGHT);
    case GOW_COLOUR_GREY: return GetSysColor(COLOR_GRAYTEXT);
    default: return COLORREF(colour);
  }
}

GOW_Label::GOW_Label() : GOW_ScrollableComponent(GOW_KIND_LABEL) {}

GOW_Label::~GOW_Label() {
  if (myFont) myFont->Release();
  myFont = nullptr;
}

GOW_Label* GOW_Label::Create(GOW_Core* parent, const char16_t* text, int x, int y, int width, int height,
                             uint32_t style, int horizontalMargin, int verticalMargin) {
  // A plain label never scrolls.
  if (!(style & (GOW_LABEL_WORD_WRAP | GOW_LABEL_MULTI_LINE))) style |= GOW_STYLE_NO_SCROLL;
  auto* label = new (std::nothrow) GOW_Label();
  if (!label) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  label->myStyle = style;
  label->myHorizontalMargin = horizontalMargin;
  label->myVerticalMargin = verticalMargin;
  label->myFont = GOW_System::GetFont((style & GOW_LABEL_LINK) ? uint32_t(GOW_FONT_UNDERLINE) : 0u);
  if (!label->SetText(text, false)) {
    delete label;
    return nullptr;
  }
  if (width == 0) {
    if (!label->myTextMeasured) label->MeasureText();
    width = label->myTextWidth + 2 * horizontalMargin;
  }
  if (height == 0 && gGuiSystem && gGuiSystem->myDefaultFont) {
    height = gGuiSystem->myDefaultFont->myHeight + 2 * verticalMargin + 4;
  }
  int slot = GOW_CLASS_HOLLOW;
  if (style & GOW_LABEL_LINK) slot = GOW_CLASS_HAND;
  else if (style & GOW_LABEL_OPAQUE) slot = GOW_CLASS_COMPONENT;
  if (!label->CreateScrollWindow(parent, slot, x, y, width, height, style) ||
      !label->Attach(parent, x, y, width, height, style, nullptr)) {
    delete label;
    return nullptr;
  }
  label->SetBorders(2 * verticalMargin, 2 * horizontalMargin);
  if (!(style & GOW_STYLE_HIDDEN)) label->Show(true);
  if (label->myVisible && label->myTextY < 0) label->Layout();
  return label;
}

bool GOW_Label::MeasureText() {
  myTextMeasured = 1;
  if (myTextLength == 0) {
    myTextWidth = 1;
    myLineHeight = myFont ? myFont->myHeight : 0;
    return true;
  }
  // A font's extents are the same in any device context: a memory one is the cheapest.
  GOW_TextMeasure measure(myFont, nullptr);
  bool ok = measure.Measure(myText.Str(), myTextLength, &myTextWidth, &myLineHeight);
  if (!ok) DYX_ReportError(GOW_ERR_CONTROL_CALL);
  return ok;
}

void GOW_Label::SetMeasuredExtent(int width, int lineHeight) {
  myTextWidth = width;
  myLineHeight = lineHeight;
  myTextMeasured = 1;
}

bool GOW_Label::SetText(const char16_t* text, bool relayout) {
  if (!myText.Assign(text ? text : u"")) return false;
  myTextLength = myText.Length();
  myTextMeasured = 0;
  // A label whose window waits until it is shown (a form row out of view) is measured
  // when it is laid out: most of a long form's labels never are.
  bool ok = !myWindow && (myStyle & GOW_STYLE_WINDOW_ON_SHOW) ? true : MeasureText();
  myTextY = -1;
  if (!relayout) return ok;
  OnScrolled(GOW_SCROLLED_VIEWPORT);
  Invalidate();
  return ok;
}

void GOW_Label::SetFont(int colour, GOW_Font* font) {
  myColour = colour;
  if (myFont == font) {
    if (font) font->Release();  // the label holds one reference already
    return;
  }
  if (myFont) myFont->Release();
  myFont = font;
  // The extent belongs to the font it was measured in: a header made in the regular font
  // and shown bold is wider.
  myTextMeasured = 0;
  myTextY = -1;
}

bool GOW_Label::WantsMouse() { return (myStyle & GOW_LABEL_LINK) && myEnabled && myVisible; }

void GOW_Label::OnScrolled(uint32_t what) {
  GOW_ScrollableComponent::OnScrolled(what);
  if (what & GOW_SCROLLED_VIEWPORT) Layout();
}

// Word wrapping: a line takes whole words (a run of characters above the space with the
// one character after it) while their summed extents stay below the width; a word that
// does not fit at the start of a line is broken between characters, at least one per line.
bool GOW_Label::WrapLines(GOW_TextMeasure& measure) {
  const char16_t* text = myText.Str();
  const int length = myTextLength;
  const int width = myViewportWidth;
  bool ok = true;
  int pos = 0;
  while (pos < length) {
    const int lineStart = pos;
    int lineWidth = 0;
    while (pos < length) {
      int end = pos;
      while (end < length && text[end] > u' ') ++end;
      int tokenEnd = end > pos ? (end < length ? end + 1 : end) : pos + 1;
      int tokenWidth = 0;
      ok &= measure.Measure(text + pos, tokenEnd - pos, &tokenWidth, nullptr);
      if (lineWidth + tokenWidth < width) {
        lineWidth += tokenWidth;
        pos = tokenEnd;
        if (text[tokenEnd - 1] == u'\n') break;
        continue;
      }
      if (pos == lineStart) {
        // Break the word: the longest prefix below the width, never less than one unit.
        int cut = pos + 1;
        while (cut < tokenEnd) {
          int prefix = 0;
          ok &= measure.Measure(text + pos, cut + 1 - pos, &prefix, nullptr);
          if (prefix >= width) break;
          ++cut;
        }
        pos = cut;
      }
      break;
    }
    if (!myLines.Append(Line{lineStart, pos - lineStart})) return false;
  }
  return ok;
}

bool GOW_Label::SplitLines(GOW_TextMeasure& measure, int* widest) {
  const char16_t* text = myText.Str();
  bool ok = true;
  *widest = 0;
  int pos = 0;
  while (pos < myTextLength) {
    int end = pos;
    while (end < myTextLength && text[end] != u'\n') ++end;
    int width = 0;
    ok &= measure.Measure(text + pos, end - pos, &width, nullptr);
    if (width > *widest) *widest = width;
    int next = end < myTextLength ? end + 1 : end;
    if (!myLines.Append(Line{pos, next - pos})) return false;
    pos = next;
  }
  return ok;
}

void GOW_Label::Layout() {
  if (myInLayout) return;
  myInLayout = 1;
  if (!myTextMeasured) MeasureText();
  myLines.Clear();
  int contentWidth = 0;
  int contentHeight = 0;
  bool ok = true;
  if (myTextLength > 0 && (myStyle & (GOW_LABEL_WORD_WRAP | GOW_LABEL_MULTI_LINE))) {
    GOW_TextMeasure measure(myFont, myWindow);
    if (myStyle & GOW_LABEL_WORD_WRAP) {
      ok = WrapLines(measure);
    } else {
      ok = SplitLines(measure, &contentWidth);
      if (contentWidth < myHorizontalMargin) contentWidth = myHorizontalMargin;
    }
    contentHeight = myVerticalMargin + myLines.Count() * myLineHeight;
  }
  if (!ok) DYX_ReportError(GOW_ERR_CONTROL_CALL);
  if (contentWidth != myContentWidth || contentHeight != myContentHeight) {
    myContentWidth = contentWidth;
    myContentHeight = contentHeight;
    UpdateScrollBars();
  }
  myTextX = myHorizontalMargin;
  if (myTextWidth < myViewportWidth) {
    if (myStyle & GOW_LABEL_ALIGN_CENTER) myTextX += (myViewportWidth - myTextWidth) / 2;
    else if (myStyle & GOW_LABEL_ALIGN_RIGHT) myTextX += myViewportWidth - myTextWidth;
  }
  myTextY = myVerticalMargin;
  if (myLineHeight < myViewportHeight && !(myStyle & GOW_LABEL_ALIGN_TOP)) {
    int free = myViewportHeight - myLineHeight;
    myTextY += (myStyle & GOW_LABEL_ALIGN_BOTTOM) ? free : free / 2;
  }
  myInLayout = 0;
}

void GOW_Label::Tick() {
  if (myTextY < 0 && myVisible) Layout();
  myClicked = myPendingClick;
  myPendingClick = 0;
}

void GOW_Label::OnMouse(int x, int y, int type, uint32_t state) {
  if (type == GOW_MOUSE_LEFT_DOWN) {
    myPendingClick = 1;
    return;
  }
  GOW_ScrollableComponent::OnMouse(x, y, type, state);
}

void GOW_Label::PaintLines(HDC dc, int clipTop, int clipBottom) {
  const char16_t* text = myText.Str();
  for (int32_t i = 0; i < myLines.Count(); ++i) {
    int y = myTextY + i * myLineHeight - myScrollY;
    if (y + myLineHeight <= clipTop) continue;
    if (y >= clipBottom) break;
    const Line& line = myLines[i];
    int length = line.myLength;
    if (length > 0 && text[line.myStart + length - 1] == u'\n') --length;
    if (length == 0) continue;  // a line of a line feed alone
    TextOut(dc, myTextX - myScrollX, y, text + line.myStart, length);
  }
}

void GOW_Label::Paint(HDC dc, const RECT*) {
  if (myTextY < 0 || myTextLength == 0) return;
  int saved = SaveDC(dc);
  if (myFont) SelectObject(dc, myFont->myFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GOW_TextColour(myColour, (myStyle & GOW_LABEL_LINK) != 0));
  int left = myHorizontalMargin;
  int top = myVerticalMargin;
  IntersectClipRect(dc, left, top, left + myViewportWidth, top + myViewportHeight);
  if (myStyle & (GOW_LABEL_WORD_WRAP | GOW_LABEL_MULTI_LINE)) {
    PaintLines(dc, top, top + myViewportHeight);
  } else {
    TextOut(dc, myTextX, myTextY, myText.Str(), myTextLength);
  }
  RestoreDC(dc, saved);
}
