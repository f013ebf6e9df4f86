// Text lists on the list base: column layout, divider offsets, sorting, selection by keys
// and mouse, formatted cells, bounded logs and painting.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Error.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextList.h"
#include "gui/GOW_TextMeasure.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace {

// Free width 100 with three columns: the viewport less four gaps of 2.
constexpr int kFreeWidth = 100;

void* ColumnData(int column) { return reinterpret_cast<void*>(intptr_t(column)); }

}  // namespace

class TextListTest : public GuiFixture {
 protected:
  GOW_TextList* MakeList(int columns, int width, int height, uint32_t style = 0) {
    GOW_TextList* list = GOW_TextList::Create(myDialog, columns, width, height, style);
    EXPECT_NE(list, nullptr);
    return list;
  }
  void AddRows(GOW_TextList* list, std::initializer_list<const char16_t*> texts) {
    for (const char16_t* text : texts) {
      GOW_TextListRow row;
      ASSERT_TRUE(list->AddRow(&row, 0));
      ASSERT_TRUE(list->SetCellText(row, 0, text));
    }
  }
  void Key(int vk) {
    PLT_TestKey(vk, true);
    PLT_TestKey(vk, false);
    Tick();
  }
};

TEST_F(TextListTest, PercentColumnsFillTheirShareWithTheLastTakingTheRemainder) {
  struct Case {
    int percents[3];
    int widths[3];
  };
  const Case cases[] = {
      {{33, 33, 34}, {33, 33, 34}},
      {{40, 60, 0}, {40, 60, 0}},
      {{33, 33, 33}, {33, 33, 33}},  // together 99 %: the columns fill 99 pixels
      {{25, 25, 50}, {25, 25, 50}},
      {{10, 10, 10}, {10, 10, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.percents[0] << "/" << c.percents[1] << "/" << c.percents[2]);
    GOW_TextList* list = MakeList(3, kFreeWidth + 4 * 2, 200);
    for (int i = 0; i < 3; ++i) list->SetColumnWidth(i, GOW_WIDTH_PERCENT, c.percents[i]);
    list->LayoutColumns(true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->Column(i)->myActualWidth, c.widths[i]) << i;
    delete list;
  }

  // A pixel column comes off the free width first.
  GOW_TextList* mixed = MakeList(3, 200 + 4 * 2, 200);
  mixed->SetColumnWidth(0, GOW_WIDTH_PIXELS, 100);
  mixed->SetColumnWidth(1, GOW_WIDTH_PERCENT, 40);
  mixed->SetColumnWidth(2, GOW_WIDTH_PERCENT, 60);
  mixed->LayoutColumns(true);
  EXPECT_EQ(mixed->Column(0)->myActualWidth, 100);
  EXPECT_EQ(mixed->Column(1)->myActualWidth, 40);
  EXPECT_EQ(mixed->Column(2)->myActualWidth, 60);
  EXPECT_EQ(mixed->myContentWidth, 208);
}

TEST_F(TextListTest, APercentColumnBelowItsLeastWidthTakesItFromTheOtherPercentColumns) {
  struct Case {
    int least[3];
    int widths[3];
  };
  // 30/30/40 % of 100 pixels.
  const Case cases[] = {
      {{0, 0, 0}, {30, 30, 40}},
      {{50, 0, 0}, {50, 21, 29}},    // the other two share the 50 left by 30:40
      {{0, 0, 60}, {20, 20, 60}},
      {{45, 45, 0}, {45, 45, 10}},
      {{60, 60, 0}, {60, 60, 0}},    // more than the share: the list scrolls sideways
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.least[0] << "/" << c.least[1] << "/" << c.least[2]);
    GOW_TextList* list = MakeList(3, kFreeWidth + 4 * 2, 200);
    const int percents[] = {30, 30, 40};
    for (int i = 0; i < 3; ++i) {
      list->SetColumnWidth(i, GOW_WIDTH_PERCENT, percents[i]);
      list->SetColumnMinimumWidth(i, c.least[i]);
    }
    list->LayoutColumns(true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->Column(i)->myActualWidth, c.widths[i]) << i;
    delete list;
  }
}

TEST_F(TextListTest, ADraggedDividerKeepsItsOffsetThroughResizes) {
  GOW_TextList* list = MakeList(2, 200 + 3 * 2, 200);
  list->SetColumnWidth(0, GOW_WIDTH_PERCENT, 40);
  list->SetColumnWidth(1, GOW_WIDTH_PERCENT, 60);
  Start();
  Tick();
  ASSERT_EQ(list->Column(0)->myActualWidth, 80);
  // The user drags the first divider 30 pixels right: the header reports the item's width,
  // which holds the column's spacing shares (2 + 1 for the first column).
  gGuiSystem->myHeaderDragColumn = 0;
  gGuiSystem->myHeaderDragWidth = 80 + 30 + 3;
  list->myDividerLayoutPending = 1;
  Tick();
  EXPECT_EQ(list->Column(0)->myUserOffset, 30);
  EXPECT_EQ(list->Column(0)->myActualWidth, 110);
  EXPECT_EQ(list->Column(1)->myActualWidth, 120);

  // Shrinking the list keeps the percents filling the new width, plus the fixed offset.
  list->Resize(100 + 3 * 2, 200);
  EXPECT_EQ(list->Column(0)->myActualWidth, 40 + 30);
  EXPECT_EQ(list->Column(1)->myActualWidth, 60);
}

TEST_F(TextListTest, SortingFollowsTheHeaderClicksAndKeepsTheSelection) {
  GOW_TextList* list = MakeList(1, 200, 300);
  list->SetColumnCompare(0, GOW_TextList::CompareRowsText, ColumnData(0));
  EXPECT_EQ(list->mySortColumn, 0);  // the first column with a callback
  AddRows(list, {u"delta", u"alpha", u"charlie", u"bravo"});
  Start();
  Tick();
  EXPECT_STREQ(reinterpret_cast<const char*>(list->CellText(0, 0)), reinterpret_cast<const char*>(u"alpha"));
  list->SetSelection(false, 2, false);  // charlie
  list->OnHeaderClick(0);
  Tick();
  EXPECT_FALSE(list->mySortAscending);
  const char16_t* descending[] = {u"delta", u"charlie", u"bravo", u"alpha"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::u16string(list->CellText(i, 0)), descending[i]);
  EXPECT_EQ(list->mySelectedRow, 1);
  list->OnHeaderClick(0);
  Tick();
  EXPECT_TRUE(list->mySortAscending);
  EXPECT_EQ(list->mySelectedRow, 2);
  EXPECT_EQ(std::u16string(list->CellText(list->mySelectedRow, 0)), u"charlie");
}

TEST_F(TextListTest, TheReadyMadeComparisonsOrderTextsByUnitsAndNumbersByValue) {
  struct Case {
    GOW_ListCompareFn compare;
    std::initializer_list<const char16_t*> input;
    std::initializer_list<const char16_t*> sorted;
  };
  const Case cases[] = {
      {GOW_TextList::CompareRowsText, {u"b", u"B", u"a", u"ab", u"abcdef", u"abcde"}, {u"B", u"a", u"ab", u"abcde", u"abcdef", u"b"}},
      // Texts that agree in their first eight units, and a unit above the ASCII ones.
      {GOW_TextList::CompareRowsText,
       {u"abcdefghiz", u"\u00e9", u"abcdefghij", u"abcdefgh", u"abcdefghi", u"abcdefgi"},
       {u"abcdefgh", u"abcdefghi", u"abcdefghij", u"abcdefghiz", u"abcdefgi", u"\u00e9"}},
      {GOW_TextList::CompareRowsNumeric, {u"10", u"9", u"-3", u"", u"100"}, {u"-3", u"", u"9", u"10", u"100"}},
  };
  for (const Case& c : cases) {
    GOW_TextList* list = MakeList(1, 200, 300);
    list->SetColumnCompare(0, c.compare, ColumnData(0));
    AddRows(list, c.input);
    list->SortRows(0, true);
    int i = 0;
    for (const char16_t* expected : c.sorted) EXPECT_EQ(std::u16string(list->CellText(i++, 0)), expected);
    delete list;
  }
}

TEST_F(TextListTest, KeysMoveTheSelectionWithinTheRows) {
  GOW_TextList* list = MakeList(1, 200, 300);
  AddRows(list, {u"0", u"1", u"2", u"3", u"4"});
  Start();
  list->TakeFocus();
  // Any key with nothing selected selects the first row and is not the application's.
  Key('X');
  EXPECT_EQ(list->mySelectedRow, 0);
  EXPECT_EQ(list->mySelectedByKey, 1);
  for (const GOW_KeyEvent& k : gGuiSystem->myFrameKeys) EXPECT_FALSE(k.myDown);  // the press was the list's
  struct Case {
    int from, vk, to;
  };
  const Case cases[] = {{1, VK_NEXT, 4}, {0, VK_NEXT, 4}, {4, VK_PRIOR, 0}, {2, VK_DOWN, 3}, {4, VK_DOWN, 4},
                        {0, VK_UP, 0}, {1, VK_END, 4}, {3, VK_HOME, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " key " << c.vk);
    list->SetSelection(false, c.from, false);
    Tick();
    Key(c.vk);
    EXPECT_EQ(list->mySelectedRow, c.to);
    EXPECT_EQ(list->mySelectionChanged, 1);
  }
  Tick();
  EXPECT_EQ(list->mySelectionChanged, 0);  // published for one tick only
}

TEST_F(TextListTest, AClickSelectsTheRowUnderThePointer) {
  GOW_TextList* list = MakeList(1, 200, 300);
  AddRows(list, {u"0", u"1", u"2"});
  Start();
  Tick();
  int pitch = list->myRowHeight + list->myRowSpacing;
  PLT_TestMouse(list->myWindow, PLT_TEST_MOVE, 20, pitch + pitch / 2);
  Tick();
  EXPECT_EQ(list->myHotRow, 1);
  PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_DOWN, 20, 2 * pitch + pitch / 2);
  PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_UP, 20, 2 * pitch + pitch / 2);
  Tick();
  EXPECT_EQ(list->mySelectedRow, 2);
  EXPECT_EQ(list->mySelectedByKey, 0);
  EXPECT_EQ(list->mySelectionChanged, 1);
  // Below the last row there is no row.
  PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_DOWN, 20, 10 * pitch);
  PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_UP, 20, 10 * pitch);
  Tick();
  EXPECT_EQ(list->mySelectedRow, 2);
  EXPECT_EQ(list->myHotRow, -1);
}

TEST_F(TextListTest, AFormattedCellTooLongForItsBufferIsLeftEmpty) {
  GOW_TextList* list = MakeList(2, 200, 100);
  GOW_TextListRow row;
  ASSERT_TRUE(list->AddRow(&row, 0));
  ASSERT_TRUE(list->SetCellTextFormat(row, 0, u"%ls = %d", u"count", 5));
  EXPECT_EQ(std::u16string(list->CellText(0, 0)), u"count = 5");
  std::u16string long600(600, u'x');
  DYX_SetLastError(0);
  EXPECT_FALSE(list->SetCellTextFormat(row, 0, u"%ls", long600.c_str()));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_BUFFER_TOO_SMALL));
  EXPECT_EQ(std::u16string(list->CellText(0, 0)), u"");
  // The text itself is never a format: a '%' in it is shown as it is.
  ASSERT_TRUE(list->SetCellTextFormat(row, 1, u"%ls", u"100 %d %ls"));
  EXPECT_EQ(std::u16string(list->CellText(0, 1)), u"100 %d %ls");
}

TEST_F(TextListTest, RemovingTheFirstRowMovesTheSelectionUp) {
  GOW_TextList* list = MakeList(1, 200, 100);
  DYX_SetLastError(0);
  EXPECT_FALSE(list->RemoveFirstRow());
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
  struct Case {
    int selected, after;
  };
  for (const Case& c : {Case{0, -1}, Case{3, 2}, Case{-1, -1}}) {
    SCOPED_TRACE(c.selected);
    list->ClearRows();
    AddRows(list, {u"0", u"1", u"2", u"3", u"4"});
    int height = list->myContentHeight;
    list->SetSelection(false, c.selected, false);
    ASSERT_TRUE(list->RemoveFirstRow());
    EXPECT_EQ(list->mySelectedRow, c.after);
    EXPECT_EQ(list->GetRowCount(), 4);
    EXPECT_EQ(std::u16string(list->CellText(0, 0)), u"1");
    EXPECT_EQ(list->myContentHeight, height - (list->myRowHeight + list->myRowSpacing));
  }
}

TEST_F(TextListTest, AnAutoFitColumnGrowsToItsWidestCell) {
  GOW_TextList* list = MakeList(2, 400, 100);
  list->SetColumnWidth(0, GOW_WIDTH_AUTO_FIT, 0);
  list->SetColumnWidth(1, GOW_WIDTH_PERCENT, 100);
  AddRows(list, {u"short", u"a much longer cell text", u"mid"});
  GOW_TextMeasure measure(nullptr);
  int widest = 0;
  measure.Measure(u"a much longer cell text", -1, &widest, nullptr);
  EXPECT_EQ(list->Column(0)->myWidthSpec, widest + 2 * list->myHorizontalMargin);
  Start();
  Tick();
  EXPECT_EQ(list->Column(0)->myActualWidth, widest + 2 * list->myHorizontalMargin);
  EXPECT_EQ(list->Column(1)->myActualWidth, list->myViewportWidth - 3 * 2 - list->Column(0)->myActualWidth);
  list->ClearRows();
  EXPECT_EQ(list->Column(0)->myWidthSpec, 0);
}

TEST_F(TextListTest, RowsBeyondTheEagerOnesWidenAnAutoFitColumnWhenTheyComeIntoView) {
  // Two eager rows, then a wide text far below the viewport: it is not measured while
  // filling, and widens the column once scrolled into view.
  GOW_TextList* list = MakeList(2, 400, 100);
  list->SetColumnWidth(0, GOW_WIDTH_AUTO_FIT, 0);
  list->SetColumnWidth(1, GOW_WIDTH_PERCENT, 100);
  list->SetEagerFitRows(2);
  AddRows(list, {u"short", u"mid"});
  for (int i = 0; i < 40; ++i) AddRows(list, {u"x"});
  AddRows(list, {u"a much longer cell text"});
  GOW_TextMeasure measure(nullptr);
  int shortWidth = 0;
  int widest = 0;
  measure.Measure(u"short", -1, &shortWidth, nullptr);
  measure.Measure(u"a much longer cell text", -1, &widest, nullptr);
  EXPECT_EQ(list->Column(0)->myWidthSpec, shortWidth + 2 * list->myHorizontalMargin);
  Start();
  Tick();
  EXPECT_EQ(list->Column(0)->myWidthSpec, shortWidth + 2 * list->myHorizontalMargin);
  list->ScrollTo(GOW_SCROLL_VERTICAL, list->myContentHeight);
  EXPECT_EQ(list->Column(0)->myWidthSpec, widest + 2 * list->myHorizontalMargin);
  EXPECT_EQ(list->Column(0)->myActualWidth, widest + 2 * list->myHorizontalMargin);
  // Scrolling back keeps the width: a column never narrows while its rows stay.
  list->ScrollTo(GOW_SCROLL_VERTICAL, 0);
  EXPECT_EQ(list->Column(0)->myWidthSpec, widest + 2 * list->myHorizontalMargin);
}

TEST_F(TextListTest, HiddenColumnsGiveTheirWidthToTheOthers) {
  GOW_TextList* list = MakeList(3, kFreeWidth + 4 * 2, 100);
  for (int i = 0; i < 3; ++i) list->SetColumnWidth(i, GOW_WIDTH_PERCENT, 50);
  list->SetVisibleColumns(0x5);
  EXPECT_EQ(list->myVisibleColumnCount, 2);
  EXPECT_EQ(list->Column(1)->myHeaderIndex, -1);
  EXPECT_EQ(list->Column(2)->myHeaderIndex, 1);
  // Two visible columns: three gaps, so 2 pixels more of free width.
  EXPECT_EQ(list->Column(0)->myActualWidth, 51);
  EXPECT_EQ(list->Column(2)->myActualWidth, 51);
  GOW_TextListRow row;
  ASSERT_TRUE(list->AddRow(&row, 0));
  int l, t, r, b;
  list->GetCellRect(0, 1, &l, &t, &r, &b, false);
  EXPECT_EQ(r - l, 0);
  list->GetCellRect(0, 2, &l, &t, &r, &b, false);
  EXPECT_EQ(l, 2 + 51 + 2);
  EXPECT_EQ(r - l, 51);
  EXPECT_EQ(t, list->myRowSpacing);
  EXPECT_EQ(b - t, list->myRowHeight);
}

TEST_F(TextListTest, PaintingShowsTheSelectionAndTheGrid) {
  GOW_TextList* list = MakeList(2, 300, 200);
  list->SetColumnWidth(0, GOW_WIDTH_PIXELS, 100);
  list->SetColumnWidth(1, GOW_WIDTH_PERCENT, 100);
  AddRows(list, {u"one", u"two", u"three"});
  Start();
  list->TakeFocus();
  list->SetSelection(false, 1, false);
  Tick();
  PumpMessages();
  HBITMAP shot = PLT_TestCaptureWindow(list->myWindow);
  ASSERT_NE(shot, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, shot);
  int pitch = list->myRowHeight + list->myRowSpacing;
  COLORREF window = GetSysColor(COLOR_WINDOW);
  // The gap above row 0 and the gap between the columns have the grid colour.
  EXPECT_EQ(GetPixel(dc, 50, 0), list->myGridColour);
  EXPECT_EQ(GetPixel(dc, 2 + 100, pitch / 2), list->myGridColour);
  // The selected row is tinted; an unselected row's empty part is the window colour.
  EXPECT_NE(GetPixel(dc, 200, pitch + pitch / 2 + 1), window);
  EXPECT_EQ(GetPixel(dc, 200, 2 * pitch + pitch / 2 + 1), window);
  DeleteDC(dc);
  DeleteObject(shot);
}
