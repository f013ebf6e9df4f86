// Step 3 of the working day: the network built by hand in the network tab. Descriptions are
// dragged from the catalog onto the diagram, a node id and the names are typed in place, a
// group is added from the diagram's context menu, a node is dragged into it and one is
// duplicated. After every action the project is checked and exactly one undo snapshot must
// have been taken; undo and redo, through the Edit menu or Ctrl+Z and Ctrl+Y, must give the
// project before and after the action again.
//
// The network left behind: group 1 "Line A" with node 1 "Manager", node 2 "IO 1" and node 4
// "IO 2" (a duplicate of node 2); group 2 "Line B" with node 3 "Axis", the drive, which got
// id 2 on its drop and was renumbered to 3.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/TEM_Application.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "gui/GOW_Edit.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"
#include "tests/working_day/WorkingDay.h"
#include "views/EdsCatalog.h"
#include "views/EdsCatalogEntries.h"
#include "views/MainView.h"
#include "views/NetworkWindow.h"
#include "views/ViewsApplication.h"

namespace {

constexpr const char* kManager = "ZEK Simulated Manager";
constexpr const char* kDigitalIo = "ZEK Simulated Digital IO 8/8";
constexpr const char* kDrive = "ZEK Simulated Servo Drive";

// One node as the step expects it: id, name, 1-based group and its description's product.
struct ExpectedNode {
  uint32_t id;
  const char* name;
  int group;
  const char* product;
};

// The project as the step compares it, one line per group and per node.
std::string ProjectText(const CanOpenConfig& project) {
  std::string text;
  for (int32_t g = 0; g < project.myGroups.Count(); ++g)
    text += "group " + std::to_string(g + 1) + " \"" + DYX_ToUtf8(project.myGroups[g]->myName.Text()) + "\"\n";
  for (int32_t i = 0; i < project.myNodes.Count(); ++i) {
    const CanOpenDevice* node = project.myNodes[i];
    text += "node " + std::to_string(node->myNodeId) + " \"" + DYX_ToUtf8(node->myName.Text()) + "\" in group " +
            std::to_string(project.myGroups.IndexOf(node->myGroup) + 1) + ": " +
            (node->myEds ? DYX_ToUtf8(node->myEds->myProductName.Text()) : std::string("no description")) + "\n";
  }
  return text;
}

std::string ExpectedText(const std::vector<const char*>& groups, const std::vector<ExpectedNode>& nodes) {
  std::string text;
  for (size_t g = 0; g < groups.size(); ++g) text += "group " + std::to_string(g + 1) + " \"" + groups[g] + "\"\n";
  for (const ExpectedNode& node : nodes) {
    text += "node " + std::to_string(node.id) + " \"" + node.name + "\" in group " + std::to_string(node.group) +
            ": " + node.product + "\n";
  }
  return text;
}

// The user's hands on the network tab: the catalog on the left, the diagram in the middle.
class NetworkBuilder {
 public:
  explicit NetworkBuilder(WorkingDay& day) : myDay(day) {}

  CanOpenConfig& Project() { return myDay.App().myProject; }
  NetworkTab& Tab() { return myDay.Main().myNetworkTab; }
  NetworkWindow* Diagram() { return static_cast<NetworkWindow*>(Tab().myNetworkWindow); }
  EdsCatalog* Catalog() { return Tab().myCatalog; }
  RIV_UndoHistory& History() { return myDay.App().myUndo; }

  // ---- Where things are ----

  // The diagram's first item of a kind: for a device, centred name or node id that of the
  // node; for a group line or a group name that of the group (0-based); -1 none.
  int Find(int type, uint32_t nodeId = 0, int group = -1, bool nodeIdText = false) {
    const std::vector<NetworkItem>& items = Diagram()->Items();
    for (size_t i = 0; i < items.size(); ++i) {
      const NetworkItem& item = items[i];
      if (item.myType != type || item.myNodeIdText != nodeIdText || item.myProjectName) continue;
      if (nodeId && (!item.myDevice || item.myDevice->myNodeId != nodeId)) continue;
      if (!nodeId && type == NETWORK_ITEM_TEXT && item.myDevice) continue;
      if (group >= 0 && item.myGroupIndex != group) continue;
      return int(i);
    }
    return -1;
  }
  int Device(uint32_t id) { return Find(NETWORK_ITEM_DEVICE, id); }
  int DeviceName(uint32_t id) { return Find(NETWORK_ITEM_CENTRED_TEXT, id); }
  int NodeIdText(uint32_t id) { return Find(NETWORK_ITEM_TEXT, id, -1, true); }
  int GroupName(int group) { return Find(NETWORK_ITEM_TEXT, 0, group); }
  int GroupLine(int group) { return Find(NETWORK_ITEM_GROUP_LINE, 0, group); }

  // A point of an item in the diagram's client coordinates (its centre; for a line, a point
  // near its left end), scrolled into view first as a user would with the scroll bars.
  POINT At(int index) {
    EXPECT_GE(index, 0);
    if (index < 0) return POINT{0, 0};
    const NetworkItem& item = Diagram()->Items()[size_t(index)];
    int x = (item.myLeft + item.myRight) / 2;
    int y = (item.myTop + item.myBottom) / 2;
    if (item.myType == NETWORK_ITEM_GROUP_LINE && item.myBottom - item.myTop < item.myRight - item.myLeft) x = item.myLeft + 40;
    if (item.myType == NETWORK_ITEM_BUS) y = item.myTop + 12;
    ScrollTo(SB_HORZ, x, Diagram()->myScrollX, Diagram()->myViewportWidth);
    ScrollTo(SB_VERT, y, Diagram()->myScrollY, Diagram()->myViewportHeight);
    POINT p{x - Diagram()->myScrollX, y - Diagram()->myScrollY};
    EXPECT_TRUE(p.x >= 0 && p.y >= 0 && p.x < Diagram()->myViewportWidth && p.y < Diagram()->myViewportHeight)
        << "item " << index << " at " << x << "," << y << " is out of view";
    return p;
  }
  // The diagram scrolled back to its top left corner.
  void ScrollHome() {
    PLT_TestScrollClick(Diagram()->myWindow, SB_HORZ, SB_TOP);
    PLT_TestScrollClick(Diagram()->myWindow, SB_VERT, SB_TOP);
    myDay.Pass();
  }
  // A point of the diagram's client area where no item lies.
  POINT EmptySpace() {
    NetworkWindow* diagram = Diagram();
    for (int y = diagram->myViewportHeight - 12; y > 0; y -= 17) {
      for (int x = diagram->myViewportWidth - 12; x > 0; x -= 23) {
        if (diagram->ItemAt(x, y) < 0) return POINT{x, y};
      }
    }
    ADD_FAILURE() << "the diagram has no empty space";
    return POINT{0, 0};
  }
  // The repository entry of the description with that product, in the tree's client
  // coordinates: a point on its label.
  POINT CatalogEntry(const char* product) {
    EdsCatalog* catalog = Catalog();
    int position = -1;
    for (size_t i = 0; i < catalog->myRepositoryList.size(); ++i)
      if (DYX_ToUtf8(catalog->myRepositoryList[i]->myProductName.Text()) == product) position = int(i);
    EXPECT_GE(position, 0) << product << " is not in the catalog";
    if (position < 0) return POINT{0, 0};
    POINT p = WorkingDay::TreeItemPoint(catalog, int(CatalogEntryValue(uint32_t(position), true)));
    RECT client{};
    GetClientRect(catalog->myWindow, &client);
    EXPECT_TRUE(p.y > client.top && p.y < client.bottom) << product << " is out of the catalog's view";
    return p;
  }

  // ---- The user's hands ----

  // An entry of the catalog dragged onto the diagram and let go at the point (the diagram's
  // client coordinates). The tree keeps the mouse from the press to the release, as the
  // window system gives it to the window pressed on: every move and the release reach the
  // tree, in its own coordinates, also where the pointer is over the diagram.
  void DragFromCatalog(const char* product, POINT target) {
    HWND tree = Catalog()->myWindow;
    POINT from = CatalogEntry(product);
    POINT to = target;
    ClientToScreen(Diagram()->myWindow, &to);
    ScreenToClient(tree, &to);
    PLT_TestMouse(tree, PLT_TEST_MOVE, from.x, from.y);
    PLT_TestMouse(tree, PLT_TEST_LEFT_DOWN, from.x, from.y);
    myDay.Pass();
    for (int step = 1; step <= 4; ++step) {
      PLT_TestMouse(tree, PLT_TEST_MOVE, from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4);
      myDay.Pass();
    }
    PLT_TestMouse(tree, PLT_TEST_LEFT_UP, to.x, to.y);
    myDay.Pass(2);
  }
  // A click on a text of the diagram opens its in-place edit with the text it shows; the
  // new text is typed over it and Enter commits it.
  void EditInPlace(int index, const std::string& shown, const std::u16string& typed) {
    myDay.Click(Diagram()->myWindow, At(index));
    myDay.Pass();
    GOW_Edit* edit = Diagram()->ActiveEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->myVisible);
    EXPECT_EQ(DYX_ToUtf8(edit->Text()), shown);
    myDay.Type(typed);
    myDay.Key(VK_RETURN);
    myDay.Pass(2);
    EXPECT_FALSE(edit->myVisible);
  }
  // A command of the diagram's context menu, opened by a right click at the point.
  void ContextCommand(POINT at, UINT command) {
    PLT_ScriptPopupMenuChoice(command);
    myDay.Click(Diagram()->myWindow, at, true);
    myDay.Pass(2);
    std::vector<PLT_PopupMenuRecord> menus = PLT_TakePopupMenuRecords();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].chosen, command);
  }

  // ---- Undo and redo ----

  // Undo, then redo, each through the Edit menu or through the keys (the diagram clicked
  // first, so that no edit has the keyboard).
  void Undo(bool menu) { Ask(menu, ShellCommandUndo, 'Z'); }
  void Redo(bool menu) { Ask(menu, ShellCommandRedo, 'Y'); }

  // One action of the user: afterwards the project reads `after` and exactly one undo
  // snapshot was taken; undo brings the project before back, redo the one after.
  void Act(const char* what, const std::function<void()>& action, const std::string& after) {
    SCOPED_TRACE(what);
    const std::string before = ProjectText(Project());
    const uint32_t position = History().myPosition;
    ASSERT_NO_FATAL_FAILURE(action());
    bool done = myDay.PassUntil([&] { return ProjectText(Project()) == after && History().myPosition == position + 1; });
    myDay.Pass(2);
    ASSERT_EQ(ProjectText(Project()), after);
    ASSERT_TRUE(done) << "snapshots " << History().myPosition << ", before " << position;
    EXPECT_EQ(History().myPosition, position + 1) << "one snapshot per action";
    EXPECT_EQ(History().myCount, History().myPosition) << "nothing left to redo after an action";
    for (const std::string& box : myDay.TakeMessageBoxes()) ADD_FAILURE() << "message box: " << box;

    // Alternately through the Edit menu and the keys.
    const bool menu = (++myActions % 2) == 1;
    Undo(menu);
    ASSERT_TRUE(myDay.PassUntil([&] { return ProjectText(Project()) == before; })) << "undo gave\n" << ProjectText(Project());
    EXPECT_EQ(History().myPosition, position);
    Redo(menu);
    ASSERT_TRUE(myDay.PassUntil([&] { return ProjectText(Project()) == after; })) << "redo gave\n" << ProjectText(Project());
    EXPECT_EQ(History().myPosition, position + 1);
    EXPECT_EQ(History().myCount, position + 1);
    // The diagram was laid out for the project the redo read back.
    myDay.Pass();
    for (int32_t i = 0; i < Project().myNodes.Count(); ++i) EXPECT_GE(Device(Project().myNodes[i]->myNodeId), 0);
  }

 private:
  void ScrollTo(int bar, int at, int scroll, int viewport) {
    if (at >= scroll + 10 && at < scroll + viewport - 10) return;
    PLT_TestScrollDrag(Diagram()->myWindow, bar, std::max(0, at - viewport / 2));
    myDay.Pass();
  }
  void Ask(bool menu, UINT command, UINT key) {
    if (menu) {
      ASSERT_TRUE(PLT_TestChooseMenuBarItem(myDay.App().myMainWindow, command)) << "Edit menu item " << command << " disabled";
      myDay.Pass(2);
      return;
    }
    myDay.Click(Diagram()->myWindow, EmptySpace());
    myDay.Key(key, true);
    myDay.Pass(2);
  }

  WorkingDay& myDay;
  int myActions = 0;
};

}  // namespace

void StepBuildNetwork(WorkingDay& day) {
  NetworkBuilder user(day);
  ASSERT_EQ(day.Main().CurrentTab(), MainViewTabNetwork);
  ASSERT_NE(user.Diagram(), nullptr);
  ASSERT_NE(user.Catalog(), nullptr);
  ASSERT_EQ(user.Project().myNodes.Count(), 0);

  // The manager dropped on the empty diagram: node 1 in a first group made for it.
  std::vector<const char*> groups = {"Group 1"};
  std::vector<ExpectedNode> nodes = {{1, kManager, 1, kManager}};
  user.Act("manager dropped on the empty diagram", [&] { user.DragFromCatalog(kManager, user.EmptySpace()); },
           ExpectedText(groups, nodes));

  // The two slaves dropped on the bus, the drive first: it gets the lowest free id, 2, and
  // is renumbered to 3; the digital I/O then takes 2.
  nodes.push_back({2, kDrive, 1, kDrive});
  user.Act("drive dropped on the bus", [&] { user.DragFromCatalog(kDrive, user.At(user.Find(NETWORK_ITEM_BUS))); },
           ExpectedText(groups, nodes));
  nodes[1].id = 3;
  user.Act("drive renumbered to 3", [&] { user.EditInPlace(user.NodeIdText(2), "2", u"3"); }, ExpectedText(groups, nodes));
  nodes.insert(nodes.begin() + 1, {2, kDigitalIo, 1, kDigitalIo});
  user.Act("digital I/O dropped on the bus", [&] { user.DragFromCatalog(kDigitalIo, user.At(user.Find(NETWORK_ITEM_BUS))); },
           ExpectedText(groups, nodes));

  // A second group from the context menu, and the drive dragged onto its line.
  groups.push_back("Group 2");
  user.Act("group added", [&] { user.ContextCommand(user.EmptySpace(), NETWORK_COMMAND_ADD_GROUP); },
           ExpectedText(groups, nodes));
  nodes[2].group = 2;
  user.Act("drive dragged into the second group",
           [&] {
             HWND diagram = user.Diagram()->myWindow;
             day.Drag(diagram, user.At(user.Device(3)), diagram, user.At(user.GroupLine(1)));
           },
           ExpectedText(groups, nodes));

  // The names typed in place.
  groups = {"Line A", "Group 2"};
  user.Act("first group renamed", [&] { user.EditInPlace(user.GroupName(0), "Group 1", u"Line A"); }, ExpectedText(groups, nodes));
  groups[1] = "Line B";
  user.Act("second group renamed", [&] { user.EditInPlace(user.GroupName(1), "Group 2", u"Line B"); }, ExpectedText(groups, nodes));
  const struct {
    uint32_t id;
    const char* old;
    const char16_t* typed;
    const char* name;
  } renames[] = {{1, kManager, u"Manager", "Manager"}, {2, kDigitalIo, u"IO 1", "IO 1"}, {3, kDrive, u"Axis", "Axis"}};
  for (const auto& rename : renames) {
    for (ExpectedNode& node : nodes)
      if (node.id == rename.id) node.name = rename.name;
    user.Act(rename.name, [&] { user.EditInPlace(user.DeviceName(rename.id), rename.old, rename.typed); },
             ExpectedText(groups, nodes));
  }

  // Node 2 duplicated: the copy takes the lowest free id, 4, in node 2's group, and the
  // description's product name, which no node uses any more.
  nodes.push_back({4, kDigitalIo, 1, kDigitalIo});
  user.Act("IO 1 duplicated",
           [&] {
             day.Click(user.Diagram()->myWindow, user.At(user.Device(2)));
             day.Pass();
             ASSERT_TRUE(user.Project().GetNode(2)->mySelectedFlag);
             user.ContextCommand(user.At(user.Device(2)), NETWORK_COMMAND_DUPLICATE);
           },
           ExpectedText(groups, nodes));
  nodes[3].name = "IO 2";
  user.Act("the copy named", [&] { user.EditInPlace(user.DeviceName(4), kDigitalIo, u"IO 2"); }, ExpectedText(groups, nodes));

  // The network as the later steps take it.
  CanOpenConfig& project = user.Project();
  ASSERT_EQ(ProjectText(project), ExpectedText({"Line A", "Line B"}, {{1, "Manager", 1, kManager},
                                                                      {2, "IO 1", 1, kDigitalIo},
                                                                      {3, "Axis", 2, kDrive},
                                                                      {4, "IO 2", 1, kDigitalIo}}));
  EXPECT_TRUE(project.GetNode(1)->IsManager());
  for (uint32_t id : {2u, 3u, 4u}) EXPECT_FALSE(project.GetNode(id)->IsManager()) << id;
  EXPECT_EQ(project.GetNode(4)->myEds, project.GetNode(2)->myEds);
  // The catalog's project root lists the three descriptions the nodes use.
  EXPECT_EQ(user.Catalog()->myProjectDescriptions.size(), 3u);
  // The diagram: the drive hangs in the second band, the others side by side in the first.
  NetworkWindow* diagram = user.Diagram();
  const std::vector<NetworkItem>& items = diagram->Items();
  ASSERT_GE(user.Device(4), 0);
  EXPECT_EQ(items[size_t(user.Device(1))].myTop, items[size_t(user.Device(4))].myTop);
  EXPECT_EQ(items[size_t(user.Device(3))].myTop - items[size_t(user.Device(1))].myTop, kNetworkBandPitch);
  for (const std::string& box : day.TakeMessageBoxes()) ADD_FAILURE() << "message box: " << box;
  user.ScrollHome();
  day.Click(diagram->myWindow, user.At(user.Device(3)));
  day.Pass(2);
  day.Screenshot("03-network");
}
