// The PDO part of the device parameter page: the chooser and its default, the valid box's
// two values, COB-IDs a TPDO may not take, the transmission types shown, mapping lines
// within 64 bits, and the lock boxes.
#include <gtest/gtest.h>

#include <string>

#include "config/CanOpenDeviceComm.h"
#include "core/DYX_Text.h"
#include "tests/views/DevicePageFixture.h"
#include "views/DeviceParameterPage.h"

namespace {

const PageRow* FindRow(const DeviceParameterPage& page, const char* key) {
  for (const PageRow& row : page.myRows)
    if (row.myLabelKey && std::string(row.myLabelKey) == key) return &row;
  return nullptr;
}

std::vector<const PageRow*> MappingRows(const DeviceParameterPage& page) {
  std::vector<const PageRow*> rows;
  for (const PageRow& row : page.myRows)
    if (row.myKind == PAGE_ROW_MAPPING) rows.push_back(&row);
  return rows;
}

}  // namespace

class PdoSectionTest : public testing::Test {
 protected:
  void SetUp() override {
    mySlaveEds = myNet.Compile({.productCode = 0x300});
    ASSERT_NE(mySlaveEds, nullptr);
    for (uint32_t id : {5u, 6u}) myNet.Add(mySlaveEds, id);
    Show(5);
  }
  CanOpenDevice* Node(uint32_t id) { return myNet.myConfig.GetNode(id); }
  void Show(uint32_t id) {
    myNet.Select({id});
    myPage.ReloadSelection();
  }
  void Choose(int comm) {
    ASSERT_TRUE(myPage.OnPdoChosen(comm));
    myPage.BuildDeviceParameterPage();
  }

  PageNetwork myNet;
  EdsFile* mySlaveEds = nullptr;
  DeviceParameterPage myPage{&myNet.myConfig, &myNet.myHost};
};

TEST_F(PdoSectionTest, ChooserListsReceiveThenTransmitAndPicksAValidOne) {
  std::vector<PdoChooserItem> items = PdoChooserItems(Node(5));
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[0].myKey, 0x1400);
  EXPECT_EQ(DYX_ToUtf8(items[0].myText.c_str()), "Receive PDO 1");
  EXPECT_EQ(items[4].myKey, 0x1800);
  EXPECT_EQ(DYX_ToUtf8(items[7].myText.c_str()), "Transmit PDO 4");
  EXPECT_EQ(myPage.myPdo.myChosenIndex, 0x1400);

  struct Case {
    int64_t remembered;
    std::vector<uint32_t> invalid;  // PDOs made invalid first
    int32_t expected;
  } cases[] = {{-1, {}, 0x1400},
               {0x185, {}, 0x1800},              // the remembered COB-ID wins
               {0x999, {0x1400}, 0x1401},        // none has it: the first valid one
               {-1, {0x1400, 0x1401, 0x1402}, 0x1403}};           // RPDO 4's read-only COB-ID stays valid
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    PageNetwork net;
    CanOpenDevice* device = net.Add(net.Compile({.productCode = 0x300}), 5);
    for (uint32_t comm : c.invalid) device->SetValueU32(comm, 1, device->GetValueU32(comm, 1) | kCobIdInvalidBit);
    EXPECT_EQ(DefaultChosenPdo(device, c.remembered), c.expected);
  }
}

TEST_F(PdoSectionTest, TheNextNodeOpensOnThePdoWithTheSameIdentifierWhateverItsFlagBits) {
  // Node 5's TPDO 1 refuses remote requests (bit 30 set); node 6's RPDO 2 listens to it.
  ASSERT_TRUE(Node(5)->SetValueU32(0x1800, 1, 0x40000185));
  ASSERT_TRUE(Node(6)->SetValueU32(0x1401, 1, 0x185));
  Choose(0x1800);
  myPage.myPdo.myChosenIndex = -1;  // another node is selected: the PDO is forgotten, its COB-ID kept
  Show(6);
  EXPECT_EQ(myPage.myPdo.myChosenIndex, 0x1401);
  // And back: the producer opens on its TPDO, whose entry has the flag the RPDO lacks.
  Choose(0x1401);
  myPage.myPdo.myChosenIndex = -1;
  Show(5);
  EXPECT_EQ(myPage.myPdo.myChosenIndex, 0x1800);
}

TEST_F(PdoSectionTest, ValidBoxWritesTheDefaultOrTheSettingsValue) {
  Choose(0x1800);
  ASSERT_NE(FindRow(myPage, "LOC_PARAMETER_PDO_RTR"), nullptr);  // TPDOs only
  ASSERT_TRUE(myPage.OnPdoValidToggled(0));
  EXPECT_EQ(Node(5)->GetValueU32(0x1800, 1), 0x80000185u);
  ASSERT_TRUE(myPage.OnPdoValidToggled(1));
  EXPECT_EQ(Node(5)->GetValueU32(0x1800, 1), 0x185u);

  // A default outside the predefined PDO identifiers gives the settings' value.
  PageNetwork net;
  net.Add(net.Compile({.productCode = 0x301, .tpdoDefaultCobId = 0x80000000}), 5);
  net.Select({5});
  DeviceParameterPage page(&net.myConfig, &net.myHost);
  page.SetDisabledCobIdValue(0x80000600);
  page.ReloadSelection();
  ASSERT_TRUE(page.OnPdoChosen(0x1800));
  page.BuildDeviceParameterPage();
  net.myConfig.GetNode(5)->SetValueU32(0x1800, 1, 0x190);
  ASSERT_TRUE(page.OnPdoValidToggled(0));
  EXPECT_EQ(net.myConfig.GetNode(5)->GetValueU32(0x1800, 1), 0x80000600u);
}

TEST_F(PdoSectionTest, ATpdoMayNotTakeAUsedCobIdAnRpdoMay) {
  Choose(0x1801);
  EXPECT_FALSE(myPage.OnPdoNumberEdited(&myPage.myPdo.myCobIdContext, u"0x186"));  // node 6's TPDO 1
  EXPECT_EQ(Node(5)->GetValueU32(0x1801, 1), 0x285u);
  EXPECT_TRUE(myPage.OnPdoNumberEdited(&myPage.myPdo.myCobIdContext, u"0x1A5"));
  EXPECT_EQ(Node(5)->GetValueU32(0x1801, 1), 0x1A5u);
  Choose(0x1400);
  EXPECT_TRUE(myPage.OnPdoNumberEdited(&myPage.myPdo.myCobIdContext, u"0x186"));
  EXPECT_EQ(Node(5)->GetValueU32(0x1400, 1), 0x186u);
}

TEST_F(PdoSectionTest, TransmissionTypesShowTheirItem) {
  struct Case {
    bool transmit;
    uint32_t type;
    int shown;
  } cases[] = {{false, 252, 1}, {false, 245, 241}, {false, 0, 1},    {false, 254, 254},
               {true, 0, 0},    {true, 17, 1},     {true, 252, 252}, {true, 251, 241}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + (c.transmit ? 1000 : 0));
    EXPECT_EQ(ShownTransmissionType(c.transmit, c.type), c.shown);
  }
  // A cyclic TPDO shows its number of SYNCs; the event timer waits for an event-driven type.
  Node(5)->SetTypedValue(2, 17, 5, 0x1800);
  Choose(0x1800);
  EXPECT_EQ(myPage.myPdo.myTransmissionKey, 1);
  EXPECT_EQ(DYX_ToUtf8(myPage.myPdo.mySyncsText), "17");
  EXPECT_TRUE(FindRow(myPage, "LOC_PARAMETER_PDO_NO_OF_SYNCS")->myEnabled);
  EXPECT_FALSE(FindRow(myPage, "LOC_PARAMETER_PDO_EVENT_TIMER")->myEnabled);
  ASSERT_TRUE(myPage.OnPdoTransmissionTypeChosen(254));
  EXPECT_EQ(Node(5)->GetValueU32(0x1800, 2), 254u);
}

TEST_F(PdoSectionTest, ReadOnlyTransmissionTypeInOneSelectedDeviceDisablesTheCombo) {
  myNet.Add(myNet.Compile({.productCode = 0x302, .readOnlyTransmission = true}), 8);
  myNet.Select({5, 8});
  myPage.ReloadSelection();
  EXPECT_EQ(FindRow(myPage, "LOC_PARAMETER_PDO_CHOOSER"), nullptr);
  myPage.myRows.clear();
  myPage.BuildPdoSection();
  const PageRow* type = FindRow(myPage, "LOC_PARAMETER_PDO_TRANSMISSION_TYPE");
  ASSERT_NE(type, nullptr);
  EXPECT_FALSE(type->myEnabled);
}

TEST_F(PdoSectionTest, MappingLinesStopAtSixtyFourBits) {
  Choose(0x1400);
  ASSERT_EQ(MappingRows(myPage).size(), 1u);  // one line to add the first entry
  EXPECT_EQ(MappingRows(myPage)[0]->myItems[0].myKey, 0);
  PdoMappingLine* line = &myPage.myPdo.myLines[0];
  ASSERT_TRUE(myPage.OnPdoMappingEntryChosen(line, 0x20020020));
  myPage.BuildDeviceParameterPage();
  ASSERT_TRUE(myPage.OnPdoMappingEntryChosen(&myPage.myPdo.myLines[1], 0x20020020));
  myPage.BuildDeviceParameterPage();
  std::vector<const PageRow*> rows = MappingRows(myPage);
  ASSERT_EQ(rows.size(), 2u);  // 64 bits: no further line
  EXPECT_EQ(DYX_ToUtf8(rows[1]->myLabel.c_str()), "32");
  EXPECT_EQ(Node(5)->GetValueU32(0x1600, 0), 2u);
  // An entry that would pass 64 bits is refused.
  Node(5)->SetValueU32(0x1600, 2, 0x20000008);
  myPage.BuildDeviceParameterPage();
  ASSERT_EQ(MappingRows(myPage).size(), 3u);
  EXPECT_FALSE(myPage.OnPdoMappingEntryChosen(&myPage.myPdo.myLines[2], 0x20020020));  // 72 bits
  EXPECT_TRUE(myPage.OnPdoMappingEntryChosen(&myPage.myPdo.myLines[2], 0x20010010));   // 56 bits
  // Up, down and remove act on the line's entry.
  myPage.BuildDeviceParameterPage();
  ASSERT_TRUE(myPage.OnPdoMappingButton(&myPage.myPdo.myLines[0], 1));
  EXPECT_EQ(Node(5)->GetValueU32(0x1600, 1), 0x20000008u);
  ASSERT_TRUE(myPage.OnPdoMappingButton(&myPage.myPdo.myLines[2], 2));
  EXPECT_EQ(Node(5)->GetValueU32(0x1600, 0), 2u);
}

TEST_F(PdoSectionTest, LockBoxesLockTheirObjects) {
  Choose(0x1400);
  ASSERT_TRUE(myPage.OnPdoCobIdLockToggled(1));
  ASSERT_TRUE(myPage.OnPdoMappingLockToggled(1));
  EXPECT_NE(Node(5)->myLockedObjects.FindSorted(0x1400), nullptr);
  EXPECT_NE(Node(5)->myLockedObjects.FindSorted(0x1600), nullptr);
  myPage.BuildDeviceParameterPage();
  EXPECT_EQ(myPage.myPdo.myCobIdLock, 1);
  EXPECT_FALSE(FindRow(myPage, "LOC_PARAMETER_PDO_VALID")->myEnabled);
  EXPECT_FALSE(FindRow(myPage, "LOC_PARAMETER_PDO_COBID")->myEnabled);
  EXPECT_FALSE(MappingRows(myPage)[0]->myEnabled);
  ASSERT_TRUE(myPage.OnPdoCobIdLockToggled(0));
  EXPECT_EQ(Node(5)->myLockedObjects.FindSorted(0x1400), nullptr);
  // A read-only COB-ID is shown locked and cannot be unlocked.
  Choose(0x1403);
  EXPECT_EQ(myPage.myPdo.myCobIdLock, 1);
  EXPECT_FALSE(FindRow(myPage, "LOC_PARAMETER_PDO_LOCK_COBID")->myEnabled);
}
