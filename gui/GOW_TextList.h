// GOW_TextList: a list whose rows are cells of text (the info log, the import messages,
// the scan results, the Line Listener's frames), with hit testing, sorting and painting.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/GOW_TextRowList.h"

class GOW_TextList;
class GOW_TextStore;

// One cell. The text is measured only when a width is needed (auto-fit columns).
struct GOW_TextCell {
  char16_t* myText = nullptr;  //: in the list's store, null for an empty cell
  int32_t myLength = 0;
  int myColour = -1;           //: GOW_TextColourType or RGB
  int myWidth = -1;            //: measured extent; -1 until measured
};

// The handle AddRow fills: the row's cell array and the owning list. The cell array stays
// where it is while the row lives (sorting moves rows, not cells).
struct GOW_TextListRow {
  GOW_TextCell* myCells = nullptr;
  GOW_TextList* myList = nullptr;
};

class GOW_TextList : public GOW_TextRowList {
 public:
  GOW_TextList();
  ~GOW_TextList() override;

  // A list at (0, 0) in the parent; null with 0x80000001 or 0x90000003.
  static GOW_TextList* Create(GOW_Core* parent, int columnCount, int width, int height, uint32_t style);

  // Appends a row of empty cells. select 1 selects it, 2 only when nothing is selected.
  bool AddRow(GOW_TextListRow* row, int select);
  bool SetCellText(const GOW_TextListRow& row, int column, const char16_t* text);
  // Formats into 512 characters; a longer result leaves the cell empty (0x80000006).
  bool SetCellTextFormat(const GOW_TextListRow& row, int column, const char16_t* format, ...);
  void SetCellColour(const GOW_TextListRow& row, int column, int colour);
  // The oldest row goes (bounded logs); an empty list refuses with 0x80000003.
  bool RemoveFirstRow();
  void SetCellMargins(int horizontal, int vertical);
  // Columns that fit their text measure a cell as it is set while the list holds at most
  // `rows` rows; the cells of later rows are measured when their rows come into view, so
  // that a list of a million rows fills without measuring a million texts. Every cell is
  // measured as it is set by default.
  void SetEagerFitRows(int rows);
  // The handle of row index (myCells null when there is none).
  GOW_TextListRow Row(int index);
  // A cell's text (u"" for an empty cell or one out of range); valid until the list changes.
  const char16_t* CellText(int row, int column) const;

  // Ready-made compare callbacks; their user data is the column index.
  static int CompareRowsText(const void* rowA, const void* rowB, void* userData);
  static int CompareRowsNumeric(const void* rowA, const void* rowB, void* userData);

  void ClearRows() override;
  void SortRows(int column, bool ascending) override;
  int GetRowCount() override { return int(myRows.size()); }
  // Also measures the rows that came into view beyond the eager ones.
  void OnScrolled(uint32_t what) override;

  std::vector<GOW_TextCell*> myRows;  //: each row's cell array, one cell per column
  GOW_TextStore* myStore = nullptr;   //: where the cells and texts live; made with the first row
  int myEagerFitRows = INT32_MAX;     //: rows measured as their cells are set (SetEagerFitRows)

 protected:
  void OnAutoFitColumn(int column) override;
  void PaintRowTexts(HDC dc, int row) override;

 private:
  // Measures the cell when its column fits its text; grows the column when it is wider.
  void FitCell(GOW_TextCell& cell, int column);
  // Measures the cell when it has not been; the width it wants in its column.
  int WantedWidth(GOW_TextCell& cell);
  // Grows the fitting columns to the widest cells of the rows in view.
  void FitRowsInView();
  void SortByNumber(int column, bool ascending);
  void SortByText(int column, bool ascending);
};
