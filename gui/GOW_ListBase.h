// GOW_ListBase: the toolkit's custom-drawn multi-column list: columns of pixel, percent or
// auto-fit width, an optional header with sort arrows and draggable dividers, a selected
// and a hot row, grid lines, keys and deferred sorting. Subclasses hold the rows.
#pragma once

#include <cstdint>

#include "core/DYX_String.h"
#include "gui/GOW_ScrollableComponent.h"

// How rows and gaps are painted. 0x2 and 0x4 imply 0x1.
enum ListLookType : uint32_t {
  GOW_LIST_LOOK_GRID = 0x1,        // the spacing between rows and columns has the grid colour
  GOW_LIST_LOOK_FULL_WIDTH = 0x2,  // rows span the whole viewport (else the content when narrower)
  GOW_LIST_LOOK_GRID_BELOW = 0x4,  // the grid continues below the last row
};

// List bits of myStyle.
enum ListStyleType : uint32_t {
  GOW_LIST_NO_SELECTION = 0x10000,   // not drawn; keys only scroll
  GOW_LIST_NO_HOT_TRACKING = 0x20000,
  GOW_LIST_FIXED_COLUMNS = 0x40000,  // no divider dragging, every column no-resize
  GOW_LIST_ALWAYS_ACTIVE = 0x80000,  // the selection is always drawn as active
};

enum ColumnWidthType : int {
  GOW_WIDTH_AUTO_FIT = 0,
  GOW_WIDTH_PIXELS = 1,
  GOW_WIDTH_PERCENT = 2,
};

// Column alignment codes (0 and 1 are both left).
enum ColumnAlignType : int {
  GOW_ALIGN_LEFT = 0,
  GOW_ALIGN_CENTER = 2,
  GOW_ALIGN_RIGHT = 3,
};

enum ListColumnFlagType : uint32_t {
  GOW_COLUMN_ALIGN_MASK = 0x3,
  GOW_COLUMN_AUTO_FIT = 0x10,
  GOW_COLUMN_NO_RESIZE = 0x20,
};

// Compares two rows of a list (the subclass's row records): negative, 0 or positive.
using GOW_ListCompareFn = int (*)(const void* rowA, const void* rowB, void* userData);

struct GOW_ListColumn {
  int myWidthSpec = 0;       //: > 0 pixels, < 0 minus a percentage, auto-fit: the widest cell (0 empty)
  int myActualWidth = -1;    //: -1 while it must be recomputed
  int myUserOffset = 0;      //: the user's divider drags, added to the computed width
  int myMinimumWidth = 0;    //: a percent or fitting column's least width: its text fits, the list scrolls sideways
  int myHeadingWidth = 0;    //: the header item's least width: its title whole, a sort arrow beside it when sortable
  uint32_t myFlags = 0;      //: ListColumnFlagType
  GOW_ListCompareFn myCompare = nullptr;  //: none: the column cannot be sorted
  void* myCompareData = nullptr;
  DYX_String myTitle;
  int myHeaderIndex = -1;    //: -1 while hidden
  uint8_t myHidden = 0;
};

struct GOW_ListColumnSpec {
  const char16_t* myTitle = nullptr;
  int myWidthMode = GOW_WIDTH_PERCENT;  //: ColumnWidthType
  int myWidth = 0;
  int myAlignment = GOW_ALIGN_LEFT;
  GOW_ListCompareFn myCompare = nullptr;
  void* myCompareData = nullptr;
};

class GOW_ListBase : public GOW_ScrollableComponent {
 public:
  // Spacings 2, look 7, grid colour 0xE0E0E0, no sort column, ascending, content 2 x 2.
  explicit GOW_ListBase(int kind);
  ~GOW_ListBase() override;

  void Tick() override;
  // A list made hidden lays its columns out when it is first shown.
  void Show(bool visible) override;
  LRESULT OnNotify(NMHDR* header) override;
  void UpdatePosition() override;
  bool OnKey(const GOW_KeyEvent& event) override;
  void Invalidate() override;
  // The keys that step through rows: Up, Down, Page Up, Page Down, Home and End.
  static bool IsStepKey(int vk);
  // The row such a key moves to from `current` among `count` rows, `page` rows per page,
  // clamped to the rows (0 when there are none).
  static int StepTarget(int vk, int current, int count, int page);
  bool ShowsFocusCue() override { return true; }
  void ScrollTo(int bar, int position) override;
  void OnScrolled(uint32_t what) override;

  virtual void ClearRows();
  // Bit i set shows column i.
  virtual void SetVisibleColumns(uint32_t mask);
  // The base sorts nothing (0x80000000).
  virtual void SortRows(int column, bool ascending);
  virtual void OnHeaderClick(int column);
  virtual int GetRowCount() = 0;
  // The cell's rectangle relative to the list's outer rectangle (edges included); with
  // spacing it takes half the gaps around it (the whole outer gaps of the end columns).
  virtual void GetCellRect(int row, int column, int* left, int* top, int* right, int* bottom, bool withSpacing);
  virtual bool InitWindow(GOW_Core* parent, int columnCount, int x, int y, int width, int height, uint32_t style);
  // The row's band in content coordinates, the spacing around it included.
  virtual void GetRowExtent(int row, int* top, int* height) = 0;

  void SetMetrics(int rowSpacing, uint32_t look, int columnSpacing, COLORREF gridColour);
  bool SetColumn(const GOW_ListColumnSpec& spec, int column);
  bool SetColumnTitle(int column, const char16_t* title);
  void SetColumnWidth(int column, int widthType, int width);
  // A percent or fitting column never gets less than this (pixels): wider columns than the
  // view make the list scroll sideways instead of cutting their texts; a fitting column is
  // this wide until a text needs more.
  void SetColumnMinimumWidth(int column, int width);
  void SetColumnAlignment(int column, int alignment);
  void SetColumnCompare(int column, GOW_ListCompareFn compare, void* userData);
  void ClearSortIndicator();
  // Computes every visible column's width; returns the content width. With
  // updateScrollBars a changed content width is stored and the bars follow.
  int LayoutColumns(bool updateScrollBars);
  void SetSelection(bool ensureVisible, int row, bool byKey);

  // Painting help for the row lists: the grid bands, then the hot and selected row
  // backgrounds, for the rows from first to last (inclusive; -1 none) in the viewport.
  void PaintRowBackgrounds(HDC dc, int firstRow, int lastRow, int gridStep);
  // The first row whose band reaches below content y (a binary search over the extents).
  int FirstRowBelow(int contentY);
  // A column's left edge in content coordinates (its spacing excluded); 0 when hidden.
  int ColumnLeft(int column) const;
  // The visible column under client x, -1 none.
  int ColumnAtX(int clientX) const;
  int ClientEdgeX() const;
  int ClientEdgeY() const;
  int ColumnCount() const { return myColumnCount; }
  GOW_ListColumn* Column(int column) { return column >= 0 && column < myColumnCount ? &myColumns[column] : nullptr; }

  int mySelectedRow = -1;
  int myHotRow = -1;
  uint8_t mySelectionChanged = 0;     //: published for one tick after the user changed the selection
  int mySelectedByKey = 0;            //: 1 the last selection came from the keyboard, 0 the mouse
  uint8_t myDividerLayoutPending = 0; //: a header divider was dragged; laid out at the next tick
  int myColumnSpacing = 2;
  int myRowSpacing = 2;
  COLORREF myGridColour = 0xE0E0E0;
  int myTicksSinceSelection = 0;
  HWND myHeaderWindow = nullptr;      //: none until a column gets a title
  int myHeaderHeight = 0;
  int myRowPaintWidth = 0;            //: rows and horizontal grid lines span this
  uint32_t myLook = 7;                //: ListLookType
  int mySortColumn = -1;
  uint8_t mySortAscending = 1;
  uint8_t myContentChanged = 0;
  uint8_t myRedrawPending = 0;
  uint8_t mySortPending = 0;
  uint8_t mySelectionChangePending = 0;
  int myVisibleColumnCount = 0;
  uint8_t myColumnLayoutPending = 0;
  uint32_t myLayoutCount = 0;         //: counts column layouts, so that a subclass sees one happen

 protected:
  // An auto-fit column was set: the subclass measures what it already holds.
  virtual void OnAutoFitColumn(int column) { (void)column; }
  // Applies a content change at once: redraw, bars, viewport notice.
  void ApplyContentChange();
  // The spacing shares a header item adds to its column's width.
  int HeaderExtra(int column) const;
  bool IsFirstVisible(int column) const;
  bool IsLastVisible(int column) const;
  // The header: created on the first title; items follow the columns.
  bool CreateHeader();
  void UpdateHeaderItem(int column, bool width, bool text);
  void PositionHeader();
  void RefreshSortArrows();
  LRESULT OnHeaderNotify(NMHDR* header);
  void ApplyDividerLayout();
  // Measures the header item the column's title needs (myHeadingWidth); a change lays the
  // columns out again.
  void MeasureHeading(int column);
  // Gives the visible percent columns their widths from the free width; returns their sum.
  int SharePercentColumns(int free, int percentSum);
  // The least width of a visible column: room for its heading, and with withMinimum its
  // least width (percent and fitting columns).
  int LeastWidth(int column, bool withMinimum) const;

  GOW_ListColumn* myColumns = nullptr;
  int myColumnCount = 0;
  uint8_t myLaidOutByCallback = 0;  //: the content-width callback laid the columns out
};
