// The tab control: the page switch one tick after a click with the owner's veto, the pages
// filling the display area, and Tab entering only the visible page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TabControl.h"
#include "platform/PLT_TabControl.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace {

struct Switches {
  bool allow = true;
  std::vector<std::pair<int, int>> asked;  // requested, current
};

bool AskSwitch(GOW_TabControl*, int requested, int current, void* data) {
  auto* s = static_cast<Switches*>(data);
  s->asked.emplace_back(requested, current);
  return s->allow;
}

}  // namespace

class TabControlTest : public GuiFixture {
 protected:
  // A tab control filling the dialog above a row of 40 pixels, three pages with an edit
  // each, and an edit after it.
  void Build() {
    myTabs = GOW_TabControl::Create(myDialog);
    ASSERT_NE(myTabs, nullptr);
    myTabs->myRightAnchor = GOW_Anchor{&myDialog->myWidth, 0};
    myTabs->myBottomAnchor = GOW_Anchor{&myDialog->myHeight, -40};
    const char16_t* titles[] = {u"Network", u"Node 3", u"Trace"};
    for (const char16_t* title : titles) {
      GOW_Container* page = GOW_Container::Create(myTabs, 0, 10, 10, 0);
      ASSERT_NE(page, nullptr);
      ASSERT_TRUE(myTabs->AddPage(title, page));
      myPageEdits.push_back(GOW_Edit::Create(GOW_STYLE_CLIENT_EDGE, GOW_EDIT_TEXT, page, 10, 10, 100, 0));
    }
    myAfter = GOW_Edit::Create(GOW_STYLE_CLIENT_EDGE | GOW_STYLE_NO_AUTO_ANCHORS, GOW_EDIT_TEXT, myDialog, 10, 0, 100, 0);
    myAfter->myTopAnchor = GOW_Anchor{&myDialog->myHeight, -30};
    myTabs->mySwitchCallback = AskSwitch;
    myTabs->mySwitchData = &mySwitches;
    Start();
    myDialog->Relayout();
  }
  void ClickTab(int index) {
    RECT r{};
    ASSERT_TRUE(SendMessage(myTabs->myWindow, TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r)));
    int x = (r.left + r.right) / 2;
    int y = (r.top + r.bottom) / 2;
    PLT_TestMouse(myTabs->myWindow, PLT_TEST_MOVE, x, y);
    PLT_TestMouse(myTabs->myWindow, PLT_TEST_LEFT_DOWN, x, y);
    PLT_TestMouse(myTabs->myWindow, PLT_TEST_LEFT_UP, x, y);
    Tick();
  }
  // Types the characters into whatever has the focus (digits only).
  void Type(const std::u16string& text) {
    for (char16_t c : text) {
      char16_t one[2] = {c, 0};
      PLT_TestKey(int(c), true, one);
      PLT_TestKey(int(c), false);
    }
    Tick();
  }
  int ControlSelection() { return int(SendMessage(myTabs->myWindow, TCM_GETCURSEL, 0, 0)); }
  void Key(int vk) {
    PLT_TestKey(vk, true);
    PLT_TestKey(vk, false);
    Tick();
  }

  GOW_TabControl* myTabs = nullptr;
  std::vector<GOW_Edit*> myPageEdits;
  GOW_Edit* myAfter = nullptr;
  Switches mySwitches;
};

TEST_F(TabControlTest, AClickSwitchesUnlessTheOwnerVetoes) {
  Build();
  ASSERT_EQ(myTabs->myCurrentPage, 0);
  EXPECT_TRUE(myTabs->Page(0)->myVisible);
  EXPECT_FALSE(myTabs->Page(1)->myVisible);
  struct Case {
    bool allow;
    int tab;
    int current;  // afterwards
  };
  const Case kCases[] = {{false, 1, 0}, {true, 2, 2}, {false, 0, 2}, {true, 0, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.tab);
    mySwitches.allow = c.allow;
    int before = myTabs->myCurrentPage;
    mySwitches.asked.clear();
    ClickTab(c.tab);
    Tick();
    Tick();
    ASSERT_EQ(mySwitches.asked.size(), 1u);  // one notice, even when the veto puts the tab back
    EXPECT_EQ(mySwitches.asked[0], std::make_pair(c.tab, before));
    EXPECT_EQ(myTabs->myCurrentPage, c.current);
    EXPECT_EQ(ControlSelection(), c.current);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(myTabs->Page(i)->myVisible, i == c.current) << i;
  }
  // A click on the tab that is current asks nothing.
  mySwitches.asked.clear();
  ClickTab(0);
  Tick();
  EXPECT_TRUE(mySwitches.asked.empty());
}

TEST_F(TabControlTest, PagesFillTheDisplayAreaAtAnySize) {
  Build();
  RECT area{0, 0, myTabs->myWidth, myTabs->myHeight};
  SendMessage(myTabs->myWindow, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  for (int i = 0; i < 3; ++i) {
    GOW_Component* page = myTabs->Page(i);
    EXPECT_EQ(page->myLeft, area.left);
    EXPECT_EQ(page->myTop, area.top);
    EXPECT_EQ(page->myRight, area.right);
    EXPECT_EQ(page->myBottom, area.bottom);
  }
  EXPECT_GT(area.top, 10);  // below the tabs
  // The tab control keeps its enabled state; the pages follow.
  myTabs->Enable(false);
  EXPECT_EQ(myTabs->myEnabled, 1);
  EXPECT_EQ(myPageEdits[1]->myEnabled, 0);
  myTabs->Enable(true);
}

TEST_F(TabControlTest, TabEntersOnlyTheVisiblePageAndLeavesPastTheControl) {
  Build();
  SetFocus(myPageEdits[0]->myWindow);
  Tick();
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), myAfter->myWindow);
  // Past the last component the walk starts over at the tab control: into the visible page.
  mySwitches.allow = true;
  ClickTab(1);
  Tick();
  EXPECT_EQ(GetFocus(), myAfter->myWindow);  // a click on a tab takes no focus
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), myPageEdits[1]->myWindow);
  Key(VK_TAB);
  EXPECT_EQ(GetFocus(), myAfter->myWindow);
}

TEST_F(TabControlTest, KeysTypedAfterATabSwitchNeverReachTheHiddenPage) {
  Build();
  // Page 2's only field is disabled: that page has no tab stop.
  myPageEdits[2]->Enable(false);
  struct Case {
    const char* name;
    bool allow;
    int tab;
    int focusedPage;  // whose field has the focus afterwards; -1 the tab control
  };
  const Case kCases[] = {
      {"the new page's first tab stop", true, 1, 1},
      {"a vetoed switch keeps the focus", false, 1, 0},
      {"a page without a tab stop: the tab control", true, 2, -1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    mySwitches.allow = true;
    ClickTab(0);
    Tick();
    ASSERT_EQ(myTabs->myCurrentPage, 0);
    for (GOW_Edit* edit : myPageEdits) edit->SetText(u"", true);
    SetFocus(myPageEdits[0]->myWindow);
    Tick();
    Type(u"31");
    mySwitches.allow = c.allow;
    ClickTab(c.tab);
    Tick();
    Type(u"9");
    HWND expected = c.focusedPage < 0 ? myTabs->myWindow : myPageEdits[size_t(c.focusedPage)]->myWindow;
    EXPECT_EQ(GetFocus(), expected);
    EXPECT_EQ(std::u16string(myPageEdits[0]->Text()), c.focusedPage == 0 ? u"319" : u"31");
    EXPECT_EQ(std::u16string(myPageEdits[1]->Text()), c.focusedPage == 1 ? u"9" : u"");
    EXPECT_EQ(std::u16string(myPageEdits[2]->Text()), u"");
  }
}

TEST_F(TabControlTest, APageDeletedByItsOwnerTakesItsTabAlong) {
  Build();
  delete myTabs->Page(1);
  EXPECT_EQ(myTabs->PageCount(), 2);
  EXPECT_EQ(SendMessage(myTabs->myWindow, TCM_GETITEMCOUNT, 0, 0), 2);
  ClickTab(1);
  Tick();
  EXPECT_EQ(myTabs->myCurrentPage, 1);
  EXPECT_TRUE(myTabs->Page(1)->myVisible);
}
