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

GOW_VirtualTextList::GOW_VirtualTextList() = default;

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
  GOW_TextMeasure measure(nullptr, myWindow);
  bool grown = false;
  GOW_VirtualRow texts;
  for (int row = first; row < int(myOrder.size()) && RowStartsInView(row); ++row) {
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

// ---- Painting --------------------------------------------------------------------------------------

void GOW_VirtualTextList::PaintRowTexts(HDC dc, int row) {
  GOW_VirtualRow texts;
  if (!RowTexts(row, &texts)) return;
  DrawRowCells(dc, row, [&texts](int column, const char16_t** text, int* length, int* colour) {
    *text = texts.myTexts[column];
    if (!*text) return false;
    *length = int(DYX_WLen(*text));
    *colour = texts.myColour;
    return true;
  });
}
