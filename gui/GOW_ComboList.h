// GOW_ComboList: the drop-down list of a combo box: one column without spacing or grid,
// filling its popup panel, tracking the item under the mouse and choosing it on release.
#pragma once

#include "gui/GOW_ListBase.h"

class GOW_ComboBox;
class GOW_PopupPanel;

class GOW_ComboList : public GOW_ListBase {
 public:
  explicit GOW_ComboList(GOW_ComboBox* combo);

  // The list in the panel, its right and bottom edges on the panel's size; null when the
  // window cannot be made.
  static GOW_ComboList* Create(GOW_ComboBox* combo, GOW_PopupPanel* panel);

  void Paint(HDC dc, const RECT* update) override;
  // Moves track the item under the mouse; a release chooses it; the wheel scrolls.
  void OnMouse(int x, int y, int type, uint32_t state) override;
  // The arrows, Page Up and Down, Home and End move the hot item; Enter and Space choose
  // it; Escape closes without a choice. Every other key is the list's.
  bool OnKey(const GOW_KeyEvent& event) override;
  bool PaintsItself() override { return true; }
  bool ShowsFocusCue() override { return true; }
  int GetRowCount() override;
  void GetRowExtent(int row, int* top, int* height) override;

  // Makes the item hot, scrolled into view when asked.
  void SetHotItem(int item, bool ensureVisible);

  GOW_ComboBox* myCombo = nullptr;
  int myHotItem = -1;
  int myItemHeight = 0;  //: the larger of the default font's height and the tallest image
};
