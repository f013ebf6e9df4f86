// Keys typed faster than the program ticks, sent through the X server as a keyboard sends
// them: the real program runs in this process on the display and window manager that
// tests/smoke/typed-keys.sh starts, and xdotool (the X test extension) types and clicks. The
// other tests hand a key to a widget directly; here every key takes the window system's own
// way (the server, Qt's X connection, the focus widget), with the program's ticks in between:
//   - the diagram: a name, Tab, a node id, Tab, the next name and Enter, all typed ahead;
//   - the object dictionary tab: a value, Enter and the next key, which goes into the value;
//   - the device page: a value ended with Enter or with Tab;
//   - on every path that refuses a value with a box: the box takes the keyboard and gives it
//     back, and the keys typed next replace the value the field kept.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "canopen/Application.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/PdoCapability.h"
#include "eds/MappableObjectTable.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_TabControl.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Edit.h"
#include "platform/PLT_Window.h"
#include "tests/support/WaitFor.h"
#include "tests/working_day/ParameterInput.h"
#include "tests/working_day/WorkingDay.h"
#include "views/MainView.h"
#include "views/NetworkWindow.h"
#include "views/OptionsView.h"
#include "views/PdoLinkList.h"
#include "views/ConnectionTab.h"
#include "views/ObjectAccessValue.h"
#include "views/ViewsApplication.h"

extern char** environ;

namespace {

// xdotool with these arguments; true when it ended with 0 before the deadline.
bool Xdotool(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = "xdotool";
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The display's pixels per logical pixel: the window system's points are logical.
double ScaleFactor() {
  const char* factor = getenv("QT_SCALE_FACTOR");
  double value = factor ? std::atof(factor) : 1.0;
  return value > 0 ? value : 1.0;
}

std::string Utf8(const char16_t* text) { return DYX_ToUtf8(text ? text : u""); }

// The user at the program's error boxes, a process of its own (a box holds this thread in its
// loop): it waits for the next box to take the keyboard (the box becomes the active window),
// takes the screen meanwhile when asked, presses Return on the keyboard, and counts the boxes
// that follow within a second (closing them too).
struct BoxUser {
  std::string myCount;
  pid_t myPid = 0;
  // countFile receives the count: 0 when no box came, -1 when the box never took the
  // keyboard; shot, when not empty, the screen while the box stands.
  bool Start(const std::string& countFile, const std::string& shot = "") {
    myCount = countFile;
    std::string script =
        "box() { xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1; }\n"
        "w=''; for i in $(seq 1 300); do w=$(box); [ -n \"$w\" ] && break; sleep 0.1; done\n"
        "[ -n \"$w\" ] || { echo 0 > '" + myCount + "'; exit 1; }\n"
        "for i in $(seq 1 100); do [ \"$(xdotool getactivewindow 2>/dev/null)\" = \"$w\" ] && break; sleep 0.1; done\n"
        "[ \"$(xdotool getactivewindow 2>/dev/null)\" = \"$w\" ] || { echo -1 > '" + myCount + "'; exit 1; }\n" +
        (shot.empty() ? std::string() : "sleep 1; import -window root '" + shot + "'\n") +
        "xdotool key Return\n"
        "n=1; for i in $(seq 1 10); do sleep 0.1; v=$(box); if [ -n \"$v\" ] && [ \"$v\" != \"$w\" ]; then n=$((n+1)); w=$v;"
        " xdotool key --window \"$w\" Return; fi; done\n"
        "echo $n > '" + myCount + "'\n";
    std::vector<std::string> args = {"sh", "-c", script};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return posix_spawnp(&myPid, "sh", nullptr, nullptr, argv.data(), environ) == 0;
  }
  // Passes of the program until the user ended; the boxes counted, -1 when the user did not
  // end or the box never took the keyboard.
  int Finish(const std::function<bool(const std::function<bool()>&)>& passUntil) {
    int status = 0;
    if (!passUntil([&] { return waitpid(myPid, &status, WNOHANG) == myPid; })) {
      kill(myPid, SIGKILL);
      waitpid(myPid, &status, 0);
      return -1;
    }
    int boxes = -1;
    if (FILE* file = fopen(myCount.c_str(), "r")) {
      if (fscanf(file, "%d", &boxes) != 1) boxes = -1;
      fclose(file);
    }
    return boxes;
  }
};

// The real boxes while a test meets them; the scripted answers again afterwards.
struct RealBoxes {
  RealBoxes() { PLT_SetDialogScripting(false); }
  ~RealBoxes() { PLT_SetDialogScripting(true); }
};

// A screen's file: <ZEK_SCREEN_DIR>/<name>-1x.png (or -2x at twice the scale).
std::string ScreenPath(const char* name) {
  const char* factor = getenv("QT_SCALE_FACTOR");
  return std::string(getenv("ZEK_SCREEN_DIR")) + "/" + name + (factor && std::atof(factor) > 1 ? "-2x" : "-1x") +
         ".png";
}

}  // namespace

// The program starts once in a process: the tests share its run, and each starts from the
// same project of three nodes on the network tab.
class TypedKeysTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!getenv("ZEK_TYPED_KEYS_DISPLAY")) return;
    theDay = new WorkingDay();
    if (theDay->Start() != 1) return;
    SettleWindow();
  }
  // The main window in the screen's corner, large enough for the pages, and the window
  // manager's word on it (its place, its size, the activation) before anything is clicked.
  // The window manager's first placement may come after the program's own: the place is
  // asked again until it holds, and holds still after a round trip through the server, by
  // which time whatever the window manager had to say of the window has reached the program.
  // What stays unsettled is said in theWindowState.
  static void SettleWindow() {
    HWND window = theDay->MainWindow();
    RECT r{};
    auto placed = [&] {
      return GetWindowRect(window, &r) && r.left < 50 && r.top < 50 && r.right - r.left == kWidth &&
             r.bottom - r.top == kHeight;
    };
    bool settled = false;
    for (int round = 0; round < 10 && !settled; ++round) {
      if (!PassUntil([&] {
            if (!placed()) SetWindowPos(window, nullptr, 0, 0, kWidth, kHeight, SWP_NOZORDER);
            return placed() && GetActiveWindow() == window;
          }))
        break;
      if (!Xdotool({"getactivewindow"})) break;
      for (int pass = 0; pass < 5; ++pass) theDay->Pass();
      settled = placed() && GetActiveWindow() == window;
    }
    theWindowState = settled ? "" : "the main window at " + std::to_string(r.left) + "," + std::to_string(r.top) +
                                        " sized " + std::to_string(r.right - r.left) + "x" +
                                        std::to_string(r.bottom - r.top) +
                                        (GetActiveWindow() == window ? ", active" : ", not active");
  }
  static void TearDownTestSuite() {
    delete theDay;
    theDay = nullptr;
  }
  void SetUp() override {
    if (!theDay) GTEST_SKIP() << "needs the X display of tests/smoke/typed-keys.sh";
    ASSERT_TRUE(theDay->Running());
    SettleWindow();
    ASSERT_TRUE(theWindowState.empty()) << theWindowState;
    Main().myTabControl->myRequestedPage = MainViewTabNetwork;
    ASSERT_TRUE(PassUntil([&] { return Main().CurrentTab() == MainViewTabNetwork; }));
    CanOpenConfig& project = theDay->App().myProject;
    project.Clear(false);
    auto* line = new ConfigGroup();
    line->myName.Assign(u"Line");
    ASSERT_TRUE(project.myGroups.Append(line));
    EdsFile* io = Load("DigitalIO.eds");
    EdsFile* drive = Load("Drive.eds");
    ASSERT_TRUE(io && drive);
    struct Node {
      uint32_t id;
      EdsFile* eds;
      const char16_t* name;
    } const nodes[] = {{3, io, u"Valves"}, {5, drive, u"Axis"}, {9, io, u"Sensors"}};
    for (const Node& n : nodes) {
      CanOpenDevice* device = project.AddNode(&theDay->App().myConfigHost, n.eds, n.id, line);
      ASSERT_NE(device, nullptr);
      device->myName.Assign(n.name);
    }
    ASSERT_TRUE(project.RebuildProjectEdsFiles());
    theDay->App().RunChangePath(true);
    ASSERT_TRUE(PassUntil([&] { return Diagram() && Find(NETWORK_ITEM_CENTRED_TEXT, 9); }));
  }

  EdsFile* Load(const char* name) {
    std::string path = std::string(ZEK_SOURCE_DIR "/data/Simulator/") + name;
    EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
    if (eds && !theDay->App().myProject.AdoptOutsideEds(eds)) return nullptr;
    return eds;
  }

  // Passes of the program's loop until done() holds; false when the deadline came first.
  static bool PassUntil(const std::function<bool()>& done) { return theDay->PassUntil(done); }

  // The pointer to a client point of a window, and a click there; the window system's own
  // click, which also activates the main window.
  void Click(HWND window, POINT client) {
    ClientToScreen(window, &client);
    double scale = ScaleFactor();
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(std::lround(client.x * scale)),
                         std::to_string(std::lround(client.y * scale)), "click", "1"}));
  }
  // A click into the middle of the field that field() gives, once the page has settled: the
  // same field at the same place over a few passes (a page is built again after a selection).
  void ClickInto(const std::function<GOW_Component*()>& field) {
    GOW_Component* last = nullptr;
    RECT lastRect{};
    int same = 0;
    ASSERT_TRUE(PassUntil([&] {
      GOW_Component* now = field();
      RECT rect{};
      if (!now || !now->myVisible || !GetWindowRect(now->myWindow, &rect)) return false;
      bool still = now == last && rect.left == lastRect.left && rect.top == lastRect.top &&
                   rect.right == lastRect.right && rect.bottom == lastRect.bottom;
      last = now;
      lastRect = rect;
      same = still ? same + 1 : 0;
      return same >= 3;
    }));
    Click(last->myWindow, POINT{last->myWidth / 2, last->myHeight / 2});
  }
  // Typed in one go, as fast as the server takes them: '\t' is Tab, '\r' Return.
  void Type(const std::string& keys) { ASSERT_TRUE(Xdotool({"type", "--delay", "0", keys})); }
  void Key(const std::string& key) { ASSERT_TRUE(Xdotool({"key", key})); }

  // The connection tab with one link row, from node 3's first input to node 9's first output,
  // its PDO parameters shown.
  void OpenLinkRow() {
    Main().myTabControl->myRequestedPage = MainViewTabConnection;
    ASSERT_TRUE(PassUntil([&] { return Main().myConnectionTab.myList != nullptr; }));
    TextMap& tab = Main().myConnectionTab;
    ASSERT_TRUE(tab.Rebuild());
    auto choose = [&](int32_t column, uint32_t key) {
      tab.myEdits.ApplyChoice(0, column, key);
      tab.ProcessPendingChanges();
    };
    // The first run of the generator, which builds the rows again, is over.
    ASSERT_TRUE(PassUntil([&] { return tab.myGeneratorRuns > 0 && !tab.myGenerating && !tab.myDirty; }));
    uint32_t runs = tab.myGeneratorRuns;
    int32_t source = tab.myLinks.SlotOfNodeId(3), destination = tab.myLinks.SlotOfNodeId(9);
    ASSERT_GE(source, 0);
    ASSERT_GE(destination, 0);
    choose(kColSourceNode, uint32_t(source));
    choose(kColSourceObject,
           uint32_t(tab.myLinks.NodeInfoOfSlot(uint32_t(source))->myMappableObjects->Find(0x6000, 1)));
    choose(kColDestinationNode, uint32_t(destination));
    choose(kColDestinationObject,
           uint32_t(tab.myLinks.NodeInfoOfSlot(uint32_t(destination))->myMappableObjects->Find(0x6200, 1)));
    ASSERT_TRUE(PassUntil([&] {
      return tab.myGeneratorRuns > runs && !tab.myGenerating && !tab.myDirty && tab.myLinks.myVisibleRows.Count() > 0 &&
             tab.myLinks.myVisibleRows[0].IsComplete();
    }));
    if (tab.myCollapsedPdoParamsFlag) {
      tab.myList->OnHeaderClick(kColExpand);
    }
    ASSERT_TRUE(
        PassUntil([&] { return !tab.myCollapsedPdoParamsFlag && tab.myEdits.CanEditNumber(0, kColInhibitTime); }));
  }
  // A click into a cell of the first link row, which opens its edit box with the keyboard.
  void ClickCell(int32_t column) {
    TextMap& tab = Main().myConnectionTab;
    ConnectList* list = tab.myList;
    int left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(PassUntil([&] {
      list->GetCellRect(0, column, &left, &top, &right, &bottom, false);
      return right > left && bottom > top;
    }));
    Click(list->myWindow, POINT{(left + right) / 2, (top + bottom) / 2});
    ASSERT_TRUE(PassUntil([&] {
      return list->myEdit && list->myEdit->myVisible && HasKeyboard(list->myEdit) &&
             tab.myEdits.myEditColumn == column;
    }));
  }

  // The whole screen as <ZEK_SCREEN_DIR>/<name>-1x.png (or -2x), once the program has painted.
  void Screen(const std::string& name) {
    theDay->Pass(3);
    std::string path = ScreenPath(name.c_str());
    std::vector<std::string> args = {"import", "-window", "root", path};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawnp(&pid, "import", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_TRUE(PassUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
  }

  MainView& Main() { return theDay->Main(); }
  CanOpenDevice* Node(uint32_t id) { return theDay->App().myProject.GetNode(id); }
  std::string Name(uint32_t id) { return Node(id) ? Utf8(Node(id)->myName.myText) : "(none)"; }
  NetworkWindow* Diagram() { return dynamic_cast<NetworkWindow*>(Main().myNetworkTab.myNetworkWindow); }
  // The first item of the type that belongs to the node.
  const NetworkItem* Find(int type, uint32_t id) {
    for (const NetworkItem& item : Diagram()->Items())
      if (item.myType == type && !item.myNodeIdText && item.myDevice && item.myDevice->myNodeId == id) return &item;
    return nullptr;
  }
  // A click into the middle of the node's item that find() gives, once the diagram has
  // settled: the item at the same place in the same window over a few passes (the diagram is
  // laid out again after a tab change or a change of the project).
  void ClickItem(const std::function<const NetworkItem*()>& find) {
    POINT last{-1, -1};
    RECT lastWindow{};
    int same = 0;
    POINT point{};
    auto where = [&](POINT* at) {
      const NetworkItem* item = Diagram() ? find() : nullptr;
      if (!item) return false;
      *at = POINT{(item->myLeft + item->myRight) / 2 - Diagram()->myScrollX,
                  (item->myTop + item->myBottom) / 2 - Diagram()->myScrollY};
      return true;
    };
    ASSERT_TRUE(PassUntil([&] {
      NetworkWindow* diagram = Diagram();
      RECT window{};
      if (!diagram || !diagram->myVisible || !where(&point) || !GetWindowRect(diagram->myWindow, &window)) return false;
      bool still = point.x == last.x && point.y == last.y && window.left == lastWindow.left &&
                   window.top == lastWindow.top && window.right == lastWindow.right &&
                   window.bottom == lastWindow.bottom;
      last = point;
      lastWindow = window;
      same = still ? same + 1 : 0;
      return same >= 3;
    })) << "the diagram's item never settled";
    // Scrolled into the diagram's view, as a user scrolls to what he clicks.
    ASSERT_NO_FATAL_FAILURE(dayinput::ShowInDiagram(*theDay, where, &point));
    Click(Diagram()->myWindow, point);
  }
  bool EditOpen() {
    GOW_Edit* edit = Diagram()->ActiveEdit();
    return edit && edit->myVisible;
  }
  bool HasKeyboard(GOW_Component* component) { return component && PLT_TestKeyboardWindow() == component->myWindow; }
  // The device page's producer time.
  GOW_Edit* ProducerTime() {
    return dayinput::Row<GOW_Edit>(*theDay, DYX_GetText("LOC_PARAMETER_CATEGORY_HEARTBEAT_PRODUCER"),
                                   "LOC_PARAMETER_HEARTBEAT_INTERVAL");
  }
  GOW_Edit* DictionaryValue() {
    ObjectAccessPanel& panel = Main().myObjectAccess.myPanel;
    return panel.Form() ? static_cast<GOW_Edit*>(panel.Form()->FindControl(panel.ValueText())) : nullptr;
  }

  static constexpr int kWidth = 1200, kHeight = 860;  // the main window's size
  static WorkingDay* theDay;
  static std::string theWindowState;  // what the window manager left unsettled; empty when settled
};

WorkingDay* TypedKeysTest::theDay = nullptr;
std::string TypedKeysTest::theWindowState;

TEST_F(TypedKeysTest, TabAndEnterTypedAheadInTheDiagramEditTheNextTextsAndEndTheEdit) {
  ClickItem([&] { return Find(NETWORK_ITEM_CENTRED_TEXT, 3); });
  ASSERT_TRUE(PassUntil([&] { return EditOpen() && HasKeyboard(Diagram()->ActiveEdit()); }));
  // Node 3's name, Tab, node 5's id, Tab, that node's name, Enter.
  Type("F5\t7\tQ5\r");
  EXPECT_TRUE(PassUntil([&] { return Name(3) == "F5" && Name(7) == "Q5" && !EditOpen(); }))
      << "node 3 \"" << Name(3) << "\", node 7 \"" << Name(7) << "\", an edit open: " << EditOpen();
  // Enter ended the edit: a letter typed next changes no name, and Ctrl+A selects the devices.
  Type("Z");
  Key("ctrl+a");
  EXPECT_TRUE(PassUntil([&] { return Node(3)->mySelectedFlag && Node(7)->mySelectedFlag && Node(9)->mySelectedFlag; }));
  EXPECT_EQ(Name(3), "F5");
  EXPECT_EQ(Name(7), "Q5");
  EXPECT_EQ(Node(5), nullptr);
}

TEST_F(TypedKeysTest, TheKeyTypedAfterADictionaryValueIsEnteredGoesIntoTheValue) {
  Main().myTabControl->myRequestedPage = MainViewTabObjectDictionary;
  ASSERT_TRUE(PassUntil([&] { return Main().myObjectAccess.myPanel.Tree() != nullptr; }));
  GOW_Tree* tree = Main().myObjectAccess.myPanel.Tree();
  GOW_TreeItem* node = tree->Root()->FindByValue(5);
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(tree->SetExpanded(node, true));
  ASSERT_TRUE(tree->SelectByValue(int(0x6060u << 16 | 5)));  // modes of operation, INTEGER8
  ASSERT_TRUE(PassUntil([&] { return DictionaryValue() && DictionaryValue()->myVisible; }));
  ClickInto([&] { return DictionaryValue(); });
  ASSERT_TRUE(PassUntil([&] { return HasKeyboard(DictionaryValue()); }));
  Key("ctrl+a");
  Type("44\r5");
  EXPECT_TRUE(PassUntil([&] {
    return Node(5)->GetValueU32(0x6060, 0) == 44 && DictionaryValue() && Utf8(DictionaryValue()->Text()) == "5";
  })) << "stored " << Node(5)->GetValueU32(0x6060, 0) << ", the value shows \""
      << (DictionaryValue() ? Utf8(DictionaryValue()->Text()) : "no edit") << "\"";
  EXPECT_TRUE(HasKeyboard(DictionaryValue()));
  Type("\r");
  EXPECT_TRUE(PassUntil([&] { return Node(5)->GetValueU32(0x6060, 0) == 5; }));
}

TEST_F(TypedKeysTest, AValueOfTheDevicePageEndedWithEnterOrTabIsStored) {
  ClickItem([&] { return Find(NETWORK_ITEM_DEVICE, 5); });
  ASSERT_TRUE(PassUntil([&] { return Node(5)->mySelectedFlag; })) << "the click selected no node 5";
  ASSERT_TRUE(PassUntil([&] { return ProducerTime() != nullptr; })) << "node 5's page shows no producer time";
  struct Case {
    const char* myKeys;
    uint32_t myStored;
  } const kCases[] = {{"250\r", 250}, {"300\t", 300},
                      // Read as every path reads a typed number, taken whole however long.
                      {"0b111110100\r", 500}, {" +70 \t", 70}, {"  0x00000000000001F4\r", 500}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myKeys);
    dayinput::ScrollIntoView(*theDay, ProducerTime());
    ClickInto([&] { return ProducerTime(); });
    ASSERT_TRUE(PassUntil([&] { return HasKeyboard(ProducerTime()); }));
    Key("ctrl+a");
    Type(c.myKeys);
    EXPECT_TRUE(PassUntil([&] { return Node(5)->GetValueU32(0x1017, 0) == c.myStored; }))
        << "stored " << Node(5)->GetValueU32(0x1017, 0);
    // The keyboard went on to the next field of the page.
    EXPECT_TRUE(PassUntil([&] {
      HWND keyboard = PLT_TestKeyboardWindow();
      auto* field = keyboard ? reinterpret_cast<GOW_Component*>(GetWindowLongPtr(keyboard, GWLP_USERDATA)) : nullptr;
      return field && field->myKind >= GOW_KIND_APPLICATION && Main().myNetworkTab.myGrid->Contains(field) &&
             field != ProducerTime();
    }));
  }
}

// After a refusal box, the keys typed next replace the value the field kept, on every path
// that refuses a typed value with a box: the box takes the keyboard and gives it back to the
// field, which shows its kept value selected, and the next text typed and entered there is
// stored exactly ("30", "65536" refused, "20" is 20, never 3020; a consumer time "0", "70000"
// refused, "1000" is 1000, never the octal 01000).
TEST_F(TypedKeysTest, AfterARefusalBoxTheKeysTypedNextReplaceTheKeptValue) {
  CanOpenConfig& project = theDay->App().myProject;
  // A manager at node 1 that watches node 5's heartbeat with no time yet and checks its revision.
  EdsFile* managerEds = Load("Manager.eds");
  ASSERT_NE(managerEds, nullptr);
  CanOpenDevice* manager = project.AddNode(&theDay->App().myConfigHost, managerEds, 1, project.myGroups[0]);
  ASSERT_NE(manager, nullptr);
  manager->myDeviceType = CanOpenDeviceManager;
  ASSERT_TRUE(project.RebuildProjectEdsFiles());
  ASSERT_TRUE(manager->SetValueU32(0x1016, 1, HeartbeatConsumerEntry(5, 0)));
  ASSERT_TRUE(manager->SetValueU32(0x1F87, 5, 0x00020007));
  // The values each field keeps.
  ASSERT_TRUE(Node(5)->SetTypedValue(0, 30, DATATYPE_UNSIGNED16, 0x1017));
  // The drive's first TPDO switched on and event driven, so that its inhibit time takes input.
  ASSERT_TRUE(Node(5)->SetValueU32(0x1800, 1, Node(5)->GetValueU32(0x1800, 1) & 0x7FFFFFFFu));
  ASSERT_TRUE(Node(5)->SetTypedValue(2, 254, DATATYPE_UNSIGNED8, 0x1800));
  ASSERT_TRUE(Node(5)->SetTypedValue(3, 30, DATATYPE_UNSIGNED16, 0x1800));
  ASSERT_TRUE(Node(5)->SetTypedValue(0, 30, DATATYPE_INTEGER8, 0x6060));
  theDay->App().RunChangePath(true);
  ASSERT_TRUE(PassUntil([&] { return Diagram() && Find(NETWORK_ITEM_DEVICE, 5) && Find(NETWORK_ITEM_DEVICE, 1); }));

  const std::u16string heartbeat = dayinput::GroupTitle("LOC_PARAMETER_CATEGORY_HEARTBEAT_PRODUCER");
  const std::u16string slave = dayinput::GroupTitle("LOC_PARAMETER_CATEGORY_SLAVE_SETTINGS");
  const std::u16string pdo = dayinput::GroupTitle("LOC_PARAMETER_CATEGORY_PDO_SETTINGS");
  auto consumerTime = [&]() -> GOW_Edit* {
    std::vector<GOW_Component*> rows = dayinput::GroupControls(*theDay, heartbeat);
    return rows.size() > 1 ? dayinput::Part<GOW_Edit>(rows[1]) : nullptr;
  };
  auto revision = [&]() -> GOW_Edit* {
    GOW_Component* row = dayinput::RowControl(*theDay, slave, "LOC_PARAMETER_REVISION_NUMBER");
    return row ? dayinput::Part<GOW_Edit>(row) : nullptr;
  };
  auto inhibitTime = [&] { return dayinput::Row<GOW_Edit>(*theDay, pdo, "LOC_PARAMETER_PDO_INHIBIT_TIME"); };
  ObjectAccessPanel& view = theDay->App().myObjectAccess.myObjectAccess;
  auto viewValue = [&]() -> GOW_Edit* {
    return view.Form() ? static_cast<GOW_Edit*>(view.Form()->FindControl(view.ValueText())) : nullptr;
  };
  auto viewCached = [&]() -> std::string {
    auto cached = view.ValueCache().find(ObjectAccessKey(5, 0x6060, 0));
    return cached == view.ValueCache().end() || cached->second.myBytes.empty()
               ? "none"
               : std::to_string(int(int8_t(cached->second.myBytes[0])));
  };
  OptionsView& options = theDay->App().myOptions;
  auto bootTime = [&]() -> GOW_Edit* {
    return options.myForm ? static_cast<GOW_Edit*>(options.myForm->FindControl(&options.mySettings.myBootTime))
                          : nullptr;
  };
  TextMap& links = Main().myConnectionTab;
  auto cellValue = [&] { return std::to_string(links.myLinks.myVisibleRows[0].GetColumnValue(kColInhibitTime)); };
  auto nodeIdItem = [&]() -> const NetworkItem* {
    for (const NetworkItem& item : Diagram()->Items())
      if (item.myNodeIdText && item.myDevice && item.myDevice->myNodeId == 5) return &item;
    return nullptr;
  };

  struct Case {
    const char* myPath;
    std::function<void()> myOpen;        // brings the field on screen
    std::function<GOW_Edit*()> myField;  // the field, found again (pages are built anew)
    bool myClick;                        // a click into the field gives it the keyboard (else myOpen did)
    std::string myKept, myRefused, myTyped;
    std::function<std::string()> myStored;
    std::string myExpected;
  } const kCases[] = {
      {"device page, heartbeat consumer time",
       [&] {
         ClickItem([&] { return Find(NETWORK_ITEM_DEVICE, 5); });
         ASSERT_TRUE(PassUntil([&] { return Node(5)->mySelectedFlag && consumerTime(); }));
         dayinput::ScrollIntoView(*theDay, consumerTime());
       },
       consumerTime, true, "0", "70000", "1000",
       [&] { return std::to_string(manager->GetValueU32(0x1016, 1) & 0xFFFF); }, "1000"},
      {"device page, producer time", [&] { dayinput::ScrollIntoView(*theDay, ProducerTime()); },
       [&] { return ProducerTime(); }, true, "30", "65536", "20",
       [&] { return std::to_string(Node(5)->GetValueU32(0x1017, 0)); }, "20"},
      {"device page, revision number", [&] { dayinput::ScrollIntoView(*theDay, revision()); }, revision, true,
       "2.07", "08.01", "3.01", [&] { return std::to_string(manager->GetValueU32(0x1F87, 5)); },
       std::to_string(0x00030001)},
      {"PDO section, inhibit time",
       [&] {
         auto* chooser = dayinput::Row<GOW_ComboBox>(*theDay, pdo, "LOC_PARAMETER_PDO_CHOOSER");
         ASSERT_NE(chooser, nullptr);
         ASSERT_TRUE(dayinput::Choose(*theDay, chooser, 0x1800));
         ASSERT_TRUE(PassUntil([&] { return inhibitTime() && dayinput::TextOf(inhibitTime()) == u"30"; }));
         dayinput::ScrollIntoView(*theDay, inhibitTime());
       },
       inhibitTime, true, "30", "0100", "20", [&] { return std::to_string(Node(5)->GetValueU32(0x1800, 3)); },
       "20"},
      {"object dictionary tab, value",
       [&] {
         Main().myTabControl->myRequestedPage = MainViewTabObjectDictionary;
         ASSERT_TRUE(PassUntil([&] { return Main().myObjectAccess.myPanel.Tree() != nullptr; }));
         GOW_Tree* tree = Main().myObjectAccess.myPanel.Tree();
         ASSERT_TRUE(PassUntil([&] { return tree->Root()->FindByValue(5) != nullptr; }));
         ASSERT_TRUE(tree->SetExpanded(tree->Root()->FindByValue(5), true));
         ASSERT_TRUE(tree->SelectByValue(int(0x6060u << 16 | 5)));  // modes of operation, INTEGER8
         ASSERT_TRUE(PassUntil([&] { return DictionaryValue() && DictionaryValue()->myVisible; }));
       },
       [&] { return DictionaryValue(); }, true, "30", "014", "20",
       [&] { return std::to_string(int(int8_t(Node(5)->GetValueU32(0x6060, 0)))); }, "20"},
      {"object access view, value",
       [&] {
         if (!theDay->App().myObjectAccess.IsOpen()) {
           ASSERT_NE(theDay->App().OpenView(&theDay->App().myObjectAccess), nullptr);
         }
         ASSERT_TRUE(PassUntil([&] { return view.Tree() && view.Tree()->Root()->FindByValue(5); }));
         ASSERT_TRUE(view.Tree()->SetExpanded(view.Tree()->Root()->FindByValue(5), true));
         ASSERT_TRUE(view.Tree()->SelectByValue(int(0x6060u << 16 | 5)));
         ASSERT_TRUE(PassUntil([&] { return viewValue() && viewValue()->myVisible; }));
         // The value kept: 30, as the view's value edit commits it.
         viewValue()->SetText(u"30", false);
         ASSERT_TRUE(viewValue()->Commit());
         view.CommitValue();
         ASSERT_TRUE(PassUntil([&] { return viewCached() == "30" && viewValue() && Utf8(viewValue()->Text()) == "30"; }));
       },
       viewValue, true, "30", "200", "20", viewCached, "20"},
      {"link list, inhibit time cell",
       [&] {
         if (theDay->App().myObjectAccess.IsOpen()) theDay->App().CloseView(theDay->App().myObjectAccess.myId);
         ASSERT_NO_FATAL_FAILURE(OpenLinkRow());
         ASSERT_TRUE(links.myEdits.CommitEdit(0, kColInhibitTime, u"30"));
         ASSERT_TRUE(PassUntil([&] { return cellValue() == "30" && !links.myGenerating && !links.myDirty; }));
         ASSERT_NO_FATAL_FAILURE(ClickCell(kColInhibitTime));
       },
       [&] { return links.myList ? links.myList->myEdit : nullptr; }, false, "30", "65536", "20", cellValue, "20"},
      {"options view, boot time",
       [&] {
         Key("Escape");  // the link list's edit box, moved on by Enter, closes
         if (!options.IsOpen()) {
           ASSERT_NE(theDay->App().OpenView(&options), nullptr);
         }
         ASSERT_TRUE(PassUntil([&] { return bootTime() && bootTime()->myVisible; }));
       },
       bootTime, true, "2000", "70000", "250", [&] { return std::to_string(options.mySettings.myBootTime); }, "250"},
      {"diagram, node name",
       [&] {
         theDay->App().CloseView(options.myId);
         Main().myTabControl->myRequestedPage = MainViewTabNetwork;
         ASSERT_TRUE(PassUntil([&] { return Main().CurrentTab() == MainViewTabNetwork; }));
         ClickItem([&] { return Find(NETWORK_ITEM_CENTRED_TEXT, 5); });
         ASSERT_TRUE(PassUntil([&] { return EditOpen() && HasKeyboard(Diagram()->ActiveEdit()); }));
       },
       [&] { return Diagram()->ActiveEdit(); }, false, "Axis", std::string(32, 'n'), "Q5",
       [&] { return Name(5); }, "Q5"},
      {"diagram, node id",
       [&] {
         ClickItem(nodeIdItem);
         ASSERT_TRUE(PassUntil([&] { return EditOpen() && HasKeyboard(Diagram()->ActiveEdit()); }));
       },
       [&] { return Diagram()->ActiveEdit(); }, false, "5", "014", "7",
       [&] { return Node(7) ? Name(7) : std::string("no node 7"); }, "Q5"},
  };
  // With ZEK_SCREEN_DIR naming a folder, each box and the field after it are shot too.
  const bool screens = getenv("ZEK_SCREEN_DIR") != nullptr;
  int row = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myPath);
    const std::string name = "after-refusal-" + std::to_string(++row);
    ASSERT_NO_FATAL_FAILURE(c.myOpen());
    if (c.myClick) {
      ClickInto(c.myField);
      ASSERT_TRUE(PassUntil([&] { return HasKeyboard(c.myField()); })) << "the click gave the field no keyboard";
    }
    EXPECT_EQ(Utf8(c.myField()->Text()), c.myKept);
    Key("ctrl+a");
    {
      // The refusal's box is the program's own, which the user at the boxes closes with Return.
      RealBoxes real;
      BoxUser user;
      ASSERT_TRUE(user.Start(theDay->Path(name + ".boxes"), screens ? ScreenPath((name + "-box").c_str()) : ""));
      Type(c.myRefused + "\r");
      EXPECT_EQ(user.Finish(PassUntil), 1) << "one box that took the keyboard";
    }
    // The box gave the keyboard back to the field, which shows the value it kept, selected.
    ASSERT_TRUE(PassUntil([&] { return HasKeyboard(c.myField()); })) << "the keyboard did not come back";
    GOW_Edit* field = c.myField();
    EXPECT_EQ(Utf8(field->Text()), c.myKept);
    DWORD start = 1, end = 0;
    SendMessage(field->myWindow, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, DWORD(DYX_WLen(field->Text())));
    if (screens) {
      ASSERT_NO_FATAL_FAILURE(Screen(name + "-kept"));
    }
    // A box the keys typed next bring (they were refused too) is answered by the script.
    theDay->TakeMessageBoxes();
    Type(c.myTyped + "\r");
    EXPECT_TRUE(PassUntil([&] { return c.myStored() == c.myExpected; }))
        << "stored " << c.myStored() << ", typed " << c.myTyped;
    std::vector<std::string> boxes = theDay->TakeMessageBoxes();
    EXPECT_TRUE(boxes.empty()) << "the keys typed next were refused: " << (boxes.empty() ? "" : boxes[0]);
  }
}

// Screens of refusals, taken from the real program on the display when ZEK_SCREEN_DIR names a
// folder (tests/smoke/typed-keys.sh leaves it unset, and they skip): a time the object
// dictionary refuses, a link cell the link list refuses, and the options view after Tab out
// of a refused boot time. Each box is the program's own error box, shot while the user at the
// boxes (BoxUser) holds it.
TEST_F(TypedKeysTest, ScreenOfARefusedTime) {
  if (!getenv("ZEK_SCREEN_DIR")) GTEST_SKIP() << "ZEK_SCREEN_DIR names no folder for the screens";
  RealBoxes real;
  BoxUser user;
  std::string path = std::string(ZEK_SOURCE_DIR "/tests/views/fixtures/online_node.eds");
  EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
  ASSERT_TRUE(eds && theDay->App().myProject.AdoptOutsideEds(eds));
  CanOpenConfig& project = theDay->App().myProject;
  ASSERT_NE(project.AddNode(&theDay->App().myConfigHost, eds, 11, project.myGroups[0]), nullptr);
  ASSERT_TRUE(project.RebuildProjectEdsFiles());
  theDay->App().RunChangePath(true);
  Main().myTabControl->myRequestedPage = MainViewTabObjectDictionary;
  ASSERT_TRUE(PassUntil([&] { return Main().myObjectAccess.myPanel.Tree() != nullptr; }));
  GOW_Tree* tree = Main().myObjectAccess.myPanel.Tree();
  ASSERT_TRUE(PassUntil([&] { return tree->Root()->FindByValue(11) != nullptr; }));
  ASSERT_TRUE(tree->SetExpanded(tree->Root()->FindByValue(11), true));
  ASSERT_TRUE(tree->SelectByValue(int(0x300Du << 16 | 11)));  // a TIME_DIFFERENCE
  ASSERT_TRUE(PassUntil([&] { return DictionaryValue() && DictionaryValue()->myVisible; }));
  ClickInto([&] { return DictionaryValue(); });
  ASSERT_TRUE(PassUntil([&] { return HasKeyboard(DictionaryValue()); }));
  Key("ctrl+a");
  ASSERT_TRUE(user.Start(theDay->Path("refused-time.boxes"), ScreenPath("refused-time")));
  Type("70000 days, 0 ms\r");
  EXPECT_EQ(user.Finish(PassUntil), 1);
}

TEST_F(TypedKeysTest, ScreenOfARefusedLinkCell) {
  if (!getenv("ZEK_SCREEN_DIR")) GTEST_SKIP() << "ZEK_SCREEN_DIR names no folder for the screens";
  RealBoxes real;
  BoxUser user;
  ASSERT_NO_FATAL_FAILURE(OpenLinkRow());
  ASSERT_NO_FATAL_FAILURE(ClickCell(kColInhibitTime));
  Key("ctrl+a");
  ASSERT_TRUE(user.Start(theDay->Path("refused-link-cell.boxes"), ScreenPath("refused-link-cell")));
  Type("65536\r");
  EXPECT_EQ(user.Finish(PassUntil), 1);
}

TEST_F(TypedKeysTest, ScreenOfTheOptionsViewsOneBoxAfterTab) {
  if (!getenv("ZEK_SCREEN_DIR")) GTEST_SKIP() << "ZEK_SCREEN_DIR names no folder for the screens";
  RealBoxes real;
  BoxUser user;
  OptionsView& options = theDay->App().myOptions;
  if (!options.IsOpen()) {
    ASSERT_NE(theDay->App().OpenView(&options), nullptr);
  }
  ASSERT_TRUE(PassUntil([&] { return options.myForm != nullptr; }));
  auto bootTime = [&] { return static_cast<GOW_Edit*>(options.myForm->FindControl(&options.mySettings.myBootTime)); };
  ASSERT_TRUE(PassUntil([&] { return bootTime() && bootTime()->myVisible; }));
  ClickInto([&] { return bootTime(); });
  ASSERT_TRUE(PassUntil([&] { return HasKeyboard(bootTime()); }));
  Key("ctrl+a");
  ASSERT_TRUE(user.Start(theDay->Path("options-box-after-tab.boxes"), ScreenPath("options-box-after-tab")));
  Type("70000\t");
  EXPECT_EQ(user.Finish(PassUntil), 1) << "one refusal, one box";
  theDay->App().CloseView(options.myId);
}
