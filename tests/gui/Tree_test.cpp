// The tree: selection by its own hit test, the right click and its context menu one tick
// later, the expansion veto, renaming after the double-click time, dragging, item order,
// and the state kept through a rebuild.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace {

struct Veto {
  bool allow = true;
  int asked = 0;
};

bool AskExpand(GOW_Tree*, GOW_TreeItem*, bool, void* data) {
  auto* veto = static_cast<Veto*>(data);
  ++veto->asked;
  return veto->allow;
}

bool FillMenu(GOW_Tree*, GOW_Menu* menu, GOW_TreeItem* item, void*) {
  return menu->AddItem(u"Rename", 100 + item->myValue, 0, -1, 0) && menu->AddItem(u"Delete", 7, 0, -1, 0);
}

struct Renames {
  bool accept = true;
  std::u16string seen;
};

bool AcceptRename(GOW_Tree*, GOW_TreeItem*, const char16_t* text, void* data) {
  auto* r = static_cast<Renames*>(data);
  r->seen = text;
  return r->accept;
}

class DragTree : public GOW_Tree {
 public:
  bool BeginDrag(int, int) override {
    ++myBegins;
    return myStart;
  }
  void DragOver(int, int) override { ++myOvers; }
  void EndDrag(int, int) override { ++myEnds; }
  int myBegins = 0;
  int myOvers = 0;
  int myEnds = 0;
  bool myStart = true;
};

int ByValueDescending(int a, int b, void*) { return b - a; }

}  // namespace

class TreeTest : public GuiFixture {
 protected:
  GOW_Tree* MakeTree(GOW_Tree* tree = nullptr) {
    if (!tree) tree = new GOW_Tree();
    EXPECT_TRUE(tree->InitWindow(myDialog, 10, 10, 300, 200, GOW_STYLE_CLIENT_EDGE | GOW_STYLE_NO_AUTO_ANCHORS));
    return tree;
  }
  // Top level 1, 2, 3; under 1: 11, 12, 13; under 12: 121.
  void Fill(GOW_Tree* tree) {
    tree->InsertItemUnder(-1, u"Node 1", 1, 0);
    tree->InsertItemUnder(1, u"Node 11", 11, 0);
    tree->InsertItemUnder(1, u"Node 12", 12, 0);
    tree->InsertItemUnder(12, u"Node 121", 121, 0);
    tree->InsertItemUnder(1, u"Node 13", 13, 0);
    tree->InsertItemUnder(-1, u"Node 2", 2, 0);
    tree->InsertItemUnder(-1, u"Node 3", 3, 0);
  }
  // The middle of the item's text in the tree's client coordinates.
  POINT Label(GOW_Tree* tree, GOW_TreeItem* item) {
    RECT r{};
    std::memcpy(static_cast<void*>(&r), static_cast<const void*>(&item->myHandle), sizeof(item->myHandle));
    EXPECT_TRUE(SendMessage(tree->myWindow, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // A point on the item's expand button.
  POINT Button(GOW_Tree* tree, GOW_TreeItem* item) {
    RECT r{};
    std::memcpy(static_cast<void*>(&r), static_cast<const void*>(&item->myHandle), sizeof(item->myHandle));
    EXPECT_TRUE(SendMessage(tree->myWindow, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r)));
    UINT flags = 0;
    TVHITTESTINFO info;
    info.pt = POINT{r.left - 6, (r.top + r.bottom) / 2};
    SendMessage(tree->myWindow, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info));
    flags = info.flags;
    EXPECT_TRUE(flags & TVHT_ONITEMBUTTON);
    return info.pt;
  }
  void Click(GOW_Tree* tree, POINT p, bool right = false) {
    PLT_TestMouse(tree->myWindow, PLT_TEST_MOVE, p.x, p.y);
    PLT_TestMouse(tree->myWindow, right ? PLT_TEST_RIGHT_DOWN : PLT_TEST_LEFT_DOWN, p.x, p.y);
    PLT_TestMouse(tree->myWindow, right ? PLT_TEST_RIGHT_UP : PLT_TEST_LEFT_UP, p.x, p.y);
    Tick();
  }
  void Key(int vk) {
    PLT_TestKey(vk, true);
    PLT_TestKey(vk, false);
    Tick();
  }
  static HTREEITEM ControlSelection(GOW_Tree* tree) {
    return reinterpret_cast<HTREEITEM>(SendMessage(tree->myWindow, TVM_GETNEXTITEM, TVGN_CARET, 0));
  }
  static bool ControlExpanded(GOW_Tree* tree, GOW_TreeItem* item) {
    TVITEM info;
    info.mask = TVIF_STATE | TVIF_HANDLE;
    info.hItem = item->myHandle;
    SendMessage(tree->myWindow, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&info));
    return (info.state & TVIS_EXPANDED) != 0;
  }
};

TEST_F(TreeTest, ItemsMirrorTheControlInTheirOrder) {
  Start();
  GOW_Tree* tree = MakeTree();
  Fill(tree);
  EXPECT_EQ(tree->myItemCount, 7);
  EXPECT_EQ(SendMessage(tree->myWindow, TVM_GETCOUNT, 0, 0), 7);
  GOW_TreeItem* deep = tree->Root()->FindByValue(121);
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->Depth(), 2);
  EXPECT_EQ(deep->myParent->myValue, 12);
  EXPECT_EQ(tree->ItemOfHandle(deep->myHandle), deep);
  EXPECT_EQ(tree->Root()->FindByValue(99), nullptr);
  DYX_SetLastError(0);
  EXPECT_EQ(tree->InsertItemUnder(99, u"orphan", 5, 0), nullptr);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));

  // Sorted by text in the control (without regard to case), and by the owner's order.
  struct Case {
    const char* name;
    uint32_t flags;
    GOW_TreeCompareFn compare;
    std::vector<int> expected;
  };
  const Case kCases[] = {
      {"insertion order", 0, nullptr, {1, 2, 3}},
      {"sorted by text", GOW_TREE_INSERT_SORTED, nullptr, {2, 3, 1}},
      {"owner's order", 0, ByValueDescending, {3, 2, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tree->RemoveAll();
    EXPECT_EQ(tree->myItemCount, 0);
    tree->myCompare = c.compare;
    tree->InsertItem(nullptr, u"delta", 1, c.flags);
    tree->InsertItem(nullptr, u"Alpha", 2, c.flags);
    tree->InsertItem(nullptr, u"beta", 3, c.flags);
    std::vector<int> control;
    for (auto h = reinterpret_cast<HTREEITEM>(SendMessage(tree->myWindow, TVM_GETNEXTITEM, TVGN_ROOT, 0)); h;
         h = reinterpret_cast<HTREEITEM>(SendMessage(tree->myWindow, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(h)))) {
      control.push_back(tree->ItemOfHandle(h)->myValue);
    }
    std::vector<int> records;
    for (GOW_TreeItem* item : tree->Root()->myChildren) records.push_back(item->myValue);
    EXPECT_EQ(control, c.expected);
    if (c.compare) {
      EXPECT_EQ(records, c.expected);  // the records follow the owner's order
    }
  }
  delete tree;
}

TEST_F(TreeTest, ARightClickSelectsAndTheMenuCommandComesOneTickLater) {
  Start();
  GOW_Tree* tree = MakeTree();
  Fill(tree);
  ASSERT_NE(tree->EnableContextMenu(FillMenu, nullptr), nullptr);
  GOW_TreeItem* two = tree->Root()->FindByValue(2);
  PLT_SetDialogScripting(true);
  PLT_ScriptPopupMenuChoice(102);
  Click(tree, Label(tree, two), true);
  EXPECT_EQ(tree->mySelected, two);
  EXPECT_EQ(tree->mySelectionChanged, GOW_TREE_SELECTION_RIGHT);
  EXPECT_EQ(tree->mySelectedByClick, 1);
  EXPECT_EQ(ControlSelection(tree), two->myHandle);
  EXPECT_EQ(tree->myContextCommand, -1);
  Tick();  // one tick later the menu is shown and the choice published
  EXPECT_EQ(tree->mySelectionChanged, 0);
  EXPECT_EQ(tree->myContextCommand, 102);
  Tick();
  EXPECT_EQ(tree->myContextCommand, -1);
  EXPECT_EQ(tree->myContextMenu->myItems.Count(), 0);  // filled afresh for each click

  // A left click publishes 1; the keyboard moves the selection with 1 as well.
  Click(tree, Label(tree, tree->Root()->FindByValue(3)));
  EXPECT_EQ(tree->mySelectionChanged, GOW_TREE_SELECTION_LEFT);
  EXPECT_EQ(tree->mySelected->myValue, 3);
  Key(VK_UP);
  EXPECT_EQ(tree->mySelectionChanged, GOW_TREE_SELECTION_LEFT);
  EXPECT_EQ(tree->mySelectedByClick, 0);
  EXPECT_EQ(tree->mySelected->myValue, 2);
  EXPECT_EQ(tree->myPreviousSelected->myValue, 3);
  delete tree;
}

TEST_F(TreeTest, TheContextMenuNeedsADialog) {
  GOW_Tree tree;
  DYX_SetLastError(0);
  EXPECT_EQ(tree.EnableContextMenu(FillMenu, nullptr), nullptr);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
}

TEST_F(TreeTest, AVetoKeepsAnItemClosedForTheButtonTheKeysAndTheProgram) {
  Start();
  GOW_Tree* tree = MakeTree();
  Fill(tree);
  Veto veto;
  tree->myExpandCallback = AskExpand;
  tree->myExpandData = &veto;
  GOW_TreeItem* one = tree->Root()->FindByValue(1);
  struct Case {
    const char* how;
    bool allow;
  };
  for (const Case& c : {Case{"refused", false}, Case{"allowed", true}}) {
    SCOPED_TRACE(c.how);
    veto.allow = c.allow;
    // By the button.
    veto.asked = 0;
    Click(tree, Button(tree, one));
    EXPECT_EQ(veto.asked, 1);
    EXPECT_EQ(one->myExpanded, c.allow ? 1 : 0);
    EXPECT_EQ(ControlExpanded(tree, one), c.allow);
    if (c.allow) {
      ASSERT_TRUE(tree->SetExpanded(one, false));
    }
    // By the keys, with the item selected.
    Click(tree, Label(tree, one));
    veto.asked = 0;
    Key(VK_RIGHT);
    EXPECT_EQ(veto.asked, 1);
    EXPECT_EQ(one->myExpanded, c.allow ? 1 : 0);
    EXPECT_EQ(ControlExpanded(tree, one), c.allow);
    if (c.allow) {
      Key(VK_LEFT);
      EXPECT_EQ(one->myExpanded, 0);
      EXPECT_FALSE(ControlExpanded(tree, one));
    }
    // By the program.
    EXPECT_EQ(tree->SetExpanded(one, true), c.allow);
    EXPECT_EQ(ControlExpanded(tree, one), c.allow);
    veto.allow = true;
    tree->SetExpanded(one, false);
  }
  delete tree;
}

TEST_F(TreeTest, RenameStartsAfterTheDoubleClickTimeAndNotAfterADoubleClick) {
  Start();
  PLT_SetTestClock(true);
  GOW_Tree* tree = MakeTree();
  Fill(tree);
  Renames renames;
  tree->myRenameCallback = AcceptRename;
  tree->myRenameData = &renames;
  GOW_TreeItem* two = tree->Root()->FindByValue(2);
  two->myRenameLength = 20;
  POINT p = Label(tree, two);
  Click(tree, p);  // selects
  Click(tree, p);  // arms the rename on the selected item
  EXPECT_EQ(tree->myRenameArmed, 1);
  PLT_AdvanceTestClock(GetDoubleClickTime());
  Tick();
  EXPECT_TRUE(tree->myRenameEdit == nullptr || !tree->myRenameEdit->myVisible);
  PLT_AdvanceTestClock(25);
  Tick();
  ASSERT_NE(tree->myRenameEdit, nullptr);
  EXPECT_TRUE(tree->myRenameEdit->myVisible);
  EXPECT_EQ(std::u16string(tree->myRenameEdit->Text()), u"Node 2");
  EXPECT_EQ(GetFocus(), tree->myRenameEdit->myWindow);
  // Over the item's row, right of its indentation.
  RECT row{};
  std::memcpy(static_cast<void*>(&row), static_cast<const void*>(&two->myHandle), sizeof(two->myHandle));
  ASSERT_TRUE(SendMessage(tree->myWindow, TVM_GETITEMRECT, FALSE, reinterpret_cast<LPARAM>(&row)));
  RECT placed{};
  GetWindowRect(tree->myRenameEdit->myWindow, &placed);
  POINT origin{0, 0};
  ClientToScreen(tree->myWindow, &origin);
  EXPECT_EQ(placed.top - origin.y, row.top);
  EXPECT_GT(placed.left - origin.x, 0);

  // Enter commits through the rename callback; the edit goes at the next tick.
  SetWindowText(tree->myRenameEdit->myWindow, u"Heartbeat producer");
  Key(VK_RETURN);
  Tick();
  EXPECT_EQ(renames.seen, u"Heartbeat producer");
  EXPECT_EQ(std::u16string(two->myText.Str()), u"Heartbeat producer");
  EXPECT_FALSE(tree->myRenameEdit->myVisible);

  // A refused name leaves the item as it was.
  renames.accept = false;
  ASSERT_TRUE(tree->BeginRename(two));
  SetWindowText(tree->myRenameEdit->myWindow, u"Refused");
  Key(VK_RETURN);
  Tick();
  EXPECT_EQ(std::u16string(two->myText.Str()), u"Heartbeat producer");
  EXPECT_FALSE(tree->myRenameEdit->myVisible);

  // A double-click on the selected item disarms it.
  PLT_TestMouse(tree->myWindow, PLT_TEST_LEFT_DOWN, p.x, p.y);
  PLT_TestMouse(tree->myWindow, PLT_TEST_LEFT_UP, p.x, p.y);
  PLT_TestMouse(tree->myWindow, PLT_TEST_LEFT_DOUBLE, p.x, p.y);
  PLT_TestMouse(tree->myWindow, PLT_TEST_LEFT_UP, p.x, p.y);
  Tick();
  PLT_AdvanceTestClock(GetDoubleClickTime() + 100);
  Tick();
  EXPECT_EQ(tree->myRenameArmed, 0);
  EXPECT_FALSE(tree->myRenameEdit->myVisible);

  // Items without a rename length take no new name.
  EXPECT_FALSE(tree->BeginRename(tree->Root()->FindByValue(3)));
  delete tree;
}

TEST_F(TreeTest, PressingAndMovingOntoAnotherItemAsksBeginDragOnce) {
  Start();
  struct Case {
    bool start;
    int overs;
    int ends;
  };
  for (const Case& c : {Case{true, 1, 1}, Case{false, 0, 0}}) {
    SCOPED_TRACE(c.start);
    auto* tree = new DragTree();
    MakeTree(tree);
    Fill(tree);
    tree->myStart = c.start;
    POINT from = Label(tree, tree->Root()->FindByValue(2));
    POINT to = Label(tree, tree->Root()->FindByValue(3));
    PLT_TestMouse(tree->myWindow, PLT_TEST_MOVE, from.x, from.y);
    PLT_TestMouse(tree->myWindow, PLT_TEST_LEFT_DOWN, from.x, from.y);
    Tick();
    PLT_TestMouse(tree->myWindow, PLT_TEST_MOVE, from.x + 2, from.y);  // still the pressed item
    Tick();
    PLT_TestMouse(tree->myWindow, PLT_TEST_MOVE, to.x, to.y);
    Tick();
    PLT_TestMouse(tree->myWindow, PLT_TEST_MOVE, to.x + 3, to.y);
    Tick();
    PLT_TestMouse(tree->myWindow, PLT_TEST_LEFT_UP, to.x, to.y);
    Tick();
    EXPECT_EQ(tree->myBegins, 1);
    EXPECT_EQ(tree->myOvers, c.overs);
    EXPECT_EQ(tree->myEnds, c.ends);
    EXPECT_EQ(tree->myDragState, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    delete tree;
  }
}

TEST_F(TreeTest, WhileTheTreeDragsTheControlNeitherSelectsNorScrolls) {
  Start();
  auto* tree = new DragTree();
  MakeTree(tree);
  Fill(tree);
  // A label far wider than the tree: a horizontal bar the pointer could drag along.
  tree->InsertItemUnder(-1, (u"Node 4 " + std::u16string(120, u'x')).c_str(), 4, 0);
  Tick();
  POINT from = Label(tree, tree->Root()->FindByValue(2));
  POINT over = Label(tree, tree->Root()->FindByValue(3));
  POINT far = Label(tree, tree->Root()->FindByValue(4));
  PLT_TestMouse(tree->myWindow, PLT_TEST_MOVE, from.x, from.y);
  PLT_TestMouse(tree->myWindow, PLT_TEST_LEFT_DOWN, from.x, from.y);
  Tick();
  HTREEITEM pressed = ControlSelection(tree);
  ASSERT_EQ(pressed, tree->Root()->FindByValue(2)->myHandle);
  // Over two other rows, then out past the tree's right edge.
  for (POINT p : {over, far, POINT{tree->myWidth + 60, far.y}}) {
    SCOPED_TRACE(p.x);
    PLT_TestMouse(tree->myWindow, PLT_TEST_MOVE, p.x, p.y);
    Tick();
    EXPECT_EQ(ControlSelection(tree), pressed);
    EXPECT_EQ(tree->mySelectionChanged, 0);
    SCROLLINFO info;
    info.fMask = SIF_POS;
    ASSERT_TRUE(GetScrollInfo(tree->myWindow, SB_HORZ, &info));
    EXPECT_EQ(info.nPos, 0);
  }
  EXPECT_EQ(tree->myDragState, 2);
  EXPECT_GE(tree->myOvers, 1);
  PLT_TestMouse(tree->myWindow, PLT_TEST_LEFT_UP, far.x, far.y);
  Tick();
  EXPECT_EQ(tree->myEnds, 1);
  EXPECT_EQ(ControlSelection(tree), pressed);
  delete tree;
}

TEST_F(TreeTest, ARebuildKeepsExpansionSelectionAndScrollPosition) {
  Start();
  GOW_Tree* tree = MakeTree();
  // Enough items to scroll: 40 top-level items with three children each.
  auto build = [&](int skipTop, int skipChild) {
    tree->RemoveAll();
    for (int i = 1; i <= 40; ++i) {
      if (i == skipTop) continue;
      tree->InsertItem(nullptr, u"Node", i, 0);
      for (int k = 1; k <= 3; ++k) {
        if (i * 100 + k != skipChild) tree->InsertItemUnder(i, u"Object", i * 100 + k, 0);
      }
    }
  };
  build(0, 0);
  for (int i : {3, 20, 30}) ASSERT_TRUE(tree->SetExpanded(tree->Root()->FindByValue(i), true));
  ASSERT_TRUE(tree->SelectByValue(3002));
  Tick();
  SendMessage(tree->myWindow, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 25), 0);
  SCROLLINFO before;
  before.fMask = SIF_POS;
  GetScrollInfo(tree->myWindow, SB_VERT, &before);
  ASSERT_GT(before.nPos, 0);

  struct Case {
    const char* name;
    int skip;       // the top-level item left out of the rebuild
    int selectGone; // the selected value to remove from the rebuilt tree first (0 none)
    int expected;   // the value selected afterwards
  };
  const Case kCases[] = {
      {"same items", 0, 0, 3002},
      {"an unrelated item gone", 5, 0, 3002},
      {"the selected item gone: its former place less one", 0, 3002, 3001},
      {"the first child gone: the first child", 0, 3001, 3002},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree->SelectByValue(c.selectGone ? c.selectGone : 3002));
    Tick();
    tree->SaveState();
    build(c.skip, c.selectGone);
    tree->RestoreState();
    Tick();
    for (int i : {3, 20, 30}) {
      GOW_TreeItem* item = tree->Root()->FindByValue(i);
      EXPECT_EQ(item->myExpanded, 1) << i;
      EXPECT_TRUE(ControlExpanded(tree, item)) << i;
    }
    EXPECT_EQ(tree->Root()->FindByValue(4)->myExpanded, 0);
    ASSERT_NE(tree->mySelected, nullptr);
    EXPECT_EQ(tree->mySelected->myValue, c.expected);
    EXPECT_EQ(ControlSelection(tree), tree->mySelected->myHandle);
    SCROLLINFO after;
    after.fMask = SIF_POS;
    GetScrollInfo(tree->myWindow, SB_VERT, &after);
    EXPECT_EQ(after.nPos, before.nPos);
  }
  delete tree;
}

TEST_F(TreeTest, RemovingEveryItemLeavesNoSelectionBehind) {
  Start();
  GOW_Tree* tree = MakeTree();
  Fill(tree);
  Click(tree, Label(tree, tree->Root()->FindByValue(2)));
  ASSERT_NE(tree->mySelected, nullptr);
  tree->RemoveAll();
  EXPECT_EQ(tree->mySelected, nullptr);
  Tick();
  EXPECT_EQ(tree->mySelected, nullptr);
  EXPECT_EQ(tree->myPreviousSelected, nullptr);
  EXPECT_EQ(SendMessage(tree->myWindow, TVM_GETCOUNT, 0, 0), 0);
  delete tree;
}
