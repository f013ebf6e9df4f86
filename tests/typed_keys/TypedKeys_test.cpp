// Keys typed faster than the program ticks, sent through the X server as a keyboard sends
// them: the real program runs in this process on the display and window manager that
// tests/smoke/typed-keys.sh starts, and xdotool (the X test extension) types and clicks. The
// other tests hand a key to a widget directly; here every key takes the window system's own
// way (the server, Qt's X connection, the focus widget), with the program's ticks in between:
//   - the diagram: a name, Tab, a node id, Tab, the next name and Enter, all typed ahead;
//   - the object dictionary tab: a value, Enter and the next key, which goes into the value;
//   - the device page: a value ended with Enter or with Tab.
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
#include "config/PdoCapability.h"
#include "eds/MappableObjectTable.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_TabControl.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Window.h"
#include "tests/support/WaitFor.h"
#include "tests/working_day/ParameterInput.h"
#include "tests/working_day/WorkingDay.h"
#include "views/MainView.h"
#include "views/NetworkWindow.h"
#include "views/OptionsView.h"
#include "views/PdoLinkList.h"
#include "views/ConnectionTab.h"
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

// Screens of refusals, taken from the real program on the display when ZEK_SCREEN_DIR names a
// folder (tests/smoke/typed-keys.sh leaves it unset, and they skip): a time the object
// dictionary refuses, a link cell the link list refuses, and the options view after Tab out
// of a refused boot time. Each box is the program's own error box; a process of its own waits
// for it (the box holds this thread in its loop), takes the screen, closes the box with Return
// and counts the boxes that follow within two seconds.
namespace {

// The process that shoots the next error box: <ZEK_SCREEN_DIR>/<name>.png, and the count of
// boxes in <name>.boxes.
struct BoxShooter {
  std::string myCount;
  pid_t myPid = 0;
  bool Start(const std::string& name) {
    myCount = std::string(getenv("ZEK_SCREEN_DIR")) + "/" + name + ".boxes";
    std::string shot = std::string(getenv("ZEK_SCREEN_DIR")) + "/" + name + ".png";
    std::string script =
        "box() { xdotool search --onlyvisible --name '^Error$' 2>/dev/null | head -1; }\n"
        "w=''; for i in $(seq 1 300); do w=$(box); [ -n \"$w\" ] && break; sleep 0.1; done\n"
        "[ -n \"$w\" ] || { echo 0 > '" + myCount + "'; exit 1; }\n"
        "sleep 1; import -window root '" + shot + "'; xdotool key --window \"$w\" Return\n"
        "n=1; for i in $(seq 1 20); do sleep 0.1; v=$(box); if [ -n \"$v\" ] && [ \"$v\" != \"$w\" ]; then n=$((n+1)); w=$v;"
        " xdotool key --window \"$w\" Return; fi; done\n"
        "echo $n > '" + myCount + "'\n";
    std::vector<std::string> args = {"sh", "-c", script};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    return posix_spawnp(&myPid, "sh", nullptr, nullptr, argv.data(), environ) == 0;
  }
  // Passes of the program until the shooter ended; the boxes it counted, -1 when it did not end.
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

std::string ScreenName(const char* name) {
  const char* factor = getenv("QT_SCALE_FACTOR");
  return std::string(name) + (factor && std::atof(factor) > 1 ? "-2x" : "-1x");
}

// The real boxes while a screen test runs; the scripted answers again afterwards.
struct RealBoxes {
  RealBoxes() { PLT_SetDialogScripting(false); }
  ~RealBoxes() { PLT_SetDialogScripting(true); }
};

}  // namespace

TEST_F(TypedKeysTest, ScreenOfARefusedTime) {
  if (!getenv("ZEK_SCREEN_DIR")) GTEST_SKIP() << "ZEK_SCREEN_DIR names no folder for the screens";
  RealBoxes real;
  BoxShooter shooter;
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
  ASSERT_TRUE(shooter.Start(ScreenName("refused-time")));
  Type("70000 days, 0 ms\r");
  EXPECT_EQ(shooter.Finish(PassUntil), 1);
}

TEST_F(TypedKeysTest, ScreenOfARefusedLinkCell) {
  if (!getenv("ZEK_SCREEN_DIR")) GTEST_SKIP() << "ZEK_SCREEN_DIR names no folder for the screens";
  RealBoxes real;
  BoxShooter shooter;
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
  choose(kColSourceObject, uint32_t(tab.myLinks.NodeInfoOfSlot(uint32_t(source))->myMappableObjects->Find(0x6000, 1)));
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
  ASSERT_TRUE(PassUntil([&] { return !tab.myCollapsedPdoParamsFlag && tab.myEdits.CanEditNumber(0, kColInhibitTime); }));
  ConnectList* list = tab.myList;
  int left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_TRUE(PassUntil([&] {
    list->GetCellRect(0, kColInhibitTime, &left, &top, &right, &bottom, false);
    return right > left && bottom > top;
  }));
  Click(list->myWindow, POINT{(left + right) / 2, (top + bottom) / 2});
  ASSERT_TRUE(PassUntil([&] {
    return list->myEdit && list->myEdit->myVisible && HasKeyboard(list->myEdit) &&
           tab.myEdits.myEditColumn == kColInhibitTime;
  }));
  Key("ctrl+a");
  ASSERT_TRUE(shooter.Start(ScreenName("refused-link-cell")));
  Type("65536\r");
  EXPECT_EQ(shooter.Finish(PassUntil), 1);
}

TEST_F(TypedKeysTest, ScreenOfTheOptionsViewsOneBoxAfterTab) {
  if (!getenv("ZEK_SCREEN_DIR")) GTEST_SKIP() << "ZEK_SCREEN_DIR names no folder for the screens";
  RealBoxes real;
  BoxShooter shooter;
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
  ASSERT_TRUE(shooter.Start(ScreenName("options-box-after-tab")));
  Type("70000\t");
  EXPECT_EQ(shooter.Finish(PassUntil), 1) << "one refusal, one box";
  theDay->App().CloseView(options.myId);
}
