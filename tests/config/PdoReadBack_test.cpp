// Links read back from configured PDOs: PDOs set by hand on the nodes of a project (COB-IDs,
// mapping entries) give the expected single- and multi-object links, also where a TPDO's
// objects land in RPDOs at other offsets, other PDO numbers or several receivers; disabled
// PDOs, PDOs without a partner and damaged values read as far as they make sense.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "CommFixture.h"
#include "TestNetwork.h"
#include "config/CanOpenDevice.h"
#include "config/PdoReadBack.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"

namespace {

// Mapping entries (index << 16 | sub-index << 8 | bits) of objects the fixture has.
constexpr uint32_t kU8 = 0x20000008;      // 0x2000, 8 bits
constexpr uint32_t kU16 = 0x20010010;     // 0x2001, 16 bits
constexpr uint32_t kU32 = 0x20020020;     // 0x2002, 32 bits
// A second object of 8 bits, as 0x100C and 0x1017 are further ones of 16: links between unlike
// objects show that the width, not the index, decides a match.
constexpr uint32_t kLife = 0x100D0008;    // 0x100D life time factor, 8 bits
constexpr uint32_t kGuard = 0x100C0010;   // 0x100C guard time, 16 bits
constexpr uint32_t kBeat = 0x10170010;    // 0x1017 producer heartbeat time, 16 bits
constexpr uint32_t kDummy16 = 0x00060010; // dummy entry of data type UNSIGNED16

// One PDO as a test sets it: cobId 0 sets the predefined COB-ID (TPDO n of node k:
// 0x180 + 0x100 n + k, RPDO n: 0x200 + 0x100 n + k); count -1 stores the entries' count.
struct PdoSetting {
  uint32_t node;
  uint32_t commIndex;
  uint32_t cobId;
  std::vector<uint32_t> entries;
  // Any other value goes into sub-index 0 as it is, so a count that disagrees with the entries,
  // such as 200 for two, can be set.
  int32_t count = -1;
};

std::string ObjectText(const LinkObject& object) {
  char text[32];
  std::snprintf(text, sizeof text, "%u:%04X.%02X", object.myNodeId, object.myIndex, object.mySubIndex);
  return text;
}

// Positions count mapping entries from 0, not bits: a second object that follows 16 bits is shown
// as @1.
std::string PdoText(uint32_t tpdo, uint32_t tpdoPosition, uint32_t rpdo, uint32_t rpdoPosition, uint32_t bits) {
  char text[64];
  std::snprintf(text, sizeof text, " T%04X@%u R%04X@%u %u", tpdo, tpdoPosition, rpdo, rpdoPosition, bits);
  return text;
}

// "S 1:2001.00>2:2001.00 T1800@0 R1400@0 16" for a single link, "M src+src>dst ..." for a
// multi link; singles first, each list in its order.
std::vector<std::string> LinkTexts(const SingleObjectLinkList& singles, const MultiObjectLinkList& multis) {
  // Because multis follow singles, a multi link from the start of a frame can come after a single
  // from its end in the expected texts.
  std::vector<std::string> texts;
  for (const SingleObjectLink& s : singles) {
    // LinkObject takes the sub-index before the index, the reverse of the text.
    LinkObject source{s.mySourceNodeId, s.mySourceSubIndex, s.mySourceIndex};
    LinkObject destination{s.myDestinationNodeId, s.myDestinationSubIndex, s.myDestinationIndex};
    texts.push_back("S " + ObjectText(source) + ">" + ObjectText(destination) +
                    PdoText(s.myTpdoCommIndex, s.mySourcePosition, s.myRpdoCommIndex, s.myDestinationPosition,
                            s.myBitLength));
  }
  for (const MultiObjectLink* m : multis) {
    std::string text = "M ";
    for (int32_t i = 0; i < m->mySourceObjects.Count(); ++i)
      text += (i ? "+" : "") + ObjectText(m->mySourceObjects[i]);
    text += ">";
    for (int32_t i = 0; i < m->myDestinationObjects.Count(); ++i)
      text += (i ? "+" : "") + ObjectText(m->myDestinationObjects[i]);
    texts.push_back(text + PdoText(m->myTpdoCommIndex, m->mySourcePosition, m->myRpdoCommIndex,
                                   m->myDestinationPosition, m->myBitLength));
  }
  return texts;
}

// The groups as "cobId/bits[/29] T:node.index,... R:node.index,...".
std::vector<std::string> GroupTexts(const ConfiguredPdoGroupList& groups) {
  std::vector<std::string> texts;
  for (const ConfiguredPdoGroup* group : groups) {
    char text[64];
    std::snprintf(text, sizeof text, "%X/%u%s", group->myCobId, group->myBitLength,
                  group->myFrame29Bit ? "/29" : "");
    std::string line = text;
    const char* side = " T:";
    // Transmitters first, then receivers. The label changes at the end of the first pass, so an
    // empty side still prints its label, as in "T:1.1800 R:".
    for (const auto* list : {&group->myTransmitters, &group->myReceivers}) {
      line += side;
      for (int32_t i = 0; i < list->Count(); ++i) {
        std::snprintf(text, sizeof text, "%s%u.%04X", i ? "," : "", (*list)[i]->myNodeId, (*list)[i]->myCommIndex);
        line += text;
      }
      side = " R:";
    }
    texts.push_back(line);
  }
  return texts;
}

// Three nodes (1, 2, 3) of the communication fixture: four TPDOs and four RPDOs with eight
// mapping entries each; a new node starts with every PDO disabled (COB-ID bit 31).
class ReadBackNetwork {
 public:
  ReadBackNetwork() {
    eds = net.FromText(CommEdsText(CommEdsOptions{}), "comm_readback");
    // ASSERT cannot be used in a constructor, so a failure leaves eds null and the tests check
    // that before going on.
    EXPECT_NE(eds, nullptr) << "fixture does not compile: error 0x" << std::hex << DYX_GetLastError();
    if (!eds) return;
    for (uint32_t id : {1u, 2u, 3u}) EXPECT_NE(net.Add(eds, id), nullptr);
  }
  ~ReadBackNetwork() {
    // The lists of groups and multi links hold pointers, so their objects are freed here; single
    // links lie in their list by value.
    FreeConfiguredPdos(&groups);
    FreeMultiObjectLinks(&multis);
  }

  void Apply(const PdoSetting& pdo) {
    CanOpenDevice* node = net.Node(pdo.node);
    ASSERT_NE(node, nullptr);
    bool tpdo = pdo.commIndex >= 0x1800;
    // The low nine bits of the index are the PDO number: TPDO 0x1803 of node 1 gets 0x180 + 0x300
    // + 1 = 0x481.
    uint32_t predefined = (tpdo ? 0x180 : 0x200) + 0x100 * (pdo.commIndex & 0x1FF) + pdo.node;
    // A new node's PDOs have bit 31 set, so writing the predefined number also enables the PDO. A
    // cobId given by the test is stored with its flag bits.
    ASSERT_TRUE(node->SetValueU32(pdo.commIndex, 1, pdo.cobId ? pdo.cobId : predefined));
    // 0x1800 leads to 0x1A00 and 0x1400 to 0x1600. There sub-index 0 holds the count and the
    // entries start at 1.
    uint32_t mapping = pdo.commIndex + 0x200;
    uint8_t count = uint8_t(pdo.count < 0 ? pdo.entries.size() : uint32_t(pdo.count));
    ASSERT_TRUE(node->SetValue(mapping, 0, &count, 8));
    for (uint32_t k = 0; k < pdo.entries.size(); ++k) ASSERT_TRUE(node->SetValueU32(mapping, k + 1, pdo.entries[k]));
  }
  void Apply(const std::vector<PdoSetting>& pdos) {
    // A failed ASSERT leaves just the inner Apply; the remaining PDOs are still set, and the test
    // is already marked as failed.
    for (const PdoSetting& pdo : pdos) Apply(pdo);
  }

  // Collects and matches the project's PDOs; the links as texts.
  std::vector<std::string> ReadLinks() {
    // Collecting has to come first, as matching works on the groups it fills. Both start their
    // outputs afresh, so ReadLinks can be called again on the same network.
    EXPECT_TRUE(CollectConfiguredPdos(&groups, &net.myConfig)) << "error 0x" << std::hex << DYX_GetLastError();
    EXPECT_TRUE(MatchConfiguredPdos(&groups, &singles, &multis)) << "error 0x" << std::hex << DYX_GetLastError();
    return LinkTexts(singles, multis);
  }

  // Stored values of every node, to see that reading changes nothing.
  std::vector<int32_t> StoredCounts() const {
    // One count per node: a read that created a stored value for an object would raise it.
    std::vector<int32_t> counts;
    for (const CanOpenDevice* node : net.myConfig.myNodes) counts.push_back(node->myParamValues.Count());
    return counts;
  }

  TestNetwork net;
  EdsFile* eds = nullptr;
  ConfiguredPdoGroupList groups;
  SingleObjectLinkList singles;
  MultiObjectLinkList multis;
};

class PdoReadBackTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
};

using Links = std::vector<std::string>;

struct LinkCase {
  const char* what;
  std::vector<PdoSetting> pdos;
  Links expected;
};

// Every case on a network of its own; reading must not change the project.
void CheckLinkCases(const std::vector<LinkCase>& cases) {
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ReadBackNetwork network;
    ASSERT_NE(network.eds, nullptr);
    network.Apply(c.pdos);
    // Taken after Apply, which stores values itself.
    std::vector<int32_t> before = network.StoredCounts();
    EXPECT_EQ(network.ReadLinks(), c.expected);
    EXPECT_EQ(network.StoredCounts(), before) << "reading changed the project";
  }
}

// --- Read-back of hand-configured PDOs ---

TEST_F(PdoReadBackTest, HandConfiguredPdosGiveTheirLinks) {
  // Links follow COB-ID order, then node order within a frame, not the order in which the PDOs
  // were set: in the third case node 3 is set first but its link comes second.
  CheckLinkCases({
      {"object by object, same offsets",
       {{1, 0x1800, 0, {kU16, kU8}}, {2, 0x1400, 0x181, {kU16, kU8}}},
       {"S 1:2001.00>2:2001.00 T1800@0 R1400@0 16", "S 1:2000.00>2:2000.00 T1800@1 R1400@1 8"}},
      {"TPDO 0x1803 received by RPDO 0x1401 (other PDO numbers)",
       {{1, 0x1803, 0, {kU32}}, {2, 0x1401, 0x481, {kU32}}},
       {"S 1:2002.00>2:2002.00 T1803@0 R1401@0 32"}},
      {"two TPDOs of one COB-ID and bit count are both paired, in node order",
       {{3, 0x1800, 0x181, {kGuard}}, {1, 0x1800, 0, {kU16}}, {2, 0x1400, 0x181, {kU16}}},
       {"S 1:2001.00>2:2001.00 T1800@0 R1400@0 16", "S 3:100C.00>2:2001.00 T1800@0 R1400@0 16"}},
      {"links of several frames come in COB-ID order",
       {{2, 0x1800, 0, {kU8}}, {1, 0x1400, 0x182, {kLife}}, {1, 0x1800, 0, {kU16}}, {3, 0x1400, 0x181, {kGuard}}},
       {"S 1:2001.00>3:100C.00 T1800@0 R1400@0 16", "S 2:2000.00>1:100D.00 T1800@0 R1400@0 8"}},
      {"a node may receive its own TPDO",
       {{1, 0x1800, 0, {kU16}}, {1, 0x1401, 0x181, {kGuard}}},
       {"S 1:2001.00>1:100C.00 T1800@0 R1401@0 16"}},
  });
}

// Both mappings are walked by their bit ends, and a link closes where the ends meet. For 8, 8, 16
// against 16, 16 the ends are 8, 16, 32 and 16, 32: at 16 two sources close with one destination,
// a multi link, and at 32 one with one, a single. For 8, 16, 8 the ends 8 and 24 miss 16, so
// everything closes at 32.
TEST_F(PdoReadBackTest, MisalignedPairsGiveMultiObjectLinks) {
  // Each TPDO is paired with each RPDO of its frame. A dummy entry is linked like an object, as
  // 0006.00; it fills the 16 bits meant for the other receiver, so offsets and total length still
  // agree.
  CheckLinkCases({
      {"one 16-bit source into two 8-bit destinations",
       {{1, 0x1800, 0, {kU16}}, {2, 0x1400, 0x181, {kU8, kLife}}},
       {"M 1:2001.00>2:2000.00+2:100D.00 T1800@0 R1400@0 16"}},
      {"8, 8, 16 against 16, 16: a multi link, then a single at other positions",
       {{1, 0x1800, 0, {kU8, kLife, kU16}}, {2, 0x1400, 0x181, {kU16, kGuard}}},
       {"S 1:2001.00>2:100C.00 T1800@2 R1400@1 16", "M 1:2000.00+1:100D.00>2:2001.00 T1800@0 R1400@0 16"}},
      {"8, 16, 8 against 16, 16: no boundary before the end",
       {{1, 0x1800, 0, {kU8, kU16, kLife}}, {2, 0x1400, 0x181, {kU16, kGuard}}},
       {"M 1:2000.00+1:2001.00+1:100D.00>2:2001.00+2:100C.00 T1800@0 R1400@0 32"}},
      {"one TPDO split over two receivers with dummies",
       {{1, 0x1800, 0, {kU16, kGuard}}, {2, 0x1400, 0x181, {kU16, kDummy16}}, {3, 0x1401, 0x181, {kDummy16, kGuard}}},
       {"S 1:2001.00>2:2001.00 T1800@0 R1400@0 16", "S 1:100C.00>2:0006.00 T1800@1 R1400@1 16",
        "S 1:2001.00>3:0006.00 T1800@0 R1401@0 16", "S 1:100C.00>3:100C.00 T1800@1 R1401@1 16"}},
      {"one TPDO split over two RPDOs of one node",
       {{1, 0x1801, 0, {kU16, kBeat}}, {2, 0x1400, 0x281, {kU16, kDummy16}}, {2, 0x1402, 0x281, {kDummy16, kBeat}}},
       {"S 1:2001.00>2:2001.00 T1801@0 R1400@0 16", "S 1:1017.00>2:0006.00 T1801@1 R1400@1 16",
        "S 1:2001.00>2:0006.00 T1801@0 R1402@0 16", "S 1:1017.00>2:1017.00 T1801@1 R1402@1 16"}},
      {"a 32-bit object split into two 16-bit objects of another node's RPDO",
       {{3, 0x1802, 0, {kU8, kU32}}, {1, 0x1402, 0x383, {kLife, kU16, kGuard}}},
       {"S 3:2000.00>1:100D.00 T1802@0 R1402@0 8", "M 3:2002.00>1:2001.00+1:100C.00 T1802@1 R1402@1 32"}},
  });
}

TEST_F(PdoReadBackTest, PdosWithoutPartnerOrDisabledGiveNoLinks) {
  // The bit count is part of what brings PDOs together, so 24 bits against 32 give no pair and no
  // error. A disabled receiver is left out by itself and does not keep node 3 from getting its
  // link.
  CheckLinkCases({
      {"a disabled TPDO (bit 31) sends nothing",
       {{1, 0x1800, 0x80000181, {kU16}}, {2, 0x1400, 0x181, {kU16}}},
       {}},
      {"a disabled RPDO (bit 31) receives nothing",
       {{1, 0x1800, 0, {kU16}}, {2, 0x1400, 0x80000181, {kU16}}},
       {}},
      {"a TPDO without receiver",
       {{1, 0x1800, 0, {kU16, kU8}}},
       {}},
      {"same COB-ID, 24 bits sent and 32 received: no pair",
       {{1, 0x1800, 0, {kU16, kU8}}, {2, 0x1400, 0x181, {kU16, kGuard}}},
       {}},
      {"a disabled receiver beside an enabled one",
       {{1, 0x1800, 0, {kU16}}, {2, 0x1400, 0x80000181, {kU16}}, {3, 0x1400, 0x181, {kGuard}}},
       {"S 1:2001.00>3:100C.00 T1800@0 R1400@0 16"}},
  });
}

TEST_F(PdoReadBackTest, GroupsAreSortedByCobIdThenBitsAndNeedBothSides) {
  ReadBackNetwork network;
  ASSERT_NE(network.eds, nullptr);
  network.Apply({
      {1, 0x1800, 0, {kU16}},             // 0x181, 16 bits, received by node 2
      {2, 0x1400, 0x181, {kGuard}},
      {1, 0x1801, 0x181, {kU16, kU8}},    // 0x181, 24 bits, no receiver
      {2, 0x1800, 0, {kU8}},              // 0x182, 8 bits, received by nodes 1 and 3
      {1, 0x1400, 0x182, {kLife}},
      {3, 0x1401, 0x182, {kU8}},
      {3, 0x1800, 0x100, {kU8}},          // 0x100 would sort first, but nobody receives it
      {1, 0x1401, 0x20000181, {kU16}},    // the 29-bit frame 0x181: its own group, no sender
  });
  // Groups with one side are already dropped here, before matching: 0x181 with 24 bits, 0x100 and
  // the 29-bit 0x181 do not appear.
  ASSERT_TRUE(CollectConfiguredPdos(&network.groups, &network.net.myConfig));
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(GroupTexts(network.groups), (Links{"181/16 T:1.1800 R:2.1400", "182/8 T:2.1800 R:1.1400,3.1401"}));
}

TEST_F(PdoReadBackTest, EmptyNodesAreSkippedAndCollectingAgainStartsAfresh) {
  ReadBackNetwork network;
  ASSERT_NE(network.eds, nullptr);
  // A node without a description is passed over and does not fail the collecting.
  ASSERT_NE(network.net.Add(nullptr, 9), nullptr);
  network.Apply({{1, 0x1800, 0, {kU16}}, {2, 0x1400, 0x181, {kU16}}});
  ASSERT_TRUE(CollectConfiguredPdos(&network.groups, &network.net.myConfig));
  // Without a fresh start node 1 would be listed twice as transmitter and node 2 twice as
  // receiver.
  ASSERT_TRUE(CollectConfiguredPdos(&network.groups, &network.net.myConfig));
  EXPECT_EQ(GroupTexts(network.groups), (Links{"181/16 T:1.1800 R:2.1400"}));
}

TEST_F(PdoReadBackTest, ADeviceReadsOnlyTheIndexesOfItsDirection) {
  ReadBackNetwork network;
  ASSERT_NE(network.eds, nullptr);
  network.Apply({{1, 0x1800, 0, {kU16}}, {1, 0x1400, 0x181, {kU16}}});
  const uint16_t kIndexes[] = {0x1400, 0x1800, 0x1A00};  // an RPDO and a mapping object among the TPDOs
  // The last argument, false, asks for TPDOs: 0x1400 is ignored although it is enabled and has the
  // same frame, and so is 0x1A00, yet the call succeeds.
  ASSERT_TRUE(CollectDeviceConfiguredPdos(kIndexes, 3, &network.groups, network.net.Node(1), false));
  // The group has no receiver and is kept, unlike in CollectConfiguredPdos, which drops such
  // groups.
  EXPECT_EQ(GroupTexts(network.groups), (Links{"181/16 T:1.1800 R:"}));
}

// --- COB-ID bits ---

TEST_F(PdoReadBackTest, PdosPairByTheFrameTheirCobIdNames) {
  // The frame is bit 29 plus the identifier, which is 29 bits long if that bit is set and 11 if
  // not. 0x20000181 and 0x60000181 differ only in bit 30 and pair; 0x10000181 has bit 29 clear, so
  // it is cut to 0x181.
  struct Case {
    const char* what;
    // Neither may be 0, since Apply would replace that with the predefined COB-ID; identifier 0 is
    // therefore tried with bit 30 set.
    uint32_t tpdoCobId, rpdoCobId;
    bool linked;
  };
  const Case kCases[] = {
      {"bit 30 (RTR not allowed) is no part of the frame", 0x40000181, 0x181, true},
      {"a 29-bit frame is not the 11-bit frame of the same number", 0x20000181, 0x181, false},
      {"two 29-bit frames of the same number", 0x20000181, 0x60000181, true},
      {"a 29-bit identifier above 0x7FF", 0x20012345, 0x20012345, true},
      {"stray bits 11-28 of an 11-bit entry: the frame is bits 0-10", 0x10000181, 0x181, true},
      {"identifier 0 is no PDO even with other bits set", 0x40000000, 0x40000000, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ReadBackNetwork network;
    ASSERT_NE(network.eds, nullptr);
    network.Apply({{1, 0x1800, c.tpdoCobId, {kU16}}, {2, 0x1400, c.rpdoCobId, {kU16}}});
    EXPECT_EQ(network.ReadLinks().size(), c.linked ? 1u : 0u);
  }
}

// --- Damaged configurations ---

TEST_F(PdoReadBackTest, DamagedMappingsReadAsFarAsTheyMakeSense) {
  // Zero entries add no bits but keep their position. Count 200 thus still gives 24 bits on both
  // sides, and with a zero between them 0x2000 is linked at position 2. In the last case both
  // sides have 80 bits; their shared ends at 32, 64 and 80 give a single, a multi and a single
  // link.
  CheckLinkCases({
      {"a count above 64 reads the first 64 entries; missing ones read 0 and carry nothing",
       {{1, 0x1800, 0, {kU16, kU8}, 200}, {2, 0x1400, 0x181, {kU16, kU8}}},
       {"S 1:2001.00>2:2001.00 T1800@0 R1400@0 16", "S 1:2000.00>2:2000.00 T1800@1 R1400@1 8"}},
      {"a zero entry inside the mapping keeps the later positions",
       {{1, 0x1800, 0, {kU16, 0, kU8}}, {2, 0x1400, 0x181, {kU16, kU8}}},
       {"S 1:2001.00>2:2001.00 T1800@0 R1400@0 16", "S 1:2000.00>2:2000.00 T1800@2 R1400@1 8"}},
      {"an entry naming an object the description lacks is read as written",
       {{1, 0x1800, 0, {0x30000110}}, {2, 0x1400, 0x181, {kU16}}},
       {"S 1:3000.01>2:2001.00 T1800@0 R1400@0 16"}},
      {"more than 64 bits is read as configured",
       {{1, 0x1800, 0, {kU32, kU32, kU16}}, {2, 0x1400, 0x181, {kU32, kU16, kGuard, kBeat}}},
       {"S 1:2002.00>2:2002.00 T1800@0 R1400@0 32", "S 1:2001.00>2:1017.00 T1800@2 R1400@3 16",
        "M 1:2002.00>2:2001.00+2:100C.00 T1800@1 R1400@1 32"}},
  });
}

TEST_F(PdoReadBackTest, ANodeIdOutsideTheNetworkStopsTheReading) {
  // 0 and 128 lie next to the valid range 1 to 127; 300 would pass as 44 if it were cut to eight
  // bits.
  for (uint32_t badId : {0u, 128u, 300u}) {
    SCOPED_TRACE(badId);
    ReadBackNetwork network;
    ASSERT_NE(network.eds, nullptr);
    network.Apply({{1, 0x1800, 0, {kU16}}, {2, 0x1400, 0x181, {kU16}}});
    // A good reading first, so that there is a group which the failing one has to free.
    ASSERT_TRUE(CollectConfiguredPdos(&network.groups, &network.net.myConfig));
    ASSERT_EQ(network.groups.Count(), 1);
    DYX_SetLastError(0);
    CanOpenDevice* damaged = network.net.Node(3);
    // Node 3 has no enabled PDO, so its id alone has to stop the reading.
    damaged->myNodeId = badId;  // a damaged project
    EXPECT_FALSE(CollectConfiguredPdos(&network.groups, &network.net.myConfig));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
    EXPECT_EQ(network.groups.Count(), 0) << "the groups of the last reading are freed";
    const uint16_t kTpdo[] = {0x1800};
    DYX_SetLastError(0);
    EXPECT_FALSE(CollectDeviceConfiguredPdos(kTpdo, 1, &network.groups, damaged, false));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
    EXPECT_EQ(network.groups.Count(), 0);
  }
}

// --- Matching records directly ---

ConfiguredPdo MakePdo(uint32_t node, uint32_t commIndex, const std::vector<uint32_t>& entries) {
  ConfiguredPdo pdo;
  pdo.myNodeId = node;
  pdo.myCommIndex = commIndex;
  // The count of a fresh record starts at 0 and serves as the next free index; the caller must not
  // pass more entries than myEntries holds.
  for (uint32_t entry : entries) pdo.myEntries[pdo.myEntryCount++] = entry;
  return pdo;
}

// Collecting groups PDOs by equal bit count, so these uneven pairs are built by hand. In the last
// case the first 16 bits align and the failure comes only at the end, with 8 bits against 16.
TEST_F(PdoReadBackTest, APairThatDoesNotAlignStopsTheMatching) {
  struct Case {
    const char* what;
    std::vector<uint32_t> tpdo, rpdo;
  };
  const Case kCases[] = {
      {"the receiver runs out", {kU16}, {kU8}},
      {"the transmitter runs out", {kU8}, {kU16}},
      {"the transmitter has nothing", {}, {kU8}},
      {"a final segment left open", {kU16, kU8}, {kU16, kU16}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ConfiguredPdo tpdo = MakePdo(1, 0x1800, c.tpdo), rpdo = MakePdo(2, 0x1400, c.rpdo);
    SingleObjectLinkList singles;
    MultiObjectLinkList multis;
    DYX_SetLastError(0);
    EXPECT_FALSE(MatchConfiguredPdoPair(&tpdo, &rpdo, &singles, &multis));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
    // Needed after a failed call too, since links closed before the failure may be in the list.
    FreeMultiObjectLinks(&multis);
  }
}

TEST_F(PdoReadBackTest, TwoEmptyMappingsMatchWithoutLinks) {
  // The RPDO has one entry of 0 bits and the TPDO none; both end at bit 0, so the pair aligns.
  ConfiguredPdo tpdo = MakePdo(1, 0x1800, {}), rpdo = MakePdo(2, 0x1400, {0});
  SingleObjectLinkList singles;
  MultiObjectLinkList multis;
  EXPECT_TRUE(MatchConfiguredPdoPair(&tpdo, &rpdo, &singles, &multis));
  EXPECT_EQ(singles.Count(), 0);
  EXPECT_EQ(multis.Count(), 0);
}

TEST_F(PdoReadBackTest, MatchingReplacesWhatTheOutputsHeld) {
  ReadBackNetwork network;
  ASSERT_NE(network.eds, nullptr);
  // 16 bits into 8 and 8 give a multi link, the kind whose object has to be freed before the list
  // is filled again.
  network.Apply({{1, 0x1800, 0, {kU16}}, {2, 0x1400, 0x181, {kU8, kLife}}});
  Links first = network.ReadLinks();
  EXPECT_EQ(network.ReadLinks(), first) << "a second matching empties both lists first";
  EXPECT_EQ(network.multis.Count(), 1);
}

// --- Out of memory ---

TEST_F(PdoReadBackTest, RunningOutOfMemoryFailsCleanlyAtEveryAllocation) {
  ReadBackNetwork network;
  ASSERT_NE(network.eds, nullptr);
  network.Apply({{1, 0x1800, 0, {kU8, kLife, kU16}},
                 {2, 0x1400, 0x181, {kU16, kGuard}},
                 {3, 0x1401, 0x181, {kU16, kGuard}},
                 {2, 0x1800, 0, {kU32}},
                 {1, 0x1401, 0x182, {kU32}}});
  // Read without a limit: in frame 0x181 the TPDO gives a multi and a single link to each of two
  // receivers, and frame 0x182 adds one, 5 in total.
  Links expected = network.ReadLinks();
  ASSERT_EQ(expected.size(), 5u);
  bool succeeded = false;
  // Each pass lets one more allocation succeed, so the failure moves through collecting and
  // matching until a run completes. The 200 only bounds the loop.
  for (int successes = 0; successes < 200 && !succeeded; ++successes) {
    SCOPED_TRACE(successes);
    DYX_SetLastError(0);
    DYX_TestFailAllocationsAfter(successes);
    // Works on whatever the previous failed pass left in the lists, so a partly filled state must
    // not disturb the next run.
    bool collected = CollectConfiguredPdos(&network.groups, &network.net.myConfig);
    bool matched = collected && MatchConfiguredPdos(&network.groups, &network.singles, &network.multis);
    DYX_TestFailAllocationsAfter(-1);
    if (matched) {
      succeeded = true;
      EXPECT_EQ(LinkTexts(network.singles, network.multis), expected);
      continue;
    }
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  }
  // Without this the loop could use up its passes on failures and the test would still succeed.
  EXPECT_TRUE(succeeded);
}

}  // namespace
