// Texts of a language table reach the user unchanged: a table in UTF-8 without a byte-order
// mark (as the shipped English one is) with µ, ä and a CJK character shows them whole in the
// menu bar, a label of the device parameter page and the project summary.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/PrintDocument.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "gui/GOW_ComponentList.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "platform/PLT_Menu.h"
#include "tests/platform/MenuItemText.h"
#include "tests/views/DevicePageFixture.h"
#include "tests/views/MainViewFixture.h"
#include "views/NetworkTab.h"
#include "views/ProjectSummaryContent.h"

class LanguageTextsTest : public MainViewFixture {
 protected:
  void TearDown() override {
    MainViewFixture::TearDown();  // the project goes before its descriptions
    for (EdsFile* eds : myDescriptions) EdsFile::Delete(eds);
  }
  // A slave of the page fixture's description as node 5, selected and shown on the page.
  void ShowSlave() {
    std::string path = myFolder + "/slave.eds";
    std::ofstream(path) << PageEdsText({});
    EdsFile* eds = EdsCompileFile(DYX_FromUtf8(path.c_str()).c_str());
    ASSERT_NE(eds, nullptr);
    myDescriptions.push_back(eds);
    CanOpenConfig& project = myApp->myProject;
    auto* group = new ConfigGroup();
    group->myName.Assign(u"Line A");
    project.myGroups.Append(group);
    auto* device = new CanOpenDevice(&myApp->myConfigHost, eds, 5);
    device->myGroup = group;
    device->mySelectedFlag = true;
    project.InsertNodeSorted(device, 5);
    View().RefreshCurrentTab(true);
    View().myNetworkTab.myWindowOwner.mySelectionChangedFlag = true;
    Tick();
  }
  // The labels of the device page's rows.
  std::vector<std::u16string> PageLabels() {
    std::vector<std::u16string> labels;
    GOW_Form* grid = View().myNetworkTab.myGrid;
    for (int g = 0; grid && g < grid->GroupCount(); ++g) {
      auto* list = static_cast<GOW_ComponentList*>(grid->Group(g)->myList);
      if (list->myKind != GOW_KIND_COMPONENT_LIST) continue;
      for (GOW_ComponentListRow* row : list->myRows) {
        auto* name = static_cast<GOW_Label*>(row->myCells[0].myComponent);
        if (name && name->myKind == GOW_KIND_LABEL && name->myText.Str()) labels.push_back(name->myText.Str());
      }
    }
    return labels;
  }
  // Every label of the project summary's rows.
  std::vector<std::u16string> SummaryLabels() {
    PrintDocument document;
    EXPECT_TRUE(FillProjectSummary(&document, &myApp->myProject, false));
    std::vector<std::u16string> labels;
    for (const PrintSection* section : document.mySections)
      for (const PrintRow* row : section->myRows) labels.push_back(row->myLabel.Str());
    return labels;
  }

  std::vector<EdsFile*> myDescriptions;
};

TEST_F(LanguageTextsTest, TextsWithoutAByteOrderMarkReachMenusPageAndSummaryWhole) {
  ShowSlave();
  auto has = [](const std::vector<std::u16string>& texts, const std::u16string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  // The shipped table itself is UTF-8 without a mark.
  EXPECT_TRUE(has(SummaryLabels(), u"Inhibit time (100 \u00B5s)"));

  // A table of the user's language on top of it, written the same way.
  struct Case {
    const char* key;
    std::u16string text;
  };
  const Case kCases[] = {
      {"RIV_LOC_MENU_FILE", u"&Datei \u00E4 \u00B5 \u6587\u4EF6"},
      {"LOC_PARAMETER_SLAVE_GUARDTIME", u"W\u00E4chterzeit (\u00B5s) \u5B88\u536B"},
      {"LOC_PRINT_PARAM_INHIBIT_TIME", u"Sperrzeit (100 \u00B5s) \u00E4 \u6291\u5236"},
  };
  std::string bytes;
  for (const Case& c : kCases) bytes += std::string(c.key) + "\t" + DYX_ToUtf8(c.text.c_str()) + "\n";
  std::string path = myFolder + "/Deutsch.loc";
  std::ofstream(path, std::ios::binary) << bytes;
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(path.c_str()));
  RIV_LocString::RefreshAll();

  myApp->myMainWindow = myFrame;
  ASSERT_TRUE(myApp->BuildMenu());
  EXPECT_EQ(MenuItemText(GetMenu(myFrame), 0), kCases[0].text);
  View().RefreshCurrentTab(true);
  Tick();
  std::vector<std::u16string> labels = PageLabels();
  ASSERT_FALSE(labels.empty());
  EXPECT_TRUE(has(labels, kCases[1].text));
  EXPECT_TRUE(has(SummaryLabels(), kCases[2].text));
  ASSERT_TRUE(DYX_GlobalLocalization->UnloadTable(path.c_str()));
  RIV_LocString::RefreshAll();
}
