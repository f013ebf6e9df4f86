// The virtual text list: rows are the owner's records, whose texts are asked for only when
// a row is painted or measured, and which sort by the owner's keys.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/DYX_Format.h"
#include "gui/GOW_TextMeasure.h"
#include "gui/GOW_VirtualTextList.h"
#include "platform/PLT_Gdi.h"
#include "GuiTestProbe.h"

namespace {

// An owner of many records: record r shows its number and a word, and the last record a
// long text; it counts which records it was asked for.
struct Records {
  uint32_t myCount = 0;
  std::set<uint32_t> myAsked;
  std::vector<uint64_t> myKeys;  // column 1's keys; empty: the record number
  char16_t myNumber[16] = {};
  char16_t myWord[64] = {};

  static void Texts(uint32_t record, GOW_VirtualRow* row, void* data) {
    auto* r = static_cast<Records*>(data);
    r->myAsked.insert(record);
    DYX_FormatWide(r->myNumber, 16, u"%u", record);
    DYX_FormatWide(r->myWord, 64, record + 1 == r->myCount ? u"the last record's much longer text" : u"row");
    row->myTexts[0] = r->myNumber;
    row->myTexts[1] = r->myWord;
    row->myColour = record % 2 ? 0x0000FF : -1;
  }
  static uint64_t Key(uint32_t record, int keyColumn, void* data) {
    auto* r = static_cast<Records*>(data);
    return keyColumn == 1 && record < r->myKeys.size() ? r->myKeys[record] : record;
  }
};

}  // namespace

class VirtualTextListTest : public GuiFixture {
 protected:
  GOW_VirtualTextList* MakeList(uint32_t count) {
    myRecords.myCount = count;
    GOW_VirtualTextList* list = GOW_VirtualTextList::Create(myDialog, 2, 380, 260, 0);
    EXPECT_NE(list, nullptr);
    list->SetColumnWidth(0, GOW_WIDTH_PIXELS, 80);
    list->SetColumnWidth(1, GOW_WIDTH_AUTO_FIT, 0);
    list->SetColumnSortKey(0, 0);
    list->SetColumnSortKey(1, 1);
    list->SetSource(Records::Texts, Records::Key, &myRecords);
    EXPECT_TRUE(list->SetRecordCount(count));
    return list;
  }
  void Paint(GOW_VirtualTextList* list) {
    HBITMAP page = PLT_TestCaptureWindow(list->myWindow);
    ASSERT_NE(page, nullptr);
    DeleteObject(page);
  }
  std::vector<uint32_t> Order(GOW_VirtualTextList* list) { return list->myOrder; }

  Records myRecords;
};

// A hundred thousand records: only the rows in view are made, when painted or measured; a
// row further down is made when it comes into view, and its text widens its column then.
TEST_F(VirtualTextListTest, OnlyTheRowsInViewAreMadeWhenPaintedOrMeasured) {
  const uint32_t count = 100000;
  GOW_VirtualTextList* list = MakeList(count);
  EXPECT_TRUE(myRecords.myAsked.empty());
  Start();
  Tick();
  Paint(list);
  const int pitch = list->myRowHeight + list->myRowSpacing;
  const size_t inView = size_t(list->myViewportHeight / pitch + 2);
  EXPECT_FALSE(myRecords.myAsked.empty());
  EXPECT_LE(myRecords.myAsked.size(), inView);
  EXPECT_EQ(*myRecords.myAsked.begin(), 0u);
  EXPECT_EQ(std::u16string(list->CellText(7, 0)), u"7");
  GOW_TextMeasure measure(nullptr);
  int word = 0;
  int longest = 0;
  measure.Measure(u"row", -1, &word, nullptr);
  measure.Measure(u"the last record's much longer text", -1, &longest, nullptr);
  EXPECT_EQ(list->Column(1)->myWidthSpec, word + 2 * list->myHorizontalMargin);

  myRecords.myAsked.clear();
  list->ScrollTo(GOW_SCROLL_VERTICAL, list->myContentHeight);
  Paint(list);
  EXPECT_LE(myRecords.myAsked.size(), 2 * inView);
  EXPECT_EQ(*myRecords.myAsked.rbegin(), count - 1);
  EXPECT_GT(*myRecords.myAsked.begin(), count - 2 * inView);
  EXPECT_EQ(list->Column(1)->myWidthSpec, longest + 2 * list->myHorizontalMargin);
}

// A fitting column with a least width is that wide while the texts in view are narrower,
// and widens to a text in view that needs more instead of cutting it.
TEST_F(VirtualTextListTest, AFittingColumnWithALeastWidthGrowsOnlyForAWiderText) {
  const uint32_t count = 1000;
  GOW_VirtualTextList* list = MakeList(count);
  GOW_TextMeasure measure(nullptr);
  int word = 0;
  int longest = 0;
  measure.Measure(u"row", -1, &word, nullptr);
  measure.Measure(u"the last record's much longer text", -1, &longest, nullptr);
  const int least = word + 2 * list->myHorizontalMargin + 20;
  ASSERT_LT(least, longest + 2 * list->myHorizontalMargin);
  list->SetColumnMinimumWidth(1, least);
  Start();
  Tick();
  Paint(list);
  EXPECT_EQ(list->Column(1)->myActualWidth, least);

  list->ScrollTo(GOW_SCROLL_VERTICAL, list->myContentHeight);
  Paint(list);
  EXPECT_EQ(list->Column(1)->myActualWidth, longest + 2 * list->myHorizontalMargin);
  // Emptied, the column goes back to its least width, not to nothing.
  list->ClearRows();
  EXPECT_EQ(list->Column(1)->myActualWidth, least);
}

// Rows sort by their records' keys; rows of equal keys keep the records' order, and the
// descending order is the ascending one turned round. The selection stays on its record.
TEST_F(VirtualTextListTest, RowsSortByTheKeysAndEqualKeysKeepTheRecordOrder) {
  GOW_VirtualTextList* list = MakeList(6);
  myRecords.myKeys = {30, 10, 20, 10, 30, 0x8000000000000000u};
  Start();
  Tick();
  EXPECT_EQ(Order(list), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));  // by record, as given
  list->SetSelection(false, 3, false);
  struct Case {
    int column;
    bool ascending;
    std::vector<uint32_t> order;
  };
  const Case kCases[] = {
      {1, true, {1, 3, 2, 0, 4, 5}},
      {1, false, {5, 4, 0, 2, 3, 1}},
      {0, false, {5, 4, 3, 2, 1, 0}},
      {0, true, {0, 1, 2, 3, 4, 5}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "column " << c.column << (c.ascending ? " ascending" : " descending"));
    list->SortRows(c.column, c.ascending);
    EXPECT_EQ(Order(list), c.order);
    ASSERT_GE(list->mySelectedRow, 0);
    EXPECT_EQ(list->RecordOfRow(list->mySelectedRow), 3u);
    EXPECT_EQ(std::u16string(list->CellText(list->mySelectedRow, 0)), u"3");
  }
  // A click on the title sorts at the next tick, as in every list.
  list->OnHeaderClick(1);
  Tick();
  EXPECT_EQ(list->mySortColumn, 1);
  EXPECT_EQ(Order(list), kCases[0].order);
}
