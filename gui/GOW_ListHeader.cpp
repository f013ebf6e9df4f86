// GOW_ListHeader: the list's column header control: created with the first title, one item
// per visible column, sort arrows, placement over the scrolled columns, and divider drags.
#include "gui/GOW_ListBase.h"

#include "core/DYX_Error.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Header.h"
#include "platform/PLT_Window.h"

namespace {

// Keeps a native header control in step with the list's columns, in both directions. CreateHeader
// fills it from the column records, UpdateHeaderItem and RefreshSortArrows push later widths,
// titles and arrows, and PositionHeader lines it up with the scrolled content. Clicks and drags
// come back through OnHeaderNotify, which turns an item index into a column; a drag is only
// recorded in gGuiSystem and flagged in myDividerLayoutPending. Hidden columns have no item, so
// myHeaderIndex must be current before items are inserted or updated.
int HeaderFormat(const GOW_ListColumn& column, bool sorted, bool ascending) {
  int format = HDF_STRING;
  switch (int(column.myFlags & GOW_COLUMN_ALIGN_MASK)) {
    case GOW_ALIGN_CENTER: format |= HDF_CENTER; break;
    case GOW_ALIGN_RIGHT: format |= HDF_RIGHT; break;
    default: format |= HDF_LEFT; break;
  }
  if (sorted && gGuiSystem && gGuiSystem->myXpSortArrows) format |= ascending ? HDF_SORTUP : HDF_SORTDOWN;
  return format;
}

}  // namespace

// Can be called again: an existing window is kept and only its items are rebuilt. If an insertion
// fails, the window and the items added so far stay.
bool GOW_ListBase::CreateHeader() {
  if (!myWindow || !gGuiSystem) {
    DYX_ReportError(GOW_ERR_CONTROL_CALL);
    return false;
  }
  if (!myHeaderWindow) {
    DWORD style = WS_CHILD | WS_VISIBLE | HDS_BUTTONS;
    // Where this style is not set, OnHeaderNotify still refuses the drags by testing the same list
    // bit.
    if ((myStyle & GOW_LIST_FIXED_COLUMNS) && gGuiSystem->myIsVista) style |= HDS_NOSIZING;
    // The height of 20 is provisional; PositionHeader asks the control for its real place.
    myHeaderWindow = CreateWindowEx(0, WC_HEADER, nullptr, style, 0, 0, myViewportWidth, 20, myWindow, nullptr,
                                    GOW_System::ourInstance, nullptr);
    if (!myHeaderWindow) {
      DYX_ReportError(GOW_ERR_CONTROL_CALL);
      return false;
    }
    SetWindowLongPtr(myHeaderWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The font goes in before the item height is read below, because that height depends on it.
    if (gGuiSystem->myDefaultFont) {
      SendMessage(myHeaderWindow, WM_SETFONT, reinterpret_cast<WPARAM>(gGuiSystem->myDefaultFont->myFont), FALSE);
    }
  }
  // One item per visible column, in column order (rebuilt whole when columns hide or show).
  while (SendMessage(myHeaderWindow, HDM_GETITEMCOUNT, 0, 0) > 0) SendMessage(myHeaderWindow, HDM_DELETEITEM, 0, 0);
  for (int i = 0; i < myColumnCount; ++i) {
    GOW_ListColumn& c = myColumns[i];
    if (c.myHidden) continue;
    HDITEM item;
    item.mask = HDI_WIDTH | HDI_TEXT | HDI_FORMAT;
    // A width of -1 (not laid out yet) counts as 0, so such an item starts with just its spacing
    // share.
    item.cxy = (c.myActualWidth > 0 ? c.myActualWidth : 0) + HeaderExtra(i);
    item.pszText = const_cast<char16_t*>(c.myTitle.Str());
    item.fmt = HeaderFormat(c, i == mySortColumn, mySortAscending != 0);
    if (SendMessage(myHeaderWindow, HDM_INSERTITEM, WPARAM(c.myHeaderIndex), reinterpret_cast<LPARAM>(&item)) < 0) {
      DYX_ReportError(GOW_ERR_CONTROL_CALL);
      return false;
    }
  }
  RECT first;
  int height = 0;
  // With no visible column there is no item 0: the height stays 0 and the header's border is given
  // up.
  if (SendMessage(myHeaderWindow, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&first))) height = first.bottom - first.top;
  if (height != myHeaderHeight) {
    myHeaderHeight = height;
    SetBorders(myHeaderHeight, 0);
    UpdateScrollBars();
  }
  PositionHeader();
  return true;
}

void GOW_ListBase::UpdateHeaderItem(int column, bool width, bool text) {
  GOW_ListColumn* c = Column(column);
  if (!myHeaderWindow || !c || c->myHidden) return;
  HDITEM item;
  if (width) {
    item.mask |= HDI_WIDTH;
    item.cxy = (c->myActualWidth > 0 ? c->myActualWidth : 0) + HeaderExtra(column);
  }
  if (text) {
    item.mask |= HDI_TEXT | HDI_FORMAT;
    item.pszText = const_cast<char16_t*>(c->myTitle.Str());
    item.fmt = HeaderFormat(*c, column == mySortColumn, mySortAscending != 0);
  }
  SendMessage(myHeaderWindow, HDM_SETITEM, WPARAM(c->myHeaderIndex), reinterpret_cast<LPARAM>(&item));
}

void GOW_ListBase::MeasureHeading(int column) {
  GOW_ListColumn* c = Column(column);
  if (!c || !myHeaderWindow) return;
  // A sortable column keeps room for the arrow even while another column sorts: clicking
  // it must not make its title give way.
  bool arrow = c->myCompare && gGuiSystem && gGuiSystem->myXpSortArrows;
  int width = c->myTitle.Str()[0] ? PLT_HeaderItemLeastWidth(myHeaderWindow, c->myTitle.Str(), arrow) : 0;
  // An unchanged width stops here, so setting the same title again costs no column layout.
  if (width == c->myHeadingWidth) return;
  c->myHeadingWidth = width;
  c->myActualWidth = -1;
  myColumnLayoutPending = 1;
}

int GOW_ListBase::LeastWidth(int column, bool withMinimum) const {
  const GOW_ListColumn& c = myColumns[column];
  // The heading width covers the whole header item, spacing share included, so that share comes
  // off: heading 60 with an extra of 3 needs a column of 57. A minimum of 80 would then win, one
  // of 40 would not.
  int heading = c.myHeadingWidth > 0 ? c.myHeadingWidth - HeaderExtra(column) : 0;
  int minimum = withMinimum ? c.myMinimumWidth : 0;
  return heading > minimum ? heading : minimum;
}

// With a client 300 wide scrolled by 40, the header sits at -40 and is 340 wide, so its right edge
// still meets 300.
void GOW_ListBase::PositionHeader() {
  if (!myHeaderWindow || !myWindow) return;
  RECT client;
  GetClientRect(myWindow, &client);
  WINDOWPOS place;
  HDLAYOUT layout;
  layout.prc = &client;
  layout.pwpos = &place;
  if (!SendMessage(myHeaderWindow, HDM_LAYOUT, 0, reinterpret_cast<LPARAM>(&layout))) return;
  // The header scrolls with the columns: shifted left by the scroll position, wider by it.
  SetWindowPos(myHeaderWindow, place.hwndInsertAfter, place.x - myScrollX, place.y, place.cx + myScrollX, place.cy,
               place.flags | SWP_NOACTIVATE | SWP_NOZORDER);
}

// Rewrites each visible item, since the arrow must also leave the column that sorted before.
void GOW_ListBase::RefreshSortArrows() {
  if (!myHeaderWindow) return;
  for (int i = 0; i < myColumnCount; ++i) {
    if (myColumns[i].myHidden) {
      if (i == mySortColumn) DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      continue;
    }
    UpdateHeaderItem(i, false, true);
  }
}

LRESULT GOW_ListBase::OnHeaderNotify(NMHDR* header) {
  auto* notice = reinterpret_cast<NMHEADER*>(header);
  // Stays -1 when no visible column owns the item; each case below handles that itself.
  int column = -1;
  for (int i = 0; i < myColumnCount; ++i) {
    if (!myColumns[i].myHidden && myColumns[i].myHeaderIndex == notice->iItem) column = i;
  }
  const bool fixed = (myStyle & GOW_LIST_FIXED_COLUMNS) != 0;
  switch (header->code) {
    case HDN_ITEMCLICK:
      if (column < 0) {
        DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
        return 0;
      }
      OnHeaderClick(column);
      return 0;
    case HDN_BEGINTRACK:
      // TRUE keeps the drag from starting.
      if (fixed || column < 0 || (myColumns[column].myFlags & GOW_COLUMN_NO_RESIZE)) return TRUE;
      if (gGuiSystem) {
        gGuiSystem->myHeaderDragList = this;
        gGuiSystem->myHeaderDragWidth = -1;  // none reported yet
      }
      return FALSE;
    case HDN_ITEMCHANGING:
    case HDN_TRACK: {
      if (fixed) return TRUE;
      // Changes that carry no width, such as a new title, pass through untouched.
      if (column < 0 || !gGuiSystem || !notice->pitem || !(notice->pitem->mask & HDI_WIDTH)) return FALSE;
      gGuiSystem->myHeaderDragColumn = column;
      gGuiSystem->myHeaderDragWidth = notice->pitem->cxy;
      // Set before the idle callback runs, so that a tick inside it already finds the layout
      // pending.
      myDividerLayoutPending = 1;
      // The program keeps ticking through the drag, so the list relays out and repaints
      // under the pointer; the header then shows the list's own layout.
      if (!gGuiSystem->myIdleCallback) return FALSE;
      // A callback that returns false makes the header refuse the new width.
      if (!gGuiSystem->myIdleCallback()) return TRUE;
      UpdateHeaderItem(column, true, false);
      return FALSE;
    }
    case HDN_ENDTRACK:
      if (gGuiSystem) {
        // Without a width in this notice, the last one tracked stands, or -1 if none was reported.
        if (column >= 0 && notice->pitem && (notice->pitem->mask & HDI_WIDTH)) {
          gGuiSystem->myHeaderDragColumn = column;
          gGuiSystem->myHeaderDragWidth = notice->pitem->cxy;
        }
        // Only the list is cleared; the column and width remain for the layout requested below.
        gGuiSystem->myHeaderDragList = nullptr;
      }
      myDividerLayoutPending = 1;
      return 0;
    default:
      return -1;
  }
}
