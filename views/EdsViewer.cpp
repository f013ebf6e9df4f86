// EdsViewer: loading a description for display, the line table of its text, the scroll to
// a line and the painting of the text with its findings.
#include "views/EdsViewer.h"

#include <cmath>
#include <new>

#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Lzma.h"
#include "core/DYX_Memory.h"
#include "eds/EdsCompressedText.h"
#include "eds/EdsDocument.h"
#include "eds/EdsValidation.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

// A fixed-pitch face, 11 pixels high: EDS texts line up in columns.
constexpr char16_t kFontFace[] = u"Lucida Console";
constexpr int kFontHeight = -11;

// A device context for measuring with the viewer's font, outside painting.
class MeasureDC {
 public:
  explicit MeasureDC(const GOW_Font* font) : myDC(CreateCompatibleDC(nullptr)) {
    if (myDC && font) myOld = SelectObject(myDC, font->myFont);
  }
  ~MeasureDC() {
    if (!myDC) return;
    if (myOld) SelectObject(myDC, myOld);
    DeleteDC(myDC);
  }
  MeasureDC(const MeasureDC&) = delete;
  MeasureDC& operator=(const MeasureDC&) = delete;
  HDC Get() const { return myDC; }

 private:
  HDC myDC = nullptr;
  HGDIOBJ myOld = nullptr;
};

void FillBox(HDC dc, const RECT& box, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  if (!brush) return;
  FillRect(dc, &box, brush);
  DeleteObject(brush);
}

}  // namespace

EdsViewer::EdsViewer() : GOW_ScrollableComponent(GOW_KIND_APPLICATION) {}

EdsViewer::~EdsViewer() {
  Clear();
  if (myFont) myFont->Release();
  myFont = nullptr;
}

EdsViewer* EdsViewer::Create(GOW_Core* parent, RIV_View* owner, int x, int y, int width, int height) {
  auto* viewer = new (std::nothrow) EdsViewer();
  if (!viewer) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  viewer->myOwner = owner;
  viewer->myCheckOptions = EDS_CHECK_ALL & ~uint32_t(EDS_CHECK_PROFILE_DATABASE);
  const uint32_t style = GOW_STYLE_CLIENT_EDGE;
  if (!viewer->CreateScrollWindow(parent, GOW_CLASS_COMPONENT, x, y, width, height, style) ||
      !viewer->Attach(parent, x, y, width, height, style, nullptr)) {
    delete viewer;
    return nullptr;
  }
  viewer->myFont = GOW_Font::Create(kFontFace, kFontHeight, 0);
  if (viewer->myFont) {
    viewer->myLineHeight = viewer->myFont->myHeight > 0 ? viewer->myFont->myHeight : 1;
    viewer->myCharWidth = viewer->myFont->myCharWidth > 0 ? viewer->myFont->myCharWidth : 1;
    MeasureDC dc(viewer->myFont);
    SIZE blank{};
    viewer->myBlankWidth = dc.Get() && GetTextExtentPoint32(dc.Get(), u" ", 1, &blank) && blank.cx > 0
                               ? int(blank.cx)
                               : viewer->myCharWidth;
  }
  viewer->Show(true);
  return viewer;
}

void EdsViewer::Clear() {
  myHighlightedLine = -1;
  myScrollStep = kScrollSteps;
  myScrollTarget = myScrollStart = 0;
  delete myDocument;
  myDocument = nullptr;
  DYX_Free(myText);
  myText = nullptr;
  myTextLength = 0;
  DYX_Free(myLineStarts);
  myLineStarts = nullptr;
  myLineCount = 0;
  myContentWidth = 0;
  myContentHeight = 0;
  if (myWindow) {
    UpdateScrollBars();
    Invalidate();
  }
}

bool EdsViewer::LoadFile(const char16_t* path) {
  Clear();
  // One read serves both the checks and the display, so the findings' offsets always
  // match the text shown even when the file changes on disk meanwhile.
  DYX_BinaryStream stream;
  if (!stream.Open(path, DYX_STREAM_READ)) return false;
  const char* bytes = reinterpret_cast<const char*>(stream.Data());
  myDocument = EdsDocument::LoadFromText(path, bytes, stream.Size(), nullptr, false, true, myCheckOptions,
                                         ValidateEds);
  if (!myDocument || !TakeText(bytes, stream.Size())) {
    Clear();
    return false;
  }
  return true;
}

bool EdsViewer::LoadCompressed(const EdsCompressedText& compressed) {
  Clear();
  myDocument = EdsDocument::LoadFromCompressed(compressed, true, myCheckOptions, ValidateEds);
  if (!myDocument) return false;
  // The document's own copy has been cut into names by the tokenizer: unpack the stored
  // text again for display.
  if (compressed.myTextSize > DYX_StreamMaxFileSize) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    Clear();
    return false;
  }
  auto* bytes = static_cast<uint8_t*>(DYX_Alloc(size_t(compressed.myTextSize) + 1));
  if (!bytes) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    Clear();
    return false;
  }
  uint32_t produced = compressed.myTextSize;
  bool ok = compressed.myTextSize == 0 ||
            DYX_LzmaDecompress(compressed.myPackedSize, compressed.myBuffer, &produced, bytes);
  if (ok && produced != compressed.myTextSize) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    ok = false;
  }
  ok = ok && TakeText(reinterpret_cast<const char*>(bytes), compressed.myTextSize);
  DYX_Free(bytes);
  if (!ok) Clear();
  return ok;
}

bool EdsViewer::TakeText(const char* bytes, uint32_t length) {
  myText = static_cast<char16_t*>(DYX_Alloc((size_t(length) + 1) * sizeof(char16_t)));
  uint32_t lineFeeds = 0;
  for (uint32_t i = 0; i < length; ++i) lineFeeds += bytes[i] == '\n';
  myLineStarts = static_cast<uint32_t*>(DYX_Alloc((size_t(lineFeeds) + 2) * sizeof(uint32_t)));
  if (!myText || !myLineStarts) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  // Each byte becomes the character of the same code: 0xB0 shows as U+00B0.
  int32_t lines = 0;
  myLineStarts[lines++] = 0;
  uint32_t longest = 0;
  for (uint32_t i = 0; i < length; ++i) {
    myText[i] = char16_t(uint8_t(bytes[i]));
    if (bytes[i] == '\n') {
      // The line's characters without its line end (LF or CR LF).
      uint32_t width = i - myLineStarts[lines - 1];
      if (width > 0 && bytes[i - 1] == '\r') --width;
      if (width > longest) longest = width;
      myLineStarts[lines++] = i + 1;
    }
  }
  if (length - myLineStarts[lines - 1] > longest) longest = length - myLineStarts[lines - 1];
  myText[length] = 0;
  myTextLength = length;
  // A text ending in a line feed has no further line to show.
  myLineCount = (lines > 1 && myLineStarts[lines - 1] == length) ? lines - 1 : lines;
  myLineStarts[myLineCount] = length;

  int width = kLeftMargin + WidestLine(longest);
  int height = kTopMargin + myLineCount * myLineHeight;
  myContentWidth = width;
  myContentHeight = height;
  if (myWindow) UpdateScrollBars();
  ScrollTo(GOW_SCROLL_HORIZONTAL, 0);
  ScrollTo(GOW_SCROLL_VERTICAL, 0);
  Invalidate();
  return true;
}

int EdsViewer::WidestLine(uint32_t longest) const {
  MeasureDC dc(myFont);
  if (!dc.Get()) return int(longest) * myCharWidth;
  // Measured as drawn, line by line; a line whose characters could not reach the widest
  // so far even at the font's widest character is skipped.
  TEXTMETRIC metrics;
  int widestCharacter = GetTextMetrics(dc.Get(), &metrics) && metrics.tmMaxCharWidth > 0 ? metrics.tmMaxCharWidth : 0;
  int widest = 0;
  for (int32_t line = 0; line < myLineCount; ++line) {
    uint32_t start = myLineStarts[line];
    uint32_t end = myLineStarts[line + 1];
    while (end > start && (myText[end - 1] == u'\n' || myText[end - 1] == u'\r')) --end;
    if (widestCharacter && int64_t(end - start) * widestCharacter <= widest) continue;
    int width = Advance(dc.Get(), start, end);
    if (width > widest) widest = width;
  }
  return widest;
}

void EdsViewer::GoToLine(int32_t line) {
  int32_t target = line * myLineHeight - myViewportHeight / 4;
  myScrollTarget = target < 0 ? 0 : target;
  myScrollStart = myScrollY;
  myScrollStep = 0;
  myHighlightedLine = line;
  Invalidate();
}

void EdsViewer::StepScroll() {
  if (myScrollTarget == myScrollStart || myScrollStep >= kScrollSteps) return;
  ++myScrollStep;
  // Eased: slow at both ends, half the way at step 15.
  const double pi = 3.14159265358979323846;
  double share = 0.5 - 0.5 * std::cos(pi * double(myScrollStep) / double(kScrollSteps));
  int32_t position = myScrollStart + int32_t(std::trunc(share * double(myScrollTarget - myScrollStart)));
  ScrollTo(GOW_SCROLL_VERTICAL, position);
}

void EdsViewer::VisibleLines(int32_t* first, int32_t* end) const {
  int32_t top = (myScrollY - kTopMargin) / myLineHeight;
  if (top < 0) top = 0;
  int32_t bottom = (myScrollY - kTopMargin + myViewportHeight) / myLineHeight + 1;
  if (bottom > myLineCount) bottom = myLineCount;
  *first = top;
  *end = bottom;
}

int EdsViewer::Advance(HDC dc, uint32_t from, uint32_t to) const {
  int x = 0;
  uint32_t i = from;
  while (i < to) {
    if (myText[i] < 32) {
      // Not drawn: it keeps a blank's room, as a column of its own.
      x += myBlankWidth;
      ++i;
      continue;
    }
    uint32_t run = i;
    while (run < to && myText[run] >= 32) ++run;
    SIZE size{};
    if (dc && GetTextExtentPoint32(dc, myText + i, int(run - i), &size)) x += size.cx;
    else x += int(run - i) * myCharWidth;
    i = run;
  }
  return x;
}

bool EdsViewer::GetMessageBox(int32_t message, RECT* box) const {
  MeasureDC dc(myFont);
  return GetMessageBox(dc.Get(), message, box);
}

bool EdsViewer::GetMessageBox(HDC dc, int32_t message, RECT* box) const {
  if (!myDocument || !myText || message < 0 || message >= myDocument->myMessages.Count()) return false;
  uint32_t line = 0, column = 0;
  myDocument->GetMessageLine(message, &line, &column);
  if (line >= uint32_t(myLineCount)) {
    // A finding behind the text (a file that ends early) sits on the last line.
    line = myLineCount > 0 ? uint32_t(myLineCount - 1) : 0;
  }
  uint32_t start = myLineCount > 0 ? myLineStarts[line] : 0;
  uint32_t end = myLineCount > 0 ? myLineStarts[line + 1] : 0;
  uint32_t at = start + column;
  if (at > end) at = end;
  // The character of the finding; a printable, non-blank one takes the printable run that
  // follows it (a key, a value), a blank or a control character stays one character wide.
  uint32_t stop = at + 1;
  if (at < end && myText[at] > 32) {
    while (stop < end && myText[stop] >= 32) ++stop;
  }
  // At the measured advance of the text before it, as the text is drawn (a fixed-pitch
  // font's advance is rarely a whole pixel: 6.6 pixels put column 72 at 477, not at 504).
  int lineEnd = int(end);
  while (lineEnd > int(start) && (myText[lineEnd - 1] == u'\n' || myText[lineEnd - 1] == u'\r')) --lineEnd;
  uint32_t last = stop < uint32_t(lineEnd) ? stop : uint32_t(lineEnd);
  box->left = kLeftMargin + Advance(dc, start, at) - myScrollX;
  box->right = box->left + (last > at ? Advance(dc, at, last) : myBlankWidth);
  box->top = kTopMargin + int(line) * myLineHeight - myScrollY;
  box->bottom = box->top + myLineHeight;
  return true;
}

void EdsViewer::Paint(HDC dc, const RECT*) {
  if (!myText || myLineCount == 0) return;
  int saved = SaveDC(dc);
  IntersectClipRect(dc, 0, 0, myViewportWidth, myViewportHeight);
  int32_t first = 0, end = 0;
  VisibleLines(&first, &end);

  if (myHighlightedLine >= first && myHighlightedLine < end) {
    int top = kTopMargin + myHighlightedLine * myLineHeight - myScrollY;
    FillBox(dc, RECT{0, top, myViewportWidth, top + myLineHeight}, kHighlightColour);
  }
  if (myFont) SelectObject(dc, myFont->myFont);
  if (myDocument) {
    // Messages are in offset order: only those of the lines in view are placed.
    uint32_t firstOffset = myLineStarts[first];
    uint32_t endOffset = myLineStarts[end];
    for (int32_t i = 0; i < myDocument->myMessages.Count(); ++i) {
      const EdsMessage& message = myDocument->myMessages[i];
      if (message.myOffset < firstOffset) continue;
      if (message.myOffset > endOffset) break;
      RECT box;
      if (!GetMessageBox(dc, i, &box)) continue;
      FillBox(dc, box, message.Severity() == EDS_SEVERITY_ERROR ? kErrorColour : kWarningColour);
    }
  }

  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(myEnabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
  // Each run of printable characters is drawn where the measured advance of the line before
  // it ends, the one way the boxes are placed too; runs left of the view are only measured.
  for (int32_t line = first; line < end; ++line) {
    int y = kTopMargin + line * myLineHeight - myScrollY;
    uint32_t at = myLineStarts[line];
    uint32_t stop = myLineStarts[line + 1];
    int x = kLeftMargin - myScrollX;
    while (at < stop && x < myViewportWidth) {
      if (myText[at] < 32) {
        x += myBlankWidth;
        ++at;
        continue;
      }
      uint32_t runEnd = at;
      while (runEnd < stop && myText[runEnd] >= 32) ++runEnd;
      int width = Advance(dc, at, runEnd);
      if (x + width > 0) TextOut(dc, x, y, myText + at, int(runEnd - at));
      x += width;
      at = runEnd;
    }
  }
  RestoreDC(dc, saved);
}
