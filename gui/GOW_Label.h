// GOW_Label: a text on one line, on several lines split at line feeds, or word-wrapped,
// optionally link-style (hand cursor, underlined, publishes myClicked).
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "gui/GOW_ScrollableComponent.h"

struct GOW_Font;
class GOW_TextMeasure;

// Label bits of myStyle. Neither 0x40000 nor 0x80000: centred vertically.
enum LabelStyleType : uint32_t {
  GOW_LABEL_ALIGN_RIGHT = 0x10000,
  GOW_LABEL_ALIGN_CENTER = 0x20000,
  GOW_LABEL_ALIGN_TOP = 0x40000,
  GOW_LABEL_ALIGN_BOTTOM = 0x80000,
  GOW_LABEL_WORD_WRAP = 0x100000,
  GOW_LABEL_MULTI_LINE = 0x200000,  // split at line feeds, no wrapping
  GOW_LABEL_LINK = 0x400000,        // hand cursor, underlined font, hot-light colour, receives the mouse
  GOW_LABEL_OPAQUE = 0x800000,      // drawn on the window colour (else on the parent's background)
};

// A widget's text colour: these values, or an RGB value.
enum GOW_TextColourType : int {
  GOW_COLOUR_DEFAULT = -1,    // window text (labels: hot-light for links)
  GOW_COLOUR_HIGHLIGHT = -2,
  GOW_COLOUR_GREY = -3,
};

// The colour to draw a text colour value in; link picks the hot-light colour for -1.
COLORREF GOW_TextColour(int colour, bool link = false);

class GOW_Label : public GOW_ScrollableComponent {
 public:
  GOW_Label();
  ~GOW_Label() override;

  // A label in the parent; width 0 fits the text, height 0 one line of the default font,
  // both with the margins. Null with 0x80000001 or 0x90000003.
  static GOW_Label* Create(GOW_Core* parent, const char16_t* text, int x, int y, int width, int height,
                           uint32_t style, int horizontalMargin, int verticalMargin);
  // Copies and measures the text (a label whose window waits to be shown is measured when
  // it is laid out); with relayout it is laid out and redrawn at once.
  bool SetText(const char16_t* text, bool relayout);
  // Measures the text's extent on one line in the label's font.
  bool MeasureText();
  // Takes the extent the owner measured already for this text in this font (a form keeps
  // the widths of its row labels across rebuilds).
  void SetMeasuredExtent(int width, int lineHeight);
  // The lines of the last layout of a wrapped or several-line label (0 before one).
  int LineCount() const { return int(myLines.Count()); }
  // Keeps the font (the caller hands over one reference) and the colour (GOW_TextColourType
  // or RGB); the previous font is released. Another font measures the text again.
  void SetFont(int colour, GOW_Font* font);

  void Tick() override;
  void Paint(HDC dc, const RECT* update) override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  bool CanTakeFocus() override { return false; }
  bool WantsMouse() override;
  bool PaintsItself() override { return true; }
  bool IsHollow() override { return !(myStyle & GOW_LABEL_OPAQUE); }
  void OnScrolled(uint32_t what) override;

  DYX_String myText;
  uint8_t myClicked = 0;       //: published for one tick after a click on a link
  int myHorizontalMargin = 0;
  int myVerticalMargin = 0;
  int myTextWidth = 0;         //: the whole text's extent on one line
  int myLineHeight = 0;
  uint8_t myTextMeasured = 0;  //: the two above belong to the text
  int myTextX = 0;             //: the drawing origin; y -1 while the layout is pending
  int myTextY = -1;
  int myTextLength = 0;
  GOW_Font* myFont = nullptr;  //: shared, one reference held
  int myColour = GOW_COLOUR_DEFAULT;
  uint8_t myPendingClick = 0;

 private:
  struct Line {
    int32_t myStart = 0;
    int32_t myLength = 0;  // a line ending in a line feed includes it
  };
  // Content size and origin for the viewport; a changed content size updates the bars.
  void Layout();
  bool WrapLines(GOW_TextMeasure& measure);
  bool SplitLines(GOW_TextMeasure& measure, int* widest);
  void PaintLines(HDC dc, int clipTop, int clipBottom);

  DYX_GrowingArray<Line, 16> myLines;  //: of wrapped and several-line labels
  uint8_t myInLayout = 0;              //: a layout's own bar update must not start another
};
