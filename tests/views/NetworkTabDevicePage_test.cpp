// The device parameter page inside the program's network tab: a selection fills the grid, an
// edit reaches the project, and the tab's next tick runs the change path and shows the
// project's value again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "canopen/Application.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_Splitter.h"
#include "gui/GOW_TabControl.h"
#include "gui/GOW_Dialog.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Scale.h"
#include "tests/support/LongTexts.h"
#include "tests/views/DevicePageFixture.h"
#include "tests/views/MainViewFixture.h"
#include "tests/views/WholeTexts.h"
#include "views/NetworkTab.h"
#include "views/ObjectAccessTab.h"
#include "gui/GOW_Tree.h"

class NetworkTabPageTest : public MainViewFixture {
 protected:
  void SetUp() override {
    MainViewFixture::SetUp();
    PLT_SetDialogScripting(true);  // an error box would wait for a user
  }
  void TearDown() override {
    PLT_SetDialogScripting(false);
    MainViewFixture::TearDown();  // the project goes before its descriptions
    for (EdsFile* eds : myDescriptions) EdsFile::Delete(eds);
  }
  CanOpenDevice* Add(const PageEdsOptions& options, uint32_t nodeId) {
    std::string path = myFolder + "/page_" + std::to_string(nodeId) + ".eds";
    std::ofstream(path) << PageEdsText(options);
    EdsFile* eds = EdsCompileFile(std::u16string(path.begin(), path.end()).c_str());
    EXPECT_NE(eds, nullptr);
    if (!eds) return nullptr;
    myDescriptions.push_back(eds);
    CanOpenConfig& project = myApp->myProject;
    if (!project.myGroups.Count()) project.myGroups.Append(new ConfigGroup());
    auto* device = new CanOpenDevice(&myApp->myConfigHost, eds, nodeId);
    device->myGroup = project.myGroups[0];
    project.InsertNodeSorted(device, nodeId);
    return device;
  }
  // The control of the group's first row (the heartbeat group's is the interval edit), or null.
  GOW_Component* FirstControlOf(const char16_t* group) {
    GOW_Form* grid = View().myNetworkTab.myGrid;
    for (int g = 0; grid && g < grid->GroupCount(); ++g)
      if (std::u16string(grid->Group(g)->myName.Text()) == group && grid->Group(g)->myRows.Count())
        return grid->Group(g)->myRows[0].myControl;
    return nullptr;
  }

  // A manager and a slave with a mapped TPDO, the slave selected.
  void AddManagerAndMappedSlave() {
    ASSERT_NE(Add({.productCode = 0x100, .manager = true}, 1), nullptr);
    CanOpenDevice* slave = Add({.productCode = 0x300}, 5);
    ASSERT_NE(slave, nullptr);
    PageStoreU32(slave, 0x1A00, 1, 0x20020020);
    PageStoreU32(slave, 0x1A00, 0, 1);
    slave->mySelectedFlag = true;
  }
  // The main view made again at the scale with the main window and the panes at their
  // first-start sizes, the page and its PDO section built; the grid, or null.
  GOW_Form* ShowAtFirstStart(double scale) {
    View().DestroyContents();
    RIV_View::DestroyDialog(&View());
    PLT_SetTestDisplayScale(scale);
    const NetworkTab firstStart(myApp.get());
    NetworkTab& tab = View().myNetworkTab;
    tab.myMainTabSplitter1Pos = firstStart.myMainTabSplitter1Pos;
    tab.myMainTabSplitter2Pos = firstStart.myMainTabSplitter2Pos;
    ResizeFrame(PLT_Scaled(800), PLT_Scaled(600));
    if (!RIV_View::CreateDialog(&View(), myFrame)) return nullptr;
    tab.myPdoSectionRebuildFlag = true;
    Tick();
    Tick();
    return tab.myGrid;
  }

  std::vector<EdsFile*> myDescriptions;
};

TEST_F(NetworkTabPageTest, ASelectedSlaveFillsTheGridAndAnEditReachesTheProject) {
  CanOpenDevice* slave = Add({.productCode = 0x300}, 5);
  ASSERT_NE(slave, nullptr);
  slave->mySelectedFlag = true;
  NetworkTab& tab = View().myNetworkTab;
  tab.mySelectionChangedFlag = true;
  Tick();
  ASSERT_NE(tab.myGrid, nullptr);
  ASSERT_GE(tab.myGrid->GroupCount(), 4);  // device settings, heartbeat, SYNC, PDOs
  EXPECT_EQ(tab.myCurrentDevice, slave);

  auto* heartbeat = static_cast<GOW_Edit*>(FirstControlOf(u"Heartbeat"));
  ASSERT_NE(heartbeat, nullptr);
  auto* text = static_cast<char16_t*>(heartbeat->GetBinding());
  DYX_WCopy(text, 8, u"250");
  ASSERT_TRUE(heartbeat->myValidator(heartbeat, heartbeat->myValidatorData));
  EXPECT_EQ(slave->GetValueU32(0x1017, 0), 250u);
  Tick();  // the tab's change path, then the page again
  EXPECT_FALSE(tab.myModifiedFlag);
  heartbeat = static_cast<GOW_Edit*>(FirstControlOf(u"Heartbeat"));
  ASSERT_NE(heartbeat, nullptr);
  EXPECT_EQ(DYX_ToUtf8(heartbeat->Text()), "250");

  // The fixture registers no project types, so the undo snapshot at the end of the change
  // path reports that in a box; the page's part is done by then.
  PLT_TakeMessageBoxRecords();

  // Switching tabs releases the grid with the page's controls; coming back builds it again.
  tab.Release();
  tab.ReloadSelection();
  EXPECT_EQ(tab.myCurrentDevice, slave);
}

TEST_F(NetworkTabPageTest, AtItsFirstStartWidthThePageShowsEveryLabelAndControlWhole) {
  // A manager and a slave with PDOs, the slave selected: slave settings, guarding,
  // heartbeat, SYNC and the PDO section with its mapping lines. The main window at its
  // first-start size, at the display's scale and at twice it.
  ASSERT_NO_FATAL_FAILURE(AddManagerAndMappedSlave());
  for (double scale : {1.0, 2.0}) {
    SCOPED_TRACE(scale);
    GOW_Form* grid = ShowAtFirstStart(scale);
    NetworkTab& tab = View().myNetworkTab;
    ASSERT_NE(grid, nullptr);
    ASSERT_GE(grid->GroupCount(), 5);
    EXPECT_FALSE(grid->myHBarShown) << "the grid needs " << grid->NeededWidth() << " of " << grid->myViewportWidth;
    const int controlLeast = PLT_Scaled(GOW_FORM_CONTROL_LEAST);
    for (int g = 0; g < grid->GroupCount(); ++g) {
      GOW_FormGroup* group = grid->Group(g);
      SCOPED_TRACE(DYX_ToUtf8(group->myName.Str()));
      EXPECT_GE(group->myHeader->myWidth, group->myHeader->myTextWidth + 2 * group->myHeader->myHorizontalMargin);
      auto* list = static_cast<GOW_ComponentList*>(group->myList);
      for (GOW_ComponentListRow* row : list->myRows) {
        // Rows below the grid's view are placed when they come into it.
        auto* label = static_cast<GOW_Label*>(row->myCells[0].myComponent);
        if (!label->myVisible) continue;
        EXPECT_GE(label->myWidth, label->myTextWidth + 2 * label->myHorizontalMargin) << DYX_ToUtf8(label->myText.Str());
        GOW_Component* control = row->myCells[1].myComponent;
        EXPECT_GE(control->myWidth + row->myCells[1].myLeftOffset, controlLeast) << DYX_ToUtf8(label->myText.Str());
      }
    }
    // The diagram between the panes keeps a useful width.
    EXPECT_GE(tab.mySplitter2->myLeft - tab.mySplitter1->myRight, PLT_Scaled(150));
  }
  View().DestroyContents();
  PLT_SetTestDisplayScale(0);
}

// The page's readable width: every shown label whole and every control at its least.
static void ExpectPageReadable(GOW_Form* grid) {
  const int controlLeast = PLT_Scaled(GOW_FORM_CONTROL_LEAST);
  EXPECT_FALSE(grid->myHBarShown) << "the grid needs " << grid->NeededWidth() << " of " << grid->myViewportWidth;
  for (int g = 0; g < grid->GroupCount(); ++g) {
    auto* list = static_cast<GOW_ComponentList*>(grid->Group(g)->myList);
    for (GOW_ComponentListRow* row : list->myRows) {
      auto* label = static_cast<GOW_Label*>(row->myCells[0].myComponent);
      if (!label->myVisible) continue;
      EXPECT_GE(label->myWidth, label->myTextWidth + 2 * label->myHorizontalMargin) << DYX_ToUtf8(label->myText.Str());
      EXPECT_GE(row->myCells[1].myComponent->myWidth + row->myCells[1].myLeftOffset, controlLeast)
          << DYX_ToUtf8(label->myText.Str());
    }
  }
}

TEST_F(NetworkTabPageTest, AShrinkAndGrowOfTheWindowGivesThePageItsWidthBackAndKeepsItSaved) {
  // The window shrinks to 520 x 400 and grows back to 1600 x 1000: the panes come back to
  // the widths the user chose, which are what is saved; at 2x as at 1x. A grid pane chosen
  // narrower than its page needs gets what the page needs while the window has room.
  ASSERT_NE(Add({.productCode = 0x100, .manager = true}, 1), nullptr);
  CanOpenDevice* slave = Add({.productCode = 0x300}, 5);
  ASSERT_NE(slave, nullptr);
  slave->mySelectedFlag = true;
  struct Case {
    double scale;
    int catalog, grid;  // chosen, logical
  };
  const Case cases[] = {{1.0, 200, 390}, {2.0, 200, 390}, {1.0, 250, 150}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << "x, grid chosen " << c.grid);
    View().DestroyContents();
    RIV_View::DestroyDialog(&View());
    PLT_SetTestDisplayScale(c.scale);
    NetworkTab& tab = View().myNetworkTab;
    tab.myMainTabSplitter1Pos = c.catalog;
    tab.myMainTabSplitter2Pos = c.grid;
    ResizeFrame(PLT_Scaled(1600), PLT_Scaled(1000));
    ASSERT_TRUE(RIV_View::CreateDialog(&View(), myFrame));
    Tick();
    Tick();
    // The bar's distance from the right edge, as it is saved; the grid pane lies right of the bar.
    auto gridWidth = [&] { return tab.myTabPage->myWidth - tab.mySplitter2->myLeft; };
    const int first = gridWidth();
    const int need = tab.myGrid->NeededWidth() + tab.myGrid->myBorderX + tab.myGrid->myVBarWidth;
    EXPECT_EQ(first, std::max(PLT_Scaled(c.grid), need + tab.mySplitter2->myWidth));
    ExpectPageReadable(tab.myGrid);
    ResizeFrame(PLT_Scaled(520), PLT_Scaled(400));
    Tick();
    EXPECT_LE(tab.mySplitter2->myRight, tab.myTabPage->myWidth);
    EXPECT_GE(tab.mySplitter1->myLeft, PLT_Scaled(20));
    ResizeFrame(PLT_Scaled(1600), PLT_Scaled(1000));
    Tick();
    EXPECT_EQ(gridWidth(), first);
    EXPECT_EQ(tab.mySplitter1->myLeft, PLT_Scaled(c.catalog));
    ExpectPageReadable(tab.myGrid);
    View().DestroyContents();
    EXPECT_EQ(tab.myMainTabSplitter1Pos, c.catalog);
    EXPECT_EQ(tab.myMainTabSplitter2Pos, c.grid);
    RIV_View::DestroyDialog(&View());
    ASSERT_TRUE(RIV_View::CreateDialog(&View(), myFrame));
  }
  View().DestroyContents();
  PLT_SetTestDisplayScale(0);
}

TEST_F(NetworkTabPageTest, ALanguageChangeTakesTheTabTitlesAndThePageIntoItAtOnce) {
  // The long test language over the English one, then the change every view is told of.
  ASSERT_NE(Add({.productCode = 0x100, .manager = true}, 1), nullptr);
  CanOpenDevice* slave = Add({.productCode = 0x300}, 5);
  ASSERT_NE(slave, nullptr);
  slave->mySelectedFlag = true;
  NetworkTab& tab = View().myNetworkTab;
  tab.ReloadSelection();
  ASSERT_GT(tab.myGrid->GroupCount(), 0);
  const std::string table = myFolder + "/Long.loc";
  ASSERT_TRUE(WriteLongTextTable(std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc", table));
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  ASSERT_EQ(std::u16string(DYX_GetText("LOC_MAINVIEW_TAB_NETWORK")), u"NetworkNet");
  myApp->SetLanguage(kLongTextsLcid);
  const char* kTitles[MainViewTabCount] = {"LOC_MAINVIEW_TAB_NETWORK", "LOC_MAINVIEW_TAB_CONNECTION",
                                           "LOC_MAINVIEW_TAB_OBJECTDICT"};
  for (int i = 0; i < MainViewTabCount; ++i)
    EXPECT_EQ(std::u16string(View().myTabControl->PageTitle(i)), DYX_GetText(kTitles[i])) << kTitles[i];
  // The current tab's content is made again: the page in the new language, the selection kept.
  ASSERT_NE(tab.myGrid, nullptr);
  ASSERT_GT(tab.myGrid->GroupCount(), 0);
  EXPECT_EQ(tab.myCurrentDevice, slave);
  EXPECT_EQ(std::u16string(tab.myGrid->Group(0)->myName.Str()), DYX_GetText("LOC_PARAMETER_CATEGORY_DEVICE_SETTINGS"));
}


TEST_F(NetworkTabPageTest, AtFirstStartEveryHeaderLabelAndControlTextIsWholeAlsoWithTextsAThirdLonger) {
  // A manager and a slave with a mapped TPDO, the slave selected, in the main window at its
  // first-start size: in English and in the test language whose texts are a third longer, at
  // the display's scale and at twice it. The whole page is walked through.
  ASSERT_NO_FATAL_FAILURE(AddManagerAndMappedSlave());
  const std::string longTable = myFolder + "/Long.loc";
  ASSERT_TRUE(WriteLongTextTable(std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc", longTable));
  for (bool longTexts : {false, true}) {
    if (longTexts) {
      ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(longTable.c_str()));
    }
    for (double scale : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << (longTexts ? "texts a third longer" : "English") << ", " << scale << "x");
      GOW_Form* grid = ShowAtFirstStart(scale);
      NetworkTab& tab = View().myNetworkTab;
      ASSERT_NE(grid, nullptr);
      ASSERT_GE(grid->GroupCount(), 5);
      EXPECT_FALSE(grid->myHBarShown) << "the grid needs " << grid->NeededWidth() << " of " << grid->myViewportWidth;
      const int checked = wholetexts::ExpectFormTextsWhole(grid);
      EXPECT_GT(checked, 40);
      // The catalog stays readable; the diagram keeps its useful width where the page leaves
      // room for it, and its least where the page's texts take that room.
      EXPECT_GE(tab.mySplitter1->myLeft, PLT_Scaled(100));
      EXPECT_GE(tab.mySplitter2->myLeft - tab.mySplitter1->myRight, PLT_Scaled(longTexts ? 30 : 150));
    }
  }
  View().DestroyContents();
  PLT_SetTestDisplayScale(0);
}

TEST_F(NetworkTabPageTest, ALanguageChangeGivesTheObjectDictionaryTabItsTextsInPlace) {
  // The object dictionary tab with node 5 chosen in its tree: after the change the tree and
  // the page are in the new language and node 5 is still chosen.
  ASSERT_NE(Add({.productCode = 0x300}, 5), nullptr);
  View().myTabControl->myRequestedPage = MainViewTabObjectDictionary;
  Tick();
  ASSERT_EQ(View().CurrentTab(), MainViewTabObjectDictionary);
  ObjectAccessPanel& panel = View().myObjectAccess.myPanel;
  ASSERT_NE(panel.Tree(), nullptr);
  ASSERT_TRUE(panel.Tree()->SelectByValue(5));
  Tick();
  const std::string table = myFolder + "/Long.loc";
  ASSERT_TRUE(WriteLongTextTable(std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc", table));
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  myApp->SetLanguage(kLongTextsLcid);
  EXPECT_EQ(std::u16string(View().myTabControl->PageTitle(MainViewTabObjectDictionary)),
            DYX_GetText("LOC_MAINVIEW_TAB_OBJECTDICT"));
  GOW_Tree* tree = panel.Tree();
  ASSERT_NE(tree, nullptr);
  ASSERT_GT(tree->Root()->myChildren.Count(), 0);
  EXPECT_EQ(std::u16string(tree->Root()->myChildren[0]->myText.Str()), DYX_GetText("LOC_OBJECTACCESS_OBJECT_DICTIONARY"));
  Tick();  // the tree publishes its selection at its tick
  ASSERT_EQ(panel.Tree(), tree);
  ASSERT_NE(tree->mySelected, nullptr);
  EXPECT_EQ(tree->mySelected->myValue, 5);
}
