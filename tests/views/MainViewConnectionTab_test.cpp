// The connection tab inside the main view: shown, it holds the link list of the project and
// runs its pending work on the view's tick; left, it lets go of the list; the main view fills
// the project summary with the project's content.
#include <gtest/gtest.h>

#include "MainViewFixture.h"
#include "app/PrintDocument.h"
#include "gui/GOW_TabControl.h"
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

TEST_F(MainViewConnectionTab, TheSummaryIsFilledFromTheProject) {
  myApp->myProject.myConfigName.Assign(u"Packing line");
  PrintDocument document;
  ASSERT_TRUE(View().FillPrintDocument(&document));
  EXPECT_EQ(std::u16string(document.myHeading.Str()), u"Packing line");
  EXPECT_GE(document.mySections.Count(), 3);
}

}  // namespace
