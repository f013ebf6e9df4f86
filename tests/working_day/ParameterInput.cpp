// ParameterInput: the mouse and keyboard of the parameter and mapping steps, on the network
// diagram, the device parameter page's grid, the main view's tabs and the link list.
#include "tests/working_day/ParameterInput.h"

#include <gtest/gtest.h>

#include "app/RIV_UndoHistory.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_ComboList.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_Splitter.h"
#include "gui/GOW_TabControl.h"
#include "platform/PLT_TabControl.h"
#include "platform/PLT_Window.h"
#include "tests/working_day/WorkingDay.h"
#include "views/ConnectionTab.h"
#include "views/MainView.h"
#include "views/NetworkWindow.h"
#include "views/PdoLinkList.h"
#include "views/ViewsApplication.h"

namespace dayinput {

namespace {

// A grid scrolls by lines of a few pixels: a long page needs this many clicks at most.
constexpr int kMaxScrollClicks = 400;

// compare() clips its range to the length of the text, so a text shorter than the prefix is simply
// unequal. An empty prefix matches every text.
bool StartsWith(const std::u16string& text, const std::u16string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// ---- The network tab ----

NetworkWindow* Diagram(WorkingDay& day) {
  // Null when there is no window and also when the window is of another class, so callers test one
  // result for both.
  return dynamic_cast<NetworkWindow*>(day.Main().myNetworkTab.myNetworkWindow);
}

GOW_Form* Grid(WorkingDay& day) { return day.Main().myNetworkTab.myGrid; }

CanOpenDevice* Node(WorkingDay& day, uint32_t nodeId) {
  DYX_QuietScope quiet;  // a missing node is the caller's finding, not an error report
  return day.App().myProject.GetNode(nodeId);
}

bool DevicePoint(WorkingDay& day, uint32_t nodeId, POINT* point) {
  NetworkWindow* diagram = Diagram(day);
  if (!diagram) return false;
  for (const NetworkItem& item : diagram->Items()) {
    // An item without a device is skipped before its node id is read. Item rectangles are in the
    // diagram's scrolled content, so the scroll offset is taken off: a picture from 300 to 400
    // with myScrollX at 250 has its centre at client x 100.
    if (item.myType != NETWORK_ITEM_DEVICE || !item.myDevice || item.myDevice->myNodeId != nodeId) continue;
    *point = POINT{(item.myLeft + item.myRight) / 2 - diagram->myScrollX,
                   (item.myTop + item.myBottom) / 2 - diagram->myScrollY};
    return true;
  }
  return false;
}

void ShowInDiagram(WorkingDay& day, const std::function<bool(POINT*)>& where, POINT* point) {
  NetworkWindow* diagram = Diagram(day);
  ASSERT_NE(diagram, nullptr) << "the network tab shows no diagram";
  for (int clicks = 0; clicks < kMaxScrollClicks; ++clicks) {
    // The point is asked for anew in each round, because every scroll click moves the item in
    // client coordinates.
    ASSERT_TRUE(where(point)) << "no such item in the diagram";
    int bar = -1, request = 0;
    // Inside the view: the scroll bars are no place to click.
    if (point->x < 0 || point->x >= diagram->myViewportWidth) bar = SB_HORZ, request = point->x < 0 ? SB_LINEUP : SB_LINEDOWN;
    // Tested after the horizontal case and overrides it: a point outside both ways is first
    // brought in vertically, then sideways in later rounds. One bar is clicked per round.
    if (point->y < 0 || point->y >= diagram->myViewportHeight) bar = SB_VERT, request = point->y < 0 ? SB_LINEUP : SB_LINEDOWN;
    if (bar < 0) return;
    PLT_TestScrollClick(diagram->myWindow, bar, request);
    day.Pass();
  }
  ADD_FAILURE() << "the diagram does not scroll the item into view";
}

void ShowDevice(WorkingDay& day, uint32_t nodeId, POINT* point) {
  ASSERT_NE(Diagram(day), nullptr) << "the network tab shows no diagram";
  ASSERT_TRUE(DevicePoint(day, nodeId, point)) << "node " << nodeId << " is not in the diagram";
  // The lambda looks the device up again by its id instead of keeping an item, so it follows the
  // scroll position and any new layout.
  ShowInDiagram(day, [&](POINT* p) { return DevicePoint(day, nodeId, p); }, point);
}

void SelectDevices(WorkingDay& day, std::initializer_list<uint32_t> nodeIds) {
  NetworkWindow* diagram = Diagram(day);
  ASSERT_NE(diagram, nullptr) << "the network tab shows no diagram";
  bool first = true;
  for (uint32_t id : nodeIds) {
    POINT point;
    // A fatal failure inside ShowDevice returns from that function alone. This check ends the
    // selection too, before an unset point is clicked.
    ASSERT_NO_FATAL_FAILURE(ShowDevice(day, id, &point));
    // Control goes down after the scrolling and comes up right after the click, so it is held for
    // the click alone.
    if (!first) PLT_TestKey(VK_CONTROL, true);
    day.Click(diagram->myWindow, point);
    if (!first) {
      PLT_TestKey(VK_CONTROL, false);
      day.Pass();
    }
    first = false;
  }
  // The list must hold at least one id, since its first element is read here without a check.
  CanOpenDevice* expected = Node(day, *nodeIds.begin());
  NetworkTab& tab = day.Main().myNetworkTab;
  // The page counts as shown when the first device is current, the selection has the full number,
  // no rebuild is pending and the new grid has groups. Any one of these alone can hold while the
  // old page still stands.
  ASSERT_TRUE(day.PassUntil([&] {
    return tab.myCurrentDevice == expected && tab.mySelectedDevices.Count() == int32_t(nodeIds.size()) &&
           !tab.myPageRebuildFlag && tab.myGrid && tab.myGrid->GroupCount() > 0;
  }, 20)) << "the page does not show the selected devices";
}

void DragSplitter(WorkingDay& day, GOW_Splitter* bar, int dx) {
  ASSERT_NE(bar, nullptr);
  // One motion: the bar follows the pointer, and the release comes over the bar where it
  // now stands (its own client coordinates moved with it).
  POINT grip{bar->myWidth / 2, bar->myHeight / 2};
  // Taken before the press, because myLeft changes as the bar follows the pointer.
  const int target = bar->myLeft + dx;
  PLT_TestMouse(bar->myWindow, PLT_TEST_MOVE, grip.x, grip.y);
  PLT_TestMouse(bar->myWindow, PLT_TEST_LEFT_DOWN, grip.x, grip.y);
  day.Pass();
  PLT_TestMouse(bar->myWindow, PLT_TEST_MOVE, grip.x + dx, grip.y);
  day.Pass();
  // With the bar at 200, a grip of 3 and dx 50, the move goes to client x 53, which is 253 in the
  // parent. The bar then stands at 250, so the same pointer position is client x 3 again.
  PLT_TestMouse(bar->myWindow, PLT_TEST_LEFT_UP, grip.x, grip.y);
  day.Pass();
  EXPECT_EQ(bar->myLeft, target);
}

std::u16string GroupTitle(const char* key) {
  std::u16string title = DYX_GetText(key);
  // A group's shown title has its placeholder filled in, so the fixed part before it is what
  // StartsWith can match. A title that begins with a placeholder gives an empty text, which
  // matches the first group.
  size_t placeholder = title.find(u'%');
  return placeholder == std::u16string::npos ? title : title.substr(0, placeholder);
}

std::vector<GOW_Component*> GroupControls(WorkingDay& day, const std::u16string& group) {
  std::vector<GOW_Component*> controls;
  GOW_Form* grid = Grid(day);
  // A missing grid, a missing group and a group without rows all give an empty vector. The first
  // matching group ends the search.
  for (int g = 0; grid && g < grid->GroupCount(); ++g) {
    GOW_FormGroup* found = grid->Group(g);
    if (!StartsWith(found->myName.Str(), group)) continue;
    for (int32_t r = 0; r < found->myRows.Count(); ++r) controls.push_back(found->myRows[r].myControl);
    break;
  }
  return controls;
}

GOW_Component* RowControl(WorkingDay& day, const std::u16string& group, const char* labelKey) {
  const std::u16string label = DYX_GetText(labelKey);
  GOW_Form* grid = Grid(day);
  for (int g = 0; grid && g < grid->GroupCount(); ++g) {
    GOW_FormGroup* found = grid->Group(g);
    if (!StartsWith(found->myName.Str(), group)) continue;
    auto* list = dynamic_cast<GOW_ComponentList*>(found->myList);
    // The first group that matches decides: when it has no component list or no such label, later
    // groups with the same title start are not searched.
    if (!list) return nullptr;
    for (int32_t r = 0; r < list->myRows.Count(); ++r) {
      GOW_ComponentListCell* cells = list->myRows[r]->myCells;
      auto* name = dynamic_cast<GOW_Label*>(cells[0].myComponent);
      // The label must match in full, unlike the group title. Cell 0 holds the label and cell 1
      // the control; a row whose first cell is no label is passed over.
      if (name && std::u16string(name->myText.Str()) == label) return cells[1].myComponent;
    }
    return nullptr;
  }
  return nullptr;
}

std::vector<GOW_Component*> Children(GOW_Component* container) {
  GOW_ComponentArray children;
  std::vector<GOW_Component*> out;
  if (!container || !container->CollectChildren(children, GOW_COLLECT_HIDDEN | GOW_COLLECT_DISABLED)) return out;
  for (int32_t i = 0; i < children.Count(); ++i) out.push_back(children[i]);
  return out;
}

// Where the control's row lies against the grid's view: -1 above it, 1 below it, 0 in it.
// A row out of view has no windows yet: its place comes from its list's rows.
int PlaceInGrid(GOW_Form* grid, GOW_Component* control) {
  RECT area, rect;
  GetWindowRect(grid->myWindow, &area);
  // Both rectangles are in screen coordinates, so they compare directly, however deep the control
  // is nested.
  if (control->myWindow && control->myVisible && GetWindowRect(control->myWindow, &rect)) {
    return rect.top < area.top ? -1 : (rect.bottom > area.bottom ? 1 : 0);
  }
  GOW_Component* cell = control;
  // A control inside a row container is not itself a cell. The climb stops at the ancestor
  // directly below the list, which is what the rows hold.
  while (cell->myParent && cell->myParent->myKind != GOW_KIND_COMPONENT_LIST)
    cell = static_cast<GOW_Component*>(cell->myParent);
  auto* list = dynamic_cast<GOW_ComponentList*>(cell->myParent);
  // A control outside any list counts as below, so ScrollIntoView scrolls down until its click
  // limit and reports the failure there.
  if (!list) return 1;
  for (int32_t r = 0; r < list->myRows.Count(); ++r) {
    for (int c = 0; c < 2; ++c) {  // a grid row: its label and its control
      if (list->myRows[r]->myCells[c].myComponent != cell) continue;
      int top = 0;
      int height = 0;
      list->GetRowExtent(r, &top, &height);
      // The row's extent is relative to its list, and the list's top brings it into the grid's
      // view. A row at 500 of height 20 in a list at -300 spans 200 to 220, which is inside a
      // viewport of 400; with the list at 0 it ends at 520 and lies below.
      top += list->myTop;
      return top < 0 ? -1 : (top + height > grid->myViewportHeight ? 1 : 0);
    }
  }
  return 1;
}

void ScrollIntoView(WorkingDay& day, GOW_Component* control) {
  GOW_Form* grid = Grid(day);
  ASSERT_TRUE(grid && control);
  for (int clicks = 0; clicks < kMaxScrollClicks; ++clicks) {
    // Measured again after each click, since scrolling moves the row and may give it windows,
    // which switches PlaceInGrid to its other way of measuring.
    int place = PlaceInGrid(grid, control);
    if (place < 0) {
      PLT_TestScrollClick(grid->myWindow, SB_VERT, SB_LINEUP);
    } else if (place > 0) {
      PLT_TestScrollClick(grid->myWindow, SB_VERT, SB_LINEDOWN);
    } else {
      return;
    }
    day.Pass();
  }
  ADD_FAILURE() << "the grid does not scroll the row into view";
}

// ---- Controls ----

void EnterText(WorkingDay& day, GOW_Edit* edit, std::u16string_view text) {
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->myEnabled) << "the edit is disabled";
  // Enter may rebuild the page and with it this edit: whether it lies in the grid is read now.
  bool inGrid = Grid(day) && edit->myDialog == Grid(day)->myDialog;
  if (inGrid) ScrollIntoView(day, edit);
  day.Click(edit->myWindow, POINT{4, edit->myHeight / 2});
  // The click places the caret; the user takes the whole old text before typing.
  day.Key('A', true);
  day.Type(text);
  // Compared before Enter, while the edit is sure to exist. After Enter the pointer is not used
  // again.
  ASSERT_EQ(TextOf(edit), std::u16string(text)) << "the edit did not take the typing";
  day.Key(VK_RETURN);
  if (inGrid) WaitForPage(day);
}

bool Choose(WorkingDay& day, GOW_ComboBox* combo, int key) {
  if (!combo || !combo->myEnabled) return false;
  if (Grid(day) && combo->myDialog == Grid(day)->myDialog) ScrollIntoView(day, combo);
  // An open list is used as it stands; the face is clicked only to open one.
  if (!combo->myList) day.Click(combo->myWindow, POINT{8, combo->myHeight / 2});
  GOW_ComboList* list = combo->myList;
  if (!list) return false;
  for (int i = 0; i < combo->ItemCount(); ++i) {
    if (combo->Item(i)->myKey != key) continue;
    // The middle of the item in the list's client coordinates: item 5 at height 16 with a scroll
    // of 48 gives 80 - 48 + 8 = 40.
    int y = i * list->myItemHeight - list->myScrollY + list->myItemHeight / 2;
    // Read before the click, because the choice may rebuild the page and destroy the combo box.
    bool onPage = Grid(day) && combo->myDialog == Grid(day)->myDialog;
    day.Click(list->myWindow, POINT{8, y});
    if (onPage) WaitForPage(day);
    return true;
  }
  return false;
}

bool SetCheck(WorkingDay& day, const std::u16string& group, const char* labelKey, int state) {
  // A three-state box steps 2 -> 0 -> 1; every click builds the page anew, so the box is
  // looked up again before each.
  for (int clicks = 0; clicks < 4; ++clicks) {
    auto* box = dynamic_cast<GOW_CheckBox*>(RowControl(day, group, labelKey));
    // A disabled box gives false even when it already shows the wanted state.
    if (!box || !box->myEnabled) return false;
    // Tested before clicking, so a box already in the state causes no edit. Going from 2 to 1
    // takes two clicks, and the third round returns here; four rounds leave room to see the result
    // of three clicks.
    if (box->myState == state) return true;
    ScrollIntoView(day, box);
    day.Click(box->myWindow, POINT{6, box->myHeight / 2});
    WaitForPage(day);
  }
  return false;
}

void WaitForPage(WorkingDay& day) {
  NetworkTab& tab = day.Main().myNetworkTab;
  // The result of the wait is dropped, so a page that does not settle in time shows up in the
  // caller's own checks.
  day.PassUntil([&] { return !tab.myPageRebuildFlag && !tab.myModifiedFlag && !tab.myPdoSectionRebuildFlag; }, 20);
  day.Pass();
}

std::u16string TextOf(const GOW_Edit* edit) { return edit ? std::u16string(edit->Text()) : std::u16string(); }

uint32_t Snapshots(WorkingDay& day) {
  const RIV_UndoHistory& undo = day.App().myUndo;
  // Once the ring is full a new record moves myFirst and leaves myPosition at the capacity, so the
  // sum still advances: first 7 with position 100 gives 7, the next record gives 8.
  return (undo.myFirst + undo.myPosition) % RIV_UndoCapacity;
}

uint32_t SnapshotsSince(WorkingDay& day, uint32_t before) {
  // The capacity is added before subtracting to keep the unsigned value from wrapping below zero:
  // from 98 to 1 is 1 + 100 - 98 = 3. A full round of 100 records reads as 0.
  return (Snapshots(day) + RIV_UndoCapacity - before) % RIV_UndoCapacity;
}

// ---- The main view's tabs ----

void ShowTab(WorkingDay& day, int tab) {
  GOW_TabControl* tabs = day.Main().myTabControl;
  ASSERT_NE(tabs, nullptr);
  RECT r{};
  // SendMessage returns after the control has filled the rectangle, so a local variable can
  // receive it. An index without a tab returns zero and fails here.
  ASSERT_TRUE(SendMessage(tabs->myWindow, TCM_GETITEMRECT, WPARAM(tab), reinterpret_cast<LPARAM>(&r)));
  day.Click(tabs->myWindow, POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  ASSERT_TRUE(day.PassUntil([&] { return day.Main().CurrentTab() == tab; })) << "tab " << tab;
}

// ---- The link list ----

ConnectList* LinkList(WorkingDay& day) { return day.Main().myConnectionTab.myList; }

POINT CellPoint(ConnectList* list, int row, int column) {
  int left = 0, top = 0, right = 0, bottom = 0;
  list->GetCellRect(row, column, &left, &top, &right, &bottom, false);
  // A cell beside the view (the list scrolls sideways when its columns are wider) is
  // scrolled into it first, as the user does with the scroll bar.
  if (left < 0 || right > list->myViewportWidth) {
    // GetCellRect gives client coordinates while EnsureVisible takes content ones, so the scroll
    // offset is added back: left -30 at scroll 200 is 170. The rectangle is then stale and must be
    // read again.
    list->EnsureVisible(GOW_SCROLL_HORIZONTAL, left + list->myScrollX, right + list->myScrollX);
    list->GetCellRect(row, column, &left, &top, &right, &bottom, false);
  }
  return POINT{(left + right) / 2, (top + bottom) / 2};
}

bool ChooseInCell(WorkingDay& day, int row, int column, std::u16string_view text) {
  ConnectList* list = LinkList(day);
  if (!list) return false;
  day.Click(list->myWindow, CellPoint(list, row, column));
  GOW_ComboBox* combo = list->myCombo;
  if (!combo || !combo->myVisible) return false;
  for (int i = 0; i < combo->ItemCount(); ++i) {
    // The first item containing the text wins, so "IO 1" would also accept an earlier "IO 10".
    // Pass a text that singles out the item.
    if (std::u16string_view(combo->Item(i)->Text()).find(text) == std::u16string_view::npos) continue;
    if (!Choose(day, combo, combo->Item(i)->myKey)) return false;
    WaitForLinks(day);
    return true;
  }
  return false;
}

void WaitForLinks(WorkingDay& day) {
  TextMap& tab = day.Main().myConnectionTab;
  ConnectList* list = tab.myList;
  day.PassUntil([&] {
    // Without a list the condition stays false and the wait runs to its limit. The combo box
    // belongs to the list, so the list is tested first.
    return list && !list->myCombo->myVisible && !tab.myDirty && !tab.myGenerating;
  }, 20);
  day.Pass();
}

int32_t SlotOf(WorkingDay& day, uint32_t nodeId) { return day.Main().myConnectionTab.myLinks.SlotOfNodeId(nodeId); }

}  // namespace dayinput
