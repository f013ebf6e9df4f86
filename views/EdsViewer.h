// EdsViewer: the raw text of one EDS in a fixed-pitch font, with every validation finding
// boxed at its place in the text and a smooth scroll to a line picked from the message list.
// It loads the description itself, from a file or from a repository entry's stored copy,
// and keeps the document of that text for the message list of its owner.
#pragma once

#include <cstdint>

#include "gui/GOW_ScrollableComponent.h"

class EdsDocument;
class RIV_View;
struct EdsCompressedText;
struct GOW_Font;

class EdsViewer : public GOW_ScrollableComponent {
 public:
  // Steps of one scroll to a line.
  static constexpr uint32_t kScrollSteps = 30;
  static constexpr int kLeftMargin = 2;
  static constexpr int kTopMargin = 3;
  // Fill colours: the highlighted line, an error's box and any other finding's box.
  static constexpr COLORREF kHighlightColour = 0xF0E0E0;  // RGB(224, 224, 240)
  static constexpr COLORREF kErrorColour = 0x0000FF;      // RGB(255, 0, 0)
  static constexpr COLORREF kWarningColour = 0x00F8F8;    // RGB(248, 248, 0)

  ~EdsViewer() override;

  // A shown viewer with a client edge in parent; null with the last error set.
  static EdsViewer* Create(GOW_Core* parent, RIV_View* owner, int x, int y, int width, int height);

  // Loads a description: from the file at path, or from a stored compressed copy. The
  // previous text and document go first; a description with errors is shown with its
  // findings. False (the viewer left empty) when no document could be made or the stored
  // copy does not unpack to its recorded size.
  bool LoadFile(const char16_t* path);
  bool LoadCompressed(const EdsCompressedText& compressed);
  // Drops the text and the document; the viewer shows nothing.
  void Clear();

  // Starts the scroll that brings line (from 0) a quarter page below the top and
  // highlights the line.
  void GoToLine(int32_t line);
  // One step of the scroll toward the line; the owner calls it once per tick.
  void StepScroll();

  // Where a finding's box goes, in client pixels at the current scroll positions: the
  // character of the finding and, when that is printable and not blank, the printable
  // characters that follow it on its line. False when the message does not exist.
  bool GetMessageBox(int32_t message, RECT* box) const;

  void Paint(HDC dc, const RECT* update) override;
  bool PaintsItself() override { return true; }

  EdsDocument* Document() const { return myDocument; }
  const char16_t* Text() const { return myText; }
  int32_t LineCount() const { return myLineCount; }

  GOW_Font* myFont = nullptr;           //: own reference
  int myLineHeight = 1;                 //: pixels, from the font
  int myCharWidth = 1;                  //: the font's average, for what cannot be measured
  int myBlankWidth = 1;                 //: a blank's measured advance
  int32_t myHighlightedLine = -1;       //: -1 none
  int32_t myScrollTarget = 0;           //: vertical position the scroll ends at
  int32_t myScrollStart = 0;
  uint32_t myScrollStep = 0;
  uint32_t myCheckOptions = 0;          //: EdsCheckOptionType bits of the documents loaded
  RIV_View* myOwner = nullptr;

 private:
  EdsViewer();
  // Takes the display text (each byte widened to one character) and its line table, sizes
  // the content and scrolls to the top. Frees nothing on failure: the caller clears.
  bool TakeText(const char* bytes, uint32_t length);
  // The first and the last line (exclusive) of the text in view.
  void VisibleLines(int32_t* first, int32_t* end) const;
  // The measured advance of the text from one offset to another on one line, in pixels,
  // with the viewer's font selected in dc: runs of printable characters by their extent, a
  // character below 32 (not drawn) by a blank's advance.
  int Advance(HDC dc, uint32_t from, uint32_t to) const;
  bool GetMessageBox(HDC dc, int32_t message, RECT* box) const;
  // The widest line of the text, measured; longest is its most characters.
  int WidestLine(uint32_t longest) const;

  EdsDocument* myDocument = nullptr;    //: owned; null while nothing is shown
  char16_t* myText = nullptr;           //: owned (DYX_Alloc), terminated
  uint32_t myTextLength = 0;
  uint32_t* myLineStarts = nullptr;     //: owned; myLineCount + 1 entries, the last behind the text
  int32_t myLineCount = 0;
};
