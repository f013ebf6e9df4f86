// GOW_Tree: the toolkit's tree on the platform's tree view. It mirrors the control's items
// in GOW_TreeItem records keyed by the owner's integer value and does selection, expansion
// (with the owner's veto), renaming in place with its own edit, a context menu and drag and
// drop itself: the control never sees a button press. The selection change, the context
// command and the origin of the selection are published for one tick, and the expanded
// items, the selection and the scroll position survive a rebuild (SaveState, the owner
// inserts the items again, RestoreState).
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_String.h"
#include "gui/GOW_Component.h"
#include "platform/PLT_ImageList.h"
#include "platform/PLT_TreeView.h"

class GOW_Edit;
class GOW_Menu;
class GOW_Tree;

struct GOW_TreeItem {
  // Deletes the children's records (not the control's items).
  ~GOW_TreeItem();
  // This item or its first descendant (depth first) with the value; null when none.
  GOW_TreeItem* FindByValue(int value);
  // Ancestors up to the top level (a top-level item has 0).
  int Depth() const;

  int myValue = 0;                  //: the owner's key for the item
  HTREEITEM myHandle = nullptr;     //: the control's item; null for the root
  DYX_String myText;
  int myRenameLength = 0;           //: the longest name when renaming; 0 = not renamable
  uint8_t myExpanded = 0;
  GOW_TreeItem* myParent = nullptr; //: null for the root
  DYX_GrowingArray<GOW_TreeItem*, 8> myChildren;  //: in insertion (or compare) order
};

// Flags of InsertItem.
enum TreeInsertFlagType : uint32_t {
  GOW_TREE_INSERT_EXPANDED = 0x1,
  GOW_TREE_INSERT_SORTED = 0x2,     // by the control's text order
};

// Tree bits of myStyle.
enum TreeStyleType : uint32_t {
  GOW_TREE_SORTED = 0x20000,        // every insertion sorted by text
};

// What the last selection change came from (mySelectionChanged).
enum TreeSelectionChangeType : int {
  GOW_TREE_SELECTION_NONE = 0,
  GOW_TREE_SELECTION_LEFT = 1,      // a left click or the keyboard
  GOW_TREE_SELECTION_RIGHT = 2,     // a right click
};

// Orders two items' values (negative, 0, positive).
using GOW_TreeCompareFn = int (*)(int a, int b, void* data);
// Asked before an item is expanded or collapsed; false vetoes.
using GOW_TreeExpandFn = bool (*)(GOW_Tree* tree, GOW_TreeItem* item, bool expanded, void* data);
// Fills the context menu for the item; false shows none.
using GOW_TreeMenuFillFn = bool (*)(GOW_Tree* tree, GOW_Menu* menu, GOW_TreeItem* item, void* data);
// May fill the text to edit (4096 characters); an empty fill keeps the item's text.
using GOW_TreeRenameTextFn = bool (*)(GOW_Tree* tree, GOW_TreeItem* item, char16_t* buffer, void* data);
// Accepts (true) or refuses the new name.
using GOW_TreeRenameFn = bool (*)(GOW_Tree* tree, GOW_TreeItem* item, const char16_t* text, void* data);
// Fills the tooltip of the item under the pointer into text (1024 units); false: no tip.
using GOW_TreeTipFn = bool (*)(GOW_Tree* tree, GOW_TreeItem* item, char16_t* text, void* data);

// The deepest selection path SaveState keeps.
constexpr int GOW_TREE_MAX_PATH = 64;
// The buffer the rename text callback fills.
constexpr int GOW_TREE_RENAME_BUFFER = 4096;

// One saved item's expansion: its value, its flag and its children's.
struct GOW_TreeSavedItem {
  int myValue = 0;
  uint8_t myExpanded = 0;
  DYX_GrowingArray<GOW_TreeSavedItem, 8> myChildren;
};

class GOW_Tree : public GOW_Component {
 public:
  GOW_Tree();
  // Deletes the rename edit, runs the component clean-up, then deletes the context menu,
  // destroys the image list and frees the saved state and the item records.
  ~GOW_Tree() override;

  // A shown tree view at (0, 0), the width given, 400 high, with a client edge, buttons,
  // lines at the root and the selection always shown. Null with 0x80000001 or 0x90000003.
  static GOW_Tree* Create(GOW_Core* parent, int width);
  // Creates the control window, attaches and subclasses it; false with 0x90000003 or
  // 0x90000001 (the window theme).
  bool InitWindow(GOW_Core* parent, int x, int y, int width, int height, uint32_t style);

  // A new item under the parent (null: the top level), last or sorted; null with
  // 0x90000006 (the control refused) or 0x80000001.
  GOW_TreeItem* InsertItem(GOW_TreeItem* parent, const char16_t* text, int value, uint32_t flags);
  // The same under the first item with the parent value (-1: the top level); a missing
  // parent: null with 0x80000003.
  GOW_TreeItem* InsertItemUnder(int parentValue, const char16_t* text, int value, uint32_t flags);
  // Deletes every item (records and control items); the saved state stays.
  void RemoveAll();
  bool SetItemText(GOW_TreeItem* item, const char16_t* text);
  // Selects the first item with the value (-1: none) in the control; false when missing.
  bool SelectByValue(int value);
  // Nothing without a change; the expand callback may veto (false).
  bool SetExpanded(GOW_TreeItem* item, bool expanded);
  // The popup menu made on first use (attached to the dialog, which deletes it with
  // itself; the tree deletes it first when it goes), with the fill callback that builds it
  // per item. Null with 0x80000003 while the tree is not attached to a dialog.
  GOW_Menu* EnableContextMenu(GOW_TreeMenuFillFn fill, void* data);
  // Replaces the item images (the tree owns and destroys the list); the old one goes.
  void SetImageList(HIMAGELIST images);
  void SetItemImage(GOW_TreeItem* item, int image, int selectedImage);
  // Before a rebuild: scroll positions, every item's expansion and the selection path.
  void SaveState();
  // After the owner inserted the items again: expansion, selection (the same values, or
  // the item now at the old index among the siblings) and scroll positions come back.
  void RestoreState();
  // Opens the rename edit over the item; false when it cannot take a new name.
  bool BeginRename(GOW_TreeItem* item);
  // The record of a control item, null when none.
  GOW_TreeItem* ItemOfHandle(HTREEITEM handle) const;
  // The room the item's text has in view: from where it starts to the tree's right edge;
  // 0 while the item is not laid out (its parent collapsed, the tree not shown).
  int TextRoom(GOW_TreeItem* item) const;
  GOW_TreeItem* Root() { return &myRoot; }

  // Dragging: asked when the pointer leaves the pressed item with the left button held;
  // true starts a drag.
  virtual bool BeginDrag(int x, int y);
  virtual void DragOver(int x, int y);
  virtual void EndDrag(int x, int y);

  GOW_Component* NextTabStop(GOW_Component* after) override;
  void Tick() override;
  LRESULT OnNotify(NMHDR* header) override;
  // With a tip callback the item under the pointer has the tip it fills (tooltip style set
  // with SetTipId).
  uint32_t GetIdAt(int x, int y, uint32_t kind) override;
  bool GetTooltipText(uint32_t id, char16_t* text) override;
  void OnMouse(int x, int y, int type, uint32_t state) override;
  // The tree's window, then the rename edit inside it.
  void UpdatePosition() override;

  // The subclass procedure: button presses, Tab and Escape never reach the control.
  static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  int mySelectionChanged = 0;            //: published for one tick: TreeSelectionChangeType
  GOW_TreeItem* mySelected = nullptr;
  GOW_TreeItem* myPendingSelected = nullptr;
  uint8_t mySelectedByClick = 0;         //: published for one tick: a press on an item selected it
  int myContextCommand = -1;             //: published for one tick: the chosen command, -1 none
  int myItemCount = 0;
  uint8_t myRenameArmed = 0;
  GOW_TreeItem myRoot;                   //: no handle; its children are the top level
  GOW_TreeCompareFn myCompare = nullptr; //: with one, children stay sorted by it
  void* myCompareData = nullptr;
  GOW_TreeExpandFn myExpandCallback = nullptr;
  void* myExpandData = nullptr;
  DYX_GrowingArray<GOW_TreeSavedItem, 8> mySavedExpansion;
  int mySavedScrollV = 0;
  int mySavedScrollH = 0;
  int mySavedPath[GOW_TREE_MAX_PATH] = {};  //: values from the top level down to the selection
  int mySavedPathLength = 0;
  int mySavedIndex = 0;                  //: the selection's index among its siblings, less one
  HIMAGELIST myImages = nullptr;
  GOW_Menu* myContextMenu = nullptr;
  GOW_TreeMenuFillFn myMenuFill = nullptr;
  void* myMenuFillData = nullptr;
  int myContextMenuState = 0;            //: 0 none, 1 requested, 2 due
  POINT myContextPoint{};                //: screen point of the menu
  GOW_TreeRenameTextFn myRenameText = nullptr;
  void* myRenameTextData = nullptr;
  GOW_TreeRenameFn myRenameCallback = nullptr;
  void* myRenameData = nullptr;
  GOW_TreeTipFn myTipCallback = nullptr;
  void* myTipData = nullptr;
  int myDragState = 0;                   //: 0 none, 1 pressed on an item, 2 dragging
  uint32_t myRenameTime = 0;             //: tick count an armed rename starts at
  GOW_Edit* myRenameEdit = nullptr;
  uint8_t myRenameClosed = 0;
  int myPendingChange = 0;
  uint8_t myPendingByClick = 0;
  GOW_TreeItem* myPreviousSelected = nullptr;
  GOW_TreeItem* myRenaming = nullptr;    //: the item the open rename edit is for
  GOW_TreeItem* myPressedItem = nullptr; //: the item the left (or right) press selected

 private:
  GOW_TreeItem* HitItem(int x, int y, UINT* flags) const;
  void ApplyExpansion(const DYX_GrowingArray<GOW_TreeSavedItem, 8>& saved, GOW_TreeItem* parent);
  bool SaveExpansion(GOW_TreeItem* parent, DYX_GrowingArray<GOW_TreeSavedItem, 8>& out);
  void RestoreSelection();
  void EndPress();
  void ShowContextMenu();
  static bool CommitRename(GOW_Edit* edit, void* data);
  static void CloseRename(GOW_Edit* edit, void* data);

  WNDPROC myControlProc = nullptr;
  int myRemoving = 0;                    //: RemoveAll clears the control
};
