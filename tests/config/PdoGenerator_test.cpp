// The PDO mapping generator: link rows become TPDOs, RPDOs, mappings and COB-IDs of the
// project (fan-out, packing, dummy fill, predefined and pooled COB-IDs, parameters), locked
// PDOs stay as they are, rows that cannot be placed get their status and leave the project
// untouched, a failed write-back puts everything back, a second run changes nothing, the
// links read back equal the rows, and the concise DCF replays every PDO in a safe order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CommFixture.h"
#include "GeneratorNetwork.h"
#include "TestNetwork.h"
#include "tests/config/ConciseDcfBytes.h"
#include "config/CanOpenDevice.h"
#include "config/ConciseDcf.h"
#include "config/ParameterValue.h"
#include "config/PdoCapability.h"
#include "config/PdoGenerator.h"
#include "config/PdoLink.h"
#include "config/PdoLinkList.h"
#include "config/PdoReadBack.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "eds/EdsFile.h"
#include "eds/MappableObjectTable.h"

namespace {

using namespace genfixture;

// A receiver with a single RPDO.
GenEds OneRpdo() {
  // Everything but the product number and the RPDO count is as in Plain(), so a scenario using
  // this node differs from the others only in running out of RPDOs after the first.
  GenEds o = Plain();
  o.product = 0x614;
  o.rpdos = 1;
  return o;
}

// Both settings touched here are global. TearDown switches the allocation countdown off with -1
// even when an ASSERT leaves a test while it is armed; otherwise the next test would start with
// failing allocations.
class PdoGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  void TearDown() override { DYX_TestFailAllocationsAfter(-1); }
};

// --- Placing rows ---

TEST_F(PdoGeneratorTest, ScenariosGiveTheExpectedPdosAndRowResults) {
  // Nodes and rows go in, texts come out. Comparing texts keeps a whole PDO or row result on one
  // line, so a mismatch prints the complete expected and actual state.
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, GenEds>> nodes;
    // The values after the two node and index pairs are transmission type, event timer, inhibit
    // time, SYNC start and COB-ID. A type left out acts as 255, and a COB-ID of 0 leaves the
    // choice to the generator. So {1, 0x2000, 2, 0x2000, 254, 100, 50} comes out as "t254 i50
    // e100".
    std::vector<RowInput> rows;
    // One text per row, in row order: COB-ID, then TPDO number and position, then RPDO number and
    // position, all counted from 0. "0x40000281 T1@0 R1@0" is the first entry of 0x1801 and of
    // 0x1401. The 0x40000000 appears on rows that came without a COB-ID; a row that names 0x181
    // itself stays at 0x00000181. A text with "!" shows a status instead.
    std::vector<std::string> rowTexts;
    // The text holds COB-ID, transmission type, for TPDOs also inhibit time, event timer and SYNC
    // start, and then the mapping. An entry is index, subindex and bit length, so 20100010 is
    // 0x2010 sub 0 with 16 bits.
    std::vector<std::pair<std::pair<uint32_t, uint32_t>, std::string>> pdos;  // (node, comm) -> text
    // This lists every PDO left switched on, as node:index in hex. It catches an extra PDO that
    // the selective list above would miss.
    std::string validPdos;
    // 0x40000181 here means node 2 handles SYNC on 0x181, which takes that identifier away from
    // node 1's first TPDO.
    uint32_t syncCobIdOfNode2 = 0;   // 0x1005 of node 2 when not 0
  };
  // Row order does not decide the packing; bigger objects go first. With rows of 8, 16, 32 and 16
  // bits, 32 + 16 + 16 fill the 64 bits of the first PDO and the 8-bit object of row one lands in
  // the second. Dummy entries carry a data type index: 00050008 skips 8 bits and 00060010 skips
  // 16. Predefined identifiers are a base plus node id: 0x181 for the first TPDO of node 1, 0x202
  // for the first RPDO of node 2, 0x303 for the second RPDO of node 3.
  const Case kCases[] = {
      {"one source to several destinations",
       {{1, Plain()}, {2, Plain()}, {3, Plain()}},
       {{1, 0x2000, 2, 0x2000}, {1, 0x2000, 3, 0x2001}},
       {"0x40000181 T0@0 R0@0", "0x40000181 T0@0 R0@0"},
       {{{1, 0x1800}, "0x181 t255 i0 e0 s0 [20000008]"},
        {{2, 0x1400}, "0x181 t255 [20000008]"},
        {{3, 0x1400}, "0x181 t255 [20010008]"}},
       "1:1800 2:1400 3:1400"},
      {"four words fill one PDO, a fifth object goes to the next",
       {{1, Plain()}, {2, Plain()}},
       {{1, 0x2000, 2, 0x2000}, {1, 0x2010, 2, 0x2010}, {1, 0x2011, 2, 0x2011}, {1, 0x2012, 2, 0x2012},
        {1, 0x2013, 2, 0x2013}},
       {"0x40000281 T1@0 R1@0", "0x40000181 T0@0 R0@0", "0x40000181 T0@1 R0@1", "0x40000181 T0@2 R0@2",
        "0x40000181 T0@3 R0@3"},
       {{{1, 0x1800}, "0x181 t255 i0 e0 s0 [20100010 20110010 20120010 20130010]"},
        {{1, 0x1801}, "0x281 t255 i0 e0 s0 [20000008]"},
        {{2, 0x1400}, "0x181 t255 [20100010 20110010 20120010 20130010]"},
        {{2, 0x1401}, "0x281 t255 [20000008]"}},
       "1:1800 1:1801 2:1400 2:1401"},
      {"first fit: 32, 16 and 16 bits, then 8 bits in the next PDO",
       {{1, Plain()}, {2, Plain()}},
       {{1, 0x2000, 2, 0x2000}, {1, 0x2010, 2, 0x2010}, {1, 0x2020, 2, 0x2020}, {1, 0x2011, 2, 0x2011}},
       {"0x40000281 T1@0 R1@0", "0x40000181 T0@1 R0@1", "0x40000181 T0@0 R0@0", "0x40000181 T0@2 R0@2"},
       {{{1, 0x1800}, "0x181 t255 i0 e0 s0 [20200020 20100010 20110010]"},
        {{1, 0x1801}, "0x281 t255 i0 e0 s0 [20000008]"}},
       "1:1800 1:1801 2:1400 2:1401"},
      {"dummy entries fill what a receiver does not take",
       {{1, Plain()}, {2, Plain()}, {3, Plain()}},
       {{1, 0x2010, 2, 0x2010}, {1, 0x2000, 3, 0x2000}},
       {"0x40000181 T0@0 R0@0", "0x40000181 T0@0 R0@0"},
       {{{1, 0x1800}, "0x181 t255 i0 e0 s0 [20100010 20000008]"},
        {{2, 0x1400}, "0x181 t255 [20100010 00050008]"},
        {{3, 0x1400}, "0x181 t255 [00060010 20000008]"}},
       "1:1800 2:1400 3:1400"},
      {"receivers without dummy types get a PDO each",
       {{1, Plain()}, {2, NoDummies()}, {3, NoDummies()}},
       {{1, 0x2010, 2, 0x2010}, {1, 0x2000, 3, 0x2000}},
       {"0x40000181 T0@0 R0@0", "0x40000281 T1@0 R0@0"},
       {{{1, 0x1800}, "0x181 t255 i0 e0 s0 [20100010]"},
        {{1, 0x1801}, "0x281 t255 i0 e0 s0 [20000008]"},
        {{2, 0x1400}, "0x181 t255 [20100010]"},
        {{3, 0x1400}, "0x281 t255 [20000008]"}},
       "1:1800 1:1801 2:1400 3:1400"},
      {"COB-IDs by TPDO position, the fifth from the pool",
       {{1, Plain()}, {2, Plain()}},
       {{1, 0x2000, 2, 0x2000, 1}, {1, 0x2001, 2, 0x2001, 2}, {1, 0x2002, 2, 0x2002, 3},
        {1, 0x2003, 2, 0x2003, 254}, {1, 0x2004, 2, 0x2004, 255}},
       {"0x40000181 T0@0 R0@0", "0x40000281 T1@0 R1@0", "0x40000381 T2@0 R2@0", "0x40000481 T3@0 R3@0",
        "0x400001FF T4@0 R4@0"},
       {{{1, 0x1804}, "0x1FF t255 i0 e0 s0 [20040008]"}, {{2, 0x1404}, "0x1FF t255 [20040008]"}},
       "1:1800 1:1801 1:1802 1:1803 1:1804 2:1400 2:1401 2:1402 2:1403 2:1404"},
      {"beyond four TPDOs the receiver's second RPDO names the COB-ID",
       {{1, Plain()}, {2, Plain()}, {3, Plain()}},
       {{1, 0x2000, 2, 0x2000, 1}, {1, 0x2001, 2, 0x2001, 2}, {1, 0x2002, 2, 0x2002, 3},
        {1, 0x2003, 2, 0x2003, 254}, {1, 0x2004, 3, 0x2004, 255}, {2, 0x2005, 3, 0x2005, 255, 0, 0, 0, 0x222}},
       {"0x40000181 T0@0 R0@0", "0x40000281 T1@0 R1@0", "0x40000381 T2@0 R2@0", "0x40000481 T3@0 R3@0",
        "0x40000303 T4@0 R1@0", "0x00000222 T0@0 R0@0"},
       {{{1, 0x1804}, "0x303 t255 i0 e0 s0 [20040008]"},
        {{3, 0x1400}, "0x222 t255 [20050008]"},
        {{3, 0x1401}, "0x303 t255 [20040008]"}},
       "1:1800 1:1801 1:1802 1:1803 1:1804 2:1400 2:1401 2:1402 2:1403 2:1800 3:1400 3:1401"},
      {"a predefined COB-ID used by another service goes to the receiver's",
       {{1, Plain()}, {2, Plain()}},
       {{1, 0x2000, 2, 0x2000}},
       {"0x40000202 T0@0 R0@0"},
       {{{1, 0x1800}, "0x202 t255 i0 e0 s0 [20000008]"}, {{2, 0x1400}, "0x202 t255 [20000008]"}},
       "1:1800 2:1400",
       0x40000181},
      {"transmission types, event timer, inhibit time and SYNC start",
       {{1, Plain()}, {2, Plain()}},
       {{1, 0x2000, 2, 0x2000, 254, 100, 50}, {1, 0x2001, 2, 0x2001, 10, 0, 0, 3}},
       {"0x40000281 T1@0 R1@0", "0x40000181 T0@0 R0@0"},
       {{{1, 0x1800}, "0x181 t10 i0 e0 s3 [20010008]"},
        {{1, 0x1801}, "0x281 t254 i50 e100 s0 [20000008]"},
        {{2, 0x1400}, "0x181 t10 [20010008]"},
        {{2, 0x1401}, "0x281 t254 [20000008]"}},
       "1:1800 1:1801 2:1400 2:1401"},
      // Node 4 takes only COB-IDs 0x200..0x2FF, so the second row cannot join the PDO of 0x181
      // that its parameters would share: its object gets a PDO of its own and is not sent on
      // 0x181 as well, where node 2 would take it into a dummy.
      {"an object goes only where a receiver takes it",
       {{1, Plain()}, {2, Plain()}, {4, NarrowRpdoCobIds()}},
       {{1, 0x2004, 2, 0x2004, 255, 0, 0, 0, 0x181}, {1, 0x2021, 4, 0x2020}},
       {"0x00000181 T0@0 R0@0", "0x40000281 T1@0 R0@0"},
       {{{1, 0x1800}, "0x181 t255 i0 e0 s0 [20040008]"},
        {{2, 0x1400}, "0x181 t255 [20040008]"},
        {{1, 0x1801}, "0x281 t255 i0 e0 s0 [20210020]"},
        {{4, 0x1400}, "0x281 t255 [20200020]"}},
       "1:1800 1:1801 2:1400 4:1400"},
      // The second row goes with the PDO of 0x181 and takes node 2's only RPDO; the third does
      // not fit there any more and waits for a PDO of its own, which node 2 having no RPDO
      // left must not hold up.
      {"a receiver with no RPDO left holds up no other receiver's row",
       {{1, Plain()}, {2, OneRpdo()}, {3, Plain()}},
       {{1, 0x2020, 3, 0x2020, 255, 0, 0, 0, 0x181}, {1, 0x2021, 2, 0x2021}, {1, 0x2010, 3, 0x2010}},
       {"0x00000181 T0@0 R0@0", "0x40000181 T0@0 R0@0", "0x40000281 T1@0 R1@0"},
       {{{1, 0x1800}, "0x181 t255 i0 e0 s0 [20200020 20210020]"},
        {{2, 0x1400}, "0x181 t255 [00070020 20210020]"},
        {{3, 0x1400}, "0x181 t255 [20200020 00070020]"},
        {{1, 0x1801}, "0x281 t255 i0 e0 s0 [20100010]"},
        {{3, 0x1401}, "0x281 t255 [20100010]"}},
       "1:1800 1:1801 2:1400 3:1400 3:1401"},
      {"an incomplete row is a warning and the others are written",
       {{1, Plain()}, {2, Plain()}},
       {{1, 0x2000, 2, 0x2000}, {1, 0x2001, 0, 0}},
       {"0x40000181 T0@0 R0@0", "!0x10000001"},
       {{{1, 0x1800}, "0x181 t255 i0 e0 s0 [20000008]"}},
       "1:1800 2:1400"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GenNet g;
    for (const auto& [id, eds] : c.nodes) ASSERT_NE(g.Add(eds, id), nullptr);
    // Set before the run, because the generator has to find the identifier taken when it chooses
    // one for the row.
    if (c.syncCobIdOfNode2) {
      ASSERT_TRUE(g.net.Node(2)->SetValueU32(0x1005, 0, c.syncCobIdOfNode2));
    }
    // A true result only says that the run went through to its end. Rows that could not be placed
    // show up in g.failed, so both have to be checked.
    ASSERT_TRUE(g.Run(c.rows)) << std::hex << DYX_GetLastError();
    EXPECT_FALSE(g.failed);
    EXPECT_EQ(g.list.myMappingValid, 1);
    EXPECT_EQ(g.RowTexts(), c.rowTexts);
    // Only the PDOs named by the case are compared in full; some cases leave out those whose
    // content follows from the row texts.
    for (const auto& [pdo, text] : c.pdos) EXPECT_EQ(g.PdoText(pdo.first, pdo.second), text) << std::hex << pdo.second;
    EXPECT_EQ(g.ValidPdos(), c.validPdos);
    // The whole run is one undo step, however many nodes and objects it writes.
    EXPECT_EQ(g.UndoPushes(), 1u);
    // The flag must be down again after the run, or the project would still count as being in the
    // middle of a mapping change.
    EXPECT_FALSE(g.net.myConfig.myPdoMappingChangeInProgressFlag);
  }
}

// A PDO that carries nothing is switched off: its predefined identifier with bit 31, or
// the settings' value when the description's default is none.
TEST_F(PdoGeneratorTest, UnusedPdosAreSwitchedOffAndTheirMappingsEmptied) {
  // Two nodes are enough to show that the node id enters the identifiers: 0x80000184 for the first
  // TPDO of node 4, 0x80000505 for the fourth RPDO of node 5.
  GenNet g;
  ASSERT_NE(g.Add(Plain(), 4), nullptr);
  ASSERT_NE(g.Add(Plain(), 5), nullptr);
  CanOpenDevice* node = g.net.Node(4);
  // A PDO left valid and mapped from an earlier configuration.
  ASSERT_TRUE(node->SetValueU32(0x1801, 1, 0x285));
  // The entry gives the mapping a count of 1, so the empty brackets expected below prove that the
  // run cleared it.
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(node, 0x1A01, 1, 0x20000008));
  // The sixth TPDO has no predefined identifier, since only the first four have one. It covers the
  // fallback to the settings' value.
  ASSERT_TRUE(node->SetValueU32(0x1805, 1, 0x1C4));
  // No rows is valid input: the run succeeds and switches off every PDO.
  ASSERT_TRUE(g.Run({}));
  EXPECT_EQ(g.PdoText(4, 0x1800), "0x80000184 t255 i0 e0 s0 []");
  // The leftover 0x285 is replaced by the predefined 0x284 and not merely marked with bit 31.
  // Likewise 0x1C4 in the sixth TPDO gives way to 0x57F.
  EXPECT_EQ(g.PdoText(4, 0x1801), "0x80000284 t255 i0 e0 s0 []");
  EXPECT_EQ(g.PdoText(4, 0x1805), "0x8000057F t255 i0 e0 s0 []");
  EXPECT_EQ(g.PdoText(5, 0x1403), "0x80000505 t255 []");
  EXPECT_EQ(g.ValidPdos(), "");
}

// --- Rows that cannot be placed ---

TEST_F(PdoGeneratorTest, RowsThatCannotBePlacedGetTheirStatusAndTheProjectStaysAsItWas) {
  struct Case {
    const char* name;
    std::vector<RowInput> rows;
    // "!" and a status mark a row at fault. "-" marks a row that has neither a status nor a
    // placement after the run, because another row made it fail.
    std::vector<std::string> rowTexts;
  };
  // Rows that name the same COB-ID must share one PDO, so they need one sender, equal timing and
  // at most 64 bits together: 32 + 32 + 16 = 80 is refused. Where rows conflict with each other,
  // each of them gets the status, not just the later one. 0x82 is 0x80 plus node id 2, the
  // emergency identifier of that node.
  const Case kCases[] = {
      {"COB-ID of an emergency object", {{1, 0x2000, 2, 0x2000, 255, 0, 0, 0, 0x82}}, {"!0x30000001"}},
      {"one COB-ID from two nodes",
       {{1, 0x2000, 3, 0x2000, 255, 0, 0, 0, 0x250}, {2, 0x2000, 3, 0x2001, 255, 0, 0, 0, 0x250}},
       {"!0x30000002", "!0x30000002"}},
      {"one COB-ID, SYNC every 10th and every 20th",
       {{1, 0x2000, 2, 0x2000, 10, 0, 0, 0, 0x250}, {1, 0x2001, 2, 0x2001, 20, 0, 0, 0, 0x250}},
       {"!0x30000008", "!0x30000008"}},
      {"one COB-ID, synchronous and event driven",
       {{1, 0x2000, 2, 0x2000, 10, 0, 0, 0, 0x250}, {1, 0x2001, 2, 0x2001, 254, 0, 0, 0, 0x250}},
       {"!0x30000004", "!0x30000004"}},
      {"one COB-ID, two event timers",
       {{1, 0x2000, 2, 0x2000, 254, 100, 0, 0, 0x250}, {1, 0x2001, 2, 0x2001, 254, 200, 0, 0, 0x250}},
       {"!0x30000010", "!0x30000010"}},
      {"one COB-ID, 80 bits", {{1, 0x2020, 2, 0x2020, 255, 0, 0, 0, 0x250}, {1, 0x2021, 2, 0x2021, 255, 0, 0, 0, 0x250},
        {1, 0x2010, 2, 0x2010, 255, 0, 0, 0, 0x250}},
       {"!0x30000080", "!0x30000080", "!0x30000080"}},
      {"one object twice to one node", {{1, 0x2000, 2, 0x2000}, {1, 0x2000, 2, 0x2001}}, {"!0x30000100", "!0x30000100"}},
      {"one object of a node written twice", {{1, 0x2000, 2, 0x2000}, {1, 0x2001, 2, 0x2000}},
       {"!0x30000200", "!0x30000200"}},
      {"an event timer the TPDOs do not have", {{5, 0x2000, 2, 0x2000, 254, 100}}, {"!0x20000084"}},
      {"an inhibit time the TPDOs do not have", {{5, 0x2000, 2, 0x2000, 254, 0, 7}}, {"!0x20000088"}},
      {"a SYNC start the TPDOs refuse", {{1, 0x2000, 2, 0x2000, 10, 0, 0, 241}}, {"!0x20000090"}},
      {"a receiver without RPDOs", {{1, 0x2000, 7, 0x2000}}, {"!0x40000002"}},
      // The first row is placed, but a failed run withdraws what it chose.
      {"no TPDO left", {{6, 0x2000, 2, 0x2000}, {6, 0x2001, 2, 0x2001}}, {"-", "!0x40000001"}},
      // 72 bits fit no PDO even alone; the first fit gives up on the row, not on the run.
      {"a row larger than any PDO",
       {{1, 0x2010, 2, 0x2010, 255, 0, 0, 0, 0, {0x2011, 0x2012, 0x2013, 0x2000}, {0x2011, 0x2012, 0x2013, 0x2000}},
        {1, 0x2020, 3, 0x2020}},
       {"!0x40000008", "-"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GenNet g;
    // Nodes 1 to 3 are unrestricted; 5, 6 and 7 each lack one ability that a case needs. All are
    // added for every case, so the project text also shows that nodes with no part in the rows
    // stay untouched.
    ASSERT_NE(g.Add(Plain(), 1), nullptr);
    ASSERT_NE(g.Add(Plain(), 2), nullptr);
    ASSERT_NE(g.Add(Plain(), 3), nullptr);
    ASSERT_NE(g.Add(NoTimers(), 5), nullptr);
    ASSERT_NE(g.Add(OneSmallTpdo(), 6), nullptr);
    ASSERT_NE(g.Add(NoRpdos(), 7), nullptr);
    // Taken after the nodes are added and before the run, so a difference can only come from the
    // run.
    const std::string before = g.ProjectText();
    // A row that cannot be placed is a result, not an error: the run returns true and reports
    // through g.failed and the row statuses.
    ASSERT_TRUE(g.Run(c.rows)) << std::hex << DYX_GetLastError();
    EXPECT_TRUE(g.failed);
    EXPECT_EQ(g.list.myMappingValid, 0);
    EXPECT_EQ(g.RowTexts(), c.rowTexts);
    EXPECT_EQ(g.ProjectText(), before);
    // A run that writes nothing must not leave an undo step that would undo nothing.
    EXPECT_EQ(g.UndoPushes(), 0u);
  }
}

// --- Locks ---

// Rows as the connection tab reads them from the project: one per single-object link of
// the configured PDOs (dummy destinations left out), with the TPDO's parameters and locks.
void RowsFromProject(GenNet* g, std::vector<PdoLink>* rows) {
  // The ASSERTs in this helper leave only the helper, not the calling test. A failure shows up in
  // the caller as missing rows, which is why callers check the rows they get.
  ConfiguredPdoGroupList groups;
  SingleObjectLinkList singles;
  MultiObjectLinkList multis;
  ASSERT_TRUE(CollectConfiguredPdos(&groups, &g->net.myConfig));
  ASSERT_TRUE(MatchConfiguredPdos(&groups, &singles, &multis));
  // The single-object links are still used after both lists are freed; the multi-object links are
  // collected only because the matching produces them too.
  FreeConfiguredPdos(&groups);
  FreeMultiObjectLinks(&multis);
  for (const SingleObjectLink& link : singles) {
    // Indexes below 0x1000 are data types, which a receiver maps to skip bits. Without this line,
    // an entry such as 00050008 would become a row to an object 0x0005.
    if (link.myDestinationIndex < 0x1000) continue;
    CanOpenDevice* source = g->net.Node(link.mySourceNodeId);
    PdoLink row;
    // Endpoints are slots and entry numbers of g->list, not node ids and indexes, so the list must
    // already know the network's nodes.
    row.mySource = PdoLinkEndpoint(uint32_t(g->list.SlotOfNodeId(link.mySourceNodeId)),
                                   g->Entry(link.mySourceNodeId, link.mySourceIndex));
    row.myDestination = PdoLinkEndpoint(uint32_t(g->list.SlotOfNodeId(link.myDestinationNodeId)),
                                        g->Entry(link.myDestinationNodeId, link.myDestinationIndex));
    uint32_t comm = link.myTpdoCommIndex;
    // The mask leaves only the identifier. The row then names its COB-ID itself, so a later run
    // treats it as given: 0x1C1 stays 0x000001C1, without the 0x40000000 of a generated one.
    row.myCobId = source->GetValueU32(comm, 1) & kPdoLinkCobIdMask;
    row.myTransmissionType = uint8_t(source->GetValueU32(comm, 2));
    row.myInhibitTime = uint16_t(source->GetValueU32(comm, 3));
    row.myEventTimer = uint16_t(source->GetValueU32(comm, 5));
    row.mySyncStart = uint8_t(source->GetValueU32(comm, 6));
    row.myBitLength = link.myBitLength;
    // The low nine bits turn a communication index into a PDO number: 0x1802 gives 2, 0x1401 gives
    // 1, and 0x19FF gives 511, the highest.
    row.SetPdoAssignment(comm & 0x1FF, link.mySourcePosition, link.myRpdoCommIndex & 0x1FF, link.myDestinationPosition);
    // The two ends are locked independently, each in its own node.
    row.SetLocks(PdoLinkList::IsPdoLocked(source, comm),
                 PdoLinkList::IsPdoLocked(g->net.Node(link.myDestinationNodeId), link.myRpdoCommIndex));
    rows->push_back(row);
  }
}

// A lock protects a PDO in both directions: links in it must keep their places, and one without
// any link must not be switched off as unused. New links have to find room elsewhere.
TEST_F(PdoGeneratorTest, LockedPdosKeepTheirCobIdParametersAndMappingUsedOrNot) {
  GenNet g;
  CanOpenDevice* sender = g.Add(Plain(), 1);
  CanOpenDevice* receiver = g.Add(Plain(), 2);
  ASSERT_NE(sender, nullptr);
  ASSERT_NE(receiver, nullptr);
  // TPDO 3 of node 1 sends 0x2010 and 0x2000 on 0x1C1 every 100 ms into RPDO 2 of node 2;
  // both locked. TPDO 5 of node 1 is locked too but nobody receives it.
  ASSERT_TRUE(sender->SetValueU32(0x1802, 1, 0x1C1));
  // The arguments are subindex, value, data type and index. Subindex 2 is the transmission type,
  // an UNSIGNED8 (5); subindex 5 in the next call is the event timer, an UNSIGNED16 (6).
  ASSERT_TRUE(sender->SetTypedValue(2, 254, 5, 0x1802));
  ASSERT_TRUE(sender->SetTypedValue(5, 100, 6, 0x1802));
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(sender, 0x1A02, 1, 0x20100010));
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(sender, 0x1A02, 2, 0x20000008));
  // The same COB-ID and the same entry layout on both sides are what make these two PDOs a pair
  // when the project is read back.
  ASSERT_TRUE(receiver->SetValueU32(0x1401, 1, 0x1C1));
  ASSERT_TRUE(receiver->SetTypedValue(2, 254, 5, 0x1401));
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(receiver, 0x1601, 1, 0x20100010));
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(receiver, 0x1601, 2, 0x20000008));
  ASSERT_TRUE(sender->SetValueU32(0x1804, 1, 0x3C1));
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(sender, 0x1A04, 1, 0x20200020));
  // The communication and the mapping object are separate entries, so both are locked, and only
  // after their values are set.
  for (uint32_t index : {0x1802u, 0x1A02u, 0x1804u, 0x1A04u}) ASSERT_TRUE(CanOpenDevice::SetObjectLocked(sender, index, true));
  for (uint32_t index : {0x1401u, 0x1601u}) ASSERT_TRUE(CanOpenDevice::SetObjectLocked(receiver, index, true));
  // The expected texts are taken from the project itself, so the check covers every parameter and
  // entry, not just those set above.
  const std::string lockedTpdo = g.PdoText(1, 0x1802), unusedTpdo = g.PdoText(1, 0x1804);
  const std::string lockedRpdo = g.PdoText(2, 0x1401);

  // The rows read back, plus a new link that must go around the locked PDOs.
  g.Refresh();
  std::vector<PdoLink> rows;
  RowsFromProject(&g, &rows);
  // One row per mapped object of the received PDO. TPDO 5 adds none, because no RPDO listens on
  // 0x3C1.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].IsTpdoLocked() && rows[0].IsRpdoLocked());
  rows.push_back(g.Row({1, 0x2001, 2, 0x2001}));
  // One row more than there are links: the list ends with a spare row, which stays empty here.
  ASSERT_TRUE(g.list.ResetRows(int32_t(rows.size()) + 1, 0));
  for (size_t i = 0; i < rows.size(); ++i) g.list.myVisibleRows[int32_t(i)] = rows[i];
  ASSERT_TRUE(g.Rerun()) << std::hex << DYX_GetLastError();
  EXPECT_FALSE(g.failed);

  EXPECT_EQ(g.PdoText(1, 0x1802), lockedTpdo);
  // Without its lock this TPDO would have been switched off and emptied, as no row uses it.
  EXPECT_EQ(g.PdoText(1, 0x1804), unusedTpdo);
  EXPECT_EQ(g.PdoText(2, 0x1401), lockedRpdo);
  // The locked rows keep T2 and R1 and their positions. The new one takes the first unlocked PDO
  // on each side and so gets the predefined 0x181.
  EXPECT_EQ(g.RowTexts(), (std::vector<std::string>{"0x000001C1 T2@0 R1@0", "0x000001C1 T2@1 R1@1",
                                                    "0x40000181 T0@0 R0@0"}));
  EXPECT_EQ(g.PdoText(1, 0x1800), "0x181 t255 i0 e0 s0 [20010008]");
  EXPECT_EQ(g.PdoText(2, 0x1400), "0x181 t255 [20010008]");
}

// --- All or nothing ---

// Whenever memory runs out, in any step and in the middle of the write-back, the run fails
// with the project exactly as it was and no undo snapshot; with enough memory it succeeds.
TEST_F(PdoGeneratorTest, RunThatRunsOutOfMemoryAnywhereLeavesTheProjectAsItWas) {
  GenNet g;
  for (uint32_t id : {1u, 2u, 3u}) ASSERT_NE(g.Add(Plain(), id), nullptr);
  const std::vector<RowInput> inputs = {{1, 0x2010, 2, 0x2010}, {1, 0x2000, 3, 0x2000}, {2, 0x2020, 1, 0x2020, 254, 10},
                                      {3, 0x2011, 1, 0x2011, 255, 0, 0, 0, 0x333}};
  g.Refresh();
  std::vector<PdoLink> rows;
  // The rows are built once, before any allocation is made to fail, and copied into the list for
  // each attempt.
  for (const RowInput& s : inputs) rows.push_back(g.Row(s));
  const std::string before = g.ProjectText();
  bool succeeded = false;
  int failures = 0;
  // Each round allows one more allocation than the last, so the failure moves through every
  // allocation of the run until none is hit. The limit of 5000 only stops the loop if the run can
  // never succeed.
  for (int successes = 0; successes < 5000 && !succeeded; ++successes) {
    SCOPED_TRACE(successes);
    // A failed run may have changed the row results, so every attempt starts from fresh rows. This
    // is done before the countdown is armed, to keep the failures inside the run itself.
    ASSERT_TRUE(g.list.ResetRows(int32_t(rows.size()) + 1, 0));
    for (size_t i = 0; i < rows.size(); ++i) g.list.myVisibleRows[int32_t(i)] = rows[i];
    DYX_SetLastError(0);
    DYX_TestFailAllocationsAfter(successes);
    bool ok = g.Rerun();
    // Switched off before anything is checked, since building the texts and reporting a failure
    // allocate memory too.
    DYX_TestFailAllocationsAfter(-1);
    if (ok) {
      succeeded = true;
      break;
    }
    ++failures;
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
    // Compared after every failure and not just at the end, because the attempts share one project
    // and a later one could hide the damage.
    EXPECT_EQ(g.ProjectText(), before);
    EXPECT_EQ(g.UndoPushes(), 0u);
    EXPECT_EQ(g.list.myMappingValid, 0);
  }
  EXPECT_TRUE(succeeded);
  // Guards against a countdown that does not take effect: then the first attempt would succeed and
  // the checks in the loop would not run.
  EXPECT_GT(failures, 10);
  EXPECT_NE(g.ProjectText(), before);
  // Exactly one snapshot after all attempts: the failed ones left none behind.
  EXPECT_EQ(g.UndoPushes(), 1u);
}

TEST_F(PdoGeneratorTest, SecondRunOnAnUnchangedProjectChangesNothing) {
  GenNet g;
  for (uint32_t id : {1u, 2u, 3u, 9u}) ASSERT_NE(g.Add(Plain(), id), nullptr);
  // The rows from node 1 have five different transmission types, 255 and 1 to 4, and so need five
  // TPDOs. That is one more than there are predefined identifiers, so the choice beyond those must
  // also be repeatable.
  ASSERT_TRUE(g.Run({{1, 0x2010, 2, 0x2010}, {1, 0x2000, 3, 0x2000}, {2, 0x2020, 1, 0x2020, 254, 10},
                     {3, 0x2011, 9, 0x2011, 255, 0, 0, 0, 0x333}, {9, 0x2001, 1, 0x2001, 5, 0, 0, 2},
                     {1, 0x2002, 9, 0x2002, 1}, {1, 0x2003, 9, 0x2003, 2}, {1, 0x2004, 9, 0x2004, 3},
                     {1, 0x2005, 9, 0x2005, 4}}));
  ASSERT_FALSE(g.failed);
  const std::string once = g.ProjectText();
  const std::vector<std::string> rowsOnce = g.RowTexts();
  // This run starts from the rows as the first one left them, with their chosen COB-IDs and
  // positions. It must not take its own earlier identifiers for occupied ones.
  ASSERT_TRUE(g.Rerun());
  EXPECT_FALSE(g.failed);
  EXPECT_EQ(g.ProjectText(), once);
  EXPECT_EQ(g.RowTexts(), rowsOnce);
}

// --- Round trip ---

std::set<std::string> LinkSet(GenNet* g, const std::vector<PdoLink>& rows) {
  // A set, because rows read back come in PDO order and not in the order they were entered.
  std::set<std::string> links;
  for (const PdoLink& row : rows) {
    const NodePdoInfo* source = g->list.NodeInfoOfSlot(row.SourceSlot());
    const NodePdoInfo* destination = g->list.NodeInfoOfSlot(row.DestinationSlot());
    const MappableObjectEntry& s = source->myMappableObjects->myEntries[int32_t(row.SourceEntry())];
    const MappableObjectEntry& d = destination->myMappableObjects->myEntries[int32_t(row.DestinationEntry())];
    char text[64];
    // Gives texts such as "3:2011>1:2011 cob 333". The COB-ID is masked because generated rows
    // carry flag bits that rows read from the project lack.
    std::snprintf(text, sizeof text, "%u:%04X>%u:%04X cob %X", source->myDevice->myNodeId, s.myIndex,
                  destination->myDevice->myNodeId, d.myIndex, row.myCobId & kPdoLinkCobIdMask);
    links.insert(text);
  }
  return links;
}

TEST_F(PdoGeneratorTest, LinksReadBackFromTheGeneratedPdosAreTheRows) {
  GenNet g;
  // Node 4 cannot skip bits, so whatever is sent to it needs a PDO without foreign objects, while
  // the others may get dummies. 127 is the highest node id CANopen allows.
  for (uint32_t id : {1u, 2u, 3u, 4u, 127u}) ASSERT_NE(g.Add(id == 4 ? NoDummies() : Plain(), id), nullptr);
  const std::vector<RowInput> inputs = {
      {1, 0x2010, 2, 0x2010}, {1, 0x2000, 3, 0x2000}, {1, 0x2001, 2, 0x2001}, {1, 0x2020, 4, 0x2021},
      {2, 0x2020, 1, 0x2020, 254, 10}, {2, 0x2021, 127, 0x2021, 254, 10}, {3, 0x2011, 1, 0x2011, 255, 0, 0, 0, 0x333},
      {127, 0x2002, 1, 0x2002, 7, 0, 0, 2}, {127, 0x2003, 4, 0x2003, 7, 0, 0, 2}, {127, 0x2012, 2, 0x2013, 0}};
  ASSERT_TRUE(g.Run(inputs));
  ASSERT_FALSE(g.failed);
  // The last row is the spare one and has no endpoints to look up, so it is left out.
  std::vector<PdoLink> written(g.list.myVisibleRows.begin(), g.list.myVisibleRows.end() - 1);
  std::vector<PdoLink> readBack;
  // Built from the nodes' PDO objects alone. A link that was lost, invented or put on another
  // COB-ID makes the two sets differ.
  RowsFromProject(&g, &readBack);
  EXPECT_EQ(LinkSet(&g, readBack), LinkSet(&g, written));
}

// --- Concise DCF ---

// Every generated PDO replays as a node accepts it: switched off, mapping count 0, the
// entries, the count, switched on last.
TEST_F(PdoGeneratorTest, ConciseDcfOfAGeneratedNetworkReplaysEveryPdoInOrder) {
  DYX_SetBaseDirectory(ZEK_BIN_DIR);
  GenNet g;
  for (uint32_t id : {1u, 2u, 3u}) ASSERT_NE(g.Add(Plain(), id), nullptr);
  // The last row has its own transmission type and so gives node 1 a second TPDO; nodes 1 and 2
  // both send and receive.
  ASSERT_TRUE(g.Run({{1, 0x2010, 2, 0x2010}, {1, 0x2000, 3, 0x2000}, {2, 0x2020, 1, 0x2020, 254, 10},
                     {1, 0x2001, 2, 0x2001, 1}}));
  ASSERT_FALSE(g.failed);
  for (uint32_t id : {1u, 2u, 3u}) {
    SCOPED_TRACE(id);
    CanOpenDevice* device = g.net.Node(id);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteDeviceConciseDcf(device, &bytes)) << std::hex << DYX_GetLastError();
    std::vector<DcfEntry> entries = ParseDcf(bytes);
    int checked = 0;
    for (const auto* list : {&device->myEds->myRxPdoNumbers, &device->myEds->myTxPdoNumbers}) {
      for (uint16_t comm : *list) {
        uint32_t cobId = device->GetValueU32(comm, 1);
        // Bit 31 marks a PDO as not in use. Those end switched off and do not follow the sequence
        // checked here.
        if (cobId & 0x80000000u) continue;
        SCOPED_TRACE(comm);
        // Each mapping object lies 0x200 above its communication object: 0x1800 goes with 0x1A00,
        // and 0x1400 with 0x1600.
        uint32_t mapping = comm + 0x200u;
        uint32_t count = device->GetValueU32(mapping, 0);
        std::vector<std::string> steps;
        // Keeps the order of the DCF and picks out the steps of this PDO. Other communication
        // parameters and subindexes above the count are passed over, as their place does not
        // matter for this check.
        for (const DcfEntry& e : entries) {
          char text[48];
          if (e.index == comm && e.sub == 1)
            std::snprintf(text, sizeof text, (e.Value() & 0x80000000u) ? "off" : "on %X", e.Value());
          else if (e.index == mapping && e.sub == 0)
            std::snprintf(text, sizeof text, "count %u", e.Value());
          else if (e.index == mapping && e.sub <= count)
            std::snprintf(text, sizeof text, "entry %08X", e.Value());
          else
            continue;
          steps.push_back(text);
        }
        // A CANopen node refuses mapping changes while the PDO is valid or its count is not 0,
        // hence the two steps in front. A PDO with one entry gives five steps: off, count 0, the
        // entry, count 1, on.
        std::vector<std::string> expected = {"off", "count 0"};
        char text[48];
        for (uint32_t k = 1; k <= count; ++k) {
          std::snprintf(text, sizeof text, "entry %08X", device->GetValueU32(mapping, k));
          expected.push_back(text);
        }
        std::snprintf(text, sizeof text, "count %u", count);
        expected.push_back(text);
        // The switch-on step must carry the final identifier, exactly as it stands in the project.
        std::snprintf(text, sizeof text, "on %X", cobId);
        expected.push_back(text);
        EXPECT_EQ(steps, expected);
        ++checked;
      }
    }
    // Each of the three nodes takes part in a link, so finding no valid PDO would mean that
    // nothing was compared.
    EXPECT_GT(checked, 0);
  }
}

}  // namespace
