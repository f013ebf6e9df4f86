// ParameterInput: what the parameter and mapping steps of the working day do with the mouse
// and keyboard: devices clicked in the network diagram, rows of the device parameter page
// found by their group and label, scrolled into view, typed into and chosen from, and the
// cells of the connection tab's link list. Every action is queued input on a component's own
// window at a point taken from the component.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "gui/GOW_Component.h"
#include "platform/PLT_Types.h"

class CanOpenDevice;
class ConnectList;
class GOW_CheckBox;
class GOW_ComboBox;
class GOW_Component;
class GOW_Edit;
class GOW_Form;
class GOW_Splitter;
class NetworkWindow;
class WorkingDay;

namespace dayinput {

// ---- The network tab ----
NetworkWindow* Diagram(WorkingDay& day);
GOW_Form* Grid(WorkingDay& day);
CanOpenDevice* Node(WorkingDay& day, uint32_t nodeId);
// The centre of a device's picture in the diagram's client coordinates; false when the
// diagram does not show the node.
bool DevicePoint(WorkingDay& day, uint32_t nodeId, POINT* point);
// Scrolls the diagram until the point where() gives (in its client coordinates) lies in
// its view, as a user scrolls to what he wants to click; the point in *point.
void ShowInDiagram(WorkingDay& day, const std::function<bool(POINT*)>& where, POINT* point);
// Scrolls the diagram with its bars until the device's picture is inside it; its centre.
void ShowDevice(WorkingDay& day, uint32_t nodeId, POINT* point);
// Drags a splitter bar sideways by dx pixels.
void DragSplitter(WorkingDay& day, GOW_Splitter* bar, int dx);
// Clicks the devices in the diagram, the first alone and the others with Control held, and
// passes until the page shows the first of them.
void SelectDevices(WorkingDay& day, std::initializer_list<uint32_t> nodeIds);
// The text of a group's title key up to its first placeholder ("Slave settings in manager ").
std::u16string GroupTitle(const char* key);
// The controls of the first group whose title starts with the text, in row order; a row of
// several controls (a heartbeat consumer) is their container.
std::vector<GOW_Component*> GroupControls(WorkingDay& day, const std::u16string& group);
// The control of the row labelled by the key's text in that group; null when the page has
// no such row.
GOW_Component* RowControl(WorkingDay& day, const std::u16string& group, const char* labelKey);
// The children of a container, hidden and disabled ones too.
std::vector<GOW_Component*> Children(GOW_Component* container);
template <typename T>
T* Row(WorkingDay& day, const std::u16string& group, const char* labelKey) {
  return dynamic_cast<T*>(RowControl(day, group, labelKey));
}
// The first child of a row container of that kind (a consumer row's combo box or edit).
template <typename T>
T* Part(GOW_Component* container) {
  for (GOW_Component* child : Children(container))
    if (auto* part = dynamic_cast<T*>(child)) return part;
  return nullptr;
}
// Clicks the grid's scroll bar until the control lies inside the grid.
void ScrollIntoView(WorkingDay& day, GOW_Component* control);

// ---- Controls ----
// Clicks into the edit, types the text over what the focus selected and presses Enter.
void EnterText(WorkingDay& day, GOW_Edit* edit, std::u16string_view text);
// Opens the combo box with a click on its face and clicks the item with the key; false when
// the box has no such item or its list did not open.
bool Choose(WorkingDay& day, GOW_ComboBox* combo, int key);
// Clicks the check box of the row until it shows the state (0 off, 1 on); false when it
// never did or the row is missing or disabled.
bool SetCheck(WorkingDay& day, const std::u16string& group, const char* labelKey, int state);
// Passes until the network tab has built the page again and run the change path of the
// last edit. The page's controls of before may be gone: look them up again.
void WaitForPage(WorkingDay& day);
// The text an edit shows.
std::u16string TextOf(const GOW_Edit* edit);
// Where the program's undo history stands: the current record's place in the sequence of
// all records taken, modulo the ring's 100 (the place alone stops at 100 once it is full).
uint32_t Snapshots(WorkingDay& day);
// Records taken since that place (undone ones count back: one undo is 99).
uint32_t SnapshotsSince(WorkingDay& day, uint32_t before);

// ---- The main view's tabs ----
// Clicks the tab's header and passes until the main view shows it.
void ShowTab(WorkingDay& day, int tab);

// ---- The link list of the connection tab ----
ConnectList* LinkList(WorkingDay& day);
// The centre of a cell in the list's client coordinates.
POINT CellPoint(ConnectList* list, int row, int column);
// Clicks the cell, which opens its choice list, and clicks the item whose text contains
// the text; false when the list did not open or has no such item.
bool ChooseInCell(WorkingDay& day, int row, int column, std::u16string_view text);
// Passes until the list's choice list is closed and the generator has run over the last edit.
void WaitForLinks(WorkingDay& day);
// The slot of a node among the list's nodes, -1 when it takes no part.
int32_t SlotOf(WorkingDay& day, uint32_t nodeId);

}  // namespace dayinput
