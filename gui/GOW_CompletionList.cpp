// GOW_CompletionList: the completion rows of a path edit and its focus hand-back.
#include "gui/GOW_CompletionList.h"

#include <algorithm>
#include <new>

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_PathEdit.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Window.h"

GOW_CompletionList::~GOW_CompletionList() {
  if (myPathEdit && myPathEdit->myCompletionList == this) myPathEdit->myCompletionList = nullptr;
  if (myWindow && myPreviousProc) SetWindowLongPtr(myWindow, GWLP_WNDPROC, PLT_FromProc(myPreviousProc));
}

GOW_CompletionList* GOW_CompletionList::Create(GOW_PathEdit* owner) {
  if (!owner || !owner->myDialog) {
    DYX_ReportError(GOW_ERR_CREATE_WINDOW);
    return nullptr;
  }
  auto* list = new (std::nothrow) GOW_CompletionList();
  if (!list) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  list->myPathEdit = owner;
  // Hidden, placed by the path edit; the client edge is its border.
  uint32_t style = GOW_STYLE_HIDDEN | GOW_STYLE_NO_AUTO_ANCHORS | GOW_STYLE_CLIENT_EDGE;
  if (!list->InitWindow(owner->myDialog, 1, 0, 0, 0, 0, style)) {
    delete list;
    return nullptr;
  }
  list->SetColumnWidth(0, GOW_WIDTH_PERCENT, 100);
  list->SetColumnCompare(0, GOW_TextList::CompareRowsText, nullptr);
  list->mySortColumn = 0;
  list->mySortAscending = 1;
  list->myPreviousProc = PLT_AsProc(SetWindowLongPtr(list->myWindow, GWLP_WNDPROC, PLT_FromProc(WindowProc)));
  return list;
}

bool GOW_CompletionList::AddName(const char16_t* name, bool folder) {
  GOW_TextListRow row;
  if (!AddRow(&row, 0) || !SetCellText(row, 0, name)) return false;
  if (!folder) return true;
  try {
    myFolderRows.push_back(row.myCells);
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

bool GOW_CompletionList::IsFolderRow(int row) const {
  if (row < 0 || row >= int(myRows.size())) return false;
  return std::find(myFolderRows.begin(), myFolderRows.end(), myRows[size_t(row)]) != myFolderRows.end();
}

void GOW_CompletionList::ClearRows() {
  myFolderRows.clear();
  GOW_TextList::ClearRows();
}

LRESULT GOW_CompletionList::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* list = reinterpret_cast<GOW_CompletionList*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  WNDPROC previous = list ? list->myPreviousProc : nullptr;
  if (message == WM_SETFOCUS && list && list->myPathEdit && list->myPathEdit->myWindow) {
    list->myPathEdit->myCaretPosition = GOW_EDIT_CARET_KEEP_SELECTION;
    SetFocus(list->myPathEdit->myWindow);
    return 0;
  }
  if (!previous) return DefWindowProc(hwnd, message, wParam, lParam);
  return CallWindowProc(previous, hwnd, message, wParam, lParam);
}
