// After a refusal box the keyboard is the page's again: on every page that refuses a typed
// value with an error box (the device page's numbers, its PDO section, the diagram's node-id
// edit, the object dictionary tab, the options view), a value typed and entered faster than
// the program ticks brings the box, which disables the page's window until the user closes
// it with Enter; then a click into the field and a key typed there put the key's text in it.
// A value entered with Enter leaves the next key to a field of the page, whose change path has
// rebuilt it meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "app/RIV_Entry.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_TabControl.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Window.h"
#include "tests/platform/BoxUser.h"
#include "tests/platform/KeySequence.h"
#include "tests/views/DevicePageFixture.h"
#include "tests/views/MainViewFixture.h"
#include "views/NetworkTab.h"
#include "views/NetworkWindow.h"

namespace {

// A left click at a client point of a window.
void ClickAt(HWND window, int x, int y) {
  PLT_TestMouse(window, PLT_TEST_MOVE, x, y);
  PLT_TestMouse(window, PLT_TEST_LEFT_DOWN, x, y);
  PLT_TestMouse(window, PLT_TEST_LEFT_UP, x, y);
}

// A click into the middle of a field (its right end may lie under the grid's scroll bar):
// behind a short text, so the caret goes to the text's end.
void ClickIntoMiddle(GOW_Component* component) {
  ClickAt(component->myWindow, component->myWidth / 2, component->myHeight / 2);
}

}  // namespace

class KeysAfterRefusalBoxTest : public MainViewFixture {
 public:  // the table of cases reaches the clicks through member pointers
  void SetUp() override {
    MainViewFixture::SetUp();
    ASSERT_TRUE(myApp->RegisterTypes());  // a value entered runs the change path, with its undo snapshot
    // As in the program: the main view lives in the main window, which a box disables.
    myApp->myMainView = &View();
    myApp->myMainWindow = myFrame;
    myProgramTick = gGuiSystem->myIdleCallback;
    gGuiSystem->myIdleCallback = UserClosesTheBoxes;  // the boxes' own loops tick it
    gBoxesShown = gBoxTicks = 0;
    ResizeFrame(1000, 1000);  // the PDO section's rows in view
    // The options view's frame: the program's class, unless another fixture's is there.
    WNDCLASSEX frameClass;
    frameClass.lpfnWndProc = StandaloneWindowProc;
    frameClass.lpszClassName = TEM_ViewWindowClass;
    myOwnFrameClass = RegisterClassEx(&frameClass) != 0;
    // A slave whose heartbeat time may reach 520 (its object dictionary tab refuses 600).
    std::string path = myFolder + "/slave.eds";
    std::ofstream(path) << PageEdsText({.productCode = 0x300, .heartbeatHigh = 520});
    mySlave = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
    ASSERT_NE(mySlave, nullptr);
    CanOpenConfig& project = myApp->myProject;
    project.myGroups.Append(new ConfigGroup());
    auto* device = new CanOpenDevice(&myApp->myConfigHost, mySlave, 5);
    device->myGroup = project.myGroups[0];
    project.InsertNodeSorted(device, 5);
    device->mySelectedFlag = true;
    View().myNetworkTab.mySelectionChangedFlag = true;
    Tick();
    PLT_TestActivate(myFrame);
    ASSERT_EQ(gBoxesShown, 0);
  }
  void TearDown() override {
    if (gGuiSystem) gGuiSystem->myIdleCallback = myProgramTick;
    if (myApp) {
      if (myApp->myOptions.IsOpen()) myApp->CloseView(myApp->myOptions.myId);
      myApp->myMainWindow = nullptr;
      myApp->myMainView = nullptr;
    }
    MainViewFixture::TearDown();  // the project goes before its description
    EdsFile::Delete(mySlave);
    if (myOwnFrameClass) UnregisterClass(TEM_ViewWindowClass, nullptr);
  }

  // The main view's tick and the options view's while it is open.
  void Tick() {
    MainViewFixture::Tick();
    if (myApp->myOptions.IsOpen()) RIV_View::Tick(&myApp->myOptions);
  }
  void ShowTab(int index) {
    if (View().CurrentTab() == index) return;
    View().myTabControl->myRequestedPage = index;
    Tick();
  }

  // ---- The user's click into each field; the edit clicked, null when it is missing ----
  // A number row of the device page, found by its label.
  GOW_Edit* ClickIntoPageRow(const char* labelKey) {
    ShowTab(MainViewTabNetwork);
    const std::u16string label = DYX_GetText(labelKey);
    GOW_Form* grid = View().myNetworkTab.myGrid;
    for (int g = 0; grid && g < grid->GroupCount(); ++g) {
      auto* list = dynamic_cast<GOW_ComponentList*>(grid->Group(g)->myList);
      for (int32_t r = 0; list && r < list->myRows.Count(); ++r) {
        GOW_ComponentListCell* cells = list->myRows[r]->myCells;
        auto* name = dynamic_cast<GOW_Label*>(cells[0].myComponent);
        auto* edit = dynamic_cast<GOW_Edit*>(cells[1].myComponent);
        if (!name || !edit || label != name->myText.Str()) continue;
        ClickIntoMiddle(edit);
        Tick();
        return edit;
      }
    }
    return nullptr;
  }
  GOW_Edit* ClickIntoProducerTime() { return ClickIntoPageRow("LOC_PARAMETER_HEARTBEAT_INTERVAL"); }
  GOW_Edit* ClickIntoInhibitTime() { return ClickIntoPageRow("LOC_PARAMETER_PDO_INHIBIT_TIME"); }
  // The node's id in the diagram: the click opens the in-place edit over it.
  GOW_Edit* ClickIntoNodeId() {
    ShowTab(MainViewTabNetwork);
    auto* diagram = static_cast<NetworkWindow*>(View().myNetworkTab.myNetworkWindow);
    if (!diagram) return nullptr;
    for (const NetworkItem& item : diagram->Items()) {
      if (!item.myNodeIdText || item.myDevice->myNodeId != 5) continue;
      ClickAt(diagram->myWindow, (item.myLeft + item.myRight) / 2 - diagram->myScrollX,
              (item.myTop + item.myBottom) / 2 - diagram->myScrollY);
      Tick();
      GOW_Edit* edit = diagram->ActiveEdit();
      return edit && edit->myVisible ? edit : nullptr;
    }
    return nullptr;
  }
  // The value of the node's heartbeat time in the object dictionary tab.
  GOW_Edit* ClickIntoDictionaryValue() {
    ShowTab(MainViewTabObjectDictionary);
    ObjectAccessPanel& panel = View().myObjectAccess.myPanel;
    GOW_Tree* tree = panel.Tree();
    if (!tree || !tree->Root()) return nullptr;
    GOW_TreeItem* node = tree->Root()->FindByValue(5);
    if (!node || !tree->SetExpanded(node, true) || !tree->SelectByValue(int(0x1017u << 16 | 5))) return nullptr;
    Tick();
    auto* edit = static_cast<GOW_Edit*>(panel.Form()->FindControl(panel.ValueText()));
    if (!edit) return nullptr;
    ClickIntoMiddle(edit);
    Tick();
    return edit;
  }

  // The boot time of the options view, which opens over the main window.
  GOW_Edit* ClickIntoBootTime() {
    OptionsView& options = myApp->myOptions;
    if (!options.IsOpen()) {
      HWND frame = myApp->OpenView(&options);
      if (!frame) return nullptr;
      PLT_TestActivate(frame);
      Tick();
    }
    auto* edit = static_cast<GOW_Edit*>(options.myForm->FindControl(&options.mySettings.myBootTime));
    if (!edit) return nullptr;
    ClickIntoMiddle(edit);
    Tick();
    return edit;
  }

  EdsFile* mySlave = nullptr;
  bool myOwnFrameClass = false;
  GOW_IdleCallback myProgramTick = nullptr;
};

TEST_F(KeysAfterRefusalBoxTest, AfterTheBoxAClickIntoTheFieldAndAKeyPutTheKeysTextInIt) {
  struct Case {
    const char* myPage;
    GOW_Edit* (KeysAfterRefusalBoxTest::*myClickInto)();
    const char16_t* myRefused;  // typed over the field's text and entered
    const char* myReason;       // in the info log (and the box); null: in the box alone
  } const kCases[] = {
      {"device page, producer time", &KeysAfterRefusalBoxTest::ClickIntoProducerTime, u"-1", "-1 lies outside"},
      {"PDO section, inhibit time", &KeysAfterRefusalBoxTest::ClickIntoInhibitTime, u"70000", "70000 lies outside"},
      {"diagram, node id", &KeysAfterRefusalBoxTest::ClickIntoNodeId, u"0x80", "0x80 lies outside 1..127"},
      {"object dictionary tab, value", &KeysAfterRefusalBoxTest::ClickIntoDictionaryValue, u"600",
       "600 lies outside 0..520"},
      {"options view, boot time", &KeysAfterRefusalBoxTest::ClickIntoBootTime, u"", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myPage);
    GOW_Edit* edit = (this->*c.myClickInto)();
    ASSERT_NE(edit, nullptr);
    ASSERT_EQ(PLT_TestKeyboardWindow(), edit->myWindow);
    const std::u16string kept = edit->Text();
    const int logged = LogRows();
    const int boxes = gBoxesShown;
    gBoxTicks = 0;
    QueueKeySequence((std::u16string(kept.size(), u'\b') + c.myRefused + u"\r").c_str());
    Tick();
    EXPECT_EQ(gBoxesShown, boxes + 1) << "one box";
    if (c.myReason) {
      ASSERT_EQ(LogRows(), logged + 1) << "the reason goes to the info log";
      const std::string reason = DYX_ToUtf8(LogLine(logged).c_str());
      EXPECT_NE(reason.find(c.myReason), std::string::npos) << reason;
    }

    edit = (this->*c.myClickInto)();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(DYX_ToUtf8(edit->Text()), DYX_ToUtf8(kept.c_str())) << "the stored value shows again";
    EXPECT_EQ(PLT_TestKeyboardWindow(), edit->myWindow) << "the keys would go elsewhere";
    QueueKeySequence(u"2");
    Tick();
    EXPECT_NE(DYX_ToUtf8(edit->Text()).find('2'), std::string::npos) << DYX_ToUtf8(edit->Text());
    QueueKeySequence(u"\x1b");  // Escape: the field shows its stored value for the next case
    Tick();
  }
  EXPECT_EQ(gBoxesShown, int(std::size(kCases))) << "a box of no refusal";
}

// A value entered with Enter faster than the program ticks, and a key typed straight after it:
// the value is stored, and the key goes to a field of the same page (whose change path has
// rebuilt it meanwhile), never to a pane that ignores it. Enter moves on to the next field; the
// object dictionary tab's value, the last field of its page, keeps the keyboard with its value
// selected, so the key typed next replaces it.
TEST_F(KeysAfterRefusalBoxTest, AKeyTypedAfterAValueIsEnteredGoesToAFieldOfThePage) {
  struct Case {
    const char* myPage;
    GOW_Edit* (KeysAfterRefusalBoxTest::*myClickInto)();
    uint32_t myIndex, mySubIndex;  // the object that the field stores
    uint32_t myValue;              // entered over what the field shows
    bool myLastField;              // Enter keeps the keyboard in the field itself
  } const kCases[] = {
      {"device page, producer time", &KeysAfterRefusalBoxTest::ClickIntoProducerTime, 0x1017, 0, 44, false},
      {"PDO section, inhibit time", &KeysAfterRefusalBoxTest::ClickIntoInhibitTime, 0x1400, 3, 45, false},
      {"object dictionary tab, value", &KeysAfterRefusalBoxTest::ClickIntoDictionaryValue, 0x1017, 0, 46, true},
  };
  CanOpenDevice* device = myApp->myProject.GetNode(5);
  ASSERT_NE(device, nullptr);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.myPage);
    GOW_Edit* edit = (this->*c.myClickInto)();
    ASSERT_NE(edit, nullptr);
    const void* variable = edit->GetBinding();
    const std::u16string kept = edit->Text();
    const std::string value = std::to_string(c.myValue);
    QueueKeySequence((std::u16string(kept.size(), u'\b') + DYX_FromUtf8(value.c_str()) + u"\r5").c_str());
    for (int tick = 0; tick < 6; ++tick) Tick();
    EXPECT_EQ(device->GetValueU32(c.myIndex, c.mySubIndex), c.myValue);
    GOW_Form* page = c.myLastField ? View().myObjectAccess.myPanel.Form() : View().myNetworkTab.myGrid;
    ASSERT_NE(page, nullptr);
    HWND keyboard = PLT_TestKeyboardWindow();
    auto* field = keyboard ? reinterpret_cast<GOW_Component*>(GetWindowLongPtr(keyboard, GWLP_USERDATA)) : nullptr;
    ASSERT_TRUE(field && field->myKind >= GOW_KIND_APPLICATION && page->Contains(field))
        << "the keys go to no field of the page";
    GOW_Component* entered = page->FindControl(variable);
    if (c.myLastField) {
      EXPECT_EQ(field, entered);
      EXPECT_EQ(DYX_ToUtf8(static_cast<GOW_Edit*>(field)->Text()), "5");
    } else {
      EXPECT_NE(field, entered) << "Enter moves on to the next field";
      // A field that takes text took the 5 over its selected text.
      if (field->myKind == GOW_KIND_EDIT) {
        EXPECT_EQ(DYX_ToUtf8(static_cast<GOW_Edit*>(field)->Text()), "5");
      }
    }
    QueueKeySequence(u"\x1b");  // Escape: the field shows its stored value for the next case
    Tick();
  }
}
