// What each node's TPDOs and RPDOs accept: the classes of equal PDOs built from real and
// small fixture descriptions (counts, limits, fixed and free mappings, locks, read-only
// entries), the mappable objects with their sizes and directions, the node's range sets and
// the values a link row may take.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "CommFixture.h"
#include "TestNetwork.h"
#include "config/CanOpenDevice.h"
#include "config/PdoCapability.h"
#include "config/PdoLink.h"
#include "config/PdoLinkList.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "eds/EdsFile.h"
#include "eds/MappableObjectTable.h"

namespace {

using commfixture::Entry;
using commfixture::Number;
using commfixture::Record;
using commfixture::Sub;

// --- Rendering what was built, so that cases compare one line each ---

std::string RangeText(const PdoValueRange& range, bool hex) {
  // A dash stands for a range the PDO does not have, which differs from a known range of one
  // value: a read-only SYNC start of 0 prints as 0..0, a PDO without that entry as "-".
  if (!range.IsKnown()) return "-";
  char text[48];
  std::snprintf(text, sizeof text, hex ? "0x%X..0x%X" : "%u..%u", range.myMin, range.myMax);
  return text;
}

// The order of the list is kept. For a fixed mapping that is the order of the mapped objects, so a
// case also fails when the right entries come out in the wrong sequence.
std::string ListText(const DYX_GrowingArray<uint32_t, 8>& list) {
  if (list.Count() == 0) return "-";
  std::string text;
  for (uint32_t value : list) text += (text.empty() ? "" : ",") + std::to_string(value);
  return text;
}

// "max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,1 fixed=-"
std::string CapabilityText(const PdoCapability& c) {
  // COB-IDs print in hex and the other ranges in decimal. The field names and their order are part
  // of the expected strings in the cases below, so a change here means changing all of those
  // strings too.
  return "max=" + std::to_string(c.myMaxMappedObjects) + " cob=" + RangeText(c.myCobIdRange, true) +
         " type=" + RangeText(c.myTransmissionTypeRange, false) + " ev=" + RangeText(c.myEventTimerRange, false) +
         " inh=" + RangeText(c.myInhibitTimeRange, false) + " ss=" + RangeText(c.mySyncStartRange, false) +
         " pdos=" + ListText(c.myPdoNumbers) + " fixed=" + ListText(c.myFixedMapping);
}

// One text per class in list order, with no sorting here. Comparing the whole vector therefore
// checks the number of classes, their contents and the order in which they were put.
std::vector<std::string> CapabilityTexts(const DYX_GrowingArray<PdoCapability*, 8>& list) {
  std::vector<std::string> texts;
  for (const PdoCapability* c : list) texts.push_back(CapabilityText(*c));
  return texts;
}

// Format takes a decimal flag, hence the negated argument. The buffer starts zeroed, so the text
// is terminated even if Format fails, and the failure is reported without ending the test. An
// empty set gives an empty text, which is why expected strings can hold separators with nothing
// between them.
std::string SetText(const DYX_RangeSet& set, bool hex) {
  char16_t text[256] = {};
  EXPECT_TRUE(set.Format(text, 256, !hex));
  return Narrow(text);
}

// "0x0..0x1FFFFFFF|0..255|0..65535|0..65535|" (COB-ID, type, event timer, inhibit, SYNC start)
std::string TpdoSetsText(const NodePdoInfo& info) {
  // Only set 0, the COB-IDs, is in hex. The separator goes before each set except the first, so an
  // empty last set leaves a trailing bar: five sets always give four bars.
  std::string text;
  for (int i = 0; i < 5; ++i) text += (i ? "|" : "") + SetText(info.myTpdoRanges[i], i == 0);
  return text;
}
// RPDOs carry just two sets, COB-ID and transmission type. A node with no RPDOs at all gives a
// lone "|".
std::string RpdoSetsText(const NodePdoInfo& info) {
  return SetText(info.myRpdoRanges[0], true) + "|" + SetText(info.myRpdoRanges[1], false);
}

// "6000.1:8:T" (index.sub-index:bits:directions, T sent, R received)
std::string EntryText(const MappableObjectEntry& e) {
  // An entry with neither direction flag ends in the colon, as a dummy does: "0005.0:8:". Both
  // flags give "TR", always in that order.
  char text[32];
  std::snprintf(text, sizeof text, "%04X.%u:%u:%s%s", e.myIndex, e.mySubIndex, e.myBitSize,
                (e.myAccessFlags & MAPPABLE_TRANSMIT) ? "T" : "", (e.myAccessFlags & MAPPABLE_RECEIVE) ? "R" : "");
  return text;
}

// The dummy entries at the start of a table, "5,6,7".
std::string DummyText(const MappableObjectTable& table) {
  std::string text;
  for (const MappableObjectEntry& e : table.myEntries) {
    // A dummy is known by an index below 0x1000 together with offset -1. The walk stops at the
    // first entry that is not one, so a dummy placed after an ordinary object would be missing
    // from the text and the comparison would fail.
    if (e.myIndex >= 0x1000 || e.myOffset != -1) break;
    text += (text.empty() ? "" : ",") + std::to_string(e.myIndex);
  }
  return text.empty() ? "-" : text;
}

// --- Small descriptions with PDOs written per test ---

// One sub-entry of a PDO communication record.
struct SubSpec {
  // The type is the CANopen data type code as the description writes it: 0x0005 is an 8-bit,
  // 0x0006 a 16-bit and 0x0007 a 32-bit unsigned. The value is text and not a number, so that it
  // can hold a formula such as "$NODEID+0x180".
  uint32_t sub;
  const char* type;
  const char* access;
  std::string value;
  std::string extra;   // "LowLimit=..\nHighLimit=..\n"
};

// Sub-index 0 holds the highest sub-index used, while the record's own count is the number of
// entries including sub-index 0. With subs 1, 2 and 5 the two differ: sub-index 0 says 5 and the
// record announces 4 entries.
std::string CommObject(uint32_t comm, const std::vector<SubSpec>& subs) {
  uint32_t highest = 0;
  for (const SubSpec& s : subs) highest = s.sub > highest ? s.sub : highest;
  std::string text = Record(comm, "PDO communication parameter", uint32_t(subs.size()) + 1) +
                     Entry(Sub(comm, 0), "Highest sub-index supported", "0x0005", "const", std::to_string(highest));
  for (const SubSpec& s : subs) text += Entry(Sub(comm, s.sub), "Entry", s.type, s.access, s.value, s.extra);
  return text;
}

// A mapping record of `entries` entries with the given defaults (count first).
std::string MappingObject(uint32_t mapping, uint32_t entries, const char* access, const std::vector<uint32_t>& mapped) {
  // Sub-index 0 defaults to the number of mapped objects, and the entries past them default to 0.
  // Four entries with nothing mapped give a record of five sub-entries and a count of 0. `mapped`
  // must not be longer than `entries`, or the count would name entries that the record does not
  // have. The one access text applies to the count and the entries alike.
  std::string text = Record(mapping, "PDO mapping parameter", entries + 1) +
                     Entry(Sub(mapping, 0), "Number of mapped objects", "0x0005", access,
                           std::to_string(mapped.size()));
  for (uint32_t k = 1; k <= entries; ++k)
    text += Entry(Sub(mapping, k), "Mapped object", "0x0007", access, Number(k <= mapped.size() ? mapped[k - 1] : 0));
  return text;
}

// A TPDO with COB-ID and type, plus what the test adds.
std::vector<SubSpec> BasicSubs(uint32_t cobIdBase) {
  // Neither entry has limits, so the cases expect the full range of the data type: 0..0xFFFFFFFF
  // for the COB-ID and 0..255 for the type. With no sub-indexes 3, 5 and 6, the inhibit time,
  // event timer and SYNC start come out as "-".
  return {{1, "0x0007", "rw", "$NODEID+" + Number(cobIdBase), ""}, {2, "0x0005", "rw", "0xFF", ""}};
}

struct PdoFixture {
  // Holds communication and mapping records side by side. A test has to add both halves of a PDO,
  // for example 0x1800 and 0x1A00, because PdoEdsText only copies what is here.
  std::map<uint32_t, std::string> pdos;   // sections 0x1400..0x1BFF by object index
  uint32_t granularity = 8;
  std::string dummies;                    // "[DummyUsage]" lines, e.g. "Dummy0005=1\n"
};

// The communication fixture's device objects with the test's PDOs, plus mappable objects:
// 0x2000 u8, 0x2001 u16, 0x2002 u32 (rw), 0x2003 u8 ro (sent only), 0x2004 u16 wo
// (received only), 0x2005 u32 rw not mappable.
std::string PdoEdsText(const PdoFixture& f) {
  CommEdsOptions options;
  options.productCode = 0x400;
  std::map<uint32_t, std::string> sections = commfixture::Sections(options);
  // Drops the PDO records the communication fixture brings along, so that a test sees its own PDOs
  // alone. erase returns the next position; stepping on from an erased element would use an
  // invalid iterator.
  for (auto it = sections.begin(); it != sections.end();)
    it = (it->first >= 0x1400 && it->first < 0x1C00) ? sections.erase(it) : std::next(it);
  for (const auto& [index, text] : f.pdos) sections[index] = text;
  // The access text decides the direction in which an object can be mapped, and the last argument
  // whether it can be mapped at all. 0x2005 is there to be named in a fixed mapping that the node
  // must turn down.
  sections[0x2003] = Entry("2003", "Input byte", "0x0005", "ro", "0", "", true);
  sections[0x2004] = Entry("2004", "Output word", "0x0006", "wo", "0", "", true);
  sections[0x2005] = Entry("2005", "Setting", "0x0007", "rw", "0", "", false);
  // Only communication records are counted for the header (0x1400..0x15FF received, 0x1800..0x19FF
  // sent). Mapping records are left out, as counting them would announce each PDO twice.
  int rx = 0, tx = 0;
  for (const auto& [index, text] : f.pdos) {
    rx += index >= 0x1400 && index < 0x1600;
    tx += index >= 0x1800 && index < 0x1A00;
  }
  std::string header = commfixture::HeaderText({.fileName = "pdo_fixture.eds",
                                                .description = "pdo fixture",
                                                .productName = "Pdo Fixture",
                                                .productCode = 0x400,
                                                .orderCode = "P1",
                                                .manager = false,
                                                .granularity = f.granularity,
                                                .rxPdos = uint32_t(rx),
                                                .txPdos = uint32_t(tx)});
  // With no dummy lines the whole section is left out of the description, not written empty.
  std::string dummy = f.dummies.empty() ? "" : "[DummyUsage]\n" + f.dummies + "\n";
  return header + dummy + commfixture::ObjectListsAndSections(sections);
}

class PdoCapabilitiesTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  // Allocation failures are switched off here as well as in the test that uses them, because a
  // failed ASSERT leaves a test body early and the setting would carry over into the next test.
  void TearDown() override { DYX_TestFailAllocationsAfter(-1); }

  // Google Test's ASSERT macros work only in functions returning void, so this one notes a failure
  // with EXPECT and returns null. Callers therefore check the pointer with ASSERT_NE before they
  // use it.
  CanOpenDevice* AddText(const std::string& text, const char* name, uint32_t nodeId) {
    EdsFile* eds = net.FromText(text, name);
    EXPECT_NE(eds, nullptr) << name << " does not compile: error 0x" << std::hex << DYX_GetLastError();
    if (!eds) return nullptr;
    CanOpenDevice* device = net.Add(eds, nodeId);
    EXPECT_NE(device, nullptr);
    return device;
  }
  CanOpenDevice* AddComm(const CommEdsOptions& options, uint32_t nodeId) {
    return AddText(CommEdsText(options), ("comm_" + std::to_string(options.productCode)).c_str(), nodeId);
  }
  CanOpenDevice* AddPdoFixture(const PdoFixture& fixture, uint32_t nodeId, const char* name = "pdo_fixture") {
    return AddText(PdoEdsText(fixture), name, nodeId);
  }
  // The node's info, built as the link list builds it (cached table, then Update).
  NodePdoInfo* Info(CanOpenDevice* device) {
    // The infos are rebuilt for the whole network on each call, so locks and mapping entries must
    // be set on the device before it. The returned info belongs to `list`; a test should not keep
    // it across another rebuild.
    EXPECT_TRUE(list.RebuildNodeInfos(&net.myConfig)) << std::hex << DYX_GetLastError();
    int32_t slot = list.SlotOfNodeId(device->myNodeId);
    EXPECT_GE(slot, 0);
    return slot < 0 ? nullptr : list.NodeInfoOfSlot(uint32_t(slot));
  }
  // Gives the position of an object in the description's table. Fixed mappings are stored as such
  // positions and not as object indexes, and positions shift with the number of dummies and
  // objects before them, so tests look them up instead of writing numbers.
  uint32_t EntryOf(CanOpenDevice* device, uint32_t index, uint32_t sub) {
    return uint32_t(list.GetEdsObjects(device->myEds)->Find(index, sub));
  }

  // Members are destroyed in reverse order, so the link list, whose tables point to descriptions,
  // goes before the network. Keep the two in this order.
  TestNetwork net;
  PdoLinkList list;
};

// --- Real descriptions ---

// Corpus test: real descriptions of the outside sample folder.
TEST_F(PdoCapabilitiesTest, SharedDescriptionsGiveTheirPdoClassesAndMappableObjects) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  struct Case {
    const char* file;
    int tpdos;
    int rpdos;
    uint32_t granularity;
    const char* dummies;
    int entries;
    // Bit n is set when some object of n whole bytes can be mapped in that direction. 0x2 means
    // one-byte objects only; 0x16 has bits 1, 2 and 4 set, so objects of 1, 2 and 4 bytes.
    uint32_t rpdoSizeMask;
    uint32_t tpdoSizeMask;
    std::vector<std::string> someEntries;   // each must be in the table
    std::vector<std::string> tpdoClasses;
    std::vector<std::string> rpdoClasses;
    // The sets of a node end at 0x1FFFFFFF, the largest 29-bit CAN identifier, although the
    // classes keep 0xFFFFFFFF as their upper limit. The bits above the identifier are flags in the
    // COB-ID entry and no part of a value to choose.
    const char* tpdoSets;
    const char* rpdoSets;
  };
  const Case kCases[] = {
      {"systec_IoX1_16DI_8DO.eds", 2, 2, 8, "5,6,7", 6, 0x2, 0x2,
       {"6000.1:8:T", "6000.2:8:T", "6200.1:8:R"},
       {"max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=0..65535 inh=0..65535 ss=- pdos=0,1 fixed=-"},
       {"max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,1 fixed=-"},
       "0x0..0x1FFFFFFF|0..255|0..65535|0..65535|", "0x0..0x1FFFFFFF|0..255"},
      // A one-object TPDO and two four-object ones: the smaller class sorts first.
      {"canfestival_DS401_Slave_Gui.eds", 3, 2, 8, "2,3,4,5,6,7", 42, 0x16, 0x16,
       {"6000.1:8:T", "6200.1:8:TR", "6401.1:16:T", "6411.1:16:TR", "6426.8:32:TR"},
       {"max=1 cob=0x0..0xFFFFFFFF type=0..255 ev=0..65535 inh=0..65535 ss=- pdos=0 fixed=-",
        "max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=0..65535 inh=0..65535 ss=- pdos=1,2 fixed=-"},
       {"max=1 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0 fixed=-",
        "max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=1 fixed=-"},
       "0x0..0x1FFFFFFF|0..255|0..65535|0..65535|", "0x0..0x1FFFFFFF|0..255"},
      {"ros2canopen_2918eda0_cia402_slave.eds", 4, 4, 8, "-", 157, 0x16, 0x16,
       {"2000.0:16:T", "2010.0:16:R", "2013.1:16:R", "2017.0:32:T"},
       {"max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=0..65535 inh=0..65535 ss=- pdos=0,1,2,3 fixed=-"},
       {"max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,1,2,3 fixed=-"},
       "0x0..0x1FFFFFFF|0..255|0..65535|0..65535|", "0x0..0x1FFFFFFF|0..255"},
      // COB-ID limits 1..0xFFFFFFFF; no timer entries, so no timer ranges.
      {"kacanopen_example.eds", 4, 4, 4, "-", 65, 0x16, 0x16,
       {"2311.1:8:T", "2315.3:8:R", "6040.0:16:R", "6041.0:16:T", "6064.0:32:T"},
       {"max=4 cob=0x1..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,1,2,3 fixed=-"},
       {"max=4 cob=0x1..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,1,2,3 fixed=-"},
       "0x1..0x1FFFFFFF|0..255|||", "0x1..0x1FFFFFFF|0..255"},
  };
  // Each file gets a network and a link list of its own, which makes its single node slot 0 and
  // keeps one file's table out of the next file's checks.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    TestNetwork network;
    EdsFile* eds = network.Shared(c.file);
    ASSERT_NE(eds, nullptr) << std::hex << DYX_GetLastError();
    ASSERT_NE(network.Add(eds, 5), nullptr);
    PdoLinkList links;
    ASSERT_TRUE(links.RebuildNodeInfos(&network.myConfig));
    ASSERT_EQ(links.NodeCount(), 1);
    const NodePdoInfo& info = *links.NodeInfoOfSlot(0);
    const MappableObjectTable& table = *info.myMappableObjects;
    EXPECT_EQ(eds->myTxPdoNumbers.Count(), c.tpdos);
    EXPECT_EQ(eds->myRxPdoNumbers.Count(), c.rpdos);
    EXPECT_EQ(eds->myGranularity, c.granularity);
    EXPECT_EQ(DummyText(table), c.dummies);
    EXPECT_EQ(table.myEntries.Count(), c.entries);
    EXPECT_EQ(table.myRpdoSizeMask, c.rpdoSizeMask);
    EXPECT_EQ(table.myTpdoSizeMask, c.tpdoSizeMask);
    // Larger tables are not spelled out in full. The number of entries is compared exactly and a
    // few telling entries are looked up, which covers both object sizes and directions.
    std::vector<std::string> all;
    for (const MappableObjectEntry& e : table.myEntries) all.push_back(EntryText(e));
    for (const std::string& e : c.someEntries)
      EXPECT_NE(std::find(all.begin(), all.end(), e), all.end()) << e;
    EXPECT_EQ(CapabilityTexts(info.myTpdoCapabilities), c.tpdoClasses);
    EXPECT_EQ(CapabilityTexts(info.myRpdoCapabilities), c.rpdoClasses);
    EXPECT_EQ(TpdoSetsText(info), c.tpdoSets);
    EXPECT_EQ(RpdoSetsText(info), c.rpdoSets);
    EXPECT_EQ(info.myMappingError, 0u);
  }
}

TEST_F(PdoCapabilitiesTest, CachedTableIsSharedByNodesOfOneDescription) {
  EdsFile* eds = net.Slave();
  ASSERT_NE(eds, nullptr);
  ASSERT_NE(net.Add(eds, 3), nullptr);
  ASSERT_NE(net.Add(eds, 4), nullptr);
  ASSERT_TRUE(list.RebuildNodeInfos(&net.myConfig));
  ASSERT_EQ(list.NodeCount(), 2);
  // Two nodes use one description, so the cache must hold one table, and the pointers are compared
  // rather than the contents. A further GetEdsObjects call has to find the same table and not
  // build a second one.
  EXPECT_EQ(list.myTableCache.Count(), 1);
  EXPECT_EQ(list.NodeInfoOfSlot(0)->myMappableObjects, list.NodeInfoOfSlot(1)->myMappableObjects);
  EXPECT_EQ(list.NodeInfoOfSlot(0)->myMappableObjects->myEdsFile, eds);
  EXPECT_EQ(list.GetEdsObjects(eds), list.NodeInfoOfSlot(0)->myMappableObjects);
}

// --- The communication fixture: read-only, constant, fixed-limit and locked PDOs ---

TEST_F(PdoCapabilitiesTest, ReadOnlyConstantAndLockedPdosGetClassesOfTheirOwn) {
  struct Case {
    const char* what;
    uint32_t granularity;
    // Object indexes to lock. An index of 0x14xx or 0x18xx locks the communication record and with
    // it the COB-ID, while the mapping stays free.
    std::vector<uint32_t> locks;
    std::vector<std::string> tpdoClasses;
    std::vector<std::string> rpdoClasses;
  };
  // Node 5. TPDO 3 has COB-ID limits equal to 0x485; RPDO 3 has a read-only COB-ID (value
  // 0x505) and a constant mapping of 0x2000 ("E2000" stands for its table entry number).
  const Case kCases[] = {
      {"as described", 8, {},
       {"max=8 cob=0x485..0x485 type=0..255 ev=- inh=- ss=- pdos=3 fixed=-",
        "max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,1,2 fixed=-"},
       {"max=1 cob=0x505..0x505 type=0..255 ev=- inh=- ss=- pdos=3 fixed=E2000",
        "max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,1,2 fixed=-"}},
      // A locked communication object keeps the node's COB-ID (with its flag bits: the
      // fixture's unmapped PDOs start out invalid), however the description allows it.
      {"TPDO 0 and RPDO 1 locked", 8, {0x1800, 0x1401},
       {"max=8 cob=0x80000185..0x80000185 type=0..255 ev=- inh=- ss=- pdos=0 fixed=-",
        "max=8 cob=0x485..0x485 type=0..255 ev=- inh=- ss=- pdos=3 fixed=-",
        "max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=1,2 fixed=-"},
       {"max=1 cob=0x505..0x505 type=0..255 ev=- inh=- ss=- pdos=3 fixed=E2000",
        "max=8 cob=0x80000305..0x80000305 type=0..255 ev=- inh=- ss=- pdos=1 fixed=-",
        "max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,2 fixed=-"}},
      // Granularity 0: no mapping can change; each PDO is fixed to 0x2000 and stands alone.
      // TPDO 0 is locked too: a fixed mapping beside a locked COB-ID.
      {"granularity 0", 0, {0x1800},
       {"max=1 cob=0x80000185..0x80000185 type=0..255 ev=- inh=- ss=- pdos=0 fixed=E2000",
        "max=1 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=1 fixed=E2000",
        "max=1 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=2 fixed=E2000",
        "max=1 cob=0x485..0x485 type=0..255 ev=- inh=- ss=- pdos=3 fixed=E2000"},
       {"max=1 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0 fixed=E2000",
        "max=1 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=1 fixed=E2000",
        "max=1 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=2 fixed=E2000",
        "max=1 cob=0x505..0x505 type=0..255 ev=- inh=- ss=- pdos=3 fixed=E2000"}},
  };
  // The expected COB-IDs follow from node 5: 0x480 + 5 = 0x485 for TPDO 3 and 0x500 + 5 = 0x505
  // for RPDO 3. TPDO 0 starts out invalid, which is bit 31, so its locked value is 0x80000000 +
  // 0x180 + 5 = 0x80000185, and RPDO 1 gives 0x80000305 in the same way.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestNetwork network;
    CommEdsOptions options;
    options.granularity = c.granularity;
    EdsFile* eds = network.FromText(CommEdsText(options), c.granularity ? "comm_g8" : "comm_g0");
    ASSERT_NE(eds, nullptr) << std::hex << DYX_GetLastError();
    CanOpenDevice* device = network.Add(eds, 5);
    ASSERT_NE(device, nullptr);
    // Locks come before the rebuild, since the classes are worked out from the state the node has
    // at that moment. A PDO locked here leaves the class it shared and gets one of its own.
    for (uint32_t index : c.locks) ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, index, true));
    PdoLinkList links;
    ASSERT_TRUE(links.RebuildNodeInfos(&network.myConfig));
    const NodePdoInfo& info = *links.NodeInfoOfSlot(0);
    std::string e2000 = std::to_string(info.myMappableObjects->Find(0x2000, 0));
    // Puts the real table position in place of "E2000", five characters long, in each text that
    // has it. The vector is taken by value, so the case table itself stays as written. One
    // replacement per text is enough, as no expected class fixes more than that one object.
    auto expand = [&](std::vector<std::string> texts) {
      for (std::string& t : texts) {
        if (size_t at = t.find("E2000"); at != std::string::npos) t.replace(at, 5, e2000);
      }
      return texts;
    };
    EXPECT_EQ(CapabilityTexts(info.myTpdoCapabilities), expand(c.tpdoClasses));
    EXPECT_EQ(CapabilityTexts(info.myRpdoCapabilities), expand(c.rpdoClasses));
  }
}

TEST_F(PdoCapabilitiesTest, LockedMappingIsFixedToTheNodesCurrentEntries) {
  CanOpenDevice* device = AddComm(CommEdsOptions{}, 5);
  ASSERT_NE(device, nullptr);
  // TPDO 1 maps 0x2001 (16 bits) then 0x2000 (8 bits), and its mapping is locked.
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(device, 0x1A01, 1, 0x20010010));
  // A mapping entry packs the index, sub-index and bit length: 0x20000008 is object 0x2000,
  // sub-index 0, 8 bits. The 16-bit object before it ends in 0x10 for the same reason.
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(device, 0x1A01, 2, 0x20000008));
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, 0x1A01, true));
  NodePdoInfo* info = Info(device);
  ASSERT_NE(info, nullptr);
  // 0x2001 comes first because the mapping names it first, although its table position is the
  // higher one. The class still says max=8 with two entries fixed, so the maximum must not be read
  // as the number of fixed entries.
  std::string fixed = std::to_string(EntryOf(device, 0x2001, 0)) + "," + std::to_string(EntryOf(device, 0x2000, 0));
  EXPECT_EQ(CapabilityTexts(info->myTpdoCapabilities),
            (std::vector<std::string>{
                "max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=1 fixed=" + fixed,
                "max=8 cob=0x485..0x485 type=0..255 ev=- inh=- ss=- pdos=3 fixed=-",
                "max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,2 fixed=-"}));
}

// A mapping that cannot change and holds nothing can carry nothing: offered as free, the
// generator would rewrite a locked (or read-only) mapping.
TEST_F(PdoCapabilitiesTest, LockedEmptyMappingIsNotOffered) {
  CanOpenDevice* device = AddComm(CommEdsOptions{}, 5);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, 0x1A02, true));
  NodePdoInfo* info = Info(device);
  ASSERT_NE(info, nullptr);
  // TPDO 2 appears in no class at all, while TPDOs 0 and 1, just as empty but not locked, are
  // still offered as free.
  EXPECT_EQ(CapabilityTexts(info->myTpdoCapabilities),
            (std::vector<std::string>{"max=8 cob=0x485..0x485 type=0..255 ev=- inh=- ss=- pdos=3 fixed=-",
                                      "max=8 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,1 fixed=-"}));
}

// A fixed mapping naming an object the node cannot map costs that PDO, not the node and not
// the network.
TEST_F(PdoCapabilitiesTest, BadFixedMappingLeavesOutThatPdoOnly) {
  struct Case {
    const char* what;
    // 0x20050020 names object 0x2005 with 32 bits, which exists but may not be mapped. 0x30000008
    // names 0x3000, which the description does not have. The two must be told apart by their error
    // codes.
    uint32_t entry;
    uint32_t error;
  };
  const Case kCases[] = {
      {"object not mappable", 0x20050020, EDS_MSG_PDO_MAPPING_NOT_ALLOWED_FOR_MAPPED_OBJECT},
      {"object not in the description", 0x30000008, EDS_MSG_PDO_MAPPING_NON_EXISTING_OBJECT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestNetwork network;
    PdoFixture fixture;
    fixture.pdos[0x1800] = CommObject(0x1800, BasicSubs(0x180));
    fixture.pdos[0x1A00] = MappingObject(0x1A00, 4, "rw", {});
    fixture.pdos[0x1801] = CommObject(0x1801, BasicSubs(0x280));
    fixture.pdos[0x1A01] = MappingObject(0x1A01, 4, "rw", {});
    fixture.pdos[0x1400] = CommObject(0x1400, BasicSubs(0x200));
    fixture.pdos[0x1600] = MappingObject(0x1600, 4, "rw", {});
    EdsFile* eds = network.FromText(PdoEdsText(fixture), "pdo_bad_fixed");
    ASSERT_NE(eds, nullptr) << std::hex << DYX_GetLastError();
    // Both nodes use the same description, and only the first gets the bad entry and the lock. The
    // second shows that the error is kept per node and not with the shared description or its
    // table.
    CanOpenDevice* bad = network.Add(eds, 5);
    CanOpenDevice* good = network.Add(eds, 6);
    ASSERT_TRUE(bad && good);
    ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(bad, 0x1A00, 1, c.entry));
    // The lock is what turns the inserted entry into a fixed mapping. The description itself
    // leaves 0x1A00 writable.
    ASSERT_TRUE(CanOpenDevice::SetObjectLocked(bad, 0x1A00, true));
    DYX_SetLastError(0);
    PdoLinkList links;
    // The rebuild succeeds in spite of the bad mapping. What went wrong is read from the node's
    // info: the error code, the mapping record (0x1A00) and the entry as it was found there.
    ASSERT_TRUE(links.RebuildNodeInfos(&network.myConfig)) << std::hex << DYX_GetLastError();
    ASSERT_EQ(links.NodeCount(), 2);
    const NodePdoInfo& badInfo = *links.NodeInfoOfSlot(0);
    EXPECT_EQ(badInfo.myMappingError, c.error);
    EXPECT_EQ(badInfo.myMappingErrorObject, 0x1A00u);
    EXPECT_EQ(badInfo.myMappingErrorEntry, c.entry);
    EXPECT_EQ(CapabilityTexts(badInfo.myTpdoCapabilities),
              (std::vector<std::string>{"max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=1 fixed=-"}));
    // The RPDO class is still there, so handling does not stop at the TPDO that failed.
    EXPECT_EQ(badInfo.myRpdoCapabilities.Count(), 1);
    const NodePdoInfo& goodInfo = *links.NodeInfoOfSlot(1);
    EXPECT_EQ(goodInfo.myMappingError, 0u);
    EXPECT_EQ(CapabilityTexts(goodInfo.myTpdoCapabilities),
              (std::vector<std::string>{"max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0,1 fixed=-"}));
  }
}

// --- Parameter ranges from small descriptions ---

TEST_F(PdoCapabilitiesTest, ParameterEntriesGiveLimitsDefaultsOrNothing) {
  const std::string limits0To255 = "LowLimit=0\nHighLimit=255\n";
  struct Case {
    const char* what;
    std::vector<SubSpec> extraSubs;   // after COB-ID and type
    // Access of sub-index 2. With "ro" the type range shrinks to the default alone: 0xFF gives
    // 255..255 instead of 0..255.
    const char* typeAccess;
    const char* expected;             // the one TPDO class
  };
  // Sub-index 3 is the inhibit time, 5 the event timer and 6 the SYNC start. Limits give the range
  // of a writable entry; for "ro" and "const" entries the default is both ends, so a constant 250
  // gives 250..250.
  const Case kCases[] = {
      {"no timer or SYNC start entries", {}, "rw", "max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=0 fixed=-"},
      // A SYNC start counts SYNCs of a cyclic type: limits 0..255 become 1..240.
      {"SYNC start limits clipped", {{6, "0x0005", "rw", "0", limits0To255}}, "rw",
       "max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=1..240 pdos=0 fixed=-"},
      {"SYNC start inside 1..240 kept", {{6, "0x0005", "rw", "5", "LowLimit=2\nHighLimit=9\n"}}, "rw",
       "max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=2..9 pdos=0 fixed=-"},
      // A read-only entry offers its default alone (not clipped: it is not a limit).
      {"read-only SYNC start 0", {{6, "0x0005", "ro", "0", ""}}, "rw",
       "max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=0..0 pdos=0 fixed=-"},
      {"timers with limits",
       {{3, "0x0006", "rw", "0", "LowLimit=0\nHighLimit=1000\n"}, {5, "0x0006", "rw", "100", "LowLimit=10\nHighLimit=500\n"}},
       "rw", "max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=10..500 inh=0..1000 ss=- pdos=0 fixed=-"},
      {"constant event timer", {{5, "0x0006", "const", "250", ""}}, "rw",
       "max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=250..250 inh=- ss=- pdos=0 fixed=-"},
      {"read-only transmission type", {}, "ro",
       "max=4 cob=0x0..0xFFFFFFFF type=255..255 ev=- inh=- ss=- pdos=0 fixed=-"},
  };
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TestNetwork network;
    std::vector<SubSpec> subs = {{1, "0x0007", "rw", "$NODEID+0x180", ""}, {2, "0x0005", c.typeAccess, "0xFF", ""}};
    subs.insert(subs.end(), c.extraSubs.begin(), c.extraSubs.end());
    PdoFixture fixture;
    fixture.pdos[0x1800] = CommObject(0x1800, subs);
    fixture.pdos[0x1A00] = MappingObject(0x1A00, 4, "rw", {});
    // Every case is a different description, so each gets a name of its own, from pdo_param_0
    // upwards.
    std::string name = "pdo_param_" + std::to_string(n++);
    EdsFile* eds = network.FromText(PdoEdsText(fixture), name.c_str());
    ASSERT_NE(eds, nullptr) << std::hex << DYX_GetLastError();
    ASSERT_NE(network.Add(eds, 5), nullptr);
    PdoLinkList links;
    ASSERT_TRUE(links.RebuildNodeInfos(&network.myConfig));
    // The braces make a vector of one text, so the check also fails if the single PDO were missing
    // or split over more than one class.
    EXPECT_EQ(CapabilityTexts(links.NodeInfoOfSlot(0)->myTpdoCapabilities), std::vector<std::string>{c.expected});
  }
}

TEST_F(PdoCapabilitiesTest, EqualFreePdosShareAClassAndTheListSorts) {
  PdoFixture fixture;
  auto timers = [](const char* eventHigh) {
    std::vector<SubSpec> subs = BasicSubs(0);
    // The value replaces the node-dependent formula with a plain constant whose bit 31 marks the
    // PDO as not valid. The COB-ID entry is then the same in all five TPDOs and cannot be what
    // separates their classes.
    subs[0].value = "0x80000000";
    subs.push_back({5, "0x0006", "rw", "0", std::string("LowLimit=0\nHighLimit=") + eventHigh + "\n"});
    return subs;
  };
  // TPDOs 0 and 1 alike; TPDO 2 differs in its event timer limit; TPDO 3 holds 2 objects;
  // TPDO 4 has a constant mapping of two objects.
  fixture.pdos[0x1800] = CommObject(0x1800, timers("1000"));
  fixture.pdos[0x1A00] = MappingObject(0x1A00, 4, "rw", {});
  fixture.pdos[0x1801] = CommObject(0x1801, timers("1000"));
  fixture.pdos[0x1A01] = MappingObject(0x1A01, 4, "rw", {});
  fixture.pdos[0x1802] = CommObject(0x1802, timers("2000"));
  fixture.pdos[0x1A02] = MappingObject(0x1A02, 4, "rw", {});
  fixture.pdos[0x1803] = CommObject(0x1803, timers("1000"));
  fixture.pdos[0x1A03] = MappingObject(0x1A03, 2, "rw", {});
  fixture.pdos[0x1804] = CommObject(0x1804, timers("1000"));
  // TPDO 4 matches TPDO 3 in its limit of two objects and in its ranges. The constant mapping
  // alone keeps them apart, since PDOs share a class only if their mappings are free.
  fixture.pdos[0x1A04] = MappingObject(0x1A04, 2, "const", {0x20000008, 0x20030008});
  CanOpenDevice* device = AddPdoFixture(fixture, 5, "pdo_sorting");
  ASSERT_NE(device, nullptr);
  NodePdoInfo* info = Info(device);
  ASSERT_NE(info, nullptr);
  std::string fixed = std::to_string(EntryOf(device, 0x2000, 0)) + "," + std::to_string(EntryOf(device, 0x2003, 0));
  // The order asked for here: the smaller object limit first; at the same limit the fixed mapping
  // before the free one; then the class of one PDO (2) before the class of two (0 and 1). Within a
  // class the PDO numbers rise.
  EXPECT_EQ(CapabilityTexts(info->myTpdoCapabilities),
            (std::vector<std::string>{
                "max=2 cob=0x0..0xFFFFFFFF type=0..255 ev=0..1000 inh=- ss=- pdos=4 fixed=" + fixed,
                "max=2 cob=0x0..0xFFFFFFFF type=0..255 ev=0..1000 inh=- ss=- pdos=3 fixed=-",
                "max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=0..2000 inh=- ss=- pdos=2 fixed=-",
                "max=4 cob=0x0..0xFFFFFFFF type=0..255 ev=0..1000 inh=- ss=- pdos=0,1 fixed=-"}));
  // The node's sets unite the known ranges.
  EXPECT_EQ(TpdoSetsText(*info), "0x0..0x1FFFFFFF|0..255|0..2000||");
}

TEST_F(PdoCapabilitiesTest, PdoWhoseMappingHoldsNoObjectIsNotOffered) {
  PdoFixture fixture;
  fixture.pdos[0x1800] = CommObject(0x1800, BasicSubs(0x180));
  // Only sub-index 0: the lookup lowers its high limit to 0.
  fixture.pdos[0x1A00] = Record(0x1A00, "PDO mapping parameter", 1) +
                         Entry(Sub(0x1A00, 0), "Number of mapped objects", "0x0005", "rw", "0");
  fixture.pdos[0x1801] = CommObject(0x1801, BasicSubs(0x280));
  // Three entries give max=3, so the limit comes from the size of the mapping record. TPDO 0
  // beside it has room for no object and drops out, and the numbers do not move up: the remaining
  // PDO is still number 1.
  fixture.pdos[0x1A01] = MappingObject(0x1A01, 3, "rw", {});
  CanOpenDevice* device = AddPdoFixture(fixture, 5, "pdo_zero_mapping");
  ASSERT_NE(device, nullptr);
  NodePdoInfo* info = Info(device);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(CapabilityTexts(info->myTpdoCapabilities),
            (std::vector<std::string>{"max=3 cob=0x0..0xFFFFFFFF type=0..255 ev=- inh=- ss=- pdos=1 fixed=-"}));
  EXPECT_EQ(info->myRpdoCapabilities.Count(), 0);
  // The description has no receive PDOs, so both sets are empty and only the separator is left.
  EXPECT_EQ(RpdoSetsText(*info), "|");
}

TEST_F(PdoCapabilitiesTest, DummyTypesAndDirectionsOfMappableObjects) {
  PdoFixture fixture;
  fixture.dummies = "Dummy0005=1\nDummy0007=1\n";
  fixture.pdos[0x1800] = CommObject(0x1800, BasicSubs(0x180));
  fixture.pdos[0x1A00] = MappingObject(0x1A00, 4, "rw", {});
  CanOpenDevice* device = AddPdoFixture(fixture, 5, "pdo_dummies");
  ASSERT_NE(device, nullptr);
  // The table is asked for directly, without a rebuild of the node infos. GetEdsObjects builds it
  // from the description when it is needed.
  MappableObjectTable* table = list.GetEdsObjects(device->myEds);
  ASSERT_NE(table, nullptr);
  std::vector<std::string> entries;
  for (const MappableObjectEntry& e : table->myEntries) entries.push_back(EntryText(e));
  // Dummies first (no direction), then the objects by index; 0x2005 is not mappable.
  EXPECT_EQ(entries, (std::vector<std::string>{"0005.0:8:", "0007.0:32:", "2000.0:8:TR", "2001.0:16:TR",
                                               "2002.0:32:TR", "2003.0:8:T", "2004.0:16:R"}));
  EXPECT_EQ(DummyText(*table), "5,7");
  // Sizes in whole bytes: sent 1, 2, 4 bytes; received 1, 2, 4 (dummies count for neither).
  EXPECT_EQ(table->myTpdoSizeMask, 0x16u);
  // Both masks are 0x16 because 0x2000, 0x2001 and 0x2002 go both ways and already cover 1, 2 and
  // 4 bytes. The single directions of 0x2003 and 0x2004 show only in the entry texts above.
  EXPECT_EQ(table->myRpdoSizeMask, 0x16u);
}

TEST_F(PdoCapabilitiesTest, SizeMasksCountBytesAndDirections) {
  struct Case {
    uint8_t bits;
    uint8_t flags;
    uint32_t rpdoMask;
    uint32_t tpdoMask;
  };
  // The bit number is the bit size divided by 8, rounded down: 24 bits set bit 3 (0x8), 64 bits
  // set bit 8 (0x100), and a single bit sets bit 0 (0x1). Without a direction flag neither mask
  // gets a bit.
  const Case kCases[] = {
      {1, MAPPABLE_TRANSMIT, 0, 0x1},                        // below 8 bits: 0 bytes
      {8, MAPPABLE_RECEIVE, 0x2, 0},
      {16, MAPPABLE_TRANSMIT | MAPPABLE_RECEIVE, 0x4, 0x4},
      {24, MAPPABLE_TRANSMIT, 0, 0x8},
      {64, MAPPABLE_RECEIVE, 0x100, 0},
      {32, 0, 0, 0},                                         // a dummy entry
  };
  for (const Case& c : kCases) {
    // The cast matters: an 8-bit value would be written to the trace as a character and not as a
    // number.
    SCOPED_TRACE(int(c.bits));
    MappableObjectTable table;
    MappableObjectEntry entry;
    entry.myBitSize = c.bits;
    entry.myAccessFlags = c.flags;
    ASSERT_TRUE(table.myEntries.Append(entry));
    // The table is filled by hand and not from a description, so the masks have to be worked out
    // by an explicit call.
    SetMappableSizeMasks(&table);
    EXPECT_EQ(table.myRpdoSizeMask, c.rpdoMask);
    EXPECT_EQ(table.myTpdoSizeMask, c.tpdoMask);
  }
}

TEST_F(PdoCapabilitiesTest, NodeWithoutDescriptionHasNoClasses) {
  CanOpenDevice* empty = net.Add(nullptr, 9);
  ASSERT_NE(empty, nullptr);
  NodePdoInfo info;
  info.myDevice = empty;
  // Update reports success for a device with no description: having nothing to offer is an
  // ordinary result and not an error.
  EXPECT_TRUE(info.Update());
  EXPECT_EQ(info.myTpdoCapabilities.Count(), 0);
  EXPECT_EQ(info.myRpdoCapabilities.Count(), 0);
  // The link list leaves such nodes out: no slot.
  ASSERT_TRUE(list.RebuildNodeInfos(&net.myConfig));
  EXPECT_EQ(list.NodeCount(), 0);
  EXPECT_EQ(list.SlotOfNodeId(9), -1);
}

TEST_F(PdoCapabilitiesTest, OutOfMemoryFailsTheRebuildAndLeavesNoInfos) {
  ASSERT_NE(AddComm(CommEdsOptions{}, 5), nullptr);
  bool failed = false;
  // Raises the number of allocations that may succeed until a rebuild fails, starting with none.
  // The first failing rebuild ends the loop; 200 only bounds the search.
  for (int successes = 0; successes < 200 && !failed; ++successes) {
    DYX_SetLastError(0);
    DYX_TestFailAllocationsAfter(successes);
    bool built = list.RebuildNodeInfos(&net.myConfig);
    // Normal allocation is restored before anything is checked, so that the checks and the rebuild
    // further down do not run under the forced failure.
    DYX_TestFailAllocationsAfter(-1);
    if (built) continue;
    failed = true;
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
    // A failed rebuild must leave the list empty and not with the nodes it had finished, so a
    // lookup finds no slot that points to a half-built info.
    EXPECT_EQ(list.NodeCount(), 0);
    EXPECT_EQ(list.SlotOfNodeId(5), -1);
  }
  // Guards against a test that passes without testing anything: if no rebuild had failed, none of
  // the checks in the loop would have run. The rebuild after it shows that the same list is usable
  // again.
  EXPECT_TRUE(failed);
  ASSERT_TRUE(list.RebuildNodeInfos(&net.myConfig));
  EXPECT_EQ(list.NodeCount(), 1);
}

// --- Valid ranges of a row ---

class ValidRangesTest : public PdoCapabilitiesTest {
 protected:
  // The base SetUp runs first because it clears the last error. If an ASSERT in here fails, Google
  // Test skips the test body, so the tests can rely on both nodes having a slot.
  void SetUp() override {
    PdoCapabilitiesTest::SetUp();
    // Node 5 sends: TPDO 0 type 0..240 with SYNC start 1..10, event timer 0..100; TPDO 1
    // fixed to COB-ID 0x281 with type 254..255 and event timer 50..60. Node 6 receives:
    // RPDO 0 type 1..255; RPDO 1 read-only COB-ID 0x306, type 254 only.
    PdoFixture sender;
    sender.pdos[0x1800] = CommObject(0x1800, {{1, "0x0007", "rw", "$NODEID+0x180", "LowLimit=0x181\nHighLimit=0x1FF\n"},
                                              {2, "0x0005", "rw", "0", "LowLimit=0\nHighLimit=240\n"},
                                              {5, "0x0006", "rw", "0", "LowLimit=0\nHighLimit=100\n"},
                                              {6, "0x0005", "rw", "1", "LowLimit=1\nHighLimit=10\n"}});
    sender.pdos[0x1A00] = MappingObject(0x1A00, 4, "rw", {});
    // This COB-ID is writable, but its low and high limits are equal, which fixes it as firmly as
    // a read-only entry would. Its type range leaves a gap above TPDO 0's: 241..253 belongs to
    // neither.
    sender.pdos[0x1801] = CommObject(0x1801, {{1, "0x0007", "rw", "0x281", "LowLimit=0x281\nHighLimit=0x281\n"},
                                              {2, "0x0005", "rw", "254", "LowLimit=254\nHighLimit=255\n"},
                                              {5, "0x0006", "rw", "50", "LowLimit=50\nHighLimit=60\n"}});
    sender.pdos[0x1A01] = MappingObject(0x1A01, 4, "rw", {});
    PdoFixture receiver;
    receiver.pdos[0x1400] = CommObject(0x1400, {{1, "0x0007", "rw", "$NODEID+0x200", ""},
                                                {2, "0x0005", "rw", "255", "LowLimit=1\nHighLimit=255\n"}});
    receiver.pdos[0x1600] = MappingObject(0x1600, 4, "rw", {});
    // For node 6 the formula gives 0x300 + 6 = 0x306. Read-only access makes that the one COB-ID
    // this PDO takes, and the constant type does the same for 254.
    receiver.pdos[0x1401] = CommObject(0x1401, {{1, "0x0007", "ro", "$NODEID+0x300", ""},
                                                {2, "0x0005", "const", "254", ""}});
    receiver.pdos[0x1601] = MappingObject(0x1601, 4, "rw", {});
    ASSERT_NE(AddPdoFixture(sender, 5, "pdo_sender"), nullptr);
    ASSERT_NE(AddPdoFixture(receiver, 6, "pdo_receiver"), nullptr);
    ASSERT_TRUE(list.RebuildNodeInfos(&net.myConfig));
    // Clears whatever the set-up left behind, so that an error code read in a test comes from the
    // call under test.
    DYX_SetLastError(0);
  }

  // Endpoints name a node by its slot in the link list and not by its node ID, hence the lookups.
  // A COB-ID of 0 stands for a row in which the user has chosen none.
  PdoLink Row(uint32_t cobId, bool withDestination = true) {
    PdoLink row;
    row.mySource = PdoLinkEndpoint(uint32_t(list.SlotOfNodeId(5)), 2);
    if (withDestination) row.myDestination = PdoLinkEndpoint(uint32_t(list.SlotOfNodeId(6)), 2);
    row.myCobId = cobId;
    return row;
  }
  // "cob|type|ev|inh|ss|synctypes"
  std::string RangesText(const PdoLinkRanges& r) {
    // Six sets with the COB-IDs first and in hex. The last one holds the SYNC types, the part of
    // the type range that lies in 1..240.
    std::string text;
    for (int i = 0; i < 6; ++i) text += (i ? "|" : "") + SetText(r.mySets[i], i == 0);
    return text;
  }
};

TEST_F(ValidRangesTest, RowRangesFollowTheCapabilitiesBothEndsShare) {
  struct Case {
    const char* what;
    uint32_t cobId;
    bool destination;
    // Sets that are not asked for come back empty, apart from the type, which is also filled when
    // the SYNC types are wanted.
    uint32_t mask;
    const char* expected;
  };
  // In the free row the sender's types 0..240 and 254..255 are cut by the receiver's 1..255, which
  // removes 0. The timers 0..100 and 50..60 unite to 0..100, and inhibit stays empty because
  // neither TPDO has that entry. The COB-ID set is the sender's whole choice even when the row
  // already has one, so another can still be picked. 0x40000281 is 0x281 with bit 30 set and gives
  // the same result as the free row.
  const Case kCases[] = {
      // No user COB-ID: the union of the sender's TPDOs, the type cut to what node 6 receives
      // (1..255 from RPDO 0, 254 from RPDO 1).
      {"free row", 0, true, PDOLINK_MASK_ALL, "0x181..0x1FF,0x281|1..240,254..255|0..100||1..10|1..240"},
      {"no destination yet", 0, false, PDOLINK_MASK_ALL, "0x181..0x1FF,0x281|0..240,254..255|0..100||1..10|1..240"},
      // A COB-ID fixed on TPDO 1 names that class alone.
      {"COB-ID of TPDO 1", 0x281, true, PDOLINK_MASK_ALL, "0x181..0x1FF,0x281|254..255|50..60|||"},
      // A COB-ID inside TPDO 0's range names TPDO 0; RPDO 1 is fixed to 0x306 only.
      {"COB-ID inside TPDO 0", 0x190, true, PDOLINK_MASK_ALL, "0x181..0x1FF,0x281|1..240|0..100||1..10|1..240"},
      // Node 6's read-only RPDO 1 (0x306) accepts type 254 alone; no source class admits
      // 0x306, so the sender's union applies.
      {"COB-ID of RPDO 1", 0x306, true, PDOLINK_MASK_ALL, "0x181..0x1FF,0x281|254|0..100||1..10|"},
      // A generated COB-ID is no user choice.
      {"generated COB-ID", 0x40000281, true, PDOLINK_MASK_ALL,
       "0x181..0x1FF,0x281|1..240,254..255|0..100||1..10|1..240"},
      {"COB-ID only", 0, true, PDOLINK_MASK_COBID, "0x181..0x1FF,0x281|||||"},
      // SYNC types bring the type along.
      {"SYNC types only", 0, true, PDOLINK_MASK_SYNC_TYPES, "|1..240,254..255||||1..240"},
      {"timers only", 0x281, true, PDOLINK_MASK_EVENT_TIMER | PDOLINK_MASK_INHIBIT_TIME, "||50..60|||"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PdoLinkRanges ranges;
    // The inhibit set is empty in every expected text, so a value left over from before the call
    // would show up as a 7.
    ranges.mySets[PDOLINK_RANGE_INHIBIT_TIME].Add(7, 7);   // stale contents are dropped
    ASSERT_TRUE(list.GetValidRanges(Row(c.cobId, c.destination), &ranges, c.mask));
    EXPECT_EQ(RangesText(ranges), c.expected);
  }
}

TEST_F(ValidRangesTest, RowWithoutSourceInfoIsRefused) {
  PdoLink row = Row(0);
  // Slot 40 is far past the two nodes of this network. The row must be refused with an error, as
  // there are no capabilities to take ranges from.
  row.mySource = PdoLinkEndpoint(40, 2);   // no node info at slot 40
  PdoLinkRanges ranges;
  EXPECT_FALSE(list.GetValidRanges(row, &ranges, PDOLINK_MASK_ALL));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
  // A default row has no source at all and is refused in the same way, even though every range is
  // asked for.
  EXPECT_FALSE(list.GetValidRanges(PdoLink(), &ranges, PDOLINK_MASK_ALL));
}

}  // namespace
