// The list's header: one item per visible column with the list's widths, clicks that sort
// with the arrow following, divider drags that become fixed offsets, fixed columns.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Text.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextList.h"
#include "platform/PLT_Header.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace {

// Drives the list's native header with mouse input and compares the header's items with the list's
// own column state. SetUp builds a three-column list with three rows and runs it until the header
// window exists; the helpers then locate titles and dividers by asking the header for item
// rectangles. Clicks and drags travel through the message pump, and a Tick follows before the list
// is checked. Two tests make a second list in the same dialog for column setups of their own.
void* ColumnData(int column) { return reinterpret_cast<void*>(intptr_t(column)); }

HDITEM HeaderItem(HWND header, int index) {
  HDITEM item;
  // The mask tells the header which fields to fill in, so only cxy and fmt of the returned item
  // are meaningful.
  item.mask = HDI_WIDTH | HDI_FORMAT;
  SendMessage(header, HDM_GETITEM, WPARAM(index), reinterpret_cast<LPARAM>(&item));
  return item;
}

}  // namespace

class ListHeaderTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    // The 8 extra pixels are column spacing: 2 for each of three columns plus 1 at either end.
    // That leaves 300 for the percentages, so the columns are 60, 150 and 90 wide.
    myList = GOW_TextList::Create(myDialog, 3, 300 + 4 * 2, 200, 0);
    ASSERT_NE(myList, nullptr);
    const char16_t* titles[] = {u"Node", u"Name", u"Status"};
    const int percents[] = {20, 50, 30};
    for (int i = 0; i < 3; ++i) {
      GOW_ListColumnSpec spec;
      spec.myTitle = titles[i];
      spec.myWidth = percents[i];
      spec.myAlignment = i == 0 ? GOW_ALIGN_RIGHT : GOW_ALIGN_LEFT;
      // The last column gets no comparison, which makes it the unsortable one that the click test
      // relies on.
      spec.myCompare = i == 2 ? nullptr : GOW_TextList::CompareRowsText;
      spec.myCompareData = ColumnData(i);
      ASSERT_TRUE(myList->SetColumn(spec, i));
    }
    // "beta" starts on top, so neither an ascending nor a descending sort can pass by leaving the
    // rows as they were.
    for (const char16_t* name : {u"beta", u"alpha", u"gamma"}) {
      GOW_TextListRow row;
      ASSERT_TRUE(myList->AddRow(&row, 0));
      myList->SetCellText(row, 0, u"1");
      myList->SetCellText(row, 1, name);
    }
    Start();
    Tick();
    ASSERT_NE(myList->myHeaderWindow, nullptr);
  }
  // The x of the divider right of a column, in the header's coordinates.
  int DividerX(int column) {
    RECT r;
    // Items are looked up through myHeaderIndex because a hidden column has no item, so column
    // numbers and item numbers can differ.
    SendMessage(myList->myHeaderWindow, HDM_GETITEMRECT, WPARAM(myList->Column(column)->myHeaderIndex),
                reinterpret_cast<LPARAM>(&r));
    return r.right;
  }
  void Drag(int fromX, int toX) {
    HWND header = myList->myHeaderWindow;
    // Pumping after each step lets the header handle press, midpoint, end point and release one by
    // one. A drag from 63 to 103 passes through 83.
    PLT_TestMouse(header, PLT_TEST_LEFT_DOWN, fromX, 5);
    PumpMessages();
    PLT_TestMouse(header, PLT_TEST_MOVE, (fromX + toX) / 2, 5);
    PumpMessages();
    PLT_TestMouse(header, PLT_TEST_MOVE, toX, 5);
    PumpMessages();
    PLT_TestMouse(header, PLT_TEST_LEFT_UP, toX, 5);
    PumpMessages();
  }
  void ClickTitle(int column) {
    RECT r;
    SendMessage(myList->myHeaderWindow, HDM_GETITEMRECT, WPARAM(myList->Column(column)->myHeaderIndex),
                reinterpret_cast<LPARAM>(&r));
    // The middle of the title keeps the press away from the dividers at its edges, where it would
    // start a resize instead of a click.
    PLT_TestMouse(myList->myHeaderWindow, PLT_TEST_LEFT_DOWN, (r.left + r.right) / 2, 5);
    PLT_TestMouse(myList->myHeaderWindow, PLT_TEST_LEFT_UP, (r.left + r.right) / 2, 5);
    PumpMessages();
    Tick();
  }

  GOW_TextList* myList = nullptr;
};

TEST_F(ListHeaderTest, TheHeaderHasAnItemPerColumnWithTheListsWidths) {
  HWND header = myList->myHeaderWindow;
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 3);
  EXPECT_GT(myList->myHeaderHeight, 10);
  // The rows start below the header.
  EXPECT_EQ(myList->myViewportHeight, 200 - myList->myHeaderHeight);
  // Widths: each column's own plus its spacing, half a spacing more at either end.
  EXPECT_EQ(HeaderItem(header, 0).cxy, 60 + 2 + 1);
  // The three items add up to 63 + 152 + 93 = 308, the full width of the list, so the header
  // leaves no gap at the right.
  EXPECT_EQ(HeaderItem(header, 1).cxy, 150 + 2);
  EXPECT_EQ(HeaderItem(header, 2).cxy, 90 + 2 + 1);
  EXPECT_EQ(HeaderItem(header, 0).fmt & HDF_JUSTIFYMASK, HDF_RIGHT);
  // Hiding a column takes its item away.
  myList->SetVisibleColumns(0x5);
  // The mask has one bit per column: 0x5 is binary 101, which keeps columns 0 and 2 and hides
  // column 1.
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 2);
  myList->SetVisibleColumns(0x7);
  EXPECT_EQ(SendMessage(header, HDM_GETITEMCOUNT, 0, 0), 3);
}

TEST_F(ListHeaderTest, ClicksOnASortableTitleSortUpThenDownWithTheArrowFollowing) {
  myList->SetSelection(false, 2, false);  // "gamma" after the first sort by column 0 (all equal)
  ClickTitle(1);
  EXPECT_EQ(myList->mySortColumn, 1);
  EXPECT_TRUE(myList->mySortAscending);
  EXPECT_EQ(std::u16string(myList->CellText(0, 1)), u"alpha");
  EXPECT_TRUE(HeaderItem(myList->myHeaderWindow, 1).fmt & HDF_SORTUP);
  EXPECT_FALSE(HeaderItem(myList->myHeaderWindow, 0).fmt & (HDF_SORTUP | HDF_SORTDOWN));
  // A second click on the column already sorted flips the direction; the first click on it started
  // ascending.
  ClickTitle(1);
  EXPECT_FALSE(myList->mySortAscending);
  EXPECT_EQ(std::u16string(myList->CellText(0, 1)), u"gamma");
  EXPECT_TRUE(HeaderItem(myList->myHeaderWindow, 1).fmt & HDF_SORTDOWN);
  // The selection belongs to the row, not to its index: "gamma" was selected at row 2 and is on
  // top after the descending sort, so mySelectedRow must have moved with it.
  EXPECT_EQ(std::u16string(myList->CellText(myList->mySelectedRow, 1)), u"gamma");
  // A column without a comparison cannot be sorted.
  ClickTitle(2);
  // The click on the unsortable title leaves the earlier sort in place rather than clearing it.
  EXPECT_EQ(myList->mySortColumn, 1);
}

TEST_F(ListHeaderTest, ADraggedDividerBecomesAnOffsetThatStaysThroughResizes) {
  // Taken before the drag, since the divider itself moves with it.
  const int first = DividerX(0);
  Drag(first, first + 40);
  Tick();
  EXPECT_EQ(myList->Column(0)->myUserOffset, 40);
  EXPECT_EQ(myList->Column(0)->myActualWidth, 60 + 40);
  EXPECT_EQ(myList->Column(1)->myActualWidth, 150);  // the percents keep their share
  EXPECT_EQ(HeaderItem(myList->myHeaderWindow, 0).cxy, 100 + 3);
  // The drag marker is shared by the whole toolkit, so it has to be empty again once the button is
  // released.
  EXPECT_EQ(gGuiSystem->myHeaderDragList, nullptr);
  myList->Resize(400 + 4 * 2, 200);
  Tick();
  // The share is recomputed, 20 percent of 400 = 80, while the dragged 40 pixels are added
  // unscaled, giving 120. Column 1 has no offset and simply grows to 200.
  EXPECT_EQ(myList->Column(0)->myActualWidth, 80 + 40);
  EXPECT_EQ(myList->Column(1)->myActualWidth, 200);
}

TEST_F(ListHeaderTest, NoColumnIsNarrowerThanItsTitleAndTheSortArrowBesideIt) {
  // Columns narrower than their titles as specified: a pixel column, a percent share and a
  // fitting column, sortable or not; sorted or not, the arrow never covers the title.
  GOW_TextList* list = GOW_TextList::Create(myDialog, 4, 300, 100, 0);
  ASSERT_NE(list, nullptr);
  struct Case {
    const char16_t* title;
    int mode;
    int width;
    int alignment;
    bool sortable;
  };
  // Each specified width is far below its title's: 5 percent of a list about 300 wide, for
  // instance, is some 15 pixels.
  const Case cases[] = {
      {u"CAN ID (hex / dec)", GOW_WIDTH_PIXELS, 40, GOW_ALIGN_RIGHT, true},
      {u"Data length", GOW_WIDTH_PERCENT, 5, GOW_ALIGN_CENTER, true},
      {u"Content of the frame", GOW_WIDTH_AUTO_FIT, 0, GOW_ALIGN_LEFT, true},
      {u"Data (text)", GOW_WIDTH_PIXELS, 20, GOW_ALIGN_LEFT, false},
  };
  for (int i = 0; i < 4; ++i) {
    GOW_ListColumnSpec spec;
    spec.myTitle = cases[i].title;
    spec.myWidthMode = cases[i].mode;
    spec.myWidth = cases[i].width;
    spec.myAlignment = cases[i].alignment;
    spec.myCompare = cases[i].sortable ? GOW_TextList::CompareRowsText : nullptr;
    spec.myCompareData = ColumnData(i);
    ASSERT_TRUE(list->SetColumn(spec, i));
  }
  Start();
  // Column 3 is left out because it has no comparison; its width is still checked in each round.
  for (int sorted : {0, 1, 2}) {
    SCOPED_TRACE(sorted);
    list->OnHeaderClick(sorted);
    Tick();
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(DYX_ToUtf8(cases[i].title));
      // The arrow's room is asked for by whether the column is sortable, not by whether it is
      // sorted now, so a column must already be wide enough before its first sort.
      int needed = PLT_HeaderItemLeastWidth(list->myHeaderWindow, cases[i].title, cases[i].sortable);
      // A least width of 0 would let the next comparison pass for any column.
      EXPECT_GT(needed, 0);
      EXPECT_GE(HeaderItem(list->myHeaderWindow, i).cxy, needed);
    }
  }
}

TEST_F(ListHeaderTest, FixedColumnsCannotBeDragged) {
  GOW_TextList* fixed = GOW_TextList::Create(myDialog, 2, 200, 100, GOW_LIST_FIXED_COLUMNS);
  ASSERT_NE(fixed, nullptr);
  fixed->SetColumnTitle(0, u"Index");
  fixed->SetColumnTitle(1, u"Value");
  Start();
  Tick();
  // Read after the layout has run, so that the comparison at the end is against a settled width.
  const int before = fixed->Column(0)->myActualWidth;
  RECT r;
  SendMessage(fixed->myHeaderWindow, HDM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r));
  // The same gesture that widens a column in an ordinary list: press on the divider, move 30
  // pixels, release.
  PLT_TestMouse(fixed->myHeaderWindow, PLT_TEST_LEFT_DOWN, r.right, 5);
  PLT_TestMouse(fixed->myHeaderWindow, PLT_TEST_MOVE, r.right + 30, 5);
  PLT_TestMouse(fixed->myHeaderWindow, PLT_TEST_LEFT_UP, r.right + 30, 5);
  PumpMessages();
  Tick();
  EXPECT_EQ(fixed->Column(0)->myActualWidth, before);
  EXPECT_EQ(fixed->Column(0)->myUserOffset, 0);
  // The test sets only the list style, so the flag on the column must have been derived from it.
  EXPECT_TRUE(fixed->Column(0)->myFlags & GOW_COLUMN_NO_RESIZE);
}
