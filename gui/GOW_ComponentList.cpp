// GOW_ComponentList: rows of child components: adding, placing them by column alignment,
// hiding rows out of view, hit testing, sorting, and walking the components for the Tab
// order, enabling and ticking.
#include "gui/GOW_ComponentList.h"

#include <algorithm>
#include <new>
#include <vector>

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

// Below the last row, the grid goes on in steps of one assumed row of this height.
constexpr int kGridRowHeight = 22;

}  // namespace

GOW_ComponentList::GOW_ComponentList() : GOW_ListBase(GOW_KIND_COMPONENT_LIST) {}

GOW_ComponentList::~GOW_ComponentList() {
  // The rows leave the list before their components go, so that the components' own
  // clean-up (RemoveChild) finds none of them.
  DYX_GrowingArray<GOW_ComponentListRow*, 8> rows(static_cast<DYX_GrowingArray<GOW_ComponentListRow*, 8>&&>(myRows));
  for (GOW_ComponentListRow* row : rows) FreeRow(row, true);
}

GOW_ComponentList* GOW_ComponentList::Create(GOW_Core* parent, int columnCount, int y, int height, uint32_t style) {
  auto* list = new (std::nothrow) GOW_ComponentList();
  if (!list) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!list->InitWindow(parent, columnCount, 0, y, 0, height, style)) {
    delete list;
    return nullptr;
  }
  return list;
}

void GOW_ComponentList::FreeRow(GOW_ComponentListRow* row, bool deleteComponents) {
  if (!row) return;
  if (deleteComponents) {
    for (int c = 0; c < myColumnCount; ++c) {
      GOW_Component* component = row->myCells[c].myComponent;
      row->myCells[c].myComponent = nullptr;
      // The component's clean-up calls RemoveChild, which finds it no more.
      delete component;
    }
  }
  delete[] row->myCells;
  delete row;
}

bool GOW_ComponentList::AddRow(GOW_Component* const* components, int count) {
  auto* row = new (std::nothrow) GOW_ComponentListRow();
  GOW_ComponentListCell* cells = row ? new (std::nothrow) GOW_ComponentListCell[size_t(myColumnCount)] : nullptr;
  if (!cells) {
    delete row;
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  row->myCells = cells;
  for (int c = 0; c < myColumnCount && c < count; ++c) {
    GOW_Component* component = components[c];
    if (!component) continue;
    cells[c].myComponent = component;
    cells[c].myLeftOffset = component->myLeft;
    cells[c].myWidth = component->myWidth;
    if (component->myHeight > row->myHeight) row->myHeight = component->myHeight;
    GOW_ListColumn& column = myColumns[c];
    int wanted = component->myLeft + component->myWidth;
    if ((column.myFlags & GOW_COLUMN_AUTO_FIT) && wanted > column.myWidthSpec) {
      column.myWidthSpec = wanted;
      LayoutColumns(true);
    }
    // The list places the component from now on.
    component->myRightAnchor = GOW_Anchor{};
    component->myBottomAnchor = GOW_Anchor{};
  }
  row->myTop = myContentHeight;
  if (!myRows.Append(row)) {
    FreeRow(row, false);
    return false;
  }
  myContentHeight += myRowSpacing + row->myHeight;
  // A row its owner does not show yet waits for PlaceComponents.
  if (!myBandSet || (myVisible && InView(row))) {
    const int top = myHeaderHeight + row->myTop - myScrollY;
    for (int c = 0; c < myColumnCount; ++c) {
      if (!cells[c].myComponent) continue;
      PlaceCell(cells[c], c, top, row->myHeight);
      cells[c].myComponent->Show(true);
    }
  }
  mySortPending = 1;
  myContentChanged = 1;
  return true;
}

void GOW_ComponentList::RemoveChild(GOW_Component* child) {
  // A component deleted by its owner leaves its cell empty.
  for (GOW_ComponentListRow* row : myRows) {
    for (int c = 0; c < myColumnCount; ++c) {
      if (row->myCells[c].myComponent == child) row->myCells[c].myComponent = nullptr;
    }
  }
}

void GOW_ComponentList::GetRowExtent(int row, int* top, int* height) {
  if (row < 0 || row >= myRows.Count()) {
    *top = 0;
    *height = 0;
    return;
  }
  const GOW_ComponentListRow* r = myRows[row];
  int bandTop = r->myTop - myRowSpacing / 2;
  *top = bandTop > 0 ? bandTop : r->myTop;
  *height = r->myHeight + myRowSpacing;
}

void GOW_ComponentList::RecomputeTops() {
  int top = myRowSpacing;
  for (GOW_ComponentListRow* row : myRows) {
    row->myTop = top;
    top += row->myHeight + myRowSpacing;
  }
  myContentHeight = top;
}

// ---- Placement --------------------------------------------------------------------------------

void GOW_ComponentList::PlaceCell(const GOW_ComponentListCell& cell, int column, int top, int height) {
  GOW_Component* component = cell.myComponent;
  const GOW_ListColumn& c = myColumns[column];
  if (c.myHidden) {
    component->Show(false);
    return;
  }
  const int columnLeft = ColumnLeft(column) - myScrollX;
  const int columnRight = columnLeft + (c.myActualWidth > 0 ? c.myActualWidth : 0);
  int left = columnLeft + cell.myLeftOffset;
  int right = columnRight;
  switch (int(c.myFlags & GOW_COLUMN_ALIGN_MASK)) {
    case 1: right = left + cell.myWidth; break;
    case GOW_ALIGN_CENTER:
      left = columnLeft + (columnRight - columnLeft - cell.myWidth) / 2;
      right = left + cell.myWidth;
      break;
    case GOW_ALIGN_RIGHT:
      right = columnRight - cell.myLeftOffset;
      left = right - cell.myWidth;
      break;
    default: break;
  }
  // Always within the column.
  if (left < columnLeft) left = columnLeft;
  if (right > columnRight) right = columnRight;
  component->myLeft = left;
  component->myTop = top;
  component->myRight = right;
  component->myBottom = top + height;
  component->UpdatePosition();
}

bool GOW_ComponentList::InView(const GOW_ComponentListRow* row) const {
  int viewTop = myScrollY;
  int viewBottom = myScrollY + myViewportHeight;
  if (myBandSet) {
    if (myBandTop > viewTop) viewTop = myBandTop;
    if (myBandBottom < viewBottom) viewBottom = myBandBottom;
  }
  return row->myTop + row->myHeight > viewTop && row->myTop < viewBottom;
}

void GOW_ComponentList::SetShownBand(int top, int bottom) {
  if (myBandSet && top == myBandTop && bottom == myBandBottom) return;
  myBandSet = 1;
  myBandTop = top;
  myBandBottom = bottom;
  if (myVisible) PlaceComponents();
}

void GOW_ComponentList::PlaceComponents() {
  // A hidden list that its owner places shows nothing and makes no windows.
  if (myPlacing || (myBandSet && !myVisible)) return;
  myPlacing = 1;
  myPlacedLayout = myLayoutCount;
  GOW_RedrawFreeze freeze(myDialog, myWindow);
  for (GOW_ComponentListRow* row : myRows) {
    bool inView = InView(row);
    const int top = myHeaderHeight + row->myTop - myScrollY;
    for (int c = 0; c < myColumnCount; ++c) {
      const GOW_ComponentListCell& cell = row->myCells[c];
      if (!cell.myComponent) continue;
      if (!inView) {
        cell.myComponent->Show(false);
        continue;
      }
      PlaceCell(cell, c, top, row->myHeight);
      if (!myColumns[c].myHidden) cell.myComponent->Show(true);
    }
  }
  myPlacing = 0;
}

void GOW_ComponentList::Show(bool visible) {
  GOW_ListBase::Show(visible);
  if (visible) PlaceComponents();
}

void GOW_ComponentList::OnScrolled(uint32_t what) {
  GOW_ListBase::OnScrolled(what);
  PlaceComponents();
}

void GOW_ComponentList::Tick() {
  GOW_ListBase::Tick();
  if (myPlacedLayout != myLayoutCount) PlaceComponents();
  // The bounds are read again at every step: a component's tick may change the rows.
  for (int32_t i = 0; i < myRows.Count(); ++i) {
    for (int c = 0; c < myColumnCount && i < myRows.Count(); ++c) {
      if (GOW_Component* component = myRows[i]->myCells[c].myComponent) component->Tick();
    }
  }
}

// ---- Children: collecting, Tab order, enabling ---------------------------------------------

bool GOW_ComponentList::CollectChildren(GOW_ComponentArray& out, uint32_t flags) {
  for (GOW_ComponentListRow* row : myRows) {
    for (int c = 0; c < myColumnCount; ++c) {
      GOW_Component* child = row->myCells[c].myComponent;
      if (!child) continue;
      if (!child->myVisible && !(flags & GOW_COLLECT_HIDDEN)) continue;
      if (!child->myEnabled && !(flags & GOW_COLLECT_DISABLED)) continue;
      if (!out.Append(child)) return false;
      if ((flags & GOW_COLLECT_RECURSIVE) && !child->CollectChildren(out, flags)) return false;
    }
  }
  return true;
}

GOW_Component* GOW_ComponentList::NextTabStop(GOW_Component* after) {
  if (!after) return this;
  // The components in row order; `after` not among them (the list itself) starts at the first.
  bool passed = true;
  for (GOW_ComponentListRow* row : myRows) {
    for (int c = 0; c < myColumnCount; ++c) {
      if (row->myCells[c].myComponent == after) passed = false;
    }
  }
  for (int32_t r = 0; r < myRows.Count(); ++r) {
    GOW_ComponentListRow* row = myRows[r];
    for (int c = 0; c < myColumnCount && r < myRows.Count(); ++c) {
      GOW_Component* child = row->myCells[c].myComponent;
      if (!child) continue;
      if (!passed) {
        passed = child == after;
        continue;
      }
      // A row its owner has not scrolled into view yet comes into view for the focus (and
      // gets its windows then); labels take no focus and stay where they are.
      if (!child->myVisible && myBandSet && myRevealRow && child->myKind != GOW_KIND_LABEL && child->myEnabled &&
          !myColumns[c].myHidden && !InView(row)) {
        myRevealRow(this, r, myRevealData);
      }
      if (child->myVisible) return child->NextTabStop(nullptr);
    }
  }
  return myParent ? myParent->NextTabStop(this) : nullptr;
}

void GOW_ComponentList::Enable(bool enabled) {
  GOW_ListBase::Enable(enabled);
  for (GOW_ComponentListRow* row : myRows) {
    for (int c = 0; c < myColumnCount; ++c) {
      GOW_Component* child = row->myCells[c].myComponent;
      if (child && !child->myAlwaysEnabled) child->Enable(enabled);
    }
  }
}

// ---- Rows: clearing, sorting, hit testing ------------------------------------------------------

void GOW_ComponentList::ClearRows() {
  DYX_GrowingArray<GOW_ComponentListRow*, 8> rows(static_cast<DYX_GrowingArray<GOW_ComponentListRow*, 8>&&>(myRows));
  for (GOW_ComponentListRow* row : rows) FreeRow(row, true);
  GOW_ListBase::ClearRows();
}

void GOW_ComponentList::SortRows(int column, bool ascending) {
  GOW_ListColumn* c = Column(column);
  if (myRows.Count() < 2 || !c || !c->myCompare) return;
  GOW_ComponentListRow* selected = mySelectedRow >= 0 ? myRows[mySelectedRow] : nullptr;
  try {
    std::vector<GOW_ComponentListRow*> rows(myRows.begin(), myRows.end());
    GOW_ListCompareFn compare = c->myCompare;
    void* data = c->myCompareData;
    // A merge sort stays within the rows whatever the callback answers.
    std::stable_sort(rows.begin(), rows.end(), [=](const GOW_ComponentListRow* a, const GOW_ComponentListRow* b) {
      return ascending ? compare(a, b, data) < 0 : compare(b, a, data) < 0;
    });
    for (int32_t i = 0; i < myRows.Count(); ++i) myRows[i] = rows[size_t(i)];
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return;
  }
  for (int32_t i = 0; i < myRows.Count(); ++i) {
    if (myRows[i] == selected) mySelectedRow = i;
  }
  myHotRow = -1;
  RecomputeTops();
  PlaceComponents();
  myRedrawPending = 1;
}

int GOW_ComponentList::RowAt(int x, int y) {
  const int contentY = y - myHeaderHeight + myScrollY;
  for (int32_t i = 0; i < myRows.Count(); ++i) {
    int top = 0;
    int height = 0;
    GetRowExtent(i, &top, &height);
    if (contentY < top || contentY >= top + height) continue;
    for (int c = 0; c < myColumnCount; ++c) {
      const GOW_Component* component = myRows[i]->myCells[c].myComponent;
      if (component && component->myVisible && x >= component->myLeft && x < component->myRight &&
          y >= component->myTop && y < component->myBottom) {
        return i;
      }
    }
    return -1;
  }
  return -1;
}

void GOW_ComponentList::OnMouse(int x, int y, int type, uint32_t state) {
  switch (type) {
    case GOW_MOUSE_MOVE: {
      int row = RowAt(x, y);
      if (row != myHotRow) {
        myHotRow = row;
        if (!(myStyle & GOW_LIST_NO_HOT_TRACKING)) myRedrawPending = 1;
      }
      break;
    }
    case GOW_MOUSE_LEAVE:
      if (myHotRow >= 0) {
        myHotRow = -1;
        if (!(myStyle & GOW_LIST_NO_HOT_TRACKING)) myRedrawPending = 1;
      }
      break;
    case GOW_MOUSE_LEFT_DOWN: {
      int row = RowAt(x, y);
      if (row >= 0) SetSelection(false, row, false);
      break;
    }
    default: GOW_ListBase::OnMouse(x, y, type, state); break;
  }
}

void GOW_ComponentList::Paint(HDC dc, const RECT*) {
  int first = FirstRowBelow(myScrollY);
  int last = first - 1;
  for (int32_t i = first; i < myRows.Count(); ++i) {
    if (myRows[i]->myTop - myRowSpacing / 2 >= myScrollY + myViewportHeight) break;
    last = i;
  }
  PaintRowBackgrounds(dc, first, last, myRowSpacing + kGridRowHeight);
}
