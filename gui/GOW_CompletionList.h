// GOW_CompletionList: the list of folder and file names a path edit offers under (or over)
// itself while it has the focus. A click into it never takes the keyboard focus from the
// field: the focus goes straight back.
#pragma once

#include <vector>

#include "gui/GOW_TextList.h"

class GOW_PathEdit;

class GOW_CompletionList : public GOW_TextList {
 public:
  // Clears its path edit's pointer to it.
  ~GOW_CompletionList() override;

  // A hidden list of one column sorted by its text (UTF-16 code units) in the path edit's
  // dialog, with a border; null with 0x80000001 or 0x90000003.
  static GOW_CompletionList* Create(GOW_PathEdit* owner);

  // Appends a row with the name; folder rows are remembered as such.
  bool AddName(const char16_t* name, bool folder);
  // True when the row names a folder (the rows move when they are sorted).
  bool IsFolderRow(int row) const;
  void ClearRows() override;
  // The dialog ticks its children; this list is ticked by its path edit only, once a tick,
  // so that a selection change is seen in the tick that follows it.
  void Tick() override {}
  void TickFromOwner() { GOW_TextList::Tick(); }

  // Focus gained goes straight back to the path edit, leaving its selection alone.
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  GOW_PathEdit* myPathEdit = nullptr;
  std::vector<const GOW_TextCell*> myFolderRows;  //: the cell arrays of the rows that name folders

 private:
  WNDPROC myPreviousProc = nullptr;
};
