// The checks of object sections: every finding of the object lists, of one object's keys,
// data type, limits, access and mapping, of sub-objects, compact names and module objects,
// each at its line with its code and severity, from small descriptions run through the
// whole validation.
#include "eds/EdsObjectChecks.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "core/DYX_Error.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsDocument.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsValidation.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

// A clean version-4.0 description: the three mandatory objects and one manufacturer
// object [2000], no PDOs.
std::string Head() {
  // Lists object 0x2000 but holds no [2000] section, so this text is not complete by itself: a
  // listed object without its section is a finding, as the "listed object without section" case
  // shows for 0x2001. BaseText supplies the section. The mandatory list holds 0x1000, 0x1001 and
  // 0x1018, and several cases search for those list lines word for word, so a change of their
  // wording or numbering breaks these edits.
  return FileInfoSection("Object fixture") + DeviceInfoSection(0, 0, false) + MandatoryObjectList() +
         "[ManufacturerObjects]\n"
         "SupportedObjects=1\n"
         "1=0x2000\n"
         "\n" +
         DeviceTypeAndErrorRegister() + IdentityObject(2, "PDOMapping=0\n");
}

// The object that most cases rewrite.
const char kObject2000[] =
    "[2000]\n"
    "ParameterName=Fixture value\n"
    "ObjectType=0x7\n"
    "DataType=0x0006\n"
    "AccessType=rw\n"
    "DefaultValue=1\n"
    "PDOMapping=0\n";

// An ARRAY of two UNSIGNED8 entries in place of [2000].
const char kArray2000[] =
    "[2000]\n"
    "ParameterName=Fixture array\n"
    "ObjectType=0x8\n"
    "SubNumber=3\n"
    "\n"
    "[2000sub0]\n"
    "ParameterName=Array count\n"
    "ObjectType=0x7\n"
    "DataType=0x0005\n"
    "AccessType=ro\n"
    "DefaultValue=2\n"
    "\n"
    "[2000sub1]\n"
    "ParameterName=First\n"
    "ObjectType=0x7\n"
    "DataType=0x0005\n"
    "AccessType=rw\n"
    "DefaultValue=11\n"
    "\n"
    "[2000sub2]\n"
    "ParameterName=Second\n"
    "ObjectType=0x7\n"
    "DataType=0x0005\n"
    "AccessType=rw\n"
    "DefaultValue=12\n";

// Puts [2000] last. Cases swap the object by searching for the whole of kObject2000, so it has to
// stay in the text exactly as the constant spells it. As the final section it can also be followed
// by further sections without splitting another one.
std::string BaseText() { return Head() + kObject2000; }

}  // namespace

// Adds nothing to the base fixture. It gives these tests a suite name of their own, since
// GoogleTest wants one fixture class per suite, and it is the base of EdsObjectFindingTest below.
class EdsObjectChecksTest : public EdsValidationFixture {};

// The baseline for the finding cases: if either starting text had a finding of its own, a case
// could no longer tell which finding its edit caused.
TEST_F(EdsObjectChecksTest, CleanDescriptionsPassWithoutFindings) {
  // Swaps the VAR for the ARRAY. In kArray2000 SubNumber=3 counts sub 0 as well, while sub 0's
  // DefaultValue=2 is the highest sub-index, so the two numbers agree although they differ by one.
  const Edit asArray[] = {{kObject2000, kArray2000}};
  const std::string texts[] = {BaseText(), Apply(BaseText(), asArray, 1)};
  for (const std::string& text : texts) {
    EXPECT_TRUE(Validate(text));
    // Counts messages of every severity, so a mere warning or information fails the test too,
    // which the result of the validation alone need not show.
    EXPECT_EQ(myDocument->myMessages.Count(), 0) << Listing();
  }
}

// Checks the converted form of the keys after a run that passes, where the other tests mostly look
// at messages.
TEST_F(EdsObjectChecksTest, ObjectKeysAreConvertedToTheirDataType) {
  // Turns the UNSIGNED16 object into an INTEGER16 with both limits. The values have to be in order
  // or the validation would fail before the keys are looked at: the default -2 lies above -5 and
  // below $NODEID+0x10, which is 17 even at node 1.
  const Edit edits[] = {{"DataType=0x0006\nAccessType=rw\nDefaultValue=1\n",
                         "DataType=0x0003\nAccessType=rw\nDefaultValue=0xFFFE\nLowLimit=-5\nHighLimit=$NODEID+0x10\n"}};
  ASSERT_TRUE(Validate(Apply(BaseText(), edits, 1)));
  EdsSection* section = myDocument->FindSection("2000");
  ASSERT_NE(section, nullptr);
  struct Case {
    const char* key;
    EdsValueType type;
    int64_t value;
    // How many times the node id goes into the value: 0 for a plain number, 1 for $NODEID. The
    // value then holds only the constant part, so $NODEID+0x10 is kept as value 0x10 with
    // multiplier 1 and not as a number for one particular node.
    int32_t multiplier;
  };
  // INTEGER16: a hexadecimal default is a 16-bit pattern (0xFFFE is -2).
  const Case cases[] = {{"DataType", EDS_VALUE_UNSIGNED, 3, 0},
                        {"DefaultValue", EDS_VALUE_SIGNED, -2, 0},
                        {"LowLimit", EDS_VALUE_SIGNED, -5, 0},
                        {"HighLimit", EDS_VALUE_SIGNED, 0x10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EdsKey* key = section->FindKey(c.key);
    // A missing key ends the whole test here, because the lines below read through the pointer.
    // The remaining cases are then not run.
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->myValueType, c.type);
    EXPECT_EQ(key->myValue, c.value);
    EXPECT_EQ(key->myMultiplier, c.multiplier);
  }
}

// [2000] rewritten with these keys after its ParameterName.
#define OBJECT_2000(keys) {kObject2000, "[2000]\nParameterName=Fixture value\n" keys}

// Each row gives a name, the edits to BaseText, a text that marks the expected line, the code, the
// severity and the argument, or nullptr where the row names none. Where an entry is added,
// SupportedObjects is raised with it, so that the count still matches the list. Most findings
// belong to the list line and not to the object's section: with 0x2000 listed twice the second
// entry, 2=0x2000, is blamed. The index below 0x1000 is blamed at its section [FFF], so there both
// the entry and the header are renamed.
const FindingCase kListCases[] = {
    {"manufacturer index in OptionalObjects", {{"[ManufacturerObjects]", "[OptionalObjects]"}}, "1=0x2000",
     EDS_MSG_OBJECT_SHOULD_BE_MANUFACTURER, EDS_SEVERITY_WARNING, "0x2000"},
    {"communication index in ManufacturerObjects",
     {{"SupportedObjects=1\n1=0x2000", "SupportedObjects=2\n1=0x2000\n2=0x1005"},
      {"", "\n[1005]\nParameterName=COB-ID SYNC\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
           "DefaultValue=0x80\nPDOMapping=0\n"}},
     "2=0x1005", EDS_MSG_OBJECT_SHOULD_BE_OPTIONAL, EDS_SEVERITY_WARNING, "0x1005"},
    {"listed object without section", {{"SupportedObjects=1\n1=0x2000", "SupportedObjects=2\n1=0x2000\n2=0x2001"}},
     "2=0x2001", EDS_MSG_REQUIRED_SECTION_MISSING, EDS_SEVERITY_ERROR, "[2001]"},
    {"object listed twice", {{"SupportedObjects=1\n1=0x2000", "SupportedObjects=2\n1=0x2000\n2=0x2000"}},
     "2=0x2000", EDS_MSG_DUPLICATED_OBJECT, EDS_SEVERITY_ERROR, "[2000]"},
    {"mandatory object outside MandatoryObjects",
     {{"SupportedObjects=3\n1=0x1000\n2=0x1001\n3=0x1018", "SupportedObjects=2\n1=0x1000\n2=0x1001"},
      {"SupportedObjects=1\n1=0x2000", "SupportedObjects=2\n1=0x2000\n2=0x1018"}},
     "2=0x1018", EDS_MSG_OBJECT_SHOULD_BE_MANDATORY_ACCORDING_TO_DB, EDS_SEVERITY_WARNING, nullptr},
    {"optional object in MandatoryObjects",
     {{"SupportedObjects=3\n1=0x1000\n2=0x1001\n3=0x1018", "SupportedObjects=4\n1=0x1000\n2=0x1001\n3=0x1018\n4=0x2000"},
      {"[ManufacturerObjects]\nSupportedObjects=1\n1=0x2000\n", ""}},
     "4=0x2000", EDS_MSG_OBJECT_IS_OPTIONAL_ACCORDING_TO_DB, EDS_SEVERITY_WARNING, nullptr},
    {"index below 0x1000", {{"1=0x2000", "1=0xFFF"}, {"[2000]", "[FFF]"}}, "[FFF]", EDS_MSG_INVALID_OBJECT_INDEX,
     EDS_SEVERITY_ERROR, nullptr},
};

// OBJECT_2000 keeps the header and ParameterName and joins the given keys by literal
// concatenation, so its argument has to be a string literal. A marker may run over a line break to
// single out one place; the finding is expected on the line where it begins. The case for node 127
// takes the largest node id, since that is where a value first passes an upper limit: 0x180 + 127
// is 0x1FF, one more than 0x1FE. At node 126 the same default would equal the limit.
const FindingCase kObjectCases[] = {
    {"0x1004 is obsolete in 4.0", {{"1=0x2000", "1=0x1004"}, {"[2000]", "[1004]"}}, "[1004]",
     EDS_MSG_SECTION_OBSOLETE, EDS_SEVERITY_WARNING, "1004"},
    {"Count outside a module", {OBJECT_2000("ObjectType=0x7\nDataType=0x0006\nAccessType=ro\nCount=1\n")}, "Count=1",
     EDS_MSG_KEYNAME_UNKNOWN, EDS_SEVERITY_WARNING, "Count"},
    {"ObjExtend outside a module", {OBJECT_2000("ObjectType=0x7\nDataType=0x0006\nAccessType=ro\nObjExtend=1\n")},
     "ObjExtend=1", EDS_MSG_KEYNAME_UNKNOWN, EDS_SEVERITY_WARNING, "ObjExtend"},
    {"SubNumber without ObjectType",
     {OBJECT_2000("SubNumber=1\n\n[2000sub0]\nParameterName=Count\nDataType=0x0005\nAccessType=ro\nDefaultValue=0\n")},
     "[2000]", EDS_MSG_INVALID_OBJECTTYPE, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_OBJTYPE_SHOULD_BE_SPECIFIED"},
    {"neither ObjectType nor DataType", {OBJECT_2000("AccessType=rw\n")}, "[2000]", EDS_MSG_INVALID_OBJECTTYPE,
     EDS_SEVERITY_ERROR, "LOC_ERROR_EDS_OBJ_OR_DATATYPE_SHOULD_BE_SPECIFIED"},
    {"unknown ObjectType", {OBJECT_2000("ObjectType=0x3\nDataType=0x0006\nAccessType=rw\n")}, "ObjectType=0x3",
     EDS_MSG_INVALID_VALUE, EDS_SEVERITY_ERROR, "0x3"},
    {"compact object with SubNumber",
     {OBJECT_2000("ObjectType=0x8\nCompactSubObj=2\nSubNumber=3\nDataType=0x0006\nAccessType=rw\n")}, "SubNumber=3",
     EDS_MSG_ENTRY_NOT_ALLOWED, EDS_SEVERITY_ERROR, "SubNumber"},
    {"compact RECORD", {OBJECT_2000("ObjectType=0x9\nCompactSubObj=2\nDataType=0x0006\nAccessType=rw\n")},
     "ObjectType=0x9\nCompactSubObj", EDS_MSG_COMPACTSUB_SHOULD_BE_ARRAY, EDS_SEVERITY_WARNING, nullptr},
    {"VAR without AccessType", {OBJECT_2000("ObjectType=0x7\nDataType=0x0006\n")}, "[2000]",
     EDS_MSG_REQUIRED_ENTRY_MISSING, EDS_SEVERITY_ERROR, "VAR AccessType"},
    {"compact object without AccessType", {OBJECT_2000("ObjectType=0x8\nCompactSubObj=2\nDataType=0x0006\n")},
     "[2000]", EDS_MSG_REQUIRED_ENTRY_MISSING, EDS_SEVERITY_ERROR, "CompactSub  ARRAY AccessType"},
    {"SubNumber on a VAR", {OBJECT_2000("ObjectType=0x7\nDataType=0x0006\nAccessType=rw\nSubNumber=0\n")},
     "SubNumber=0", EDS_MSG_ENTRY_NOT_ALLOWED, EDS_SEVERITY_WARNING, "SubNumber"},
    {"disabled data type", {OBJECT_2000("ObjectType=0x7\nDataType=0x0017\nAccessType=rw\n")}, "DataType=0x0017",
     EDS_MSG_DATATYPE_UNSUPPORTED, EDS_SEVERITY_ERROR, nullptr},
    {"DOMAIN of another data type", {OBJECT_2000("ObjectType=0x2\nDataType=0x0007\nAccessType=rw\n")},
     "ObjectType=0x2", EDS_MSG_DOMAIN_OBJECT_INCORRECT, EDS_SEVERITY_ERROR, nullptr},
    {"data type other than the prescribed one",
     {{"ParameterName=Error register\nObjectType=0x7\nDataType=0x0005",
       "ParameterName=Error register\nObjectType=0x7\nDataType=0x0006"}},
     "DataType=0x0006\nAccessType=ro", EDS_MSG_WRONG_DATATYPE, EDS_SEVERITY_ERROR, "0x5"},
    {"LowLimit above HighLimit",
     {OBJECT_2000("ObjectType=0x7\nDataType=0x0006\nAccessType=ro\nLowLimit=10\nHighLimit=5\n")}, "LowLimit=10",
     EDS_MSG_VALUE_TOO_LARGE, EDS_SEVERITY_ERROR, "LOC_ERROR_EDS_OBJECT_HIGHLIMIT_IS 2000 00 5"},
    {"default below LowLimit",
     {OBJECT_2000("ObjectType=0x7\nDataType=0x0006\nAccessType=ro\nLowLimit=10\nDefaultValue=5\n")},
     "DefaultValue=5", EDS_MSG_VALUE_TOO_SMALL, EDS_SEVERITY_ERROR, "LOC_ERROR_EDS_OBJECT_LOWLIMIT_IS 2000 00 10"},
    {"node-relative default above HighLimit at node 127",
     {OBJECT_2000("ObjectType=0x7\nDataType=0x0006\nAccessType=ro\nDefaultValue=$NODEID+0x180\nHighLimit=0x1FE\n")},
     "DefaultValue=$NODEID", EDS_MSG_VALUE_TOO_LARGE, EDS_SEVERITY_ERROR,
     "LOC_ERROR_EDS_OBJECT_HIGHLIMIT_IS 2000 00 0x1FE LOC_ERROR_EDS_NODEID_VALUE_CHECKED_FOR_NODE $NODEID+0x180 127 0x1FF"},
    // A limit is named as the file writes it, and one whose reading is the cause is blamed at
    // its own line: 0xFF of an INTEGER8 reads -1.
    {"INTEGER8 default above HighLimit=0xFF",
     {OBJECT_2000("ObjectType=0x7\nDataType=0x0002\nAccessType=rw\nDefaultValue=5\nHighLimit=0xFF ; all ones\n")},
     "HighLimit=0xFF", EDS_MSG_VALUE_TOO_SMALL, EDS_SEVERITY_ERROR,
     "LOC_ERROR_EDS_OBJECT_VALUE_READS_BELOW HighLimit=0xFF 2000 00 -1 DefaultValue=5"},
    {"default out of the data type's range",
     {OBJECT_2000("ObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=300\n")}, "DefaultValue=300",
     EDS_MSG_VALUE_TOO_LARGE, EDS_SEVERITY_ERROR, "255"},
    {"limit of a string", {OBJECT_2000("ObjectType=0x7\nDataType=0x0009\nAccessType=ro\nLowLimit=1\n")},
     "LowLimit=1", EDS_MSG_VALUE_IGNORED_FOR_DATATYPE, EDS_SEVERITY_WARNING, nullptr},
    {"default of a DOMAIN", {OBJECT_2000("ObjectType=0x2\nDataType=0x000F\nAccessType=rw\nDefaultValue=abc\n")},
     "DefaultValue=abc", EDS_MSG_VALUE_IGNORED_FOR_DATATYPE, EDS_SEVERITY_WARNING, nullptr},
    {"unknown access type", {OBJECT_2000("ObjectType=0x7\nDataType=0x0006\nAccessType=rx\n")}, "AccessType=rx",
     EDS_MSG_INVALID_VALUE, EDS_SEVERITY_ERROR, nullptr},
    {"mapped object below Granularity",
     {OBJECT_2000("ObjectType=0x7\nDataType=0x0001\nAccessType=ro\nPDOMapping=1\n")}, "PDOMapping=1",
     EDS_MSG_OBJECT_TOO_SMALL_TO_PDO_MAP, EDS_SEVERITY_WARNING, nullptr},
    {"mapped object of variable size",
     {OBJECT_2000("ObjectType=0x7\nDataType=0x0009\nAccessType=ro\nPDOMapping=1\n")}, "PDOMapping=1",
     EDS_MSG_VARIABLE_LENGTH_OBJECTS_CANT_BE_PDO_MAPPED, EDS_SEVERITY_WARNING, nullptr},
    {"mapped rw object", {OBJECT_2000("ObjectType=0x7\nDataType=0x0006\nAccessType=rw\nPDOMapping=1\n")},
     "AccessType=rw\nPDOMapping=1", EDS_MSG_UNCLEAR_PDO_MAPPING_DIRECTION, EDS_SEVERITY_INFORMATION, nullptr},
    {"compact name above CompactSubObj",
     {OBJECT_2000("ObjectType=0x8\nCompactSubObj=2\nDataType=0x0006\nAccessType=rw\n\n"
                  "[2000Name]\nNrOfEntries=2\n1=First\n3=Third\n")},
     "3=Third", EDS_MSG_VALUE_TOO_LARGE, EDS_SEVERITY_WARNING, "2"},
};

// Most rows first put in kArray2000 and then edit the result, so the order of the two edits
// matters: the second searches for text that only the array brings. Renaming sub1 to sub3 leaves
// subs 0, 2 and 3, and sub 0 decides the finding: with default 2 the missing section is an error
// at [2000], with default 3 it is a warning at the DefaultValue, and without a default the gap
// itself is an error. The row for sub-index 255 writes DataType=0x05 in short form to tell its
// line from the DataType=0x0005 lines.
const FindingCase kSubObjectCases[] = {
    {"entry default below its LowLimit",
     {{kObject2000, kArray2000}, {"AccessType=rw\nDefaultValue=11", "AccessType=rw\nDefaultValue=11\nLowLimit=0x10"}},
     "DefaultValue=11", EDS_MSG_VALUE_TOO_SMALL, EDS_SEVERITY_ERROR, "LOC_ERROR_EDS_OBJECT_LOWLIMIT_IS 2000 01 0x10"},
    {"sub 0 not a VAR", {{kObject2000, kArray2000}, {"count\nObjectType=0x7", "count\nObjectType=0x9"}},
     "ObjectType=0x9\nDataType=0x0005\nAccessType=ro\nDefaultValue=2", EDS_MSG_SUB_OBJECT0_INCORRECT, EDS_SEVERITY_ERROR, "LOC_ERROR_EDS_OBJECTTYPE_MUST_BE_VAR"},
    {"sub 0 without DataType", {{kObject2000, kArray2000}, {"count\nObjectType=0x7\nDataType=0x0005\n", "count\nObjectType=0x7\n"}},
     "[2000sub0]", EDS_MSG_SUB_OBJECT0_INCORRECT, EDS_SEVERITY_ERROR, "LOC_ERROR_EDS_SUB0_DATATYPE_DEFAULT"},
    {"sub 0 of another integer type",
     {{kObject2000, kArray2000}, {"count\nObjectType=0x7\nDataType=0x0005", "count\nObjectType=0x7\nDataType=0x0006"}},
     "DataType=0x0006", EDS_MSG_WRONG_DATATYPE, EDS_SEVERITY_WARNING, "0x5"},
    {"sub 0 of a real type",
     {{kObject2000, kArray2000}, {"count\nObjectType=0x7\nDataType=0x0005", "count\nObjectType=0x7\nDataType=0x0008"}},
     "DataType=0x0008", EDS_MSG_WRONG_DATATYPE, EDS_SEVERITY_ERROR, "0x5"},
    {"sub 0 without DefaultValue", {{kObject2000, kArray2000}, {"AccessType=ro\nDefaultValue=2\n", "AccessType=ro\n"}},
     "[2000sub0]", EDS_MSG_REQUIRED_ENTRY_MISSING, EDS_SEVERITY_WARNING, "DefaultValue"},
    {"sub 0 with an empty DefaultValue",
     {{kObject2000, kArray2000}, {"AccessType=ro\nDefaultValue=2\n", "AccessType=ro\nDefaultValue=\n"}}, "[2000sub0]",
     EDS_MSG_INVALID_VALUE, EDS_SEVERITY_WARNING, "DefaultValue"},
    {"sub 0 below SubNumber - 1", {{kObject2000, kArray2000}, {"DefaultValue=2", "DefaultValue=0x1"}}, "DefaultValue=0x1\n",
     EDS_MSG_VALUE_TOO_SMALL, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_SUB0_VALUE_TOO_SMALL"},
    {"array entries of two types", {{kObject2000, kArray2000}, {"Second\nObjectType=0x7\nDataType=0x0005",
                                                                 "Second\nObjectType=0x7\nDataType=0x0006"}},
     "DataType=0x0006", EDS_MSG_ALL_ARRAY_SUBOBJECTS_MUST_HAVE_SAME_DATATYPE, EDS_SEVERITY_WARNING, "0x5"},
    {"gap up to sub 0's highest sub-index", {{kObject2000, kArray2000}, {"[2000sub1]", "[2000sub3]"}}, "[2000]",
     EDS_MSG_REQUIRED_SECTION_MISSING, EDS_SEVERITY_ERROR, "[2000Sub1]"},
    {"gap within sub 0's highest sub-index",
     {{kObject2000, kArray2000}, {"[2000sub1]", "[2000sub3]"}, {"DefaultValue=2", "DefaultValue=3"}},
     "DefaultValue=3", EDS_MSG_SUB0_DOESNT_MATCH_LAST_SUBOBJECT_INDEX, EDS_SEVERITY_WARNING, nullptr},
    {"gap without a highest sub-index",
     {{kObject2000, kArray2000}, {"[2000sub1]", "[2000sub3]"}, {"AccessType=ro\nDefaultValue=2\n", "AccessType=ro\n"}},
     "[2000]", EDS_MSG_SUBOBJECTS_NO_GAPS_ALLOWED_UNLESS_SUB0_SPECIFIED, EDS_SEVERITY_ERROR, "2000Sub1"},
    {"sub 0's HighLimit differs",
     {{kObject2000, kArray2000}, {"AccessType=ro\nDefaultValue=2\n", "AccessType=rw\nDefaultValue=2\nHighLimit=5\n"}},
     "HighLimit=5", EDS_MSG_SUB0_DOESNT_MATCH_LAST_SUBOBJECT_INDEX, EDS_SEVERITY_WARNING, nullptr},
    {"fewer entries than sub 0's minimum",
     {{"1=0x2000", "1=0x1003"},
      {kObject2000, "[1003]\nParameterName=Errors\nObjectType=0x8\nSubNumber=2\n\n[1003sub0]\nParameterName=Count\n"
                    "ObjectType=0x7\nDataType=0x0005\nAccessType=rw\nDefaultValue=2\n\n[1003sub1]\n"
                    "ParameterName=Error\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\nDefaultValue=0\n"}},
     "DefaultValue=2", EDS_MSG_SUB0_DOESNT_MATCH_LAST_SUBOBJECT_INDEX, EDS_SEVERITY_ERROR, nullptr},
    {"sub-object above the highest one",
     {{kObject2000, kArray2000},
      {"", "\n[2000sub3]\nParameterName=Third\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\nDefaultValue=13\n"}},
     "[2000sub3]", EDS_MSG_REDUNDANT_SUBOBJECT, EDS_SEVERITY_WARNING, "2000sub3"},
    {"sub-index 255 is UNSIGNED32",
     {{kObject2000, kArray2000},
      {"", "\n[2000subFF]\nParameterName=Structure\nObjectType=0x7\nDataType=0x05\nAccessType=ro\nDefaultValue=0\n"}},
     "DataType=0x05\n", EDS_MSG_WRONG_DATATYPE, EDS_SEVERITY_ERROR, "0x7"},
    {"structured sub-object", {{kObject2000, kArray2000}, {"First\nObjectType=0x7", "First\nObjectType=0x8\nSubNumber=1"}},
     "SubNumber=1\n", EDS_MSG_SUBOBJECT_NOT_ALLOWED_TO_HAVE_SUBOBJECTS, EDS_SEVERITY_ERROR, nullptr},
};

// Shows that a module's object goes through the same ObjectType check as [2000] in kObjectCases.
// The sections form a chain: [SupportedModules] announces one module, [M1FixedObjects] lists
// 0x2100, and [M1Fixed2100] is that object. A break in the chain would leave the wrong
// ObjectType=0x3 unvisited.
const FindingCase kModuleCases[] = {
    {"module object checked",
     {{"", "\n[SupportedModules]\nNrOfEntries=1\n\n[M1ModuleInfo]\nProductName=Module\nProductVersion=1\n"
           "ProductRevision=1\nOrderCode=M1\n\n[M1FixedObjects]\nNrOfEntries=1\n1=0x2100\n\n[M1Fixed2100]\n"
           "ParameterName=Module value\nObjectType=0x3\nDataType=0x0005\nAccessType=ro\n"}},
     "ObjectType=0x3", EDS_MSG_INVALID_VALUE, EDS_SEVERITY_ERROR, nullptr},
};

// Findings that may be errors: the validation need not pass.
class EdsObjectFindingTest : public EdsObjectChecksTest {};

// The final false lets a case's validation fail, which rows with an error severity need. The
// table's size is passed beside it because an array handed over as a pointer loses its length.
TEST_F(EdsObjectFindingTest, ObjectListFindings) {
  CheckFindings(BaseText(), kListCases, std::size(kListCases), false);
}
TEST_F(EdsObjectFindingTest, ObjectFindings) {
  CheckFindings(BaseText(), kObjectCases, std::size(kObjectCases), false);
}
TEST_F(EdsObjectFindingTest, SubObjectFindings) {
  CheckFindings(BaseText(), kSubObjectCases, std::size(kSubObjectCases), false);
}
TEST_F(EdsObjectFindingTest, ModuleObjectFindings) {
  CheckFindings(BaseText(), kModuleCases, std::size(kModuleCases), false);
}

// The findings of limits and defaults out of order are at the line that puts them out of
// order, and only there: a signed limit written as a bit pattern with its sign bit set
// (0xFF of an INTEGER8 reads -1) at its own line, saying what it reads as, once however many
// values lie above it; a node-relative value compared with a plain one names the node id it
// was taken for.
TEST_F(EdsObjectChecksTest, LimitFindingsAreAtTheLineThatPutsThemOutOfOrder) {
  // Compares the full set of findings of the three codes instead of looking for one, so an
  // additional finding, a repeated one or one at the wrong line fails as well. Rows with an empty
  // list state that nothing may be reported.
  struct Finding {
    const char* marker;  // text on its line
    uint32_t code;
    const char* argument;
  };
  // The keys follow directly after ObjectType=0x7, so each text starts with its DataType and ends
  // with a line break.
  struct Case {
    const char* name;
    const char* keys;
    std::vector<Finding> findings;  // every finding of codes 43, 45 and 46
  };
  // In the first row LowLimit 0 and the default 1 both lie above -1, yet one finding is expected,
  // naming LowLimit. In the second LowLimit is -0x8000, below -1, so the default is named instead.
  // The signed row without findings reads 0x80, 0xFE and 0xFF as -128, -2 and -1, which is in
  // order. Lower bounds are tried at node 1, the smallest: $NODEID+0x180 gives 0x181, below a
  // limit of 0x182 but equal to 0x181. For REAL32, 0x7F800000 is infinity, 0x7F7FFFFF the largest
  // finite value and 0x41200000 is 10.
  const Case kCases[] = {
      {"INTEGER8 HighLimit=0xFF above LowLimit=0x00 and the default",
       "DataType=0x0002\nAccessType=rw\nDefaultValue=1\nLowLimit=0x00\nHighLimit=0xFF\n",
       {{"HighLimit=0xFF", EDS_MSG_VALUE_TOO_SMALL,
         "LOC_ERROR_EDS_OBJECT_VALUE_READS_BELOW HighLimit=0xFF 2000 00 -1 LowLimit=0x00"}}},
      {"INTEGER16 HighLimit=0xFFFF above the default only",
       "DataType=0x0003\nAccessType=rw\nDefaultValue=0x10\nLowLimit=-0x8000\nHighLimit=0xFFFF\n",
       {{"HighLimit=0xFFFF", EDS_MSG_VALUE_TOO_SMALL,
         "LOC_ERROR_EDS_OBJECT_VALUE_READS_BELOW HighLimit=0xFFFF 2000 00 -1 DefaultValue=0x10"}}},
      {"INTEGER8 default 0xFF below LowLimit 0",
       "DataType=0x0002\nAccessType=rw\nDefaultValue=0xFF\nLowLimit=0\nHighLimit=0x7F\n",
       {{"DefaultValue=0xFF", EDS_MSG_VALUE_TOO_SMALL,
         "LOC_ERROR_EDS_OBJECT_VALUE_READS_BELOW DefaultValue=0xFF 2000 00 -1 LowLimit=0"}}},
      {"INTEGER8 LowLimit=0xFF above HighLimit=-5",
       "DataType=0x0002\nAccessType=rw\nLowLimit=0xFF\nHighLimit=-5\n",
       {{"LowLimit=0xFF", EDS_MSG_VALUE_TOO_LARGE,
         "LOC_ERROR_EDS_OBJECT_VALUE_READS_ABOVE LowLimit=0xFF 2000 00 -1 HighLimit=-5"}}},
      {"INTEGER8 limits in order as they read",
       "DataType=0x0002\nAccessType=rw\nDefaultValue=0xFE\nLowLimit=0x80\nHighLimit=0xFF\n", {}},
      {"UNSIGNED8 HighLimit=0xFF is 255",
       "DataType=0x0005\nAccessType=rw\nDefaultValue=1\nLowLimit=0x00\nHighLimit=0xFF\n", {}},
      {"decimal limits out of order",
       "DataType=0x0002\nAccessType=rw\nDefaultValue=3\nLowLimit=10\nHighLimit=5\n",
       {{"LowLimit=10", EDS_MSG_VALUE_TOO_LARGE, "LOC_ERROR_EDS_OBJECT_HIGHLIMIT_IS 2000 00 5"},
        {"DefaultValue=3", EDS_MSG_VALUE_TOO_SMALL, "LOC_ERROR_EDS_OBJECT_LOWLIMIT_IS 2000 00 10"}}},
      {"node-relative HighLimit below LowLimit at node 1",
       "DataType=0x0007\nAccessType=rw\nLowLimit=0x20\nHighLimit=$NODEID+0x10\n",
       {{"LowLimit=0x20", EDS_MSG_VALUE_TOO_LARGE,
         "LOC_ERROR_EDS_OBJECT_HIGHLIMIT_IS 2000 00 $NODEID+0x10 "
         "LOC_ERROR_EDS_NODEID_VALUE_CHECKED_FOR_NODE $NODEID+0x10 1 0x11"}}},
      {"node-relative default below LowLimit at node 1",
       "DataType=0x0007\nAccessType=rw\nDefaultValue=$NODEID+0x180\nLowLimit=0x182\n",
       {{"DefaultValue=$NODEID", EDS_MSG_VALUE_TOO_SMALL,
         "LOC_ERROR_EDS_OBJECT_LOWLIMIT_IS 2000 00 0x182 "
         "LOC_ERROR_EDS_NODEID_VALUE_CHECKED_FOR_NODE $NODEID+0x180 1 0x181"}}},
      {"node-relative default at LowLimit for node 1",
       "DataType=0x0007\nAccessType=rw\nDefaultValue=$NODEID+0x180\nLowLimit=0x181\n", {}},
      // A default that is no number (NaN) is said once, as that, with limits or without: it is
      // neither too large nor too small.
      {"REAL32 NaN default between limits",
       "DataType=0x0008\nAccessType=rw\nDefaultValue=0x7FC00000\nLowLimit=-10\nHighLimit=10\n",
       {{"DefaultValue=0x7FC00000", EDS_MSG_INVALID_VALUE, "LOC_ERROR_EDS_DEFAULT_NOT_A_NUMBER 2000 00"}}},
      {"REAL64 NaN default above LowLimit only",
       "DataType=0x0011\nAccessType=rw\nDefaultValue=0x7FF8000000000000\nLowLimit=0\n",
       {{"DefaultValue=0x7FF8000000000000", EDS_MSG_INVALID_VALUE, "LOC_ERROR_EDS_DEFAULT_NOT_A_NUMBER 2000 00"}}},
      {"REAL32 NaN default below HighLimit only",
       "DataType=0x0008\nAccessType=rw\nDefaultValue=0xFFC00001\nHighLimit=10\n",
       {{"DefaultValue=0xFFC00001", EDS_MSG_INVALID_VALUE, "LOC_ERROR_EDS_DEFAULT_NOT_A_NUMBER 2000 00"}}},
      {"REAL32 NaN HighLimit",
       "DataType=0x0008\nAccessType=rw\nLowLimit=-10\nHighLimit=0x7FC00000\n",
       {{"LowLimit=-10", EDS_MSG_VALUE_TOO_LARGE, "LOC_ERROR_EDS_OBJECT_HIGHLIMIT_IS 2000 00 0x7FC00000"}}},
      // Without limits (or beyond the one given) a real default that is no finite number is a
      // finding still: typed, the same pattern is refused.
      {"REAL32 NaN default without limits", "DataType=0x0008\nAccessType=rw\nDefaultValue=0x7FC00000\n",
       {{"DefaultValue=0x7FC00000", EDS_MSG_INVALID_VALUE, "LOC_ERROR_EDS_DEFAULT_NOT_A_NUMBER 2000 00"}}},
      {"REAL64 NaN default without limits", "DataType=0x0011\nAccessType=rw\nDefaultValue=0xFFF8000000000001\n",
       {{"DefaultValue=0xFFF8000000000001", EDS_MSG_INVALID_VALUE, "LOC_ERROR_EDS_DEFAULT_NOT_A_NUMBER 2000 00"}}},
      {"REAL32 infinity default without limits", "DataType=0x0008\nAccessType=rw\nDefaultValue=0x7F800000\n",
       {{"DefaultValue=0x7F800000", EDS_MSG_VALUE_TOO_LARGE, "LOC_ERROR_EDS_MAX_VALUE_IS 3.4028235e+38"}}},
      {"REAL32 minus infinity default below HighLimit only",
       "DataType=0x0008\nAccessType=rw\nDefaultValue=0xFF800000\nHighLimit=10\n",
       {{"DefaultValue=0xFF800000", EDS_MSG_VALUE_TOO_SMALL, "LOC_ERROR_EDS_MIN_VALUE_IS -3.4028235e+38"}}},
      {"REAL64 infinity default above LowLimit only",
       "DataType=0x0011\nAccessType=rw\nDefaultValue=0x7FF0000000000000\nLowLimit=0\n",
       {{"DefaultValue=0x7FF0000000000000", EDS_MSG_VALUE_TOO_LARGE,
         "LOC_ERROR_EDS_MAX_VALUE_IS 1.7976931348623157e+308"}}},
      {"REAL32 finite default without limits", "DataType=0x0008\nAccessType=rw\nDefaultValue=0x7F7FFFFF\n", {}},
      {"REAL32 limits and default in order",
       "DataType=0x0008\nAccessType=rw\nDefaultValue=1.5\nLowLimit=-10\nHighLimit=0x41200000\n", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A named string, because the edit below keeps only a pointer to its characters and needs them
    // until Apply has run.
    std::string section = std::string("[2000]\nParameterName=Fixture value\nObjectType=0x7\n") + c.keys;
    const Edit edits[] = {{kObject2000, section.c_str()}};
    std::string text = Apply(BaseText(), edits, 1);
    // The result is not checked: some rows contain errors and others none, and the comparison of
    // messages below covers both.
    Validate(text);
    std::vector<std::string> found, expected;
    for (int32_t i = 0; i < myDocument->myMessages.Count(); ++i) {
      const EdsMessage& message = myDocument->myMessages[i];
      // Leaves out findings of other codes, for example on access or mapping, which this test
      // makes no statement about. The invalid-value code is let through because a NaN default is
      // reported with it.
      if (message.myCode != EDS_MSG_VALUE_TOO_LARGE && message.myCode != EDS_MSG_VALUE_TOO_SMALL &&
          message.myCode != EDS_MSG_INVALID_VALUE)
        continue;
      uint32_t line = 0, column = 0;
      // The message is asked for its line by its index in the list. The call fills in a column
      // too, which is not compared.
      myDocument->GetMessageLine(i, &line, &column);
      // Joins line, code and argument into one text, so that a plain string comparison covers all
      // three. The expected entries below have to be built in exactly the same form.
      found.push_back(std::to_string(line) + " " + std::to_string(message.myCode) + " " + ArgumentOf(&message));
    }
    for (const Finding& f : c.findings)
      expected.push_back(std::to_string(LineOf(text, f.marker)) + " " + std::to_string(f.code) + " " + f.argument);
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    // Equal vectors need the same length, so a finding reported twice shows up here even when its
    // text is right.
    EXPECT_EQ(found, expected) << Listing();
  }
}

TEST_F(EdsObjectChecksTest, CompactNamesBecomeGeneratedValues) {
  // The keys string runs on past the object and opens a second section, [2000Name]. Its two names
  // match CompactSubObj=2; a name numbered 3 would bring the finding of the last row of
  // kObjectCases.
  const Edit edits[] = {OBJECT_2000("ObjectType=0x8\nCompactSubObj=2\nDataType=0x0006\nAccessType=rw\n\n"
                                    "[2000Name]\nNrOfEntries=2\n1=First\n2=Second\n")};
  ASSERT_TRUE(Validate(Apply(BaseText(), edits, 1)));
  EXPECT_EQ(myDocument->myErrorCount, 0) << Listing();
  // Has to stop the test on a wrong count, since the lines below read elements 0 and 1.
  ASSERT_EQ(myDocument->myGeneratedNames.Count(), 2);
  EXPECT_EQ(myDocument->myGeneratedNames[0]->myIndex, 0x2000u);
  // The number before the equals sign becomes the sub-index: 1=First in [2000Name] is the name of
  // 0x2000 sub 1. Sub 0 gets no entry from this section.
  EXPECT_EQ(myDocument->myGeneratedNames[0]->mySubIndex, 1u);
  EXPECT_STREQ(myDocument->myGeneratedNames[0]->myText, "First");
  EXPECT_STREQ(myDocument->myGeneratedNames[1]->myText, "Second");
}

// The counterpart of the two rows in kObjectCases where Count and ObjExtend in [2000] are reported
// as unknown keys: in a module's sub-extension the same keys are accepted.
TEST_F(EdsObjectChecksTest, ModuleSubExtensionsAllowModuleKeys) {
  const Edit edits[] = {
      {"", "\n[SupportedModules]\nNrOfEntries=1\n\n[M1ModuleInfo]\nProductName=Module\nProductVersion=1\n"
           "ProductRevision=1\nOrderCode=M1\n\n[M1SubExtends]\nNrOfEntries=1\n1=0x2200\n\n[M1SubExt2200]\n"
           "ParameterName=Extension\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nCount=1\nObjExtend=1\n"}};
  ASSERT_TRUE(Validate(Apply(BaseText(), edits, 1)));
  EdsSection* section = myDocument->FindSection("M1SubExt2200");
  ASSERT_NE(section, nullptr);
  // Shows that the section was reached at all. Without this, a section that was skipped would also
  // give no unknown key, and the check below would pass for the wrong reason.
  EXPECT_TRUE(section->myProcessed);
  EXPECT_EQ(CountCode(EDS_MSG_KEYNAME_UNKNOWN), 0) << Listing();
}

TEST_F(EdsObjectChecksTest, MessagesKeepTheirPlaceWithHighBytesInTheText) {
  // 8-bit text in any code page: bytes from 0x80 up move no finding.
  const Edit edits[] = {{"ParameterName=Fixture value\nObjectType=0x7\n",
                         "ParameterName=Fixture \xE4\xF6\xFC\xFF value\nObjectType=0x3\n"}};
  std::string text = Apply(BaseText(), edits, 1);
  Validate(text);
  // Taken from the edited text, high bytes included, so the expected line refers to what was
  // validated.
  uint32_t line = LineOf(text, "ObjectType=0x3");
  EXPECT_NE(Find(EDS_MSG_INVALID_VALUE, line, EDS_SEVERITY_ERROR), nullptr) << Listing();
}

// A plain TEST, since the function takes just a code and needs no document. Category 0 covers the
// boolean and integer types tried here and 1 the two real types. Strings, DOMAIN and a reserved
// code fall under 2, and so do 0 and 28.
TEST(EdsObjectChecks, DataTypeCategories) {
  struct Case {
    uint32_t code;
    uint32_t category;
  };
  const Case cases[] = {{DATATYPE_BOOLEAN, 0}, {DATATYPE_UNSIGNED32, 0}, {DATATYPE_INTEGER64, 0},
                        {DATATYPE_REAL32, 1},  {DATATYPE_REAL64, 1},     {DATATYPE_VISIBLE_STRING, 2},
                        {DATATYPE_DOMAIN, 2},  {DATATYPE_RESERVED23, 2}, {0, 2},
                        {28, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(DataTypeCategory(c.code), c.category);
  }
}

TEST_F(EdsObjectChecksTest, AnUnreadableDataTypeIsReportedOnce) {
  // DataType above 601 fails its conversion; no further finding follows from a type the
  // reader could not read.
  const Edit edits[] = {OBJECT_2000("ObjectType=0x7\nDataType=0x0300\nAccessType=ro\nLowLimit=1\nDefaultValue=2\n")};
  std::string text = Apply(BaseText(), edits, 1);
  Validate(text);
  EXPECT_NE(Find(EDS_MSG_VALUE_TOO_LARGE, LineOf(text, "DataType=0x0300"), EDS_SEVERITY_ERROR), nullptr) << Listing();
  // Together with the check above this proves that the DataType finding is the single message, of
  // whatever severity.
  EXPECT_EQ(myDocument->myMessages.Count(), 1) << Listing();
}
