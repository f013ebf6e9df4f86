// The PDO mapping generator against the configuration checker: a run that succeeds leaves a
// network the checker accepts for every PDO the run wrote, writes only values the
// descriptions allow, and sends no object that no receiver takes, nor one object twice.
// Shown for PDOs whose COB-ID the run cannot rewrite (locked, read-only, fixed by their
// limits: switched off or kept in use), user COB-IDs that meet them, COB-ID limits, locked
// mappings that name one object twice, and as a property over seeded random networks of the
// project's fixtures and of the outside corpus.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "GeneratorNetwork.h"
#include "config/PdoCapability.h"
#include "config/CanOpenDeviceComm.h"
#include "config/CobIdUsage.h"
#include "config/ConfigChecker.h"
#include "config/ParameterValue.h"
#include "config/PdoReadBack.h"
#include "eds/EdsObjectInfo.h"
#include "tests/eds/EdsTestFiles.h"

namespace {

using namespace genfixture;

// A PDO of the network: node id and communication object index.
using PdoId = std::pair<uint32_t, uint32_t>;

std::string PdoName(const PdoId& pdo) {
  char text[32];
  std::snprintf(text, sizeof text, "node %u %04X", pdo.first, pdo.second);
  return text;
}

// The stored values of every node, by node id and key.
using StoredValues = std::map<std::pair<uint32_t, uint32_t>, std::vector<uint8_t>>;

StoredValues TakeValues(const CanOpenConfig& project) {
  StoredValues values;
  for (const CanOpenDevice* device : project.myNodes)
    for (const ParameterValue* value : device->myParamValues)
      values[{device->myNodeId, value->myKey}] =
          std::vector<uint8_t>(value->myData, value->myData + ParameterByteCount(value->myBitLength));
  return values;
}

using ProblemSet = std::set<std::tuple<uint32_t, uint32_t, uint32_t, uint32_t>>;

// What a network must hold after a successful run; empty when it does.
class RunVerdict {
 public:
  explicit RunVerdict(GenNet* g) : myNet(g) {}

  // Before the run: the problems and values it starts from.
  void Before() {
    myProblemsBefore = Problems();
    myValuesBefore = TakeValues(myNet->net.myConfig);
  }

  // After a successful run: every failure as a line.
  std::vector<std::string> After() {
    std::vector<std::string> failures;
    std::set<PdoId> written = WrittenPdos();
    ConfigChecker checker;
    checker.myConfig = &myNet->net.myConfig;
    if (!checker.Run()) return {"the checker did not run"};
    CobIdUsageList uses;
    myNet->net.myConfig.CollectCobIds(kCobIdExcludeNone, &uses);
    for (const ConfigProblem& p : checker.myProblems) {
      char text[96];
      std::snprintf(text, sizeof text, "problem %u parameter 0x%X node %u other %u", p.myCode, p.myParameter, p.myNode,
                    p.myOtherNode);
      PdoId pdo{p.myParameter >> 24, (p.myParameter >> 8) & 0xFFFF};
      switch (p.myCode) {
        case CONFIG_PROBLEM_COB_ID_COLLISION:
          for (const CobIdUsage* use : uses)
            if (use->myCobId == p.myParameter && (use->myKind == CobIdKindTpdo || use->myKind == CobIdKindRpdo) &&
                written.count({use->myNode, use->myIndex}))
              failures.push_back(std::string(text) + " on " + PdoName({use->myNode, use->myIndex}));
          break;
        case CONFIG_PROBLEM_BAD_PDO_SIZE:
        case CONFIG_PROBLEM_PDO_SIZE_MISMATCH:
        case CONFIG_PROBLEM_TPDO_HAS_DUMMY_OBJECT:
        case CONFIG_PROBLEM_MAPPED_OBJECT_DOESNT_EXIST:
        case CONFIG_PROBLEM_NO_CONSUMER_FOR_TPDO:
        case CONFIG_PROBLEM_NO_PRODUCER_FOR_RPDO:
        case CONFIG_PROBLEM_WRONG_ACCESS_FOR_MAPPED_OBJECT:
        case CONFIG_PROBLEM_PDO_MAPPING_NOT_ALLOWED_FOR_MAPPED_OBJECT:
          if (written.count(pdo)) failures.push_back(std::string(text) + " on " + PdoName(pdo));
          break;
        case CONFIG_PROBLEM_HB_TIME_TOO_SMALL:
        case CONFIG_PROBLEM_HB_NODE_DOESNT_EXIST:
        case CONFIG_PROBLEM_LIFE_SMALLER_THAN_GUARD_TIME:
          // The run touches no error control: such an error was there before it.
          if (!myProblemsBefore.count({p.myCode, p.myParameter, p.myNode, p.myOtherNode}))
            failures.push_back(std::string(text) + " is new");
          break;
        default:
          break;  // warnings about SYNC users and transmission types
      }
    }
    DeleteCobIdUsages(&uses);
    CheckWrittenValues(&failures);
    CheckEveryObjectIsTaken(&failures);
    return failures;
  }

 private:
  ProblemSet Problems() {
    ConfigChecker checker;
    checker.myConfig = &myNet->net.myConfig;
    checker.Run();
    ProblemSet problems;
    for (const ConfigProblem& p : checker.myProblems) problems.insert({p.myCode, p.myParameter, p.myNode, p.myOtherNode});
    return problems;
  }

  // The PDOs a row was placed in, and every PDO whose values the run changed.
  std::set<PdoId> WrittenPdos() {
    std::set<PdoId> written;
    for (const PdoLink& row : myNet->list.myVisibleRows) {
      if (!row.HasTpdo() || !row.HasRpdo()) continue;
      written.insert({myNet->list.DeviceOfSlot(row.SourceSlot())->myNodeId, 0x1800 + row.TpdoNumber()});
      written.insert({myNet->list.DeviceOfSlot(row.DestinationSlot())->myNodeId, 0x1400 + row.RpdoNumber()});
    }
    StoredValues after = TakeValues(myNet->net.myConfig);
    auto changed = [&](const StoredValues& a, const StoredValues& b) {
      for (const auto& [key, bytes] : a) {
        auto other = b.find(key);
        uint32_t index = ParameterKeyIndex(key.second);
        if (index < 0x1400 || index > 0x1BFF || (other != b.end() && other->second == bytes)) continue;
        // A mapping object belongs to the PDO of its communication object 0x200 below.
        written.insert({key.first, (index & 0x200) ? index - 0x200 : index});
      }
    };
    changed(after, myValuesBefore);
    changed(myValuesBefore, after);
    return written;
  }

  // Every value the run stored anew passes the description's check of its object.
  void CheckWrittenValues(std::vector<std::string>* failures) {
    for (const CanOpenDevice* device : myNet->net.myConfig.myNodes) {
      for (const ParameterValue* value : device->myParamValues) {
        std::vector<uint8_t> bytes(value->myData, value->myData + ParameterByteCount(value->myBitLength));
        auto before = myValuesBefore.find({device->myNodeId, value->myKey});
        if (before != myValuesBefore.end() && before->second == bytes) continue;
        EdsObjectInfo info;
        uint32_t index = ParameterKeyIndex(value->myKey), sub = ParameterKeySubIndex(value->myKey);
        char text[96];
        std::snprintf(text, sizeof text, "node %u wrote %04X sub %u (%u bits)", device->myNodeId, index, sub,
                      value->myBitLength);
        if (!device->GetObjectInfo(&info, index, int32_t(sub), false, nullptr) ||
            !info.CheckValue(value->myBitLength, value->myData))
          failures->push_back(std::string(text) + " against its description");
      }
    }
  }

  // Every object of a TPDO a row was placed in is taken by some receiver as an object, not
  // only into a dummy, and sent once: a PDO sends nothing for nobody.
  void CheckEveryObjectIsTaken(std::vector<std::string>* failures) {
    std::set<PdoId> placed;
    for (const PdoLink& row : myNet->list.myVisibleRows)
      if (row.HasTpdo()) placed.insert({myNet->list.DeviceOfSlot(row.SourceSlot())->myNodeId, 0x1800 + row.TpdoNumber()});
    ConfiguredPdoGroupList groups;
    SingleObjectLinkList singles;
    MultiObjectLinkList multis;
    bool read = CollectConfiguredPdos(&groups, &myNet->net.myConfig) && MatchConfiguredPdos(&groups, &singles, &multis);
    FreeConfiguredPdos(&groups);
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> taken;  // node, TPDO, position
    for (const SingleObjectLink& l : singles)
      if (l.myDestinationIndex >= 0x1000) taken.insert({l.mySourceNodeId, l.myTpdoCommIndex, l.mySourcePosition});
    for (const MultiObjectLink* l : multis) {
      bool object = false;
      for (const LinkObject& o : l->myDestinationObjects) object = object || o.myIndex >= 0x1000;
      for (int32_t k = 0; object && k < l->mySourceObjects.Count(); ++k)
        taken.insert({l->mySourceObjects[k].myNodeId, l->myTpdoCommIndex, uint32_t(l->mySourcePosition) + uint32_t(k)});
    }
    FreeMultiObjectLinks(&multis);
    if (!read) {
      failures->push_back("the written PDOs do not read back as links");
      return;
    }
    for (const PdoId& pdo : placed) {
      const CanOpenDevice* device = myNet->net.Node(pdo.first);
      uint32_t count = device->GetValueU32(pdo.second + 0x200, 0);
      std::set<uint32_t> objects;
      for (uint32_t k = 0; k < count; ++k) {
        if (!taken.count({pdo.first, pdo.second, k}))
          failures->push_back(PdoName(pdo) + " sends its object " + std::to_string(k + 1) + " for no receiver");
        // A row is one link: its object sent twice reads back as two equal links.
        if (!objects.insert(device->GetValueU32(pdo.second + 0x200, k + 1) >> 8).second)
          failures->push_back(PdoName(pdo) + " sends its object " + std::to_string(k + 1) + " twice");
      }
    }
  }

  GenNet* myNet;
  ProblemSet myProblemsBefore;
  StoredValues myValuesBefore;
};

// Runs the generator over the rows and applies the verdict to a run that succeeded; how the
// run ended goes to *succeeded.
std::vector<std::string> RunAndJudge(GenNet* g, const std::vector<PdoLink>& rows, bool* succeeded) {
  RunVerdict verdict(g);
  verdict.Before();
  EXPECT_TRUE(g->list.ResetRows(int32_t(rows.size()) + 1, 0));
  for (size_t i = 0; i < rows.size(); ++i) g->list.myVisibleRows[int32_t(i)] = rows[i];
  DYX_SetLastError(0);
  bool carried = g->Rerun();
  *succeeded = carried && !g->failed;
  // Nothing in these networks stops a run from being carried through (no memory runs out,
  // every node has a description): a run that gives up has met an inconsistency of its own.
  if (!carried) {
    char text[64];
    std::snprintf(text, sizeof text, "the run was not carried through (error 0x%X)", DYX_GetLastError());
    return {text};
  }
  if (!*succeeded) return {};
  return verdict.After();
}

// A TPDO or RPDO with a chosen COB-ID and one mapped object, locked (communication object,
// mapping object or both).
void LockPdo(CanOpenDevice* device, uint32_t comm, uint32_t cobId, uint32_t entry, bool lockComm, bool lockMapping) {
  ASSERT_TRUE(device->SetValueU32(comm, 1, cobId));
  if (entry) {
    ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(device, comm + 0x200, 1, entry));
  }
  if (lockComm) {
    ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, comm, true));
  }
  if (lockMapping) {
    ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, comm + 0x200, true));
  }
}

// A PDO in use on cobId whose locked mapping names 0x2000 (8 bits) twice.
void LockTwice(CanOpenDevice* device, uint32_t comm, uint32_t cobId) {
  ASSERT_TRUE(device->SetValueU32(comm, 1, cobId));
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(device, comm + 0x200, 1, 0x20000008));
  ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(device, comm + 0x200, 2, 0x20000008));
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, comm, true));
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, comm + 0x200, true));
}

// Runs the rows over the network as it stands: the verdict finds nothing, the rows read
// texts, and the run succeeded when no row carries an error.
void ExpectRun(GenNet* g, const std::vector<RowInput>& inputs, const std::vector<std::string>& texts) {
  g->Refresh();
  std::vector<PdoLink> rows;
  for (const RowInput& row : inputs) rows.push_back(g->Row(row));
  bool succeeded = false;
  EXPECT_EQ(RunAndJudge(g, rows, &succeeded), std::vector<std::string>{});
  EXPECT_EQ(g->RowTexts(), texts);
  bool errors = false;
  for (const std::string& text : texts) errors = errors || text[0] == '!';
  EXPECT_EQ(succeeded, !errors);
}

class GeneratorCheckerTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
};

// --- PDOs whose COB-ID the run cannot rewrite ---

// A locked PDO that is switched off stays off: it carries no row, another PDO does. Where
// only the mapping is locked, the COB-ID is the run's to write and the PDO is switched on.
TEST_F(GeneratorCheckerTest, SwitchedOffPdoWhoseCobIdIsLockedCarriesNoRow) {
  struct Case {
    const char* name;
    void (*setUp)(CanOpenDevice* sender, CanOpenDevice* receiver);
    GenEds sender;
    std::string row;    // RowText of the one row
    std::string tpdo0;  // PdoText of node 1's first TPDO afterwards
  };
  const Case kCases[] = {
      {"locked TPDO switched off: the next TPDO takes the row",
       [](CanOpenDevice* s, CanOpenDevice*) { LockPdo(s, 0x1800, 0x80000181, 0, true, false); }, Plain(),
       "0x40000281 T1@0 R0@0", "0x80000181 t255 i0 e0 s0 []"},
      {"locked RPDO switched off: the next RPDO takes the row",
       [](CanOpenDevice*, CanOpenDevice* r) { LockPdo(r, 0x1400, 0x80000202, 0, true, false); }, Plain(),
       "0x40000181 T0@0 R1@0", "0x181 t255 i0 e0 s0 [20000008]"},
      {"only the mapping locked: the TPDO is switched on with its mapping",
       [](CanOpenDevice* s, CanOpenDevice*) { LockPdo(s, 0x1800, 0x80000181, 0x20000008, false, true); }, Plain(),
       "0x40000181 T0@0 R0@0", "0x181 t255 i0 e0 s0 [20000008]"},
      {"the node's only TPDO locked and switched off: no TPDO for the row",
       [](CanOpenDevice* s, CanOpenDevice*) { LockPdo(s, 0x1800, 0x80000181, 0, true, false); }, OneSmallTpdo(),
       "!0x40000001", "0x80000181 t255 i0 e0 s0 []"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GenNet g;
    CanOpenDevice* sender = g.Add(c.sender, 1);
    CanOpenDevice* receiver = g.Add(Plain(), 2);
    ASSERT_TRUE(sender && receiver);
    c.setUp(sender, receiver);
    g.Refresh();
    bool succeeded = false;
    std::vector<std::string> failures = RunAndJudge(&g, {g.Row({1, 0x2000, 2, 0x2000})}, &succeeded);
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(g.RowTexts(), std::vector<std::string>{c.row});
    EXPECT_EQ(g.PdoText(1, 0x1800), c.tpdo0);
  }
}

// The identifier of a locked PDO that stays in use is never handed to another TPDO: node 3's
// predefined 0x183 is taken by node 2's locked TPDO (and 0x184 by node 5's locked RPDO), so
// node 3's and node 4's TPDOs get the receivers' identifiers instead.
TEST_F(GeneratorCheckerTest, IdentifierOfAKeptPdoIsNotHandedOutAgain) {
  GenNet g;
  for (uint32_t id : {2u, 3u, 4u, 5u, 6u}) ASSERT_NE(g.Add(Plain(), id), nullptr);
  LockPdo(g.net.Node(2), 0x1801, 0x183, 0x20000008, true, false);
  LockPdo(g.net.Node(5), 0x1402, 0x184, 0x20000008, true, true);
  g.Refresh();
  bool succeeded = false;
  std::vector<std::string> failures =
      RunAndJudge(&g, {g.Row({3, 0x2000, 6, 0x2000}), g.Row({4, 0x2000, 6, 0x2001})}, &succeeded);
  ASSERT_TRUE(succeeded);
  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(g.RowTexts(), (std::vector<std::string>{"0x40000206 T0@0 R0@0", "0x40000306 T0@0 R1@0"}));
  EXPECT_EQ(g.PdoText(2, 0x1801), "0x183 t255 i0 e0 s0 [20000008]");
}

// A user COB-ID that a kept PDO of another node goes on using is refused; the COB-ID of the
// sending node's own locked TPDO puts the row into that TPDO.
TEST_F(GeneratorCheckerTest, UserCobIdOfAnotherNodesKeptPdoIsRefused) {
  struct Case {
    const char* name;
    uint32_t cobId;
    std::string row;
  };
  const Case kCases[] = {
      {"another node's locked TPDO", 0x1C2, "!0x30000001"},
      {"a locked RPDO of a node the row does not go to", 0x1D4, "!0x30000001"},
      {"the sending node's own locked TPDO", 0x1C1, "0x000001C1 T1@0 R0@0"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GenNet g;
    for (uint32_t id : {1u, 2u, 3u, 4u}) ASSERT_NE(g.Add(Plain(), id), nullptr);
    LockPdo(g.net.Node(1), 0x1801, 0x1C1, 0x20010008, true, false);
    LockPdo(g.net.Node(2), 0x1801, 0x1C2, 0x20000008, true, false);
    LockPdo(g.net.Node(4), 0x1400, 0x1D4, 0x20000008, true, false);
    g.Refresh();
    bool succeeded = false;
    RowInput row{1, 0x2000, 3, 0x2000};
    row.cobId = c.cobId;
    std::vector<std::string> failures = RunAndJudge(&g, {g.Row(row)}, &succeeded);
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(g.RowTexts(), std::vector<std::string>{c.row});
  }
}

// Chosen COB-IDs respect both ends' limits: a sender whose TPDOs take 0x181..0x1FF only and a
// receiver whose RPDOs take 0x200..0x2FF only can share no identifier; with the sender alone
// limited its TPDO beyond the first four takes a pool identifier within 0x181..0x1FF.
TEST_F(GeneratorCheckerTest, ChosenCobIdsStayWithinTheLimitsOfBothEnds) {
  const GenEds limitedSender = NarrowTpdoCobIds();
  const GenEds limitedReceiver = NarrowRpdoCobIds();
  struct Case {
    const char* name;
    GenEds receiver;
    std::vector<std::string> rows;
  };
  const Case kCases[] = {
      {"limits that share no identifier", limitedReceiver, {"!0x40000004", "!0x40000004"}},
      {"the sender limited", Plain(), {"0x400001FF T1@0 R1@0", "0x40000181 T0@0 R0@0"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GenNet g;
    ASSERT_NE(g.Add(limitedSender, 1), nullptr);
    ASSERT_NE(g.Add(c.receiver, 2), nullptr);
    g.Refresh();
    bool succeeded = false;
    // Two rows of different transmission types need two TPDOs.
    RowInput second{1, 0x2001, 2, 0x2001};
    second.type = 1;
    std::vector<std::string> failures = RunAndJudge(&g, {g.Row({1, 0x2000, 2, 0x2000}), g.Row(second)}, &succeeded);
    EXPECT_EQ(failures, std::vector<std::string>{});
    EXPECT_EQ(g.RowTexts(), c.rows);
  }
}

// --- COB-IDs fixed by one end of a shared PDO ---

// An RPDO or TPDO with one fixed COB-ID (locked, read-only, equal limits) sets the COB-ID of
// every PDO of its list: every other receiver must admit it, no other sender may use it, and
// every kept PDO on it must be one this list fills; otherwise the run does not write it.
TEST_F(GeneratorCheckerTest, AFixedCobIdOfOneEndServesTheWholeList) {
  struct Case {
    const char* name;
    GenEds second;  // node 2's description
    void (*setUp)(GenNet* g);
    std::vector<RowInput> rows;
    std::vector<std::string> texts;
  };
  const Case kCases[] = {
      {"a receiver's locked RPDO fixes a COB-ID another receiver's limits refuse", NarrowRpdoCobIds(),
       [](GenNet* g) { LockPdo(g->net.Node(3), 0x1400, 0x1C5, 0x20000008, true, false); },
       {{1, 0x2000, 2, 0x2000}, {1, 0x2000, 3, 0x2000}},
       {"!0x40000010", "-"}},
      {"a locked TPDO whose COB-ID a locked RPDO of a node outside the list receives", Plain(),
       [](GenNet* g) {
         LockPdo(g->net.Node(1), 0x1800, 0x1C1, 0x20000008, true, false);
         LockPdo(g->net.Node(3), 0x1400, 0x1C1, 0x20000008, true, true);
       },
       {{1, 0x2010, 2, 0x2010}},
       {"0x40000281 T1@0 R0@0"}},
      {"a locked RPDO that listens to another node's locked TPDO", Plain(),
       [](GenNet* g) {
         LockPdo(g->net.Node(5), 0x1800, 0x1C4, 0x20000008, true, false);
         LockPdo(g->net.Node(2), 0x1400, 0x1C4, 0x20000008, true, true);
       },
       {{1, 0x2000, 2, 0x2000}},
       {"0x40000181 T0@0 R1@0"}},
      {"two receivers' locked RPDOs on one COB-ID, rows from two senders", Plain(),
       [](GenNet* g) {
         LockPdo(g->net.Node(2), 0x1400, 0x1D2, 0x20000008, true, false);
         LockPdo(g->net.Node(5), 0x1400, 0x1D2, 0x20000008, true, false);
       },
       {{1, 0x2000, 2, 0x2000}, {3, 0x2000, 5, 0x2000}},
       {"0x40000181 T0@0 R1@0", "0x40000183 T0@0 R1@0"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GenNet g;
    ASSERT_NE(g.Add(Plain(), 1), nullptr);
    ASSERT_NE(g.Add(c.second, 2), nullptr);
    for (uint32_t id : {3u, 5u}) ASSERT_NE(g.Add(Plain(), id), nullptr);
    c.setUp(&g);
    ExpectRun(&g, c.rows, c.texts);
  }
}

// --- Fixed mappings that name one object twice ---

// A locked mapping may name one object twice; a row sends its object once, so such a PDO
// cannot carry it: the second copy would reach nobody, and a receiver without a dummy of
// that size would be written shorter than the TPDO. The rows go to free PDOs instead. Nor
// may a locked RPDO have the TPDO send one object twice for two rows: the user's COB-ID of
// that RPDO then finds no RPDO.
TEST_F(GeneratorCheckerTest, AFixedMappingThatNamesAnObjectTwiceCarriesNoRow) {
  struct Case {
    const char* name;
    GenEds receivers;  // nodes 2 and 3
    void (*setUp)(GenNet* g);
    std::vector<RowInput> rows;
    std::vector<std::string> texts;
  };
  // Node 1's TPDO 2 or node 2's RPDO 1, in use on its own COB-ID, maps 0x2000 twice.
  auto twiceInTpdo = [](GenNet* g) { LockTwice(g->net.Node(1), 0x1801, 0x1C1); };
  auto twiceInRpdo = [](GenNet* g) { LockTwice(g->net.Node(2), 0x1400, 0x1D2); };
  const Case kCases[] = {
      {"a TPDO that sends one object twice, to a receiver without dummies", NoDummies(), twiceInTpdo,
       {{1, 0x2000, 2, 0x2000}}, {"0x40000181 T0@0 R0@0"}},
      {"a TPDO that sends one object twice, to a receiver with dummies", Plain(), twiceInTpdo,
       {{1, 0x2000, 2, 0x2000}}, {"0x40000181 T0@0 R0@0"}},
      {"an RPDO that receives one object twice, beside another receiver", NoDummies(), twiceInRpdo,
       {{1, 0x2000, 2, 0x2000}, {1, 0x2000, 3, 0x2000}}, {"0x40000181 T0@0 R1@0", "0x40000181 T0@0 R0@0"}},
      {"an RPDO that receives one object twice, alone", Plain(), twiceInRpdo,
       {{1, 0x2000, 2, 0x2000}}, {"0x40000181 T0@0 R1@0"}},
      {"an RPDO that receives two rows of one object", Plain(),
       [](GenNet* g) {
         CanOpenDevice* node = g->net.Node(2);
         LockPdo(node, 0x1400, 0x1D2, 0x20000008, true, true);
         ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(node, 0x1600, 2, 0x20010008));
       },
       {{1, 0x2000, 2, 0x2000, 255, 0, 0, 0, 0x1D2}, {1, 0x2000, 2, 0x2001}}, {"!0x40000010", "-"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GenNet g;
    ASSERT_NE(g.Add(Plain(), 1), nullptr);
    ASSERT_NE(g.Add(c.receivers, 2), nullptr);
    ASSERT_NE(g.Add(c.receivers, 3), nullptr);
    c.setUp(&g);
    ExpectRun(&g, c.rows, c.texts);
  }
}

// A locked TPDO mapping takes the rows of a user COB-ID only when every object of it reaches
// a receiver: here its second object goes to node 3, which has no dummy to skip the first.
// Carrying the first row, it would send the second object for nobody (its row going to
// another TPDO): the COB-ID of a TPDO locked in use then finds no TPDO; one that is free goes
// to a free TPDO.
TEST_F(GeneratorCheckerTest, AFixedTpdoCarriesRowsOnlyWhenEveryObjectReachesAReceiver) {
  struct Case {
    const char* name;
    bool lockCobId;
    std::vector<std::string> texts;
  };
  const Case kCases[] = {
      {"its COB-ID locked in use", true, {"!0x40000008", "-"}},
      {"its COB-ID free", false, {"0x000001C1 T0@0 R0@0", "0x40000381 T2@0 R0@0"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    GenNet g;
    ASSERT_NE(g.Add(Plain(), 1), nullptr);
    ASSERT_NE(g.Add(Plain(), 2), nullptr);
    ASSERT_NE(g.Add(NoDummies(), 3), nullptr);
    CanOpenDevice* sender = g.net.Node(1);
    LockPdo(sender, 0x1801, c.lockCobId ? 0x1C1 : 0x80000281, 0x20000008, c.lockCobId, true);
    ASSERT_TRUE(CanOpenDevice::InsertArrayEntry(sender, 0x1A01, 2, 0x20010008));
    RowInput first{1, 0x2000, 2, 0x2000};
    first.cobId = 0x1C1;
    ExpectRun(&g, {first, {1, 0x2001, 3, 0x2000}}, c.texts);
  }
}

// --- The property over random networks ---

// Seeded random networks: nodes of the given descriptions, some PDOs locked (switched off or
// in use with an identifier of their own), link rows between mappable objects of equal size
// with random transmission types, and some user COB-IDs (free ones, or those of locked PDOs).
class RandomNetwork {
 public:
  RandomNetwork(GenNet* g, uint32_t seed) : myNet(g), myRandom(seed) {}

  int Below(int n) { return int(myRandom() % uint32_t(n)); }

  // Locks some PDOs of every node; valid ones get identifiers no other use has.
  void LockSome() {
    std::set<uint32_t> taken;
    for (CanOpenDevice* device : myNet->net.myConfig.myNodes) {
      for (bool tpdo : {true, false}) {
        const auto& list = tpdo ? device->myEds->myTxPdoNumbers : device->myEds->myRxPdoNumbers;
        for (uint16_t comm : list) {
          if (Below(7) != 0 || CanOpenDevice::IsPdoCobIdReadOnly(device, comm)) continue;
          uint32_t entry = FirstMappableEntry(device, tpdo);
          bool switchedOff = Below(2) == 0 || entry == 0;
          uint32_t cobId = 0x80000000u | (0x180 + device->myNodeId);
          if (!switchedOff) {
            do cobId = 0x181 + uint32_t(Below(0x3FF)); while (taken.count(cobId));
            taken.insert(cobId);
            myLockedCobIds.push_back(cobId);
          }
          DYX_QuietScope quiet;  // an identifier the description's limits refuse is not stored
          if (!device->SetValueU32(comm, 1, cobId)) continue;
          if (entry && !CanOpenDevice::IsPdoMappingFixed(comm + 0x200, device))
            CanOpenDevice::InsertArrayEntry(device, comm + 0x200, 1, entry);
          CanOpenDevice::SetObjectLocked(device, comm, true);
          if (Below(3) == 0) CanOpenDevice::SetObjectLocked(device, comm + 0x200, true);
        }
      }
    }
  }

  // Up to `count` rows; a destination object is written by one row only.
  std::vector<PdoLink> Rows(int count) {
    std::vector<PdoLink> rows;
    std::set<std::pair<uint32_t, uint32_t>> written;
    std::set<std::tuple<uint32_t, uint32_t, uint32_t>> sentTo;
    int nodes = myNet->list.NodeCount();
    for (int attempt = 0; attempt < count * 4 && int(rows.size()) < count; ++attempt) {
      uint32_t source = uint32_t(Below(nodes)), destination = uint32_t(Below(nodes));
      if (source == destination || !myNet->list.NodeInfoOfSlot(source)->myTpdoCapabilities.Count() ||
          !myNet->list.NodeInfoOfSlot(destination)->myRpdoCapabilities.Count())
        continue;
      int32_t sent = RandomEntry(source, MAPPABLE_TRANSMIT, 0);
      if (sent < 0 || sentTo.count({source, uint32_t(sent), destination})) continue;
      uint32_t bits = Table(source)->myEntries[sent].myBitSize;
      int32_t received = RandomEntry(destination, MAPPABLE_RECEIVE, bits);
      if (received < 0 || !written.insert({destination, uint32_t(received)}).second) continue;
      sentTo.insert({source, uint32_t(sent), destination});
      PdoLink row;
      row.mySource = PdoLinkEndpoint(source, uint32_t(sent));
      row.myDestination = PdoLinkEndpoint(destination, uint32_t(received));
      row.myBitLength = uint16_t(bits);
      int kind = Below(10);
      row.myTransmissionType = kind < 6 ? 255 : kind < 8 ? 254 : 1;
      if (kind == 7) row.myEventTimer = 100;
      if (Below(8) == 0) row.myCobId = UserCobId();
      rows.push_back(row);
    }
    return rows;
  }

 private:
  const MappableObjectTable* Table(uint32_t slot) {
    return myNet->list.GetEdsObjects(myNet->list.DeviceOfSlot(slot)->myEds);
  }
  int32_t RandomEntry(uint32_t slot, uint8_t direction, uint32_t bits) {
    const MappableObjectTable* table = Table(slot);
    std::vector<int32_t> fitting;
    for (int32_t i = 0; i < table->myEntries.Count(); ++i) {
      const MappableObjectEntry& e = table->myEntries[i];
      if (e.myOffset >= 0 && (e.myAccessFlags & direction) && e.myBitSize >= 8 && e.myBitSize <= 32 &&
          (bits == 0 || e.myBitSize == bits))
        fitting.push_back(i);
    }
    return fitting.empty() ? -1 : fitting[size_t(Below(int(fitting.size())))];
  }
  // The mapping entry of the node's first 8-bit object of that direction, or 0.
  uint32_t FirstMappableEntry(CanOpenDevice* device, bool tpdo) {
    const MappableObjectTable* table = myNet->list.GetEdsObjects(device->myEds);
    for (const MappableObjectEntry& e : table->myEntries)
      if (e.myOffset >= 0 && e.myBitSize == 8 && (e.myAccessFlags & (tpdo ? MAPPABLE_TRANSMIT : MAPPABLE_RECEIVE)))
        return uint32_t(e.myIndex) << 16 | uint32_t(e.mySubIndex) << 8 | 8;
    return 0;
  }
  uint32_t UserCobId() {
    if (!myLockedCobIds.empty() && Below(2) == 0) return myLockedCobIds[size_t(Below(int(myLockedCobIds.size())))];
    return 0x181 + uint32_t(Below(0x3FF));
  }

  GenNet* myNet;
  std::mt19937 myRandom;
  std::vector<uint32_t> myLockedCobIds;
};

// The seeds a property run covers: ZEK_PDO_PROPERTY_SEED_BASE (first seed, default 1) and
// ZEK_PDO_PROPERTY_SEEDS (how many, default `seeds`), so that a long run is one command:
//   ZEK_PDO_PROPERTY_SEEDS=100000 build/release/bin/config_tests --gtest_filter='*OverRandom*'
struct SeedRange {
  uint32_t base;
  uint32_t count;
};

SeedRange SeedsFromEnvironment(uint32_t seeds) {
  auto number = [](const char* name, uint32_t fallback) {
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 0);
    return end && *end == 0 ? uint32_t(value) : fallback;
  };
  return {number("ZEK_PDO_PROPERTY_SEED_BASE", 1), number("ZEK_PDO_PROPERTY_SEEDS", seeds)};
}

// One seeded network of the descriptions per seed; every run that succeeds must leave the
// checker nothing to report on what it wrote. Some runs must succeed. The figure of the
// run (seeds, successful runs, failing seeds) is printed.
void RunProperty(const std::vector<EdsFile*>& descriptions, uint32_t seeds) {
  ASSERT_FALSE(descriptions.empty());
  SeedRange range = SeedsFromEnvironment(seeds);
  uint32_t successes = 0;
  std::vector<std::string> failingSeeds;
  for (uint32_t seed = range.base; seed - range.base < range.count; ++seed) {
    GenNet g;
    RandomNetwork random(&g, seed);
    int nodes = 3 + random.Below(5);
    std::set<uint32_t> ids;
    while (int(ids.size()) < nodes) ids.insert(1 + uint32_t(random.Below(127)));
    for (uint32_t id : ids) {
      EdsFile* eds = descriptions[size_t(random.Below(int(descriptions.size())))];
      ASSERT_NE(g.net.Add(eds, id), nullptr) << std::hex << DYX_GetLastError();
    }
    g.Refresh();
    random.LockSome();
    g.Refresh();
    std::vector<PdoLink> rows = random.Rows(2 + random.Below(14));
    // As a user would: the rows the run could not place are taken out and the rest run again.
    bool succeeded = false;
    for (int attempt = 0; attempt < 3 && !succeeded && !rows.empty(); ++attempt) {
      std::vector<std::string> failures = RunAndJudge(&g, rows, &succeeded);
      if (!failures.empty()) {
        std::string line = "seed " + std::to_string(seed) + ":";
        for (const std::string& failure : failures) line += " [" + failure + "]";
        failingSeeds.push_back(line);
      }
      std::vector<PdoLink> placeable;
      for (size_t i = 0; i < rows.size(); ++i)
        if (g.list.myVisibleRows[int32_t(i)].IsErrorFree()) placeable.push_back(rows[i]);
      rows = placeable;
    }
    successes += succeeded ? 1 : 0;
  }
  std::printf("PDO generator property: seeds %u..%u, %u successful runs, %zu failing\n", range.base,
              range.base + range.count - 1, successes, failingSeeds.size());
  std::string shown;
  for (size_t i = 0; i < failingSeeds.size() && i < 20; ++i) shown += failingSeeds[i] + "\n";
  EXPECT_TRUE(failingSeeds.empty()) << failingSeeds.size() << " successful runs left errors on what they wrote:\n"
                                    << shown;
  EXPECT_GE(successes, range.count / 2) << "too few runs succeeded to show anything";
}

TEST_F(GeneratorCheckerTest, EverySuccessfulRunOverRandomFixtureNetworksPassesTheChecker) {
  GenEds limited = Plain();
  limited.product = 0x612;
  limited.tpdoCobIdLimits = "LowLimit=0x181\nHighLimit=0x800003FF\n";
  limited.rpdoCobIdLimits = "LowLimit=0x181\nHighLimit=0x800004FF\n";
  const std::vector<GenEds> kFixtures = {Plain(),   NoDummies(), NoTimers(),         OneSmallTpdo(),
                                         NoRpdos(), limited,     NarrowTpdoCobIds(), NarrowRpdoCobIds()};
  TestNetwork library;  // compiles each description once; outlives every network below
  std::vector<EdsFile*> descriptions;
  for (const GenEds& fixture : kFixtures)
    descriptions.push_back(library.FromText(GenEdsText(fixture), ("gen_" + std::to_string(fixture.product)).c_str()));
  // The communication fixture: a read-only COB-ID, a constant mapping count and equal limits.
  descriptions.push_back(library.FromText(CommEdsText(CommEdsOptions{}), "comm_property"));
  for (EdsFile* eds : descriptions) ASSERT_NE(eds, nullptr) << std::hex << DYX_GetLastError();
  RunProperty(descriptions, 300);
}

// Corpus test: the same over the outside sample descriptions that compile.
TEST_F(GeneratorCheckerTest, EverySuccessfulRunOverRandomCorpusNetworksPassesTheChecker) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  TestNetwork library;
  std::vector<EdsFile*> descriptions;
  {
    DYX_QuietScope quiet;  // descriptions that do not compile are passed over
    for (const std::string& path : SampleFiles()) {
      EdsFile* eds = library.Shared(path.substr(path.rfind('/') + 1).c_str());
      if (eds && (eds->myTxPdoNumbers.Count() || eds->myRxPdoNumbers.Count())) descriptions.push_back(eds);
    }
  }
  RunProperty(descriptions, 150);
}

}  // namespace
