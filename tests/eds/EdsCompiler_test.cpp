// The EDS compiler: packed records as the writer lays them out (value modes, implicit
// sub-indexes, coded names, generated PDO records), refusal of documents with errors, a
// block that grows instead of overflowing, and every accepted sample description compiled
// with its lookups checked against its text.
#include "eds/EdsCompiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
#include "eds/EdsKeyValues.h"
#include "eds/EdsMessage.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsValidation.h"
#include "eds/PackedObject.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

// The packed record of an object (the object itself, or its sub-record at position p).
PackedRecord Record(const EdsFile& eds, uint32_t index, int32_t position = -1) {
  // The position counts the stored sub-records from 0 and is not a sub-index: in a record with
  // sub-indexes 0, 1 and 3, position 2 is sub-index 3.
  PackedRecord record;
  for (uint32_t i = 0; i < eds.ObjectCount(); ++i) {
    if (eds.ObjectIndexAt(i) != index) continue;
    // The flag before the result tells the parser which kind of record starts at the offset: false
    // for an object, true for a sub-record. The checks here are expectations, because a fatal
    // assertion cannot be used in a function that returns a value.
    EXPECT_TRUE(PackedObject::Parse(eds.myDictionary, eds.myDictionarySize, eds.RecordOffsetAt(i), false, &record));
    if (position < 0) return record;
    uint32_t at = 0;
    EXPECT_TRUE(PackedObject::GetSubObject(eds.myDictionary, eds.myDictionarySize, record, uint32_t(position), &at));
    PackedRecord sub;
    EXPECT_TRUE(PackedObject::Parse(eds.myDictionary, eds.myDictionarySize, at, true, &sub));
    return sub;
  }
  // The failure is recorded, and the caller goes on with a default record.
  ADD_FAILURE() << "no object " << std::hex << index;
  return record;
}

class EdsCompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    // This pointer is global, so it is cleared to keep one test from seeing reference data that
    // another one has set.
    gEdsReferenceData = nullptr;
  }
};

// Both records have three sub-sections and differ only in their numbering. The names that end in
// their own sub-index also serve the test of name templates.
const std::string kRecords =
    // A RECORD whose sub-sections 0, 1, 2 exist: implicit sub-indexes.
    "[2002]\nParameterName=Dense record\nObjectType=0x9\nSubNumber=3\n\n"
    "[2002sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=2\n"
    "HighLimit=254\n\n"
    "[2002sub1]\nParameterName=Mapped object 1\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=1\n\n"
    "[2002sub2]\nParameterName=Mapped object 2\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=2\n\n"
    // A RECORD with sub-sections 0, 1, 3: the list 0, 1, 3 is stored.
    "[2003]\nParameterName=Sparse record\nObjectType=0x9\nSubNumber=3\n\n"
    "[2003sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=3\n\n"
    "[2003sub1]\nParameterName=Mapped object 1\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n\n"
    "[2003sub3]\nParameterName=Mapped object 3\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n\n";

TEST_F(EdsCompilerTest, FactsAndIdentityAreCopiedFromTheDocument) {
  EdsFilePtr eds = Compile(Eds({}, ""));
  ASSERT_NE(eds, nullptr);
  EXPECT_EQ(Narrow(eds->myVendorName.Str()), "Fixture Devices");
  EXPECT_EQ(Narrow(eds->myProductName.Str()), "Fixture");
  EXPECT_EQ(Narrow(eds->myDescription.Str()), "Compiler fixture");
  EXPECT_EQ(eds->myFileVersion, 0x00010002u);
  EXPECT_EQ(eds->myDeviceProfile, 0x191u);
  EXPECT_EQ(eds->myIdentity.myVendorId, 0x12u);
  EXPECT_EQ(eds->myIdentity.myProductCode, 0x34u);
  EXPECT_EQ(eds->myIdentity.myFirmwareRevision, 0x56u);
  EXPECT_EQ(EdsIdentityGetMatchFlag(eds->myIdentity.myMatchData.myMatchFlags, IDENTITY_FIELD_VENDOR),
            IDENTITY_FLAG_KNOWN);
  EXPECT_EQ(eds->myGranularity, 8u);
  EXPECT_EQ(eds->myLssSupported, 1);
  // An assertion, because the lines below read entries 0 and 2 of the list.
  ASSERT_EQ(eds->ObjectCount(), 3u);
  EXPECT_EQ(eds->ObjectIndexAt(0), 0x1000);
  EXPECT_EQ(eds->ObjectIndexAt(2), 0x1018);
  EXPECT_TRUE(eds->ValidatePackedBlock());
}

// Each row pairs the keys of one object with the way its limits and default are packed. Limits 0
// and 255 on an UNSIGNED8 equal the range of the type and are only implied, while -10 and 0x20 on
// an INTEGER16 are narrower and have to be stored. A default of 0 or an empty text is implied too,
// and a missing key gives no value at all.
TEST_F(EdsCompilerTest, ValueModesFollowTheKeys) {
  std::string sections = Var("2000", "Node relative", "0x0007", "rw", "DefaultValue=$NODEID+0x180\n") +
                         Var("2001", "Full range", "0x0005", "rw", "LowLimit=0\nHighLimit=255\nDefaultValue=0\n") +
                         Var("2004", "Narrow range", "0x0003", "rw", "LowLimit=-10\nHighLimit=0x20\nDefaultValue=5\n") +
                         Var("2005", "No default", "0x0006", "rw", "") +
                         Var("2006", "Text", "0x0009", "ro", "DefaultValue=hello\n") +
                         Var("2007", "Empty text", "0x0009", "ro", "DefaultValue=\n");
  EdsFilePtr eds = Compile(Eds({"0x2000", "0x2001", "0x2004", "0x2005", "0x2006", "0x2007"}, sections));
  ASSERT_NE(eds, nullptr);
  struct Case {
    uint32_t index;
    uint32_t low, high, initial;  // PackedValueModeType
    uint64_t storedDefault;
    // How many times the node id is added to the stored number: $NODEID+0x180 is kept as 0x180
    // with a multiplier of 1.
    int8_t multiplier;
  };
  const Case kCases[] = {
      {0x2000, PACKED_VALUE_NONE, PACKED_VALUE_NONE, PACKED_VALUE_NODE, 0x180, 1},
      {0x2001, PACKED_VALUE_IMPLIED, PACKED_VALUE_IMPLIED, PACKED_VALUE_IMPLIED, 0, 0},
      {0x2004, PACKED_VALUE_STORED, PACKED_VALUE_STORED, PACKED_VALUE_STORED, 5, 0},
      {0x2005, PACKED_VALUE_NONE, PACKED_VALUE_NONE, PACKED_VALUE_NONE, 0, 0},
      {0x2006, PACKED_VALUE_NONE, PACKED_VALUE_NONE, PACKED_VALUE_STORED, 0, 0},
      {0x2007, PACKED_VALUE_NONE, PACKED_VALUE_NONE, PACKED_VALUE_IMPLIED, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    PackedRecord record = Record(*eds, c.index);
    EXPECT_EQ(record.LowMode(), c.low);
    EXPECT_EQ(record.HighMode(), c.high);
    EXPECT_EQ(record.DefaultMode(), c.initial);
    // Bytes are compared only where the row has a stored number. Implied and missing defaults are
    // covered by the mode check above, and the text default is checked after the loop.
    if (c.initial == PACKED_VALUE_NODE || (c.initial == PACKED_VALUE_STORED && record.myElementKind < 3)) {
      uint32_t d = GetDataTypeByteSize(record.myDataType);
      EXPECT_EQ(ReadValueBits(eds->myDictionary + record.myDefaultPos, d * 8), c.storedDefault);
      EXPECT_EQ(record.myDefaultMultiplier, c.multiplier);
    }
  }
  // The INTEGER16 limits are stored as two-byte patterns: -10 is F6 FF.
  PackedRecord narrow = Record(*eds, 0x2004);
  EXPECT_EQ(DYX_ReadLe16(eds->myDictionary + narrow.myLowPos), 0xFFF6);
  // The string default is stored with its bit length.
  PackedRecord text = Record(*eds, 0x2006);
  // Five characters of 8 bits each.
  EXPECT_EQ(text.myDefaultBits, 40u);
  EXPECT_EQ(std::memcmp(eds->myDictionary + text.myDefaultPos, "hello", 5), 0);
}

TEST_F(EdsCompilerTest, RecordsStoreTheirSubIndexListOnlyWhenItHasGaps) {
  EdsFilePtr eds = Compile(Eds({"0x2002", "0x2003"}, kRecords));
  ASSERT_NE(eds, nullptr);
  PackedRecord dense = Record(*eds, 0x2002);
  EXPECT_TRUE(dense.HasImplicitSubs());
  // The count includes sub-index 0, so sub-indexes 0, 1 and 2 make 3.
  EXPECT_EQ(dense.myCount, 3u);
  EXPECT_EQ(dense.mySubListPos, kPackedNoPosition);
  PackedRecord sparse = Record(*eds, 0x2003);
  EXPECT_FALSE(sparse.HasImplicitSubs());
  // An assertion, because three list bytes are read below.
  ASSERT_EQ(sparse.myCount, 3u);
  const uint8_t* list = eds->myDictionary + sparse.mySubListPos;
  EXPECT_EQ(std::vector<uint8_t>(list, list + 3), (std::vector<uint8_t>{0, 1, 3}));
  // The first sub-record follows the record's name directly.
  EXPECT_EQ(DYX_ReadLe16(eds->myDictionary + sparse.myOffsetTablePos), 0 + uint16_t(std::strlen("Sparse record") + 1));
}

// A name is split into a template and its numbers, so names that differ only in a number can share
// the text. This test reads the raw bytes to see that the sharing takes place, since a decoded
// name would look the same without it.
TEST_F(EdsCompilerTest, NamesShareTemplatesAndTakeNumbersFromTheSubIndex) {
  std::string sections = Var("2000", "TPDO 1 mapping", "0x0007", "rw", "") +
                         Var("2001", "TPDO 2 mapping", "0x0007", "rw", "") + kRecords;
  EdsFilePtr eds = Compile(Eds({"0x2000", "0x2001", "0x2002", "0x2003"}, sections));
  ASSERT_NE(eds, nullptr);
  // The second name refers back to the first one's template and stores the varint 2.
  PackedRecord first = Record(*eds, 0x2000);
  PackedRecord second = Record(*eds, 0x2001);
  EXPECT_EQ(first.myHeader & PACKED_NAME_FLAGS, 0);
  EXPECT_EQ(second.myHeader & PACKED_NAME_FLAGS, PACKED_NAME_REFERENCE);
  // ReadVarint moves the position past what it has read, so the distance has to be read before the
  // number.
  uint32_t pos = second.myNamePos;
  uint32_t distance = 0, number = 0;
  ASSERT_TRUE(PackedObject::ReadVarint(eds->myDictionary, eds->myDictionarySize, &pos, &distance));
  // The distance counts backwards from the start of the second name, not from the byte after the
  // varint.
  EXPECT_EQ(second.myNamePos - distance, first.myNamePos);
  ASSERT_TRUE(PackedObject::ReadVarint(eds->myDictionary, eds->myDictionarySize, &pos, &number));
  EXPECT_EQ(number, 2u);
  // "Mapped object 3" at sub-index 3 keeps only the template: the 3 is the sub-index.
  PackedRecord third = Record(*eds, 0x2003, 2);
  EXPECT_TRUE(third.myHeader & PACKED_NAME_FIRST_IS_SUB);
  char16_t name[kPackedNameCapacity];
  uint32_t end = 0;
  // The sub-index passed here supplies the number in the name, so another value would decode to
  // another name.
  ASSERT_TRUE(PackedObject::DecodeName(name, eds->myDictionary, eds->myDictionarySize, third.myNamePos, 3,
                                       third.myHeader & PACKED_NAME_FLAGS, &end));
  EXPECT_EQ(Narrow(name), "Mapped object 3");
}

// These are names that a split into template and number could damage: 08 taken as the number 8
// would lose its zero, and a template shared without regard to letter case would return "mapping"
// for "MAPPING". 4294967295 is the largest number that fits in 32 bits, and the 15-digit serial
// does not fit.
TEST_F(EdsCompilerTest, NamesReadBackAsWritten) {
  struct Case {
    const char* name;
  };
  // Leading zeros, letter case differing from an earlier name, digit runs beyond 32 bits.
  const Case kCases[] = {{"Digital input 08"}, {"TPDO 1 MAPPING"}, {"Value 00"},
                         {"Serial 123456789012345"}, {"0x1A mask"}, {"Index 4294967295"}};
  // Object 0x2000 has the lowest index and the lower-case spelling, which gives "TPDO 1 MAPPING"
  // an earlier name to be confused with.
  std::string sections = Var("2000", "TPDO 1 mapping", "0x0007", "rw", "");
  std::vector<const char*> optional = {"0x2000"};
  static const char* const kIndexes[] = {"0x2001", "0x2002", "0x2003", "0x2004", "0x2005", "0x2006"};
  static const char* const kSections[] = {"2001", "2002", "2003", "2004", "2005", "2006"};
  for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i) {
    sections += Var(kSections[i], kCases[i].name, "0x0007", "rw", "");
    optional.push_back(kIndexes[i]);
  }
  EdsFilePtr eds = Compile(Eds(optional, sections));
  ASSERT_NE(eds, nullptr);
  for (size_t i = 0; i < sizeof(kCases) / sizeof(kCases[0]); ++i) {
    SCOPED_TRACE(kCases[i].name);
    EdsObjectInfo info;
    char16_t name[kPackedNameCapacity];
    // The indexes follow the order of the cases, so case i is looked up at 0x2001 + i.
    ASSERT_TRUE(eds->GetObjectInfo(&info, 1, 0x2001 + uint32_t(i), -1, false, name));
    EXPECT_EQ(Narrow(name), std::string(kCases[i].name).substr(0, kPackedNameCapacity - 1));
  }
}

// PDOMapping=1 alone does not make an object mappable: its type must also have at least as many
// bits as the granularity. With 16, the UNSIGNED8 object fails and the UNSIGNED16 object just
// passes, since equal is enough.
TEST_F(EdsCompilerTest, MappingBitNeedsTheGranularity) {
  std::string sections = Var("2001", "Small", "0x0005", "rw", "PDOMapping=1\n") +
                         Var("2002", "Large", "0x0006", "rw", "PDOMapping=1\n");
  struct Case {
    const char* granularity;
    bool smallMappable;
  };
  const Case kCases[] = {{"Granularity=8", true}, {"Granularity=16", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.granularity);
    EdsFilePtr eds = Compile(Replace(Eds({"0x2001", "0x2002"}, sections), "Granularity=8", c.granularity));
    ASSERT_NE(eds, nullptr);
    EXPECT_EQ(Record(*eds, 0x2001).IsMappable(), c.smallMappable);
    EXPECT_TRUE(Record(*eds, 0x2002).IsMappable());
  }
}

TEST_F(EdsCompilerTest, DocumentWithErrorsCompilesToNothing) {
  // The second ProductName key is what makes the document invalid.
  std::string text = Replace(Eds({}, ""), "ProductName=Fixture\n", "ProductName=Fixture\nProductName=Again\n");
  std::unique_ptr<EdsDocument> document = LoadText(text, ValidateEds);
  ASSERT_GT(document->myErrorCount, 0);
  DYX_SetLastError(0);
  EXPECT_EQ(EdsFile::CreateFromDocument(document.get()), nullptr);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(EDS_MSG_NOT_A_VALID_EDS_FILE));
  EdsFile empty;
  // Cleared again, so that the code left by the first refusal cannot satisfy the check of the
  // second one.
  DYX_SetLastError(0);
  EXPECT_FALSE(empty.Compile(document.get()));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(EDS_MSG_NOT_A_VALID_EDS_FILE));
}

TEST_F(EdsCompilerTest, UnprocessedSectionIsRefused) {
  std::unique_ptr<EdsDocument> document =
      LoadText(Eds({"0x2000"}, Var("2000", "Listed", "0x0007", "rw", "")), ValidateEds);
  ASSERT_EQ(document->myErrorCount, 0) << Listing(*document);
  // The mark is taken away after a load without errors, so only the compiler's own check is left
  // to refuse the document.
  document->FindSection("2000")->myProcessed = 0;
  DYX_SetLastError(0);
  EXPECT_EQ(EdsFile::CreateFromDocument(document.get()), nullptr);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(EDS_MSG_POSSIBLY_UNMAPPED_OBJECT));
}

TEST_F(EdsCompilerTest, DeclaredPdosGetGeneratedRecords) {
  std::unique_ptr<EdsDocument> document = LoadText(PdoEds(), ValidateEds);
  ASSERT_EQ(document->myErrorCount, 0) << Listing(*document);
  EdsFilePtr eds(EdsFile::CreateFromDocument(document.get()));
  ASSERT_NE(eds, nullptr);
  EXPECT_EQ(eds->myTxPdoNumbers.Count(), 6);
  struct Case {
    uint32_t index;
    uint32_t count;
  };
  // Communication: 1 + the CompactPDO bits; mapping: 64 / Granularity + 1.
  const Case kCases[] = {{0x1801, 3}, {0x1805, 3}, {0x1A01, 9}, {0x1A05, 9}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.index);
    PackedRecord record = Record(*eds, c.index);
    EXPECT_TRUE(record.IsGeneratedPdo());
    EXPECT_EQ(record.ObjectCode(), uint32_t(OBJECT_CODE_RECORD));
    EXPECT_EQ(record.AccessCode(), uint32_t(ACCESS_CODE_UNDEFINED));
    // With a granularity of 8 the mapping records get 64 / 8 + 1 = 9 entries; the communication
    // records get 1 + 2 = 3 for two set CompactPDO bits.
    EXPECT_EQ(record.myCount, c.count);
  }
  char16_t name[kPackedNameCapacity];
  EdsObjectInfo info;
  ASSERT_TRUE(eds->GetObjectInfo(&info, 1, 0x1A01, -1, false, name));
  EXPECT_EQ(Narrow(name), "Transmit PDO Mapping Parameter");
  // Sub-index 0 is counted here as well: 8 mapping entries and the entry that holds their number.
  EXPECT_EQ(info.mySubNumber, 9u);
  // The validation's COB-IDs for the left-out PDOs became supplied values (not valid, node-relative).
  ASSERT_GT(eds->mySuppliedValueCount, 0u);
  bool found = false;
  for (uint32_t i = 0; i < eds->mySuppliedValueCount; ++i) {
    EdsSuppliedValue value = eds->SuppliedValueAt(i);
    // Other left-out PDOs have supplied values in the same list, so the loop picks out one index
    // and the flag shows that it was met at all.
    if (value.myIndex != 0x1801) continue;
    found = true;
    EXPECT_EQ(value.mySubIndex, 1);
    EXPECT_EQ(value.myBitLength, 32);
    EXPECT_EQ(value.myMultiplier, 1);
    // Bit 31 marks the COB-ID as not valid, and 0x280 is the part without the node id. The
    // multiplier of 1 adds that later, so node 5 would get 0x80000285.
    EXPECT_EQ(DYX_ReadLe32(value.myBytes), 0x80000280u);
  }
  EXPECT_TRUE(found);
  EXPECT_TRUE(eds->ValidatePackedBlock());
}

TEST_F(EdsCompilerTest, BlockGrowsBeyondItsFirstSize) {
  std::unique_ptr<EdsDocument> document = LoadText(Eds({}, ""), ValidateEds);
  EdsFile eds;
  // The writer fills the block of the EdsFile directly, which lets the test add names without
  // compiling a document.
  PackedWriter writer(&eds, document.get());
  ASSERT_TRUE(writer.Start(1));
  // Many distinct names, far more than the first allocation.
  for (uint32_t i = 0; i < 2000; ++i) {
    char name[64];
    // The two letters run through 26 * 26 = 676 pairs: 27 gives "Name Bb entry 27", and 676 starts
    // again at "Aa". Most of the text therefore differs from name to name, which keeps the block
    // growing.
    DYX_Format(name, sizeof(name), "Name %c%c entry %u", 'A' + i % 26, 'a' + i / 26 % 26, i);
    uint32_t flags = 0;
    // The offset is taken before the name is written, because writing moves the position on. An
    // offset also stays right when the block grows, whereas a pointer into it could be left
    // behind.
    uint32_t at = writer.Position();
    ASSERT_TRUE(writer.PutName(name, -1, &flags));
    char16_t decoded[kPackedNameCapacity];
    // The block pointer and size are read afresh on each pass, since growing may have moved the
    // block.
    ASSERT_TRUE(PackedObject::DecodeName(decoded, eds.myDictionary, eds.myDictionarySize, at, 0, flags));
    ASSERT_EQ(Narrow(decoded), name);
  }
  EXPECT_GT(eds.myDictionarySize, 10000u);
  // A name longer than a name buffer reads back cut to 255 characters.
  std::string longName = std::string(300, 'x') + "\x01" + "7";
  uint32_t flags = 0;
  uint32_t at = writer.Position();
  ASSERT_TRUE(writer.PutName(longName.c_str(), -1, &flags));
  char16_t decoded[kPackedNameCapacity];
  ASSERT_TRUE(PackedObject::DecodeName(decoded, eds.myDictionary, eds.myDictionarySize, at, 0, flags));
  EXPECT_EQ(Narrow(decoded), std::string(255, 'x'));
}

TEST_F(EdsCompilerTest, AddObjectIndexKeepsTheListAscendingAndUnique) {
  DYX_GrowingArray<uint16_t, 256> list;
  // Adding an index that is already listed counts as success and leaves the list as it was; here
  // 0x2000 and 0x1000 come twice.
  for (uint32_t index : {0x2000u, 0x1000u, 0x1018u, 0x2000u, 0x6000u, 0x1000u}) ASSERT_TRUE(AddObjectIndex(&list, index));
  EXPECT_EQ(std::vector<uint16_t>(list.begin(), list.end()), (std::vector<uint16_t>{0x1000, 0x1018, 0x2000, 0x6000}));
}

// --- The sample descriptions ---

struct SampleCheck {
  // Counts the sections that were compared to the end, so that a sample in which nothing was
  // compared cannot pass unnoticed.
  int compared = 0;
};

// The number of a key for node 5 as the value bytes of the data type, or false when the key
// is not a plain number.
bool ExpectedNumber(const EdsKey* key, uint32_t dataType, uint8_t* bytes) {
  // A null key is allowed and gives false, so callers can pass the result of FindKey without a
  // check.
  if (!key || !(key->IsNumber() || key->myValueType == EDS_VALUE_FLOAT)) return false;
  uint32_t d = GetDataTypeByteSize(dataType);
  uint64_t value = uint64_t(key->myValue);
  const DataTypeInfo* row = DataTypeInfo::Find(dataType);
  // Only integer kinds take the node id: $NODEID+0x180 becomes 0x180 + 1 * 5 = 0x185. Adding to
  // the bit pattern of a real would change it into another number. The product is formed signed,
  // so a negative multiplier wraps correctly in the unsigned sum.
  if (row && row->myKind <= VALUE_KIND_SIGNED) value += uint64_t(int64_t(key->myMultiplier) * 5);
  // All eight bytes are cleared whatever the type, so the caller's buffer must hold eight.
  std::memset(bytes, 0, 8);
  WriteValueBits(bytes, d * 8, value);
  return true;
}

// One object or sub-object section against its lookup.
void CompareSection(const EdsFile& eds, EdsDocument& document, EdsSection* section, uint32_t index, int32_t sub,
                    SampleCheck* check) {
  SCOPED_TRACE(section->myName);
  EdsObjectInfo info;
  char16_t name[kPackedNameCapacity];
  // The node id 5 must be the same as the one used in ExpectedNumber, or node-relative defaults
  // and limits would not agree.
  ASSERT_TRUE(eds.GetObjectInfo(&info, 5, index, sub, false, name));
  EdsKey* parameterName = section->FindKey("ParameterName");
  ASSERT_NE(parameterName, nullptr);
  EXPECT_EQ(Narrow(name), std::string(parameterName->myText).substr(0, kPackedNameCapacity - 1));
  EdsKey* dataType = section->FindKey("DataType");
  if (dataType && dataType->IsNumber()) {
    EXPECT_EQ(info.myDataType, uint32_t(dataType->myValue));
  }
  EdsKey* objectType = section->FindKey("ObjectType");
  // Object types from 6 up, except 7, have sub-objects and no value of their own: 0x9 is
  // structured, while 0x7 or a missing ObjectType is treated as a single value.
  bool structured = objectType && objectType->IsNumber() && objectType->myValue >= 6 && objectType->myValue != 7;
  if (!structured) {
    EXPECT_EQ(info.myAccessType, ParseAccessType(section));
    uint8_t expected[8];
    uint32_t type = info.myDataType;
    // Types without a fixed size, such as strings, are left out here because they have no number
    // to compare.
    if (GetDataTypeByteSize(type) > 0 && ExpectedNumber(section->FindKey("DefaultValue"), type, expected)) {
      ASSERT_NE(info.myDefaultValue, nullptr);
      EXPECT_EQ(std::memcmp(info.myDefaultValue, expected, GetDataTypeByteSize(type)), 0);
    }
    // The high limit of sub-index 0 is not compared. The object itself is passed as -1, so its own
    // limit still is. The buffer is filled again here, which is fine because the default has been
    // compared by then.
    if (GetDataTypeByteSize(type) > 0 && ExpectedNumber(section->FindKey("HighLimit"), type, expected) &&
        !(sub == 0)) {
      ASSERT_NE(info.myHighLimit, nullptr);
      EXPECT_EQ(std::memcmp(info.myHighLimit, expected, GetDataTypeByteSize(type)), 0);
    }
    EdsKey* mapping = section->FindKey("PDOMapping");
    bool mappable = mapping && mapping->IsNumber() && mapping->myValue != 0 &&
                    GetDataTypeBitSize(type) >= eds.myGranularity;
    EXPECT_EQ(info.myPdoMapping != 0, mappable);
  }
  // Reached only if no assertion above has ended the function, so a section that was given up
  // early is not counted.
  ++check->compared;
  (void)document;
}

void CompareObjects(const EdsFile& eds, EdsDocument& document, SampleCheck* check) {
  for (uint32_t i = 0; i < eds.ObjectCount(); ++i) {
    uint32_t index = eds.ObjectIndexAt(i);
    char sectionName[32];
    DYX_Format(sectionName, sizeof(sectionName), "%04X", index);
    EdsSection* section = document.FindSection(sectionName);
    if (!section) continue;  // a generated PDO record
    CompareSection(eds, document, section, index, -1, check);
    EdsKey* subNumber = section->FindKey("SubNumber");
    // Objects without a SubNumber, or with 0, have no sub-sections to look for.
    if (!subNumber || !subNumber->IsNumber() || subNumber->myValue == 0) continue;
    // Each possible number is tried instead of counting up to SubNumber, because the numbering may
    // have gaps: three sub-objects can be 0, 1 and 3.
    for (int32_t s = 0; s < 255; ++s) {
      // The sub-index is written in hexadecimal without leading zeros, so sub-index 10 of 0x1A01
      // is looked up as "1A01SubA".
      DYX_Format(sectionName, sizeof(sectionName), "%04XSub%X", index, uint32_t(s));
      EdsSection* sub = document.FindSection(sectionName);
      EdsObjectInfo info;
      if (sub && eds.GetObjectInfo(&info, 5, index, s, false, nullptr))
        CompareSection(eds, document, sub, index, s, check);
    }
  }
}

TEST_F(EdsCompilerTest, EveryAcceptedSampleCompilesAndAgreesWithItsText) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  const std::vector<std::string> files = SampleFiles();
  ASSERT_FALSE(files.empty()) << SampleFolder();
  int accepted = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::u16string path = Wide(file);
    std::unique_ptr<EdsDocument> document(EdsDocument::LoadFromFile(path.c_str(), nullptr, false, 0, ValidateEds));
    // A sample that fails to load or has errors is passed over, because this test is about
    // compiling the descriptions that the validation accepts.
    if (!document || document->myErrorCount > 0) continue;
    ++accepted;
    // The document stays owned by the test; it is needed again below, when the lookups are
    // compared with its sections.
    EdsFilePtr eds(EdsFile::CreateFromDocument(document.get()));
    ASSERT_NE(eds, nullptr) << "last error " << std::hex << DYX_GetLastError();
    EXPECT_TRUE(eds->ValidatePackedBlock());
    SampleCheck check;
    CompareObjects(*eds, *document, &check);
    EXPECT_GT(check.compared, 0);
    MappableObjectTable table;
    EXPECT_TRUE(eds->BuildMappableObjectTable(&table));
  }
  // Without this check a run in which each sample was rejected would pass with nothing compiled.
  EXPECT_GT(accepted, 0);
  std::printf("[          ] %d of %zu sample descriptions accepted\n", accepted, files.size());
}

}  // namespace
