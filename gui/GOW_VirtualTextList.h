// GOW_VirtualTextList: a text list whose rows are records of its owner (a recording of a
// million frames): the list holds no texts. The owner makes a row's texts when the list
// paints or measures the row, and gives a key per record and column for sorting, so that a
// row costs the list four bytes, however long its texts.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/GOW_KeySort.h"
#include "gui/GOW_TextRowList.h"

// The most columns a virtual list has.
constexpr int GOW_VIRTUAL_MAX_COLUMNS = 16;

// One row's texts as the owner makes them: each column's text (null: empty) and the row's
// colour (GOW_TextColourType or RGB).
struct GOW_VirtualRow {
  const char16_t* myTexts[GOW_VIRTUAL_MAX_COLUMNS] = {};
  int myColour = -1;
};

// Makes the record's texts; they stay valid until the next call.
using GOW_RowTextsFn = void (*)(uint32_t record, GOW_VirtualRow* row, void* data);
// The record's key in the order of a column (the key column SetColumnSortKey gave it):
// rows sort by it, and rows of equal keys keep the records' order.
using GOW_RowKeyFn = uint64_t (*)(uint32_t record, int keyColumn, void* data);

class GOW_VirtualTextList : public GOW_TextRowList {
 public:
  GOW_VirtualTextList();

  // A list at (0, 0) in the parent; null with 0x80000001 or 0x90000003 (or 0x80000003 for
  // more than GOW_VIRTUAL_MAX_COLUMNS columns).
  static GOW_VirtualTextList* Create(GOW_Core* parent, int columnCount, int width, int height, uint32_t style);

  // Where the texts and keys come from.
  void SetSource(GOW_RowTextsFn texts, GOW_RowKeyFn keys, void* data);
  // The column sorts by the key of keyColumn (a hidden column's key may order a shown one).
  void SetColumnSortKey(int column, int keyColumn);
  // The rows: the records 0 .. count - 1, in record order until the next tick sorts them by
  // the sort column. False with 0x80000001 (the rows unchanged) when memory runs out.
  bool SetRecordCount(uint32_t count);
  // The record shown in a row (the row itself when out of range).
  uint32_t RecordOfRow(int row) const;
  // The texts of a row in the list's order; false for a row out of range.
  bool RowTexts(int row, GOW_VirtualRow* out);
  // One cell's text (u"" when empty or out of range), valid until the list is asked again.
  const char16_t* CellText(int row, int column);

  void ClearRows() override;
  // By the keys of the column's key column; descending is the ascending order turned round.
  void SortRows(int column, bool ascending) override;
  int GetRowCount() override { return int(myOrder.size()); }
  // Also widens the columns that fit their text to the rows now in view.
  void OnScrolled(uint32_t what) override;

  std::vector<uint32_t> myOrder;    //: the record of each row

 protected:
  void OnAutoFitColumn(int column) override;
  // The row's texts as the owner makes them.
  void PaintRowTexts(HDC dc, int row) override;

 private:
  // Measures the fitting columns' texts of the rows in view; grows the columns to them.
  void FitRowsInView();

  GOW_RowTextsFn myTextsFn = nullptr;
  GOW_RowKeyFn myKeyFn = nullptr;
  void* mySourceData = nullptr;
  GOW_VirtualRow myCellRow;             //: the row CellText made last
  std::vector<GOW_KeyedRow> myKeys;     //: sorting's working memory, kept between sorts
  std::vector<GOW_KeyedRow> myScratch;
};
