// ConnectList: the link list's window: geometry, painting, mouse and keys, the two in-place
// editors, the context menu and the tooltips.
#include "views/PdoLinkList.h"

#include <algorithm>
#include <new>

#include "config/ConfigHost.h"
#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_DrawBitmap.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextMeasure.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Resources.h"
#include "platform/PLT_Scale.h"
#include "platform/PLT_Window.h"
#include "views/ConnectionTab.h"
#include "views/NumberText.h"
#include "views/ValueEntry.h"

namespace {

constexpr int kTextIndent = 5;            // text starts this far right of a cell's left edge
constexpr int kWheelStep = 22;            // pixels per wheel step
constexpr int kEditMargin = 10;           // an edited cell is shown with this much room
constexpr int kExpandCommand = CONNECT_CMD_SHOW_PARAMS;
// Row fills (COLORREF): a warning, an error; the selected row adds kSelectedTint.
constexpr COLORREF kWarningFill = 0x00F0F0;
constexpr COLORREF kErrorFill = 0x0000F0;
constexpr COLORREF kSelectedTint = 0x606000;
constexpr int kComboColumns[] = {kColSourceNode, kColSourceObject, kColDestinationNode,
                                 kColDestinationObject, kColTransmissionType};

bool IsComboColumn(int column) {
  for (int c : kComboColumns)
    if (c == column) return true;
  return false;
}
bool IsNumberColumn(int column) { return column >= kColSyncId && column <= kColCobId; }

// A refused cell says why as every page that edits the project does: the line that names the
// cell goes to the info log at once, the box comes at the list's next tick (after the edit
// has finished with its key), and the cell shows its value again, selected, so that the next
// keys replace it rather than add to it.
bool RefuseCell(ConnectList* list, GOW_Edit* edit, const std::u16string& why) {
  list->myRefusal = why;
  if (ConfigHost* host = list->myController->myHost) host->Log(RefusalLogLine(list->myRefusal).c_str());
  edit->ShowKeptValue();
  return false;
}

// The checks on commit; every key is taken as typed, and the commit judges the whole text.
// (An emptied COB-ID is no refusal: it hands the COB-ID back to the generator.)
bool ValidateCobIdEdit(GOW_Edit* edit, void* data) {
  auto* list = static_cast<ConnectList*>(data);
  ConnectListEdits& edits = list->myController->myEdits;
  // The cell went (the list was built again) while its edit held a text: nothing to take.
  if (edits.myEditRow < 0) return false;
  if (list->myController->ValidateCobId(edits.myEditRow, edit->Text())) return true;
  return RefuseCell(list, edit, edits.RefusalLine(edits.myEditRow, edits.myEditColumn, edit->Text()));
}

bool ValidateParameterEdit(GOW_Edit* edit, void* data) {
  auto* list = static_cast<ConnectList*>(data);
  ConnectListEdits& edits = list->myController->myEdits;
  if (edits.myEditRow < 0) return false;
  uint32_t value = 0;
  PdoLinkRanges ranges;
  const DYX_RangeSet* set = edits.GetColumnRange(edits.myEditRow, &ranges, edits.myEditColumn);
  if (ParseNumberText(edit->Text(), &value) && set && set->Contains(value)) return true;
  return RefuseCell(list, edit, edits.RefusalLine(edits.myEditRow, edits.myEditColumn, edit->Text()));
}

// A text longer than the cell takes, refused whole at its commit.
void RefusedCell(GOW_Edit* edit, int, void* data) {
  auto* list = static_cast<ConnectList*>(data);
  ConnectListEdits& edits = list->myController->myEdits;
  if (edits.myEditRow < 0) return;
  RefuseCell(list, edit, edit->myRefusal.Str());  // it names the cell
}

}  // namespace

ConnectList::ConnectList() : GOW_ListBase(GOW_KIND_APPLICATION) {}

ConnectList::~ConnectList() {
  // The editors are children of the list's window: they go first.
  delete myEdit;
  myEdit = nullptr;
  delete myCombo;
  myCombo = nullptr;
  if (myArrow) DeleteObject(myArrow);
  if (myController && myController->myList == this) myController->myList = nullptr;
}

ConnectListEdits& ConnectList::Edits() const { return myController->myEdits; }

ConnectList* ConnectList::Create(GOW_Core* parent, TextMap* controller, int width, int height) {
  auto* list = new (std::nothrow) ConnectList();
  if (!list) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  list->myController = controller;
  if (!list->InitWindow(parent, kTextMapColumnCount, 0, 0, width, height, kConnectListStyle)) {
    delete list;
    return nullptr;
  }
  return list;
}

bool ConnectList::InitWindow(GOW_Core* parent, int columnCount, int x, int y, int width, int height, uint32_t style) {
  if (!GOW_ListBase::InitWindow(parent, columnCount, x, y, width, height, style)) return false;
  myCombo = GOW_ComboBox::Create(uint32_t(GOW_STYLE_HIDDEN) | uint32_t(GOW_STYLE_NO_AUTO_ANCHORS) | uint32_t(GOW_COMBO_RESELECT), 100, this);
  if (!myCombo) return false;
  myCombo->myDropLimit = 500;
  myCombo->myBoundKey = &myChoiceKey;
  myRowHeight = myCombo->myHeight;
  // The edit box draws its sunken frame over the cell, as every in-place editor does.
  myEdit = GOW_Edit::Create(GOW_STYLE_HIDDEN | GOW_STYLE_NO_AUTO_ANCHORS | GOW_STYLE_CLIENT_EDGE, GOW_EDIT_TEXT, this, 0,
                            0, 100, myRowHeight);
  if (!myEdit || !myEdit->SetMaxLength(32)) return false;
  myArrow = GOW_System::LoadAlphaBitmap(GOW_ALPHA_RESOURCE | GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_TO_32BIT,
                                        MAKEINTRESOURCE(140), 0);
  // A missing arrow image only leaves column 2 empty.
  if (!myArrow) DYX_SetLastError(0);
  return true;
}

// --- Rows and geometry ---

int ConnectList::GetRowCount() { return Edits().RowCount(); }

void ConnectList::GetRowExtent(int row, int* top, int* height) {
  *top = row * RowPitch() + myRowSpacing / 2;
  *height = RowPitch();
}

void ConnectList::RecomputeContentHeight() {
  myContentHeight = GetRowCount() * RowPitch() + myRowSpacing;
  ApplyContentChange();
}

void ConnectList::OnRowsReset() {
  EndEdit();
  RecomputeContentHeight();
  FitObjectColumns();
  Invalidate();
}

void ConnectList::OnRowsChanged() {
  RecomputeContentHeight();
  FitObjectColumns();
  Invalidate();
}

void ConnectList::FitObjectColumns() {
  if (!myController || !gGuiSystem || !gGuiSystem->myDefaultFont) return;
  // While the parameter columns are hidden the four endpoint columns share the list's
  // width as they always did (the expand sign stays in view); shown, the object columns
  // keep their texts whole and the list scrolls sideways.
  if (!myController->myShowParameters) {
    SetColumnMinimumWidth(kColSourceObject, 0);
    SetColumnMinimumWidth(kColDestinationObject, 0);
  } else if (HDC dc = CreateCompatibleDC(nullptr)) {
    HGDIOBJ old = SelectObject(dc, gGuiSystem->myDefaultFont->myFont);
    const int rows = Edits().RowCount();
    for (int column : {kColSourceObject, kColDestinationObject}) {
      int widest = 0;
      char16_t text[256];
      for (int row = 0; row < rows; ++row) {
        myController->GetCellText(row, column, text, false);
        SIZE size{};
        int length = 0;
        while (length < 255 && text[length]) ++length;
        if (length && GetTextExtentPoint32(dc, text, length, &size) && size.cx > widest) widest = size.cx;
      }
      SetColumnMinimumWidth(column, widest ? widest + kTextIndent + GetSystemMetrics(SM_CXVSCROLL) + 2 : 0);
    }
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  // The new widths are placed now, headings and cells together: the rows read anew are
  // drawn next, and a cell drawn before its column was laid out again would stand under
  // another heading.
  if (myColumnLayoutPending) LayoutColumns(true);
}

int ConnectList::ComboCellWidth(const char16_t* text) const {
  int width = 0;
  GOW_TextMeasure measure(gGuiSystem ? gGuiSystem->myDefaultFont : nullptr, myWindow);
  measure.Measure(text, -1, &width, nullptr);
  return width + kTextIndent + GetSystemMetrics(SM_CXVSCROLL) + 2;
}

int ConnectList::RowAt(int x, int y) const {
  if (y < myHeaderHeight || x >= myViewportWidth) return -1;
  int offset = y - myHeaderHeight + myScrollY - myRowSpacing / 2;
  if (offset < 0) return -1;
  int row = offset / RowPitch();
  return row < Edits().RowCount() ? row : -1;
}

void ConnectList::ScrollToFirstProblem(bool rowAdded) {
  int row = Edits().FirstProblemRow(rowAdded);
  if (row < 0) return;
  int top = 0, height = 0;
  GetRowExtent(row, &top, &height);
  EnsureVisible(1, top, top + height);
}

// --- Columns and sorting ---

void ConnectList::SetVisibleColumns(uint32_t mask) {
  myRequestedColumns = mask;
  bool show = myController->myShowParameters != 0;
  for (int c : {kColSourceNode, kColDestinationNode})
    SetColumnWidth(c, show ? GOW_WIDTH_PIXELS : GOW_WIDTH_PERCENT, show ? PLT_Scaled(40) : 25);
  for (int c : {kColSourceObject, kColDestinationObject})
    SetColumnWidth(c, GOW_WIDTH_PERCENT, show ? 50 : 25);
  if (myController->myCollapsedPdoParamsFlag) mask &= ~0xFC0u;   // columns 6 to 11
  if (myController->myCollapsedPdoAssignFlag) mask &= ~0x3000u;  // columns 12 and 13
  // The expand sign's heading: "<" while the parameters are collapsed, ">" while shown.
  SetColumnTitle(kColExpand, myController->myCollapsedPdoParamsFlag ? u"<" : u">");
  // A text typed into a cell that is about to be hidden is applied first; an editor whose
  // column goes closes, the other follows its cell at once.
  ApplyPendingEdit();
  GOW_ListBase::SetVisibleColumns(mask);
  FitObjectColumns();
  if (myColumnLayoutPending) LayoutColumns(true);
  const int editColumn = Edits().myEditColumn;
  if (editColumn >= 0 && myColumns[editColumn].myHidden) EndEdit();
  PlaceEditors();
}

void ConnectList::SortRows(int column, bool ascending) {
  EndEdit();
  ConnectListEdits& edits = Edits();
  edits.mySelectedRow = mySelectedRow;
  edits.SortRows(column, ascending);
  mySelectedRow = edits.mySelectedRow;
  myHotRow = -1;
  Invalidate();
}

// --- Editors ---

void ConnectList::EndEdit() {
  ConnectListEdits& edits = Edits();
  edits.myEditRow = edits.myEditColumn = -1;
  edits.myCommitFlags = 0;
  myFocusedEditor = nullptr;
  if (myEdit && myEdit->myVisible) myEdit->Show(false);
  if (myCombo && myCombo->myVisible) myCombo->Show(false);
}

void ConnectList::BeginEdit(int row, int column, bool rename) {
  ConnectListEdits& edits = Edits();
  // Renaming is the edit box on an object cell, whose click otherwise opens the choices.
  rename = rename && (column == kColSourceObject || column == kColDestinationObject);
  // Step 1: the expand sign only remembers the press.
  if (column == kColExpand) {
    myExpandPress = -2;
    Invalidate();
    return;
  }
  ApplyPendingEdit();
  EndEdit();
  // Step 2: below the last row nothing is edited.
  if (row < 0 || row >= edits.RowCount()) return;
  if (IsComboColumn(column) && !rename) {
    // Step 3: the controller fills the choice list.
    std::vector<TextMapChoice> items;
    int32_t selected = -1;
    if (!myController->FillEditList(row, column, &items, &selected)) return;
    myCombo->RemoveAllItems();
    for (const TextMapChoice& item : items)
      if (!myCombo->AddItem(item.myKey, item.myColour, item.myText.c_str())) return;
    myChoiceKey = selected;
    {
      DYX_QuietScope quiet;  // a current value without an item shows an empty face
      myCombo->SelectByKey(selected);
    }
    edits.myChoiceRow = row;
    edits.myChoiceColumn = column;
    edits.myChoiceCommitted = 0;
    edits.myEditRow = row;
    edits.myEditColumn = column;
    myFocusedEditor = myCombo;
    PlaceEditors();
    myCombo->Show(true);
    myCombo->DropDown();
    return;
  }
  if (!rename && !(IsNumberColumn(column) && edits.CanEditNumber(row, column))) return;
  // Step 4: the edit box on the cell with its text, filter and check.
  const PdoLink* link = edits.Row(row);
  myEditText[0] = 0;
  myEdit->myFilter = nullptr;
  myEdit->myValidator = nullptr;
  myEdit->myValidatorData = this;
  myEdit->myRefused = rename ? nullptr : RefusedCell;
  myEdit->myRefusedData = this;
  if (rename) {
    // The object's name alone (its override, else the description's), as free text.
    bool source = column == kColSourceObject;
    uint32_t slot = source ? link->SourceSlot() : link->DestinationSlot();
    myController->ObjectName(slot, source ? link->SourceEntry() : link->DestinationEntry(), myEditText);
  } else if (column == kColCobId) {
    if (link->myCobId && !link->HasGeneratedCobId()) DYX_FormatWide(myEditText, 256, u"0x%X", link->CobIdValue());
    myEdit->myValidator = ValidateCobIdEdit;
  } else {
    DYX_FormatWide(myEditText, 256, u"%u", link->GetColumnValue(uint32_t(column)));
    myEdit->myValidator = ValidateParameterEdit;
  }
  edits.myEditRow = row;
  edits.myEditColumn = column;
  myEdit->BindText(256, myEditText);
  myEdit->SetText(myEditText, true);
  myEdit->SetFieldName(edits.CellName(row, column).c_str());
  // Step 5: the cell with some room around it, then the editor over it; a list wider than
  // its view also scrolls sideways to the cell (Enter and Tab move the edit on to the right).
  int top = 0, height = 0;
  GetRowExtent(row, &top, &height);
  EnsureVisible(1, top - kEditMargin, top + height + kEditMargin);
  int left = 0, cellTop = 0, right = 0, bottom = 0;
  GetCellRect(row, column, &left, &cellTop, &right, &bottom, false);
  const int offset = myScrollX - ClientEdgeX();
  EnsureVisible(0, left + offset, right + offset);
  myFocusedEditor = myEdit;
  PlaceEditors();
  // The whole text selected, as every in-place editor opens: what is typed replaces it. With
  // the caret at its end, "0x6F0" typed after Tab would be added to the COB-ID shown.
  myEdit->Show(true);
  myEdit->TakeFocus();
  myEdit->SelectAll();
}

void ConnectList::ApplyPendingEdit() {
  // Enter and Tab commit the edit box and move it on to the next number cell, and a click
  // on another cell commits it as it loses the focus: all of them arrive here before the
  // tick applies the text, which the move would otherwise throw away.
  ConnectListEdits& edits = Edits();
  if (!myEdit || !myEdit->myVisible || edits.myEditRow < 0) return;
  int row = edits.myEditRow, column = edits.myEditColumn;
  if (!myEdit->Commit()) return;
  edits.myEditRow = edits.myEditColumn = -1;
  if (edits.CommitEdit(row, column, myEditText)) Invalidate();
}

void ConnectList::PlaceEditors() {
  ConnectListEdits& edits = Edits();
  myPlacedLayout = myLayoutCount;
  GOW_Component* editor = myFocusedEditor;
  if (!editor || edits.myEditRow < 0) return;
  int left = 0, top = 0, right = 0, bottom = 0;
  GetCellRect(edits.myEditRow, edits.myEditColumn, &left, &top, &right, &bottom, false);
  bool inView = bottom > myHeaderHeight && top < myHeaderHeight + myViewportHeight && right > 0;
  // The editors are the list's own children: placed here, not by a container's layout.
  editor->myLeft = left;
  editor->myTop = top;
  editor->myRight = right;
  editor->myBottom = bottom;
  editor->UpdatePosition();
  if (!inView && editor->myVisible) editor->Show(false);
}

void ConnectList::ApplyEditors() {
  ConnectListEdits& edits = Edits();
  // Step 1: an accepted edit-box text.
  if (myEdit && myEdit->myCommitted && edits.myEditRow >= 0) {
    int row = edits.myEditRow, column = edits.myEditColumn;
    myEdit->Show(false);
    edits.myEditRow = edits.myEditColumn = -1;
    myFocusedEditor = nullptr;
    if (edits.CommitEdit(row, column, myEditText)) Invalidate();
  }
  // Step 2: a choice from the combo box.
  if (myCombo && myCombo->myChanged && edits.myChoiceRow >= 0) {
    myCombo->Show(false);
    edits.myEditRow = edits.myEditColumn = -1;
    myFocusedEditor = nullptr;
    if (edits.ApplyChoice(edits.myChoiceRow, edits.myChoiceColumn, uint32_t(myChoiceKey) & 0xFFFFFFu)) {
      FitObjectColumns();
      Invalidate();
    }
  } else if (myCombo && myCombo->myClosedThisTick && myCombo->myVisible) {
    myCombo->Show(false);
    edits.myEditRow = edits.myEditColumn = -1;
    myFocusedEditor = nullptr;
  }
}

void ConnectList::Tick() {
  GOW_ListBase::Tick();
  // Columns laid out again (a pending layout, a divider drag) move the open editor's cell,
  // and every cell is drawn again in its new place.
  if (myPlacedLayout != myLayoutCount) {
    PlaceEditors();
    Invalidate();
  }
  if (myEdit) myEdit->Tick();
  if (myCombo) myCombo->Tick();
  ApplyEditors();
  if (!myRefusal.empty()) {
    // Taken first: a tick that runs while the box is open finds nothing more to tell.
    std::u16string why;
    why.swap(myRefusal);
    if (myController && myController->myHost) myController->myHost->ShowRefusal(why.c_str());
  }
}

void ConnectList::OnScrolled(uint32_t what) {
  GOW_ListBase::OnScrolled(what);
  PlaceEditors();
}

void ConnectList::RemoveChild(GOW_Component* child) {
  if (child == myFocusedEditor) myFocusedEditor = nullptr;
  if (child == myEdit) myEdit = nullptr;
  if (child == myCombo) myCombo = nullptr;
}

bool ConnectList::CollectChildren(GOW_ComponentArray& out, uint32_t flags) {
  for (GOW_Component* child : {static_cast<GOW_Component*>(myCombo), static_cast<GOW_Component*>(myEdit)}) {
    if (!child || (!child->myVisible && !(flags & GOW_COLLECT_HIDDEN))) continue;
    if (!out.Append(child)) return false;
  }
  return true;
}

GOW_Component* ConnectList::NextTabStop(GOW_Component* after) {
  ConnectListEdits& edits = Edits();
  // From the edit box: the next editable number cell of the row, then of the rows below
  // (wrapping); from the list: the first one.
  int startRow = after == myEdit && edits.myEditRow >= 0 ? edits.myEditRow : 0;
  int startColumn = after == myEdit && edits.myEditRow >= 0 ? edits.myEditColumn + 1 : kColSyncId;
  int count = edits.RowCount();
  for (int i = 0; i <= count; ++i) {
    int row = (startRow + i) % (count > 0 ? count : 1);
    for (int column = i == 0 ? startColumn : kColSyncId; column <= kColCobId; ++column) {
      if (!edits.CanEditNumber(row, column)) continue;
      BeginEdit(row, column);
      return myEdit;
    }
  }
  return GOW_ListBase::NextTabStop(after);
}

// --- Input ---

void ConnectList::OnMouse(int x, int y, int type, uint32_t state) {
  int row = RowAt(x, y);
  int column = ColumnAtX(x);
  switch (type) {
    case GOW_MOUSE_WHEEL: {
      int steps = int(int16_t(state >> 16)) / 120;
      int bar = myVBarShown ? 1 : 0;
      ScrollTo(bar, (bar ? myScrollY : myScrollX) - steps * kWheelStep);
      return;
    }
    case GOW_MOUSE_MOVE:
      if (row != myHotRow || column != myHotColumn) {
        myHotRow = row;
        myHotColumn = column;
        if (y < myHeaderHeight || column == kColExpand) Invalidate();
      }
      return;
    case GOW_MOUSE_LEAVE:
      myHotRow = myHotColumn = -1;
      return;
    case GOW_MOUSE_LEFT_DOWN:
      if (row >= 0) {
        SetSelection(false, row, false);
        Edits().mySelectedRow = row;
      }
      BeginEdit(row, column);
      return;
    case GOW_MOUSE_LEFT_UP:
      if (myExpandPress == -2 && column == kColExpand) OnCommand(kExpandCommand, -1, -1);
      if (myExpandPress == -2) Invalidate();
      myExpandPress = -1;
      return;
    case GOW_MOUSE_RIGHT_UP:
      ShowContextMenu(x, y, row, column);
      return;
    default:
      GOW_ListBase::OnMouse(x, y, type, state);
      return;
  }
}

bool ConnectList::OnKey(const GOW_KeyEvent& event) {
  if (event.myDown && event.myVk == VK_DELETE && event.myComponent != myEdit) {
    if (Edits().DeleteRow(mySelectedRow)) OnRowsChanged();
    return true;
  }
  if (event.myDown && event.myVk == VK_INSERT && event.myComponent != myEdit) {
    if (Edits().MapNextObject(-1)) OnRowsChanged();
    return true;
  }
  bool handled = GOW_ListBase::OnKey(event);
  Edits().mySelectedRow = mySelectedRow;
  return handled;
}

void ConnectList::OnCommand(int command, int row, int column) {
  if (command == CONNECT_CMD_RENAME) {
    BeginEdit(row, column, true);
    return;
  }
  int before = Edits().RowCount();
  Edits().OnCommand(command, row, column);
  if (command == CONNECT_CMD_SHOW_PARAMS) {
    // The width adjustments of columns 0 and 1 are kept per state.
    int32_t* kept = myController->myColumnAdjustments[myController->myShowParameters ? 0 : 1];
    int32_t* now = myController->myColumnAdjustments[myController->myShowParameters ? 1 : 0];
    for (int c = 0; c < 2; ++c) {
      kept[c] = myColumns[c].myUserOffset;
      myColumns[c].myUserOffset = now[c];
    }
  }
  if (command == CONNECT_CMD_SHOW_PARAMS || command == CONNECT_CMD_SHOW_ASSIGN) SetVisibleColumns(myRequestedColumns);
  if (Edits().RowCount() != before) OnRowsChanged();
  Invalidate();
}

void ConnectList::ShowContextMenu(int x, int y, int row, int column) {
  EndEdit();
  ConnectMenuState state = Edits().GetMenuState(row, column);
  GOW_Menu* menu = GOW_Menu::Create(GOW_MENU_POPUP);
  // The dialog's window receives the choice: a menu without that owner never opens.
  if (!menu || !myDialog || !myDialog->AttachMenu(menu)) {
    delete menu;
    return;
  }
  // vk: the key that does the same in the list (OnKey), shown at the item's right edge.
  auto item = [&](const char* key, int id, bool enabled, uint32_t flags = 0, int vk = 0) {
    char16_t text[512];
    GOW_Menu::TextWithAccelerator(DYX_GetText(key), 0, vk, text, 512);
    return menu->AddItem(text, id, 0, -1, flags | (enabled ? 0u : uint32_t(GOW_MENU_DISABLED)));
  };
  const PdoLink* link = Edits().Row(row);
  bool lockItem = link && link->IsComplete() && !link->HasGeneratedCobId();
  bool built = item("LOC_TEXTMAP_MENU_MAP_NEXT_OBJ", CONNECT_CMD_MAP_NEXT, state.myMapNextEnabled, 0, VK_INSERT) &&
               item("LOC_TEXTMAP_MENU_DEL_MAPPING", CONNECT_CMD_DELETE, state.myDeleteEnabled, 0, VK_DELETE) &&
               item("LOC_TEXTMAP_MENU_RENAME_OBJ", CONNECT_CMD_RENAME, state.myRenameEnabled) && menu->AddSeparator(0) &&
               (state.myShowLock ? item("LOC_TEXTMAP_MENU_LOCK_PDO", CONNECT_CMD_LOCK, lockItem && state.myLockEnabled)
                                 : item("LOC_TEXTMAP_MENU_UNLOCK_PDO", CONNECT_CMD_UNLOCK, state.myLockEnabled)) &&
               menu->AddSeparator(0) && item("LOC_TEXTMAP_MENU_REGEN_MAPPING", CONNECT_CMD_REGENERATE, true) &&
               menu->AddSeparator(0) &&
               item("LOC_TEXTMAP_MENU_KEEP_RELATION", CONNECT_CMD_KEEP_RELATION, true, GOW_MENU_CHECK) &&
               menu->AddSeparator(0) &&
               item("LOC_TEXTMAP_MENU_SHOW_PDO_PARAMS", CONNECT_CMD_SHOW_PARAMS, true, GOW_MENU_CHECK) &&
               item("LOC_TEXTMAP_MENU_SHOW_PDO_ASSIGN", CONNECT_CMD_SHOW_ASSIGN, true, GOW_MENU_CHECK);
  if (built) {
    menu->CheckItem(CONNECT_CMD_KEEP_RELATION, state.myKeepRelationChecked);
    menu->CheckItem(CONNECT_CMD_SHOW_PARAMS, state.myShowParamsChecked);
    menu->CheckItem(CONNECT_CMD_SHOW_ASSIGN, state.myShowAssignChecked);
    POINT point{x, y};
    ClientToScreen(myWindow, &point);
    myMenuRow = row;
    myMenuColumn = column;
    if (menu->TrackPopup(point.x, point.y) && menu->myChosenId >= 0) OnCommand(menu->myChosenId, row, column);
  }
  delete menu;
}

// --- Tooltips ---

uint32_t ConnectList::GetIdAt(int x, int y, uint32_t kind) {
  if (kind != GOW_TIP_TOOLTIP) return GOW_ListBase::GetIdAt(x, y, kind);
  int row = RowAt(x, y);
  int column = ColumnAtX(x);
  if (row < 0 || column < 0) return 0;
  // The row counter changes the id whenever rows come or go, so the tip follows.
  return ((uint32_t(column) << 20) + 1u + uint32_t(row)) | uint32_t(Edits().myRowCounter) << 24;
}

bool ConnectList::GetTooltipText(uint32_t id, char16_t* text) {
  int column = int((id >> 20) & 0xF);
  int row = int(id & 0xFFFFF) - 1;
  return Edits().GetTooltipText(row, column, text, 1024);
}

// --- Painting ---

void ConnectList::PaintRow(HDC dc, int row, int top) {
  const PdoLink* link = Edits().Row(row);
  if (!link) return;
  const int height = RowPitch();
  // Step 1: a row with a problem is filled; the selected row is tinted.
  bool selected = row == mySelectedRow;
  RECT band{0, top, myRowPaintWidth - myScrollX, top + height};
  if (link->myStatus) {
    COLORREF fill = link->StatusClass() == PDOLINK_CLASS_WARNING ? kWarningFill : kErrorFill;
    if (selected) fill += kSelectedTint;
    HBRUSH brush = CreateSolidBrush(fill);
    FillRect(dc, &band, brush);
    DeleteObject(brush);
  } else if (selected) {
    FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  const GOW_DialogThemes* themes = myDialog ? &myDialog->myThemes : nullptr;
  PdoLinkRanges ranges;
  bool haveRanges = link->IsComplete() && myController->myLinks.GetValidRanges(*link, &ranges, PDOLINK_MASK_ALL);
  for (int column = 0; column < myColumnCount; ++column) {
    if (myColumns[column].myHidden) continue;
    int left = 0, cellTop = 0, right = 0, bottom = 0;
    GetCellRect(row, column, &left, &cellTop, &right, &bottom, false);
    if (right <= 0 || left >= myViewportWidth + ClientEdgeX()) continue;
    RECT cell{left, cellTop, right, bottom};
    if (column == kColArrow) {
      // Step 2: the arrow of a row with a source object.
      if (link->HasSourceObject() && myArrow) {
        int w = 0, h = 0;
        GOW_BitmapSize(myArrow, &w, &h);
        GOW_DrawAlphaBitmap(dc, myArrow, left + (right - left - w) / 2, cellTop + (bottom - cellTop - h) / 2, w, h);
      }
      continue;
    }
    if (column == kColExpand) continue;
    bool combo = IsComboColumn(column);
    bool number = IsNumberColumn(column);
    // Step 3: multi-object rows offer only their type; step 4: numbers on complete rows.
    if (combo && link->IsMultiObject() && column != kColTransmissionType) combo = false;
    if (number && !link->IsComplete()) continue;
    bool enabled = true;
    if (combo) {
      if (column <= kColSourceObject) enabled = !link->IsTpdoLocked();
      else if (column <= kColDestinationObject) enabled = !link->IsRpdoLocked();
      else enabled = haveRanges && ConnectListEdits::GetSingleValue(ranges.mySets[PDOLINK_RANGE_TRANSMISSION_TYPE]) == -2;
      if (column == kColTransmissionType && !link->IsComplete()) continue;
      DrawThemedElement(bottom - cellTop, cellTop, left, dc, themes, GOW_ELEMENT_COMBO_BOX,
                        enabled ? 0u : uint32_t(GOW_ELEMENT_DISABLED), right - left, myWindow);
      cell.right -= GetSystemMetrics(SM_CXVSCROLL);
    } else if (number) {
      if (!link->HasColumn(uint32_t(column))) continue;
      enabled = Edits().CanEditNumber(row, column);
      if (column == kColCobId && link->HasGeneratedCobId()) enabled = false;
      if (!myController->myCollapsedPdoParamsFlag)
        DrawThemedElement(bottom - cellTop, cellTop, left, dc, themes, GOW_ELEMENT_EDIT_FRAME,
                          enabled ? 0u : uint32_t(GOW_ELEMENT_DISABLED), right - left, myWindow);
    }
    char16_t text[256];
    myController->GetCellText(row, column, text, false);
    if (!text[0]) continue;
    cell.left += kTextIndent;
    // Cells draw their own faces, so their text keeps its colour on a selected row.
    SetTextColor(dc, enabled ? GOW_TextColour(GOW_COLOUR_DEFAULT) : GetSysColor(COLOR_GRAYTEXT));
    DrawText(dc, text, -1, &cell, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER | DT_END_ELLIPSIS);
  }
}

void ConnectList::OnHeaderClick(int column) {
  // The expand sign's heading toggles the parameter columns; the others sort.
  if (column == kColExpand) {
    OnCommand(kExpandCommand, -1, -1);
    return;
  }
  GOW_ListBase::OnHeaderClick(column);
}

void ConnectList::Paint(HDC dc, const RECT*) {
  int saved = SaveDC(dc);
  if (gGuiSystem && gGuiSystem->myDefaultFont) SelectObject(dc, gGuiSystem->myDefaultFont->myFont);
  SetBkMode(dc, TRANSPARENT);
  IntersectClipRect(dc, 0, myHeaderHeight, myViewportWidth + ClientEdgeX(), myHeaderHeight + myViewportHeight);
  int count = GetRowCount();
  int first = myScrollY / RowPitch();
  for (int row = first < 0 ? 0 : first; row < count; ++row) {
    int top = myHeaderHeight - myScrollY + row * RowPitch() + myRowSpacing / 2;
    if (top >= myHeaderHeight + myViewportHeight) break;
    PaintRow(dc, row, top);
  }
  RestoreDC(dc, saved);
}
