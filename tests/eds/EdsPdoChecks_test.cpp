// The PDO checks of an EDS: counts, pairing, implicit PDOs, default COB-IDs and default
// mappings, each finding at its line with its code and severity, and the facts and
// generated defaults recorded for the compiler; from small descriptions run through the
// whole validation.
#include "eds/EdsPdoChecks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/DYX_Error.h"
#include "eds/EdsDocument.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsValidation.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

// A clean version-4.0 description with one RPDO mapping 0x6000 (UNSIGNED8, rww) and one
// TPDO mapping 0x6001 (UNSIGNED8, ro); both mappings are dynamic (Granularity 8, sub 0 rw).
std::string Head() {
  return FileInfoSection("PDO fixture") + DeviceInfoSection(1, 1, false) +
         "[DummyUsage]\n"
         "Dummy0005=1\n"
         "\n" +
         MandatoryObjectList() +
         "[OptionalObjects]\n"
         "SupportedObjects=6\n"
         "1=0x1400\n"
         "2=0x1600\n"
         "3=0x1800\n"
         "4=0x1A00\n"
         "5=0x6000\n"
         "6=0x6001\n"
         "\n" +
         DeviceTypeAndErrorRegister() + IdentityObject(2, "");
}

// A PDO communication object n of base 1400 or 1800 with its COB-ID default.
#define PDO_COMMUNICATION(index, cobId)                                                                   \
  "[" index "]\nParameterName=Communication\nObjectType=0x9\nSubNumber=3\n\n"                              \
  "[" index "sub0]\nParameterName=Entries\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=2\n\n" \
  "[" index "sub1]\nParameterName=COB-ID\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=" cobId "\n\n" \
  "[" index "sub2]\nParameterName=Type\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\nDefaultValue=255\n\n"

// A PDO mapping object with one entry.
#define PDO_MAPPING(index, entry)                                                                          \
  "[" index "]\nParameterName=Mapping\nObjectType=0x9\nSubNumber=2\n\n"                                    \
  "[" index "sub0]\nParameterName=Entries\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\nDefaultValue=1\n\n" \
  "[" index "sub1]\nParameterName=Entry\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=" entry "\n\n"

const char kPdos[] =
    PDO_COMMUNICATION("1400", "$NODEID+0x200")
    PDO_MAPPING("1600", "0x60000008")
    PDO_COMMUNICATION("1800", "$NODEID+0x180")
    PDO_MAPPING("1A00", "0x60010008")
    "[6000]\nParameterName=Output\nObjectType=0x7\nDataType=0x0005\nAccessType=rww\nPDOMapping=1\n\n"
    "[6001]\nParameterName=Input\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nPDOMapping=1\n";

std::string BaseText() { return Head() + kPdos; }

// Objects added to the end of [OptionalObjects].
const Edit kListRpdo1401[] = {{"SupportedObjects=6", "SupportedObjects=7"}, {"6=0x6001\n", "6=0x6001\n7=0x1401\n"}};
const Edit kListTpdo1801[] = {{"SupportedObjects=6", "SupportedObjects=8"},
                              {"6=0x6001\n", "6=0x6001\n7=0x1801\n8=0x1A01\n"}};
const Edit kList1004[] = {{"SupportedObjects=6", "SupportedObjects=7"}, {"6=0x6001\n", "6=0x6001\n7=0x1004\n"}};
// Object 0x1004 with RPDO and TPDO counts 1 and 2, and one synchronous TPDO too many.
const Edit kObject1004 = {
    "", "\n[1004]\nParameterName=Number of PDOs\nObjectType=0x9\nSubNumber=3\n\n"
        "[1004sub0]\nParameterName=All\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\nDefaultValue=0x00010002\n\n"
        "[1004sub1]\nParameterName=Synchronous\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
        "DefaultValue=0x00000003\n\n"
        "[1004sub2]\nParameterName=Asynchronous\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
        "DefaultValue=0x00000000\n"};
const Edit kRpdo1401 = {"", "\n" PDO_COMMUNICATION("1401", "$NODEID+0x300")};

}  // namespace

class EdsPdoChecksTest : public EdsValidationFixture {
 protected:
  // The generated default of (index, sub-index), or null.
  const EdsGeneratedValue* GeneratedDefault(uint32_t index, uint32_t subIndex) const {
    for (const EdsGeneratedValue* value : myDocument->myGeneratedDefaults)
      if (value->myIndex == index && value->mySubIndex == subIndex) return value;
    return nullptr;
  }
};

TEST_F(EdsPdoChecksTest, CleanDescriptionRecordsPdosAndDisabledCobIds) {
  ASSERT_TRUE(Validate(BaseText()));
  EXPECT_EQ(myDocument->myMessages.Count(), 0) << Listing();
  EXPECT_EQ(myDocument->myNrOfRxPdo, 1u);
  EXPECT_EQ(myDocument->myNrOfTxPdo, 1u);
  ASSERT_EQ(myDocument->myRxPdoObjects.Count(), 1);
  EXPECT_EQ(myDocument->myRxPdoObjects[0], 0x1400u);
  ASSERT_EQ(myDocument->myTxPdoObjects.Count(), 1);
  EXPECT_EQ(myDocument->myTxPdoObjects[0], 0x1800u);
  EXPECT_EQ(myDocument->myImplicitPdoCount, 0u);
  // The COB-IDs are stored as not valid, still relative to the node id.
  struct Case {
    uint32_t index;
    const char* text;
  };
  const Case cases[] = {{0x1400, "0x80000200"}, {0x1800, "0x80000180"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    const EdsGeneratedValue* value = GeneratedDefault(c.index, 1);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value->myText, c.text);
    EXPECT_EQ(value->myExtra, 1u);
  }
  EXPECT_EQ(myDocument->myGeneratedDefaults.Count(), 2);
}

TEST_F(EdsPdoChecksTest, CountsComeFromObject1004WithoutKeys) {
  const Edit edits[] = {kList1004[0], kList1004[1], kObject1004, {"NrOfRXPDO=1\nNrOfTXPDO=1\n", ""}};
  Validate(Apply(BaseText(), edits, 4));
  EXPECT_EQ(myDocument->myNrOfRxPdo, 1u);
  EXPECT_EQ(myDocument->myNrOfTxPdo, 2u);
}

TEST_F(EdsPdoChecksTest, CompactPdoMakesAMissingMappingObjectImplicit) {
  const Edit edits[] = {kListRpdo1401[0], kListRpdo1401[1], {"NrOfRXPDO=1", "NrOfRXPDO=2\nCompactPDO=3"},
                        kRpdo1401};
  ASSERT_TRUE(Validate(Apply(BaseText(), edits, 4)));
  EXPECT_EQ(CountCode(EDS_MSG_PDO_DEFINITIONS_DOESNT_MATCH), 0) << Listing();
  EXPECT_EQ(CountCode(EDS_MSG_MISSING_PDO_MAPPING_OBJECT), 0) << Listing();
  EXPECT_EQ(myDocument->myImplicitPdoCount, 1u);
  EXPECT_EQ(myDocument->myRxPdoObjects.Count(), 2);
}

TEST_F(EdsPdoChecksTest, CompactPdoFillsMissingCommunicationObjects) {
  // Two RPDOs, neither communication object described: both are implicit, and the first
  // four PDOs get their predefined COB-IDs as not valid.
  const Edit edits[] = {{"NrOfRXPDO=1", "NrOfRXPDO=2\nCompactPDO=3"},
                        {"1=0x1400\n2=0x1600\n", "1=0x1600\n2=0x1601\n"},
                        {PDO_COMMUNICATION("1400", "$NODEID+0x200"), ""},
                        {"", "\n" PDO_MAPPING("1601", "0x60000008")}};
  ASSERT_TRUE(Validate(Apply(BaseText(), edits, 4)));
  EXPECT_EQ(myDocument->myImplicitPdoCount, 2u) << Listing();
  ASSERT_EQ(myDocument->myRxPdoObjects.Count(), 2);
  const EdsGeneratedValue* value = GeneratedDefault(0x1401, 1);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value->myText, "0x80000300");
  EXPECT_EQ(value->myExtra, 1u);
}

TEST_F(EdsPdoChecksTest, BrokenDynamicMappingIsCleared) {
  const Edit edits[] = {{"DefaultValue=0x60000008", "DefaultValue=0x20000008"}};
  ASSERT_TRUE(Validate(Apply(BaseText(), edits, 1)));
  const EdsGeneratedValue* value = GeneratedDefault(0x1600, 0);
  ASSERT_NE(value, nullptr) << Listing();
  EXPECT_STREQ(value->myText, "0");
  EXPECT_EQ(value->myExtra, 0u);
  EXPECT_EQ(myDocument->myErrorCount, 0) << Listing();
}

// The RPDO mapping with sub 0 ro: a static mapping.
const Edit kStaticRpdoMapping = {"[1600sub0]\nParameterName=Entries\nObjectType=0x7\nDataType=0x0005\nAccessType=rw",
                                 "[1600sub0]\nParameterName=Entries\nObjectType=0x7\nDataType=0x0005\nAccessType=ro"};
const Edit kStaticRpdoEntry = {"[1600sub1]\nParameterName=Entry\nObjectType=0x7\nDataType=0x0007\nAccessType=rw",
                               "[1600sub1]\nParameterName=Entry\nObjectType=0x7\nDataType=0x0007\nAccessType=ro"};

const FindingCase kCountCases[] = {
    {"dummy type smaller than Granularity", {{"Granularity=8", "Granularity=16"}}, "Dummy0005=1",
     EDS_MSG_OBJECT_TOO_SMALL_TO_PDO_MAP, EDS_SEVERITY_WARNING, nullptr},
    {"NrOfTXPDO differs from 0x1004", {kList1004[0], kList1004[1], kObject1004}, "NrOfTXPDO=1", EDS_MSG_NUM_PDOS_INCORRECT,
     EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_NUM_PDOS_DOESNT_MATCH_1004"},
    {"more synchronous PDOs than PDOs", {kList1004[0], kList1004[1], kObject1004}, "DefaultValue=0x00000003",
     EDS_MSG_NUM_PDOS_INCORRECT, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_MORE_SYNC_ASYNC_PDOS_THAN_TOTAL_NUM_PDOS LOC_ERROR_EDS_PDO_SYNC LOC_ERROR_EDS_TXPDOS"},
    {"no PDO count at all", {{"NrOfRXPDO=1\n", ""}}, "[DeviceInfo]", EDS_MSG_NUM_PDOS_NOT_SPECIFIED,
     EDS_SEVERITY_WARNING, "NrOfRXPDO"},
    {"communication object without mapping object",
     {kListRpdo1401[0], kListRpdo1401[1], {"NrOfRXPDO=1", "NrOfRXPDO=2"}, kRpdo1401},
     "[1401]", EDS_MSG_PDO_DEFINITIONS_DOESNT_MATCH, EDS_SEVERITY_ERROR, "1601"},
    {"mapping object missing for the count",
     {kListRpdo1401[0], kListRpdo1401[1], {"NrOfRXPDO=1", "NrOfRXPDO=2"}, kRpdo1401},
     "NrOfRXPDO=2", EDS_MSG_MISSING_PDO_MAPPING_OBJECT, EDS_SEVERITY_ERROR, "[1601]"},
    {"implicit PDO without Granularity",
     {kListRpdo1401[0], kListRpdo1401[1], {"NrOfRXPDO=1", "NrOfRXPDO=2\nCompactPDO=3"},
      {"Granularity=8", "Granularity=0"}, kRpdo1401},
     "Granularity=0", EDS_MSG_IMPLICIT_PDOS_NOT_SUPPORTED_FOR_STATIC_MAPPING, EDS_SEVERITY_ERROR, nullptr},
    {"PDO objects beyond the count", {{"NrOfRXPDO=1", "NrOfRXPDO=0"}}, "[1600]\n",
     EDS_MSG_TOO_MANY_PDO_MAPPING_OBJECTS, EDS_SEVERITY_WARNING, nullptr},
    {"CompactPDO without sub 2", {{"NrOfRXPDO=1", "NrOfRXPDO=1\nCompactPDO=1"}}, "CompactPDO=1",
     EDS_MSG_IMPLICIT_PDOS_MUST_HAVE_SUB_1_AND_2, EDS_SEVERITY_WARNING, nullptr},
    {"CompactPDO without sub 2 and an implicit PDO",
     {kListRpdo1401[0], kListRpdo1401[1], {"NrOfRXPDO=1", "NrOfRXPDO=2\nCompactPDO=1"}, kRpdo1401},
     "CompactPDO=1", EDS_MSG_IMPLICIT_PDOS_MUST_HAVE_SUB_1_AND_2, EDS_SEVERITY_ERROR, nullptr},
};

const FindingCase kCobIdCases[] = {
    {"COB-ID not node-relative", {{"DefaultValue=$NODEID+0x180", "DefaultValue=0x181"}}, "DefaultValue=0x181",
     EDS_MSG_COBID_NOT_NODE_RELATIVE, EDS_SEVERITY_WARNING, nullptr},
    {"COB-ID not a number", {{"DefaultValue=$NODEID+0x180", "DefaultValue=abc"}}, "DefaultValue=abc",
     EDS_MSG_COBID_NOT_NODE_RELATIVE, EDS_SEVERITY_WARNING, nullptr},
    {"COB-ID without default", {{"AccessType=rw\nDefaultValue=$NODEID+0x180\n", "AccessType=rw\n"}}, "[1800sub1]",
     EDS_MSG_COBID_NOT_NODE_RELATIVE, EDS_SEVERITY_WARNING, nullptr},
    {"COB-ID beyond 11 bits at node 127", {{"DefaultValue=$NODEID+0x180", "DefaultValue=$NODEID+0x790"}},
     "DefaultValue=$NODEID+0x790", EDS_MSG_CAN_FRAME_ID_OUT_OF_RANGE, EDS_SEVERITY_ERROR, nullptr},
    {"two TPDOs with one COB-ID",
     {kListTpdo1801[0], kListTpdo1801[1], {"NrOfTXPDO=1", "NrOfTXPDO=2"},
      {"", "\n" PDO_COMMUNICATION("1801", "$nodeid + 0x180") PDO_MAPPING("1A01", "0x60010008")}},
     "DefaultValue=$nodeid", EDS_MSG_CAN_FRAME_ID_COLLISION, EDS_SEVERITY_WARNING, "1800,01"},
};

const FindingCase kMappingCases[] = {
    {"mapping object without sub 0", {{"[1600sub0]", "[1600subA]"}}, "[1600]\n", EDS_MSG_SUB_OBJECT0_INCORRECT,
     EDS_SEVERITY_ERROR, "LOC_ERROR_EDS_PDO_MUST_HAVE_SUB0"},
    {"dynamic mapping that cannot be cleared",
     {{"AccessType=rw\nDefaultValue=1\n", "AccessType=rw\nDefaultValue=1\nLowLimit=1\n"}}, "LowLimit=1",
     EDS_MSG_SUB_OBJECT0_INCORRECT, EDS_SEVERITY_ERROR, "LOC_ERROR_EDS_PDOS_MUST_ALLOW_CLEARING_ALL_SUBOBJECTS"},
    {"static mapping with fewer entries in use",
     {kStaticRpdoMapping, kStaticRpdoEntry,
      {"Entries\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=1",
       "Entries\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=0x0"}},
     "DefaultValue=0x0\n", EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT, EDS_SEVERITY_WARNING,
     "LOC_ERROR_EDS_PREDEF_PDO_MAPPING_MISSING_SUBOBJS"},
    {"bad static mapping", {kStaticRpdoMapping, kStaticRpdoEntry, {"0x60000008", "0x60000010"}}, "[1600]\n",
     EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT, EDS_SEVERITY_ERROR, nullptr},
    {"bad dynamic mapping", {{"0x60000008", "0x60000010"}}, "[1600]\n", EDS_MSG_BAD_PDO_MAPPING_DISABLED,
     EDS_SEVERITY_INFORMATION, nullptr},
    {"entry without default", {{"AccessType=rw\nDefaultValue=0x60000008\n", "AccessType=rw\n"}}, "[1600sub1]",
     EDS_MSG_REQUIRED_ENTRY_MISSING, EDS_SEVERITY_WARNING, "DefaultValue"},
    {"entry not a number", {{"0x60000008", "xyz"}}, "DefaultValue=xyz", EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT,
     EDS_SEVERITY_WARNING, nullptr},
    {"mapped object does not exist", {{"0x60000008", "0x20000008"}}, "DefaultValue=0x20000008",
     EDS_MSG_MISSING_PDO_MAPPING_OBJECT, EDS_SEVERITY_WARNING, "[2000,00]"},
    {"mapped object not listed",
     {{"0x60000008", "0x61000008"}, {"", "\n[6100]\nParameterName=Unlisted\nObjectType=0x7\nDataType=0x0005\n"
                                         "AccessType=rww\nPDOMapping=1\n"}},
     "DefaultValue=0x61000008", EDS_MSG_POSSIBLY_UNMAPPED_OBJECT, EDS_SEVERITY_ERROR, "[6100,00]"},
    {"entry length differs from the object's", {{"0x60000008", "0x60000010"}}, "DefaultValue=0x60000010",
     EDS_MSG_SIZE_MISMATCH, EDS_SEVERITY_WARNING, "0x8"},
    {"mapped object not mappable",
     {{"AccessType=rww\nPDOMapping=1", "AccessType=rww\nPDOMapping=0"}}, "DefaultValue=0x60000008",
     EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT, EDS_SEVERITY_WARNING,
     "LOC_ERROR_EDS_DEFAULT_MAPPED_OBJECT_NOT_VALID_FOR_PDOMAPPING"},
    {"read-only object in an RPDO", {{"0x60000008", "0x60010008"}}, "DefaultValue=0x60010008\n\n[1800]",
     EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_INVALID_MAPPING_DIRECTION ro"},
    {"dummy entry with a sub-index", {{"0x60000008", "0x00050108"}}, "DefaultValue=0x00050108",
     EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT, EDS_SEVERITY_WARNING,
     "LOC_ERROR_EDS_INVALID_SUBINDEX_FOR_DUMMY_OBJECT"},
    {"dummy entry of the wrong length", {{"0x60000008", "0x00050010"}}, "DefaultValue=0x00050010",
     EDS_MSG_SIZE_MISMATCH, EDS_SEVERITY_WARNING, "0x8"},
    {"dummy type not in DummyUsage", {{"0x60000008", "0x00060010"}}, "DefaultValue=0x00060010",
     EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT, EDS_SEVERITY_WARNING,
     "LOC_ERROR_EDS_DATATYPE_NOT_ALLOWED_FOR_DUMMYMAPPING 0x6"},
    {"dummy entry in a TPDO", {{"0x60010008", "0x00050008"}}, "DefaultValue=0x00050008",
     EDS_MSG_PREDEFINED_PDO_MAPPING_INCORRECT, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_TRANSMIT_OBJECTS_CANT_BE_DUMMYMAPPED"},
    {"entry below Granularity", {{"Granularity=8", "Granularity=16"}}, "DefaultValue=0x60000008",
     EDS_MSG_OBJECT_TOO_SMALL_TO_PDO_MAP, EDS_SEVERITY_WARNING, nullptr},
    {"entry of no length", {{"0x60000008", "0x60000000"}}, "DefaultValue=0x60000000",
     EDS_MSG_VARIABLE_LENGTH_OBJECTS_CANT_BE_PDO_MAPPED, EDS_SEVERITY_WARNING, nullptr},
    {"entry access differs from sub 0's", {kStaticRpdoEntry}, "AccessType=ro\nDefaultValue=0x60000008",
     EDS_MSG_SUBOBJECT_INCOMPATIBLE_ACCESS, EDS_SEVERITY_ERROR, "rw"},
    {"more than 64 bits mapped",
     {{"Dummy0005=1", "Dummy0005=1\nDummy0007=1"},
      {"SubNumber=2\n\n[1600sub0]", "SubNumber=4\n\n[1600sub0]"},
      {"AccessType=rw\nDefaultValue=1\n\n[1600sub1]", "AccessType=rw\nDefaultValue=3\n\n[1600sub1]"},
      {"DefaultValue=0x60000008\n",
       "DefaultValue=0x00070020\n\n[1600sub2]\nParameterName=Entry 2\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
       "DefaultValue=0x00070020\n\n[1600sub3]\nParameterName=Entry 3\nObjectType=0x7\nDataType=0x0007\n"
       "AccessType=rw\nDefaultValue=0x00070020\n"}},
     "[1600]\n", EDS_MSG_TOO_MUCH_DATA_MAPPED, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_BITS_MAPPED 96"},
};

// Findings that are no errors: the validation passes.
class EdsPdoFindingTest : public EdsPdoChecksTest {};

TEST_F(EdsPdoFindingTest, CountAndPairingFindings) {
  CheckFindings(BaseText(), kCountCases, std::size(kCountCases), true);
}
TEST_F(EdsPdoFindingTest, CobIdFindings) {
  CheckFindings(BaseText(), kCobIdCases, std::size(kCobIdCases), true);
}
TEST_F(EdsPdoFindingTest, MappingFindings) {
  CheckFindings(BaseText(), kMappingCases, std::size(kMappingCases), true);
}

TEST_F(EdsPdoChecksTest, EntriesOfACompactObjectMapUpToCompactSubObj) {
  // A compact object has no sub-object sections; its sub-indexes 1 to CompactSubObj exist.
  const Edit edits[] = {{"SupportedObjects=6", "SupportedObjects=7"},
                        {"6=0x6001\n", "6=0x6001\n7=0x6002\n"},
                        {"0x60000008", "0x60020208"},
                        {"", "\n[6002]\nParameterName=Outputs\nObjectType=0x8\nCompactSubObj=2\nDataType=0x0005\n"
                             "AccessType=rww\nPDOMapping=1\n"}};
  ASSERT_TRUE(Validate(Apply(BaseText(), edits, 4)));
  EXPECT_EQ(myDocument->myMessages.Count(), 0) << Listing();
}

TEST_F(EdsPdoChecksTest, MappingEntriesAgreeWithSubZeroOnBeingWritable) {
  // Sub 0 of the RPDO mapping is rw: an entry that can be written too agrees with it, rwr and
  // rww being read-write; a read-only entry does not.
  struct Case {
    const char* access;
    bool agrees;
  };
  const Case kCases[] = {{"rw", true}, {"rwr", true}, {"rww", true}, {"wo", true}, {"ro", false}, {"const", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.access);
    std::string entry = std::string(kStaticRpdoEntry.from, std::strlen(kStaticRpdoEntry.from) - 2) + c.access;
    const Edit edits[] = {{kStaticRpdoEntry.from, entry.c_str()}};
    Validate(Apply(BaseText(), edits, 1));
    EXPECT_EQ(CountCode(EDS_MSG_SUBOBJECT_INCOMPATIBLE_ACCESS), c.agrees ? 0 : 1) << Listing();
    EXPECT_EQ(myDocument->myErrorCount == 0, c.agrees) << Listing();
  }
}

TEST_F(EdsPdoChecksTest, ImplicitPdosStayInTheirObjectRange) {
  // 0x1004 may claim up to 65535 PDOs; only numbers 0 to 511 have objects (0x1400..0x15FF).
  const Edit edits[] = {kList1004[0], kList1004[1], kObject1004,
                        {"DefaultValue=0x00010002", "DefaultValue=0x02580001"},
                        {"NrOfRXPDO=1\nNrOfTXPDO=1\n", "CompactPDO=3\n"}};
  Validate(Apply(BaseText(), edits, 5));
  EXPECT_EQ(myDocument->myNrOfRxPdo, 600u);
  ASSERT_EQ(myDocument->myRxPdoObjects.Count(), 512);
  EXPECT_EQ(myDocument->myRxPdoObjects[511], 0x15FFu);
}
