// GOW_VirtualTextList: rows as record numbers, their texts made by the owner for the rows
// painted or measured, sorting by the owner's keys, hit testing and painting.
#include "gui/GOW_VirtualTextList.h"

#include <algorithm>
#include <new>
#include <numeric>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextMeasure.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

// Marks a column as sortable; the rows' order by it comes from the owner's keys. As a
// comparison of two rows it orders them by record.
int CompareRecords(const void* rowA, const void* rowB, void*) {
  uint32_t a = *static_cast<const uint32_t*>(rowA);
  uint32_t b = *static_cast<const uint32_t*>(rowB);
  return a < b ? -1 : (a > b ? 1 : 0);
}

int KeyColumnOf(const GOW_ListColumn& c) { return int(reinterpret_cast<intptr_t>(c.myCompareData)); }

}  // namespace

GOW_VirtualTextList::GOW_VirtualTextList() : GOW_ListBase(GOW_KIND_TEXT_LIST) {
  int fontHeight = gGuiSystem && gGuiSystem->myDefaultFont ? gGuiSystem->myDefaultFont->myHeight : 18;
  myRowHeight = fontHeight + 2 * myVerticalMargin;
}

GOW_VirtualTextList* GOW_VirtualTextList::Create(GOW_Core* parent, int columnCount, int width, int height,
                                                 uint32_t style) {
  if (columnCount > GOW_VIRTUAL_MAX_COLUMNS) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return nullptr;
  }
  auto* list = new (std::nothrow) GOW_VirtualTextList();
  if (!list) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!list->InitWindow(parent, columnCount, 0, 0, width, height, style)) {
    delete list;
    return nullptr;
  }
  return list;
}

void GOW_VirtualTextList::SetSource(GOW_RowTextsFn texts, GOW_RowKeyFn keys, void* data) {
  myTextsFn = texts;
  myKeyFn = keys;
  mySourceData = data;
  myRedrawPending = 1;
}

void GOW_VirtualTextList::SetColumnSortKey(int column, int keyColumn) {
  SetColumnCompare(column, CompareRecords, reinterpret_cast<void*>(intptr_t(keyColumn)));
}

bool GOW_VirtualTextList::SetRecordCount(uint32_t count) {
  if (count > uint32_t(INT32_MAX / (RowPitch() > 0 ? RowPitch() : 1))) {
    // More rows than the content height can count.
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  try {
    myOrder.resize(count);
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  std::iota(myOrder.begin(), myOrder.end(), 0u);
  mySelectedRow = -1;
  myHotRow = -1;
  myContentHeight = int(count) * RowPitch() + myRowSpacing;
  mySortPending = 1;
  myContentChanged = 1;
  myRedrawPending = 1;
  return true;
}

uint32_t GOW_VirtualTextList::RecordOfRow(int row) const {
  return row >= 0 && size_t(row) < myOrder.size() ? myOrder[size_t(row)] : uint32_t(row);
}

bool GOW_VirtualTextList::RowTexts(int row, GOW_VirtualRow* out) {
  *out = GOW_VirtualRow();
  if (row < 0 || size_t(row) >= myOrder.size() || !myTextsFn) return false;
  myTextsFn(myOrder[size_t(row)], out, mySourceData);
  return true;
}

const char16_t* GOW_VirtualTextList::CellText(int row, int column) {
  if (column < 0 || column >= myColumnCount || !RowTexts(row, &myCellRow)) return u"";
  return myCellRow.myTexts[column] ? myCellRow.myTexts[column] : u"";
}

void GOW_VirtualTextList::ClearRows() {
  // A million rows' order goes back to the system with the rows.
  std::vector<uint32_t>().swap(myOrder);
  std::vector<GOW_KeyedRow>().swap(myKeys);
  std::vector<GOW_KeyedRow>().swap(myScratch);
  GOW_ListBase::ClearRows();
}

void GOW_VirtualTextList::GetRowExtent(int row, int* top, int* height) {
  *top = row * RowPitch() + myRowSpacing / 2;
  *height = RowPitch();
}

bool GOW_VirtualTextList::CanTakeFocus() { return !myOrder.empty() && myEnabled && myVisible; }

// ---- Sorting ---------------------------------------------------------------------------------------

void GOW_VirtualTextList::SortRows(int column, bool ascending) {
  GOW_ListColumn* c = Column(column);
  if (myOrder.size() < 2 || !c || !c->myCompare || !myKeyFn) return;
  const int keyColumn = KeyColumnOf(*c);
  const int64_t selected = mySelectedRow >= 0 ? int64_t(myOrder[size_t(mySelectedRow)]) : -1;
  const uint32_t count = uint32_t(myOrder.size());
  try {
    myKeys.resize(count);
    bool inRecordOrder = true;
    for (uint32_t r = 0; r < count; ++r) {
      myKeys[r] = GOW_KeyedRow{myKeyFn(r, keyColumn, mySourceData), r};
      if (r && myKeys[r].myKey < myKeys[r - 1].myKey) inRecordOrder = false;
    }
    // A column that follows the records (the line number) needs no sorting.
    if (!inRecordOrder) GOW_SortByKey(myKeys, myScratch);
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return;
  }
  for (uint32_t i = 0; i < count; ++i) myOrder[ascending ? i : count - 1 - i] = uint32_t(myKeys[i].myRow);
  if (selected >= 0) {
    for (uint32_t i = 0; i < count; ++i) {
      if (myOrder[i] != uint32_t(selected)) continue;
      mySelectedRow = int(i);
      break;
    }
  }
  myHotRow = -1;
  myRedrawPending = 1;
}

// ---- Measuring -------------------------------------------------------------------------------------

void GOW_VirtualTextList::FitRowsInView() {
  if (myOrder.empty() || myViewportHeight <= 0 || !myTextsFn) return;
  bool fitting = false;
  for (int i = 0; i < myColumnCount; ++i) fitting |= (myColumns[i].myFlags & GOW_COLUMN_AUTO_FIT) != 0;
  if (!fitting) return;
  const int first = FirstRowBelow(myScrollY);
  const int viewBottom = myScrollY + myViewportHeight;
  GOW_TextMeasure measure(nullptr, myWindow);
  bool grown = false;
  GOW_VirtualRow texts;
  for (int row = first; row < int(myOrder.size()) && row * RowPitch() + myRowSpacing / 2 < viewBottom; ++row) {
    if (!RowTexts(row, &texts)) break;
    for (int column = 0; column < myColumnCount; ++column) {
      GOW_ListColumn& c = myColumns[column];
      if (!(c.myFlags & GOW_COLUMN_AUTO_FIT) || !texts.myTexts[column]) continue;
      int width = 0;
      measure.Measure(texts.myTexts[column], -1, &width, nullptr);
      int wanted = width + 2 * myHorizontalMargin;
      if (wanted <= c.myWidthSpec) continue;
      c.myWidthSpec = wanted;
      grown = true;
    }
  }
  if (!grown) return;
  LayoutColumns(true);
  myRedrawPending = 1;
}

void GOW_VirtualTextList::OnAutoFitColumn(int) { FitRowsInView(); }

void GOW_VirtualTextList::OnScrolled(uint32_t what) {
  GOW_ListBase::OnScrolled(what);
  FitRowsInView();
}

// ---- Mouse -----------------------------------------------------------------------------------------

int GOW_VirtualTextList::RowAt(int x, int y) const {
  if (y < myHeaderHeight || x >= myViewportWidth) return -1;
  int offset = y - myRowSpacing / 2 - myHeaderHeight;
  int row = (myScrollY + (offset > 0 ? offset : 0)) / RowPitch();
  return row < int(myOrder.size()) ? row : -1;
}

void GOW_VirtualTextList::SetHotRow(int row) {
  if (row == myHotRow) return;
  myHotRow = row;
  if (!(myStyle & GOW_LIST_NO_HOT_TRACKING)) myRedrawPending = 1;
}

void GOW_VirtualTextList::OnMouse(int x, int y, int type, uint32_t state) {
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

void GOW_VirtualTextList::PaintRowTexts(HDC dc, int row, const GOW_VirtualRow& texts) {
  const int top = myHeaderHeight - myScrollY + row * RowPitch() + myRowSpacing + myVerticalMargin;
  const int textBottom = top + myRowHeight - 2 * myVerticalMargin;
  SetTextColor(dc, myEnabled ? GOW_TextColour(texts.myColour) : GetSysColor(COLOR_GRAYTEXT));
  int left = myColumnSpacing - myScrollX;
  for (int i = 0; i < myColumnCount; ++i) {
    const GOW_ListColumn& c = myColumns[i];
    if (c.myHidden) continue;
    int width = c.myActualWidth > 0 ? c.myActualWidth : 0;
    int cellLeft = left;
    left += width + myColumnSpacing;
    const char16_t* text = texts.myTexts[i];
    if (!text || !text[0] || cellLeft + width <= 0 || cellLeft >= myViewportWidth) continue;
    RECT clip{cellLeft + myHorizontalMargin, top, cellLeft + width - myHorizontalMargin, textBottom};
    if (clip.right <= clip.left) continue;
    UINT format = DT_SINGLELINE | DT_NOPREFIX | DT_TOP;
    int align = int(c.myFlags & GOW_COLUMN_ALIGN_MASK);
    if (align == GOW_ALIGN_CENTER) format |= DT_CENTER;
    else if (align == GOW_ALIGN_RIGHT) format |= DT_RIGHT;
    DrawText(dc, text, int(DYX_WLen(text)), &clip, format);
  }
}

void GOW_VirtualTextList::Paint(HDC dc, const RECT*) {
  int first = FirstRowBelow(myScrollY);
  int last = first - 1;
  const int viewBottom = myScrollY + myViewportHeight;
  for (int row = first; row < int(myOrder.size()); ++row) {
    if (row * RowPitch() + myRowSpacing / 2 >= viewBottom) break;
    last = row;
  }
  PaintRowBackgrounds(dc, first, last, RowPitch());
  if (last < first) return;
  int saved = SaveDC(dc);
  if (gGuiSystem && gGuiSystem->myDefaultFont) SelectObject(dc, gGuiSystem->myDefaultFont->myFont);
  SetBkMode(dc, TRANSPARENT);
  IntersectClipRect(dc, 0, myHeaderHeight, myViewportWidth, myHeaderHeight + myViewportHeight);
  GOW_VirtualRow texts;
  for (int row = first; row <= last; ++row) {
    if (RowTexts(row, &texts)) PaintRowTexts(dc, row, texts);
  }
  RestoreDC(dc, saved);
}
