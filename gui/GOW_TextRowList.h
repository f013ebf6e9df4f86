// GOW_TextRowList: what the text lists share, whether they keep their cells (GOW_TextList)
// or ask their owner for them (GOW_VirtualTextList): rows of one height, each cell one line
// of text between margins, the row under the pointer tracked, a click selecting its row.
#pragma once

#include <cstdint>

#include "gui/GOW_Label.h"
#include "gui/GOW_ListBase.h"
#include "platform/PLT_Gdi.h"

class GOW_TextRowList : public GOW_ListBase {
 public:
  // Paints the backgrounds of the rows in view, then each one's texts (PaintRowTexts) in
  // the default font, clipped to the rows' area.
  void Paint(HDC dc, const RECT* update) override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  // Only a list with rows takes the focus.
  bool CanTakeFocus() override;
  bool PaintsItself() override { return true; }
  void GetRowExtent(int row, int* top, int* height) override;

  int myRowHeight = 0;  //: default font height + 2 x vertical margin
  int myHorizontalMargin = 4;
  int myVerticalMargin = 4;

 protected:
  GOW_TextRowList();

  int RowPitch() const { return myRowHeight + myRowSpacing; }
  // The row under client y, -1 none.
  int RowAt(int x, int y);
  // Whether a row at or below the first one in view still starts above the view's bottom.
  bool RowStartsInView(int row) const { return row * RowPitch() + myRowSpacing / 2 < myScrollY + myViewportHeight; }
  // Paints one row's texts; the font, the transparent mode and the clip are set.
  virtual void PaintRowTexts(HDC dc, int row) = 0;
  // Draws the row's cells that lie in view, each with its column's alignment, clipped to its
  // column less the margins. cell(column, &text, &length, &colour) gives a cell's text (false
  // or an empty text: nothing drawn), its length in units and its colour (GOW_TextColourType
  // or RGB).
  template <class Cell>
  void DrawRowCells(HDC dc, int row, Cell cell);

 private:
  void SetHotRow(int row);
};

template <class Cell>
void GOW_TextRowList::DrawRowCells(HDC dc, int row, Cell cell) {
  const int top = myHeaderHeight - myScrollY + row * RowPitch() + myRowSpacing + myVerticalMargin;
  const int textBottom = top + myRowHeight - 2 * myVerticalMargin;
  int left = myColumnSpacing - myScrollX;
  for (int i = 0; i < myColumnCount; ++i) {
    const GOW_ListColumn& c = myColumns[i];
    if (c.myHidden) continue;
    int width = c.myActualWidth > 0 ? c.myActualWidth : 0;
    int cellLeft = left;
    left += width + myColumnSpacing;
    if (cellLeft + width <= 0 || cellLeft >= myViewportWidth) continue;
    const char16_t* text = nullptr;
    int length = 0;
    int colour = -1;
    if (!cell(i, &text, &length, &colour) || !text || length == 0) continue;
    RECT clip{cellLeft + myHorizontalMargin, top, cellLeft + width - myHorizontalMargin, textBottom};
    if (clip.right <= clip.left) continue;
    UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_TOP;
    int align = int(c.myFlags & GOW_COLUMN_ALIGN_MASK);
    if (align == GOW_ALIGN_CENTER) format |= DT_CENTER;
    else if (align == GOW_ALIGN_RIGHT) format |= DT_RIGHT;
    SetTextColor(dc, myEnabled ? GOW_TextColour(colour) : GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text, length, &clip, format);
  }
}
