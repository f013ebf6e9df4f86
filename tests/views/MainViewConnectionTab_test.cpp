// The connection tab inside the main view: shown, it holds the link list of the project and
// runs its pending work on the view's tick; left, it lets go of the list; the main view fills
// the project summary with the project's content.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "MainViewFixture.h"
#include "app/PrintDocument.h"
#include "config/ConciseDcf.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "eds/EdsFile.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_TabControl.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Header.h"
#include "gui/GOW_TextMeasure.h"
#include "tests/config/ConciseDcfBytes.h"
#include "tests/config/GeneratorNetwork.h"
#include "tests/platform/KeySequence.h"
#include "tests/support/LongTexts.h"
#include "views/NetworkWindow.h"
#include "views/PdoLinkList.h"

namespace {

class MainViewConnectionTab : public MainViewFixture {
 protected:
  void RequestTab(int index) {
    View().myTabControl->myRequestedPage = index;
    Tick();
  }
};

TEST_F(MainViewConnectionTab, TheTabHoldsTheLinkListWhileShownAndLetsGoWhenLeft) {
  TextMap& tab = View().myConnectionTab;
  EXPECT_EQ(tab.myProject, &myApp->myProject);
  RequestTab(MainViewTabConnection);
  ASSERT_EQ(View().CurrentTab(), MainViewTabConnection);
  ASSERT_NE(tab.myList, nullptr);
  EXPECT_EQ(tab.myLinks.myVisibleRows.Count(), 1) << "an empty project: the blank row alone";
  EXPECT_EQ(tab.myGeneratorRuns, 1u) << "the tick that showed the tab mapped its rows";
  Tick();
  EXPECT_EQ(tab.myGeneratorRuns, 1u) << "nothing changed since";
  RequestTab(MainViewTabNetwork);
  EXPECT_EQ(View().CurrentTab(), MainViewTabNetwork);
  EXPECT_EQ(tab.myList, nullptr);
  EXPECT_EQ(tab.myLinks.myVisibleRows.Count(), 0);
}

// Nodes 5 and 6 of the generator's description in one group, the project as it is after it
// was opened (one snapshot to come back to), and the link list driven as a user does.
class ConnectionTabSteps : public MainViewConnectionTab {
 protected:
  void SetUp() override {
    MainViewConnectionTab::SetUp();
    PLT_SetDialogScripting(true);  // an error box would wait for a user
    ASSERT_TRUE(myApp->RegisterTypes());
    myApp->myMainWindow = myFrame;  // the file commands give it its menus and title
    std::string path = myFolder + "/gen_plain.eds";
    std::ofstream(path) << genfixture::GenEdsText(genfixture::Plain());
    myEds = EdsCompileFile(std::u16string(path.begin(), path.end()).c_str());
    ASSERT_NE(myEds, nullptr);
    CanOpenConfig& project = myApp->myProject;
    auto* group = new ConfigGroup();
    group->myName.Assign(u"Line A");
    project.myGroups.Append(group);
    for (uint32_t id : {5u, 6u}) {
      auto* device = new CanOpenDevice(&myApp->myConfigHost, myEds, id);
      device->myGroup = group;
      project.InsertNodeSorted(device, id);
    }
    // The project owns the description from here on (an undo snapshot finds it there).
    ASSERT_TRUE(project.AdoptOutsideEds(myEds));
    ASSERT_TRUE(project.RebuildProjectEdsFiles());
    View().RefreshCurrentTab(true);
    ASSERT_TRUE(myApp->MarkSaved(true));
    Tick();
  }
  void TearDown() override {
    EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
    PLT_SetDialogScripting(false);
    if (myApp) myApp->myMainWindow = nullptr;
    MainViewConnectionTab::TearDown();  // the project takes its description with it
  }
  ConnectList* List() { return View().myConnectionTab.myList; }
  // The cell's choices opened with a click and the item at index taken from them.
  void Choose(int row, int column, int index) {
    ConnectList* list = List();
    ASSERT_NE(list, nullptr);
    list->BeginEdit(row, column);
    ASSERT_TRUE(list->myCombo->myVisible) << "column " << column;
    ASSERT_GT(list->myCombo->ItemCount(), index);
    list->myCombo->ChooseFromList(list->myCombo->Item(index));
    Tick();
    Tick();
  }
  // A link typed into the blank row: node 5's first object to node 6's first of its size.
  void TypeLink() {
    int row = List()->GetRowCount() - 1;
    Choose(row, kColSourceNode, 0);
    Choose(row, kColSourceObject, 0);
    // The one other node that receives the object came in as the destination.
    Choose(row, kColDestinationObject, 0);
    Tick();
  }
  // Where the list draws the first row's cells and where the header shows their headings,
  // one line per visible column.
  std::string ColumnPlaces() {
    ConnectList* list = List();
    std::string text;
    for (int column = 0; list && column < kTextMapColumnCount; ++column) {
      const GOW_ListColumn* c = list->Column(column);
      if (c->myHidden) continue;
      int left = 0, top = 0, right = 0, bottom = 0;
      list->GetCellRect(0, column, &left, &top, &right, &bottom, false);
      RECT heading{};
      SendMessage(list->myHeaderWindow, HDM_GETITEMRECT, WPARAM(c->myHeaderIndex), reinterpret_cast<LPARAM>(&heading));
      text += "column " + std::to_string(column) + ": cell " + std::to_string(left) + ".." + std::to_string(right) +
              " heading " + std::to_string(heading.left) + ".." + std::to_string(heading.right) + "\n";
    }
    return text;
  }
  std::vector<uint32_t> NodeIds() {
    std::vector<uint32_t> ids;
    for (const CanOpenDevice* node : myApp->myProject.myNodes) ids.push_back(node->myNodeId);
    return ids;
  }

  EdsFile* myEds = nullptr;
};

TEST_F(ConnectionTabSteps, AVisitToTheTabAfterADeleteIsNoUndoStepOfItsOwn) {
  RequestTab(MainViewTabConnection);
  TypeLink();
  ASSERT_EQ(View().myConnectionTab.myLinks.myVisibleRows.Count(), 2) << "the link and the blank row";
  CanOpenDevice* sender = myApp->myProject.GetNode(5);
  const uint32_t linkedCobId = sender->GetValueU32(0x1800, 1);
  ASSERT_EQ(linkedCobId & 0x80000000u, 0u) << "node 5 sends the link's PDO";

  // Node 6 deleted in the diagram, as its context menu's Delete does.
  RequestTab(MainViewTabNetwork);
  ASSERT_EQ(View().CurrentTab(), MainViewTabNetwork);
  for (CanOpenDevice* node : myApp->myProject.myNodes) node->mySelectedFlag = node->myNodeId == 6;
  auto* diagram = static_cast<NetworkWindow*>(View().myNetworkTab.myNetworkWindow);
  ASSERT_NE(diagram, nullptr);
  ASSERT_TRUE(diagram->OnCommand(NETWORK_COMMAND_DELETE_DEVICES));
  Tick();
  ASSERT_EQ(NodeIds(), std::vector<uint32_t>{5});

  // The visit maps the rows anew: node 5's PDO has no receiver left and is switched off.
  RequestTab(MainViewTabConnection);
  Tick();
  Tick();
  const uint32_t visited = myApp->ComputeConfigChecksum();
  EXPECT_NE(sender->GetValueU32(0x1800, 1) & 0x80000000u, 0u);

  // One undo takes back the delete, and what the visit changed because of it.
  ASSERT_TRUE(myApp->ExecuteCommand(ShellCommandUndo));
  Tick();
  EXPECT_EQ(NodeIds(), (std::vector<uint32_t>{5, 6}));
  sender = myApp->myProject.GetNode(5);
  ASSERT_NE(sender, nullptr);
  EXPECT_EQ(sender->GetValueU32(0x1800, 1), linkedCobId);
  EXPECT_EQ(View().myConnectionTab.myLinks.myVisibleRows.Count(), 2) << "the list shows the link again";
  // Redo gives back the delete with its consequence, exactly as it was.
  ASSERT_TRUE(myApp->CanRedo());
  ASSERT_TRUE(myApp->ExecuteCommand(ShellCommandRedo));
  Tick();
  EXPECT_EQ(NodeIds(), std::vector<uint32_t>{5});
  EXPECT_EQ(myApp->ComputeConfigChecksum(), visited);
  EXPECT_FALSE(myApp->CanRedo());
  // Back before the delete, the link's own step comes next, then the opened project.
  ASSERT_TRUE(myApp->ExecuteCommand(ShellCommandUndo));
  ASSERT_TRUE(myApp->ExecuteCommand(ShellCommandUndo));
  Tick();
  EXPECT_EQ(NodeIds(), (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(View().myConnectionTab.myLinks.myVisibleRows.Count(), 1) << "no link: the blank row alone";
  EXPECT_FALSE(myApp->CanUndo());
}

// With the parameter columns shown, the rows read anew after an undo or an open are drawn
// under their headings at once, as a freshly shown tab draws them.
TEST_F(ConnectionTabSteps, TheListIsDrawnUnderItsHeadingsAfterAnUndoAndAnOpen) {
  const std::u16string file = std::u16string(myFolder.begin(), myFolder.end()) + u"/two nodes.kvt";
  ASSERT_TRUE(myApp->SaveProject(file.c_str())) << std::hex << DYX_GetLastError();
  View().myConnectionTab.myCollapsedPdoParamsFlag = false;
  RequestTab(MainViewTabConnection);
  struct Case {
    const char* what;
    bool (*act)(ViewsApplication* app, const std::u16string& file);
  } cases[] = {
      {"an undo", [](ViewsApplication* app, const std::u16string&) { return app->ExecuteCommand(ShellCommandUndo); }},
      {"File > Open", [](ViewsApplication* app, const std::u16string& file) { return app->OpenProject(file.c_str()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (View().myConnectionTab.myLinks.myVisibleRows.Count() != 2) {
      // The link typed again, so that the rows change once more.
      TypeLink();
      ASSERT_EQ(View().myConnectionTab.myLinks.myVisibleRows.Count(), 2);
    }
    ASSERT_TRUE(c.act(myApp.get(), file));
    PumpMessages();  // the list paints what the refresh left
    ASSERT_EQ(View().myConnectionTab.myLinks.myVisibleRows.Count(), 1) << "the link is gone";
    const std::string shown = ColumnPlaces();
    // What a tab switch draws.
    RequestTab(MainViewTabNetwork);
    RequestTab(MainViewTabConnection);
    EXPECT_EQ(shown, ColumnPlaces());
  }
}

// The transmission type's cell shows every choice whole, in English and in the test language
// a third longer (the tab made again in it, as a language change does).
TEST_F(ConnectionTabSteps, TheTransmissionTypeShowsEachChoiceWhole) {
  const std::string longTable = myFolder + "/Long.loc";
  ASSERT_TRUE(WriteLongTextTable(std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc", longTable));
  const std::string english = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
  View().myConnectionTab.myCollapsedPdoParamsFlag = false;
  RequestTab(MainViewTabConnection);
  TypeLink();
  const char* const keys[] = {"LOC_TRANSMISSION_TYPE_ACYCLIC",   "LOC_TRANSMISSION_TYPE_CYCLIC",
                              "LOC_TRANSMISSION_TYPE_RTR_SYNC",  "LOC_TRANSMISSION_TYPE_RTR_ASYNC",
                              "LOC_TRANSMISSION_TYPE_ASYNC_MANUFACT", "LOC_TRANSMISSION_TYPE_ASYNC_DEVICE_PROFILE"};
  for (const std::string& table : {english, longTable}) {
    SCOPED_TRACE(table);
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
    RIV_LocString::RefreshAll();
    View().OnLanguageChanged();
    Tick();
    ConnectList* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetRowCount(), 2);
    int left = 0, top = 0, right = 0, bottom = 0;
    list->GetCellRect(0, kColTransmissionType, &left, &top, &right, &bottom, false);
    // The text starts 5 pixels in and ends before the drop-down button.
    const int room = right - left - 5 - GetSystemMetrics(SM_CXVSCROLL);
    for (const char* key : keys) {
      const std::u16string text = DYX_GetText(key);
      int width = 0;
      GOW_TextMeasure measure(nullptr, list->myWindow);
      measure.Measure(text.c_str(), int(text.size()), &width, nullptr);
      EXPECT_LE(width, room) << DYX_ToUtf8(text.c_str());
    }
  }
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(english.c_str()));
  RIV_LocString::RefreshAll();
}

// A project opened with a mapping the generator would make otherwise: showing the tab maps
// it, and that is no step the user can undo.
TEST_F(ConnectionTabSteps, ShowingTheTabOverAnOpenedProjectLeavesNothingToUndo) {
  // Node 5 sends its first PDO that nobody receives, as a file from elsewhere may say.
  ASSERT_TRUE(myApp->myProject.GetNode(5)->SetValueU32(0x1800, 1, 0x185));
  myApp->myUndo.Empty();
  ASSERT_TRUE(myApp->MarkSaved(true));
  ASSERT_FALSE(myApp->CanUndo());
  RequestTab(MainViewTabConnection);
  Tick();
  EXPECT_NE(myApp->myProject.GetNode(5)->GetValueU32(0x1800, 1) & 0x80000000u, 0u) << "the tab mapped the project";
  EXPECT_FALSE(myApp->CanUndo());
  EXPECT_FALSE(myApp->CanRedo());
}

// Every number and choice cell of a link row, typed or chosen as the user does, while the
// row's PDOs are free and while they are locked: the list shows what the project holds and
// what its concise DCF exports. A value taken is one undo step; a value a locked PDO keeps
// (its transmission settings stay as they are) is refused with its reason in the info log
// and an error box, and the cell shows the value kept.
class ConnectionTabCells : public ConnectionTabSteps {
 protected:
  void SetUp() override {
    ConnectionTabSteps::SetUp();
    DYX_SetBaseDirectory(ZEK_BIN_DIR);  // the export order table lies beside the program
  }
  // The sub-index of the sending PDO's communication object that a column shows.
  static uint32_t SubIndexOf(int column) {
    switch (column) {
      case kColTransmissionType:
      case kColSyncId: return 2;
      case kColSyncStart: return 6;
      case kColEventTimer: return 5;
      case kColInhibitTime: return 3;
      case kColCobId: return 1;
      default: return 0;
    }
  }
  // The TPDO of node 5 that carries row 0.
  uint32_t Comm() { return 0x1800 + View().myConnectionTab.myLinks.myVisibleRows[0].TpdoNumber(); }
  uint32_t Held(int column) {
    uint32_t value = myApp->myProject.GetNode(5)->GetValueU32(Comm(), SubIndexOf(column));
    return column == kColCobId ? value & 0x1FFFFFFFu : value;
  }
  // The cell's value as the list shows it (the type as its number).
  std::string Shown(int column) {
    const PdoLink& row = View().myConnectionTab.myLinks.myVisibleRows[0];
    if (column == kColTransmissionType) return std::to_string(row.myTransmissionType);
    char16_t text[256];
    View().myConnectionTab.GetCellText(0, column, text, false);
    return DYX_ToUtf8(text);
  }
  std::string AsShown(int column, uint32_t value) {
    if (column != kColCobId) return std::to_string(value);
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
  }
  // The value node 5's concise DCF gives the entry (little endian), or why there is none.
  std::string Exported(int column) {
    std::vector<uint8_t> dcf;
    if (!WriteDeviceConciseDcf(myApp->myProject.GetNode(5), &dcf)) return "no DCF";
    for (const DcfEntry& entry : ParseDcf(dcf)) {
      if (entry.data.size() > 4) return "malformed";
      if (entry.index == Comm() && entry.sub == SubIndexOf(column)) {
        uint32_t value = entry.Value();
        return AsShown(column, column == kColCobId ? value & 0x1FFFFFFFu : value);
      }
    }
    return "absent";
  }
  // A click on the cell's middle, as the user gives it.
  void ClickCell(int column) {
    ConnectList* list = List();
    int left = 0, top = 0, right = 0, bottom = 0;
    list->GetCellRect(0, column, &left, &top, &right, &bottom, false);
    int x = (left + right) / 2, y = (top + bottom) / 2;
    PLT_TestMouse(list->myWindow, PLT_TEST_MOVE, x, y);
    PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_DOWN, x, y);
    PLT_TestMouse(list->myWindow, PLT_TEST_LEFT_UP, x, y);
    Tick();
  }
};

TEST_F(ConnectionTabCells, EveryCellShowsWhatTheProjectHoldsAfterAnEditFreeOrLocked) {
  View().myConnectionTab.myCollapsedPdoParamsFlag = false;
  View().myConnectionTab.myCollapsedPdoAssignFlag = false;
  RequestTab(MainViewTabConnection);
  TypeLink();
  ASSERT_EQ(List()->GetRowCount(), 2);
  ASSERT_TRUE(View().myConnectionTab.myLinks.myVisibleRows[0].HasTpdo());

  // LOCK and UNLOCK: the context menu's commands on the row (both PDOs, COB-ID and mapping);
  // the COMM acts lock or unlock the communication object of one PDO alone, as the PDO
  // section's COB-ID lock does.
  enum Act { TYPE, CHOOSE, LOCK, UNLOCK, LOCK_TPDO_COMM, UNLOCK_TPDO_COMM, LOCK_RPDO_COMM, UNLOCK_RPDO_COMM };
  struct Step {
    Act act;
    int column;
    const char16_t* keys;  // TYPE: typed over the cell's selected text
    int item;              // CHOOSE: the item of the type's choices (acyclic, cyclic, ...)
    uint32_t typed;        // the value typed or chosen
    const char* kept;      // null: taken; else the cell keeps its value and the box names
                           // this locked PDO ("": a locked COB-ID that opens no edit box)
  };
  const char* const kTpdo = "TPDO 1 of node 5 is locked";
  const char* const kRpdo = "RPDO 1 of node 6 is locked";
  const Step kSteps[] = {
      {CHOOSE, kColTransmissionType, nullptr, 1, 1, nullptr},  // synchronous, every SYNC
      {TYPE, kColSyncId, u"10\r", 0, 10, nullptr},
      {TYPE, kColSyncStart, u"3\r", 0, 3, nullptr},
      {LOCK, 0, nullptr, 0, 0, nullptr},
      {TYPE, kColSyncId, u"20\r", 0, 20, kTpdo},
      {TYPE, kColSyncStart, u"5\r", 0, 5, kTpdo},
      {CHOOSE, kColTransmissionType, nullptr, 5, 255, kTpdo},
      {UNLOCK, 0, nullptr, 0, 0, nullptr},
      {CHOOSE, kColTransmissionType, nullptr, 5, 255, nullptr},  // by the device profile
      {TYPE, kColEventTimer, u"250\r", 0, 250, nullptr},
      {TYPE, kColInhibitTime, u"30\r", 0, 30, nullptr},
      {TYPE, kColCobId, u"0x300\r", 0, 0x300, nullptr},
      {LOCK, 0, nullptr, 0, 0, nullptr},
      {TYPE, kColEventTimer, u"99\r", 0, 99, kTpdo},
      {TYPE, kColInhibitTime, u"7\r", 0, 7, kTpdo},
      {CHOOSE, kColTransmissionType, nullptr, 4, 254, kTpdo},
      {TYPE, kColCobId, u"0x310\r", 0, 0x310, ""},
      {UNLOCK, 0, nullptr, 0, 0, nullptr},
      // The receiver's locked PDO keeps its type; the sender's timers are the sender's.
      {LOCK_RPDO_COMM, 0, nullptr, 0, 0, nullptr},
      {CHOOSE, kColTransmissionType, nullptr, 4, 254, kRpdo},
      {TYPE, kColEventTimer, u"99\r", 0, 99, nullptr},
      {UNLOCK_RPDO_COMM, 0, nullptr, 0, 0, nullptr},
      // The sender's COB-ID locked alone keeps its transmission settings too.
      {LOCK_TPDO_COMM, 0, nullptr, 0, 0, nullptr},
      {TYPE, kColInhibitTime, u"7\r", 0, 7, kTpdo},
      {CHOOSE, kColTransmissionType, nullptr, 4, 254, kTpdo},
      {UNLOCK_TPDO_COMM, 0, nullptr, 0, 0, nullptr},
      {CHOOSE, kColTransmissionType, nullptr, 4, 254, nullptr},
      {TYPE, kColInhibitTime, u"7\r", 0, 7, nullptr},
  };
  int stepNumber = 0;
  for (const Step& step : kSteps) {
    SCOPED_TRACE("step " + std::to_string(stepNumber++) + " column " + std::to_string(step.column));
    ConnectList* list = List();
    ASSERT_NE(list, nullptr);
    const PdoLink& row = View().myConnectionTab.myLinks.myVisibleRows[0];
    if (step.act == LOCK || step.act == UNLOCK) {
      list->OnCommand(step.act == LOCK ? CONNECT_CMD_LOCK : CONNECT_CMD_UNLOCK, 0, kColSourceObject);
      Tick();
      Tick();
      const PdoLink& after = View().myConnectionTab.myLinks.myVisibleRows[0];
      ASSERT_EQ(after.IsTpdoLocked(), step.act == LOCK);
      ASSERT_EQ(after.IsRpdoLocked(), step.act == LOCK);
      continue;
    }
    if (step.act != TYPE && step.act != CHOOSE) {
      bool tpdo = step.act == LOCK_TPDO_COMM || step.act == UNLOCK_TPDO_COMM;
      CanOpenDevice* node = myApp->myProject.GetNode(tpdo ? 5 : 6);
      uint32_t comm = tpdo ? 0x1800 + row.TpdoNumber() : 0x1400 + row.RpdoNumber();
      ASSERT_TRUE(CanOpenDevice::SetObjectLocked(node, comm, step.act == LOCK_TPDO_COMM || step.act == LOCK_RPDO_COMM));
      ASSERT_TRUE(myApp->myConfigHost.PushUndoSnapshot());  // the lock's own step
      continue;
    }
    const uint32_t before = Held(step.column);
    const uint32_t steps = myApp->myUndo.myPosition;
    const int logRows = LogRows();
    if (step.act == CHOOSE) {
      Choose(0, step.column, step.item);
    } else {
      ClickCell(step.column);
      if (!step.kept || *step.kept) {
        ASSERT_TRUE(list->myEdit->myVisible);
      }
      // The text selected whole (a click into an edit box left open on the cell places the
      // caret), to be typed over.
      PLT_TestKey(VK_CONTROL, true);
      PLT_TestKey('A', true);
      PLT_TestKey('A', false);
      PLT_TestKey(VK_CONTROL, false);
      QueueKeySequence(step.keys);
      for (int i = 0; i < 4; ++i) Tick();
    }
    // The list and the export say what the project holds.
    EXPECT_EQ(Shown(step.column), AsShown(step.column, Held(step.column)));
    EXPECT_EQ(Exported(step.column), AsShown(step.column, Held(step.column)));
    std::vector<PLT_MessageBoxRecord> boxes = PLT_TakeMessageBoxRecords();
    if (!step.kept) {
      EXPECT_EQ(Held(step.column), step.typed);
      EXPECT_EQ(myApp->myUndo.myPosition, steps + 1) << "one undo step";
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    EXPECT_EQ(Held(step.column), before);
    EXPECT_EQ(myApp->myUndo.myPosition, steps) << "nothing to undo";
    if (!*step.kept) {
      EXPECT_FALSE(list->myEdit->myVisible && View().myConnectionTab.myEdits.myEditColumn == step.column);
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    EXPECT_EQ(boxes.size(), 1u) << "the refusal's error box";
    if (boxes.empty()) continue;
    const std::string why = DYX_ToUtf8(boxes[0].text.c_str());
    EXPECT_NE(why.find(step.kept), std::string::npos) << why;
    ASSERT_GT(LogRows(), logRows);
    EXPECT_EQ(DYX_ToUtf8(LogLine(LogRows() - 1).c_str()), "Error: " + why);
  }
}

// A link whose sending and receiving PDOs are both locked stays in the project whatever the
// rows say (a locked PDO stays switched on with its mapping): every way of taking the row off
// them is refused with its reason, and the list keeps showing the link the project holds.
TEST_F(ConnectionTabCells, ALinkOnTwoLockedPdosStaysInTheListAsInTheProject) {
  View().myConnectionTab.myCollapsedPdoParamsFlag = false;
  View().myConnectionTab.myCollapsedPdoAssignFlag = false;
  RequestTab(MainViewTabConnection);
  TypeLink();
  ASSERT_EQ(List()->GetRowCount(), 2);
  struct Case {
    const char* what;
    bool commandLock;  // else the communication objects alone (the PDO section's COB-ID lock)
    void (*act)(ConnectList* list);
  };
  const Case kCases[] = {
      {"Delete in the context menu", true,
       [](ConnectList* list) { list->OnCommand(CONNECT_CMD_DELETE, 0, kColSourceNode); }},
      {"Delete in the context menu", false,
       [](ConnectList* list) { list->OnCommand(CONNECT_CMD_DELETE, 0, kColSourceNode); }},
      {"no source node chosen", false, [](ConnectList* list) {
         list->BeginEdit(0, kColSourceNode);
         ASSERT_TRUE(list->myCombo->myVisible);
         list->myCombo->ChooseFromList(list->myCombo->Item(list->myCombo->ItemCount() - 1));
       }},
      {"another COB-ID typed", false, [](ConnectList* list) {
         list->BeginEdit(0, kColCobId);
         ASSERT_TRUE(list->myEdit->myVisible);
         PLT_TestKey(VK_CONTROL, true);
         PLT_TestKey('A', true);
         PLT_TestKey('A', false);
         PLT_TestKey(VK_CONTROL, false);
         QueueKeySequence(u"0x321\r");
       }},
      {"another source object chosen", false, [](ConnectList* list) {
         list->BeginEdit(0, kColSourceObject);
         ASSERT_TRUE(list->myCombo->myVisible);
         list->myCombo->ChooseFromList(list->myCombo->Item(1));
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.what) + (c.commandLock ? ", locked by the menu" : ", COB-IDs locked"));
    const PdoLink& row = View().myConnectionTab.myLinks.myVisibleRows[0];
    CanOpenDevice* sender = myApp->myProject.GetNode(5);
    CanOpenDevice* receiver = myApp->myProject.GetNode(6);
    const uint32_t tpdo = 0x1800 + row.TpdoNumber(), rpdo = 0x1400 + row.RpdoNumber();
    if (c.commandLock) {
      List()->OnCommand(CONNECT_CMD_LOCK, 0, kColSourceObject);
    } else {
      ASSERT_TRUE(CanOpenDevice::SetObjectLocked(sender, tpdo, true));
      ASSERT_TRUE(CanOpenDevice::SetObjectLocked(receiver, rpdo, true));
      ASSERT_TRUE(myApp->myConfigHost.PushUndoSnapshot());  // the locks' own step
    }
    Tick();
    Tick();
    const uint32_t steps = myApp->myUndo.myPosition;
    c.act(List());
    for (int i = 0; i < 4; ++i) Tick();
    std::vector<PLT_MessageBoxRecord> boxes = PLT_TakeMessageBoxRecords();
    EXPECT_EQ(boxes.size(), 1u) << "the refusal's error box";
    if (!boxes.empty()) {
      EXPECT_NE(DYX_ToUtf8(boxes[0].text.c_str()).find("TPDO 1 of node 5"), std::string::npos);
    }
    EXPECT_EQ(myApp->myUndo.myPosition, steps) << "nothing to undo";
    const PdoLink shown = View().myConnectionTab.myLinks.myVisibleRows[0];
    EXPECT_EQ(List()->GetRowCount(), 2) << "the list shows the link";
    // What the project holds, read anew by a visit to another tab.
    RequestTab(MainViewTabNetwork);
    RequestTab(MainViewTabConnection);
    Tick();
    ASSERT_EQ(List()->GetRowCount(), 2) << "the project still holds the link";
    EXPECT_EQ(View().myConnectionTab.myLinks.myVisibleRows[0].mySource, shown.mySource);
    EXPECT_EQ(View().myConnectionTab.myLinks.myVisibleRows[0].myDestination, shown.myDestination);
    if (c.commandLock) {
      List()->OnCommand(CONNECT_CMD_UNLOCK, 0, kColSourceObject);
    } else {
      ASSERT_TRUE(CanOpenDevice::SetObjectLocked(sender, tpdo, false));
      ASSERT_TRUE(CanOpenDevice::SetObjectLocked(receiver, rpdo, false));
      ASSERT_TRUE(myApp->myConfigHost.PushUndoSnapshot());
    }
    Tick();
    Tick();
  }
}

TEST_F(MainViewConnectionTab, TheSummaryIsFilledFromTheProject) {
  myApp->myProject.myConfigName.Assign(u"Packing line");
  PrintDocument document;
  ASSERT_TRUE(View().FillPrintDocument(&document));
  EXPECT_EQ(std::u16string(document.myHeading.Str()), u"Packing line");
  EXPECT_GE(document.mySections.Count(), 3);
}

}  // namespace
