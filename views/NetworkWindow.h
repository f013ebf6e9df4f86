// NetworkWindow: the project drawn as a network diagram in the network tab: the project
// name, the bus, one band per group with its devices, each device's picture framed in the
// colour of its online state with its node id, name and first problem. The user selects and
// drags devices, edits names and node ids in place and runs the context commands; every
// change of the project goes through the application's change path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gui/GOW_ScrollableComponent.h"
#include "platform/PLT_ImageList.h"
#include "views/NetworkLayout.h"

class Application;
class CanOpenConfig;
class EdsFile;
class GOW_Edit;
struct EdsIdentityData;
struct GOW_Font;

// The project's name as the diagram and the summary show it: the name given to the project;
// while none was given, its file's name without the extension (the name the title bar shows
// once the project was saved or opened), and before it has a file "LOC_NETWORK_UNTITLED_CONFIG"
// in the language of the moment.
std::u16string ShownProjectName(const CanOpenConfig* project, const char16_t* fileName);

// What the window reads from and reports to its host, the network tab. The host runs the
// change path when myProjectChangedFlag is set and reloads its page when
// mySelectionChangedFlag is set, then clears the flag.
struct NetworkWindowOwner {
  Application* myApplication = nullptr;  // the project, its settings and problem list; not owned
  bool mySelectionChangedFlag = false;   // the window changed the devices' selection
  bool myProjectChangedFlag = false;     // an in-place name edit changed the project
  std::u16string myRefusal;              // why an in-place edit was refused, for the owner's message box
};

// The commands of OnCommand, as the context menu and the keys use them.
enum NetworkCommandType : int {
  NETWORK_COMMAND_ADD_GROUP = 1,
  NETWORK_COMMAND_DUPLICATE = 2,
  NETWORK_COMMAND_DELETE_DEVICES = 3,
  NETWORK_COMMAND_DELETE_GROUP = 4,
  NETWORK_COMMAND_SELECT_ALL = 5,
  NETWORK_COMMAND_SELECT_NONE = 6,
  NETWORK_COMMAND_SELECT_INVERT = 7,
  NETWORK_COMMAND_EXPORT_DCF = 8,
  NETWORK_COMMAND_ADD_TO_REPOSITORY = 9,
};

// The drag state of the left button.
enum NetworkDragType : int {
  NETWORK_DRAG_NONE = 0,
  NETWORK_DRAG_PRESSED = 1,  // pressed on a device; a move onto another item starts the drag
  NETWORK_DRAG_DRAGGING = 2,
};

class NetworkWindow : public GOW_ScrollableComponent {
 public:
  // The device pictures (resources 200 to 209; 200 the default).
  static constexpr int kBitmapCount = 10;
  static constexpr int kFirstBitmapResource = 200;
  // The help id of the whole window.
  static constexpr uint32_t kHelpId = 2000;
  // An in-place edit holds at most this many characters (the model's names hold 31).
  static constexpr int kEditLength = 31;

  ~NetworkWindow() override;

  // A shown window with a client edge in parent, laid out for the owner's project; null
  // with the last error set (RIV_LOC_ERR_OUT_OF_MEMORY, or 1 when the window could not be
  // made).
  static NetworkWindow* Create(GOW_Core* parent, NetworkWindowOwner* owner, int x, int y, int width, int height);

  // Lays the diagram out again from the project; dropEdit also ends an in-place edit
  // (without committing it: the project it was for may have gone), unless the change is the
  // edit's own (myOwnChangeRunning).
  void Layout(bool dropEdit);
  // Runs a NetworkCommandType; false when it failed (already shown) or changed nothing.
  bool OnCommand(int command);
  using GOW_Component::OnCommand;
  // The picture index (0 to 9) of an identity: the first row of the maker's table with the
  // same vendor and product and a matching or open revision; 0 otherwise.
  static int DeviceBitmapIndex(const EdsIdentityData& identity);
  // The picture of a device (its expected identity) or of a description; never null while
  // the window exists (the default picture stands in for one that failed to load).
  HBITMAP DeviceBitmap(const EdsIdentityData& identity) const;
  // The identity's lines as the tooltip shows them, appended to text. Flag mode counts only
  // fields whose match flags are 3; plain mode every number that is not all ones.
  static void AppendIdentityText(std::u16string* text, const EdsIdentityData& identity, bool flagMode);
  // The tooltip of a device: online status, expected (and actual) identity, its problems.
  std::u16string DeviceTooltip(const CanOpenDevice& device) const;
  // Starts dragging the selected devices: their pictures side by side, 10 pixels apart,
  // white transparent, under the pointer at (x, y). False with RIV_LOC_ERR_INTERNAL.
  bool BeginDrag(int x, int y);

  // A description dropped from the catalog at (x, y) in this window's client coordinates:
  // on a device it becomes that device's description, on a group line the group gets a new
  // node with it, on the bus or empty space the project does; a text item takes nothing.
  // True when nothing failed (failures are shown).
  bool DropDescription(EdsFile* eds, int x, int y);
  // The item under the client point (-1 none), in the order of Items().
  int ItemAt(int x, int y) const;
  const std::vector<NetworkItem>& Items() const { return myItems; }
  // The item being edited in place, -1 none.
  int EditedItem() const { return myEditedItem; }
  GOW_Edit* ActiveEdit() const;
  // ShownProjectName of the project and the application's file.
  std::u16string ShownName() const;
  int DragState() const { return myDragState; }

  GOW_Component* NextTabStop(GOW_Component* after) override;
  void Tick() override;
  void Paint(HDC dc, const RECT* update) override;
  bool PaintsItself() override { return true; }
  void UpdatePosition() override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  bool OnKey(const GOW_KeyEvent& event) override;
  uint32_t GetIdAt(int x, int y, uint32_t kind) override;
  bool GetTooltipText(uint32_t id, char16_t* text) override;
  void OnScrolled(uint32_t what) override;

  NetworkWindowOwner* myOwner = nullptr;  //: not owned
  // The change path of the window's own in-place edit runs: a relayout meanwhile keeps the
  // edit (on the item showing its target) instead of ending it.
  bool myOwnChangeRunning = false;

 private:
  NetworkWindow();
  bool LoadImages();
  CanOpenConfig* Project() const;
  // Starts editing a text item (types 0 and 1); false when it cannot be edited.
  bool BeginEdit(int item);
  // The edit's text committed: names go into the project (the owner runs the change path),
  // a node id renumbers the device when it is free and 1 to 127.
  static bool CommitEdit(GOW_Edit* edit, void* data);
  static void RevertEdit(GOW_Edit* edit, void* data);
  // A text longer than the edit holds, refused whole at its commit (RefuseEdit).
  static void RefusedEdit(GOW_Edit* edit, int why, void* data);
  // A refused in-place text: the edit shows its old text again; the refusal is logged and
  // handed to the owner for its message box.
  void RefuseEdit(GOW_Edit* edit, const std::u16string& why);
  void HideEdit();
  void PlaceEdit();
  // Where the edit of an item goes, in diagram coordinates: over the item with its margins,
  // wide enough for the whole text (a name centred on its item) and as tall as the item
  // draws it (all lines of a wrapped name), within the visible part of the diagram.
  RECT EditBounds(const NetworkItem& item, const char16_t* text) const;
  int NextTextItem(int after) const;
  // The item of the current layout that shows what wanted showed (same kind, device, group),
  // -1 none.
  int FindSameItem(const NetworkItem& wanted) const;
  void SelectionChanged();
  void SetHovered(int item);
  void PressItem(int item, bool left, uint32_t state);
  void ReleaseLeft(int x, int y, uint32_t state);
  void EndDragImage();
  // The group a drag of devices ends in: the last group over the bus, else the group of the
  // item; off every item, the group whose band holds the diagram point.
  ConfigGroup* DropGroup(const NetworkItem& item) const;
  ConfigGroup* BandAt(int x, int y) const;
  void ShowContextMenu(int x, int y);
  bool ExportDcf();
  bool AddToRepository();
  void ShowLastError();
  // Client point to diagram point.
  int DiagramX(int x) const { return x + myScrollX; }
  int DiagramY(int y) const { return y + myScrollY; }

  std::vector<NetworkItem> myItems;         //: the diagram of the last layout (at most 1024)
  // The project's name as drawn; the tick follows a save, an open and a language change.
  std::u16string myShownName;
  int myHoveredItem = -1;
  int myPressedItem = -1;
  int myEditedItem = -1;
  // What the edit is for, so that a commit finds its target again after a relayout: the
  // node id of a device, the index of a group, or the project name.
  enum EditTarget : int { kEditNone, kEditProjectName, kEditGroupName, kEditNodeId, kEditDeviceName };
  int myEditTarget = kEditNone;
  uint32_t myEditNodeId = 0;
  int myEditGroup = -1;
  GOW_Edit* myTextEdit = nullptr;            //: project, group name and node id; owned as a child
  GOW_Edit* myCentredEdit = nullptr;         //: device names; owned as a child
  uint8_t myEditClosed = 0;                  //: the edit committed or reverted; hidden at the next tick
  int myDragState = NETWORK_DRAG_NONE;
  int myLayoutNodes = 0;                     //: project node and group count at the last layout
  int myLayoutGroups = -1;                   //: -1 forces a relayout
  int myLastX = -1;                          //: last mouse position, diagram coordinates
  int myLastY = -1;
  ConfigGroup* myMenuGroup = nullptr;        //: the group line the context menu was opened on
  HBITMAP myBitmaps[kBitmapCount] = {};      //: owned; premultiplied 32-bit
  int myBitmapWidth[kBitmapCount] = {};
  int myBitmapHeight[kBitmapCount] = {};
  HICON myErrorIcon = nullptr;               //: shared system icons
  HICON myWarningIcon = nullptr;
  GOW_Font* myFont = nullptr;                //: own reference
  HIMAGELIST myDragImages = nullptr;         //: the drag image list while dragging
};
