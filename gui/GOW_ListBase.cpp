// GOW_ListBase: columns and their layout, selection and keys, the deferred work of the
// tick (divider drags, layout, sorting, content changes), cell geometry and the shared
// painting of grid bands and row backgrounds.
#include "gui/GOW_ListBase.h"

#include <new>
#include <vector>

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

constexpr int kPageRows = 10;  // Page Up and Page Down move the selection this far

int AtLeastZero(int v) { return v < 0 ? 0 : v; }

int LayoutByCallback(GOW_ScrollableComponent* component) {
  auto* list = static_cast<GOW_ListBase*>(component);
  return list->LayoutColumns(false);
}

}  // namespace

GOW_ListBase::GOW_ListBase(int kind) : GOW_ScrollableComponent(kind) {
  myContentWidth = 2;
  myContentHeight = 2;
}

GOW_ListBase::~GOW_ListBase() {
  delete[] myColumns;
  myColumns = nullptr;
  myColumnCount = 0;
}

bool GOW_ListBase::InitWindow(GOW_Core* parent, int columnCount, int x, int y, int width, int height,
                              uint32_t style) {
  if (columnCount < 1) columnCount = 1;
  myColumns = new (std::nothrow) GOW_ListColumn[size_t(columnCount)];
  if (!myColumns) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  myColumnCount = columnCount;
  for (int i = 0; i < columnCount; ++i) {
    myColumns[i].myWidthSpec = -(100 / columnCount);
    myColumns[i].myHeaderIndex = i;
    if (style & GOW_LIST_FIXED_COLUMNS) myColumns[i].myFlags |= GOW_COLUMN_NO_RESIZE;
  }
  myVisibleColumnCount = columnCount;
  if (!CreateScrollWindow(parent, GOW_CLASS_COMPONENT, x, y, width, height, style) ||
      !Attach(parent, x, y, width, height, style, gGuiSystem->myDefaultFont)) {
    return false;
  }
  myContentWidthCallback = LayoutByCallback;
  if (style & GOW_STYLE_HIDDEN) return true;
  LayoutColumns(true);
  Show(true);
  return true;
}

// ---- Columns ------------------------------------------------------------------------------------

bool GOW_ListBase::IsFirstVisible(int column) const {
  for (int i = 0; i < myColumnCount; ++i) {
    if (!myColumns[i].myHidden) return i == column;
  }
  return false;
}

bool GOW_ListBase::IsLastVisible(int column) const {
  for (int i = myColumnCount - 1; i >= 0; --i) {
    if (!myColumns[i].myHidden) return i == column;
  }
  return false;
}

int GOW_ListBase::HeaderExtra(int column) const {
  int extra = myColumnSpacing;
  if (IsFirstVisible(column)) extra += myColumnSpacing / 2;
  if (IsLastVisible(column)) extra += myColumnSpacing / 2;
  return extra;
}

int GOW_ListBase::LayoutColumns(bool updateScrollBars) {
  myLaidOutByCallback = 1;
  myColumnLayoutPending = 0;
  ++myLayoutCount;
  int oldWidths[64];
  const int remembered = myColumnCount < 64 ? myColumnCount : 64;
  for (int i = 0; i < remembered; ++i) oldWidths[i] = myColumns[i].myActualWidth;

  // Pass 1: pixel and auto-fit columns take their width; the rest is free for percents.
  int fixed = myColumnSpacing * (myVisibleColumnCount + 1);
  int content = fixed;
  int percentSum = 0;
  int lastPercent = -1;
  for (int i = 0; i < myColumnCount; ++i) {
    GOW_ListColumn& c = myColumns[i];
    if (c.myHidden) continue;
    if (c.myWidthSpec >= 0) {
      // A fitting column is never narrower than its least width (none unless set), and no
      // column narrower than its heading.
      int spec = c.myWidthSpec;
      int least = LeastWidth(i, (c.myFlags & GOW_COLUMN_AUTO_FIT) != 0);
      if (spec < least) spec = least;
      c.myActualWidth = AtLeastZero(spec + c.myUserOffset);
      fixed += spec;
      content += c.myActualWidth;
      continue;
    }
    percentSum += -c.myWidthSpec;
    lastPercent = i;
  }
  const int free = AtLeastZero(myViewportWidth - fixed);

  // Pass 2: percent columns share the free width.
  if (lastPercent >= 0) content += SharePercentColumns(free, percentSum);

  myRowPaintWidth = myViewportWidth;
  if (content < myViewportWidth && !(myLook & GOW_LIST_LOOK_FULL_WIDTH)) myRowPaintWidth = content;
  if (updateScrollBars && content != myContentWidth) {
    myContentWidth = content;
    UpdateScrollBars();
  }
  for (int i = 0; i < myColumnCount; ++i) {
    if (i < remembered && oldWidths[i] == myColumns[i].myActualWidth) continue;
    if (!myColumns[i].myHidden) UpdateHeaderItem(i, true, false);
  }
  return content;
}

int GOW_ListBase::SharePercentColumns(int free, int percentSum) {
  // Together the columns fill exactly their share: the last one takes what rounding left
  // (33/33/34 % of 100 give 33, 33, 34). A column whose part is below its least width takes
  // that width and the others share what is left, until none is below: 60/40 % of 300 with
  // a least of 200 for the first give 200 and 100.
  const int total = (percentSum * free + 50) / 100;
  std::vector<uint8_t> pinned(size_t(myColumnCount), 0);
  for (bool changed = true; changed;) {
    changed = false;
    int rest = total;
    int sum = 0;
    int last = -1;
    for (int i = 0; i < myColumnCount; ++i) {
      const GOW_ListColumn& c = myColumns[i];
      if (c.myHidden || c.myWidthSpec >= 0) continue;
      if (pinned[size_t(i)]) {
        rest -= LeastWidth(i, true);
        continue;
      }
      sum += -c.myWidthSpec;
      last = i;
    }
    rest = AtLeastZero(rest);
    int given = 0;
    for (int i = 0; i <= last; ++i) {
      GOW_ListColumn& c = myColumns[i];
      if (c.myHidden || c.myWidthSpec >= 0 || pinned[size_t(i)]) continue;
      int part = rest == total ? (free * -c.myWidthSpec + 50) / 100 : (sum ? (rest * -c.myWidthSpec + sum / 2) / sum : 0);
      int width = i == last ? AtLeastZero(rest - given) : part;
      given += width;
      c.myActualWidth = width;
      if (width < LeastWidth(i, true)) pinned[size_t(i)] = changed = true;
    }
  }
  int content = 0;
  for (int i = 0; i < myColumnCount; ++i) {
    GOW_ListColumn& c = myColumns[i];
    if (c.myHidden || c.myWidthSpec >= 0) continue;
    int width = pinned[size_t(i)] ? LeastWidth(i, true) : c.myActualWidth;
    c.myActualWidth = AtLeastZero(width + c.myUserOffset);
    content += c.myActualWidth;
  }
  return content;
}

void GOW_ListBase::SetMetrics(int rowSpacing, uint32_t look, int columnSpacing, COLORREF gridColour) {
  if (look & (GOW_LIST_LOOK_FULL_WIDTH | GOW_LIST_LOOK_GRID_BELOW)) look |= GOW_LIST_LOOK_GRID;
  myContentHeight += (GetRowCount() + 1) * (rowSpacing - myRowSpacing);
  myContentWidth += (myVisibleColumnCount + 1) * (columnSpacing - myColumnSpacing);
  myRowSpacing = rowSpacing;
  myColumnSpacing = columnSpacing;
  myLook = look;
  myGridColour = gridColour;
  for (int i = 0; i < myColumnCount; ++i) myColumns[i].myActualWidth = -1;
  myColumnLayoutPending = 1;
  myContentChanged = 1;
}

bool GOW_ListBase::SetColumn(const GOW_ListColumnSpec& spec, int column) {
  if (!Column(column)) {
    DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
    return false;
  }
  SetColumnWidth(column, spec.myWidthMode, spec.myWidth);
  SetColumnAlignment(column, spec.myAlignment);
  SetColumnCompare(column, spec.myCompare, spec.myCompareData);
  if (spec.myTitle) return SetColumnTitle(column, spec.myTitle);
  return true;
}

void GOW_ListBase::SetColumnWidth(int column, int widthType, int width) {
  GOW_ListColumn* c = Column(column);
  if (!c) return;
  c->myFlags &= ~uint32_t(GOW_COLUMN_AUTO_FIT);
  switch (widthType) {
    case GOW_WIDTH_AUTO_FIT:
      c->myFlags |= GOW_COLUMN_AUTO_FIT;
      c->myWidthSpec = 0;
      OnAutoFitColumn(column);
      break;
    case GOW_WIDTH_PIXELS: c->myWidthSpec = AtLeastZero(width); break;
    default: c->myWidthSpec = -AtLeastZero(width); break;
  }
  c->myActualWidth = -1;
  myColumnLayoutPending = 1;
}

void GOW_ListBase::SetColumnMinimumWidth(int column, int width) {
  GOW_ListColumn* c = Column(column);
  if (!c || c->myMinimumWidth == AtLeastZero(width)) return;
  c->myMinimumWidth = AtLeastZero(width);
  c->myActualWidth = -1;
  myColumnLayoutPending = 1;
}

void GOW_ListBase::SetColumnAlignment(int column, int alignment) {
  GOW_ListColumn* c = Column(column);
  if (!c) return;
  c->myFlags = (c->myFlags & ~uint32_t(GOW_COLUMN_ALIGN_MASK)) | (uint32_t(alignment) & GOW_COLUMN_ALIGN_MASK);
  UpdateHeaderItem(column, false, true);
  myRedrawPending = 1;
}

void GOW_ListBase::SetColumnCompare(int column, GOW_ListCompareFn compare, void* userData) {
  GOW_ListColumn* c = Column(column);
  if (!c) return;
  c->myCompare = compare;
  c->myCompareData = userData;
  MeasureHeading(column);
  if (compare && mySortColumn < 0) {
    mySortColumn = column;
    mySortPending = 1;
  }
}

bool GOW_ListBase::SetColumnTitle(int column, const char16_t* title) {
  GOW_ListColumn* c = Column(column);
  if (!c) {
    DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
    return false;
  }
  if (!c->myTitle.Assign(title ? title : u"")) return false;
  if (!myHeaderWindow && !CreateHeader()) return false;
  UpdateHeaderItem(column, false, true);
  PositionHeader();
  MeasureHeading(column);
  return true;
}

void GOW_ListBase::ClearSortIndicator() {
  mySortColumn = -1;
  RefreshSortArrows();
}

void GOW_ListBase::SetVisibleColumns(uint32_t mask) {
  bool changed = false;
  int visible = 0;
  for (int i = 0; i < myColumnCount; ++i) {
    bool hidden = i >= 32 || !(mask & (1u << i));
    if (!hidden) ++visible;
    if (uint8_t(hidden) == myColumns[i].myHidden) continue;
    myColumns[i].myHidden = hidden;
    changed = true;
  }
  if (!changed) return;
  myVisibleColumnCount = visible;
  int index = 0;
  for (int i = 0; i < myColumnCount; ++i) {
    myColumns[i].myHeaderIndex = myColumns[i].myHidden ? -1 : index++;
    myColumns[i].myActualWidth = -1;
  }
  if (myHeaderWindow) {
    // The header's items follow the visible columns: rebuilt whole, in column order.
    CreateHeader();
  }
  myRedrawPending = 1;
  LayoutColumns(true);
}

// ---- Selection, keys, tick ----------------------------------------------------------------

void GOW_ListBase::SetSelection(bool ensureVisible, int row, bool byKey) {
  mySelectionChangePending = 1;
  mySelectedByKey = byKey ? 1 : 0;
  if (row != mySelectedRow) {
    mySelectedRow = row;
    myTicksSinceSelection = 0;
    if (!(myStyle & GOW_LIST_NO_SELECTION)) myRedrawPending = 1;
  }
  if (!ensureVisible || row < 0) return;
  int top = 0;
  int height = 0;
  GetRowExtent(row, &top, &height);
  EnsureVisible(GOW_SCROLL_VERTICAL, top, top + height);
}

bool GOW_ListBase::OnKey(const GOW_KeyEvent& event) {
  if (myStyle & GOW_STYLE_NO_SCROLL) return false;
  if (myStyle & GOW_LIST_NO_SELECTION) return GOW_ScrollableComponent::OnKey(event);
  const int rows = GetRowCount();
  if (mySelectedRow < 0) {
    if (rows <= 0) return GOW_ScrollableComponent::OnKey(event);
    // Any key on a list with rows and nothing selected selects the first row.
    if (event.myDown) SetSelection(true, 0, true);
    return true;
  }
  if (!IsStepKey(event.myVk)) return GOW_ScrollableComponent::OnKey(event);
  if (event.myDown) SetSelection(true, StepTarget(event.myVk, mySelectedRow, rows, kPageRows), true);
  return true;
}

bool GOW_ListBase::IsStepKey(int vk) {
  return vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT || vk == VK_HOME || vk == VK_END;
}

int GOW_ListBase::StepTarget(int vk, int current, int count, int page) {
  int row = current;
  switch (vk) {
    case VK_UP: row -= 1; break;
    case VK_DOWN: row += 1; break;
    case VK_PRIOR: row -= page; break;
    case VK_NEXT: row += page; break;
    case VK_HOME: row = 0; break;
    case VK_END: row = count - 1; break;
    default: break;
  }
  if (row >= count) row = count - 1;
  return row < 0 ? 0 : row;
}

void GOW_ListBase::ApplyContentChange() {
  myRedrawPending = 1;
  if (!UpdateScrollBars()) OnScrolled(GOW_SCROLLED_VIEWPORT);
}

void GOW_ListBase::Tick() {
  mySelectionChanged = mySelectionChangePending;
  mySelectionChangePending = 0;
  ++myTicksSinceSelection;
  if (myDividerLayoutPending) ApplyDividerLayout();
  if (myColumnLayoutPending) LayoutColumns(true);
  if (mySortPending && myVisible) {
    if (mySortColumn >= 0) {
      RefreshSortArrows();
      SortRows(mySortColumn, mySortAscending != 0);
      if (mySelectedRow >= 0) {
        int top = 0;
        int height = 0;
        GetRowExtent(mySelectedRow, &top, &height);
        EnsureVisible(GOW_SCROLL_VERTICAL, top, top + height);
      }
      myContentChanged = 1;
    }
    mySortPending = 0;
  }
  if (myContentChanged) ApplyContentChange();
  if (myRedrawPending) Invalidate();
}

void GOW_ListBase::Show(bool visible) {
  GOW_ScrollableComponent::Show(visible);
  if (visible && myLayoutCount == 0) LayoutColumns(true);
}

void GOW_ListBase::ScrollTo(int bar, int position) {
  if (myContentChanged) ApplyContentChange();
  GOW_ScrollableComponent::ScrollTo(bar, position);
}

void GOW_ListBase::OnScrolled(uint32_t what) {
  myContentChanged = 0;
  PositionHeader();
  GOW_ScrollableComponent::OnScrolled(what);
}

void GOW_ListBase::UpdatePosition() {
  myLaidOutByCallback = 0;
  GOW_ScrollableComponent::UpdatePosition();
  if (!myLaidOutByCallback) LayoutColumns(true);
}

void GOW_ListBase::Invalidate() {
  myRedrawPending = 0;
  GOW_ScrollableComponent::Invalidate();
}

void GOW_ListBase::ClearRows() {
  myTicksSinceSelection = mySelectedRow < 0 ? 2 : 0;
  mySelectedRow = -1;
  myHotRow = -1;
  for (int i = 0; i < myColumnCount; ++i) {
    if (myColumns[i].myFlags & GOW_COLUMN_AUTO_FIT) myColumns[i].myWidthSpec = 0;
  }
  myRedrawPending = 1;
  myContentHeight = myRowSpacing;
  myContentWidth = 0;
  UpdateScrollBars();
  LayoutColumns(true);
}

void GOW_ListBase::SortRows(int, bool) { DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED); }

void GOW_ListBase::OnHeaderClick(int column) {
  GOW_ListColumn* c = Column(column);
  if (!c || !c->myCompare) return;
  // The sort column flips its direction; another column starts ascending.
  if (column == mySortColumn) {
    mySortAscending = !mySortAscending;
  } else {
    mySortColumn = column;
    mySortAscending = 1;
  }
  mySortPending = 1;
}

LRESULT GOW_ListBase::OnNotify(NMHDR* header) {
  if (header && myHeaderWindow && header->hwndFrom == myHeaderWindow) return OnHeaderNotify(header);
  return -1;
}

// ---- Geometry ------------------------------------------------------------------------------------

int GOW_ListBase::ClientEdgeX() const { return (myStyle & GOW_STYLE_CLIENT_EDGE) ? GetSystemMetrics(SM_CXEDGE) : 0; }

int GOW_ListBase::ClientEdgeY() const { return (myStyle & GOW_STYLE_CLIENT_EDGE) ? GetSystemMetrics(SM_CYEDGE) : 0; }

int GOW_ListBase::ColumnLeft(int column) const {
  int left = myColumnSpacing;
  for (int i = 0; i < myColumnCount; ++i) {
    if (myColumns[i].myHidden) continue;
    if (i == column) return left;
    left += AtLeastZero(myColumns[i].myActualWidth) + myColumnSpacing;
  }
  return 0;
}

int GOW_ListBase::ColumnAtX(int clientX) const {
  int x = clientX + myScrollX;
  int left = myColumnSpacing;
  for (int i = 0; i < myColumnCount; ++i) {
    if (myColumns[i].myHidden) continue;
    int right = left + AtLeastZero(myColumns[i].myActualWidth);
    // Half of each gap belongs to the column on either side of it.
    if (x >= left - myColumnSpacing / 2 && x < right + (myColumnSpacing + 1) / 2) return i;
    left = right + myColumnSpacing;
  }
  return -1;
}

void GOW_ListBase::GetCellRect(int row, int column, int* left, int* top, int* right, int* bottom, bool withSpacing) {
  *left = *top = *right = *bottom = 0;
  GOW_ListColumn* c = Column(column);
  if (!c || c->myHidden) return;
  int extentTop = 0;
  int extentHeight = 0;
  GetRowExtent(row, &extentTop, &extentHeight);
  if (!withSpacing) {
    extentTop += myRowSpacing / 2;
    extentHeight -= myRowSpacing;
  }
  *top = myHeaderHeight + ClientEdgeY() + extentTop - myScrollY;
  *bottom = *top + extentHeight;
  int x = ClientEdgeX() + ColumnLeft(column) - myScrollX;
  int width = AtLeastZero(c->myActualWidth);
  if (!withSpacing) {
    *left = x;
    *right = x + width;
    return;
  }
  *left = x - (IsFirstVisible(column) ? myColumnSpacing : myColumnSpacing / 2);
  *right = x + width + (IsLastVisible(column) ? myColumnSpacing : (myColumnSpacing + 1) / 2);
}

int GOW_ListBase::FirstRowBelow(int contentY) {
  int low = 0;
  int high = GetRowCount();
  while (low < high) {
    int middle = low + (high - low) / 2;
    int top = 0;
    int height = 0;
    GetRowExtent(middle, &top, &height);
    if (top + height <= contentY) low = middle + 1;
    else high = middle;
  }
  return low;
}

// ---- Painting -----------------------------------------------------------------------------------

void GOW_ListBase::PaintRowBackgrounds(HDC dc, int firstRow, int lastRow, int gridStep) {
  const int originY = myHeaderHeight - myScrollY;  // content y to client y
  const int viewBottom = myHeaderHeight + myViewportHeight;
  // Rows span the row paint width, or the whole content while it scrolls sideways.
  const int rowRight = (myContentWidth > myViewportWidth ? myContentWidth : myRowPaintWidth) - myScrollX;
  const int rowLeft = myColumnSpacing / 2 - myScrollX;
  int rowsBottom = originY;  // client y below the last painted row
  if (lastRow >= firstRow && lastRow >= 0) {
    int top = 0;
    int height = 0;
    GetRowExtent(lastRow, &top, &height);
    rowsBottom = originY + top + height - myRowSpacing / 2;
  }

  if (myLook & GOW_LIST_LOOK_GRID) {
    HBRUSH grid = CreateSolidBrush(myGridColour);
    for (int row = firstRow; row >= 0 && row <= lastRow; ++row) {
      int top = 0;
      int height = 0;
      GetRowExtent(row, &top, &height);
      RECT band{-myScrollX, originY + top - myRowSpacing / 2, rowRight, originY + top - myRowSpacing / 2 + myRowSpacing};
      FillRect(dc, &band, grid);
    }
    int columnsBottom = rowsBottom;
    if ((myLook & GOW_LIST_LOOK_GRID_BELOW) && gridStep > 0) {
      // Below the last row the bands go on in steps of one row to the viewport's bottom.
      for (int y = rowsBottom; y < viewBottom; y += gridStep) {
        RECT band{-myScrollX, y, rowRight, y + myRowSpacing};
        FillRect(dc, &band, grid);
      }
      columnsBottom = viewBottom;
    }
    int x = -myScrollX;
    for (int i = 0; i < myColumnCount; ++i) {
      if (myColumns[i].myHidden) continue;
      RECT gap{x, myHeaderHeight, x + myColumnSpacing, columnsBottom};
      FillRect(dc, &gap, grid);
      x += myColumnSpacing + AtLeastZero(myColumns[i].myActualWidth);
    }
    RECT last{x, myHeaderHeight, x + myColumnSpacing, columnsBottom};
    FillRect(dc, &last, grid);
    DeleteObject(grid);
  }

  const bool hotTracking = !(myStyle & GOW_LIST_NO_HOT_TRACKING);
  const bool selection = !(myStyle & GOW_LIST_NO_SELECTION);
  const GOW_DialogThemes* themes = myDialog ? &myDialog->myThemes : nullptr;
  auto paintRow = [&](int row, uint32_t state) {
    if (row < firstRow || row > lastRow || row < 0) return;
    int top = 0;
    int height = 0;
    GetRowExtent(row, &top, &height);
    DrawThemedElement(height, originY + top, rowLeft, dc, themes, GOW_ELEMENT_LIST_ITEM, state, rowRight - rowLeft, myWindow);
  };
  if (myHotRow >= 0 && myEnabled && hotTracking) {
    bool alsoSelected = selection && myHotRow == mySelectedRow;
    paintRow(myHotRow, alsoSelected ? GOW_ELEMENT_HOT | GOW_ELEMENT_PRESSED : GOW_ELEMENT_HOT);
  }
  if (selection && mySelectedRow >= 0 && !(hotTracking && mySelectedRow == myHotRow && myEnabled)) {
    bool focused = myVisible && myEnabled && gGuiSystem && myDialog && gGuiSystem->myActiveDialog == myDialog &&
                   myDialog->myFocusedComponent == this;
    bool active = (myStyle & GOW_LIST_ALWAYS_ACTIVE) || focused;
    paintRow(mySelectedRow, active ? GOW_ELEMENT_PRESSED : GOW_ELEMENT_DISABLED);
  }
}

// ---- Divider drags ----------------------------------------------------------------------------

void GOW_ListBase::ApplyDividerLayout() {
  myDividerLayoutPending = 0;
  if (!gGuiSystem) return;
  GOW_ListColumn* c = Column(gGuiSystem->myHeaderDragColumn);
  int dragged = gGuiSystem->myHeaderDragWidth;
  if (!c || c->myHidden || dragged < 0) return;
  // The header item's width holds the spacing shares; the column's own width does not. The
  // difference stays as a fixed offset through every later resize.
  int wanted = dragged - HeaderExtra(gGuiSystem->myHeaderDragColumn);
  c->myUserOffset += wanted - AtLeastZero(c->myActualWidth);
  LayoutColumns(true);
  myRedrawPending = 1;
}
