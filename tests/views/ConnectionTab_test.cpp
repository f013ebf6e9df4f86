// The connection tab's controller: rows read back from the project's PDOs (visible and
// hidden by selection, dummies left out, multi-object rows read-only, lock bits), one
// generator run per finished edit with its write-back and one snapshot, the rebuild the
// write-back causes skipped once, the failure path, and what a choice does to the row.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "LinkNetwork.h"
#include "config/PdoCapability.h"
#include "config/PdoLinkList.h"
#include "config/ParameterValue.h"
#include "eds/DataTypeInfo.h"
#include "views/ConnectionTab.h"

using linknet::LinkTest;

namespace {

class ConnectionTabTest : public LinkTest {
 protected:
  // Nodes 5, 7 and 9 of the plain generator fixture.
  void ThreeNodes() {
    EdsFile* eds = Generator();
    ASSERT_NE(eds, nullptr);
    for (uint32_t id : {5u, 7u, 9u}) ASSERT_NE(Add(eds, id), nullptr);
    Attach();
  }
  int32_t Rows() { return myTab.myLinks.myVisibleRows.Count(); }
  const PdoLink& RowAt(int32_t row) { return myTab.myLinks.myVisibleRows[row]; }
};

TEST_F(ConnectionTabTest, AFinishedLinkRunsTheGeneratorOnceWritesThePdosAndPushesOneSnapshot) {
  ThreeNodes();
  ASSERT_EQ(Rows(), 1);  // the blank row alone
  int32_t row = 0;
  Choose(row, kColSourceNode, 5);
  Choose(row, kColSourceObject, 0x2010);
  Choose(row, kColDestinationNode, 7);
  myTab.ProcessPendingChanges();
  uint32_t runsBefore = myTab.myGeneratorRuns;
  int snapshotsBefore = myHost.mySnapshots;
  Choose(row, kColDestinationObject, 0x2011);
  EXPECT_EQ(myTab.myGeneratorRuns, runsBefore) << "the choice only marks the tab dirty";
  myTab.ProcessPendingChanges();
  EXPECT_EQ(myTab.myGeneratorRuns, runsBefore + 1);
  EXPECT_EQ(myHost.mySnapshots, snapshotsBefore + 1);
  myTab.ProcessPendingChanges();
  EXPECT_EQ(myTab.myGeneratorRuns, runsBefore + 1) << "nothing changed since";

  // The sender's TPDO and the receiver's RPDO carry the word.
  CanOpenDevice* sender = myConfig.GetNode(5);
  CanOpenDevice* receiver = myConfig.GetNode(7);
  EXPECT_EQ(sender->GetValueU32(0x1A00, 0), 1u);
  EXPECT_EQ(sender->GetValueU32(0x1A00, 1), 0x20100010u);
  EXPECT_EQ(receiver->GetValueU32(0x1600, 1), 0x20110010u);
  EXPECT_EQ(receiver->GetValueU32(0x1400, 1) & 0x7FF, sender->GetValueU32(0x1800, 1) & 0x7FF);
  // The write-back's refresh did not read the rows back: the COB-ID still shows as generated.
  EXPECT_TRUE(RowAt(0).HasGeneratedCobId());
  EXPECT_EQ(myTab.myGenerating, 0);
  EXPECT_FALSE(myConfig.myPdoMappingChangeInProgressFlag);
  // The next change from elsewhere reads them back.
  ASSERT_TRUE(myTab.Rebuild());
  ASSERT_EQ(Rows(), 2);
  EXPECT_FALSE(RowAt(0).HasGeneratedCobId());
  EXPECT_EQ(RowAt(0).TpdoNumber(), 0u);
  EXPECT_EQ(RowAt(0).RpdoNumber(), 0u);
  EXPECT_TRUE(RowAt(1).IsBlank());
}

TEST_F(ConnectionTabTest, RowsAreVisibleOnlyBetweenSelectedNodesAndHiddenOtherwise) {
  ThreeNodes();
  Link(5, 0x2010, 7, 0x2010);
  Link(5, 0x2000, 9, 0x2000);
  struct Case {
    std::vector<uint32_t> selected;
    int32_t visible;   // blank row excluded
    int32_t hidden;
  };
  const Case cases[] = {
      {{5, 7}, 1, 1},
      {{5}, 2, 0},      // fewer than two selected: every node takes part
      {{}, 2, 0},
      {{7, 9}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.selected));
    for (CanOpenDevice* device : myConfig.myNodes) device->mySelectedFlag = false;
    for (uint32_t id : c.selected) myConfig.GetNode(id)->mySelectedFlag = true;
    ASSERT_TRUE(myTab.Rebuild());
    EXPECT_EQ(Rows() - 1, c.visible);
    EXPECT_EQ(myTab.myLinks.myHiddenRows.Count(), c.hidden);
  }
}

TEST_F(ConnectionTabTest, APdoWhoseReceiverMapsOnlyADummyGivesNoRow) {
  ThreeNodes();
  CanOpenDevice* sender = myConfig.GetNode(5);
  CanOpenDevice* receiver = myConfig.GetNode(7);
  // TPDO 1 of node 5 sends 0x2000 (8 bits); RPDO 1 of node 7 takes it into a dummy u8.
  ASSERT_TRUE(sender->SetValueU32(0x1A00, 1, 0x20000008));
  ASSERT_TRUE(sender->SetTypedValue(0, 1, DATATYPE_UNSIGNED8, 0x1A00));
  ASSERT_TRUE(sender->SetValueU32(0x1800, 1, 0x185));
  ASSERT_TRUE(receiver->SetValueU32(0x1400, 1, 0x185));
  ASSERT_TRUE(receiver->SetValueU32(0x1600, 1, 0x00050008));
  ASSERT_TRUE(receiver->SetTypedValue(0, 1, DATATYPE_UNSIGNED8, 0x1600));
  ASSERT_TRUE(myTab.Rebuild());
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(myTab.myLinks.myHiddenRows.Count(), 0);
}

TEST_F(ConnectionTabTest, AMultiObjectRowOffersOnlyItsTransmissionType) {
  ThreeNodes();
  CanOpenDevice* sender = myConfig.GetNode(5);
  CanOpenDevice* receiver = myConfig.GetNode(7);
  // Two bytes sent, one word received: one multi-object row.
  ASSERT_TRUE(sender->SetValueU32(0x1A00, 1, 0x20000008));
  ASSERT_TRUE(sender->SetValueU32(0x1A00, 2, 0x20010008));
  ASSERT_TRUE(sender->SetTypedValue(0, 2, DATATYPE_UNSIGNED8, 0x1A00));
  ASSERT_TRUE(sender->SetValueU32(0x1800, 1, 0x185));
  ASSERT_TRUE(receiver->SetValueU32(0x1400, 1, 0x185));
  ASSERT_TRUE(receiver->SetValueU32(0x1600, 1, 0x20100010));
  ASSERT_TRUE(receiver->SetTypedValue(0, 1, DATATYPE_UNSIGNED8, 0x1600));
  ASSERT_TRUE(myTab.Rebuild());
  ASSERT_EQ(Rows(), 2);
  EXPECT_TRUE(RowAt(0).IsMultiObject());
  for (int32_t column : {kColSourceNode, kColSourceObject, kColDestinationNode, kColDestinationObject}) {
    SCOPED_TRACE(column);
    EXPECT_FALSE(myTab.myEdits.CanChoose(0, column));
  }
  EXPECT_TRUE(myTab.myEdits.CanChoose(0, kColTransmissionType));
  EXPECT_NE(Cell(0, kColSourceObject).find(" / "), std::string::npos) << Cell(0, kColSourceObject);
  EXPECT_NE(Cell(0, kColSourceObject, true).find("\n"), std::string::npos);
}

TEST_F(ConnectionTabTest, LockedPdosReadBackAsLockBits) {
  ThreeNodes();
  Link(5, 0x2010, 7, 0x2010);
  CanOpenDevice* sender = myConfig.GetNode(5);
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(sender, 0x1800, true));
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(sender, 0x1A00, true));
  ASSERT_TRUE(myTab.Rebuild());
  ASSERT_EQ(Rows(), 2);
  EXPECT_TRUE(RowAt(0).IsTpdoLocked());
  EXPECT_FALSE(RowAt(0).IsRpdoLocked());
  // A locked sending side cannot be chosen again; the receiving side can.
  EXPECT_FALSE(myTab.myEdits.CanChoose(0, kColSourceObject));
  EXPECT_TRUE(myTab.myEdits.CanChoose(0, kColDestinationObject));
}

TEST_F(ConnectionTabTest, AFailedRunLogsAndReadsTheRowsBackFromTheProject) {
  ThreeNodes();
  Link(5, 0x2010, 7, 0x2010);
  ASSERT_TRUE(myTab.Rebuild());
  uint32_t typeBefore = RowAt(0).myTransmissionType;
  uint32_t mappingBefore = myConfig.GetNode(5)->GetValueU32(0x1A00, 1);
  // An edit, then a run that cannot be carried through: a node's PDO facts are gone.
  myTab.myLinks.myVisibleRows[0].myTransmissionType = uint8_t(typeBefore == 254 ? 255 : 254);
  myTab.myLinks.NodeInfoOfSlot(Slot(7))->myMappableObjects = nullptr;
  myTab.MarkDirty();
  int snapshots = myHost.mySnapshots;
  myTab.ProcessPendingChanges();
  ASSERT_EQ(myHost.myLog.size(), 1u);
  EXPECT_NE(myHost.myLog[0].find("could not be generated"), std::string::npos) << myHost.myLog[0];
  EXPECT_EQ(myHost.mySnapshots, snapshots);
  EXPECT_EQ(myConfig.GetNode(5)->GetValueU32(0x1A00, 1), mappingBefore);
  // The rows again show what the project holds.
  ASSERT_EQ(Rows(), 2);
  EXPECT_EQ(RowAt(0).myTransmissionType, typeBefore);
  EXPECT_NE(myTab.myLinks.NodeInfoOfSlot(Slot(7))->myMappableObjects, nullptr);
  EXPECT_FALSE(myConfig.myPdoMappingChangeInProgressFlag);
}

TEST_F(ConnectionTabTest, ADestinationOfTheSameSizeKeepsTheCobIdAndADifferentSizeClearsIt) {
  ThreeNodes();
  Link(5, 0x2010, 7, 0x2010);
  ASSERT_TRUE(myTab.Rebuild());
  uint32_t cobId = RowAt(0).myCobId;
  ASSERT_NE(cobId, 0u);
  Choose(0, kColDestinationObject, 0x2012);  // another word
  EXPECT_EQ(RowAt(0).myCobId, cobId);
  Choose(0, kColSourceObject, 0x2020);       // a long: the later columns go
  EXPECT_EQ(RowAt(0).myCobId, 0u);
  EXPECT_FALSE(RowAt(0).IsComplete());
}

TEST_F(ConnectionTabTest, ASourceObjectFillsInTheOnlyOtherNodeTakingPartThatCanReceiveIt) {
  ThreeNodes();
  struct Case {
    std::vector<uint32_t> selected;
    uint32_t expected;   // 0: no node filled in
  };
  const Case cases[] = {{{5, 7}, 7}, {{5, 9}, 9}, {{}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.selected));
    for (CanOpenDevice* device : myConfig.myNodes) device->mySelectedFlag = false;
    for (uint32_t id : c.selected) myConfig.GetNode(id)->mySelectedFlag = true;
    ASSERT_TRUE(myTab.Rebuild());
    Choose(0, kColSourceNode, 5);
    Choose(0, kColSourceObject, 0x2000);
    EXPECT_EQ(RowAt(0).DestinationSlot(), c.expected ? Slot(c.expected) : kPdoLinkNoSlot);
    EXPECT_FALSE(RowAt(0).IsComplete());
  }
}

// A new link shows the COB-ID the generator gave its PDOs at once, whichever columns are
// shown, as it does once the rows are read back from the project; a run that failed gave
// none; a user COB-ID shows always.
TEST_F(ConnectionTabTest, AGeneratedCobIdShowsAsSoonAsTheGeneratorGaveItAndAUserOneAlways) {
  ThreeNodes();
  Link(5, 0x2010, 7, 0x2010);
  ASSERT_TRUE(RowAt(0).HasGeneratedCobId());
  char allocated[16];
  std::snprintf(allocated, sizeof allocated, "0x%X", myConfig.GetNode(5)->GetValueU32(0x1800, 1) & 0x7FF);
  for (bool collapsed : {true, false}) {
    SCOPED_TRACE(collapsed);
    myTab.myCollapsedPdoAssignFlag = collapsed;
    EXPECT_EQ(Cell(0, kColCobId), allocated);
  }
  EXPECT_EQ(Cell(0, kColTpdo), "1");
  ASSERT_TRUE(myTab.Rebuild());  // read back from the project: the same text
  EXPECT_EQ(Cell(0, kColCobId), allocated);
  Link(5, 0x2011, 9, 0x2011);
  myTab.myLinks.myMappingValid = 0;  // as after a run that could not be carried through
  EXPECT_EQ(Cell(1, kColCobId), "");
  myTab.myLinks.myMappingValid = 1;
  myTab.myCollapsedPdoAssignFlag = true;
  ASSERT_TRUE(myTab.myEdits.CommitEdit(0, kColCobId, u"0x300"));
  EXPECT_EQ(Cell(0, kColCobId), "0x300");
}

// The project holds an edit in progress only while it is applied: a run that cannot place
// every row leaves the project's PDOs as they were and the project as it was, so that the
// flag is neither saved nor cleared by a later run as a change nobody made.
TEST_F(ConnectionTabTest, ARunThatCannotPlaceEveryRowLeavesNoEditInProgress) {
  // Node 5 sends one object in one TPDO at most.
  EdsFile* small = Generator(genfixture::OneSmallTpdo());
  EdsFile* plain = Generator();
  ASSERT_TRUE(small && plain);
  ASSERT_NE(Add(small, 5), nullptr);
  ASSERT_NE(Add(plain, 7), nullptr);
  Attach();
  Link(5, 0x2000, 7, 0x2000);
  ASSERT_EQ(RowAt(0).myStatus, 0u);
  ASSERT_FALSE(myConfig.myPdoMappingChangeInProgressFlag);
  Link(5, 0x2001, 7, 0x2001);  // no room for a second object
  EXPECT_NE(RowAt(1).myStatus, 0u);
  EXPECT_FALSE(myTab.myLinks.myMappingValid);
  // Nothing was written: the TPDO still carries the first object alone.
  EXPECT_EQ(myConfig.GetNode(5)->GetValueU32(0x1A00, 0), 1u);
  EXPECT_EQ(myConfig.GetNode(5)->GetValueU32(0x1A00, 1), 0x20000008u);
  EXPECT_FALSE(myConfig.myPdoMappingChangeInProgressFlag);
}

TEST_F(ConnectionTabTest, CobIdTextsAreCheckedAgainstTheAllowedIdentifiersAndTheRow) {
  ThreeNodes();
  Link(5, 0x2010, 7, 0x2010);
  struct Case {
    const char16_t* text;
    bool accepted;
  };
  const Case cases[] = {
      {u"", true},       {u"0x650", false}, {u"0x6A0", true}, {u"0x300", true},
      {u"0x7F", false},  {u"0x701", false}, {u"0x800", true}, {u"0x40000000", false},
      {u"12zz", false},
      // Read as every typed number is: blanks, a "+", binary; no key was dropped from them.
      {u" 0x6A0 ", true}, {u"+0x6A0", true}, {u"0b11010100000", true}, {u"0x6A0,", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(DYX_ToUtf8(c.text));
    EXPECT_EQ(myTab.ValidateCobId(0, c.text), c.accepted);
  }
}

TEST_F(ConnectionTabTest, ChoiceListsOfferWhatTheRowAllowsAndColourUsedObjects) {
  ThreeNodes();
  Link(5, 0x2010, 7, 0x2010);
  int32_t blank = Rows() - 1;
  Choose(blank, kColSourceNode, 5);
  std::vector<TextMapChoice> items;
  int32_t selected = -1;
  ASSERT_TRUE(myTab.FillEditList(blank, kColSourceObject, &items, &selected));
  int used = 0;
  for (const TextMapChoice& item : items) {
    bool isUsed = item.myKey == int32_t(Entry(5, 0x2010));
    EXPECT_EQ(item.myColour, isUsed ? kUsedObjectColour : -1) << DYX_ToUtf8(item.myText.c_str());
    used += isUsed;
  }
  EXPECT_EQ(used, 1);
  // The destination list holds only objects of the source's size.
  Choose(blank, kColSourceObject, 0x2000);
  Choose(blank, kColDestinationNode, 7);
  ASSERT_TRUE(myTab.FillEditList(blank, kColDestinationObject, &items, &selected));
  const MappableObjectTable* table = myTab.myLinks.NodeInfoOfSlot(Slot(7))->myMappableObjects;
  for (const TextMapChoice& item : items) EXPECT_EQ(table->myEntries[item.myKey].myBitSize, 8);
  // The node list of the source column ends with "no node"; the destination's leaves the source out.
  ASSERT_TRUE(myTab.FillEditList(blank, kColSourceNode, &items, &selected));
  EXPECT_EQ(items.back().myKey, kNoNodeKey);
  ASSERT_TRUE(myTab.FillEditList(blank, kColDestinationNode, &items, &selected));
  for (const TextMapChoice& item : items) EXPECT_NE(item.myKey, int32_t(Slot(5)));
}

// A network the generator made, read back from the project (as after any change from
// elsewhere, or after opening the saved file) and run over again, stays exactly as it was:
// each PDO keeps its number on both ends and its objects their order, and no PDO sends an
// object that nobody takes from it. Each case adds its last link after the earlier ones were
// read back, so that the run places the new row beside rows that carry their PDOs.
TEST_F(ConnectionTabTest, ARunOverTheLinksReadBackFromItsOwnResultChangesNothing) {
  genfixture::GenEds narrowReceiver;
  narrowReceiver.product = 0x611;
  narrowReceiver.rpdoCobIdLimits = "LowLimit=0x200\nHighLimit=0x800002FF\n";
  EdsFile* plain = Generator();
  EdsFile* narrow = Generator(narrowReceiver);
  ASSERT_TRUE(plain && narrow);
  struct LinkInput {
    uint32_t source, sourceIndex, destination, destinationIndex;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, EdsFile*>> nodes;
    std::vector<LinkInput> links;
    struct Mapping {
      uint32_t node, object;
      std::vector<uint32_t> entries;
    };
    std::vector<Mapping> mappings;  // what the links made, checked before the run again
  };
  const Case kCases[] = {
      // Node 5's PDO took the receiver's first RPDO, node 2's the second; a run that packs by
      // node id alone would swap them.
      {"RPDOs of a receiver fed by two senders", {{1, plain}, {2, plain}, {5, plain}},
       {{5, 0x2000, 1, 0x2000}, {2, 0x2001, 1, 0x2001}},
       {{1, 0x1600, {0x20000008}}, {1, 0x1601, {0x20010008}}}},
      // The 32-bit object joined the PDO after the 16-bit one; a run that sorts by size alone
      // would put it first.
      {"objects of one PDO in the order they were added", {{1, plain}, {2, plain}},
       {{1, 0x2010, 2, 0x2010}, {1, 0x2020, 2, 0x2020}},
       {{1, 0x1A00, {0x20100010, 0x20200020}}, {2, 0x1600, {0x20100010, 0x20200020}}}},
      // The second link has the first one's parameters but its receiver cannot take the first
      // one's COB-ID: its object gets a PDO of its own, never a place in the first one that
      // only a dummy of node 1 would take.
      {"an object whose receiver cannot take the PDO", {{1, plain}, {2, plain}, {4, narrow}},
       {{2, 0x2004, 1, 0x2004}, {2, 0x2021, 4, 0x2020}},
       {{2, 0x1A00, {0x20040008}}, {1, 0x1600, {0x20040008}}, {2, 0x1A01, {0x20210020}}, {4, 0x1600, {0x20200020}}}},
  };
  auto stored = [this]() {
    std::string text;
    for (const CanOpenDevice* device : myConfig.myNodes)
      for (const ParameterValue* value : device->myParamValues) {
        char line[64];
        std::snprintf(line, sizeof line, "node %u %08X/%u:", device->myNodeId, value->myKey, value->myBitLength);
        text += line;
        for (uint32_t i = 0; i < ParameterByteCount(value->myBitLength); ++i) {
          std::snprintf(line, sizeof line, "%02X", value->myData[i]);
          text += line;
        }
        text += "\n";
      }
    return text;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    myTab.Clear();
    myConfig.Clear(false);
    for (const auto& [id, eds] : c.nodes) ASSERT_NE(Add(eds, id), nullptr);
    Attach();
    for (const LinkInput& link : c.links) {
      ASSERT_NO_FATAL_FAILURE(Link(link.source, link.sourceIndex, link.destination, link.destinationIndex));
      ASSERT_TRUE(myTab.myLinks.myMappingValid);
      ASSERT_TRUE(myTab.Rebuild());
    }
    ASSERT_EQ(Rows(), int32_t(c.links.size()) + 1);
    for (const Case::Mapping& m : c.mappings) {
      const CanOpenDevice* device = myConfig.GetNode(m.node);
      std::vector<uint32_t> entries;
      for (uint32_t k = 1; k <= device->GetValueU32(m.object, 0); ++k) entries.push_back(device->GetValueU32(m.object, k));
      EXPECT_EQ(entries, m.entries) << "node " << m.node << " " << std::hex << m.object;
    }
    const std::string made = stored();
    uint32_t runs = myTab.myGeneratorRuns;
    myTab.MarkDirty();
    myTab.ProcessPendingChanges();
    ASSERT_EQ(myTab.myGeneratorRuns, runs + 1);
    EXPECT_EQ(stored(), made);
  }
}

TEST_F(ConnectionTabTest, ClearingTheSourceNodeDeletesTheRowButNeverTheBlankRow) {
  ThreeNodes();
  Link(5, 0x2010, 7, 0x2010);
  ASSERT_EQ(Rows(), 2);
  myTab.myEdits.ApplyChoice(1, kColSourceNode, kNoNodeKey);  // the blank row: nothing changes
  myTab.ProcessPendingChanges();
  EXPECT_EQ(Rows(), 2);
  myTab.myEdits.ApplyChoice(0, kColSourceNode, kNoNodeKey);
  myTab.ProcessPendingChanges();
  EXPECT_EQ(Rows(), 1);
  EXPECT_TRUE(RowAt(0).IsBlank());
}

}  // namespace
