// The configuration checker: every problem code produced by a small fixture network (with
// its parameter and nodes), a clean network and an empty one without problems, the order
// and counting helpers the application uses, the display texts, and the failure paths
// (no project, out of memory, a damaged node id, a run on a worker thread).
#include "config/ConfigChecker.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CommFixture.h"
#include "TestNetwork.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "eds/DataTypeInfo.h"

namespace {

// --- The fixture description ---
// The communication fixture's objects (SYNC 0x80, TIME, EMCY, guarding, four consumer
// heartbeat entries, producer heartbeat, SDO server, a manager's 0x1F80 and 0x1F81) plus
// 0x1006, two RPDOs and two TPDOs that start switched off (bit 31) with empty mappings of up
// to ten entries, and manufacturer objects of every mapping kind.
constexpr uint32_t kMappingCapacity = 10;

// One PDO: communication record (switched off) and mapping record, each its own section.
void AddCheckerPdo(std::map<uint32_t, std::string>* sections, uint32_t comm, bool receive) {
  using namespace commfixture;
  // Identifiers follow the CANopen default scheme: 0x1400 gives 0x200, 0x1401 gives 0x300, 0x1800
  // gives 0x180 and 0x1801 gives 0x280. The node id comes on top through $NODEID in the COB-ID
  // entry, where bit 31 keeps the PDO switched off until a test sets a new value.
  uint32_t base = receive ? 0x200 + 0x100 * (comm - 0x1400) : 0x180 + 0x100 * (comm - 0x1800);
  (*sections)[comm] = Record(comm, receive ? "RPDO communication parameter" : "TPDO communication parameter", 3) +
                      Entry(Sub(comm, 0), "Highest sub-index supported", "0x0005", "const", "2") +
                      Entry(Sub(comm, 1), "COB-ID", "0x0007", "rw", "$NODEID+" + Number(0x80000000 | base)) +
                      Entry(Sub(comm, 2), "Transmission type", "0x0005", "rw", "0xFF");
  // A PDO's mapping record lies 0x200 above its communication record: 0x1401 maps through 0x1601,
  // 0x1801 through 0x1A01. CheckerNet::Pdo relies on the same distance.
  uint32_t mapping = comm + 0x200;
  // The record announces eleven sub-indexes, because sub 0, the number of mapped objects, counts
  // beside the ten entries. That number starts at 0, so a PDO maps nothing until a test fills it.
  std::string text =
      Record(mapping, receive ? "RPDO mapping parameter" : "TPDO mapping parameter", kMappingCapacity + 1) +
      Entry(Sub(mapping, 0), "Number of mapped objects", "0x0005", "rw", "0");
  // The tenth entry gets the section name ending in "subA". Ten entries leave room for the test
  // case that maps nine objects to exceed 64 bits.
  for (uint32_t k = 1; k <= kMappingCapacity; ++k) {
    char sub[16];
    std::snprintf(sub, sizeof sub, "%04Xsub%X", mapping, k);  // sub-indexes are hexadecimal
    text += Entry(sub, "Mapped object", "0x0007", "rw", "0");
  }
  (*sections)[mapping] = text;
}

// Takes the communication fixture's sections, swaps its PDO records for the checker's own, adds
// the objects under test and puts a matching header in front. The map is keyed by index, so the
// sections stay in index order whatever order they are added in.
std::string CheckerEdsText(bool manager) {
  using namespace commfixture;
  CommEdsOptions options;
  // Manager and slave get different product codes, and through them different file and product
  // names, so the two descriptions remain distinct within one network.
  options.productCode = manager ? 0x410 : 0x420;
  options.manager = manager;
  std::map<uint32_t, std::string> sections = Sections(options);
  // Drops every section from 0x1400 to 0x1BFF, which covers the communication and mapping records
  // of both directions. Erasing returns the next valid iterator; advancing an erased one would be
  // undefined.
  for (auto it = sections.begin(); it != sections.end();)
    it = it->first >= 0x1400 && it->first < 0x1C00 ? sections.erase(it) : std::next(it);
  // Adds RPDOs 0x1400 and 0x1401 and TPDOs 0x1800 and 0x1801. The header below states two of each,
  // so both places must change together.
  for (uint32_t n = 0; n < 2; ++n) {
    AddCheckerPdo(&sections, 0x1400 + n, true);
    AddCheckerPdo(&sections, 0x1800 + n, false);
  }
  // The period defaults to 0, which the checker takes as no period: a node made SYNC producer
  // without setting it gives code 10.
  sections[0x1006] = Entry("1006", "Communication cycle period", "0x0007", "rw", "0");
  // The last argument is the PDOMapping flag. 0x2003 and 0x2004 are mappable, so mapping them in
  // the wrong direction gives only the access problem, code 15, and not code 16 as well.
  sections[0x2003] = Entry("2003", "Input word", "0x0006", "ro", "0", "", true);
  sections[0x2004] = Entry("2004", "Output word", "0x0006", "wo", "0", "", true);
  // Readable and writable but not mappable, so that code 16 appears without code 15.
  sections[0x2005] = Entry("2005", "Internal word", "0x0006", "rw", "0", "", false);
  // Limits without a default, as EPOS2's 0x2212 sub 1: a node may hold 0, the limits refuse it.
  sections[0x2006] = "[2006]\nParameterName=Limited\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
                     "LowLimit=16\nHighLimit=2500000\nPDOMapping=0\n\n";
  // Data type 0x0003 is INTEGER16, so the stored 16 bits must be read as signed before they meet
  // the limits: 0xFF9B is -101 and lies just below -100.
  sections[0x2007] = Entry("2007", "Signed limited", "0x0003", "rw", "0", "LowLimit=-100\nHighLimit=100\n");

  std::string product = HexDigits(options.productCode);
  std::string header = HeaderText({.fileName = "checker_" + product + ".eds",
                                   .description = "checker fixture",
                                   .productName = "Checker " + product,
                                   .productCode = options.productCode,
                                   .orderCode = "C1",
                                   .manager = manager,
                                   .granularity = 8,
                                   .rxPdos = 2,
                                   .txPdos = 2});
  return header + ObjectListsAndSections(sections);
}

// Mapping entries: object << 16 | sub-index << 8 | bits.
constexpr uint32_t kU8 = 0x20000008;            // 0x2000 UNSIGNED8 rw
// Read from the left: index 0x2001, sub-index 0x00, length 0x10, which is 16 bits.
constexpr uint32_t kU16 = 0x20010010;           // 0x2001 UNSIGNED16 rw
constexpr uint32_t kU32 = 0x20020020;           // 0x2002 UNSIGNED32 rw
constexpr uint32_t kRo16 = 0x20030010;          // 0x2003 ro: may be sent, not received
constexpr uint32_t kWo16 = 0x20040010;          // 0x2004 wo: may be received, not sent
constexpr uint32_t kUnmappable16 = 0x20050010;  // 0x2005 rw without PDOMapping
// The fixture has no object at 0x3000. The entry still carries a length of 8 bits, so a partner
// mapping kU8 matches in size and only code 4 results.
constexpr uint32_t kMissing8 = 0x30000008;      // no such object
// The index is that of the data type itself, 0x0005. In an RPDO such an entry skips received bits;
// in a TPDO the checker reports it as code 3.
constexpr uint32_t kDummy8 = 0x00050008;        // UNSIGNED8 as dummy
constexpr uint32_t kAsync = 0xFF;

constexpr uint32_t kRpdo1 = 0x1400, kRpdo2 = 0x1401, kTpdo1 = 0x1800, kTpdo2 = 0x1801;

// --- Problems as the tests see them ---
struct Found {
  uint32_t code, parameter, node, other;
  // All four members take part, unlike ConfigProblem::Compare, which looks at code and parameter
  // only. Tests therefore also notice a wrong node.
  bool operator==(const Found& o) const {
    return code == o.code && parameter == o.parameter && node == o.node && other == o.other;
  }
};
std::ostream& operator<<(std::ostream& out, const Found& f) {
  char text[96];
  std::snprintf(text, sizeof text, "{code %u, 0x%X, node %u, other %d}", f.code, f.parameter, f.node, int(f.other));
  return out << text;
}
// Copies the problems in the order the checker holds them, so comparing the result with a list
// checks order as well as content.
std::vector<Found> Problems(const ConfigChecker& checker) {
  std::vector<Found> found;
  for (const ConfigProblem& p : checker.myProblems) found.push_back({p.myCode, p.myParameter, p.myNode, p.myOtherNode});
  return found;
}
constexpr uint32_t kNone = kNoOtherNode;
// Expected parameters are packed by the same functions that the checker's header offers, so the
// cases name a node and an object instead of repeating the packed layout.
constexpr uint32_t P(uint32_t node, uint32_t comm) { return PdoProblemParameter(node, comm); }
constexpr uint32_t O(uint32_t node, uint32_t index, uint32_t sub) { return ObjectProblemParameter(node, index, sub); }

// --- Building networks ---
class CheckerNet {
 public:
  // The node at that id, a manager or a slave of the fixture.
  CanOpenDevice* Add(uint32_t nodeId, bool manager = false) {
    EdsFile* eds = net.FromText(CheckerEdsText(manager), manager ? "checker_manager" : "checker_slave");
    // These checks do not end the function, since the fatal ASSERT forms only work in functions
    // returning void. A description that does not compile therefore yields null explicitly.
    EXPECT_NE(eds, nullptr) << "fixture does not compile: error 0x" << std::hex << DYX_GetLastError();
    if (!eds) return nullptr;
    CanOpenDevice* device = net.Add(eds, nodeId);
    EXPECT_NE(device, nullptr) << "error 0x" << std::hex << DYX_GetLastError();
    return device;
  }
  CanOpenDevice* Node(uint32_t nodeId) { return net.Node(nodeId); }

  // Switches PDO comm of a node on with the identifier, transmission type and mapping.
  void Pdo(uint32_t nodeId, uint32_t comm, uint32_t cobId, uint32_t type, const std::vector<uint32_t>& entries) {
    CanOpenDevice* node = Node(nodeId);
    // A failed ASSERT leaves only this helper, not the test that called it. Callers therefore look
    // at HasFatalFailure or wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_NE(node, nullptr);
    // The identifier is written whole, bit 31 included: 0x182 switches the PDO on, 0x80000182
    // leaves it off.
    ASSERT_TRUE(node->SetValueU32(comm, 1, cobId));
    ASSERT_TRUE(node->SetTypedValue(2, type, DATATYPE_UNSIGNED8, comm));
    // The count goes to sub 0 and the entries to sub 1 onwards. At most kMappingCapacity entries
    // fit, because the description has no sub-indexes beyond them and setting one would fail.
    ASSERT_TRUE(node->SetTypedValue(0, uint32_t(entries.size()), DATATYPE_UNSIGNED8, comm + 0x200));
    for (uint32_t k = 0; k < entries.size(); ++k) ASSERT_TRUE(node->SetValueU32(comm + 0x200, k + 1, entries[k]));
  }
  void U8(uint32_t nodeId, uint32_t index, uint32_t value) {
    // The node must have been added before, here and in the two setters below, because the pointer
    // is used directly.
    ASSERT_TRUE(Node(nodeId)->SetTypedValue(0, value, DATATYPE_UNSIGNED8, index));
  }
  void U16(uint32_t nodeId, uint32_t index, uint32_t value) {
    ASSERT_TRUE(Node(nodeId)->SetTypedValue(0, value, DATATYPE_UNSIGNED16, index));
  }
  void U32(uint32_t nodeId, uint32_t index, uint32_t sub, uint32_t value) {
    ASSERT_TRUE(Node(nodeId)->SetValueU32(index, sub, value));
  }
  // Node guarding of a node (guard time ms, life time factor).
  void Guarding(uint32_t nodeId, uint32_t guardTime, uint32_t factor) {
    U16(nodeId, 0x100C, guardTime);
    U8(nodeId, 0x100D, factor);
  }
  // A manager's slave assignment entry for a slave: guard time, retry factor, slave bit.
  void Assignment(uint32_t managerId, uint32_t slaveId, uint32_t guardTime, uint32_t retry) {
    // The sub-index of 0x1F81 is the slave's node id. For slave 2 with 300 ms and retry factor 3
    // the value is 0x012C0000 | 0x300 | 1 = 0x012C0301.
    U32(managerId, 0x1F81, slaveId, guardTime << 16 | retry << 8 | 1);
  }
  // A SYNC producer with its cycle period.
  void SyncProducer(uint32_t nodeId, uint32_t periodUs) {
    // Bit 30 makes the node produce SYNC; the low bits hold its identifier, 0x80. Without that bit
    // a period in 0x1006 gives code 11.
    U32(nodeId, 0x1005, 0, 0x40000080);
    U32(nodeId, 0x1006, 0, periodUs);
  }

  // Uses a new checker for each call, so no earlier result can leak in, and returns the problems
  // sorted by code, then parameter. Expected lists must be written in that order.
  std::vector<Found> Check() {
    ConfigChecker checker;
    checker.myConfig = &net.myConfig;
    EXPECT_TRUE(checker.RunAndSort()) << "error 0x" << std::hex << DYX_GetLastError();
    // RunAndSort has to free the collected identifiers itself; after a plain Run they remain until
    // FreeCobIds.
    EXPECT_EQ(checker.myCobIds.Count(), 0);
    return Problems(checker);
  }

  TestNetwork net;
};

class ConfigCheckerTest : public ::testing::Test {
 protected:
  // The last error is global state, so it is cleared to keep one test's failure from being read by
  // the next.
  void SetUp() override { DYX_SetLastError(0); }
  // Switches simulated allocation failure off even when a test ends early; otherwise the tests
  // after it would run out of memory.
  void TearDown() override { DYX_TestFailAllocationsAfter(-1); }
};

// --- Every code from a fixture network ---

struct Case {
  const char* what;
  // Fills an empty network. The function cannot stop the test by itself, so the loop that calls it
  // checks for fatal failures afterwards.
  std::function<void(CheckerNet&)> build;
  std::vector<Found> expected;  // sorted by code, then parameter
};

// The list is built once, on the first call. Each case should set up everything its network needs
// apart from the one fault, because the whole problem list is compared and a side effect would
// show as an extra problem.
const std::vector<Case>& ProblemCases() {
  static const std::vector<Case> kCases = {
      {"0: two TPDOs on 0x181; a third user adds nothing",
       [](CheckerNet& n) {
         for (uint32_t id : {2u, 3u, 4u}) n.Add(id);
         // The problem names the first two users, nodes 2 and 3; node 4 changes nothing. None of
         // these TPDOs has a receiver, yet no code 13 is expected for an identifier that already
         // collides.
         for (uint32_t id : {2u, 3u, 4u}) n.Pdo(id, kTpdo1, 0x181, kAsync, {kU8});
       },
       {{0, 0x181, 2, 3}}},
      {"0: a TPDO and its consumer on node 3's SDO request identifier",
       [](CheckerNet& n) {
         for (uint32_t id : {2u, 3u, 4u}) n.Add(id);
         // 0x603 is 0x600 + 3, the identifier on which node 3's SDO server receives requests. That
         // makes node 3 the second user although it has no PDO switched on; the RPDO of node 4 is
         // not named.
         n.Pdo(2, kTpdo1, 0x603, kAsync, {kU8});
         n.Pdo(4, kRpdo1, 0x603, kAsync, {kU8});
       },
       {{0, 0x603, 2, 3}}},
      {"0: an RPDO on node 3's SDO response identifier",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // 0x583 is 0x580 + 3, on which node 3 sends its SDO responses. An RPDO there counts as a
         // collision, not as a consumer of that identifier.
         n.Pdo(2, kRpdo1, 0x583, kAsync, {kU8});
       },
       {{0, 0x583, 2, 3}}},
      {"1: a TPDO without mapping entries",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // Both sides are empty, so their sizes agree and code 2 stays away. Only the sending side
         // is reported for having no entries.
         n.Pdo(2, kTpdo1, 0x182, kAsync, {});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {});
       },
       {{1, P(2, kTpdo1), 2, kNone}}},
      {"1: a TPDO of nine bytes (72 bits)",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // Nine entries of 8 bits make 72, more than the 64 bits a CAN frame carries. The RPDO
         // maps the same nine, which avoids a size mismatch, and only the TPDO is listed.
         std::vector<uint32_t> nine(9, kU8);
         n.Pdo(2, kTpdo1, 0x182, kAsync, nine);
         n.Pdo(3, kRpdo1, 0x182, kAsync, nine);
       },
       {{1, P(2, kTpdo1), 2, kNone}}},
      {"1: a TPDO maps a 16-bit object with 8 bits",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // The entry names 0x2001, a 16-bit object, but gives a length of 0x08. The RPDO receives
         // 8 bits, so the totals agree and the wrong entry length is the only fault.
         n.Pdo(2, kTpdo1, 0x182, kAsync, {0x20010008});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {kU8});
       },
       {{1, P(2, kTpdo1), 2, kNone}}},
      {"1: an RPDO maps an 8-bit object with 16 bits",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         n.Pdo(2, kTpdo1, 0x182, kAsync, {kU16});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {0x20000010});
       },
       {{1, P(3, kRpdo1), 3, kNone}}},
      {"2: a 24-bit TPDO into a 16-bit RPDO, twice",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // 8 + 16 bits are sent and 16 expected. Each side of the pair gets its own problem, the
         // TPDO first since its node, and with it its parameter, is lower.
         n.Pdo(2, kTpdo1, 0x182, kAsync, {kU8, kU16});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {kU16});
       },
       {{2, P(2, kTpdo1), 2, kNone}, {2, P(3, kRpdo1), 3, kNone}}},
      {"2: one TPDO, two RPDOs, one of them too short; no collision",
       [](CheckerNet& n) {
         for (uint32_t id : {2u, 3u, 4u}) n.Add(id);
         // Several receivers of one TPDO are normal. Node 3 matches the 24 bits and is not
         // reported; node 4 takes only 16, so it and the TPDO are.
         n.Pdo(2, kTpdo1, 0x182, kAsync, {kU8, kU16});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {kU8, kU16});
         n.Pdo(4, kRpdo1, 0x182, kAsync, {kU16});
       },
       {{2, P(2, kTpdo1), 2, kNone}, {2, P(4, kRpdo1), 4, kNone}}},
      {"3: a TPDO maps a dummy",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         n.Pdo(2, kTpdo1, 0x182, kAsync, {kDummy8});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {kU8});
       },
       {{3, P(2, kTpdo1), 2, kNone}}},
      {"4: a TPDO and an RPDO map objects their descriptions lack",
       [](CheckerNet& n) {
         for (uint32_t id : {2u, 3u, 4u, 5u}) n.Add(id);
         n.Pdo(2, kTpdo1, 0x182, kAsync, {kMissing8});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {kU8});
         n.Pdo(4, kTpdo1, 0x184, kAsync, {kU8});
         n.Pdo(5, kRpdo1, 0x184, kAsync, {kMissing8});
       },
       {{4, P(2, kTpdo1), 2, kNone}, {4, P(5, kRpdo1), 5, kNone}}},
      {"5: consumer 100 ms of node 5, which produces every 100 ms",
       [](CheckerNet& n) {
         n.Add(2), n.Add(5);
         // The entry holds the producer's node id above the time: 0x0005 is node 5 and 0x0064 is
         // 100 ms. A consumer time equal to the producer time is already too small.
         n.U32(2, 0x1016, 1, 0x00050064);
         n.U16(5, 0x1017, 100);
       },
       {{5, 100, 2, 5}}},
      {"6: consumer of node 5, which is not in the project, and of node id 200",
       [](CheckerNet& n) {
         n.Add(2);
         n.U32(2, 0x1016, 1, 0x00050064);
         // 0xC8 is node id 200, above the highest CANopen id of 127. It has to be reported as a
         // missing node, not used to look one up.
         n.U32(2, 0x1016, 2, 0x00C80064);
       },
       {{6, 5, 2, kNone}, {6, 200, 2, kNone}}},
      {"7: life time 300 ms, the manager guards every 300 ms",
       [](CheckerNet& n) {
         n.Add(1, true), n.Add(2);
         // The node waits 100 ms x 3 = 300 ms for a guard request. The manager's interval is the
         // same 300 ms, and equality already counts as too slow. The manager appears as the other
         // node.
         n.Guarding(2, 100, 3);
         n.Assignment(1, 2, 300, 3);
       },
       {{7, 2, 2, 1}}},
      {"8: a synchronous TPDO into an asynchronous RPDO",
       [](CheckerNet& n) {
         n.Add(1, true), n.Add(2), n.Add(3);
         // The producer and its period are there so that the synchronous TPDO does not add code
         // 12, nor the SYNC setup code 10 or 11.
         n.SyncProducer(1, 10000);
         n.Pdo(2, kTpdo1, 0x182, 1, {kU8});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {kU8});
       },
       {{8, 0x182, 2, 3}}},
      {"9: node guarding set up, no manager guards the node",
       [](CheckerNet& n) {
         n.Add(2);
         n.Guarding(2, 100, 3);
       },
       {{9, 2, 2, kNone}}},
      {"10: a SYNC producer without cycle period",
       [](CheckerNet& n) {
         n.Add(2);
         n.U32(2, 0x1005, 0, 0x40000080);
       },
       {{10, 2, 2, kNone}}},
      {"11: a cycle period on a node that does not produce SYNC",
       [](CheckerNet& n) {
         n.Add(2);
         n.U32(2, 0x1006, 0, 1000);
       },
       {{11, 2, 2, kNone}}},
      {"12: synchronous PDOs (types 1 and 252) without a SYNC producer",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // Each TPDO and its RPDO use the same type, so code 8 stays away and only the missing
         // SYNC producer is left. The expected order shows that the node weighs more than the
         // object in the packed parameter: both PDOs of node 2 come before those of node 3.
         n.Pdo(2, kTpdo1, 0x182, 1, {kU8});
         n.Pdo(3, kRpdo1, 0x182, 1, {kU8});
         n.Pdo(3, kTpdo1, 0x183, 252, {kU8});
         n.Pdo(2, kRpdo1, 0x183, 252, {kU8});
       },
       {{12, P(2, kRpdo1), 2, kNone},
        {12, P(2, kTpdo1), 2, kNone},
        {12, P(3, kRpdo1), 3, kNone},
        {12, P(3, kTpdo1), 3, kNone}}},
      {"13: a TPDO nobody receives",
       [](CheckerNet& n) {
         n.Add(2);
         n.Pdo(2, kTpdo2, 0x282, kAsync, {kU8});
       },
       {{13, P(2, kTpdo2), 2, kNone}}},
      {"14: RPDOs nobody sends, one on the highest identifier of the network",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // Two RPDOs on one identifier do not collide, and each is reported for its missing
         // sender.
         n.Pdo(2, kRpdo1, 0x202, kAsync, {kU8});
         n.Pdo(3, kRpdo1, 0x202, kAsync, {kU8});
         // Bit 29 marks a 29-bit identifier, so this one sorts after every 11-bit identifier in
         // the network. It must still be judged although no higher identifier follows it.
         n.Pdo(3, kRpdo2, 0x20001234, kAsync, {kU8});
       },
       {{14, P(2, kRpdo1), 2, kNone}, {14, P(3, kRpdo1), 3, kNone}, {14, P(3, kRpdo2), 3, kNone}}},
      {"15: a TPDO sends a write-only object, an RPDO receives a read-only one",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // Both objects are 16 bits wide and mappable, which leaves the access direction as the
         // only fault on either side.
         n.Pdo(2, kTpdo1, 0x182, kAsync, {kWo16});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {kRo16});
       },
       {{15, P(2, kTpdo1), 2, kNone}, {15, P(3, kRpdo1), 3, kNone}}},
      {"16: a TPDO and an RPDO map an object without PDOMapping",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         n.Pdo(2, kTpdo1, 0x182, kAsync, {kUnmappable16});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {kUnmappable16});
       },
       {{16, P(2, kTpdo1), 2, kNone}, {16, P(3, kRpdo1), 3, kNone}}},
      {"17: stored values below the low and above the high limit; those on a limit are fine",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3), n.Add(4);
         n.U32(2, 0x2006, 0, 0);            // an upload brought 0 back: below 16
         n.U16(2, 0x1017, 500);             // an object without limits: never
         // Stored as 0xFF9B through the unsigned setter. Read as INTEGER16 it is -101, one below
         // the low limit of -100.
         n.U16(3, 0x2007, 0x10000 - 101);   // -101
         n.U32(3, 0x2006, 0, 16);           // on the low limit
         n.U32(4, 0x2006, 0, 2500001);      // above 2500000
         n.U16(4, 0x2007, 100);             // on the high limit
       },
       {{17, O(2, 0x2006, 0), 2, kNone}, {17, O(3, 0x2007, 0), 3, kNone}, {17, O(4, 0x2006, 0), 4, kNone}}},
  };
  return kCases;
}

TEST_F(ConfigCheckerTest, EveryProblemCodeComesFromItsFixtureNetwork) {
  std::set<uint32_t> codes;
  for (const Case& c : ProblemCases()) {
    SCOPED_TRACE(c.what);
    CheckerNet net;
    c.build(net);
    // A failed ASSERT inside a build helper only left that helper; going on would check a
    // half-built network.
    if (HasFatalFailure()) return;
    EXPECT_EQ(net.Check(), c.expected);
    for (const Found& f : c.expected) codes.insert(f.code);
  }
  // Codes 0 to 17 make eighteen different values. A code added to the checker without a case here
  // makes the counts differ and fails the test.
  EXPECT_EQ(codes.size(), size_t(kConfigProblemCount));
}

// Node 1 a manager and SYNC producer, node 2 a heartbeat producer whose TPDO feeds two
// RPDOs (one with a dummy), node 3 guarded at its own guard time and sending asynchronous
// data to node 2, node 4 without description.
void BuildCleanNetwork(CheckerNet& n) {
  n.Add(1, true), n.Add(2), n.Add(3);
  // A device without a description offers no objects to check. The run must pass over it without a
  // problem or an error.
  ASSERT_NE(n.net.Add(nullptr, 4), nullptr);
  n.SyncProducer(1, 10000);
  n.U16(2, 0x1017, 100);
  n.U32(1, 0x1016, 1, 0x00020065);  // 101 ms > 100 ms
  n.Guarding(3, 100, 3);
  // Asked every 100 ms, node 3 stays well within its life time of 300 ms, so neither code 7 nor
  // code 9 applies.
  n.Assignment(1, 3, 100, 3);
  n.Pdo(2, kTpdo1, 0x182, 1, {kU8, kU16});
  // The dummy skips the first 8 bits and kU16 takes the rest: 24 bits, as many as the TPDO sends.
  n.Pdo(1, kRpdo1, 0x182, 1, {kDummy8, kU16});
  n.Pdo(3, kRpdo1, 0x182, 5, {kU8, kU16});  // another synchronous type is fine
  // 32 + 16 = 48 bits on both sides. Sending the read-only object is allowed; node 2 receives it
  // into the writable 0x2001.
  n.Pdo(3, kTpdo1, 0x183, 254, {kU32, kRo16});
  n.Pdo(2, kRpdo2, 0x183, 254, {kU32, kU16});
}

TEST_F(ConfigCheckerTest, CleanAndEmptyNetworksHaveNoProblems) {
  {
    SCOPED_TRACE("empty project");
    CheckerNet net;
    EXPECT_EQ(net.Check(), std::vector<Found>{});
  }
  {
    SCOPED_TRACE("clean network");
    CheckerNet net;
    ASSERT_NO_FATAL_FAILURE(BuildCleanNetwork(net));
    EXPECT_EQ(net.Check(), std::vector<Found>{});
  }
}

TEST_F(ConfigCheckerTest, BoundariesOfTheTimingAndTypeRules) {
  struct Boundary {
    const char* what;
    std::function<void(CheckerNet&)> build;
    std::vector<Found> expected;
  };
  const Boundary kCases[] = {
      {"consumer 101 ms against producer 100 ms",
       [](CheckerNet& n) {
         n.Add(2), n.Add(5);
         // 0x65 is 101 ms, one more than the producer time and thus the smallest consumer time
         // that passes.
         n.U32(2, 0x1016, 1, 0x00050065);
         n.U16(5, 0x1017, 100);
       },
       {}},
      {"a producer that sends no heartbeat",
       [](CheckerNet& n) {
         n.Add(2), n.Add(5);
         // Node 5 exists but its producer time is not set. There is no period to compare with, so
         // the consumer's 100 ms is accepted.
         n.U32(2, 0x1016, 1, 0x00050064);
       },
       {}},
      // Guard time x life time factor is what the node waits for a guard request: 300 ms
      // here. A manager asking every 200 ms is within it; only one asking every 300 ms or
      // more slowly lets the node's life guarding expire.
      {"life time 300 ms, guarded every 200 ms",
       [](CheckerNet& n) {
         n.Add(1, true), n.Add(2);
         n.Guarding(2, 100, 3);
         n.Assignment(1, 2, 200, 3);
       },
       {}},
      {"life time 300 ms, guarded every 299 ms",
       [](CheckerNet& n) {
         n.Add(1, true), n.Add(2);
         n.Guarding(2, 100, 3);
         n.Assignment(1, 2, 299, 3);
       },
       {}},
      {"a manager entry without retry factor does not guard",
       [](CheckerNet& n) {
         n.Add(1, true), n.Add(2);
         n.Guarding(2, 100, 3);
         // The slave bit and the guard time are set, but with retry factor 0 the entry does not
         // count as guarding. Node 2 is then reported as if no manager knew it.
         n.Assignment(1, 2, 100, 0);
       },
       {{9, 2, 2, kNone}}},
      {"guard time without life time factor: no guarding expected",
       [](CheckerNet& n) {
         n.Add(2);
         // The life time would be 100 ms x 0. Without a life time the node does not expect
         // guarding, so a missing manager is no problem.
         n.U16(2, 0x100C, 100);
       },
       {}},
      {"asynchronous types 254 against 255 differ",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // Synchronous types may differ within a pair, as 1 and 5 do in the clean network;
         // asynchronous ones must be equal.
         n.Pdo(2, kTpdo1, 0x182, 254, {kU8});
         n.Pdo(3, kRpdo1, 0x182, 255, {kU8});
       },
       {{8, 0x182, 2, 3}}},
      {"without SYNC producer, types 241 and 253 need no SYNC",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // Counterpart to the case with types 1 and 252: 241 and 253 must not be counted as
         // waiting for SYNC.
         n.Pdo(2, kTpdo1, 0x182, 253, {kU8});
         n.Pdo(3, kRpdo1, 0x182, 253, {kU8});
         n.Pdo(3, kTpdo1, 0x183, 241, {kU8});
         n.Pdo(2, kRpdo1, 0x183, 241, {kU8});
       },
       {}},
      {"a TPDO and RPDO switched off (bit 31) take no part",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // Neither the empty mapping, nor the missing object, nor the missing partner is reported
         // while bit 31 is set.
         n.Pdo(2, kTpdo1, 0x80000182, kAsync, {});
         n.Pdo(3, kRpdo1, 0x80000182, kAsync, {kMissing8});
       },
       {}},
      {"a full 64-bit TPDO into an RPDO of the same size",
       [](CheckerNet& n) {
         n.Add(2), n.Add(3);
         // 32 + 16 + 8 + 8 and 32 + 8 + 8 + 16 both give 64 bits, the most allowed. Only the
         // totals have to agree, not how the entries divide them.
         n.Pdo(2, kTpdo1, 0x182, kAsync, {kU32, kU16, kU8, kU8});
         n.Pdo(3, kRpdo1, 0x182, kAsync, {kU32, kDummy8, kDummy8, kU16});
       },
       {}},
  };
  for (const Boundary& c : kCases) {
    SCOPED_TRACE(c.what);
    CheckerNet net;
    c.build(net);
    if (HasFatalFailure()) return;
    EXPECT_EQ(net.Check(), c.expected);
  }
}

TEST_F(ConfigCheckerTest, RunListsProblemsInTheOrderFound) {
  CheckerNet net;
  net.Add(2), net.Add(3);
  ASSERT_NO_FATAL_FAILURE(net.Pdo(2, kTpdo1, 0x182, kAsync, {kU8, kU16}));
  ASSERT_NO_FATAL_FAILURE(net.Pdo(3, kRpdo1, 0x182, kAsync, {kU16}));
  ASSERT_NO_FATAL_FAILURE(net.Guarding(3, 100, 3));
  ConfigChecker checker;
  checker.myConfig = &net.net.myConfig;
  // Run alone does not sort, so the list shows the order of the checks themselves.
  ASSERT_TRUE(checker.Run());
  // The PDO checks come first (TPDO before its RPDO), then the per-node checks.
  EXPECT_EQ(Problems(checker), (std::vector<Found>{{2, P(2, kTpdo1), 2, kNone},
                                                   {2, P(3, kRpdo1), 3, kNone},
                                                   {9, 3, 3, kNone}}));
  EXPECT_GT(checker.myCobIds.Count(), 0);  // left for the caller to free
  // No node in this network produces SYNC, so the flag stays 0.
  EXPECT_EQ(checker.mySyncProducerFlag, 0);
  // The table is indexed by node id directly; an id without a device holds null.
  EXPECT_EQ(checker.myDevicesByNodeId[2], net.Node(2));
  EXPECT_EQ(checker.myDevicesByNodeId[4], nullptr);
  checker.FreeCobIds();
  EXPECT_EQ(checker.myCobIds.Count(), 0);

  // A second run starts afresh.
  ASSERT_TRUE(checker.Run());
  // Three problems and not six: Run empties the list before it collects again.
  EXPECT_EQ(checker.myProblems.Count(), 3);
}

TEST_F(ConfigCheckerTest, CompareOrdersByCodeThenSignedParameter) {
  struct Order {
    ConfigProblem a, b;
    int sign;
  };
  // The last case tells signed from unsigned comparison: 0x80000000 is negative when signed and
  // sorts before 0x7FFFFFFF, where an unsigned comparison would put it after.
  const Order kCases[] = {
      {{0, 0x181, 1, 2}, {1, 0x100, 1, kNone}, -1},
      {{13, P(2, kTpdo1), 2, kNone}, {13, P(1, kTpdo2), 1, kNone}, 1},
      {{5, 100, 2, 5}, {5, 100, 3, 5}, 0},  // nodes do not take part
      {{8, 0x7FFFFFFF, 2, 3}, {8, 0x80000000, 2, 3}, 1},  // signed parameters
  };
  for (const Order& c : kCases) {
    SCOPED_TRACE(c.a.myParameter);
    int result = ConfigProblem::Compare(c.a, c.b);
    // Only the sign of the result matters, so it is reduced to -1, 0 or 1 and Compare may return
    // any magnitude.
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    // Swapping the arguments must turn the sign round; a sort depends on that.
    int reverse = ConfigProblem::Compare(c.b, c.a);
    EXPECT_EQ((reverse > 0) - (reverse < 0), -c.sign);
  }
}

// Problems set by hand for the helpers the application uses.
ConfigChecker& WithProblems(ConfigChecker& checker, const std::vector<ConfigProblem>& problems) {
  // Replaces whatever the checker held, so the position in the given list is the problem's number
  // in the checker.
  checker.myProblems.Clear();
  for (const ConfigProblem& p : problems) EXPECT_TRUE(checker.myProblems.Append(p));
  return checker;
}

TEST_F(ConfigCheckerTest, SortKeepsTheOrderFoundAmongEqualProblems) {
  ConfigChecker checker;
  WithProblems(checker, {{13, 0x300, 3, kNone}, {1, 0x200, 2, kNone}, {5, 100, 4, 6}, {5, 100, 2, 6},
                         {1, 0x100, 1, kNone}});
  // The two problems with code 5 and parameter 100 compare equal. Node 4 was found before node 2
  // and must stay before it, which needs a stable sort.
  checker.SortProblems();
  EXPECT_EQ(Problems(checker), (std::vector<Found>{{1, 0x100, 1, kNone},
                                                   {1, 0x200, 2, kNone},
                                                   {5, 100, 4, 6},
                                                   {5, 100, 2, 6},
                                                   {13, 0x300, 3, kNone}}));
}

TEST_F(ConfigCheckerTest, CountNodeProblemsCountsNodeAndOtherNode) {
  ConfigChecker checker;
  WithProblems(checker, {{0, 0x181, 2, 3}, {1, P(2, kTpdo1), 2, kNone}, {13, P(3, kTpdo1), 3, kNone},
                         {5, 100, 4, 2}, {9, 2, 2, kNone}});
  // A subset of codes: a problem counts only when its code is in the list handed over.
  const uint32_t kRebuild[] = {1, 2, 4, 13, 14, 15};
  const uint32_t kAll[] = {0, 1, 5, 9, 13};
  struct Count {
    uint32_t node;
    const uint32_t* codes;
    uint32_t codeCount;
    uint32_t expected;
  };
  // Node 2 with all codes counts four: codes 0, 1 and 9 name it as the node, code 5 as the other
  // node. With the first list only code 1 is left. An empty code list counts nothing.
  const Count kCases[] = {
      {2, kRebuild, 6, 1}, {3, kRebuild, 6, 1}, {4, kRebuild, 6, 0}, {2, kAll, 5, 4},
      {3, kAll, 5, 2},     {4, kAll, 5, 1},     {2, kAll, 0, 0},     {127, kAll, 5, 0},
  };
  for (const Count& c : kCases) {
    SCOPED_TRACE(c.node);
    EXPECT_EQ(checker.CountNodeProblems(c.node, c.codes, c.codeCount), c.expected);
  }
}

TEST_F(ConfigCheckerTest, PassesAllowsWarningsOnlyWhenAsked) {
  struct Pass {
    const char* what;
    std::vector<ConfigProblem> problems;
    // The expected results of Passes(true) and Passes(false), in this order. Codes 8 and 13 are
    // warnings and code 7 is an error, which fails both.
    bool withWarnings, strict;
  };
  const Pass kCases[] = {
      {"none", {}, true, true},
      {"warnings only", {{13, 0x100, 1, kNone}, {8, 0x181, 1, 2}}, true, false},
      {"an error among warnings", {{13, 0x100, 1, kNone}, {7, 2, 2, 1}}, false, false},
  };
  for (const Pass& c : kCases) {
    SCOPED_TRACE(c.what);
    ConfigChecker checker;
    WithProblems(checker, c.problems);
    EXPECT_EQ(checker.Passes(true), c.withWarnings);
    EXPECT_EQ(checker.Passes(false), c.strict);
  }
}

// --- Failures ---

TEST_F(ConfigCheckerTest, RunWithoutProjectFails) {
  // A new checker has no project set; Run has to refuse with an error instead of reading through
  // the pointer.
  ConfigChecker checker;
  EXPECT_FALSE(checker.Run());
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_ILLEGAL));
  EXPECT_EQ(checker.myProblems.Count(), 0);
}

TEST_F(ConfigCheckerTest, OutOfMemoryWhileCollectingEndsTheRun) {
  CheckerNet net;
  ASSERT_NO_FATAL_FAILURE(BuildCleanNetwork(net));
  ConfigChecker checker;
  checker.myConfig = &net.net.myConfig;
  // Set only after the network is built, so that the failure falls into the run: two allocations
  // succeed and the next one fails.
  DYX_TestFailAllocationsAfter(2);
  EXPECT_FALSE(checker.RunAndSort());
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_OUT_OF_MEMORY));
  EXPECT_EQ(checker.myCobIds.Count(), 0);  // what was collected is freed
  // The same checker must be usable again after the failure, with nothing left over from the
  // broken run.
  EXPECT_TRUE(checker.RunAndSort());
  EXPECT_EQ(checker.myProblems.Count(), 0);
}

TEST_F(ConfigCheckerTest, ANodeIdOutsideTheNetworkIsRefusedNotIndexed) {
  // The ids on both sides of the valid range 1 to 127, one further out and the largest value.
  for (uint32_t badId : {0u, 128u, 200u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(badId);
    // Cleared in every round; otherwise the error from the round before would satisfy the check
    // below.
    DYX_SetLastError(0);
    CheckerNet net;
    net.Add(2);
    CanOpenDevice* node = net.Add(5);
    ASSERT_NE(node, nullptr);
    ASSERT_NO_FATAL_FAILURE(net.U32(2, 0x1016, 1, 0x00050064));
    node->myNodeId = badId;  // as a damaged project file could hold it
    ConfigChecker checker;
    checker.myConfig = &net.net.myConfig;
    // A non-fatal check, so that the valid id is put back below even when it fails, before the
    // network is destroyed at the end of the round.
    EXPECT_FALSE(checker.RunAndSort());
    EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_ILLEGAL));
    node->myNodeId = 5;
  }
}

TEST_F(ConfigCheckerTest, EachThreadRunsItsOwnChecker) {
  CheckerNet net;
  ASSERT_NO_FATAL_FAILURE(BuildCleanNetwork(net));
  // Gives both checkers something to find: this RPDO has no sender, code 14, and the guarding on
  // node 2 has no manager, code 9. An empty result would not show whether the two runs disturb
  // each other.
  ASSERT_NO_FATAL_FAILURE(net.Pdo(3, kRpdo2, 0x20001234, kAsync, {kU8}));
  ASSERT_NO_FATAL_FAILURE(net.Guarding(2, 100, 3));
  const std::vector<Found> expected = {{9, 2, 2, kNone}, {14, P(3, kRpdo2), 3, kNone}};
  ConfigChecker gui, worker;
  // Both checkers work on the same project at the same time, so a run may keep its working data
  // only in its own checker object.
  gui.myConfig = worker.myConfig = &net.net.myConfig;
  // A plain bool is enough because it is read only after join. It holds the result of the last of
  // the twenty runs.
  bool workerRan = false;
  std::thread thread([&] {
    for (int i = 0; i < 20; ++i) workerRan = worker.RunAndSort();
  });
  bool guiRan = false;
  for (int i = 0; i < 20; ++i) guiRan = gui.RunAndSort();
  thread.join();
  EXPECT_TRUE(guiRan);
  EXPECT_TRUE(workerRan);
  EXPECT_EQ(Problems(gui), expected);
  EXPECT_EQ(Problems(worker), expected);
}

// --- Texts ---

const char kProblemTexts[] =
    "LOC_ERROR\tError\n"
    "LOC_WARNING\tWarning\n"
    "LOC_CONFIG_PROBLEM_COB_ID_COLLISION\tCOB-ID %1 is used twice\n"
    "LOC_CONFIG_PROBLEM_BAD_PDO_SIZE\t%1 has a bad size\n"
    "LOC_CONFIG_PROBLEM_PDO_SIZE_MISMATCH\t%1 differs in size from its partner\n"
    "LOC_CONFIG_PROBLEM_TPDO_HAS_DUMMY_OBJECT\t%1 maps a dummy\n"
    "LOC_CONFIG_PROBLEM_MAPPED_OBJECT_DOESNT_EXIST\t%1 maps a missing object\n"
    "LOC_CONFIG_PROBLEM_HB_TIME_TOO_SMALL\tHeartbeat consumer time too small\n"
    "LOC_CONFIG_PROBLEM_HB_NODE_DOESNT_EXIST\tHeartbeat producer missing\n"
    "LOC_CONFIG_PROBLEM_LIFE_SMALLER_THAN_GUARD_TIME\tLife time below guard time\n"
    "LOC_CONFIG_PROBLEM_TRANSMISSION_TYPES_DIFFER\tTransmission types differ on %1\n"
    "LOC_CONFIG_PROBLEM_NO_GUARDING_MASTER\tNo guarding manager\n"
    "LOC_CONFIG_PROBLEM_SYNC_ENABLED_WITHOUT_CYCLIC_PERIOD\tSYNC without period\n"
    "LOC_CONFIG_PROBLEM_SYNC_CYCLIC_PERIOD_DEFINED_SYNC_PRODUCER_DISABLED\tPeriod without SYNC\n"
    "LOC_CONFIG_PROBLEM_NO_SYNC_PRODUCER_BUT_PDO_USES_SYNC\t%1 waits for SYNC\n"
    "LOC_CONFIG_PROBLEM_NO_CONSUMER_FOR_TPDO\tNo consumer for TPDO %1\n"
    "LOC_CONFIG_PROBLEM_NO_PRODUCER_FOR_RPDO\tNo producer for RPDO %1\n"
    "LOC_CONFIG_PROBLEM_WRONG_ACCESS_FOR_MAPPED_OBJECT\t%1 maps an object of wrong access\n"
    "LOC_CONFIG_PROBLEM_PDO_MAPPING_NOT_ALLOWED_FOR_MAPPED_OBJECT\t%1 maps an unmappable object\n"
    "LOC_CONFIG_PROBLEM_VALUE_OUTSIDE_LIMITS\tObject %1h sub %2h holds a value outside its limits\n";

class ConfigCheckerTextTest : public ConfigCheckerTest {
 protected:
  void SetUp() override {
    ConfigCheckerTest::SetUp();
    ASSERT_TRUE(LoadTable("checker_texts.loc", kProblemTexts));
  }
  void TearDown() override {
    // The localization is global, so tables left loaded would supply texts to later tests.
    for (const std::string& name : myTables) DYX_GlobalLocalization->UnloadTable(name.c_str());
    ConfigCheckerTest::TearDown();
  }
  bool LoadTable(const char* name, const std::string& text) {
    // The table is written to the directory named by XDG_DATA_HOME, so the variable must be set
    // when the tests run.
    std::string path = std::string(std::getenv("XDG_DATA_HOME")) + "/" + name;
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    std::fputs(text.c_str(), f);
    std::fclose(f);
    if (!DYX_GlobalLocalization->LoadTable(path.c_str())) return false;
    // Recorded only after loading succeeded, so TearDown unloads just the tables that are really
    // loaded, by the same path.
    myTables.push_back(path);
    return true;
  }
  static std::string Text(const ConfigChecker& checker, int32_t n, bool* made = nullptr) {
    char16_t text[kProblemTextCapacity];
    // The buffer is filled with a visible character first. If GetProblemText left it untouched,
    // even on failure, the comparison with an empty text would show it.
    std::fill(std::begin(text), std::end(text), u'#');
    bool result = checker.GetProblemText(n, text);
    if (made) *made = result;
    return Narrow(text);
  }
  std::vector<std::string> myTables;
};

TEST_F(ConfigCheckerTextTest, EveryCodeHasItsSeverityAndArgument) {
  struct TextCase {
    ConfigProblem problem;
    const char* text;
  };
  // Together the cases fix the severities: codes 0 to 7 are errors, 8 to 17 warnings. PDO numbers
  // count from 1 within their direction: 0x19FF - 0x1800 + 1 = 512 and 0x1402 - 0x1400 + 1 = 3.
  const TextCase kCases[] = {
      {{0, 0x181, 1, 2}, "Error: COB-ID 0x181 is used twice"},
      {{1, P(2, kTpdo2), 2, kNone}, "Error: TPDO 2 has a bad size"},
      {{2, P(3, kRpdo1), 3, kNone}, "Error: RPDO 1 differs in size from its partner"},
      {{3, P(2, 0x19FF), 2, kNone}, "Error: TPDO 512 maps a dummy"},
      {{4, P(5, kRpdo2), 5, kNone}, "Error: RPDO 2 maps a missing object"},
      {{5, 100, 2, 5}, "Error: Heartbeat consumer time too small"},
      {{6, 5, 2, kNone}, "Error: Heartbeat producer missing"},
      {{7, 2, 2, 1}, "Error: Life time below guard time"},
      {{8, 0x20001234, 2, 3}, "Warning: Transmission types differ on 0x20001234"},
      {{9, 2, 2, kNone}, "Warning: No guarding manager"},
      {{10, 2, 2, kNone}, "Warning: SYNC without period"},
      {{11, 2, 2, kNone}, "Warning: Period without SYNC"},
      {{12, P(3, kRpdo1), 3, kNone}, "Warning: RPDO 1 waits for SYNC"},
      {{13, P(2, kTpdo2), 2, kNone}, "Warning: No consumer for TPDO 2"},
      {{14, P(3, 0x1402), 3, kNone}, "Warning: No producer for RPDO 3"},
      {{15, P(2, kTpdo1), 2, kNone}, "Warning: TPDO 1 maps an object of wrong access"},
      {{16, P(3, kRpdo1), 3, kNone}, "Warning: RPDO 1 maps an unmappable object"},
      {{17, O(3, 0x2212, 1), 3, kNone}, "Warning: Object 2212h sub 01h holds a value outside its limits"},
  };
  ConfigChecker checker;
  std::vector<ConfigProblem> problems;
  for (const TextCase& c : kCases) problems.push_back(c.problem);
  WithProblems(checker, problems);
  // The problems were added in the order of the cases, so n selects the same entry in both.
  for (int32_t n = 0; n < int32_t(std::size(kCases)); ++n) {
    SCOPED_TRACE(kCases[n].text);
    bool made = false;
    EXPECT_EQ(Text(checker, n, &made), kCases[n].text);
    EXPECT_TRUE(made);
  }
}

TEST_F(ConfigCheckerTextTest, UnknownProblemsAndMissingKeysGiveAnEmptyText) {
  ConfigChecker checker;
  // Code 18 is the first one past the last known code. The third problem is a valid one, kept for
  // the check without tables at the end.
  WithProblems(checker, {{18, 0, 1, kNone}, {0xFFFFFFFF, 0, 1, kNone}, {13, P(2, kTpdo1), 2, kNone}});
  struct Empty {
    const char* what;
    int32_t n;
  };
  const Empty kCases[] = {{"code 18", 0}, {"code 0xFFFFFFFF", 1}, {"number -1", -1}, {"number past the end", 3}};
  for (const Empty& c : kCases) {
    SCOPED_TRACE(c.what);
    bool made = true;
    EXPECT_EQ(Text(checker, c.n, &made), "");
    EXPECT_FALSE(made);
  }
  // With the tables gone even a valid problem finds no text. The list of names is cleared too, so
  // that TearDown does not unload them again.
  for (const std::string& name : myTables) DYX_GlobalLocalization->UnloadTable(name.c_str());
  myTables.clear();
  bool made = true;
  EXPECT_EQ(Text(checker, 2, &made), "");
  EXPECT_FALSE(made);
}

TEST_F(ConfigCheckerTextTest, ALongTranslationIsCutToTheBuffer) {
  std::string longWarning(250, 'W');
  // This table defines LOC_WARNING a second time, and the expected text relies on the table loaded
  // last taking precedence.
  ASSERT_TRUE(LoadTable("checker_long.loc", "LOC_WARNING\t" + longWarning + "\n"));
  ConfigChecker checker;
  WithProblems(checker, {{13, P(2, kTpdo2), 2, kNone}});
  std::string text = Text(checker, 0);
  // One place less than the capacity, for the terminating zero. The full text would have 250 + 24
  // = 274 characters.
  EXPECT_EQ(text.size(), size_t(kProblemTextCapacity - 1));
  EXPECT_EQ(text, (longWarning + ": No consumer for TPDO 2").substr(0, kProblemTextCapacity - 1));
}

}  // namespace
