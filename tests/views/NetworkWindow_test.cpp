// The network window driven as a user drives it: clicks and keys through the window
// system's queue select, drag, edit and run the context commands; each change of the project
// runs the change path (problem list stale, undo snapshot) and can be undone; frames and
// tooltips follow the devices' online state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "config/ConfigChecker.h"
#include "core/DYX_Text.h"
#include "gui/GOW_Edit.h"
#include "platform/PLT_Cursor.h"
#include "platform/PLT_Gdi.h"
#include "tests/platform/KeySequence.h"
#include "tests/views/NetworkWindowTestSupport.h"

namespace {

std::string Utf8(const std::u16string& text) { return DYX_ToUtf8(text.c_str()); }

// The colour (0x00BBGGRR) the window shows at a client point.
COLORREF PixelAt(HWND window, int x, int y) {
  HBITMAP capture = PLT_TestCaptureWindow(window);
  if (!capture) return CLR_NONE;
  DIBSECTION dib;
  COLORREF colour = CLR_NONE;
  if (GetObject(capture, sizeof(dib), &dib) == int(sizeof(dib)) && x < dib.dsBm.bmWidth && y < dib.dsBm.bmHeight) {
    const uint8_t* p = static_cast<const uint8_t*>(dib.dsBm.bmBits) + size_t(y) * size_t(dib.dsBm.bmWidthBytes) + size_t(x) * 4;
    colour = RGB(p[2], p[1], p[0]);
  }
  DeleteObject(capture);
  return colour;
}

bool NamesNode(const ConfigChecker& checker, uint32_t node) {
  for (int32_t i = 0; i < checker.myProblems.Count(); ++i)
    if (checker.myProblems[i].NamesNode(node)) return true;
  return false;
}

}  // namespace

class NetworkWindowTest : public NetworkWindowFixture {
 public:  // the tables of cases reach the fixture through a pointer
  // The window paints now, as when it is shown.
  void PaintNow() { DeleteObject(PLT_TestCaptureWindow(myWindow->myWindow)); }
  // Group 1: nodes 3, 5 and 9 (3 and 5 digital I/O, 9 empty); group 2: node 20.
  void Fill() {
    EdsFile* io = DigitalIo();
    ConfigGroup* first = AddGroup(u"Line A");
    ConfigGroup* second = AddGroup(u"Line B");
    AddDevice(io, 3, first);
    CanOpenDevice* five = AddDevice(io, 5, first);
    // Node 5's first transmit PDO is configured, and nobody receives it: a warning for node 5.
    ASSERT_TRUE(five->SetValueU32(0x1800, 1, 0x183));
    AddDevice(nullptr, 9, first);
    AddDevice(nullptr, 20, second);
    ASSERT_TRUE(myApp->myProject.RebuildProjectEdsFiles());
    // The state a project is in after it was opened: one snapshot to come back to.
    ASSERT_TRUE(myApp->PushUndoSnapshot(0));
  }
};

TEST_F(NetworkWindowTest, DeletingANodeRechecksTheProblemsAndUndoBringsItBack) {
  Fill();
  Open();
  PaintNow();
  ASSERT_TRUE(myApp->myProblemListValid.load());  // painting checked the project
  ASSERT_TRUE(NamesNode(myApp->myChecker, 5));
  uint32_t before = Snapshots();

  Click(Centre(Find(NETWORK_ITEM_DEVICE, 5)));
  EXPECT_EQ(Selected(), std::vector<uint32_t>{5});
  EXPECT_TRUE(myOwner.mySelectionChangedFlag);
  Key(VK_DELETE);

  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 9, 20}));
  EXPECT_EQ(Snapshots(), before + 1);
  EXPECT_FALSE(myApp->myProblemListValid.load());
  EXPECT_EQ(Find(NETWORK_ITEM_DEVICE, 5), -1);  // laid out again by the refresh
  PaintNow();
  EXPECT_TRUE(myApp->myProblemListValid.load());
  EXPECT_FALSE(NamesNode(myApp->myChecker, 5));

  ASSERT_TRUE(myApp->Undo());
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 5, 9, 20}));
  EXPECT_NE(Find(NETWORK_ITEM_DEVICE, 5), -1);
  EXPECT_FALSE(myApp->myProblemListValid.load());
}

TEST_F(NetworkWindowTest, ClicksAndKeysSelectAsTheUserExpects) {
  Fill();
  Open();
  struct Step {
    const char* what;
    std::function<void(NetworkWindowTest*)> act;
    std::vector<uint32_t> selected;
  } steps[] = {
      {"bus selects all", [](NetworkWindowTest* t) { t->Click(t->Centre(t->Find(NETWORK_ITEM_BUS))); }, {3, 5, 9, 20}},
      {"empty space selects none", [](NetworkWindowTest* t) { t->Click(POINT{700, 500}); }, {}},
      {"group line selects its devices",
       [](NetworkWindowTest* t) {
         const NetworkItem& line = t->myWindow->Items()[size_t(t->Find(NETWORK_ITEM_GROUP_LINE, 0, 0))];
         t->Click(POINT{line.myLeft + 3 - t->myWindow->myScrollX, line.myTop + 2 - t->myWindow->myScrollY});
       },
       {3, 5, 9}},
      {"a device alone", [](NetworkWindowTest* t) { t->Click(t->Centre(t->Find(NETWORK_ITEM_DEVICE, 9))); }, {9}},
      {"control joins a device",
       [](NetworkWindowTest* t) { t->Click(t->Centre(t->Find(NETWORK_ITEM_DEVICE, 20)), false, true); }, {9, 20}},
      {"control on a selected device drops it",
       [](NetworkWindowTest* t) { t->Click(t->Centre(t->Find(NETWORK_ITEM_DEVICE, 9)), false, true); }, {20}},
      {"control on the bus inverts",
       [](NetworkWindowTest* t) { t->Click(t->Centre(t->Find(NETWORK_ITEM_BUS)), false, true); }, {3, 5, 9}},
      {"numpad star inverts", [](NetworkWindowTest* t) { t->Key(VK_MULTIPLY); }, {20}},
      {"numpad plus selects all", [](NetworkWindowTest* t) { t->Key(VK_ADD); }, {3, 5, 9, 20}},
      {"numpad minus selects none", [](NetworkWindowTest* t) { t->Key(VK_SUBTRACT); }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    myOwner.mySelectionChangedFlag = false;
    step.act(this);
    EXPECT_EQ(Selected(), step.selected);
    EXPECT_TRUE(myOwner.mySelectionChangedFlag);
  }
  EXPECT_EQ(Snapshots(), 1u);  // selecting is no change of the project
}

TEST_F(NetworkWindowTest, DraggingTwoSelectedDevicesOntoTheBusMovesThemIntoTheLastGroup) {
  Fill();
  Open();
  Click(Centre(Find(NETWORK_ITEM_DEVICE, 3)));
  Click(Centre(Find(NETWORK_ITEM_DEVICE, 5)), false, true);
  ASSERT_EQ(Selected(), (std::vector<uint32_t>{3, 5}));

  POINT from = Centre(Find(NETWORK_ITEM_DEVICE, 5));
  POINT bus = Centre(Find(NETWORK_ITEM_BUS));
  bus.y += 120;  // the bus beside the second band
  Press(from);
  Tick();
  EXPECT_EQ(myWindow->DragState(), NETWORK_DRAG_PRESSED);
  PLT_TestMouse(myWindow->myWindow, PLT_TEST_MOVE, bus.x, bus.y);
  Tick();
  EXPECT_EQ(myWindow->DragState(), NETWORK_DRAG_DRAGGING);
  POINT image;
  EXPECT_TRUE(PLT_TestDragImagePosition(&image));
  Release(bus);
  Tick();

  EXPECT_EQ(myWindow->DragState(), NETWORK_DRAG_NONE);
  EXPECT_FALSE(PLT_TestDragImagePosition(&image));
  ConfigGroup* last = myApp->myProject.myGroups[1];
  EXPECT_EQ(myApp->myProject.GetNode(3)->myGroup, last);
  EXPECT_EQ(myApp->myProject.GetNode(5)->myGroup, last);
  EXPECT_EQ(myApp->myProject.GetNode(9)->myGroup, myApp->myProject.myGroups[0]);
  EXPECT_EQ(Snapshots(), 2u);
  // The second band now holds three devices in project order.
  EXPECT_EQ(myWindow->Items()[size_t(Find(NETWORK_ITEM_DEVICE, 3))].myTop,
            myWindow->Items()[size_t(Find(NETWORK_ITEM_DEVICE, 20))].myTop);

  ASSERT_TRUE(myApp->Undo());
  EXPECT_EQ(myApp->myProject.GetNode(3)->myGroup, myApp->myProject.myGroups[0]);

  // Off every item but inside the second band (right of the bus, below the group line),
  // the drop goes into that group too.
  Click(Centre(Find(NETWORK_ITEM_DEVICE, 9)));
  const NetworkItem& line = myWindow->Items()[size_t(Find(NETWORK_ITEM_GROUP_LINE, 0, 1))];
  POINT band{line.myRight + 60 - myWindow->myScrollX, line.myBottom + 60 - myWindow->myScrollY};
  ASSERT_EQ(myWindow->ItemAt(band.x, band.y), -1);
  Press(Centre(Find(NETWORK_ITEM_DEVICE, 9)));
  PLT_TestMouse(myWindow->myWindow, PLT_TEST_MOVE, band.x, band.y);
  Release(band);
  Tick();
  EXPECT_EQ(myApp->myProject.GetNode(9)->myGroup, myApp->myProject.myGroups[1]);
}

TEST_F(NetworkWindowTest, NodeIdEditsAcceptOnlyAFreeIdFrom1To127) {
  Fill();
  Open();
  struct Case {
    const char16_t* typed;
    uint32_t expectedId;  // the node's id afterwards
  } cases[] = {{u"0", 9}, {u"128", 9}, {u"5", 9}, {u"x1", 9}, {u"42", 42}};
  uint32_t id = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8(c.typed));
    uint32_t snapshots = Snapshots();
    Click(Centre(FindNodeIdText(id)));
    GOW_Edit* edit = myWindow->ActiveEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->myVisible);
    EXPECT_EQ(Utf8(edit->Text()), std::to_string(id));
    // Over the node id, with the edit's margins of 3 pixels.
    const NetworkItem& text = myWindow->Items()[size_t(FindNodeIdText(id))];
    RECT bounds{};
    GetWindowRect(edit->myWindow, &bounds);
    POINT origin{0, 0};
    ClientToScreen(myWindow->myWindow, &origin);
    EXPECT_EQ(bounds.left - origin.x, text.myLeft - 3 - myWindow->myScrollX);
    EXPECT_EQ(bounds.top - origin.y, text.myTop - 3 - myWindow->myScrollY);
    ASSERT_TRUE(edit->SetText(c.typed, false));
    Key(VK_RETURN);
    Tick();
    if (c.expectedId == id) {
      // Refused: the edit stays open on the id it kept, selected for the keys typed next;
      // Escape ends it.
      EXPECT_TRUE(edit->myVisible);
      EXPECT_EQ(Utf8(edit->Text()), std::to_string(id));
      EXPECT_TRUE(edit->myShowsKeptValue);
      Key(VK_ESCAPE);
      Tick();
    }
    EXPECT_FALSE(edit->myVisible);
    ASSERT_NE(myApp->myProject.GetNode(c.expectedId), nullptr);
    EXPECT_EQ(Snapshots(), snapshots + (c.expectedId != id ? 1u : 0u));
    id = c.expectedId;
  }
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 5, 20, 42}));
  EXPECT_NE(FindNodeIdText(42), -1);
}

TEST_F(NetworkWindowTest, NamesEditedInPlaceTellTheTabAndTabMovesToTheNextText) {
  Fill();
  Open();
  int name = Find(NETWORK_ITEM_CENTRED_TEXT, 3);
  Click(Centre(name));
  GOW_Edit* edit = myWindow->ActiveEdit();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(myWindow->EditedItem(), name);
  ASSERT_TRUE(edit->SetText(u"Conveyor in", false));
  Key(VK_TAB);
  EXPECT_EQ(std::u16string(myApp->myProject.GetNode(3)->myName.myText), u"Conveyor in");
  EXPECT_TRUE(myOwner.myProjectChangedFlag);
  // Tab went on to the next text item, the node id of node 5.
  EXPECT_EQ(myWindow->EditedItem(), FindNodeIdText(5));
  Key(VK_ESCAPE);
  EXPECT_EQ(myWindow->EditedItem(), -1);
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 5, 9, 20}));
}

TEST_F(NetworkWindowTest, KeysTypedAheadOfTabGoToTheNextTextsOfTheDiagram) {
  Fill();
  Open();
  uint32_t snapshots = Snapshots();
  Click(Centre(Find(NETWORK_ITEM_CENTRED_TEXT, 3)));
  ASSERT_NE(myWindow->ActiveEdit(), nullptr);
  // Node 3's name, Tab, node 5's id, Tab, that node's name, Enter: faster than one tick.
  QueueKeySequence(u"F5\t7\tQ5\r");
  for (int i = 0; i < 6; ++i) Tick();
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 7, 9, 20}));
  ASSERT_NE(myApp->myProject.GetNode(7), nullptr);
  EXPECT_EQ(Utf8(myApp->myProject.GetNode(3)->myName.myText), "F5");
  EXPECT_EQ(Utf8(myApp->myProject.GetNode(7)->myName.myText), "Q5");
  EXPECT_EQ(myWindow->EditedItem(), -1);  // Enter ended the last edit
  EXPECT_GT(Snapshots(), snapshots);
}

TEST_F(NetworkWindowTest, EveryContextCommandRunsTheChangePathAndCanBeUndone) {
  Fill();
  Open();
  struct Case {
    const char* what;
    uint32_t select;  // node to select first, 0 none
    bool overGroupLine;
    UINT command;
    std::vector<uint32_t> ids;
    int groups;
  } cases[] = {
      {"duplicate", 5, false, NETWORK_COMMAND_DUPLICATE, {1, 3, 5, 9, 20}, 2},
      {"delete devices", 9, false, NETWORK_COMMAND_DELETE_DEVICES, {3, 5, 20}, 2},
      {"add group", 0, false, NETWORK_COMMAND_ADD_GROUP, {3, 5, 9, 20}, 3},
      {"delete group", 0, true, NETWORK_COMMAND_DELETE_GROUP, {3, 5, 9}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t snapshots = Snapshots();
    if (c.select) Click(Centre(Find(NETWORK_ITEM_DEVICE, c.select)));
    else Key(VK_SUBTRACT);
    POINT at = c.select ? Centre(Find(NETWORK_ITEM_DEVICE, c.select)) : POINT{700, 500};
    if (c.overGroupLine) {
      const NetworkItem& line = myWindow->Items()[size_t(Find(NETWORK_ITEM_GROUP_LINE, 0, 1))];
      at = POINT{line.myLeft + 3 - myWindow->myScrollX, line.myTop + 2 - myWindow->myScrollY};
    }
    PLT_ScriptPopupMenuChoice(c.command);
    Click(at, true);
    std::vector<PLT_PopupMenuRecord> menus = PLT_TakePopupMenuRecords();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0].chosen, c.command);
    // Delete shows the key that deletes in the window too.
    ASSERT_GE(menus[0].texts.size(), 2u);
    EXPECT_EQ(menus[0].texts[1], u"Delete\tDel");
    EXPECT_EQ(Ids(), c.ids);
    EXPECT_EQ(myApp->myProject.myGroups.Count(), c.groups);
    EXPECT_EQ(Snapshots(), snapshots + 1);
    ASSERT_TRUE(myApp->Undo());
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 5, 9, 20}));
    EXPECT_EQ(myApp->myProject.myGroups.Count(), 2);
  }
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
}

TEST_F(NetworkWindowTest, DeleteOverAGroupLineWithNothingSelectedDeletesThatGroup) {
  Fill();
  Open();
  Key(VK_SUBTRACT);
  const NetworkItem& line = myWindow->Items()[size_t(Find(NETWORK_ITEM_GROUP_LINE, 0, 0))];
  POINT over{line.myLeft + 3 - myWindow->myScrollX, line.myTop + 2 - myWindow->myScrollY};
  PLT_TestMouse(myWindow->myWindow, PLT_TEST_MOVE, over.x, over.y);
  Tick();
  myWindow->TakeFocus();
  Key(VK_DELETE);
  EXPECT_EQ(Ids(), std::vector<uint32_t>{20});
  EXPECT_EQ(myApp->myProject.myGroups.Count(), 1);
}

TEST_F(NetworkWindowTest, FrameColourAndTooltipFollowTheOnlineState) {
  Fill();
  Open();
  CanOpenDevice* device = myApp->myProject.GetNode(5);
  const EdsIdentityData expected = device->myIdentityData;
  EdsIdentityData otherProduct = expected;
  otherProduct.myProductCode = 0x77;
  struct Case {
    const char* what;
    uint32_t state;
    EdsIdentityData online;
    COLORREF frame;
    const char* statusKey;  // null: no status line
    bool actualShown;
  } cases[] = {
      {"no online information", DEVICE_ONLINE_UNKNOWN, expected, GetSysColor(COLOR_WINDOWTEXT), nullptr, false},
      {"missing", DEVICE_ONLINE_MISSING, expected, RGB(255, 0, 0), "LOC_NW_TOOLTIP_STATUS_MISSING", false},
      {"found and matching", DEVICE_ONLINE_FOUND, expected, RGB(0, 255, 0), "LOC_NW_TOOLTIP_STATUS_OK", false},
      {"found with another product", DEVICE_ONLINE_FOUND, otherProduct, RGB(255, 0, 0), "LOC_NW_TOOLTIP_STATUS_DIFFERS",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device->myOnlineState = c.state;
    device->myOnlineIdentityData = c.online;
    myWindow->Layout(false);
    const NetworkItem& item = myWindow->Items()[size_t(Find(NETWORK_ITEM_DEVICE, 5))];
    // Two pixels left of the picture lies the status frame.
    int y = (item.myTop + item.myBottom) / 2 - myWindow->myScrollY;
    EXPECT_EQ(PixelAt(myWindow->myWindow, item.myLeft - 2 - myWindow->myScrollX, y), c.frame);

    std::string tip = Utf8(myWindow->DeviceTooltip(*device));
    if (c.statusKey) {
      EXPECT_EQ(tip.rfind(Utf8(DYX_GetText(c.statusKey)), 0), 0u) << tip;
    }
    EXPECT_NE(tip.find("Product code: 0x2"), std::string::npos) << tip;
    EXPECT_EQ(tip.find(Utf8(DYX_GetText("LOC_NW_TOOLTIP_HEADER_ACTUAL"))) != std::string::npos, c.actualShown) << tip;
    EXPECT_EQ(tip.find("Product code: 0x77") != std::string::npos, c.actualShown) << tip;
    // Its transmit PDO without a consumer follows, with the note that the mapping is rebuilt.
    EXPECT_NE(tip.find("\nWarning: "), std::string::npos) << tip;
    EXPECT_NE(tip.find(Utf8(DYX_GetText("LOC_NW_TOOLTIP_PDO_REBUILD"))), std::string::npos) << tip;
  }
}

TEST_F(NetworkWindowTest, ADescriptionDroppedOnADeviceOrAGroupLine) {
  Fill();
  Open();
  EdsFile* io = myApp->myProject.GetNode(3)->myEds;
  EXPECT_TRUE(myWindow->DropDescription(io, Centre(Find(NETWORK_ITEM_DEVICE, 20)).x, Centre(Find(NETWORK_ITEM_DEVICE, 20)).y));
  EXPECT_EQ(myApp->myProject.GetNode(20)->myEds, io);
  const NetworkItem& line = myWindow->Items()[size_t(Find(NETWORK_ITEM_GROUP_LINE, 0, 1))];
  EXPECT_TRUE(myWindow->DropDescription(io, line.myLeft + 3 - myWindow->myScrollX, line.myTop + 2 - myWindow->myScrollY));
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{1, 3, 5, 9, 20}));
  EXPECT_EQ(myApp->myProject.GetNode(1)->myGroup, myApp->myProject.myGroups[1]);
  EXPECT_EQ(Snapshots(), 3u);
}

TEST_F(NetworkWindowTest, ExportWritesTheSelectedDevicesIntoTheExportFolderAndLogsEach) {
  Fill();
  myApp->myProject.GetNode(5)->myName.Assign(u"a/../../x");
  std::string folder = myFolder + "/export";
  myApp->myVeluntSettings.myExportPath.Assign(DYX_FromUtf8(folder.c_str()).c_str());
  Open();
  Click(Centre(Find(NETWORK_ITEM_DEVICE, 5)));
  PLT_ScriptPopupMenuChoice(NETWORK_COMMAND_EXPORT_DCF);
  Click(Centre(Find(NETWORK_ITEM_DEVICE, 5)), true);
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path().filename().string());
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"5_a_.._.._x.dcf.bin", "5_a_.._.._x.dcf.txt"}));
  ASSERT_EQ(myApp->myTestViews.myLog.size(), 1u);
  EXPECT_NE(Utf8(myApp->myTestViews.myLog[0]).find(folder + "/5_a_.._.._x.dcf.bin"), std::string::npos)
      << Utf8(myApp->myTestViews.myLog[0]);
}

TEST_F(NetworkWindowTest, ADeleteWhoseChangePathFailsStillLeavesNoItemOfTheDeletedDevice) {
  Fill();
  Open();
  Click(Centre(Find(NETWORK_ITEM_DEVICE, 9)));
  // Without the persistence types no undo snapshot can be taken: the change path fails
  // after the device is gone; and no view refresh lays the window out meanwhile.
  DYX_ReflectionRegistry::Destroy();
  myApp->myViews = nullptr;
  Key(VK_DELETE);
  myApp->myViews = &myApp->myTestViews;
  ASSERT_TRUE(DYX_ReflectionRegistry::Create());
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 5, 20}));
  EXPECT_EQ(Find(NETWORK_ITEM_DEVICE, 9), -1);
  EXPECT_EQ(PLT_TakeMessageBoxRecords().size(), 1u);  // the failure was shown
  PaintNow();  // paints only devices that exist (the sanitizers would see a freed one)
}

TEST_F(NetworkWindowTest, KeysTypedIntoTheNameEditStayInTheEdit) {
  Fill();
  Open();
  struct Case {
    const char* what;
    int vk;
    bool control;
    const char16_t* typed;     // the character the key types, null none
    const char* textAfter;     // the edit's text afterwards (the caret at the start)
  } cases[] = {
      {"Delete", VK_DELETE, false, nullptr, "onveyor"},
      {"Ctrl+A", 'A', true, nullptr, "Conveyor"},
      {"keypad plus", VK_ADD, false, u"+", "+Conveyor"},
      {"keypad minus", VK_SUBTRACT, false, u"-", "-Conveyor"},
      {"keypad star", VK_MULTIPLY, false, u"*", "*Conveyor"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Click(Centre(Find(NETWORK_ITEM_DEVICE, 5)));
    ASSERT_EQ(Selected(), (std::vector<uint32_t>{5}));
    Click(Centre(Find(NETWORK_ITEM_CENTRED_TEXT, 3)));
    GOW_Edit* edit = myWindow->ActiveEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->SetText(u"Conveyor", false));
    Key(VK_HOME);
    myOwner.mySelectionChangedFlag = false;
    if (c.control) PLT_TestKey(VK_CONTROL, true);
    PLT_TestKey(c.vk, true, c.typed);
    PLT_TestKey(c.vk, false, c.typed);
    if (c.control) PLT_TestKey(VK_CONTROL, false);
    Tick();
    // The diagram did nothing: no node deleted, the selection as it was.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 5, 9, 20}));
    EXPECT_EQ(Selected(), (std::vector<uint32_t>{5}));
    EXPECT_FALSE(myOwner.mySelectionChangedFlag);
    ASSERT_EQ(myWindow->ActiveEdit(), edit);
    EXPECT_TRUE(edit->myVisible);
    EXPECT_EQ(Utf8(edit->Text()), c.textAfter);
    Key(VK_ESCAPE);
  }
  EXPECT_EQ(Snapshots(), 1u);
}

TEST_F(NetworkWindowTest, NoTooltipCoversTheDropTargetsWhileDevicesAreDragged) {
  Fill();
  Open();
  PLT_SetTestClock(true, 5000);
  Click(Centre(Find(NETWORK_ITEM_DEVICE, 3)));
  POINT over = Centre(Find(NETWORK_ITEM_DEVICE, 5));
  Press(Centre(Find(NETWORK_ITEM_DEVICE, 3)));
  Tick();
  POINT screen = over;
  ClientToScreen(myWindow->myWindow, &screen);
  SetCursorPos(screen.x, screen.y);
  PLT_TestMouse(myWindow->myWindow, PLT_TEST_MOVE, over.x, over.y);
  Tick();
  // The pointer rests on device 5 far longer than a tip's delay.
  for (int i = 0; i < 3; ++i) {
    PLT_AdvanceTestClock(2000);
    Tick();
  }
  ASSERT_EQ(myWindow->DragState(), NETWORK_DRAG_DRAGGING);
  EXPECT_EQ(gGuiSystem->myTipComponent, nullptr);
  EXPECT_EQ(myWindow->GetIdAt(over.x, over.y, GOW_TIP_TOOLTIP), 0u);
  Release(over);
  Tick();
  // Without the drag the device has its tip again.
  EXPECT_EQ(myWindow->GetIdAt(over.x, over.y, GOW_TIP_TOOLTIP), 5u);
  PLT_SetTestClock(false);
}

TEST_F(NetworkWindowTest, TabFromARenumberedNodeGoesOnToThatNodesName) {
  Fill();
  Open();
  Click(Centre(FindNodeIdText(3)));
  GOW_Edit* edit = myWindow->ActiveEdit();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->SetText(u"42", false));
  Key(VK_TAB);
  // Node 3 is now node 42, laid out after node 9; Tab went on to its name all the same.
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{5, 9, 20, 42}));
  EXPECT_EQ(myWindow->EditedItem(), Find(NETWORK_ITEM_CENTRED_TEXT, 42));
  ASSERT_NE(myWindow->ActiveEdit(), nullptr);
  EXPECT_TRUE(myWindow->ActiveEdit()->myVisible);
  Key(VK_ESCAPE);
}

TEST_F(NetworkWindowTest, EnterEndsTheInPlaceEditWhetherTheTextChangedOrNot) {
  Fill();
  Open();
  for (const char16_t* typed : {u"Line A", u"Packing"}) {
    SCOPED_TRACE(Utf8(typed));
    int name = -1;
    for (size_t i = 0; i < myWindow->Items().size(); ++i)
      if (myWindow->Items()[i].myType == NETWORK_ITEM_TEXT && myWindow->Items()[i].myGroupIndex == 0) name = int(i);
    ASSERT_GE(name, 0);
    Click(Centre(name));
    GOW_Edit* edit = myWindow->ActiveEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->SetText(typed, false));
    Key(VK_RETURN);
    Tick();
    EXPECT_EQ(std::u16string(myApp->myProject.myGroups[0]->myName.Text()), typed);
    EXPECT_EQ(myWindow->EditedItem(), -1);
    EXPECT_FALSE(edit->myVisible);
  }
}

TEST_F(NetworkWindowTest, TheTooltipOfADeletedNodeGoesWithIt) {
  Fill();
  Open();
  PLT_SetTestClock(true, 5000);
  POINT over = Centre(Find(NETWORK_ITEM_DEVICE, 9));
  Click(over);
  POINT screen = over;
  ClientToScreen(myWindow->myWindow, &screen);
  SetCursorPos(screen.x, screen.y);
  PLT_TestMouse(myWindow->myWindow, PLT_TEST_MOVE, over.x, over.y);
  Tick();
  Tick();
  PLT_AdvanceTestClock(2000);
  Tick();
  ASSERT_EQ(gGuiSystem->myTipComponent, myWindow);
  Key(VK_DELETE);
  Tick();
  EXPECT_EQ(Ids(), (std::vector<uint32_t>{3, 5, 20}));
  EXPECT_EQ(gGuiSystem->myTipComponent, nullptr);
  PLT_SetTestClock(false);
}

TEST_F(NetworkWindowTest, AnInPlaceEditIsFramedAndCoversTheWholeTextItEdits) {
  Fill();
  myApp->myProject.GetNode(3)->myName.Assign(u"Conveyor infeed drive left side");
  Open();
  struct Case {
    const char* what;
    int item;
    const char16_t* text;
  } cases[] = {
      {"a name wrapped over three lines", Find(NETWORK_ITEM_CENTRED_TEXT, 3), u"Conveyor infeed drive left side"},
      {"a node id", FindNodeIdText(5), u"5"},
  };
  HDC dc = CreateCompatibleDC(nullptr);
  GOW_Font* font = GOW_System::GetFont(0);
  HGDIOBJ old = SelectObject(dc, font->myFont);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GE(c.item, 0);
    const NetworkItem item = myWindow->Items()[size_t(c.item)];
    Click(Centre(c.item));
    GOW_Edit* edit = myWindow->ActiveEdit();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->myVisible);
    EXPECT_NE(edit->myStyle & GOW_STYLE_CLIENT_EDGE, 0u);  // a frame: it looks like an edit
    // The text as the diagram draws it, on one line and wrapped into the item.
    int length = int(std::u16string(c.text).size());
    SIZE line{};
    GetTextExtentPoint32(dc, c.text, length, &line);
    RECT wrapped{0, 0, item.myRight - item.myLeft, 0};
    DrawText(dc, c.text, length, &wrapped, DT_CALCRECT | DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    const int left = edit->myLeft + myWindow->myScrollX, top = edit->myTop + myWindow->myScrollY;
    // The whole text fits on the edit's line, inside its frame ...
    EXPECT_GE(edit->myWidth, line.cx + 2 * 2);
    // ... and the edit hides every line of the label under it.
    EXPECT_LE(top, item.myTop);
    EXPECT_GE(top + edit->myHeight, item.myTop + (wrapped.bottom - wrapped.top));
    EXPECT_LE(left, item.myLeft + 1);
    Key(VK_ESCAPE);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  font->Release();
}
