// Link rows: the blank row, which columns apply to a row, reading and writing them, the PDO
// assignment word, merging statuses and their texts, and the link list's rows, node slots
// and taking-part marks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "CommFixture.h"
#include "TestNetwork.h"
#include "config/CanOpenDevice.h"
#include "config/PdoCapability.h"
#include "config/PdoLink.h"
#include "config/PdoLinkList.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"

namespace {

// The columns 0..15 that apply to a row, "0,1,3".
std::string ColumnsText(const PdoLink& row) {
  std::string text;
  // Columns are asked in rising order, so the text is sorted. Column 16 is left to a separate
  // check, so no expected text has to name it.
  for (uint32_t column = 0; column <= 15; ++column)
    if (row.HasColumn(column)) text += (text.empty() ? "" : ",") + std::to_string(column);
  return text;
}

// Every field of a row on one line.
std::string RowText(const PdoLink& row) {
  // Even ten digits in each decimal field give 135 characters, so 160 hold the line uncut. COB-ID
  // and status are printed without leading zeros; myExtraObjects and myReserved are not in the
  // text and need checks of their own.
  char text[160];
  std::snprintf(text, sizeof text, "src=%08X dst=%08X cob=%X t=%u ss=%u ev=%u inh=%u bits=%u st=%X pdo=%08X",
                row.mySource, row.myDestination, row.myCobId, row.myTransmissionType, row.mySyncStart,
                row.myEventTimer, row.myInhibitTime, row.myBitLength, row.myStatus, row.myPdoAssignment);
  return text;
}

// A complete row from slot 1 entry 2 to slot 3 entry 4 with the given type.
PdoLink CompleteRow(uint8_t type) {
  PdoLink row;
  // An endpoint packs the node slot into the top 8 bits and the entry into the low 24, so slot 1
  // entry 2 is 0x01000002.
  row.mySource = PdoLinkEndpoint(1, 2);
  row.myDestination = PdoLinkEndpoint(3, 4);
  row.myTransmissionType = type;
  // The SYNC start and both timers are filled whatever the type, so a test can tell a field the
  // type leaves unused from one that happens to be 0.
  row.mySyncStart = 7;
  row.myEventTimer = 100;
  row.myInhibitTime = 20;
  // Bit 30 marks a generated COB-ID. It is stored with the number, but column 11 reads just 0x281,
  // and a COB-ID set through that column is stored without the bit.
  row.myCobId = 0x40000281;
  row.myBitLength = 16;
  return row;
}

class PdoLinkRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  // Lifts the allocation limit even when an ASSERT has left the test early; otherwise a later test
  // would run with allocations failing.
  void TearDown() override { DYX_TestFailAllocationsAfter(-1); }
};

TEST_F(PdoLinkRowsTest, BlankRowHasNoColumnsAndNoPdos) {
  // All ones in an endpoint mean no slot and no entry. In the PDO word each half is 0x7FFF: number
  // 0x1FF, which stands for no PDO, position 0x3F and a clear lock bit.
  PdoLink blank = PdoLinkBlankRow();
  EXPECT_EQ(RowText(blank), "src=FFFFFFFF dst=FFFFFFFF cob=0 t=0 ss=0 ev=0 inh=0 bits=0 st=0 pdo=7FFF7FFF");
  EXPECT_EQ(blank.myExtraObjects, nullptr);
  EXPECT_EQ(blank.myReserved, 0u);
  EXPECT_TRUE(blank.IsBlank());
  EXPECT_EQ(ColumnsText(blank), "");
  EXPECT_FALSE(blank.HasTpdo());
  EXPECT_FALSE(blank.HasRpdo());
  EXPECT_TRUE(blank.IsErrorFree());
}

// Columns open step by step: 1 needs a source object, 3 a destination node, the rest a complete
// row. Of these, 7 and 8 also need a type from 1 to 240, and 9 and 10 need 254 or 255, so 0, 241
// and 252 show neither pair.
TEST_F(PdoLinkRowsTest, ColumnsApplyByEndpointsAndTransmissionType) {
  struct Case {
    const char* what;
    PdoLink row;
    const char* columns;
  };
  PdoLink sourceNode;
  sourceNode.mySource = PdoLinkEndpoint(1, kPdoLinkNoEntry);
  PdoLink sourceObject;
  sourceObject.mySource = PdoLinkEndpoint(1, 2);
  PdoLink destinationNode = sourceObject;
  destinationNode.myDestination = PdoLinkEndpoint(3, kPdoLinkNoEntry);
  const Case kCases[] = {
      {"source node only", sourceNode, "0"},
      {"source object", sourceObject, "0,1"},
      {"destination node", destinationNode, "0,1,3"},
      {"complete, acyclic", CompleteRow(0), "0,1,3,4,6,11,12,13,15"},
      {"complete, every SYNC", CompleteRow(1), "0,1,3,4,6,7,8,11,12,13,15"},
      {"complete, every 240th SYNC", CompleteRow(240), "0,1,3,4,6,7,8,11,12,13,15"},
      {"complete, 241", CompleteRow(241), "0,1,3,4,6,11,12,13,15"},
      {"complete, RTR", CompleteRow(252), "0,1,3,4,6,11,12,13,15"},
      {"complete, manufacturer event", CompleteRow(254), "0,1,3,4,6,9,10,11,12,13,15"},
      {"complete, profile event", CompleteRow(255), "0,1,3,4,6,9,10,11,12,13,15"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ColumnsText(c.row), c.columns);
    EXPECT_FALSE(c.row.HasColumn(16));
  }
  // A source without destination object is incomplete.
  EXPECT_FALSE(destinationNode.IsComplete());
  EXPECT_TRUE(CompleteRow(0).IsComplete());
}

TEST_F(PdoLinkRowsTest, ColumnValuesReadZeroWhereTheTypeDoesNotUseThem) {
  struct Case {
    uint8_t type;
    uint32_t values[12];   // columns 0..11 (2 and 5 have no value)
  };
  // Type and SYNC count share one field: type 120 reads as 120 in both column 6 and column 7,
  // while 254 reads 0 in column 7 because it is no count.
  const Case kCases[] = {
      {0, {1, 2, 0, 3, 4, 0, 0, 0, 0, 0, 0, 0x281}},
      {120, {1, 2, 0, 3, 4, 0, 120, 120, 7, 0, 0, 0x281}},
      {254, {1, 2, 0, 3, 4, 0, 254, 0, 0, 100, 20, 0x281}},
      {255, {1, 2, 0, 3, 4, 0, 255, 0, 0, 100, 20, 0x281}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.type));
    PdoLink row = CompleteRow(c.type);
    for (uint32_t column = 0; column < 12; ++column) {
      // Their table entries are placeholders that keep the array index equal to the column number;
      // the error these columns report is checked below.
      if (column == PDOLINK_COL_ARROW || column == PDOLINK_COL_EXPAND) continue;
      SCOPED_TRACE(column);
      EXPECT_EQ(row.GetColumnValue(column), c.values[column]);
    }
  }
  // Columns without a value report 0x80000002.
  for (uint32_t column : {2u, 5u, 12u, 13u, 14u, 15u, 99u}) {
    SCOPED_TRACE(column);
    DYX_SetLastError(0);
    EXPECT_EQ(CompleteRow(0).GetColumnValue(column), 0u);
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
  }
}

// Each case sets one column on a fresh row and compares the whole row, so a refused value must
// leave no trace and an accepted one must not touch neighbouring fields.
TEST_F(PdoLinkRowsTest, SettingColumnsFollowsTheTypeRules) {
  struct Case {
    const char* what;
    uint8_t type;
    // Columns 0 and 3 replace the top 8 bits of their endpoint, 1 and 4 the low 24: slot 9 turns
    // 0x01000002 into 0x09000002, entry 0x123456 turns it into 0x01123456.
    uint32_t column;
    // 0xFFFFFFFF clears one part of an endpoint by filling it with ones, so clearing the slot
    // gives 0xFF000002. Values beyond a column's range, such as type 256 or timer 0x10000, are
    // refused, not cut.
    uint32_t value;
    // False both for a refused value and for one that is already there; the result alone does not
    // tell the two apart.
    bool changed;
    // A SYNC count is stored as the type itself: count 24 on type 1 gives t=24. Count 0 is
    // refused, as type 0 is acyclic. Changing the type keeps SYNC start and timers: 254 set to
    // synchronous becomes t=1, still with ev=100.
    const char* expected;
  };
  // Start: CompleteRow(type) with locks on both PDOs, TPDO 2 at 1, RPDO 3 at 0.
  const Case kCases[] = {
      {"source slot", 0, 0, 9, true,
       "src=09000002 dst=03000004 cob=40000281 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"source slot cleared", 0, 0, 0xFFFFFFFF, true,
       "src=FF000002 dst=03000004 cob=40000281 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"source entry keeps the slot", 0, 1, 0x123456, true,
       "src=01123456 dst=03000004 cob=40000281 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"destination entry cleared", 0, 4, 0xFFFFFFFF, true,
       "src=01000002 dst=03FFFFFF cob=40000281 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"destination slot", 0, 3, 4, true,
       "src=01000002 dst=04000004 cob=40000281 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"same value", 0, 3, 3, false,
       "src=01000002 dst=03000004 cob=40000281 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      // "Synchronous" keeps the SYNC count of a row that already is synchronous.
      {"synchronous on 120", 120, 6, 1, false,
       "src=01000002 dst=03000004 cob=40000281 t=120 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"synchronous on 254", 254, 6, 1, true,
       "src=01000002 dst=03000004 cob=40000281 t=1 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"type 255", 0, 6, 255, true,
       "src=01000002 dst=03000004 cob=40000281 t=255 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"type above 255", 0, 6, 256, false,
       "src=01000002 dst=03000004 cob=40000281 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"SYNC count while synchronous", 1, 7, 24, true,
       "src=01000002 dst=03000004 cob=40000281 t=24 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"SYNC count while acyclic", 0, 7, 24, false,
       "src=01000002 dst=03000004 cob=40000281 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"SYNC count 0 is no count", 10, 7, 0, false,
       "src=01000002 dst=03000004 cob=40000281 t=10 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"SYNC start while synchronous", 10, 8, 3, true,
       "src=01000002 dst=03000004 cob=40000281 t=10 ss=3 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"SYNC start while event driven", 254, 8, 3, false,
       "src=01000002 dst=03000004 cob=40000281 t=254 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"event timer while event driven", 254, 9, 500, true,
       "src=01000002 dst=03000004 cob=40000281 t=254 ss=7 ev=500 inh=20 bits=16 st=0 pdo=80038202"},
      {"event timer while synchronous", 10, 9, 500, false,
       "src=01000002 dst=03000004 cob=40000281 t=10 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"event timer above 16 bits", 255, 9, 0x10000, false,
       "src=01000002 dst=03000004 cob=40000281 t=255 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
      {"inhibit time while event driven", 255, 10, 30, true,
       "src=01000002 dst=03000004 cob=40000281 t=255 ss=7 ev=100 inh=30 bits=16 st=0 pdo=80038202"},
      // The COB-ID becomes the user's and both locks go.
      {"COB-ID", 0, 11, 0x300, true,
       "src=01000002 dst=03000004 cob=300 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=00030202"},
      {"COB-ID without generated flag", 0, 11, 0x40000300, true,
       "src=01000002 dst=03000004 cob=300 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=00030202"},
      {"columns without a value", 0, 12, 5, false,
       "src=01000002 dst=03000004 cob=40000281 t=0 ss=7 ev=100 inh=20 bits=16 st=0 pdo=80038202"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    PdoLink row = CompleteRow(c.type);
    row.SetPdoAssignment(2, 1, 3, 0);
    // With the locks added the start word is 0x80038202: the low half 0x8202 is lock 0x8000,
    // position 1 << 9 and TPDO 2; the high half 0x8003 is the lock and RPDO 3 at position 0.
    row.SetLocks(true, true);
    EXPECT_EQ(row.SetColumnValue(c.column, c.value), c.changed);
    EXPECT_EQ(RowText(row), c.expected);
  }
}

TEST_F(PdoLinkRowsTest, SettingTheSameCobIdStillClearsTheLocks) {
  PdoLink row = CompleteRow(0);
  // Stored without the generated flag, so setting 0x300 leaves the COB-ID as it is and the TPDO
  // lock is the only thing that can change. The second call finds nothing left to change and
  // returns false.
  row.myCobId = 0x300;
  row.SetLocks(true, false);
  EXPECT_TRUE(row.SetColumnValue(PDOLINK_COL_COBID, 0x300));
  EXPECT_FALSE(row.IsTpdoLocked());
  EXPECT_FALSE(row.IsRpdoLocked());
  EXPECT_FALSE(row.SetColumnValue(PDOLINK_COL_COBID, 0x300));
}

// Each 16-bit half holds a PDO number in bits 0-8, its position in bits 9-14 and its lock in bit
// 15; the TPDO has the low half, the RPDO the high one. For 510 at 63 that is 0x1FE + 0x7E00 =
// 0x7FFE.
TEST_F(PdoLinkRowsTest, AssignmentWordPacksNumbersPositionsAndLocks) {
  struct Case {
    // Numbers too large for nine bits become 0x1FF rather than being cut: 600 would otherwise turn
    // into PDO 88. Positions do keep just their low six bits, so 64 becomes 0 and 65 becomes 1.
    uint32_t tpdo, tpdoPosition, rpdo, rpdoPosition;
    bool tpdoLock, rpdoLock;
    uint32_t word;
  };
  const Case kCases[] = {
      {0, 0, 0, 0, false, false, 0x00000000},
      {2, 1, 3, 0, true, true, 0x80038202},
      {510, 63, 510, 63, false, false, 0x7FFE7FFE},
      // 511 cannot be represented: 0x1FF means no PDO.
      {511, 5, 0x1FF, 7, false, true, 0x8FFF0BFF},
      {600, 64, 1000, 65, true, false, 0x03FF81FF},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.word);
    PdoLink row;
    row.SetPdoAssignment(c.tpdo, c.tpdoPosition, c.rpdo, c.rpdoPosition);
    row.SetLocks(c.tpdoLock, c.rpdoLock);
    EXPECT_EQ(row.myPdoAssignment, c.word);
    EXPECT_EQ(row.IsTpdoLocked(), c.tpdoLock);
    EXPECT_EQ(row.IsRpdoLocked(), c.rpdoLock);
  }
  PdoLink row;
  // Four different values, so an accessor that reads the wrong half or the wrong bits shows.
  row.SetPdoAssignment(4, 2, 5, 3);
  row.SetLocks(false, true);
  EXPECT_EQ(row.TpdoNumber(), 4u);
  EXPECT_EQ(row.TpdoPosition(), 2u);
  EXPECT_EQ(row.RpdoNumber(), 5u);
  EXPECT_EQ(row.RpdoPosition(), 3u);
  // A failed run leaves no PDOs but keeps the locks.
  row.ClearPdoAssignment();
  // The low 15 bits of each half become ones while bit 15 stays: 0x8605 turns into 0xFFFF and
  // 0x0404 into 0x7FFF.
  EXPECT_EQ(row.myPdoAssignment, 0xFFFF7FFFu);
  EXPECT_FALSE(row.HasTpdo());
  EXPECT_FALSE(row.HasRpdo());
  EXPECT_TRUE(row.IsRpdoLocked());
}

// The top hex digit is the class, 1 for a warning and 2 to 4 for errors; the bits below are
// reasons. Reasons are ORed only within the same error class, and a later warning replaces an
// earlier one.
TEST_F(PdoLinkRowsTest, MergingKeepsTheFirstErrorClassAndAccumulatesItsReasons) {
  struct Case {
    uint32_t before;
    uint32_t code;
    // Accepted means that the code was a valid status, not that the row changed: 0x40000001 on a
    // row in class 3 is accepted and dropped. Codes of class 0 and 5 are refused.
    bool accepted;
    uint32_t after;
  };
  const Case kCases[] = {
      {0, 0x20000002, true, 0x20000002},
      {0, 0x10000001, true, 0x10000001},
      {0x10000001, 0x30000004, true, 0x30000004},   // an error replaces a warning
      {0x10000002, 0x10000004, true, 0x10000004},   // a warning replaces a warning
      {0x30000004, 0x30000020, true, 0x30000024},   // same class: ORed
      {0x30000004, 0x40000001, true, 0x30000004},   // the first class reached wins
      {0x40000010, 0x40000004, true, 0x40000014},
      {0x20000082, 0x20000004, true, 0x20000086},
      {0x20000002, 0x10000001, true, 0x20000002},   // a warning never hides an error
      {0x30000004, 1, false, 0x30000004},           // the packing's "finished" answer
      {0, 1, false, 0},
      {0, 0, false, 0},
      {0, 0x50000001, false, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.before << " + " << c.code);
    DYX_SetLastError(0);
    PdoLink row = CompleteRow(0);
    row.myStatus = c.before;
    EXPECT_EQ(row.MergeStatus(c.code), c.accepted);
    EXPECT_EQ(row.myStatus, c.after);
    // A refused code sets the internal error; an accepted one, even if dropped, must leave the
    // last error alone.
    EXPECT_EQ(DYX_GetLastError(), c.accepted ? 0u : uint32_t(RIV_LOC_ERR_INTERNAL));
    // Classes 0 and 1 count as free of errors, so a row with only a warning passes.
    EXPECT_EQ(row.IsErrorFree(), PdoLinkStatusClassOf(c.after) <= 1);
  }
}

// The key depends on class and reason bit together: bit 0x04 means a receive object mapped several
// times in class 1 but a lack of COB-IDs in class 4.
TEST_F(PdoLinkRowsTest, EveryReasonWithATextHasItsKey) {
  struct Case {
    uint32_t code;
    // nullptr for a code without a text. 0x20000080 is one because in class 2 that bit tells the
    // side and is no reason.
    const char* key;
  };
  const Case kCases[] = {
      {0x10000001, "LOC_PDOMAP_ERR_INCOMPLETE_ROW"},
      {0x10000004, "LOC_PDOMAP_ERR_RECEIVE_OBJECT_MAPPED_SEVERAL_TIMES"},
      {0x20000020, "LOC_PDOMAP_ERR_NO_PROPER_MATCH"},
      {0x20000080, nullptr},
      {0x30000001, "LOC_PDOMAP_ERR_COBID_IN_USE"},
      {0x30000200, "LOC_PDOMAP_ERR_CANT_MAP_SAME_RECEIVE_OBJECT_TWICE"},
      {0x30000400, nullptr},
      {0x40000004, "LOC_PDOMAP_ERR_NO_MORE_COBID"},
      {0x40000010, "LOC_PDOMAP_ERR_NO_MATCHING_RPDOS"},
      {0x40000020, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    const char* key = PdoLinkReasonKey(c.code);
    if (c.key)
      EXPECT_STREQ(key, c.key);
    else
      EXPECT_EQ(key, nullptr);
  }
}

// Status lines need their texts: a table of them is loaded beside the program's own.
class PdoLinkStatusTextTest : public PdoLinkRowsTest {
 protected:
  static void SetUpTestSuite() {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the six X characters
    // in place.
    char pattern[] = "/tmp/zek_pdolink_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    theFolder = pattern;
    theTable = theFolder + "/PdoLinkTexts.loc";
    FILE* f = std::fopen(theTable.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // One entry per line, key and text parted by a tab. %1 takes the side, TPDO or RPDO, and %2
    // the node id.
    std::fputs("LOC_WARNING\tWarning\n"
               "LOC_ERROR\tError\n"
               "LOC_PDOMAP_ERR_INCOMPLETE_ROW\tincomplete row\n"
               "LOC_PDOMAP_ERR_BAD_COBID\tCOB-ID not accepted by the %1 of node %2\n"
               "LOC_PDOMAP_ERR_BAD_TRANSMISSIONTYPE\ttype not accepted by the %1 of node %2\n"
               "LOC_PDOMAP_ERR_BAD_EVENTTIMER\tevent timer not accepted by the %1 of node %2\n"
               "LOC_PDOMAP_ERR_SAME_COBID_DIFF_TRANSMISSION_TYPE\tsame COB-ID, other type\n"
               "LOC_PDOMAP_ERR_SAME_COBID_DIFF_INHIBIT_TIME\tsame COB-ID, other inhibit time\n"
               "LOC_PDOMAP_ERR_NO_MORE_COBID\tno COB-ID left\n",
               f);
    // Closing writes out the buffered text, so it has to come before LoadTable reads the file.
    std::fclose(f);
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(theTable.c_str()));
  }
  static void TearDownTestSuite() {
    DYX_GlobalLocalization->UnloadTable(theTable.c_str());
    std::remove(theTable.c_str());
    // rmdir removes only an empty folder, so the table file has to go first.
    rmdir(theFolder.c_str());
  }
  // Static because the suite's set-up and tear-down run without a fixture object.
  static inline std::string theFolder;
  static inline std::string theTable;
};

// Reason bits become lines from the lowest up: 0x20000086 is class 2 with 0x80 for the
// transmitting side, 0x02 for the type and 0x04 for the event timer, hence two lines naming the
// TPDO.
TEST_F(PdoLinkStatusTextTest, OneLinePerReasonNamingTheSideAndNode) {
  struct Case {
    uint32_t status;
    const char* text;
  };
  const Case kCases[] = {
      {0, ""},
      {0x10000001, "Warning: incomplete row\n"},
      {0x30000024, "Error: same COB-ID, other type\nError: same COB-ID, other inhibit time\n"},
      // The transmitting side: TPDO of the source node 5.
      {0x20000086, "Error: type not accepted by the TPDO of node 5\nError: event timer not accepted by the TPDO of node 5\n"},
      // Without 0x80 the receiving side: RPDO of the destination node 7.
      {0x20000001, "Error: COB-ID not accepted by the RPDO of node 7\n"},
      // A reason without a text shows nothing of its own.
      {0x30000400, ""},
      {0x40000004, "Error: no COB-ID left\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.status);
    // Must start as an empty string, since the formatter appends to what the buffer holds.
    char16_t buffer[512] = {};
    EXPECT_TRUE(FormatPdoLinkStatus(c.status, 5, 7, buffer, 512));
    EXPECT_EQ(Narrow(buffer), c.text);
  }
}

TEST_F(PdoLinkStatusTextTest, LinesAppendToATooltipAndStopWhenFull) {
  char16_t buffer[64] = u"0x1800\n\n";
  EXPECT_TRUE(FormatPdoLinkStatus(0x10000001, 1, 2, buffer, 64));
  EXPECT_EQ(Narrow(buffer), "0x1800\n\nWarning: incomplete row\n");
  // Room for the first line only.
  char16_t small[40] = {};
  // The first line takes 31 of the 40 characters and the second would need 39 more, so the second
  // is left out whole and the buffer still ends after a complete line.
  EXPECT_FALSE(FormatPdoLinkStatus(0x30000024, 1, 2, small, 40));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(Narrow(small), "Error: same COB-ID, other type\n");
}

// --- The link list ---

class PdoLinkListTest : public PdoLinkRowsTest {
 protected:
  CanOpenDevice* AddComm(uint32_t nodeId) {
    EdsFile* eds = net.FromText(CommEdsText(CommEdsOptions{}), "comm_rows");
    // EXPECT, because ASSERT returns without a value and does not compile in a function that
    // returns a pointer; the null result then stops the calling test.
    EXPECT_NE(eds, nullptr);
    return eds ? net.Add(eds, nodeId) : nullptr;
  }
  // Declared before the list so that it is destroyed after it: the list's slots lead to devices of
  // this network.
  TestNetwork net;
  PdoLinkList list;
};

TEST_F(PdoLinkListTest, ResetRowsGivesBlankRowsAndFreesExtraObjects) {
  ASSERT_TRUE(list.ResetRows(3, 2));
  EXPECT_EQ(list.myVisibleRows.Count(), 3);
  EXPECT_EQ(list.myHiddenRows.Count(), 2);
  EXPECT_EQ(list.myMappingValid, 1);
  for (const PdoLink& row : list.myVisibleRows) EXPECT_TRUE(row.IsBlank());
  // The list owns the block and the row merely points to it, which is why ResetRows can free it.
  PdoLinkExtraObjects* extra = list.NewExtraObjects();
  ASSERT_NE(extra, nullptr);
  ASSERT_TRUE(extra->mySourceEntries.Append(7));
  list.myVisibleRows[0].myExtraObjects = extra;
  EXPECT_TRUE(list.myVisibleRows[0].IsMultiObject());
  list.myMappingValid = 0;
  ASSERT_TRUE(list.ResetRows(1, 0));
  EXPECT_EQ(list.myExtraObjects.Count(), 0);
  // A pointer kept here would lead to the block that was just freed.
  EXPECT_EQ(list.myVisibleRows[0].myExtraObjects, nullptr);
  EXPECT_EQ(list.myMappingValid, 1);
}

TEST_F(PdoLinkListTest, TheBlankLastRowCannotBeDeleted) {
  ASSERT_TRUE(list.ResetRows(2, 0));
  list.myVisibleRows[0] = CompleteRow(0);
  list.myVisibleRows[1] = CompleteRow(254);
  ASSERT_TRUE(list.AppendBlankRow());
  ASSERT_EQ(list.myVisibleRows.Count(), 3);
  // Row 2 is the blank last row; -1 and 3 lie outside the list. These refused calls must remove
  // nothing, which the count after the next deletion confirms.
  EXPECT_FALSE(list.DeleteRow(2));
  EXPECT_FALSE(list.DeleteRow(-1));
  EXPECT_FALSE(list.DeleteRow(3));
  EXPECT_TRUE(list.DeleteRow(0));
  ASSERT_EQ(list.myVisibleRows.Count(), 2);
  // The rows behind the deleted one move up, so the type 254 row is now first and the blank one is
  // still last.
  EXPECT_EQ(list.myVisibleRows[0].myTransmissionType, 254);
  EXPECT_TRUE(list.myVisibleRows[1].IsBlank());
}

TEST_F(PdoLinkListTest, RowsThatCannotGrowLeaveNone) {
  DYX_TestFailAllocationsAfter(0);
  EXPECT_FALSE(list.ResetRows(10, 4));
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  // A failed reset leaves both lists empty rather than one grown and the other not.
  EXPECT_EQ(list.myVisibleRows.Count(), 0);
  EXPECT_EQ(list.myHiddenRows.Count(), 0);
}

// The selection narrows the list only when at least two selected nodes have a slot; with one or
// none, 5, 7 and 9 are all marked. Node 8 has no slot, so selecting 5 and 8 counts as one.
TEST_F(PdoLinkListTest, NodeSlotsAndTakingPartFollowTheSelection) {
  ASSERT_NE(AddComm(5), nullptr);
  ASSERT_NE(AddComm(7), nullptr);
  ASSERT_NE(net.Add(nullptr, 8), nullptr);   // no description: no slot
  ASSERT_NE(AddComm(9), nullptr);
  struct Case {
    const char* what;
    std::vector<uint32_t> selected;
    const char* marked;   // marks of nodes 5, 7, 9
  };
  const Case kCases[] = {
      {"5 and 7 selected", {5, 7}, "110"},
      {"only 5 selected: everything takes part", {5}, "111"},
      {"nothing selected", {}, "111"},
      {"the empty node does not count", {5, 8}, "111"},
      {"all selected", {5, 7, 9}, "111"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    for (CanOpenDevice* device : net.myConfig.myNodes) device->mySelectedFlag = false;
    for (uint32_t id : c.selected) net.Node(id)->mySelectedFlag = true;
    // Called after the flags are set, because the marks are worked out from them here.
    ASSERT_TRUE(list.RebuildNodeInfos(&net.myConfig));
    ASSERT_EQ(list.NodeCount(), 3);
    std::string marked;
    for (uint32_t id : {5u, 7u, 9u}) marked += list.NodeInfoOfSlot(uint32_t(list.SlotOfNodeId(id)))->myMarkedFlag ? "1" : "0";
    EXPECT_EQ(marked, c.marked);
  }
  // Slots in project order; ids outside 1..127 never index the table.
  struct SlotCase {
    uint32_t nodeId;
    int32_t slot;
  };
  // Node 8 is in the project without a slot, 1 and 127 are valid ids that no node uses, and 0, 128
  // and 0xFFFFFFFF lie outside the range.
  const SlotCase kSlots[] = {{5, 0}, {7, 1}, {9, 2}, {8, -1}, {1, -1}, {0, -1}, {127, -1}, {128, -1}, {0xFFFFFFFF, -1}};
  for (const SlotCase& s : kSlots) {
    SCOPED_TRACE(s.nodeId);
    EXPECT_EQ(list.SlotOfNodeId(s.nodeId), s.slot);
  }
  EXPECT_EQ(list.DeviceOfSlot(1), net.Node(7));
  EXPECT_EQ(list.DeviceOfSlot(3), nullptr);
  EXPECT_EQ(list.NodeInfoOfSlot(kPdoLinkNoSlot), nullptr);
}

TEST_F(PdoLinkListTest, RowsBetweenNodesThatTakePartAreVisible) {
  ASSERT_NE(AddComm(5), nullptr);
  ASSERT_NE(AddComm(7), nullptr);
  ASSERT_NE(AddComm(9), nullptr);
  net.Node(5)->mySelectedFlag = true;
  net.Node(7)->mySelectedFlag = true;
  ASSERT_TRUE(list.RebuildNodeInfos(&net.myConfig));
  auto row = [&](uint32_t from, uint32_t to) {
    PdoLink r;
    r.mySource = PdoLinkEndpoint(uint32_t(list.SlotOfNodeId(from)), 3);
    r.myDestination = PdoLinkEndpoint(uint32_t(list.SlotOfNodeId(to)), 3);
    return r;
  };
  EXPECT_TRUE(list.RowTakesPart(row(5, 7)));
  // One end outside the selection is enough to take a row out, whether it is the destination or
  // the source.
  EXPECT_FALSE(list.RowTakesPart(row(5, 9)));
  EXPECT_FALSE(list.RowTakesPart(row(9, 7)));
  // A row without endpoints names no node that could be left out, so it takes part.
  EXPECT_TRUE(list.RowTakesPart(PdoLink()));
}

// Locked needs both halves: the communication object with the COB-ID and the mapping object 0x200
// above it. 0x1800 and 0x1802 each have one half locked and still count as free.
TEST_F(PdoLinkListTest, PdoIsLockedWhenNeitherCobIdNorMappingCanChange) {
  CanOpenDevice* device = AddComm(5);
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, 0x1800, true));   // TPDO 0: COB-ID only
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, 0x1801, true));   // TPDO 1: both
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, 0x1A01, true));
  ASSERT_TRUE(CanOpenDevice::SetObjectLocked(device, 0x1A02, true));   // TPDO 2: mapping only
  struct Case {
    uint32_t commIndex;
    bool locked;
  };
  const Case kCases[] = {
      {0x1800, false}, {0x1801, true}, {0x1802, false},
      {0x1803, false},                   // equal COB-ID limits, but a free mapping
      {0x1400, false},
      {0x1403, true},                    // read-only COB-ID and constant mapping
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.commIndex);
    EXPECT_EQ(PdoLinkList::IsPdoLocked(device, c.commIndex), c.locked);
  }
}

TEST_F(PdoLinkListTest, ClearDropsEverything) {
  ASSERT_NE(AddComm(5), nullptr);
  ASSERT_TRUE(list.RebuildNodeInfos(&net.myConfig));
  ASSERT_TRUE(list.ResetRows(2, 1));
  ASSERT_NE(list.NewExtraObjects(), nullptr);
  list.myTemplateRow = CompleteRow(0);
  list.Clear();
  EXPECT_EQ(list.NodeCount(), 0);
  EXPECT_EQ(list.myTableCache.Count(), 0);
  EXPECT_EQ(list.myVisibleRows.Count(), 0);
  EXPECT_EQ(list.myHiddenRows.Count(), 0);
  EXPECT_EQ(list.myExtraObjects.Count(), 0);
  EXPECT_TRUE(list.myTemplateRow.IsBlank());
  // Clear leaves 0 here, whereas ResetRows sets 1 even when it is asked for no hidden rows.
  EXPECT_EQ(list.myMappingValid, 0);
  // Node 5 is still in the project; it is the list's own slot table that has been emptied.
  EXPECT_EQ(list.SlotOfNodeId(5), -1);
}

}  // namespace
