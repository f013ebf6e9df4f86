// The main view: its tabs with the network tab built first, the info log filled from other
// threads at the next tick, a tab whose content cannot be built keeping the current tab, and
// the layout that holds through resizing and is kept for the next start.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "core/DYX_Localization.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Splitter.h"
#include "gui/GOW_TabControl.h"
#include "gui/GOW_Tree.h"
#include "platform/PLT_Scale.h"
#include "tests/views/MainViewFixture.h"

namespace {

// A tab whose content fails to build, or builds a component and counts its calls.
class CountingTab : public MainViewTab {
 public:
  bool Create(GOW_Container* page) override {
    ++myCreates;
    if (myFails) {
      // A half-built page: the main view empties it again.
      GOW_Container::Create(page, 0, 10, 10, 0);
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    return GOW_Container::Create(page, 0, 10, 10, 0) != nullptr;
  }
  void Release() override { ++myReleases; }
  void Refresh(bool full) override { myRefreshes += full ? 10 : 1; }
  void Update() override { ++myUpdates; }
  bool myFails = false;
  int myCreates = 0, myReleases = 0, myRefreshes = 0, myUpdates = 0;
};

std::u16string Text(const char* key) { return DYX_GetText(key); }

}  // namespace

class MainViewTest : public MainViewFixture {
 protected:
  // The user clicks a tab: the control asks the view at the next tick.
  void RequestTab(int index) {
    View().myTabControl->myRequestedPage = index;
    Tick();
  }
};

TEST_F(MainViewTest, OpensWithThreeTabsAndTheNetworkTabBuilt) {
  GOW_TabControl* tabs = View().myTabControl;
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->PageCount(), 3);
  EXPECT_EQ(std::u16string(tabs->myPages[0]->myTitle.Text()), Text("LOC_MAINVIEW_TAB_NETWORK"));
  EXPECT_EQ(std::u16string(tabs->myPages[1]->myTitle.Text()), Text("LOC_MAINVIEW_TAB_CONNECTION"));
  EXPECT_EQ(std::u16string(tabs->myPages[2]->myTitle.Text()), Text("LOC_MAINVIEW_TAB_OBJECTDICT"));
  EXPECT_EQ(tabs->Page(1)->myTipId, 4000u);
  EXPECT_EQ(tabs->Page(2)->myTipId, 5000u);
  EXPECT_EQ(View().CurrentTab(), MainViewTabNetwork);
  EXPECT_NE(View().myNetworkTab.myGrid, nullptr);
  EXPECT_NE(View().myNetworkTab.myNetworkWindow, nullptr);
}

TEST_F(MainViewTest, LinesFromOtherThreadsShowAtTheNextTickInOrderAndCut) {
  std::u16string longLine(600, u'y');
  std::thread worker([&] {
    myApp->Log(u"%ls %d", u"first", 1);
    myApp->AddLogMessage(longLine.c_str());
    myApp->AddLogMessage(u"100% %s");  // a text is never a format
  });
  worker.join();
  EXPECT_EQ(LogRows(), 0);
  myApp->Log(u"%ls", u"now");  // the GUI thread's line goes in at once
  ASSERT_EQ(LogRows(), 1);
  Tick();
  ASSERT_EQ(LogRows(), 4);
  EXPECT_EQ(LogLine(0), u"now");
  EXPECT_EQ(LogLine(1), u"first 1");
  EXPECT_EQ(LogLine(2), std::u16string(511, u'y'));
  EXPECT_EQ(LogLine(3), u"100% %s");
  Tick();
  EXPECT_EQ(LogRows(), 4);
}

TEST_F(MainViewTest, ATabThatCannotBeBuiltKeepsTheCurrentTabAndLogsWhy) {
  CountingTab failing;
  failing.myFails = true;
  View().myTabs[MainViewTabConnection] = &failing;
  RequestTab(MainViewTabConnection);
  EXPECT_EQ(failing.myCreates, 1);
  EXPECT_EQ(View().CurrentTab(), MainViewTabNetwork);
  EXPECT_EQ(View().myTabControl->myCurrentPage, MainViewTabNetwork);
  EXPECT_NE(View().myNetworkTab.myGrid, nullptr);  // still built
  auto* page = static_cast<GOW_Container*>(View().myTabControl->Page(MainViewTabConnection));
  EXPECT_EQ(page->myChildren.Count(), 0);
  ASSERT_EQ(LogRows(), 1);
  std::u16string reason = myApp->GetErrorText(RIV_LOC_ERR_OUT_OF_MEMORY, nullptr);
  ASSERT_FALSE(reason.empty());
  std::u16string expected = Text("LOC_MAINVIEW_TAB_CAN_NOT_CHANGE");
  expected.replace(expected.find(u"%1"), 2, reason);
  EXPECT_EQ(LogLine(0), expected);
  View().myTabs[MainViewTabConnection] = &View().myConnectionTab;
}

TEST_F(MainViewTest, ASwitchReleasesTheOldTabAndRoutesWorkToTheNewOne) {
  CountingTab counting;
  View().myTabs[MainViewTabObjectDictionary] = &counting;
  auto* networkPage = static_cast<GOW_Container*>(View().myTabControl->Page(MainViewTabNetwork));
  EXPECT_GT(networkPage->myChildren.Count(), 0);
  RequestTab(MainViewTabObjectDictionary);
  EXPECT_EQ(View().CurrentTab(), MainViewTabObjectDictionary);
  EXPECT_EQ(View().myNetworkTab.myGrid, nullptr);
  EXPECT_EQ(networkPage->myChildren.Count(), 0);
  int updates = counting.myUpdates;
  Tick();
  EXPECT_EQ(counting.myUpdates, updates + 1);
  myApp->OnConfigChanged(true);
  myApp->RefreshCurrentTab(false);
  EXPECT_EQ(counting.myRefreshes, 11);
  RequestTab(MainViewTabNetwork);
  EXPECT_EQ(counting.myReleases, 1);
  EXPECT_NE(View().myNetworkTab.myGrid, nullptr);
  View().myTabs[MainViewTabObjectDictionary] = &View().myObjectAccess;
}

TEST_F(MainViewTest, TheObjectDictionaryTabHoldsTheObjectAccessPanelWhileShown) {
  RequestTab(MainViewTabObjectDictionary);
  ASSERT_EQ(View().CurrentTab(), MainViewTabObjectDictionary);
  ASSERT_NE(View().myObjectAccess.myPanel.Tree(), nullptr);
  Tick();
  RequestTab(MainViewTabNetwork);
  EXPECT_EQ(View().CurrentTab(), MainViewTabNetwork);
  EXPECT_EQ(View().myObjectAccess.myPanel.Tree(), nullptr);
}

TEST_F(MainViewTest, TheLayoutHoldsThroughResizingAndIsKeptWhenClosed) {
  GOW_Core* area = View().myContentParent;
  NetworkTab& tab = View().myNetworkTab;
  auto bottomDistance = [&] { return area->myHeight - View().myInfoSplitter->myTop; };
  auto gridWidth = [&] { return tab.myTabPage->myWidth - tab.mySplitter2->myLeft; };
  EXPECT_EQ(bottomDistance(), 110);
  EXPECT_EQ(View().myLogWindow->myTop, View().myInfoSplitter->myBottom);
  EXPECT_EQ(View().myTabControl->myBottom, View().myInfoSplitter->myTop);
  EXPECT_EQ(tab.mySplitter1->myLeft, 200);
  EXPECT_EQ(gridWidth(), 390);
  ResizeFrame(1100, 800);
  EXPECT_EQ(bottomDistance(), 110);
  EXPECT_EQ(gridWidth(), 390);
  EXPECT_EQ(tab.mySplitter1->myLeft, 200);
  EXPECT_EQ(tab.myGrid->myLeft, tab.mySplitter2->myRight);
  EXPECT_EQ(tab.myGrid->myRight, tab.myTabPage->myWidth);

  // A narrow window: the side panes keep 20 pixels, the diagram 30.
  ResizeFrame(300, 800);
  EXPECT_GE(tab.mySplitter1->myLeft, 20);
  EXPECT_GE(tab.mySplitter2->myLeft - tab.mySplitter1->myRight, 30);
  EXPECT_LE(tab.mySplitter2->myRight, tab.myTabPage->myWidth - 20);
  ResizeFrame(1100, 800);

  View().DestroyContents();
  EXPECT_EQ(View().myInfoSplitterPos, 110);
  EXPECT_EQ(View().myLogWindow, nullptr);
}

TEST_F(MainViewTest, TheLayoutComesBackFromTheSettingsFile) {
  ASSERT_TRUE(myApp->RegisterTypes());
  View().myInfoSplitterPos = 150;
  View().myNetworkTab.myMainTabSplitter1Pos = 250;
  View().myNetworkTab.myMainTabSplitter2Pos = 180;
  View().myConnectionTab.myLinkCobIdsFlag = true;
  View().myObjectAccess.myPanel.mySplitterPos = 321;
  ASSERT_TRUE(myApp->SaveSettings());
  View().myInfoSplitterPos = 110;
  View().myNetworkTab.myMainTabSplitter1Pos = 200;
  View().myNetworkTab.myMainTabSplitter2Pos = 200;
  View().myConnectionTab.myLinkCobIdsFlag = false;
  View().myObjectAccess.myPanel.mySplitterPos = 200;
  ASSERT_TRUE(myApp->LoadSettings());
  EXPECT_EQ(View().myInfoSplitterPos, 150);
  EXPECT_EQ(View().myNetworkTab.myMainTabSplitter1Pos, 250);
  EXPECT_EQ(View().myNetworkTab.myMainTabSplitter2Pos, 180);
  EXPECT_TRUE(View().myConnectionTab.myLinkCobIdsFlag);
  EXPECT_EQ(View().myObjectAccess.myPanel.mySplitterPos, 321);
}

TEST_F(MainViewTest, OnADisplayOfTwiceTheScaleThePanesKeepTheirLookAndTheLayoutIsKeptLogical) {
  // A display that draws every text twice as large (192 dpi): the panes are twice as wide
  // in its pixels, and what is kept for the next start is the same as at 96 dpi.
  View().DestroyContents();
  RIV_View::DestroyDialog(&View());
  PLT_SetTestDisplayScale(2.0);
  ResizeFrame(2000, 1000);
  ASSERT_TRUE(RIV_View::CreateDialog(&View(), myFrame));
  PumpMessages();
  GOW_Core* area = View().myContentParent;
  NetworkTab& tab = View().myNetworkTab;
  ASSERT_NE(tab.mySplitter1, nullptr);
  EXPECT_EQ(area->myHeight - View().myInfoSplitter->myTop, 220);
  EXPECT_EQ(View().myInfoSplitter->myHeight, 8);
  EXPECT_EQ(tab.mySplitter1->myLeft, 400);
  EXPECT_EQ(tab.mySplitter1->myWidth, 8);
  EXPECT_EQ(tab.myTabPage->myWidth - tab.mySplitter2->myLeft, 780);
  RequestTab(MainViewTabObjectDictionary);
  ASSERT_EQ(View().CurrentTab(), MainViewTabObjectDictionary);
  ASSERT_NE(View().myObjectAccess.myPanel.Tree(), nullptr);
  EXPECT_EQ(View().myObjectAccess.myPanel.Tree()->myWidth, 600);
  RequestTab(MainViewTabNetwork);

  View().DestroyContents();
  PLT_SetTestDisplayScale(0);
  EXPECT_EQ(View().myInfoSplitterPos, 110);
  EXPECT_EQ(tab.myMainTabSplitter1Pos, 200);
  EXPECT_EQ(tab.myMainTabSplitter2Pos, 390);
  EXPECT_EQ(View().myObjectAccess.myPanel.mySplitterPos, 300);
}

TEST_F(MainViewTest, SavedPaneSizesPlacedIntoASmallerWindowLeaveTheDiagramAndTheTabsTheirUsefulSize) {
  // Widths saved in a wide window come back in a narrower one or at twice the scale: the
  // side panes give way in proportion, the diagram keeps 150 logical pixels.
  struct Case {
    double scale;
    int frameWidth, frameHeight;
    int catalog, grid, log;  // saved, logical
  };
  const Case cases[] = {{2.0, 1200, 800, 250, 400, 110}, {1.0, 700, 500, 250, 400, 300}, {2.0, 900, 800, 20, 600, 250}};
  NetworkTab& tab = View().myNetworkTab;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << "x in " << c.frameWidth);
    View().DestroyContents();
    RIV_View::DestroyDialog(&View());
    PLT_SetTestDisplayScale(c.scale);
    tab.myMainTabSplitter1Pos = c.catalog;
    tab.myMainTabSplitter2Pos = c.grid;
    View().myInfoSplitterPos = c.log;
    ResizeFrame(c.frameWidth, c.frameHeight);
    ASSERT_TRUE(RIV_View::CreateDialog(&View(), myFrame));
    PumpMessages();
    const int catalog = tab.mySplitter1->myLeft;
    const int diagram = tab.mySplitter2->myLeft - tab.mySplitter1->myRight;
    const int grid = tab.myTabPage->myWidth - tab.mySplitter2->myRight;
    EXPECT_GE(diagram, PLT_Scaled(150));
    EXPECT_GE(catalog, PLT_Scaled(20));
    EXPECT_GE(grid, PLT_Scaled(20));
    EXPECT_LE(catalog, PLT_Scaled(c.catalog));
    EXPECT_LE(grid, PLT_Scaled(c.grid));
    // The tabs above the info log likewise keep 200.
    EXPECT_GE(View().myInfoSplitter->myTop, PLT_Scaled(200));
  }
  View().DestroyContents();
  PLT_SetTestDisplayScale(0);
}
