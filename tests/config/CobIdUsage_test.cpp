// The network's COB-ID usage: the sorted list of a fixture network (a manager and slaves,
// one of them without an SDO server, one without a description) checked against the CiA 301
// predefined connection set, exclude masks, the used-identifier question, running out of
// memory, the sort order and the localised descriptions.
#include "config/CobIdUsage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "CommFixture.h"
#include "TestNetwork.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/ConfigChecker.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"

namespace {

// Compares what the COB-ID collection returns with expectations held as plain values. BuildNetwork
// sets up the nodes, CollectCobIds fills a list of records, and Uses copies these into Use values
// that gtest can compare and print. Several tests share kNetworkUses as the expected result, so a
// change to BuildNetwork has to be matched there. The last error, the allocation countdown and the
// global localization table outlive a single test, so the fixtures set and reset them around each
// one. Comparison and text output are tested on records made by hand, without a network.
struct Use {
  uint32_t cobId, node, index, subIndex, kind;
  bool operator==(const Use& o) const {
    return cobId == o.cobId && node == o.node && index == o.index && subIndex == o.subIndex && kind == o.kind;
  }
};

// gtest picks this operator up for failure messages and PrintToString. The widest possible values
// need 66 characters, so the 96-byte buffer never cuts the text.
std::ostream& operator<<(std::ostream& out, const Use& u) {
  char text[96];
  std::snprintf(text, sizeof text, "{0x%X node %u [%04X,%u] kind %u}", u.cobId, u.node, u.index, u.subIndex, u.kind);
  return out << text;
}

// Keeps the list's order, so comparing two vectors checks the sorting as well as the contents. The
// result holds values instead of pointers and stays valid after DeleteCobIdUsages. The braces
// follow the member order of Use, which has to change together with them.
std::vector<Use> Uses(const CobIdUsageList& list) {
  std::vector<Use> uses;
  for (const CobIdUsage* u : list) uses.push_back({u->myCobId, u->myNode, u->myIndex, u->mySubIndex, u->myKind});
  return uses;
}

// The identifier CiA 301's predefined connection set gives a use (PDOs 1 to 4 only).
uint32_t Predefined(const Use& u) {
  switch (u.kind) {
    case CobIdKindNmt: return 0;
    case CobIdKindSync: return 0x80;
    case CobIdKindTime: return 0x100;
    case CobIdKindEmcy: return 0x80 + u.node;
    // Node 4's TPDO 3 is object 0x1802: 0x180 + 0x100 * 2 + 4 = 0x384. The formula holds up to
    // 0x1803; 0x1804 would already give 0x580 + node, the SDO response range.
    case CobIdKindTpdo: return 0x180 + 0x100 * (u.index - 0x1800) + u.node;
    // Node 2's RPDO 4 is object 0x1403: 0x200 + 0x100 * 3 + 2 = 0x502.
    case CobIdKindRpdo: return 0x200 + 0x100 * (u.index - 0x1400) + u.node;
    case CobIdKindSdoRequest: return 0x600 + u.node;
    case CobIdKindSdoResponse: return 0x580 + u.node;
    case CobIdKindErrorControl: return 0x700 + u.node;
  }
  // An unknown kind gets a value wider than 29 bits, which no CAN identifier can equal, so the
  // comparison in the test fails instead of passing by chance.
  return 0xFFFFFFFF;
}

// Holds the network and one list for the tests. TearDown frees myList, also when an assertion ends
// a test early; a test that uses a list of its own has to free it itself.
class CobIdUsageTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  void TearDown() override {
    // Comes first so that a test which stopped while allocations were set to fail does not pass
    // that state on to the next one.
    DYX_TestFailAllocationsAfter(-1);
    DeleteCobIdUsages(&myList);
  }

  // Returns null on failure and leaves stopping to the caller, because gtest's ASSERT macros work
  // only in functions returning void. The name is built from the decimal product code, so 0x310
  // becomes "comm_784".
  CanOpenDevice* AddComm(const CommEdsOptions& options, uint32_t nodeId) {
    std::string name = "comm_" + std::to_string(options.productCode);
    EdsFile* eds = net.FromText(CommEdsText(options), name.c_str());
    EXPECT_NE(eds, nullptr) << "fixture does not compile: error 0x" << std::hex << DYX_GetLastError();
    return eds ? net.Add(eds, nodeId) : nullptr;
  }

  // A new project has every writable PDO switched off (bit 31); the configuration switches
  // on the PDOs it uses, here all four of each direction on their predefined identifiers.
  static void EnablePdos(CanOpenDevice* node) {
    for (uint32_t n = 0; n < 4; ++n) {
      // In the fixture's description 0x1403 is read-only. Its default of $NODEID+0x500 already is
      // the predefined identifier of RPDO 4, so skipping it leaves the node as the tests expect.
      if (!CanOpenDevice::IsPdoCobIdReadOnly(node, 0x1400 + n)) {
        // The value has bit 31 clear, which is what switches the PDO on. For n = 2 on node 3 it is
        // 0x200 + 0x200 + 3 = 0x403.
        ASSERT_TRUE(node->SetValueU32(0x1400 + n, 1, 0x200 + 0x100 * n + node->myNodeId));
      }
      if (!CanOpenDevice::IsPdoCobIdReadOnly(node, 0x1800 + n)) {
        // The fixture gives 0x1803 equal low and high limits of $NODEID+0x480. For n = 3 this
        // writes 0x180 + 0x300 + node, exactly the one value those limits admit.
        ASSERT_TRUE(node->SetValueU32(0x1800 + n, 1, 0x180 + 0x100 * n + node->myNodeId));
      }
    }
  }

  // Node 1 the manager (SYNC and TIME producer, heartbeat 100 ms, an SDO client channel to
  // node 3), nodes 2 and 4 slaves of one description, node 3 a slave without SDO server,
  // node 5 without description.
  void BuildNetwork() {
    CommEdsOptions manager;
    manager.productCode = 0x310;
    manager.manager = true;
    manager.sdoClient = true;
    // Bit 30 marks the node as producer of SYNC; the identifier itself is 0x80. The slaves keep
    // the default 0x80 without that bit, so they are consumers and do not appear in the list.
    manager.syncCobId = 0x40000080;
    // Bit 30 marks the TIME producer in the same way, leaving 0x100 as the identifier.
    manager.timeCobId = 0x40000100;
    CommEdsOptions slave;
    slave.productCode = 0x320;
    slave.sdoClient = true;  // switched off (bit 31): no use
    CommEdsOptions noSdo;
    noSdo.productCode = 0x330;
    // Without object 0x1200 the node is still expected to use its default SDO channel. Those two
    // uses, 0x583 and 0x603, carry index 0 and sub-index 0 because no object describes them.
    noSdo.sdoServer = false;
    CanOpenDevice* n1 = AddComm(manager, 1);
    CanOpenDevice* n2 = AddComm(slave, 2);
    CanOpenDevice* n3 = AddComm(noSdo, 3);
    CanOpenDevice* n4 = AddComm(slave, 4);
    // A node without a description contributes just its default SDO pair, 0x585 and 0x605.
    CanOpenDevice* n5 = net.Add(nullptr, 5);
    ASSERT_TRUE(n1 && n2 && n3 && n4 && n5);
    // Has to run before the individual changes below, since it would overwrite them with the
    // predefined identifiers.
    for (CanOpenDevice* node : {n1, n2, n3, n4}) EnablePdos(node);
    // Heartbeat wins over guarding; guarding needs both guard time and life time factor.
    ASSERT_TRUE(SetU16(n1, 0x1017, 100));
    // Replaces the default 0x80000000, whose bit 31 keeps the channel off. Both identifiers are
    // also those of node 3's default channel, so 0x603 and 0x583 each appear twice in the list,
    // once for each node.
    ASSERT_TRUE(n1->SetValueU32(0x1280, 1, 0x603));
    ASSERT_TRUE(n1->SetValueU32(0x1280, 2, 0x583));
    // Node 2 gets a heartbeat and complete guarding as well. It is expected once, under 0x1017,
    // not a second time under 0x100C.
    ASSERT_TRUE(SetU16(n2, 0x1017, 200));
    ASSERT_TRUE(SetU16(n2, 0x100C, 50));
    ASSERT_TRUE(SetU8(n2, 0x100D, 2));
    // Node 3 has guard time and life time factor but no heartbeat, so its error control use is
    // listed under 0x100C.
    ASSERT_TRUE(SetU16(n3, 0x100C, 100));
    ASSERT_TRUE(SetU8(n3, 0x100D, 3));
    // The life time factor stays at its default 0, so node 4 is not guarded and 0x704 stays
    // unused.
    ASSERT_TRUE(SetU16(n4, 0x100C, 100));
    // PDO links and changes: node 2 receives node 3's TPDO 1, node 4 listens to node 1's
    // RPDO 2 identifier, node 4's TPDO 2 is off and its TPDO 3 uses a 29-bit identifier.
    ASSERT_TRUE(n2->SetValueU32(0x1400, 1, 0x183));
    ASSERT_TRUE(n4->SetValueU32(0x1401, 1, 0x301));
    ASSERT_TRUE(n4->SetValueU32(0x1801, 1, 0x80000284));
    // Bit 29 selects the 29-bit frame format and is not part of the identifier; the list is
    // expected to hold 0x12345, which sorts behind all 11-bit identifiers.
    ASSERT_TRUE(n4->SetValueU32(0x1802, 1, 0x20012345));
  }
  // Passes the value low byte first, with the length in bits: 200 becomes the bytes 0xC8, 0x00 and
  // the length 16.
  static bool SetU16(CanOpenDevice* node, uint32_t index, uint32_t value) {
    uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
    return node->SetValue(index, 0, bytes, 16);
  }
  static bool SetU8(CanOpenDevice* node, uint32_t index, uint32_t value) {
    uint8_t byte = uint8_t(value);
    return node->SetValue(index, 0, &byte, 8);
  }

  TestNetwork net;
  CobIdUsageList myList;
};

const uint32_t kNmt = CobIdKindNmt, kSync = CobIdKindSync, kTime = CobIdKindTime, kEmcy = CobIdKindEmcy,
               kTpdo = CobIdKindTpdo, kRpdo = CobIdKindRpdo, kReq = CobIdKindSdoRequest,
               kResp = CobIdKindSdoResponse, kErr = CobIdKindErrorControl;

// The fixture network's uses, in the order of the list: identifier, then kind, then node.
const std::vector<Use> kNetworkUses = {
    {0x000, 0, 0, 0, kNmt},
    {0x080, 1, 0x1005, 0, kSync},
    {0x081, 1, 0x1014, 0, kEmcy}, {0x082, 2, 0x1014, 0, kEmcy}, {0x083, 3, 0x1014, 0, kEmcy},
    {0x084, 4, 0x1014, 0, kEmcy},
    {0x100, 1, 0x1012, 0, kTime},
    {0x181, 1, 0x1800, 1, kTpdo},
    {0x182, 2, 0x1800, 1, kTpdo},
    {0x183, 3, 0x1800, 1, kTpdo}, {0x183, 2, 0x1400, 1, kRpdo},  // same identifier: lower kind first
    {0x184, 4, 0x1800, 1, kTpdo},
    {0x201, 1, 0x1400, 1, kRpdo}, {0x203, 3, 0x1400, 1, kRpdo}, {0x204, 4, 0x1400, 1, kRpdo},
    {0x281, 1, 0x1801, 1, kTpdo}, {0x282, 2, 0x1801, 1, kTpdo}, {0x283, 3, 0x1801, 1, kTpdo},
    {0x301, 1, 0x1401, 1, kRpdo}, {0x301, 4, 0x1401, 1, kRpdo},  // same kind: lower node first
    {0x302, 2, 0x1401, 1, kRpdo}, {0x303, 3, 0x1401, 1, kRpdo},
    {0x381, 1, 0x1802, 1, kTpdo}, {0x382, 2, 0x1802, 1, kTpdo}, {0x383, 3, 0x1802, 1, kTpdo},
    {0x401, 1, 0x1402, 1, kRpdo}, {0x402, 2, 0x1402, 1, kRpdo}, {0x403, 3, 0x1402, 1, kRpdo},
    {0x404, 4, 0x1402, 1, kRpdo},
    {0x481, 1, 0x1803, 1, kTpdo}, {0x482, 2, 0x1803, 1, kTpdo}, {0x483, 3, 0x1803, 1, kTpdo},
    {0x484, 4, 0x1803, 1, kTpdo},
    {0x501, 1, 0x1403, 1, kRpdo}, {0x502, 2, 0x1403, 1, kRpdo}, {0x503, 3, 0x1403, 1, kRpdo},
    {0x504, 4, 0x1403, 1, kRpdo},
    {0x581, 1, 0x1200, 2, kResp}, {0x582, 2, 0x1200, 2, kResp},
    {0x583, 1, 0x1280, 2, kResp}, {0x583, 3, 0, 0, kResp},  // node 3's default channel
    {0x584, 4, 0x1200, 2, kResp}, {0x585, 5, 0, 0, kResp},
    {0x601, 1, 0x1200, 1, kReq}, {0x602, 2, 0x1200, 1, kReq},
    {0x603, 1, 0x1280, 1, kReq}, {0x603, 3, 0, 0, kReq},
    {0x604, 4, 0x1200, 1, kReq}, {0x605, 5, 0, 0, kReq},
    {0x701, 1, 0x1017, 0, kErr}, {0x702, 2, 0x1017, 0, kErr}, {0x703, 3, 0x100C, 0, kErr},
    {0x12345, 4, 0x1802, 1, kTpdo},
};

TEST_F(CobIdUsageTest, AnEmptyProjectUsesOnlyTheNmtIdentifier) {
  ASSERT_TRUE(net.myConfig.CollectCobIds(kCobIdExcludeNone, &myList));
  EXPECT_EQ(Uses(myList), (std::vector<Use>{{0, 0, 0, 0, kNmt}}));
}

TEST_F(CobIdUsageTest, FixtureNetworkListsEveryUseInOrder) {
  // An ASSERT inside BuildNetwork leaves only that function. This wrapper is what ends the test
  // too, before it works on a half-built network.
  ASSERT_NO_FATAL_FAILURE(BuildNetwork());
  ASSERT_TRUE(net.myConfig.CollectCobIds(kCobIdExcludeNone, &myList)) << std::hex << DYX_GetLastError();
  EXPECT_EQ(Uses(myList), kNetworkUses);
}

TEST_F(CobIdUsageTest, UnchangedUsesFollowThePredefinedConnectionSet) {
  ASSERT_NO_FATAL_FAILURE(BuildNetwork());
  ASSERT_TRUE(net.myConfig.CollectCobIds(kCobIdExcludeNone, &myList));
  // The uses the fixture moved away from their predefined identifiers.
  auto changed = [](const Use& u) {
    // Matches five uses: one RPDO of node 2, an RPDO and a TPDO of node 4, and both identifiers of
    // node 1's SDO client. Node 4's TPDO 2 was changed as well, but it is off and therefore not in
    // the list.
    return (u.node == 2 && u.index == 0x1400) || (u.node == 4 && (u.index == 0x1401 || u.index == 0x1802)) ||
           (u.node == 1 && u.index == 0x1280);
  };
  uint32_t checked = 0;
  for (const Use& u : Uses(myList)) {
    SCOPED_TRACE(::testing::PrintToString(u));
    if (changed(u)) continue;
    EXPECT_EQ(u.cobId, Predefined(u));
    ++checked;
  }
  // Makes sure the loop really compared something: of the 53 uses 48 have to remain. An empty
  // list, or a condition above that skips too much, would otherwise pass unnoticed.
  EXPECT_EQ(checked, kNetworkUses.size() - 5);
}

// Corpus test: a real description of the outside sample folder.
TEST_F(CobIdUsageTest, ASampleDescriptionFollowsThePredefinedConnectionSet) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  EdsFile* eds = net.Shared("systec_IoX1_16DI_8DO.eds");
  ASSERT_NE(eds, nullptr) << std::hex << DYX_GetLastError();
  CanOpenDevice* node = net.Add(eds, 0x21);
  ASSERT_NE(node, nullptr);
  ASSERT_NO_FATAL_FAILURE(EnablePdos(node));
  ASSERT_TRUE(net.myConfig.CollectCobIds(kCobIdExcludeNone, &myList));
  bool request = false, response = false;
  for (const Use& u : Uses(myList)) {
    SCOPED_TRACE(::testing::PrintToString(u));
    // For 0x1804 Predefined would calculate 0x580 + 0x21 = 0x5A1, the node's SDO response
    // identifier, so PDOs from the fifth on are not compared.
    if ((u.kind == kTpdo || u.kind == kRpdo) && (u.index & 0xFF) >= 4) continue;  // beyond the set
    EXPECT_EQ(u.cobId, Predefined(u));
    // The loop alone would also pass if the list had no SDO uses. The two flags demand both halves
    // of the channel, 0x600 + 0x21 and 0x580 + 0x21.
    request |= u.kind == kReq && u.cobId == 0x621;
    response |= u.kind == kResp && u.cobId == 0x5A1;
  }
  EXPECT_TRUE(request);
  EXPECT_TRUE(response);
}

// Many descriptions carry further SDO servers and clients whose COB-IDs are 0 until someone
// configures them: such a channel uses no identifier, least of all the NMT one, and the
// checker finds nothing wrong with it.
TEST_F(CobIdUsageTest, SdoChannelWithCobIdZeroIsNotConfiguredAndUsesNoIdentifier) {
  using namespace commfixture;
  CommEdsOptions o;
  o.productCode = 0x340;
  std::map<uint32_t, std::string> sections = Sections(o);
  auto channel = [](uint32_t index, const char* name, const char* request, const char* response) {
    return Record(index, name, 3) + Entry(Sub(index, 0), "Number of entries", "0x0005", "ro", "2") +
           Entry(Sub(index, 1), "COB-ID client to server", "0x0007", "rw", request) +
           Entry(Sub(index, 2), "COB-ID server to client", "0x0007", "rw", response);
  };
  sections[0x1201] = channel(0x1201, "Second server SDO parameter", "0", "0");
  // A half-configured channel: the request has an identifier but the response is 0. It has to
  // count as not configured as a whole, so 0x640 must not show up either.
  sections[0x1202] = channel(0x1202, "Third server SDO parameter", "0x640", "0");
  sections[0x1281] = channel(0x1281, "Client SDO parameter", "0", "0");
  std::string header = HeaderText({.fileName = "comm_340.eds",
                                   .description = "communication fixture",
                                   .productName = "Comm 340",
                                   .productCode = 0x340,
                                   .orderCode = "C1",
                                   .manager = false,
                                   .granularity = 8,
                                   .rxPdos = 4,
                                   .txPdos = 4});
  // The object lists are generated from the same map as the sections, so the channels added above
  // are both announced and described.
  EdsFile* eds = net.FromText(header + ObjectListsAndSections(sections), "comm_340");
  ASSERT_NE(eds, nullptr) << std::hex << DYX_GetLastError();
  CanOpenDevice* node = net.Add(eds, 2);
  ASSERT_NE(node, nullptr);
  ASSERT_TRUE(net.myConfig.CollectCobIds(CobIdKindBit(kTpdo) | CobIdKindBit(kRpdo), &myList));
  EXPECT_EQ(Uses(myList), (std::vector<Use>{{0x000, 0, 0, 0, kNmt},
                                            {0x082, 2, 0x1014, 0, kEmcy},
                                            {0x582, 2, 0x1200, 2, kResp},
                                            {0x602, 2, 0x1200, 1, kReq}}));
  // Configured, the channel is a use like any other.
  ASSERT_TRUE(node->SetValueU32(0x1201, 1, 0x642));
  ASSERT_TRUE(node->SetValueU32(0x1201, 2, 0x5C2));
  EXPECT_TRUE(net.myConfig.IsCobIdUsed(0x642, 0));
  EXPECT_TRUE(net.myConfig.IsCobIdUsed(0x5C2, 0));
  // Configuring 0x1201 must not bring in its neighbour 0x1202, whose response is still 0.
  EXPECT_FALSE(net.myConfig.IsCobIdUsed(0x640, 0));

  ConfigChecker checker;
  checker.myConfig = &net.myConfig;
  ASSERT_TRUE(checker.RunAndSort());
  // Findings below the level of an error are allowed here.
  for (const ConfigProblem& problem : checker.myProblems) EXPECT_FALSE(problem.IsError()) << problem.myCode;
}

TEST_F(CobIdUsageTest, ExcludeMasksLeaveOutExactlyTheirKinds) {
  ASSERT_NO_FATAL_FAILURE(BuildNetwork());
  struct Case {
    const char* what;
    uint32_t mask;
  };
  const Case kCases[] = {
      {"nothing left out", kCobIdExcludeNone},
      {"NMT", CobIdKindBit(kNmt)},
      {"both PDO kinds (48)", kCobIdExcludePdos},
      {"SDO requests only", CobIdKindBit(kReq)},
      {"SDO responses only", CobIdKindBit(kResp)},
      {"both SDO kinds", CobIdKindBit(kReq) | CobIdKindBit(kResp)},
      {"error control", CobIdKindBit(kErr)},
      {"SYNC, TIME and EMCY", CobIdKindBit(kSync) | CobIdKindBit(kTime) | CobIdKindBit(kEmcy)},
      {"everything (0x1FF)", kCobIdExcludeAll},
  };
  // 48 is 0x30, bits 4 and 5, one for each PDO kind. Renumbering the kinds would change the value
  // and fail here.
  EXPECT_EQ(kCobIdExcludePdos, 48u);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // Filtering the full expectation keeps its order, so each case also checks that leaving kinds
    // out does not disturb the sorting. With every kind masked the expected list is empty.
    std::vector<Use> expected;
    for (const Use& u : kNetworkUses)
      if (!(c.mask & CobIdKindBit(u.kind))) expected.push_back(u);
    CobIdUsageList list;
    EXPECT_TRUE(net.myConfig.CollectCobIds(c.mask, &list));
    EXPECT_EQ(Uses(list), expected);
    DeleteCobIdUsages(&list);
  }
}

TEST_F(CobIdUsageTest, IsCobIdUsedAsksTheCollectedList) {
  ASSERT_NO_FATAL_FAILURE(BuildNetwork());
  struct Case {
    uint32_t cobId, mask;
    bool used;
  };
  const Case kCases[] = {
      {0x183, kCobIdExcludeNone, true},
      {0x183, kCobIdExcludePdos, false},      // only PDOs use it
      {0x202, kCobIdExcludeNone, false},      // node 2's RPDO 1 moved to 0x183
      {0x284, kCobIdExcludeNone, false},      // node 4's TPDO 2 is off
      {0x12345, kCobIdExcludeNone, true},     // 29-bit identifier, bit 29 itself dropped
      {0x20012345, kCobIdExcludeNone, false},
      {0x703, kCobIdExcludeNone, true},       // node 3 guarded
      {0x704, kCobIdExcludeNone, false},      // node 4: guard time without life time factor
      {0x705, kCobIdExcludeNone, false},      // node 5 has no description
      {0x605, kCobIdExcludeNone, true},       // but its default SDO channel
      {0x000, kCobIdExcludeNone, true},
      {0x000, CobIdKindBit(kNmt), false},
      {0x080, kCobIdExcludeNone, true},       // node 1 produces SYNC; the slaves only consume it
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "0x" << c.cobId << " mask 0x" << c.mask);
    EXPECT_EQ(net.myConfig.IsCobIdUsed(c.cobId, c.mask), c.used);
  }
}

TEST_F(CobIdUsageTest, RunningOutOfMemoryFailsAndKeepsWhatWasCollected) {
  ASSERT_NO_FATAL_FAILURE(BuildNetwork());
  bool collected = false;
  int successes = 0;
  // Each round lets one more allocation succeed before the failures start, so the collection is
  // interrupted at each of its allocations in turn until it gets through. The limit of 200 ends
  // the loop if it never does.
  for (; successes < 200 && !collected; ++successes) {
    SCOPED_TRACE(successes);
    CobIdUsageList list;
    // Cleared in each round, so that a failing round has to report its own error and cannot pass
    // on the previous one's.
    DYX_SetLastError(0);
    DYX_TestFailAllocationsAfter(successes);
    collected = net.myConfig.CollectCobIds(kCobIdExcludeNone, &list);
    DYX_TestFailAllocationsAfter(-1);
    if (!collected) {
      EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_OUT_OF_MEMORY));
      // A record costs at least one allocation, so there cannot be more records than allocations
      // that succeeded.
      EXPECT_LE(list.Count(), successes);
    } else {
      EXPECT_EQ(Uses(list), kNetworkUses);
    }
    DeleteCobIdUsages(&list);  // the caller frees what was collected either way
  }
  EXPECT_TRUE(collected);
  // The counter is raised once more after the round that succeeds. Being greater than 53 therefore
  // means that at least 53 allocations were needed, one for each record.
  EXPECT_GT(successes, int(kNetworkUses.size()));  // every record was a chance to fail
  DYX_TestFailAllocationsAfter(0);
  // Node 2's TPDO 1 does use 0x182, yet the answer is false because the collection behind the
  // question failed. A caller can tell this from a real "not used" only by the last error.
  EXPECT_FALSE(net.myConfig.IsCobIdUsed(0x182, kCobIdExcludeNone));
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_OUT_OF_MEMORY));
}

TEST_F(CobIdUsageTest, ANodeIdOutsideTheNetworkStopsTheCollection) {
  ASSERT_NO_FATAL_FAILURE(BuildNetwork());
  // Valid node-IDs run from 1 to 127, so 0 and 128 are the nearest values outside. The low seven
  // bits of 0x105 are 5, which catches a check that looks at a masked value.
  for (uint32_t badId : {0u, 128u, 0x105u}) {
    SCOPED_TRACE(badId);
    CanOpenDevice* last = net.myConfig.myNodes[net.myConfig.myNodes.Count() - 1];
    const uint32_t id = last->myNodeId;
    last->myNodeId = badId;  // a damaged project: 0x105 would give node 5's identifiers
    DYX_SetLastError(0);
    EXPECT_FALSE(net.myConfig.CollectCobIds(kCobIdExcludeNone, &myList));
    EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_ILLEGAL));
    // Unlike running out of memory, this leaves nothing behind, not even the NMT use or those of
    // the valid nodes before the bad one.
    EXPECT_EQ(myList.Count(), 0);
    // Restores the node for the next round. The checks above are EXPECTs, so a failing one still
    // reaches this line.
    last->myNodeId = id;
  }
}

TEST(CobIdUsageOrder, CompareOrdersByIdentifierThenKindThenNodeObjectAndSubIndex) {
  struct Case {
    const char* what;
    CobIdUsage a, b;
    int sign;
  };
  auto use = [](uint32_t cobId, uint32_t node, uint32_t index, uint32_t sub, uint32_t kind) {
    CobIdUsage u;
    u.myCobId = cobId;
    u.myNode = node;
    u.myIndex = index;
    u.mySubIndex = sub;
    u.myKind = kind;
    return u;
  };
  // In several rows a later key points the other way, so that the earlier one has to decide: 0x181
  // on node 9 still comes before 0x182 on node 1, and a TPDO of node 9 before an RPDO of node 1.
  const Case kCases[] = {
      {"identifier first", use(0x181, 9, 0x1800, 1, kTpdo), use(0x182, 1, 0x1800, 1, kTpdo), -1},
      {"29-bit identifiers after 11-bit ones", use(0x1FFFFFFF, 1, 0x1800, 1, kTpdo), use(0x7FF, 1, 0x1800, 1, kTpdo), 1},
      {"then the kind", use(0x182, 9, 0x1800, 1, kTpdo), use(0x182, 1, 0x1400, 1, kRpdo), -1},
      {"then the node", use(0x301, 4, 0x1401, 1, kRpdo), use(0x301, 1, 0x1401, 1, kRpdo), 1},
      {"then the object", use(0x301, 1, 0x1401, 1, kRpdo), use(0x301, 1, 0x1400, 1, kRpdo), 1},
      {"then the sub-index", use(0x583, 1, 0x1280, 1, kResp), use(0x583, 1, 0x1280, 2, kResp), -1},
      {"the highest node against none", use(0x583, 127, 0xFFFF, 255, kResp), use(0x583, 0, 0, 0, kResp), 1},
      {"equal", use(0x80, 1, 0x1005, 0, kSync), use(0x80, 1, 0x1005, 0, kSync), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int result = CompareCobIdUsage(&c.a, &c.b);
    // Reduces the result to -1, 0 or 1, because a comparison function promises only the sign: 37
    // gives 1 - 0 = 1 and -5 gives 0 - 1 = -1.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    // Swapping the arguments has to flip the sign; sorting relies on this, and equal records have
    // to give 0 both ways.
    int reverse = CompareCobIdUsage(&c.b, &c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
  }
}

// --- Descriptions ---

class CobIdUsageTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    // mkdtemp replaces the X characters in place, so this has to be a writable array, and the
    // folder name is valid only after the call.
    char pattern[] = "/tmp/zek_cobid_texts_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    myFolder = pattern;
    myTable = myFolder + "/CobIdTexts.loc";
    FILE* f = std::fopen(myTable.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // One text to a line, key and text separated by a tab. %1 and %2 are filled in by the
    // description; for PDOs %1 is the PDO number and %2 the node.
    std::fputs(
        "LOC_PRINT_COBID_NMT_MASTER_COMMANDS\tNMT master commands\n"
        "LOC_PRINT_COBID_SYNC_MESSAGE\tSYNC from node %1\n"
        "LOC_PRINT_COBID_TIME_STAMP\tTIME from node %1\n"
        "LOC_PRINT_COBID_EMERGENCY_MESSAGES\tEMCY of node %1\n"
        "LOC_PRINT_COBID_USED_TPDO\tTPDO %1 of node %2\n"
        "LOC_PRINT_COBID_USED_RPDO\tRPDO %1 of node %2\n"
        "LOC_PRINT_COBID_SDO_REQUEST\tSDO request to node %1\n"
        "LOC_PRINT_COBID_SDO_RESPONSE\tSDO response of node %1\n"
        "LOC_PRINT_COBID_HEARTBEAT_NODEGUARDING\tError control of node %1\n",
        f);
    // Closing flushes the buffered text; before that LoadTable could find the file empty or
    // incomplete.
    std::fclose(f);
    ASSERT_NE(DYX_GlobalLocalization, nullptr);
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(myTable.c_str()));
  }
  // gtest calls this even if an ASSERT in SetUp failed, hence the check for null. The file goes
  // before the folder because rmdir removes only empty directories.
  void TearDown() override {
    if (DYX_GlobalLocalization) DYX_GlobalLocalization->UnloadTable(myTable.c_str());
    unlink(myTable.c_str());
    rmdir(myFolder.c_str());
  }

  // Leaves identifier and sub-index at their defaults, as the expected texts contain neither.
  static CobIdUsage Make(uint32_t kind, uint32_t node, uint32_t index) {
    CobIdUsage u;
    u.myKind = kind;
    u.myNode = node;
    u.myIndex = index;
    return u;
  }

  std::string myFolder;
  std::string myTable;
};

TEST_F(CobIdUsageTextTest, EveryKindIsDescribedWithItsNodeAndPdoNumber) {
  struct Case {
    CobIdUsage use;
    const char* text;
  };
  // The PDO number is the distance from the first communication object plus one: 0x1802 - 0x1800 +
  // 1 = 3, and the last TPDO, 0x19FF, gives 512.
  const Case kCases[] = {
      {Make(kNmt, 0, 0), "NMT master commands"},
      {Make(kSync, 1, 0x1005), "SYNC from node 1"},
      {Make(kTime, 1, 0x1012), "TIME from node 1"},
      {Make(kEmcy, 12, 0x1014), "EMCY of node 12"},
      {Make(kTpdo, 4, 0x1802), "TPDO 3 of node 4"},
      {Make(kTpdo, 127, 0x19FF), "TPDO 512 of node 127"},
      {Make(kRpdo, 3, 0x1400), "RPDO 1 of node 3"},
      {Make(kReq, 5, 0), "SDO request to node 5"},
      {Make(kResp, 5, 0x1200), "SDO response of node 5"},
      {Make(kErr, 3, 0x100C), "Error control of node 3"},
      {Make(9, 3, 0), ""},  // no such kind
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // The old content shows whether the buffer is really written: for the unknown kind 9 the call
    // has to succeed and leave an empty string, not the previous text.
    char16_t buffer[64] = u"old text";
    EXPECT_TRUE(DescribeCobIdUsage(buffer, 64, &c.use));
    EXPECT_EQ(Narrow(buffer), c.text);
  }
}

TEST_F(CobIdUsageTextTest, ShortBuffersCutTheFixedTextAndRefuseFormattedOnes) {
  CobIdUsage nmt = Make(kNmt, 0, 0);
  char16_t buffer[8];
  // The size counts characters including the terminator, so 4 leaves room for "NMT". The NMT text
  // has no placeholders and is cut without an error.
  EXPECT_TRUE(DescribeCobIdUsage(buffer, 4, &nmt));
  EXPECT_EQ(Narrow(buffer), "NMT");

  CobIdUsage tpdo = Make(kTpdo, 4, 0x1802);
  // "TPDO 3 of node 4" needs 16 characters and a terminator. A formatted text that does not fit is
  // refused, not cut, since a shortened number could be taken for another node.
  EXPECT_FALSE(DescribeCobIdUsage(buffer, 8, &tpdo));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_BUFFER_TOO_SMALL));

  // The next call is expected to set the same error code, so the one from the call above has to be
  // cleared first.
  DYX_SetLastError(0);
  // With size 0 there is no room even for the terminator, so the fixed text fails as well.
  EXPECT_FALSE(DescribeCobIdUsage(buffer, 0, &nmt));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_BUFFER_TOO_SMALL));
}

}  // namespace
