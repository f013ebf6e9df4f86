// The compiled dictionary's lookups: identity match, object information of simple objects,
// records, compact arrays and generated PDO records (defaults with $NODEID, limits, access,
// names), defaults, the mappable-object table, type names, and the check of damaged blocks.
#include "eds/EdsFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsDocument.h"
#include "eds/EdsMessage.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsValidation.h"
#include "eds/PackedObject.h"
#include "eds/ValueText.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

// A missing value (null pointer) reads as all ones, the same number the tables call kNone, so one
// comparison covers both "has this value" and "has no value". A row therefore cannot expect a real
// 64-bit all-ones value.
uint64_t Value(const uint8_t* bytes, uint32_t bits) { return bytes ? ReadValueBits(bytes, bits) : ~uint64_t(0); }

// gEdsReferenceData is a global that lookups consult. It is cleared before each test so that
// generated defaults start from the built-in ones, and again afterwards because one test points it
// at a local variable that is gone once its body ends.
class EdsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several tests compare the last error with an exact code, so a code left by an earlier test
    // must not remain.
    DYX_SetLastError(0);
    gEdsReferenceData = nullptr;
  }
  void TearDown() override { gEdsReferenceData = nullptr; }
};

// --- Identity ---

EdsIdentityData Identity(uint32_t flags, uint32_t vendor, uint32_t product, uint32_t revision,
                         const char* module = "", const char* software = "") {
  // The flags go into the match data while the fields are filled regardless of them. A row can
  // thus hold a revision or software version that its flags do not mark as known, and show that
  // the value is then ignored.
  EdsIdentityData identity;
  identity.myMatchData.myMatchFlags = flags;
  identity.myVendorId = vendor;
  identity.myProductCode = product;
  identity.myFirmwareRevision = revision;
  identity.myModuleName.Assign(module);
  identity.mySoftwareVer.Assign(software);
  return identity;
}

TEST_F(EdsFileTest, IdentityMatchScoresTheFieldsKnownInTheFirstIdentity) {
  // The flags hold two bits per field, from the lowest: vendor, product, revision, module name,
  // software version. A pair of 3 means known and a pair of 2 means present. 0x32F is binary 11 00
  // 10 11 11: software known, no name, revision present, product and vendor known.
  const uint32_t kVpr = 0x3F;           // vendor, product, revision known
  const uint32_t kVprName = 0xFF;       // and the module name
  const uint32_t kVpSoftware = 0x32F;   // vendor, product, software version (revision present only)
  // The score counts the compared fields that are equal, and one difference in a compared field
  // makes the whole result 0 instead of lowering it.
  struct Case {
    const char* what;
    EdsIdentityData a;
    uint32_t mode;
    EdsIdentityData b;
    uint32_t score;
  };
  // Major mode compares the upper 16 bits: 0x00020003 and 0x00020009 both give 2, so vendor,
  // product and revision score 3. In product mode the revision adds nothing and the score is 2.
  // Flags 0x0F and 0x2F differ in the revision pair, which gives 0 even in product mode. With
  // 0x32F the revisions 0 and 5 are not compared, because the pair says present and not known; the
  // software version takes their place and the score is again 3.
  const Case kCases[] = {
      {"major revision equal", Identity(kVpr, 1, 2, 0x00020003), IDENTITY_MATCH_MAJOR_REVISION,
       Identity(kVpr, 1, 2, 0x00020009), 3},
      {"exact revision differs", Identity(kVpr, 1, 2, 0x00020003), IDENTITY_MATCH_EXACT,
       Identity(kVpr, 1, 2, 0x00020009), 0},
      {"exact revision equal", Identity(kVpr, 1, 2, 7), IDENTITY_MATCH_EXACT, Identity(kVpr, 1, 2, 7), 3},
      {"product mode ignores the revision", Identity(kVpr, 1, 2, 7), IDENTITY_MATCH_PRODUCT, Identity(kVpr, 1, 2, 8), 2},
      {"vendor differs", Identity(kVpr, 1, 2, 7), IDENTITY_MATCH_PRODUCT, Identity(kVpr, 9, 2, 7), 0},
      {"presence bits differ", Identity(0x0F, 1, 2, 7), IDENTITY_MATCH_PRODUCT, Identity(0x2F, 1, 2, 7), 0},
      {"nothing known", Identity(0, 1, 2, 7), IDENTITY_MATCH_EXACT, Identity(0, 1, 2, 7), 0},
      {"module name equal", Identity(kVprName, 1, 2, 7, "Drive"), IDENTITY_MATCH_EXACT,
       Identity(kVprName, 1, 2, 7, "Drive"), 4},
      {"module name differs", Identity(kVprName, 1, 2, 7, "Drive"), IDENTITY_MATCH_EXACT,
       Identity(kVprName, 1, 2, 7, "Drive2"), 0},
      {"known revision ignores the software version", Identity(kVpr | 0x300, 1, 2, 7, "", "1.0"),
       IDENTITY_MATCH_EXACT, Identity(kVpr | 0x300, 1, 2, 7, "", "2.0"), 3},
      {"software version compared without a revision", Identity(kVpSoftware, 1, 2, 0, "", "1.0"),
       IDENTITY_MATCH_EXACT, Identity(kVpSoftware, 1, 2, 5, "", "1.0"), 3},
      {"software version differs", Identity(kVpSoftware, 1, 2, 0, "", "1.0"), IDENTITY_MATCH_EXACT,
       Identity(kVpSoftware, 1, 2, 0, "", "1.1"), 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EdsIdentityMatch(c.a, c.mode, c.b), c.score);
  }
  // Requiring the revision sets both bits of its pair, 3 << 4 = 0x30. In 0x2C, binary 10 11 00,
  // the product pair is 3 and the revision pair is 2, so the two reads must tell known from
  // present.
  uint32_t flags = 0;
  EdsIdentitySetMatchRequired(&flags, IDENTITY_FIELD_REVISION);
  EXPECT_EQ(flags, 0x30u);
  EXPECT_EQ(EdsIdentityGetMatchFlag(0x2C, IDENTITY_FIELD_PRODUCT), uint32_t(IDENTITY_FLAG_KNOWN));
  EXPECT_EQ(EdsIdentityGetMatchFlag(0x2C, IDENTITY_FIELD_REVISION), uint32_t(IDENTITY_FLAG_PRESENT));
}

// --- Object lookups ---

const std::string kObjects =
    Var("2000", "Node relative", "0x0007", "rw", "DefaultValue=$NODEID+0x180\nHighLimit=$NODEID+0x1FF\n") +
    Var("2001", "Limited", "0x0003", "ro", "LowLimit=-10\nHighLimit=100\nDefaultValue=-2\n") +
    Var("2002", "Serial", "0x0009", "ro", "DefaultValue=abc\n") +
    "[2003]\nParameterName=Inputs\nObjectType=0x8\nDataType=0x0006\nAccessType=rw\nCompactSubObj=8\n"
    "DefaultValue=0x10\nPDOMapping=1\n\n"
    "[2003Name]\nNrOfEntries=1\n3=Third input\n\n"
    "[2004]\nParameterName=Sparse record\nObjectType=0x9\nSubNumber=3\n\n"
    "[2004sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=3\n"
    "HighLimit=254\n\n"
    "[2004sub1]\nParameterName=Entry 1\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=$NODEID*2+1\n\n"
    "[2004sub3]\nParameterName=Entry 3\nObjectType=0x7\nDataType=0x0008\nAccessType=const\nDefaultValue=1.5\n\n" +
    Var("1F80", "NMT startup", "0x0007", "rw", "DefaultValue=0x0000000C\n");

// Each call compiles a new dictionary, so a test may overwrite its block without touching another
// test's. The index list is ascending, as the block check demands, while the sections in kObjects
// put 1F80 last.
EdsFilePtr LookupFixture() {
  return Compile(Eds({"0x1F80", "0x2000", "0x2001", "0x2002", "0x2003", "0x2004"}, kObjects));
}

// Each row is one lookup in the compiled block, compared with what the text of kObjects says.
// Limits that the text leaves out are expected as the range of the data type, for example 0 to
// 0xFFFF for the 16-bit entries of 0x2003.
TEST_F(EdsFileTest, ObjectInfoAnswersAsTheTextSays) {
  EdsFilePtr eds = LookupFixture();
  ASSERT_NE(eds, nullptr);
  EXPECT_TRUE(eds->ValidatePackedBlock());
  // This must stay equal to what Value returns for a null pointer, or the rows without values
  // would fail.
  const uint64_t kNone = ~uint64_t(0);
  struct Case {
    uint32_t index;
    // -1 asks for the object itself. For a simple object that gives the same answer as sub-index
    // 0; for an array or record it gives the enclosing object, which has no limits or default.
    int32_t sub;
    // When set, sub counts the existing entries instead of naming a sub-index. Record 0x2004 has
    // the sub-indexes 0, 1 and 3, so position 2 is sub-index 3, while sub-index 2 is not found.
    bool byPosition;
    uint32_t node;
    const char* name;
    uint32_t objectType, dataType, access, subNumber, bitLength;
    uint64_t low, high, initial;  // kNone: no value
  };
  // Expected values are raw little-endian bits. For node 10 the high limit $NODEID+0x1FF is 0x209.
  // In 16 bits, -10 is 0xFFF6 and -2 is 0xFFFE. The string abc has 24 bits and reads as 0x636261,
  // its first character lowest. The compact array reports 9 sub-indexes, 8 entries plus the count.
  // For node 7, $NODEID*2+1 is 15. The REAL32 default 1.5 is the pattern 0x3FC00000, between the
  // least and the largest finite float.
  const Case kCases[] = {
      // A simple object: sub-index 0 is the object itself; $NODEID+0x180 for node 10 is 0x18A.
      {0x2000, -1, false, 10, "Node relative", OBJECT_CODE_VAR, 7, ACCESS_CODE_RW, 0, 32, 0, 0x209, 0x18A},
      {0x2000, 0, false, 10, "Node relative", OBJECT_CODE_VAR, 7, ACCESS_CODE_RW, 0, 32, 0, 0x209, 0x18A},
      {0x2001, -1, false, 1, "Limited", OBJECT_CODE_VAR, 3, ACCESS_CODE_RO, 0, 16, 0xFFF6, 100, 0xFFFE},
      {0x2002, -1, false, 1, "Serial", OBJECT_CODE_VAR, 9, ACCESS_CODE_RO, 0, 24, kNone, kNone, 0x636261},
      // A compact array of 8: the count, named entries, a default shared by all.
      {0x2003, -1, false, 1, "Inputs", OBJECT_CODE_ARRAY, 6, ACCESS_CODE_RW, 9, 16, kNone, kNone, kNone},
      {0x2003, 0, false, 1, "NrOfObjects", OBJECT_CODE_VAR, 5, ACCESS_CODE_RO, 0, 8, 0, 0xFF, 8},
      {0x2003, 1, false, 1, "Inputs1", OBJECT_CODE_VAR, 6, ACCESS_CODE_RW, 0, 16, 0, 0xFFFF, 0x10},
      {0x2003, 3, false, 1, "Third input", OBJECT_CODE_VAR, 6, ACCESS_CODE_RW, 0, 16, 0, 0xFFFF, 0x10},
      {0x2003, 8, false, 1, "Inputs8", OBJECT_CODE_VAR, 6, ACCESS_CODE_RW, 0, 16, 0, 0xFFFF, 0x10},
      // A record with the sub-indexes 0, 1, 3: sub 0's high limit 254 is lowered to 2.
      {0x2004, -1, false, 1, "Sparse record", OBJECT_CODE_RECORD, 0, ACCESS_CODE_UNDEFINED, 3, 0, kNone, kNone, kNone},
      {0x2004, 0, false, 1, "Highest sub-index", OBJECT_CODE_VAR, 5, ACCESS_CODE_RO, 0, 8, 0, 2, 3},
      {0x2004, 1, false, 7, "Entry 1", OBJECT_CODE_VAR, 7, ACCESS_CODE_RW, 0, 32, 0, 0xFFFFFFFF, 15},
      {0x2004, 3, false, 1, "Entry 3", OBJECT_CODE_VAR, 8, ACCESS_CODE_CONST, 0, 32, 0xFF7FFFFF, 0x7F7FFFFF,
       0x3FC00000},
      {0x2004, 2, true, 1, "Entry 3", OBJECT_CODE_VAR, 8, ACCESS_CODE_CONST, 0, 32, 0xFF7FFFFF, 0x7F7FFFFF,
       0x3FC00000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " sub " << std::dec << c.sub);
    EdsObjectInfo info;
    char16_t name[kPackedNameCapacity];
    // The assertion ends the test on a failed lookup, because the checks below would otherwise
    // read an info and a name that were not filled.
    ASSERT_TRUE(eds->GetObjectInfo(&info, c.node, c.index, c.sub, c.byPosition, name));
    EXPECT_EQ(Narrow(name), c.name);
    EXPECT_EQ(info.myIndex, c.index);
    EXPECT_EQ(info.myObjectType, c.objectType);
    EXPECT_EQ(info.myDataType, c.dataType);
    EXPECT_EQ(info.myAccessType, c.access);
    EXPECT_EQ(info.mySubNumber, c.subNumber);
    EXPECT_EQ(info.myBitLength, c.bitLength);
    // The row for record 0x2004 itself has bit length 0. Its three pointers are expected to be
    // null, so the 8 merely stands in for a usable width and has no influence on the result.
    uint32_t bits = c.bitLength ? c.bitLength : 8;
    EXPECT_EQ(Value(info.myLowLimit, bits), c.low == kNone ? kNone : c.low);
    EXPECT_EQ(Value(info.myHighLimit, bits), c.high == kNone ? kNone : c.high);
    EXPECT_EQ(Value(info.myDefaultValue, bits), c.initial == kNone ? kNone : c.initial);
  }
}

// Sub-index 1 of a simple object, 9 of an array with 8 entries and the gap at 2 in the record all
// fail alike. Sub-index 255 of the compact array has its own code, not implemented, and 300 shows
// that a number beyond one byte is refused as well.
TEST_F(EdsFileTest, MissingObjectsAndSubIndexesAreNotFound) {
  EdsFilePtr eds = LookupFixture();
  ASSERT_NE(eds, nullptr);
  struct Case {
    uint32_t index;
    int32_t sub;
    uint32_t error;
  };
  const Case kCases[] = {
      {0x2FFF, -1, RIV_LOC_ERR_NOT_FOUND},       {0x2000, 1, RIV_LOC_ERR_NOT_FOUND},
      {0x2003, 9, RIV_LOC_ERR_NOT_FOUND},        {0x2003, 255, RIV_LOC_ERR_NOT_IMPLEMENTED},
      {0x2004, 2, RIV_LOC_ERR_NOT_FOUND},        {0x2004, 300, RIV_LOC_ERR_NOT_FOUND},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " sub " << std::dec << c.sub);
    // Cleared for each row, since several rows expect the same code and a lookup that set none
    // would otherwise pass on the code of the row before.
    DYX_SetLastError(0);
    EdsObjectInfo info;
    // The name buffer is optional; null asks for the information alone.
    EXPECT_FALSE(eds->GetObjectInfo(&info, 1, c.index, c.sub, false, nullptr));
    EXPECT_EQ(DYX_GetLastError(), c.error);
  }
}

// A default is resolved for the node given in the call, not when the text is compiled: the same
// object gives 0x180 + 3 = 0x183 for node 3 and 0x184 for node 4.
TEST_F(EdsFileTest, DefaultsComeFromTheDescriptionForTheNode) {
  EdsFilePtr eds = LookupFixture();
  ASSERT_NE(eds, nullptr);
  uint32_t bits = 0;
  uint8_t storage[8];
  const uint8_t* value = eds->GetDefaultValue(0x2000, 0, 3, &bits, storage);
  // With a buffer from the caller the result must be that buffer and not a pointer into the block,
  // because the node-dependent value exists nowhere in the block in its final form.
  ASSERT_EQ(value, storage);
  EXPECT_EQ(bits, 32u);
  EXPECT_EQ(DYX_ReadLe32(value), 0x183u);
  // Without a caller's buffer the copy lives in the thread's own buffer.
  value = eds->GetDefaultValue(0x2000, -1, 4, &bits);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(DYX_ReadLe32(value), 0x184u);
  // A string default has the length of its text, here 3 characters or 24 bits, with no terminator
  // counted. Hence the comparison by length and not as a C string.
  value = eds->GetDefaultValue(0x2002, -1, 1, &bits);
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(bits, 24u);
  EXPECT_EQ(std::memcmp(value, "abc", 3), 0);
  // A failed lookup also sets the bit count to 0, so the 24 of the previous call does not survive
  // beside a null pointer.
  EXPECT_EQ(eds->GetDefaultValue(0x2FFF, -1, 1, &bits), nullptr);
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(eds->GetNmtStartup(1), 0x0Cu);
  // A dictionary without object 0x1F80 reports startup value 0, which could also be a real
  // default. The last error is what tells the two apart, so it is cleared first.
  EdsFilePtr plain = Compile(Eds({}, ""));
  ASSERT_NE(plain, nullptr);
  DYX_SetLastError(0);
  EXPECT_EQ(plain->GetNmtStartup(1), 0u);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_NOT_FOUND));
}

// The rows fix the order of the checks: first the length, then the limits, and write access last.
// Value 5 with 8 bits fails on its length although the object is read-only too, and 101 is
// reported as too large before the missing write access is.
TEST_F(EdsFileTest, CheckValueRefusesReadOnlyObjectsAfterTheLimits) {
  EdsFilePtr eds = LookupFixture();
  ASSERT_NE(eds, nullptr);
  EdsObjectInfo limited;
  ASSERT_TRUE(eds->GetObjectInfo(&limited, 1, 0x2001, -1, false, nullptr));
  EdsObjectInfo writable;
  ASSERT_TRUE(eds->GetObjectInfo(&writable, 1, 0x2004, 1, false, nullptr));
  struct Case {
    const EdsObjectInfo* info;
    uint32_t bits;
    uint32_t value;
    uint32_t error;  // 0: accepted
  };
  // For the signed 16-bit object, 0xFFF5 is -11, one below the low limit -10, and 101 is one above
  // the high limit 100. The value 5 lies between them, so the access is all that is left to refuse
  // it.
  const Case kCases[] = {
      {&limited, 16, 5, VALUE_ERR_NO_WRITE_ACCESS},   {&limited, 16, 0xFFF5, VALUE_ERR_VALUE_TOO_SMALL},
      {&limited, 16, 101, VALUE_ERR_VALUE_TOO_LARGE}, {&limited, 8, 5, VALUE_ERR_INVALID_DATA_LENGTH},
      {&writable, 32, 123, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    DYX_SetLastError(0);
    uint8_t bytes[4];
    // The value is stored lowest byte first, so a check of 8 or 16 bits finds its part at the
    // start of the buffer.
    DYX_WriteLe32(bytes, c.value);
    EXPECT_EQ(c.info->CheckValue(c.bits, bytes), c.error == 0);
    EXPECT_EQ(DYX_GetLastError(), c.error);
  }
}

// --- Generated PDO records ---

TEST_F(EdsFileTest, GeneratedPdoRecordsFollowThePredefinedConnectionSet) {
  EdsFilePtr eds = Compile(PdoEds());
  ASSERT_NE(eds, nullptr);
  ASSERT_EQ(eds->myCompactPdo, 0x03u);
  const uint64_t kNone = ~uint64_t(0);
  struct Case {
    uint32_t index;
    int32_t sub;
    const char* name;
    uint32_t dataType, access;
    uint64_t low, high, initial;
  };
  // For the second transmit PDO the identifier is 0x280 + 5 = 0x285. Index 0x1805 lies beyond the
  // four transmit PDOs of the predefined set, and its identifier has bit 31 set, which CiA 301
  // defines as PDO not valid. CompactPDO 0x03 provides the sub-indexes 1 and 2, so sub-index 0 is
  // fixed at 2, limits included; in the mapping record it may be changed from 0 to 8.
  const Case kCases[] = {
      {0x1801, 0, "Number of entries", 5, ACCESS_CODE_RO, 2, 2, 2},
      {0x1801, 1, "COB ID", 7, ACCESS_CODE_RW, 1, 0xFFFFFFFF, 0x285},
      {0x1801, 2, "Transmission Type", 5, ACCESS_CODE_RW, 0, 0xFF, 0},
      {0x1805, 1, "COB ID", 7, ACCESS_CODE_RW, 1, 0xFFFFFFFF, 0x8000057F},
      {0x1A01, 0, "Number of entries", 5, ACCESS_CODE_RW, 0, 8, 0},
      {0x1A01, 8, "PDO Mapping Entry", 7, ACCESS_CODE_RW, 0, 0xFFFFFFFF, 0},
      {0x1A01, -1, "Transmit PDO Mapping Parameter", 0, ACCESS_CODE_UNDEFINED, kNone, kNone, kNone},
      {0x1801, -1, "Transmit PDO Communication Parameter", 0, ACCESS_CODE_UNDEFINED, kNone, kNone, kNone},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.index << " sub " << std::dec << c.sub);
    EdsObjectInfo info;
    char16_t name[kPackedNameCapacity];
    ASSERT_TRUE(eds->GetObjectInfo(&info, 5, c.index, c.sub, false, name));
    EXPECT_EQ(Narrow(name), c.name);
    EXPECT_EQ(info.myDataType, c.dataType);
    EXPECT_EQ(info.myAccessType, c.access);
    // The two rows for a whole record have data type 0. They expect no values, so the width is not
    // used for them.
    uint32_t bits = GetDataTypeBitSize(c.dataType);
    EXPECT_EQ(Value(info.myLowLimit, bits), c.low);
    EXPECT_EQ(Value(info.myHighLimit, bits), c.high);
    EXPECT_EQ(Value(info.myDefaultValue, bits), c.initial);
  }
  // CompactPDO 0x03 leaves sub-index 3 out; sub-index 9 of a mapping record does not exist.
  EdsObjectInfo info;
  EXPECT_FALSE(eds->GetObjectInfo(&info, 5, 0x1801, 3, false, nullptr));
  EXPECT_FALSE(eds->GetObjectInfo(&info, 5, 0x1A01, 9, false, nullptr));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_NOT_FOUND));
  // By position, a clear CompactPDO bit is skipped: with 0x3D position 2 is sub-index 3.
  eds->myCompactPdo = 0x3D;
  ASSERT_TRUE(eds->GetObjectInfo(&info, 5, 0x1801, 2, true, nullptr));
  EXPECT_EQ(info.mySubIndex, 3);
  EXPECT_EQ(info.myDataType, uint32_t(DATATYPE_UNSIGNED16));
}

// The entry covers sub-index 2 of the communication records 0x1800 to 0x19FF and replaces the
// built-in default 0 seen in the test before. For node 5 its formula $NODEID*2+0x10 gives 10 + 16
// = 26, or 0x1A.
TEST_F(EdsFileTest, ObjectDataSuppliesDefaultsOfGeneratedRecords) {
  EdsReferenceData reference;
  ObjectDataSection* section = new ObjectDataSection;
  section->myProfileNumber = 301;
  ObjectDataRange* range = new ObjectDataRange;
  range->myLowIndex = 0x1800;
  range->myHighIndex = 0x19FF;
  ObjectDataEntry entry;
  entry.myLowSubIndex = 2;
  entry.myHighSubIndex = 2;
  entry.myDataType = DATATYPE_UNSIGNED8;
  entry.myDefaultValue.Assign("$NODEID*2+0x10");
  ASSERT_TRUE(range->myEntries.Append(entry));
  ASSERT_TRUE(section->myRanges.Append(range));
  ASSERT_TRUE(reference.myObjectDataSections.Append(section));
  EdsFilePtr eds = Compile(PdoEds());
  ASSERT_NE(eds, nullptr);
  // Installed after compiling, which proves that the reference data is consulted by the lookup and
  // not stored in the block.
  gEdsReferenceData = &reference;
  EdsObjectInfo info;
  ASSERT_TRUE(eds->GetObjectInfo(&info, 5, 0x1802, 2, false, nullptr));
  EXPECT_EQ(Value(info.myDefaultValue, 8), 0x1Au);
}

// --- Mappable objects ---

std::string MappableEds() {
  // The set holds one object for each case of the table: read-only, read-write, write-only and rww
  // access, an array, a record with one mappable entry, a placed object and one with PDOMapping=0.
  // The offset of 0x2004 stands in a comment line of the text, and the compiler must still pick it
  // up.
  std::string sections =
      "[DummyUsage]\nDummy0005=1\nDummy0007=1\n\n" +
      Var("2001", "Byte in", "0x0005", "ro", "PDOMapping=1\n") +
      Var("2002", "Word", "0x0007", "rw", "PDOMapping=1\n") +
      "[2003]\nParameterName=Outputs\nObjectType=0x8\nDataType=0x0006\nAccessType=wo\nCompactSubObj=4\n"
      "PDOMapping=1\n\n" +
      Var("2004", "Placed", "0x0006", "rww", "PDOMapping=1\n; TARVO_MemoryOffset=0x100\n") +
      "[2005]\nParameterName=Pair\nObjectType=0x9\nSubNumber=2\n\n"
      "[2005sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=1\n\n"
      "[2005sub1]\nParameterName=Signed\nObjectType=0x7\nDataType=0x0003\nAccessType=rw\nPDOMapping=1\n\n" +
      Var("2006", "Not mapped", "0x0007", "rw", "PDOMapping=0\n");
  return Eds({"0x2001", "0x2002", "0x2003", "0x2004", "0x2005", "0x2006"}, sections);
}

// Offsets are in bytes and each object follows the one before without alignment: 0x2001 takes byte
// 0, 0x2002 bytes 1 to 4, and the four 16-bit outputs start at 5, 7, 9 and 11. 0x2004 is placed at
// 0x100, and counting goes on from there, so 0x2005 sub 1 gets 0x102 and the image ends at 0x104.
TEST_F(EdsFileTest, MappableTableListsDummiesThenObjectsWithImageOffsets) {
  EdsFilePtr eds = Compile(MappableEds());
  ASSERT_NE(eds, nullptr);
  EXPECT_EQ(eds->myHasMemoryOffsets, 1);
  MappableObjectTable table;
  ASSERT_TRUE(eds->BuildMappableObjectTable(&table));
  struct Row {
    // In the flags, bit 0 means the object can be received and bit 1 that it can be transmitted:
    // wo and rww give 1, ro gives 2, rw gives 3. Dummy entries have flags 0 and offset -1, since
    // they take no room in the image.
    uint32_t index, sub, bits, type, flags;
    int32_t offset;
  };
  const Row kRows[] = {
      {5, 0, 8, 5, 0, -1},         {7, 0, 32, 7, 0, -1},         {0x2001, 0, 8, 5, 2, 0},
      {0x2002, 0, 32, 7, 3, 1},    {0x2003, 1, 16, 6, 1, 5},     {0x2003, 2, 16, 6, 1, 7},
      {0x2003, 3, 16, 6, 1, 9},    {0x2003, 4, 16, 6, 1, 11},    {0x2004, 0, 16, 6, 1, 0x100},
      {0x2005, 1, 16, 3, 3, 0x102},
  };
  // Equal counts are required before the loop, which uses the table's count to index kRows.
  ASSERT_EQ(table.myEntries.Count(), int32_t(sizeof(kRows) / sizeof(kRows[0])));
  for (int32_t i = 0; i < table.myEntries.Count(); ++i) {
    const Row& r = kRows[i];
    const MappableObjectEntry& e = table.myEntries[i];
    SCOPED_TRACE(testing::Message() << std::hex << r.index << " sub " << r.sub);
    EXPECT_EQ(e.myIndex, r.index);
    EXPECT_EQ(e.mySubIndex, r.sub);
    EXPECT_EQ(e.myBitSize, r.bits);
    EXPECT_EQ(e.myDataType, r.type);
    EXPECT_EQ(e.myAccessFlags, r.flags);
    EXPECT_EQ(e.myOffset, r.offset);
    // Find returns the position in the table, so this also shows that no earlier entry has the
    // same index and sub-index.
    EXPECT_EQ(table.Find(r.index, r.sub), i);
  }
  EXPECT_EQ(table.myFirstOffset, 0u);
  EXPECT_EQ(table.myEndOffset, 0x104u);
  EXPECT_EQ(table.myEdsFile, eds.get());
  DYX_SetLastError(0);
  // 0x2006 exists in the dictionary but has PDOMapping=0, so it is missing from the table although
  // GetObjectInfo could find it.
  EXPECT_EQ(table.Find(0x2006, 0), -1);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_NOT_FOUND));
}

// A key holds the sub-index above the 16-bit index, so sub-index 1 of 0x2005 is 0x12005. Objects
// with rw access appear in both lists, wo and rww ones in the receive list alone and ro ones in
// the transmit list alone. The dummies of the table are left out here.
TEST_F(EdsFileTest, MappableListsFollowTheDirection) {
  EdsFilePtr eds = Compile(MappableEds());
  ASSERT_NE(eds, nullptr);
  struct Case {
    bool receive;
    std::vector<uint32_t> keys;
  };
  const Case kCases[] = {
      {true, {0x2002, 0x12003, 0x22003, 0x32003, 0x42003, 0x2004, 0x12005}},
      {false, {0x2001, 0x2002, 0x12005}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.receive);
    DYX_GrowingArray<uint32_t, 256> list;
    ASSERT_TRUE(list.Append(0xDEAD));  // emptied first
    ASSERT_TRUE(eds->ListMappableObjects(&list, c.receive));
    EXPECT_EQ(std::vector<uint32_t>(list.begin(), list.end()), c.keys);
  }
}

// --- Types and names ---

TEST_F(EdsFileTest, ValueKindsAndTypeLimits) {
  struct Case {
    uint32_t type, code, kind;
  };
  const Case kCases[] = {{7, OBJECT_CODE_VAR, VALUE_KIND_UNSIGNED},   {3, OBJECT_CODE_DEFTYPE, VALUE_KIND_SIGNED},
                         {8, OBJECT_CODE_VAR, VALUE_KIND_REAL},       {12, OBJECT_CODE_VAR, VALUE_KIND_TIME},
                         {9, OBJECT_CODE_VAR, VALUE_KIND_VARIABLE},   {0x40, OBJECT_CODE_VAR, VALUE_KIND_VARIABLE},
                         {7, OBJECT_CODE_ARRAY, VALUE_KIND_STRUCTURED}, {0, OBJECT_CODE_DEFSTRUCT, VALUE_KIND_STRUCTURED},
                         {7, OBJECT_CODE_DOMAIN, VALUE_KIND_VARIABLE}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(GetValueKind(c.type, c.code), c.kind);
  }
  // An object code that is refused gives kind 0, and the last error tells why.
  DYX_SetLastError(0);
  EXPECT_EQ(GetValueKind(7, 6), 0u);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
  // Limits are stored as 64-bit numbers whatever the width of the type. The INTEGER8 minimum -128
  // is therefore sign-extended, and the UNSIGNED24 maximum has zeros above its 24 bits.
  EXPECT_EQ(DYX_ReadLe64(GetDataTypeMinimum(DATATYPE_INTEGER8)), 0xFFFFFFFFFFFFFF80u);
  EXPECT_EQ(DYX_ReadLe64(GetDataTypeMaximum(DATATYPE_UNSIGNED24)), 0xFFFFFFu);
  EXPECT_EQ(GetDataTypeMinimum(28), nullptr);
  EXPECT_EQ(GetDataTypeByteSize(DATATYPE_INTEGER24), 3u);
  // Bit size 0 means no fixed size, not an unknown type: the same 0x40 still has a name below.
  EXPECT_EQ(GetDataTypeBitSize(0x40), 0u);
  DYX_SetLastError(0);
  EXPECT_EQ(GetObjectTypeName(6), nullptr);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_NOT_FOUND));
  // The access codes end at 6, so 6 and 7 test both sides of the end of the name table.
  EXPECT_EQ(GetAccessTypeName(7), nullptr);
  EXPECT_NE(GetAccessTypeName(6), nullptr);
  EXPECT_NE(GetDataTypeName(0x40), nullptr);
}

// The result is the text behind the formula part. $NODEID alone has multiplier 1 and an empty
// rest, while a plain number has multiplier 0 and is returned whole. The node-id name is matched
// without regard to case.
TEST_F(EdsFileTest, NodeIdDefaultTextsSplitIntoMultiplierAndValue) {
  struct Case {
    const char* text;
    int32_t multiplier;
    const char* rest;
  };
  const Case kCases[] = {{"$NODEID+0x180", 1, "0x180"}, {"$nodeid*2+0x10", 2, "0x10"}, {"$NODEID", 1, ""},
                         {"0x80000000", 0, "0x80000000"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Started at a value that no row expects, so a split that leaves the multiplier unwritten is
    // noticed, also for the plain number with multiplier 0.
    int32_t multiplier = -1;
    EXPECT_STREQ(SplitNodeIdDefault(c.text, &multiplier), c.rest);
    EXPECT_EQ(multiplier, c.multiplier);
  }
}

// --- Damaged blocks ---

TEST_F(EdsFileTest, DamagedBlocksAreRefused) {
  EdsFilePtr good = LookupFixture();
  ASSERT_NE(good, nullptr);
  // The copy is taken from the whole block before the first damage, and each row starts from it
  // again.
  std::vector<uint8_t> original(good->myDictionary, good->myDictionary + good->myDictionarySize);
  const uint32_t count = good->ObjectCount();
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture anything and get the object count as
    // an argument.
    void (*damage)(EdsFile* eds, uint32_t count);
  };
  // The block begins with n 16-bit indexes in ascending order, followed by n 32-bit record offsets
  // from byte 2 * n. The first row points a record one past the last byte. The second sets the
  // index at byte 2, the second entry, to 0x0FFF, below the first index 0x1F80. The third claims
  // 0x10000000 objects, whose tables alone would need 6 bytes each.
  const Case kCases[] = {
      {"a record offset equal to the block size",
       [](EdsFile* eds, uint32_t n) { DYX_WriteLe32(eds->myDictionary + 2 * n, eds->myDictionarySize); }},
      {"indexes out of order",
       [](EdsFile* eds, uint32_t) { DYX_WriteLe16(eds->myDictionary + 2, 0x0FFF); }},
      {"the tables larger than the block", [](EdsFile* eds, uint32_t) { eds->myObjectCount = 0x10000000; }},
      {"a cut block", [](EdsFile* eds, uint32_t) { eds->myDictionarySize -= 3; }},
      {"a sub-object name table outside the block",
       [](EdsFile* eds, uint32_t) { eds->mySubObjectNameTable = eds->myDictionarySize - 2; }},
      {"a supplied value table without a block behind it",
       [](EdsFile* eds, uint32_t) {
         // The table's single 32-bit offset just fits into the last 4 bytes, so the table itself
         // is in range. The offset it holds leaves merely 3 bytes for the supplied value, and that
         // is what must be refused.
         eds->mySuppliedValueCount = 1;
         eds->mySuppliedValueTable = eds->myDictionarySize - 4;
         DYX_WriteLe32(eds->myDictionary + eds->mySuppliedValueTable, eds->myDictionarySize - 3);
       }},
      {"a name without terminator",
       [](EdsFile* eds, uint32_t) {
         // The last bytes hold the last name's template or numbers: fill them with letters.
         eds->myDictionarySize = eds->mySubObjectNameTable;
         // The table's position has already been used to end the block behind the last record. It
         // can be cleared now, but not before. Without the table, the letters written from the
         // last record's start run to the end of the block, and a name search finds no zero there.
         eds->mySubObjectNameCount = 0;
         eds->mySubObjectNameTable = 0;
         std::memset(eds->myDictionary + eds->RecordOffsetAt(eds->myObjectCount - 1), 'B',
                     eds->myDictionarySize - eds->RecordOffsetAt(eds->myObjectCount - 1));
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The damage functions shrink the recorded size but do not reallocate, so the buffer still has
    // room for the full original.
    std::memcpy(good->myDictionary, original.data(), original.size());
    good->myDictionarySize = uint32_t(original.size());
    // The counts and table positions are fields of the object and not part of the block, so
    // copying the bytes back does not restore them. They are saved here and put back after the
    // check.
    uint32_t names = good->mySubObjectNameTable, nameCount = good->mySubObjectNameCount;
    uint32_t supplied = good->mySuppliedValueTable, suppliedCount = good->mySuppliedValueCount;
    c.damage(good.get(), count);
    DYX_SetLastError(0);
    EXPECT_FALSE(good->ValidatePackedBlock());
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_CFG_NOT_VALID);
    good->myObjectCount = count;
    good->mySubObjectNameTable = names;
    good->mySubObjectNameCount = nameCount;
    good->mySuppliedValueTable = supplied;
    good->mySuppliedValueCount = suppliedCount;
  }
}

// Where the rows above damage known places, this test damages random ones. What the lookups return
// is ignored; what counts is that a block accepted by the check leads no lookup outside its
// memory.
TEST_F(EdsFileTest, LookupsOnAnyBlockThatPassesStayInside) {
  EdsFilePtr eds = LookupFixture();
  ASSERT_NE(eds, nullptr);
  std::vector<uint8_t> original(eds->myDictionary, eds->myDictionary + eds->myDictionarySize);
  // Blocks of exactly their size, so that the sanitizer sees any read beyond the end.
  std::mt19937 random(12345);
  // Counts the accepted blocks, so that the test cannot succeed without having made a lookup.
  int passed = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> damaged = original;
    // One to four bytes are replaced. Few changes keep a fair chance that the block is still
    // accepted, for example when they hit a name or a default.
    int flips = 1 + int(random() % 4);
    for (int i = 0; i < flips; ++i) damaged[random() % damaged.size()] = uint8_t(random());
    uint8_t* block = static_cast<uint8_t*>(DYX_Alloc(damaged.size()));
    std::memcpy(block, damaged.data(), damaged.size());
    // The dictionary works on the damaged copy for this round while block keeps the original.
    std::swap(block, eds->myDictionary);
    DYX_QuietScope quiet;
    if (eds->ValidatePackedBlock()) {
      ++passed;
      // The sub values run from -1, the object itself, to 9, one past the last entry of the
      // compact array, each read as a sub-index and as a position.
      for (uint32_t i = 0; i < eds->ObjectCount(); ++i)
        for (int32_t sub = -1; sub < 10; ++sub)
          for (bool byPosition : {false, true}) {
            EdsObjectInfo info;
            char16_t name[kPackedNameCapacity];
            eds->GetObjectInfo(&info, 5, eds->ObjectIndexAt(i), sub, byPosition, name);
          }
      MappableObjectTable table;
      eds->BuildMappableObjectTable(&table);
      DYX_GrowingArray<uint32_t, 256> list;
      eds->ListMappableObjects(&list, true);
    }
    // The original must return to the dictionary before the free, so that the copy is released and
    // the dictionary does not keep a pointer to freed memory.
    std::swap(block, eds->myDictionary);
    DYX_Free(block);
  }
  EXPECT_GT(passed, 0);
}

}  // namespace
