// GOW_TextList: rows of text cells: adding, setting, removing, measuring for auto-fit
// columns, hit testing, sorting and painting.
#include "gui/GOW_TextList.h"

#include <algorithm>
#include <cstdarg>
#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Text.h"
#include "gui/GOW_KeySort.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextMeasure.h"
#include "gui/GOW_TextStore.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

// Counted in char16_t units and taken from the stack on each SetCellTextFormat call; a result that
// does not fit makes that call fail and leaves the cell empty.
constexpr int kFormatBuffer = 512;

// The column number travels in the pointer value itself, so userData is never dereferenced. A
// column using one of the ready-made comparisons must carry its cell index in myCompareData this
// way.
int ColumnOf(void* userData) { return int(reinterpret_cast<intptr_t>(userData)); }

// A row is one contiguous run of cells, so a column is plain pointer arithmetic. The index is not
// checked here; the caller must pass one inside the row.
const GOW_TextCell* CellOf(const void* row, int column) { return static_cast<const GOW_TextCell*>(row) + column; }

// Orders by raw code unit value, not by language rules: "Z" (0x5A) comes before "a" (0x61). When
// one text is a prefix of the other, the shorter comes first. A text of length 0 is never read, so
// its pointer may be null.
int CompareUnits(const char16_t* a, int lengthA, const char16_t* b, int lengthB) {
  int n = lengthA < lengthB ? lengthA : lengthB;
  for (int i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}

// The cell's decimal integer value: optional blanks and sign, then digits; anything else
// ends the number (an empty or non-numeric cell is 0). Saturates instead of overflowing.
int64_t NumberOf(const GOW_TextCell& cell) {
  const char16_t* t = cell.myText;
  int n = cell.myLength;
  int i = 0;
  while (i < n && (t[i] == u' ' || t[i] == u'\t')) ++i;
  bool negative = false;
  // The increment consumes either sign, but only a minus sets the flag; a plus is simply skipped.
  if (i < n && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  int64_t value = 0;
  constexpr int64_t kLimit = INT64_MAX / 10 - 10;
  for (; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i) {
    // Tested before the multiplication. The largest value let through is 922337203685477570, which
    // with a digit of 9 becomes 9223372036854775709, still below INT64_MAX, so neither the next
    // step nor the negation at the end can overflow.
    if (value > kLimit) break;
    value = value * 10 + (t[i] - u'0');
  }
  return negative ? -value : value;
}

// A text cell's sort key: its first eight code units as two numbers that order like the
// texts do, and its length, so that only texts longer than eight units that agree in those
// eight are read again while sorting.
struct TextKey {
  // Holds units 1 to 4 with the first in the top 16 bits, so that one integer comparison decides
  // as a unit-by-unit comparison would; low holds units 5 to 8 likewise.
  uint64_t high = 0;
  uint64_t low = 0;
  int32_t length = 0;
  GOW_TextCell* row = nullptr;
};

TextKey TextKeyOf(GOW_TextCell* row, int column) {
  const GOW_TextCell& cell = row[column];
  TextKey key;
  // Units past the end count as 0, so "AB" gives high 0x0041004200000000 and low 0 and sorts
  // before "ABC". A text that really contains a zero unit can tie with a shorter one; the length
  // then decides.
  for (int i = 0; i < 4; ++i) key.high = (key.high << 16) | (i < cell.myLength ? uint64_t(cell.myText[i]) : 0u);
  for (int i = 4; i < 8; ++i) key.low = (key.low << 16) | (i < cell.myLength ? uint64_t(cell.myText[i]) : 0u);
  key.length = cell.myLength;
  key.row = row;
  return key;
}

struct TextKeyLess {
  int column;
  bool operator()(const TextKey& a, const TextKey& b) const {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // Both keys agree here, so if either text has no more than eight units, nothing but the length
    // can differ: "abcdefgh" (8) goes before "abcdefghi" (9). Past this line both texts have at
    // least nine units, which makes the offset of 8 below valid.
    if (a.length <= 8 || b.length <= 8) return a.length < b.length;
    const GOW_TextCell& x = a.row[column];
    const GOW_TextCell& y = b.row[column];
    return CompareUnits(x.myText + 8, x.myLength - 8, y.myText + 8, y.myLength - 8) < 0;
  }
};

}  // namespace

GOW_TextList::GOW_TextList() = default;

GOW_TextList::~GOW_TextList() {
  // The rows are only pointers to cells handed out by the store, so they are dropped before the
  // store is deleted.
  myRows.clear();
  delete myStore;
  myStore = nullptr;
}

GOW_TextList* GOW_TextList::Create(GOW_Core* parent, int columnCount, int width, int height, uint32_t style) {
  auto* list = new (std::nothrow) GOW_TextList();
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

// select 1 selects the new row, 2 does so only if no row is selected yet, and other values leave
// the selection alone. The store is made with the first row. The handle in row is written only on
// success.
bool GOW_TextList::AddRow(GOW_TextListRow* row, int select) {
  if (!myStore) myStore = new (std::nothrow) GOW_TextStore(myColumnCount);
  GOW_TextCell* cells = myStore ? myStore->NewRow() : nullptr;
  if (!cells) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  try {
    myRows.push_back(cells);
  } catch (const std::bad_alloc&) {
    // Gives the cells back so that the store and myRows keep holding the same rows; the ready-made
    // sorts compare the two counts and do nothing if they differ.
    myStore->FreeRow(cells);
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (row) *row = GOW_TextListRow{cells, this};
  myContentHeight += RowPitch();
  mySortPending = 1;
  myContentChanged = 1;
  if (select == 1 || (select == 2 && mySelectedRow < 0)) {
    mySelectedRow = int(myRows.size()) - 1;
    myRedrawPending = 1;
  }
  return true;
}

GOW_TextListRow GOW_TextList::Row(int index) {
  // A bad index gives a handle with null cells, which SetCellText refuses with an error and
  // SetCellColour ignores.
  if (index < 0 || index >= int(myRows.size())) return GOW_TextListRow{nullptr, this};
  return GOW_TextListRow{myRows[size_t(index)], this};
}

const char16_t* GOW_TextList::CellText(int row, int column) const {
  if (row < 0 || row >= int(myRows.size()) || column < 0 || column >= myColumnCount) return u"";
  const GOW_TextCell& cell = myRows[size_t(row)][column];
  return cell.myText ? cell.myText : u"";
}

// A negative myWidth means the text has not been measured since it was last set. The margins are
// added on return and not cached, so changing them needs no new measuring: a text 40 wide with a
// margin of 3 wants 46.
int GOW_TextList::WantedWidth(GOW_TextCell& cell) {
  if (cell.myWidth < 0) {
    GOW_TextMeasure measure(nullptr, myWindow);
    measure.Measure(cell.myText ? cell.myText : u"", cell.myLength, &cell.myWidth, nullptr);
  }
  return cell.myWidth + 2 * myHorizontalMargin;
}

// Columns only ever grow here: with a width of 80, a cell wanting 75 changes nothing and one
// wanting 90 triggers a new layout.
void GOW_TextList::FitCell(GOW_TextCell& cell, int column) {
  GOW_ListColumn& c = myColumns[column];
  if (!(c.myFlags & GOW_COLUMN_AUTO_FIT)) return;
  int wanted = WantedWidth(cell);
  if (wanted <= c.myWidthSpec) return;
  c.myWidthSpec = wanted;
  LayoutColumns(true);
}

void GOW_TextList::SetEagerFitRows(int rows) { myEagerFitRows = rows < 0 ? 0 : rows; }

// Measures just the rows on screen, so a long list does not pay for measuring every row. It does
// nothing while the row count is within myEagerFitRows, since SetCellText then fits each text as
// it is set.
void GOW_TextList::FitRowsInView() {
  if (int(myRows.size()) <= myEagerFitRows || myViewportHeight <= 0) return;
  // Starts at whichever is further down: with 100 eager rows and row 40 at the top of the view,
  // measuring begins at row 100.
  int first = std::max(FirstRowBelow(myScrollY), myEagerFitRows);
  bool grown = false;
  for (int column = 0; column < myColumnCount; ++column) {
    GOW_ListColumn& c = myColumns[column];
    if (!(c.myFlags & GOW_COLUMN_AUTO_FIT)) continue;
    for (int row = first; row < int(myRows.size()) && RowStartsInView(row); ++row) {
      int wanted = WantedWidth(myRows[size_t(row)][column]);
      if (wanted <= c.myWidthSpec) continue;
      c.myWidthSpec = wanted;
      grown = true;
    }
  }
  if (!grown) return;
  // One layout after all columns have been widened, instead of one for each wide cell as FitCell
  // would do.
  LayoutColumns(true);
  myRedrawPending = 1;
}

void GOW_TextList::OnScrolled(uint32_t what) {
  GOW_ListBase::OnScrolled(what);
  FitRowsInView();
}

bool GOW_TextList::SetCellText(const GOW_TextListRow& row, int column, const char16_t* text) {
  if (!row.myCells || column < 0 || column >= myColumnCount) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  GOW_TextCell& cell = row.myCells[column];
  // myStore is not tested: a handle with cells can only come from a row the store made.
  if (!myStore->SetText(cell, text)) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  if (myStore->MayCompact()) myStore->CompactIfWasteful(myRows);
  // Must come before FitCell, which would otherwise work with the width of the old text.
  cell.myWidth = -1;
  if ((myColumns[column].myFlags & GOW_COLUMN_AUTO_FIT) && int(myRows.size()) <= myEagerFitRows) FitCell(cell, column);
  mySortPending = 1;
  myRedrawPending = 1;
  return true;
}

bool GOW_TextList::SetCellTextFormat(const GOW_TextListRow& row, int column, const char16_t* format, ...) {
  char16_t buffer[kFormatBuffer];
  va_list args;
  va_start(args, format);
  bool ok = DYX_FormatWideV(buffer, kFormatBuffer, format, args);
  va_end(args);
  if (!ok) {
    // The formatter reported the overflow (0x80000006); the cell is left empty.
    uint32_t code = DYX_GetLastError();
    // This call may set an error of its own, so the formatter's code is saved before it and put
    // back after it.
    SetCellText(row, column, u"");
    DYX_SetLastError(code);
    return false;
  }
  return SetCellText(row, column, buffer);
}

void GOW_TextList::SetCellColour(const GOW_TextListRow& row, int column, int colour) {
  if (!row.myCells || column < 0 || column >= myColumnCount) return;
  // An unchanged colour costs no redraw. A new one needs neither sorting nor measuring.
  if (row.myCells[column].myColour == colour) return;
  row.myCells[column].myColour = colour;
  myRedrawPending = 1;
}

bool GOW_TextList::RemoveFirstRow() {
  if (myRows.empty()) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // The cells go back to the store while front() still points to them. Handles to this row must
  // not be used afterwards.
  myStore->FreeRow(myRows.front());
  myRows.erase(myRows.begin());
  myStore->CompactIfWasteful(myRows);
  // Everything below moves up one row; a selected first row leaves no selection.
  if (mySelectedRow >= 0) --mySelectedRow;
  // A hot first row becomes -1, meaning none.
  if (myHotRow >= 0) --myHotRow;
  myContentHeight -= RowPitch();
  myContentChanged = 1;
  return true;
}

void GOW_TextList::SetCellMargins(int horizontal, int vertical) {
  myHorizontalMargin = horizontal;
  myVerticalMargin = vertical;
  int fontHeight = gGuiSystem && gGuiSystem->myDefaultFont ? gGuiSystem->myDefaultFont->myHeight : 18;
  myRowHeight = fontHeight + 2 * vertical;
  // myRowSpacing is added once for the whole list; AddRow and RemoveFirstRow change the height by
  // whole pitches and so keep that extra.
  myContentHeight = int(myRows.size()) * RowPitch() + myRowSpacing;
  myContentChanged = 1;
}

void GOW_TextList::OnAutoFitColumn(int column) {
  size_t eager = std::min(myRows.size(), size_t(myEagerFitRows));
  for (size_t row = 0; row < eager; ++row) FitCell(myRows[row][column], column);
  FitRowsInView();
}

void GOW_TextList::ClearRows() {
  myRows.clear();
  if (myStore) myStore->Clear();
  GOW_ListBase::ClearRows();
}

// ---- Sorting -------------------------------------------------------------------------------------

int GOW_TextList::CompareRowsText(const void* rowA, const void* rowB, void* userData) {
  int column = ColumnOf(userData);
  const GOW_TextCell* a = CellOf(rowA, column);
  const GOW_TextCell* b = CellOf(rowB, column);
  return CompareUnits(a->myText, a->myLength, b->myText, b->myLength);
}

int GOW_TextList::CompareRowsNumeric(const void* rowA, const void* rowB, void* userData) {
  int column = ColumnOf(userData);
  int64_t a = NumberOf(*CellOf(rowA, column));
  int64_t b = NumberOf(*CellOf(rowB, column));
  // Compared rather than subtracted, because the difference of two int64_t values can overflow and
  // would not fit the int result.
  return a < b ? -1 : (a > b ? 1 : 0);
}

void GOW_TextList::SortRows(int column, bool ascending) {
  GOW_ListColumn* c = Column(column);
  if (myRows.size() < 2 || !c || !c->myCompare) return;
  // Remembered by its cells, since its index changes with the sort; the new index is looked up
  // afterwards.
  GOW_TextCell* selected = mySelectedRow >= 0 ? myRows[size_t(mySelectedRow)] : nullptr;
  try {
    int keyColumn = ColumnOf(c->myCompareData);
    bool readyMade = keyColumn >= 0 && keyColumn < myColumnCount && myStore;
    if (readyMade && c->myCompare == CompareRowsNumeric) {
      SortByNumber(keyColumn, ascending);
    } else if (readyMade && c->myCompare == CompareRowsText) {
      SortByText(keyColumn, ascending);
    } else {
      // Another comparison may not be a strict order; a merge sort stays within the rows
      // whatever it answers.
      GOW_ListCompareFn compare = c->myCompare;
      void* data = c->myCompareData;
      auto less = [=](const GOW_TextCell* a, const GOW_TextCell* b) {
        // Descending swaps the arguments instead of reversing the result, so rows that compare
        // equal keep their present order in both directions.
        return ascending ? compare(a, b, data) < 0 : compare(b, a, data) < 0;
      };
      // Rows added in their order (a trace by line number) are checked in one pass instead
      // of being sorted again.
      if (!std::is_sorted(myRows.begin(), myRows.end(), less)) std::stable_sort(myRows.begin(), myRows.end(), less);
    }
  } catch (const std::bad_alloc&) {
    // The ready-made sorts write to myRows only after their last allocation, so a failure there
    // leaves the old order, and the selected index still fits it.
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return;
  }
  if (selected) {
    for (size_t i = 0; i < myRows.size(); ++i) {
      if (myRows[i] != selected) continue;
      mySelectedRow = int(i);
      break;
    }
  }
  // The hot index names a position, and another row may stand there now.
  myHotRow = -1;
  myRedrawPending = 1;
}

// The ready-made comparisons read every row's key once, in memory order, and sort the keys
// by radix: a number is one key; a text's first four units are, and the texts that agree
// in them are sorted by the rest. Descending is the ascending order turned round.
void GOW_TextList::SortByNumber(int column, bool ascending) {
  std::vector<GOW_KeyedRow> keyed;
  keyed.reserve(myRows.size());
  myStore->ForEachRow([&](GOW_TextCell* row) {
    keyed.push_back(GOW_KeyedRow{GOW_SignedKey(NumberOf(row[column])), uint64_t(reinterpret_cast<uintptr_t>(row))});
  });
  // Every slot of myRows is overwritten below, so the counts must match; otherwise the order is
  // left untouched.
  if (keyed.size() != myRows.size()) return;
  std::vector<GOW_KeyedRow> scratch;
  GOW_SortByKey(keyed, scratch);
  const size_t n = keyed.size();
  for (size_t i = 0; i < n; ++i)
    myRows[ascending ? i : n - 1 - i] = reinterpret_cast<GOW_TextCell*>(uintptr_t(keyed[i].myRow));
}

void GOW_TextList::SortByText(int column, bool ascending) {
  std::vector<TextKey> keyed;
  keyed.reserve(myRows.size());
  myStore->ForEachRow([&](GOW_TextCell* row) { keyed.push_back(TextKeyOf(row, column)); });
  if (keyed.size() != myRows.size()) return;
  const size_t n = keyed.size();
  // Units 5 to 8 first, then (keeping that order among equals) units 1 to 4.
  std::vector<GOW_KeyedRow> order(n);
  std::vector<GOW_KeyedRow> scratch;
  // Here myRow carries an index into keyed, not a row pointer as in SortByNumber.
  for (size_t i = 0; i < n; ++i) order[i] = GOW_KeyedRow{keyed[i].low, i};
  GOW_SortByKey(order, scratch);
  // The second pass must keep the order of equal keys or the first is lost. For "b", "abcdz",
  // "abcda", the low pass gives "b", "abcda", "abcdz"; the high pass then gives "abcda", "abcdz",
  // "b".
  for (GOW_KeyedRow& o : order) o.myKey = keyed[size_t(o.myRow)].high;
  GOW_SortByKey(order, scratch);
  std::vector<TextKey> sorted(n);
  for (size_t i = 0; i < n; ++i) sorted[i] = keyed[size_t(order[i].myRow)];
  // Texts that agree in their first eight units: their lengths and the rest decide.
  TextKeyLess less{column};
  for (size_t start = 0; start < n;) {
    size_t end = start + 1;
    while (end < n && sorted[end].high == sorted[start].high && sorted[end].low == sorted[start].low) ++end;
    // Only runs of equal keys get here, so most comparisons of full texts are avoided when the
    // beginnings differ. Identical texts may end up in either order.
    if (end - start > 1) std::sort(sorted.begin() + ptrdiff_t(start), sorted.begin() + ptrdiff_t(end), less);
    start = end;
  }
  // Descending fills from the back: with three rows, the smallest goes to slot 2.
  for (size_t i = 0; i < n; ++i) myRows[ascending ? i : n - 1 - i] = sorted[i].row;
}

// ---- Painting --------------------------------------------------------------------------------------

void GOW_TextList::PaintRowTexts(HDC dc, int row) {
  const GOW_TextCell* cells = myRows[size_t(row)];
  // Hands over the cell's own text pointer with its length, without copying. The row index is not
  // checked, so the caller must pass an existing row.
  DrawRowCells(dc, row, [cells](int column, const char16_t** text, int* length, int* colour) {
    const GOW_TextCell& cell = cells[column];
    *text = cell.myText;
    *length = cell.myLength;
    *colour = cell.myColour;
    return true;
  });
}
