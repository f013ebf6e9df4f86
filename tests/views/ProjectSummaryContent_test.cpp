// The project summary's content: the nodes by group, the links read back from the PDOs, the
// node sections (guarding, manager settings, valid PDOs only) and the all-objects section on
// request, and the page written from it with every outside text escaped (golden file).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "LinkNetwork.h"
#include "app/PrintDocument.h"
#include "app/TEM_ProjectSummary.h"
#include "config/ConfigGroup.h"
#include "eds/DataTypeInfo.h"
#include "views/ProjectSummaryContent.h"

using linknet::LinkTest;

namespace {

class SummaryTest : public LinkTest {
 protected:
  // "label=value" of every row of the section with that title; empty when there is none.
  std::vector<std::string> Section(const std::string& title) {
    for (const PrintSection* section : myDocument.mySections) {
      if (DYX_ToUtf8(section->myTitle.Str()) != title) continue;
      std::vector<std::string> rows;
      for (const PrintRow* row : section->myRows)
        rows.push_back(DYX_ToUtf8(row->myLabel.Str()) + "=" + DYX_ToUtf8(row->myValue.Str()));
      return rows;
    }
    return {};
  }
  bool HasSection(const std::string& title) {
    for (const PrintSection* section : myDocument.mySections)
      if (DYX_ToUtf8(section->myTitle.Str()) == title) return true;
    return false;
  }
  static bool Contains(const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  }
  CanOpenDevice* CommNode(uint32_t id, bool manager) {
    CommEdsOptions options;
    options.manager = manager;
    options.productCode = manager ? 0x301 : 0x300;
    EdsFile* eds = Compile(CommEdsText(options), manager ? "comm_manager" : "comm_slave");
    return eds ? Add(eds, id) : nullptr;
  }
  void Fill(bool allObjects = false) { ASSERT_TRUE(FillProjectSummary(&myDocument, &myConfig, allObjects)); }

  PrintDocument myDocument;
};

TEST_F(SummaryTest, GroupsWithoutNodesAreRowsWithEmptyValues) {
  for (const char16_t* name : {u"Line 1", u"Line 2"}) {
    auto* group = new ConfigGroup();
    group->myName.Assign(name);
    ASSERT_TRUE(myConfig.myGroups.Append(group));
  }
  Fill();
  EXPECT_EQ(DYX_ToUtf8(myDocument.myApplicationName.Str()), "ZEK CANopen");
  EXPECT_EQ(Section("Network nodes"), (std::vector<std::string>{"Line 1=", "Line 2="}));
  EXPECT_TRUE(HasSection("PDO links"));
  EXPECT_TRUE(HasSection("COB-IDs in use"));
  EXPECT_EQ(myDocument.mySections.Count(), 3);
}

TEST_F(SummaryTest, OnlyValidPdosHaveSectionsWithTheirParameterAndMappingRows) {
  CanOpenDevice* node = CommNode(5, false);
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(node->SetValueU32(0x1800, 1, 0x80000185));    // TPDO 1 switched off
  ASSERT_TRUE(node->SetValueU32(0x1801, 1, 0x285));         // TPDO 2 on, event-driven
  ASSERT_TRUE(node->SetTypedValue(2, 254, DATATYPE_UNSIGNED8, 0x1801));
  ASSERT_TRUE(node->SetValueU32(0x1401, 1, 0x305));         // RPDO 2 on, one object mapped
  ASSERT_TRUE(node->SetValueU32(0x1601, 1, 0x20010010));
  ASSERT_TRUE(node->SetTypedValue(0, 1, DATATYPE_UNSIGNED8, 0x1601));
  ASSERT_TRUE(node->SetObjectName(0x2001, 0, u"Speed <set>"));
  Fill();
  EXPECT_FALSE(HasSection("Node 5: TPDO 1"));
  std::vector<std::string> tpdo = Section("Node 5: TPDO 2");
  ASSERT_FALSE(tpdo.empty());
  EXPECT_TRUE(Contains(tpdo, "Transmission type=Event driven (manufacturer)")) << testing::PrintToString(tpdo);
  EXPECT_EQ(Section("Node 5: RPDO 2"),
            (std::vector<std::string>{"COB-ID=0x305", "Transmission type=Event driven (device profile)",
                                      "Mapped object 1=Speed <set> (2001sub00)"}));
}

TEST_F(SummaryTest, AManagerListsTheGuardingOfItsSlavesAndItsSettings) {
  CanOpenDevice* manager = CommNode(1, true);
  CanOpenDevice* slave = CommNode(5, false);
  ASSERT_NE(manager, nullptr);
  ASSERT_NE(slave, nullptr);
  manager->myDeviceType = CanOpenDeviceManager;
  // Node 5: guard time 100 ms, life time factor 3, NMT slave.
  ASSERT_TRUE(manager->SetValueU32(0x1F81, 5, 0x00640301));
  Fill();
  std::vector<std::string> rows = Section("Parameters of node 1");
  EXPECT_TRUE(Contains(rows, "Guard time of node 5 (ms)=100")) << testing::PrintToString(rows);
  EXPECT_TRUE(Contains(rows, "Life time factor of node 5=3"));
  EXPECT_TRUE(Contains(rows, "Manager settings="));
  EXPECT_TRUE(Contains(rows, "Device is NMT master=Yes"));
  EXPECT_TRUE(Contains(rows, "Settings for node 5="));
  EXPECT_TRUE(Contains(rows, "Node is NMT slave=Yes"));
  EXPECT_TRUE(Contains(rows, "Node shall be booted=No"));
  // A manager whose description lacks the manager objects has no such rows.
  slave->myDeviceType = CanOpenDeviceManager;
  myDocument.mySections.DeleteAll();
  Fill();
  rows = Section("Parameters of node 5");
  EXPECT_FALSE(Contains(rows, "Manager settings="));
  EXPECT_FALSE(Contains(rows, "Settings for node 1="));
}

TEST_F(SummaryTest, LinksReadFromThePdosBecomeRowsAndSeveralObjectsJoin) {
  EdsFile* eds = Generator();
  ASSERT_NE(eds, nullptr);
  CanOpenDevice* sender = Add(eds, 5);
  CanOpenDevice* receiver = Add(eds, 7);
  // Two bytes of node 5 land in one word of node 7.
  ASSERT_TRUE(sender->SetValueU32(0x1800, 1, 0x185));
  ASSERT_TRUE(sender->SetValueU32(0x1A00, 1, 0x20000008));
  ASSERT_TRUE(sender->SetValueU32(0x1A00, 2, 0x20010008));
  ASSERT_TRUE(sender->SetTypedValue(0, 2, DATATYPE_UNSIGNED8, 0x1A00));
  ASSERT_TRUE(receiver->SetValueU32(0x1400, 1, 0x185));
  ASSERT_TRUE(receiver->SetValueU32(0x1600, 1, 0x20100010));
  ASSERT_TRUE(receiver->SetTypedValue(0, 1, DATATYPE_UNSIGNED8, 0x1600));
  Fill();
  EXPECT_EQ(Section("PDO links"),
            (std::vector<std::string>{"Node 5: Byte (2000sub00) / Node 5: Byte (2001sub00)=Node 7: Word (2010sub00)\n"}));
  std::vector<std::string> cobIds = Section("COB-IDs in use");
  EXPECT_TRUE(Contains(cobIds, "0x185=TPDO 1 of node 5")) << testing::PrintToString(cobIds);
}

TEST_F(SummaryTest, EveryObjectIsListedOnlyWhenTheSettingAsksForIt) {
  CanOpenDevice* node = CommNode(5, false);
  ASSERT_NE(node, nullptr);
  Fill(false);
  EXPECT_FALSE(HasSection("All objects of node 5"));
  myDocument.mySections.DeleteAll();
  Fill(true);
  std::vector<std::string> rows = Section("All objects of node 5");
  EXPECT_TRUE(Contains(rows, "1000: Device type=401")) << testing::PrintToString(rows);
  EXPECT_TRUE(Contains(rows, "1018: Identity="));
  EXPECT_TRUE(Contains(rows, "1018sub01: Vendor-ID=0x5A5A"));
}

// The page of a small project with markup in its names, against the golden file; with
// ZEK_UPDATE_GOLDEN set the file is written instead.
TEST_F(SummaryTest, ThePageMatchesTheGoldenFileWithEveryOutsideTextEscaped) {
  myConfig.myConfigName.Assign(u"Line <A> & \"B\"");
  CanOpenDevice* node = CommNode(5, false);
  ASSERT_NE(node, nullptr);
  node->myName.Assign(u"<script>x</script>");
  ASSERT_TRUE(node->SetObjectName(0x2000, 0, u"Tom & 'Jerry'"));
  Fill();
  std::tm when{};
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 16;
  when.tm_hour = 18;
  std::string page = myFolder + "/summary.html";
  ASSERT_TRUE(TEM_WriteSummaryPage(DYX_FromUtf8(page.c_str()).c_str(), &myDocument, when));
  std::ifstream in(page, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(bytes.size(), 2u);
  std::u16string wide;
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    wide.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  std::string text = DYX_ToUtf8(wide.c_str());
  EXPECT_EQ(text.find("<script>"), std::string::npos);
  EXPECT_NE(text.find("&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
  std::string golden = std::string(ZEK_SOURCE_DIR) + "/tests/views/fixtures/summary_golden.html";
  if (std::getenv("ZEK_UPDATE_GOLDEN")) {
    std::ofstream(golden, std::ios::binary) << text;
    GTEST_SKIP() << "golden file written: " << golden;
  }
  std::ifstream expected(golden, std::ios::binary);
  ASSERT_TRUE(expected) << golden;
  std::string want((std::istreambuf_iterator<char>(expected)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, want);
}

}  // namespace
