// ConnectList: the custom-drawn PDO link list of the connection tab: one line per link row,
// fourteen columns, in-place editing through one combo box (endpoints and transmission type)
// and one edit box (numbers, COB-ID, object names), a context menu, tooltips with the valid
// values and the row's problems, sorting, and rows with problems coloured. The rows and the
// rules live in the controller (TextMap and its ConnectListEdits); this is their window.
#pragma once

#include <cstdint>
#include <string>

#include "gui/GOW_ListBase.h"

class GOW_ComboBox;
class GOW_Edit;
class GOW_Menu;
class TextMap;
class ConnectListEdits;

// The list's style: no hot tracking, always active, no selection drawing of the base.
inline constexpr uint32_t kConnectListStyle = 0x30100;

class ConnectList : public GOW_ListBase {
 public:
  ConnectList();
  ~ConnectList() override;

  // A list in the parent with the controller's rows; null with the last error set.
  static ConnectList* Create(GOW_Core* parent, TextMap* controller, int width, int height);
  bool InitWindow(GOW_Core* parent, int columnCount, int x, int y, int width, int height, uint32_t style) override;

  // --- What the controller tells ---
  // The rows were replaced or came and went: the content height follows, then a redraw.
  void OnRowsReset();
  void OnRowsChanged();
  // Closes an open editor without applying it.
  void EndEdit();
  // Shows the first row with a problem, else (rowAdded) the last row.
  void ScrollToFirstProblem(bool rowAdded);

  // --- Editing ---
  // Opens the cell's editor: its choices, or the edit box on a number; with rename the edit
  // box on an object cell, holding the object's name.
  void BeginEdit(int row, int column, bool rename = false);
  // A command of the list (its context menu, the expand button) on a cell; the component's
  // own notification handler stays beside it.
  using GOW_ListBase::OnCommand;
  void OnCommand(int command, int row, int column);

  // --- Component ---
  GOW_Component* NextTabStop(GOW_Component* after) override;
  void Tick() override;
  void Paint(HDC dc, const RECT* update) override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  bool OnKey(const GOW_KeyEvent& event) override;
  uint32_t GetIdAt(int x, int y, uint32_t kind) override;
  bool GetTooltipText(uint32_t id, char16_t* text) override;
  void OnScrolled(uint32_t what) override;
  void SetVisibleColumns(uint32_t mask) override;
  void SortRows(int column, bool ascending) override;
  void OnHeaderClick(int column) override;
  int GetRowCount() override;
  void GetRowExtent(int row, int* top, int* height) override;
  void RemoveChild(GOW_Component* child) override;
  bool CollectChildren(GOW_ComponentArray& out, uint32_t flags) override;
  bool PaintsItself() override { return true; }

  // The width a combo cell needs to show the text whole (its indent and drop-down button).
  int ComboCellWidth(const char16_t* text) const;
  // The row under a client point (-1 none, also below the last row).
  int RowAt(int x, int y) const;
  int RowPitch() const { return myRowHeight + myRowSpacing; }

  TextMap* myController = nullptr;     // not owned
  GOW_Edit* myEdit = nullptr;          // owned
  GOW_ComboBox* myCombo = nullptr;     // owned
  GOW_Component* myFocusedEditor = nullptr;  // the open editor (myCombo or myEdit), or null
  GOW_Menu* myMenu = nullptr;          // owned by the dialog once attached
  HBITMAP myArrow = nullptr;           // owned; drawn in column 2
  int myRowHeight = 0;                 // the combo box's height
  int myHotColumn = -1;
  int myExpandPress = -1;              // -2 while the left button is down on the expand column
  int myChoiceKey = -1;                // the combo box's binding
  char16_t myEditText[256] = {};       // the edit box's binding (a longer text is refused whole)
  std::u16string myRefusal;            // why a cell was refused, for the box of the next tick
  uint32_t myRequestedColumns = 0xFFFFFFFFu;
  int myMenuRow = -1;                  // the row and column the context menu was opened on
  int myMenuColumn = -1;
  uint32_t myPlacedLayout = 0;         // the column layout the open editor was placed for

 private:
  ConnectListEdits& Edits() const;
  // The edit box's text committed but not yet applied (the box moves to another cell).
  void ApplyPendingEdit();
  void PlaceEditors();
  void ApplyEditors();
  void ShowContextMenu(int x, int y, int row, int column);
  void PaintRow(HDC dc, int row, int top);
  void RecomputeContentHeight();
  // The object columns at least as wide as their widest text (with the cell's indent and
  // drop-down button); a list narrower than its columns then scrolls sideways.
  void FitObjectColumns();
};
