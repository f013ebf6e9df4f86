// The network tab of the program's main view as a user works in it: a name edited in place
// in the diagram and Tab on to the next text, the PDO section following the PDO the user
// looked at last from one node to the next, and the page built once for every change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/PrintDocument.h"
#include "app/RIV_Language.h"
#include "app/RIV_LocString.h"
#include "canopen/Application.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "gui/GOW_ComboBox.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "tests/support/LongTexts.h"
#include "tests/views/DevicePageFixture.h"
#include "tests/views/MainViewFixture.h"
#include "views/NetworkTab.h"
#include "views/NetworkWindow.h"

class NetworkTabTest : public MainViewFixture {
 protected:
  void SetUp() override {
    MainViewFixture::SetUp();
    PLT_SetDialogScripting(true);  // an error box would wait for a user
    ASSERT_TRUE(myApp->RegisterTypes());
  }
  void TearDown() override {
    EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
    PLT_SetDialogScripting(false);
    if (myApp) myApp->myMainWindow = nullptr;
    MainViewFixture::TearDown();  // the project goes before its descriptions
    for (EdsFile* eds : myDescriptions) EdsFile::Delete(eds);
  }
  NetworkTab& Tab() { return View().myNetworkTab; }
  NetworkWindow* Diagram() { return static_cast<NetworkWindow*>(Tab().myNetworkWindow); }
  // A node of a small written description in the first group (made when missing).
  CanOpenDevice* Add(uint32_t nodeId, const PageEdsOptions& options = {}) {
    std::string path = myFolder + "/tab_" + std::to_string(nodeId) + ".eds";
    std::ofstream(path) << PageEdsText(options);
    EdsFile* eds = EdsCompileFile(std::u16string(path.begin(), path.end()).c_str());
    EXPECT_NE(eds, nullptr);
    if (!eds) return nullptr;
    myDescriptions.push_back(eds);
    CanOpenConfig& project = myApp->myProject;
    if (!project.myGroups.Count()) {
      auto* group = new ConfigGroup();
      group->myName.Assign(u"Line A");
      project.myGroups.Append(group);
    }
    auto* device = new CanOpenDevice(&myApp->myConfigHost, eds, nodeId);
    device->myGroup = project.myGroups[0];
    project.InsertNodeSorted(device, nodeId);
    return device;
  }
  // The project as it is after it was opened: the tab shows it, one snapshot to undo to.
  void Opened() {
    View().RefreshCurrentTab(true);
    ASSERT_TRUE(myApp->PushUndoSnapshot(0));
    Tick();
  }
  // The centre of the diagram's first item that passes the test, in client coordinates.
  template <typename Test>
  POINT ItemCentre(Test test) {
    for (const NetworkItem& item : Diagram()->Items())
      if (test(item))
        return POINT{(item.myLeft + item.myRight) / 2 - Diagram()->myScrollX,
                     (item.myTop + item.myBottom) / 2 - Diagram()->myScrollY};
    ADD_FAILURE() << "no such item";
    return POINT{-1, -1};
  }
  void Click(POINT p) {
    PLT_TestMouse(Diagram()->myWindow, PLT_TEST_MOVE, p.x, p.y);
    PLT_TestMouse(Diagram()->myWindow, PLT_TEST_LEFT_DOWN, p.x, p.y);
    PLT_TestMouse(Diagram()->myWindow, PLT_TEST_LEFT_UP, p.x, p.y);
    Tick();
  }
  void Key(int vk, const char16_t* text = nullptr) {
    PLT_TestKey(vk, true, text);
    PLT_TestKey(vk, false);
    Tick();
  }
  void Type(const char16_t* text) {
    for (const char16_t* c = text; *c; ++c) Key(int(*c), std::u16string(1, *c).c_str());
  }

  // The grid's combo box that offers an item of that text, or null.
  GOW_ComboBox* ComboOffering(const char16_t* text) {
    GOW_ComponentArray all;
    if (!Tab().myGrid || !Tab().myGrid->CollectChildren(all, GOW_COLLECT_RECURSIVE | GOW_COLLECT_HIDDEN | GOW_COLLECT_DISABLED))
      return nullptr;
    for (int32_t i = 0; i < all.Count(); ++i) {
      if (all[i]->myKind != GOW_KIND_COMBO_BOX) continue;
      auto* combo = static_cast<GOW_ComboBox*>(all[i]);
      for (int k = 0; k < combo->ItemCount(); ++k)
        if (std::u16string(combo->Item(k)->Text()) == text) return combo;
    }
    return nullptr;
  }
  // The control of the grid's row with that label, or null.
  GOW_Component* ControlAfterLabel(const char* key) {
    GOW_Form* grid = Tab().myGrid;
    std::u16string label = DYX_GetText(key);
    for (int g = 0; grid && g < grid->GroupCount(); ++g) {
      auto* list = static_cast<GOW_ComponentList*>(grid->Group(g)->myList);
      if (list->myKind != GOW_KIND_COMPONENT_LIST) continue;
      for (GOW_ComponentListRow* row : list->myRows) {
        auto* name = static_cast<GOW_Label*>(row->myCells[0].myComponent);
        if (name && name->myKind == GOW_KIND_LABEL && label == name->myText.Str()) return row->myCells[1].myComponent;
      }
    }
    return nullptr;
  }
  void Select(uint32_t nodeId) {
    for (int32_t i = 0; i < myApp->myProject.myNodes.Count(); ++i)
      myApp->myProject.myNodes[i]->mySelectedFlag = myApp->myProject.myNodes[i]->myNodeId == nodeId;
    Tab().myWindowOwner.mySelectionChangedFlag = true;
    Tick();
  }

  std::vector<EdsFile*> myDescriptions;
};

TEST_F(NetworkTabTest, TabFromARenamedGroupOpensTheNodeIdEditAndTheIdTypedThereIsTaken) {
  Add(5);
  Opened();
  Click(ItemCentre([](const NetworkItem& i) { return i.myType == NETWORK_ITEM_TEXT && i.myGroup && !i.myDevice; }));
  GOW_Edit* edit = Diagram()->ActiveEdit();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->SetText(u"Conveyor", false));
  Key(VK_TAB);
  // The rename runs the change path at the next tick; the node-id edit that Tab opened
  // stays open through it.
  Tick();
  EXPECT_EQ(std::u16string(myApp->myProject.myGroups[0]->myName.Text()), u"Conveyor");
  edit = Diagram()->ActiveEdit();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->myVisible);
  EXPECT_EQ(DYX_ToUtf8(edit->Text()), "5");
  Key(VK_END);
  Key(VK_BACK);
  Type(u"30");
  Key(VK_RETURN, u"\r");
  Tick();
  ASSERT_EQ(myApp->myProject.myNodes.Count(), 1);
  EXPECT_EQ(myApp->myProject.myNodes[0]->myNodeId, 30u);
  EXPECT_EQ(std::u16string(myApp->myProject.myGroups[0]->myName.Text()), u"Conveyor");
  // Both changes can be undone, the last first.
  ASSERT_TRUE(myApp->Undo());
  EXPECT_EQ(myApp->myProject.myNodes[0]->myNodeId, 5u);
  EXPECT_EQ(std::u16string(myApp->myProject.myGroups[0]->myName.Text()), u"Conveyor");
}

TEST_F(NetworkTabTest, TheConsumerOfTheTpdoLookedAtLastOpensOnTheRpdoThatListensToIt) {
  Add(5);
  CanOpenDevice* consumer = Add(7);
  // Node 7's second RPDO listens to node 5's first TPDO.
  ASSERT_TRUE(consumer->SetValueU32(0x1401, 1, 0x185));
  Opened();
  Select(5);
  GOW_ComboBox* chooser = ComboOffering(u"Transmit PDO 1");
  ASSERT_NE(chooser, nullptr);
  int tpdo1 = -1;
  for (int k = 0; k < chooser->ItemCount(); ++k)
    if (std::u16string(chooser->Item(k)->Text()) == u"Transmit PDO 1") tpdo1 = k;
  chooser->ChooseFromList(chooser->Item(tpdo1));
  Tick();
  Tick();
  chooser = ComboOffering(u"Transmit PDO 1");
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(*chooser->myBoundKey, 0x1800);

  Select(7);
  chooser = ComboOffering(u"Receive PDO 2");
  ASSERT_NE(chooser, nullptr);
  EXPECT_EQ(*chooser->myBoundKey, 0x1401);
}

TEST_F(NetworkTabTest, EveryChangeBuildsThePageOnce) {
  Add(5);
  Add(6);
  Opened();
  struct Step {
    const char* what;
    std::function<void()> act;
  } steps[] = {
      {"a selection", [this] { Select(5); }},
      {"an edit of the page",
       [this] {
         GOW_Component* control = ControlAfterLabel("LOC_PARAMETER_HEARTBEAT_INTERVAL");
         ASSERT_NE(control, nullptr);
         auto* edit = static_cast<GOW_Edit*>(control);
         DYX_WCopy(static_cast<char16_t*>(edit->GetBinding()), 8, u"250");
         ASSERT_TRUE(edit->myValidator(edit, edit->myValidatorData));
       }},
      {"another PDO chosen",
       [this] {
         GOW_ComboBox* chooser = ComboOffering(u"Transmit PDO 2");
         ASSERT_NE(chooser, nullptr);
         for (int k = 0; k < chooser->ItemCount(); ++k)
           if (std::u16string(chooser->Item(k)->Text()) == u"Transmit PDO 2") chooser->ChooseFromList(chooser->Item(k));
       }},
      {"an undo", [this] { ASSERT_TRUE(myApp->Undo()); }},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    uint32_t builds = Tab().PageBuildCount();
    step.act();
    for (int i = 0; i < 3; ++i) Tick();
    EXPECT_EQ(Tab().PageBuildCount(), builds + 1);
  }
  EXPECT_EQ(myApp->myProject.GetNode(5)->GetValueU32(0x1017, 0), 0u);  // undone
}

// What the screen shows of the project's name in the diagram now, read from the screen as it
// stands (nothing is painted for the purpose): the candidate whose text, drawn as the diagram
// draws the name, gives the same pixels; "(none)" when none does.
std::u16string NetworkTabPaintedName(NetworkWindow* diagram, std::initializer_list<std::u16string> candidates) {
  const NetworkItem* name = nullptr;
  for (const NetworkItem& item : diagram->Items())
    if (item.myProjectName) name = &item;
  HBITMAP screen = PLT_TestCaptureScreen(diagram->myWindow);
  DIBSECTION shown{};
  if (!name || !screen || GetObject(screen, sizeof shown, &shown) != int(sizeof shown)) {
    DeleteObject(screen);
    return u"(nothing on the screen)";
  }
  const int width = shown.dsBm.bmWidth, height = std::abs(shown.dsBm.bmHeight);
  const RECT box{name->myLeft - diagram->myScrollX, name->myTop - diagram->myScrollY,
                 name->myRight - diagram->myScrollX, name->myBottom - diagram->myScrollY};
  std::u16string found = u"(none)";
  GOW_Font* font = GOW_System::GetFont(0);
  for (const std::u16string& candidate : candidates) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP drawn = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, drawn);
    RECT all{0, 0, width, height};
    FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOW));
    SelectObject(dc, font->myFont);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT text = box;
    DrawText(dc, candidate.c_str(), -1, &text, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    DeleteDC(dc);
    bool same = true;
    for (int y = std::max(0, int(box.top)); same && y < std::min(height, int(box.bottom)); ++y) {
      const auto* a = static_cast<const uint32_t*>(shown.dsBm.bmBits) + size_t(y) * size_t(shown.dsBm.bmWidthBytes / 4);
      const auto* b = static_cast<const uint32_t*>(bits) + size_t(y) * size_t(width);
      for (int x = std::max(0, int(box.left)); same && x < std::min(width, int(box.right)); ++x)
        same = (a[x] & 0xFFFFFF) == (b[x] & 0xFFFFFF);
    }
    DeleteObject(drawn);
    if (same) found = candidate;
  }
  font->Release();
  DeleteObject(screen);
  return found;
}

// The name the diagram shows follows at once what names the project: the file saved as, a
// language change, a file opened in another language than it was saved in. Older files hold
// the word their language gave an unnamed project; they open unnamed in any language.
TEST_F(NetworkTabTest, TheDiagramShowsTheProjectsNameAfterASaveALanguageChangeAndAnOpen) {
  myApp->myMainWindow = myFrame;  // the file commands give it its menus and title
  // The program's languages: English and the long test language, whose words differ.
  const std::string english = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
  struct ProgramLanguages {
    explicit ProgramLanguages(const std::string& folder) {
      std::memcpy(mySavedBase, DYX_BaseDirectory, sizeof mySavedBase);
      std::filesystem::create_directories(folder + "/Languages");
      myReady = DYX_SetBaseDirectory(folder.c_str());
      gLanguageList = new RIV_LanguageList;
    }
    ~ProgramLanguages() {
      RIV_Language::FreeLanguages();
      std::memcpy(DYX_BaseDirectory, mySavedBase, sizeof mySavedBase);
      DYX_Localization::Create();
      DYX_GlobalLocalization->LoadTable((std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc").c_str());
      RIV_LocString::RefreshAll();
    }
    char mySavedBase[DYX_PathCapacity] = {};
    bool myReady = false;
  } languages(myFolder + "/program");
  ASSERT_TRUE(languages.myReady);
  std::filesystem::copy_file(english, myFolder + "/program/Languages/English.loc");
  ASSERT_TRUE(WriteLongTextTable(english, myFolder + "/program/Languages/Long.loc"));
  ASSERT_TRUE(RIV_Language::ScanLanguageFiles());
  myApp->SetLanguage(RIV_DefaultLcid);
  const std::u16string untitled = DYX_GetText("LOC_NETWORK_UNTITLED_CONFIG");

  ASSERT_TRUE(myApp->UpdateCommandStates());  // the window has its menus, as the program's has
  Add(5);
  Opened();
  auto painted = [this, &untitled] {
    Tick();
    PumpMessages();  // what the tick invalidated is painted
    const std::u16string longUntitled = DYX_GetText("LOC_NETWORK_UNTITLED_CONFIG");
    return DYX_ToUtf8(NetworkTabPaintedName(Diagram(), {untitled, longUntitled, u"day", u"old"}).c_str());
  };
  auto saveAs = [this](const char* name) {
    const std::string path = myFolder + "/" + name;
    PLT_ScriptFileDialogAnswer({std::u16string(path.begin(), path.end())});
    ASSERT_TRUE(myApp->ExecuteCommand(ShellCommandSaveAs));
  };
  EXPECT_EQ(painted(), "Untitled");
  saveAs("day.kvt");
  EXPECT_EQ(painted(), "day");

  myApp->SetLanguage(kLongTextsLcid);
  const std::string longUntitled = DYX_ToUtf8(DYX_GetText("LOC_NETWORK_UNTITLED_CONFIG"));
  ASSERT_NE(longUntitled, "Untitled");
  EXPECT_EQ(painted(), "day");
  // A new project is called in the language of the moment.
  ASSERT_TRUE(myApp->NewProject());
  Add(5);
  Opened();
  EXPECT_EQ(painted(), longUntitled);

  // A file as older versions saved an unnamed project in English, opened in the long language.
  myApp->myProject.myConfigName.Assign(u"Untitled");
  saveAs("old.kvt");
  const std::string old = myFolder + "/old.kvt";
  ASSERT_TRUE(myApp->OpenProject(std::u16string(old.begin(), old.end()).c_str()));
  EXPECT_EQ(std::u16string(myApp->myProject.myConfigName.Text()), u"");
  EXPECT_EQ(painted(), "old");
}

// A project never named takes its file's name, after Save As as after an Open, in the
// diagram and in the summary; a name the user gave stays whatever the file is called.
TEST_F(NetworkTabTest, TheProjectIsCalledAsItsFileUntilTheUserNamesIt) {
  myApp->myMainWindow = myFrame;  // the file commands give it its menus and title
  Add(5);
  Opened();
  auto project = [this] {
    return ItemCentre([](const NetworkItem& i) { return i.myType == NETWORK_ITEM_TEXT && i.myProjectName; });
  };
  // What the diagram shows of the name: its in-place edit opens on it.
  auto diagramName = [&] {
    Click(project());
    GOW_Edit* edit = Diagram()->ActiveEdit();
    EXPECT_NE(edit, nullptr);
    std::string shown = edit ? DYX_ToUtf8(edit->Text()) : "";
    Key(VK_RETURN, u"\r");  // taken as it stands
    Tick();
    return shown;
  };
  auto summaryName = [this] {
    PrintDocument document;
    EXPECT_TRUE(View().FillPrintDocument(&document));
    return DYX_ToUtf8(document.myHeading.Str());
  };
  auto saveAs = [this](const char* name) {
    const std::string path = myFolder + "/" + name;
    PLT_ScriptFileDialogAnswer({std::u16string(path.begin(), path.end())});
    ASSERT_TRUE(myApp->ExecuteCommand(ShellCommandSaveAs));
    Tick();
  };
  EXPECT_EQ(diagramName(), "Untitled");
  EXPECT_EQ(summaryName(), "Untitled");

  saveAs("Packing line 3.kvt");
  EXPECT_EQ(diagramName(), "Packing line 3");
  EXPECT_EQ(summaryName(), "Packing line 3");
  EXPECT_FALSE(myApp->HasUnsavedChanges()) << "the name taken as shown is no change";

  // Opened again under another name.
  std::filesystem::copy_file(myFolder + "/Packing line 3.kvt", myFolder + "/Line 4.kvt");
  const std::string other = myFolder + "/Line 4.kvt";
  ASSERT_TRUE(myApp->OpenProject(std::u16string(other.begin(), other.end()).c_str()));
  Tick();
  EXPECT_EQ(diagramName(), "Line 4");
  EXPECT_EQ(summaryName(), "Line 4");

  // The user's own name stays through a Save As.
  Click(project());
  GOW_Edit* edit = Diagram()->ActiveEdit();
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(edit->SetText(u"Conveyor", false));
  Key(VK_RETURN, u"\r");
  Tick();
  EXPECT_EQ(std::u16string(myApp->myProject.myConfigName.Text()), u"Conveyor");
  saveAs("Saved elsewhere.kvt");
  EXPECT_EQ(diagramName(), "Conveyor");
  EXPECT_EQ(summaryName(), "Conveyor");
}
