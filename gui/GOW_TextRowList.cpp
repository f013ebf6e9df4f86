// GOW_TextRowList: the row geometry, hit testing, hover and painting the text lists share.
#include "gui/GOW_TextRowList.h"

#include "gui/GOW_System.h"

// Turns client coordinates and scroll positions into row numbers by dividing by one pitch that all
// rows share. Mouse events go through RowAt, whose result becomes the hot row and, on a left
// press, the selection. Paint works out the range of rows in view, has their backgrounds drawn,
// and then leaves the texts to the derived list's PaintRowTexts.
GOW_TextRowList::GOW_TextRowList() : GOW_ListBase(GOW_KIND_TEXT_LIST) {
  int fontHeight = gGuiSystem && gGuiSystem->myDefaultFont ? gGuiSystem->myDefaultFont->myHeight : 18;
  myRowHeight = fontHeight + 2 * myVerticalMargin;
}

void GOW_TextRowList::GetRowExtent(int row, int* top, int* height) {
  *top = row * RowPitch() + myRowSpacing / 2;
  *height = RowPitch();
}

bool GOW_TextRowList::CanTakeFocus() { return GetRowCount() > 0 && myEnabled && myVisible; }

// ---- Mouse -----------------------------------------------------------------------------------------

int GOW_TextRowList::RowAt(int x, int y) {
  if (y < myHeaderHeight || x >= myViewportWidth) return -1;
  int offset = y - myRowSpacing / 2 - myHeaderHeight;
  // With a pitch of 26, no spacing, a header of 20 and a scroll of 100, y = 30 gives (100 + 10) /
  // 26 = row 4. The offset is held at zero so that the half spacing under the header does not
  // reach back to the row above.
  int row = (myScrollY + (offset > 0 ? offset : 0)) / RowPitch();
  return row < GetRowCount() ? row : -1;
}

void GOW_TextRowList::SetHotRow(int row) {
  if (row == myHotRow) return;
  myHotRow = row;
  if (!(myStyle & GOW_LIST_NO_HOT_TRACKING)) myRedrawPending = 1;
}

void GOW_TextRowList::OnMouse(int x, int y, int type, uint32_t state) {
  switch (type) {
    case GOW_MOUSE_MOVE: SetHotRow(RowAt(x, y)); break;
    case GOW_MOUSE_LEAVE: SetHotRow(-1); break;
    case GOW_MOUSE_LEFT_DOWN: {
      int row = RowAt(x, y);
      SetHotRow(row);
      if (row >= 0) SetSelection(true, row, false);
      break;
    }
    default: GOW_ListBase::OnMouse(x, y, type, state); break;
  }
}

// ---- Painting --------------------------------------------------------------------------------------

void GOW_TextRowList::Paint(HDC dc, const RECT*) {
  const int count = GetRowCount();
  int first = FirstRowBelow(myScrollY);
  int last = first - 1;
  for (int row = first; row < count && RowStartsInView(row); ++row) last = row;
  PaintRowBackgrounds(dc, first, last, RowPitch());
  if (last < first) return;
  // The saved state brings back the caller's font, background mode and clip in one call after the
  // texts.
  int saved = SaveDC(dc);
  if (gGuiSystem && gGuiSystem->myDefaultFont) SelectObject(dc, gGuiSystem->myDefaultFont->myFont);
  SetBkMode(dc, TRANSPARENT);
  IntersectClipRect(dc, 0, myHeaderHeight, myViewportWidth, myHeaderHeight + myViewportHeight);
  for (int row = first; row <= last; ++row) PaintRowTexts(dc, row);
  RestoreDC(dc, saved);
}
