// GOW_ComboList: the combo box's drop-down list: geometry, hot item, choosing and painting.
#include "gui/GOW_ComboList.h"

#include <new>

#include "core/DYX_Error.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_PopupPanel.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Theme.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Window.h"

namespace {

constexpr int kPageItems = 5;

}  // namespace

GOW_ComboList::GOW_ComboList(GOW_ComboBox* combo) : GOW_ListBase(GOW_KIND_COMBO_LIST), myCombo(combo) {
  myItemHeight = combo->ItemHeight();
}

GOW_ComboList* GOW_ComboList::Create(GOW_ComboBox* combo, GOW_PopupPanel* panel) {
  auto* list = new (std::nothrow) GOW_ComboList(combo);
  if (!list) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!list->InitWindow(panel, 1, 0, 0, panel->myWidth, panel->myHeight, GOW_STYLE_NO_AUTO_ANCHORS)) {
    delete list;
    return nullptr;
  }
  list->SetMetrics(0, 0, 0, list->myGridColour);
  list->myContentHeight = list->myItemHeight * combo->ItemCount();
  // The list fills its panel whatever size the panel takes.
  list->myRightAnchor = GOW_Anchor{&panel->myWidth, 0};
  list->myBottomAnchor = GOW_Anchor{&panel->myHeight, 0};
  list->UpdateEdges();
  return list;
}

int GOW_ComboList::GetRowCount() { return myCombo ? myCombo->ItemCount() : 0; }

void GOW_ComboList::GetRowExtent(int row, int* top, int* height) {
  *top = row * myItemHeight;
  *height = myItemHeight;
}

void GOW_ComboList::SetHotItem(int item, bool ensureVisible) {
  int count = GetRowCount();
  if (item >= count) item = count - 1;
  if (item < 0 && count > 0 && ensureVisible) item = 0;
  if (item != myHotItem) {
    myHotItem = item;
    Invalidate();
  }
  if (ensureVisible && item >= 0) EnsureVisible(GOW_SCROLL_VERTICAL, item * myItemHeight, (item + 1) * myItemHeight);
}

void GOW_ComboList::OnMouse(int x, int y, int type, uint32_t state) {
  switch (type) {
    case GOW_MOUSE_MOVE: {
      // The item under the mouse, clamped to the first and the last.
      int item = myItemHeight > 0 ? (myScrollY + y) / myItemHeight : 0;
      if (y + myScrollY < 0) item = 0;
      SetHotItem(item < 0 ? 0 : item, false);
      break;
    }
    case GOW_MOUSE_LEFT_UP:
      myCombo->ChooseFromList(myCombo->Item(myHotItem));
      break;
    case GOW_MOUSE_WHEEL: GOW_ScrollableComponent::OnMouse(x, y, type, state); break;
    default: break;
  }
}

bool GOW_ComboList::OnKey(const GOW_KeyEvent& event) {
  if (IsStepKey(event.myVk)) {
    if (event.myDown) SetHotItem(StepTarget(event.myVk, myHotItem, GetRowCount(), kPageItems), true);
    return true;
  }
  switch (event.myVk) {
    case VK_RETURN:
    case VK_SPACE:
      if (event.myDown) myCombo->ChooseFromList(myCombo->Item(myHotItem));
      return true;
    case VK_ESCAPE:
      if (event.myDown) myCombo->ChooseFromList(nullptr);
      return true;
    default: return GOW_ListBase::OnKey(event);
  }
}

void GOW_ComboList::Paint(HDC dc, const RECT*) {
  const int count = GetRowCount();
  if (myItemHeight <= 0 || count == 0) return;
  const GOW_DialogThemes* themes = myDialog ? &myDialog->myThemes : nullptr;
  int first = myScrollY / myItemHeight;
  for (int i = first; i < count; ++i) {
    int top = i * myItemHeight - myScrollY;
    if (top >= myViewportHeight) break;
    if (i == myHotItem) {
      DrawThemedElement(myItemHeight, top, 0, dc, themes, GOW_ELEMENT_LIST_ITEM, GOW_ELEMENT_HOT, myViewportWidth, myWindow);
    }
    const GOW_ComboItem* item = myCombo->Item(i);
    RECT rect{0, top, myViewportWidth, top + myItemHeight};
    myCombo->DrawItem(dc, item, rect, GOW_TextColour(item->myColour));
  }
}
