// The section and key rules of an EDS: every finding of the validation driver, the device
// section handlers and the identity check at its line, with its code and severity; the
// facts the validation stores for the compiler; counted lists and section lookups.
#include "eds/EdsValidation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "eds/CiaProfileDatabase.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsDocument.h"
#include "eds/EdsKeyValues.h"
#include "eds/EdsReferenceData.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

// A small, clean version-4.0 description: the three mandatory objects, no PDOs; it ends at
// its last key, without a blank line.
std::string BaseText() {
  // The edits in the tests below search for exact text of these pieces, such as LSS_Supported=0,
  // NrOfRXPDO=0 and DefaultValue=0x12. Changing an argument here, or a piece itself, breaks those
  // edits. The 4 gives 0x1018 the sub-indexes 0 to 3.
  std::string text = FileInfoSection("Validation fixture") + DeviceInfoSection(0, 0, false) + MandatoryObjectList() +
                     DeviceTypeAndErrorRegister() + IdentityObject(4, "PDOMapping=0\n");
  // Removes exactly one character, so the joined text has to end with a line feed; otherwise the
  // last key would lose part of its value.
  text.pop_back();
  return text;
}

using EdsValidationTest = EdsValidationFixture;

// The baseline for the edited cases: as the unedited text gives no finding, a finding after an
// edit can be put down to that edit.
TEST_F(EdsValidationTest, CleanDescriptionPassesWithoutFindings) {
  EXPECT_TRUE(Validate(BaseText()));
  EXPECT_EQ(myDocument->myErrorCount, 0);
  // Counts messages of any severity, so a mere information note fails the test too, which the
  // error count above would not notice.
  EXPECT_EQ(myDocument->myMessages.Count(), 0) << Listing();
  EXPECT_EQ(myDocument->myEdsVersion, 4u);
}

// One edit of the clean description and the finding it must produce.
struct RuleCase {
  const char* name;
  // Replace() changes the first occurrence and fails the test when there is none, so this text has
  // to be in BaseText() and its first match has to be the intended place.
  const char* from;      // text of the clean description to replace
  const char* to;
  // Looked up in the edited text, again at its first occurrence, so it must still exist after the
  // edit.
  const char* marker;    // text on the finding's line ("" = the end of the text)
  uint32_t code;
  uint32_t severity;
  // Compared for equality, unlike the argument of a FindingCase, which needs only to be contained.
  const char* argument;  // expected argument text, or null when not checked
};

// Swapped in for the EDSVersion=4.0 line, so a text written for 4.0 is judged by the version 3
// rules. The line count stays the same.
const char kVersion3[] = "EDSVersion=3.0\n";
// Replaces the header [1000] and therefore ends with it, or the keys of 0x1000 would fall into the
// new section. The default 0x40000080 has bit 30 set, which in CANopen makes the device the SYNC
// producer, while no object 0x1006 is there to give the period.
const char kNoProfileSection[] = "[OptionalObjects]\nSupportedObjects=1\n1=0x1005\n\n[1005]\nParameterName=COB-ID SYNC\n"
                                 "ObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=0x40000080\n"
                                 "PDOMapping=0\n\n[1000]\n";

// A row asks for one finding and tolerates others, so an edit with two effects appears in two
// rows: the unlisted [2000] is reported once at [MandatoryObjects] and once as an unknown section
// at its own line. An edit that removes a whole key expects its finding at the section header,
// because the key's line no longer exists. An edit that removes the whole [MandatoryObjects]
// section uses the empty marker, the end of the text.
const RuleCase kFindingCases[] = {
    // Version.
    {"no EDSVersion: version 3 noted", "EDSVersion=4.0\n", "", "[FileInfo]", EDS_MSG_VERSION_NOT_SPECIFIED,
     EDS_SEVERITY_INFORMATION, nullptr},
    {"EDSVersion without two numbers", "EDSVersion=4.0", "EDSVersion=x", "EDSVersion=x", EDS_MSG_VERSION_UNKNOWN,
     EDS_SEVERITY_WARNING, "x"},
    {"EDSVersion 4.1 not supported", "EDSVersion=4.0", "EDSVersion=4.1", "EDSVersion=4.1",
     EDS_MSG_VERSION_NOT_SUPPORTED, EDS_SEVERITY_WARNING, "4.1"},
    {"EDSVersion in a 3.x file is from a newer version", "EDSVersion=4.0\n", kVersion3, "EDSVersion=3.0",
     EDS_MSG_ENTRY_FUTURE_VERSION, EDS_SEVERITY_WARNING, "EDSVersion"},
    // Key rules.
    {"RevisionNumber has no rule in 3.x", "EDSVersion=4.0\n", kVersion3, "RevisionNumber=",
     EDS_MSG_KEYNAME_UNKNOWN, EDS_SEVERITY_WARNING, "RevisionNumber"},
    {"LSS_Supported only in newer versions", "EDSVersion=4.0\n", kVersion3, "LSS_Supported=",
     EDS_MSG_ENTRY_FUTURE_VERSION, EDS_SEVERITY_WARNING, "LSS_Supported"},
    {"ProductVersion obsolete in 4.0", "RevisionNumber=0x56\n", "RevisionNumber=0x56\nProductVersion=1\n",
     "ProductVersion=", EDS_MSG_ENTRY_OBSOLETE, EDS_SEVERITY_WARNING, "ProductVersion"},
    {"empty FileVersion", "FileVersion=1", "FileVersion=", "FileVersion=", EDS_MSG_INVALID_VALUE, EDS_SEVERITY_ERROR,
     nullptr},
    {"FileVersion above 255", "FileVersion=1", "FileVersion=300", "FileVersion=", EDS_MSG_VALUE_TOO_LARGE,
     EDS_SEVERITY_ERROR, nullptr},
    {"LMT_ProductName longer than 7", "LSS_Supported=0\n", "LSS_Supported=0\nLMT_ProductName=ABCDEFGH\n",
     "LMT_ProductName=", EDS_MSG_STRING_TOO_LONG, EDS_SEVERITY_ERROR, "ABCDEFGH"},
    {"missing Granularity warns", "Granularity=8\n", "", "[DeviceInfo]", EDS_MSG_REQUIRED_ENTRY_MISSING,
     EDS_SEVERITY_WARNING, "Granularity"},
    {"missing NrOfRXPDO is an error in 4.0", "NrOfRXPDO=0\n", "", "[DeviceInfo]", EDS_MSG_REQUIRED_ENTRY_MISSING,
     EDS_SEVERITY_ERROR, "NrOfRXPDO"},
    {"empty NrOfRXPDO is an error in 4.0", "NrOfRXPDO=0", "NrOfRXPDO=", "NrOfRXPDO=", EDS_MSG_INVALID_VALUE,
     EDS_SEVERITY_ERROR, nullptr},
    {"unknown key of a known section", "Granularity=8\n", "Granularity=8\nColour=blue\n", "Colour=",
     EDS_MSG_KEYNAME_UNKNOWN, EDS_SEVERITY_WARNING, "Colour"},
    // Sections.
    {"missing MandatoryObjects", "[MandatoryObjects]\nSupportedObjects=3\n1=0x1000\n2=0x1001\n3=0x1018\n", "", "",
     EDS_MSG_REQUIRED_SECTION_MISSING, EDS_SEVERITY_ERROR, "[MandatoryObjects]"},
    {"StandardDataTypes obsolete in 4.0", "[MandatoryObjects]", "[StandardDataTypes]\n0x0007=1\n\n[MandatoryObjects]",
     "[StandardDataTypes]", EDS_MSG_SECTION_OBSOLETE, EDS_SEVERITY_WARNING, "StandardDataTypes"},
    {"section no rule knows", "[1000]", "[Extra]\nA=1\n\n[1000]", "[Extra]", EDS_MSG_SECTION_UNKNOWN,
     EDS_SEVERITY_WARNING, "Extra"},
    {"unlisted manufacturer object at its list", "[1000]",
     "[ManufacturerObjects]\nSupportedObjects=0\n\n[2000]\nParameterName=x\n\n[1000]", "[ManufacturerObjects]",
     EDS_MSG_POSSIBLY_UNMAPPED_OBJECT, EDS_SEVERITY_WARNING, "0x2000"},
    {"unlisted object without its list goes to MandatoryObjects", "[1000]", "[2000]\nParameterName=x\n\n[1000]",
     "[MandatoryObjects]", EDS_MSG_POSSIBLY_UNMAPPED_OBJECT, EDS_SEVERITY_WARNING, "0x2000"},
    {"unlisted object is also an unknown section", "[1000]", "[2000]\nParameterName=x\n\n[1000]", "[2000]",
     EDS_MSG_SECTION_UNKNOWN, EDS_SEVERITY_WARNING, "2000"},
    {"missing mandatory object without a database", "[1001]", "[3001]", "[MandatoryObjects]", EDS_MSG_MANDATORY_OBJECTS_MISSING_ACCORDING_TO_DB, EDS_SEVERITY_ERROR, "0x1001"},
    {"object list out of order", "1=0x1000\n2=0x1001\n3=0x1018\n", "1=0x1001\n2=0x1000\n3=0x1018\n", "2=0x1000",
     EDS_MSG_ENTRIES_OUT_OF_ORDER, EDS_SEVERITY_INFORMATION, "2"},
    // Comments.
    {"comment line missing", "[MandatoryObjects]", "[Comments]\nLines=3\nLine1=a\nLine3=c\n\n[MandatoryObjects]",
     "[Comments]", EDS_MSG_REQUIRED_ENTRY_MISSING, EDS_SEVERITY_WARNING, "Line2"},
    {"comment line out of place", "[MandatoryObjects]", "[Comments]\nLines=3\nLine1=a\nLine3=c\n\n[MandatoryObjects]",
     "Line3=", EDS_MSG_ENTRIES_OUT_OF_ORDER, EDS_SEVERITY_INFORMATION, "Line3"},
    // Data types.
    {"reserved type cannot be enabled", "[MandatoryObjects]", "[StandardDataTypes]\n0x0017=1\n\n[MandatoryObjects]",
     "0x0017=", EDS_MSG_DATATYPE_UNSUPPORTED, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_DATATYPE_CANT_BE_ENABLED"},
    {"type code 0 is no type", "[MandatoryObjects]", "[StandardDataTypes]\n0x0000=1\n\n[MandatoryObjects]",
     "0x0000=", EDS_MSG_INVALID_VALUE, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_BAD_DATATYPE"},
    {"type code 0x260 is beyond the table", "[MandatoryObjects]", "[DummyUsage]\nDummy0260=1\n\n[MandatoryObjects]",
     "Dummy0260=", EDS_MSG_INVALID_VALUE, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_BAD_DATATYPE"},
    {"dummy of a disabled type", "[MandatoryObjects]", "[DummyUsage]\nDummy0017=1\n\n[MandatoryObjects]",
     "Dummy0017=", EDS_MSG_DATATYPE_UNSUPPORTED, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_DATATYPE_NOT_ENABLED"},
    {"dummy of a variable-size type", "[MandatoryObjects]", "[DummyUsage]\nDummy0009=1\n\n[MandatoryObjects]",
     "Dummy0009=", EDS_MSG_DATATYPE_UNSUPPORTED, EDS_SEVERITY_WARNING,
     "LOC_ERROR_EDS_VARIABLE_SIZE_DATATYPES_CANT_BE_PDO_MAPPED"},
    // Identity.
    {"VendorNumber differs from 0x1018 sub 1", "VendorNumber=0x12", "VendorNumber=0x13", "DefaultValue=0x12",
     EDS_MSG_ENTRY_MISMATCH, EDS_SEVERITY_WARNING, "VendorNumber: 0x13"},
    {"VendorNumber missing from DeviceInfo", "VendorNumber=0x12\n", "", "[DeviceInfo]", EDS_MSG_REQUIRED_ENTRY_MISSING,
     EDS_SEVERITY_WARNING, "VendorNumber"},
    {"ProductNumber missing from DeviceInfo", "ProductNumber=0x34\n", "", "[DeviceInfo]", EDS_MSG_REQUIRED_ENTRY_MISSING,
     EDS_SEVERITY_WARNING, "ProductNumber"},
    {"3.x revision needs ProductVersion and ProductRevision", "EDSVersion=4.0\n", kVersion3, "[DeviceInfo]",
     EDS_MSG_REQUIRED_ENTRY_MISSING, EDS_SEVERITY_WARNING, "LOC_ERROR_EDS_REVISION_MISSING_VER3"},
    {"vendor name differs from the vendor table", "DefaultValue=0x12", "DefaultValue=0x2", "VendorName=",
     EDS_MSG_VENDOR_NAME_MISMATCH, EDS_SEVERITY_WARNING, "Beckhoff Automation GmbH & Co. KG"},
    {"FileName of another file", "FileName=sample.eds", "FileName=other.eds", "FileName=",
     EDS_MSG_FILE_NAME_MISMATCH, EDS_SEVERITY_WARNING, "sample.eds"},
    {"device profile without a name", "DefaultValue=0x00000191", "DefaultValue=0x00000190", "DefaultValue=0x00000190",
     EDS_MSG_UNKNOWN_PROFILE, EDS_SEVERITY_WARNING, "400"},
    {"several logical devices", "DefaultValue=0x00000191", "DefaultValue=0xFFFF0000", "DefaultValue=0xFFFF0000",
     EDS_MSG_MULTIPLE_LOGICAL_DEVICES_NOT_SUPPORTED, EDS_SEVERITY_WARNING, nullptr},
    // Modules, dynamic channels, SYNC producer.
    {"modules without the module list 0x1027", "[MandatoryObjects]",
     "[SupportedModules]\nNrOfEntries=0\n\n[MandatoryObjects]", "[SupportedModules]", EDS_MSG_MODULE_LIST_MISSING,
     EDS_SEVERITY_WARNING, nullptr},
    {"module list 0x1027 without modules", "[1000]", "[1027]\nParameterName=x\n\n[1000]", "[1027]",
     EDS_MSG_MODULE_LIST_REDUNDANT, EDS_SEVERITY_WARNING, nullptr},
    {"modules are not supported", "[MandatoryObjects]",
     "[SupportedModules]\nNrOfEntries=1\n\n[M1ModuleInfo]\nProductName=m\nProductVersion=1\nProductRevision=1\n"
     "OrderCode=1\n\n[MandatoryObjects]",
     "NrOfEntries=1", EDS_MSG_EXTENSION_MODULES_NOT_SUPPORTED, EDS_SEVERITY_WARNING, nullptr},
    {"module without its information section", "[MandatoryObjects]",
     "[SupportedModules]\nNrOfEntries=1\n\n[MandatoryObjects]", "NrOfEntries=1", EDS_MSG_REQUIRED_SECTION_MISSING,
     EDS_SEVERITY_ERROR, "[M1ModuleInfo]"},
    {"dynamic channels supported, section missing", "LSS_Supported=0\n",
     "LSS_Supported=0\nDynamicChannelsSupported=1\n", "DynamicChannelsSupported=", EDS_MSG_DYNCHANNELS_MISSING,
     EDS_SEVERITY_WARNING, nullptr},
    {"dynamic channels are not supported", "LSS_Supported=0\n", "LSS_Supported=0\nDynamicChannelsSupported=1\n",
     "DynamicChannelsSupported=", EDS_MSG_DYNAMIC_VARIABLES_NOT_SUPPORTED, EDS_SEVERITY_WARNING, nullptr},
    {"dynamic channels section without support", "[MandatoryObjects]", "[DynamicChannels]\n\n[MandatoryObjects]",
     "[DynamicChannels]", EDS_MSG_DYNCHANNELS_REDUNDANT, EDS_SEVERITY_WARNING, nullptr},
    {"SYNC producer without a cycle period", "[1000]\n", kNoProfileSection, "DefaultValue=0x40000080",
     EDS_MSG_SYNC_PRODUCER_ENABLED_WITH_INVALID_CYCLE_PERIOD, EDS_SEVERITY_WARNING, nullptr},
};

TEST_F(EdsValidationTest, EachRuleViolationIsReportedAtItsLine) {
  for (const RuleCase& c : kFindingCases) {
    SCOPED_TRACE(c.name);
    // Starts from a fresh base text for each row, so edits do not add up.
    std::string text = Replace(BaseText(), c.from, c.to);
    // The result is ignored because the rows mix errors, warnings and information notes; what
    // counts is the message looked up next.
    Validate(text);
    // Code, line and severity must all match. A finding with the right code at a wrong line counts
    // as missing, and the listing in the failure text then shows where it went.
    const EdsMessage* message = Find(c.code, LineOf(text, c.marker), c.severity);
    ASSERT_NE(message, nullptr) << "messages:\n" << Listing();
    // Rows with a null argument leave the text unchecked; the comparison needs a real string.
    if (c.argument) {
      EXPECT_EQ(ArgumentOf(message), c.argument);
    }
  }
}

// The identity-missing findings carry a text of their own besides the rule's note.
TEST_F(EdsValidationTest, MissingVendorIdIsAnErrorWithItsText) {
  // Both sources of the vendor id have to go: the key in [DeviceInfo] and the default of 0x1018
  // sub 1. With just the key removed, the table above expects a warning that names VendorNumber.
  std::string text = Replace(Replace(BaseText(), "VendorNumber=0x12\n", ""), "DefaultValue=0x12\n", "");
  Validate(text);
  // Asking for the error severity tells this finding from the rule's warning, which has the same
  // code and stands on the same line.
  const EdsMessage* message = Find(EDS_MSG_REQUIRED_ENTRY_MISSING, LineOf(text, "[DeviceInfo]"), EDS_SEVERITY_ERROR);
  ASSERT_NE(message, nullptr) << Listing();
  EXPECT_EQ(ArgumentOf(message), "LOC_ERROR_EDS_VENDOR_ID_MISSING");
  // An unknown vendor id is stored as all ones, not as 0.
  EXPECT_EQ(myDocument->myIdentity.myVendorId, 0xFFFFFFFFu);
}

struct FailureCase {
  const char* name;
  const char* section;   // the section whose header is removed (its keys then have no section)
  const char* argument;
};

TEST_F(EdsValidationTest, MissingFileInfoOrDeviceInfoFailsValidation) {
  const FailureCase kCases[] = {
      {"no FileInfo", "[FileInfo]\n", "[FileInfo]"},
      {"no DeviceInfo", "[DeviceInfo]\n", "[DeviceInfo]"},
  };
  for (const FailureCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Renaming keeps the keys in a section of their own, so only the one finding matters.
    std::string renamed = std::string("[Renamed") + (c.section + 1);
    // The rename drops the opening bracket of the old header and puts a longer prefix before the
    // rest: "[FileInfo]\n" becomes "[RenamedFileInfo]\n". The section can then no longer be found
    // under its name, while the number of lines is unchanged.
    std::string text = Replace(BaseText(), c.section, renamed.c_str());
    // These two sections make the run itself return false, in addition to leaving an error
    // finding.
    EXPECT_FALSE(Validate(text));
    // A section that does not exist has no line to point at, so the finding is expected at the end
    // of the text.
    const EdsMessage* message = Find(EDS_MSG_REQUIRED_SECTION_MISSING, LineOf(text, ""), EDS_SEVERITY_ERROR);
    ASSERT_NE(message, nullptr) << Listing();
    EXPECT_EQ(ArgumentOf(message), c.argument);
  }
}

TEST_F(EdsValidationTest, EmptyTextFailsWithMissingFileInfo) {
  EXPECT_FALSE(Validate(""));
  // Exactly one message: the run ends at the missing [FileInfo] and does not go on to report
  // [DeviceInfo] or the object lists. The assertion also protects the access to element 0 below.
  ASSERT_EQ(myDocument->myMessages.Count(), 1);
  EXPECT_EQ(myDocument->myMessages[0].myCode, uint32_t(EDS_MSG_REQUIRED_SECTION_MISSING));
  // The end of an empty text is offset 0, so the end-of-text place is still a valid position.
  EXPECT_EQ(myDocument->myMessages[0].myOffset, 0u);
}

// ---------------------------------------------------------------------------------------
// Facts the validation stores.

struct VersionCase {
  const char* value;   // null: no EDSVersion key
  uint32_t version;
};

TEST_F(EdsValidationTest, VersionSelectsRulesAndUnicodeStrings) {
  // A missing key and an unreadable value are treated differently: no EDSVersion gives version 3,
  // while "x" gives 4. A minor number does not change the rules, so 3.7 counts as 3 and 4.1 as 4.
  // The value 99999999999 does not fit into 32 bits and must end up as 4 rather than as some
  // wrapped number.
  const VersionCase kCases[] = {{nullptr, 3}, {"3.0", 3}, {"3.7", 3}, {"4.0", 4}, {"4.1", 4}, {"x", 4},
                                {"99999999999.0", 4}};
  for (const VersionCase& c : kCases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    // Without a value the replacement is empty, which removes the key with its line feed instead
    // of leaving an empty EDSVersion.
    std::string line = c.value ? std::string("EDSVersion=") + c.value + "\n" : std::string();
    Validate(Replace(BaseText(), "EDSVersion=4.0\n", line.c_str()));
    EXPECT_EQ(myDocument->myEdsVersion, c.version);
    // The unicode string type depends on the version chosen: it is enabled for 4 and disabled for
    // 3.
    EXPECT_EQ(myDocument->IsDataTypeEnabled(DATATYPE_UNICODE_STRING), c.version > 3);
  }
}

TEST_F(EdsValidationTest, DeviceInfoFactsAreStored) {
  // One replacement brings in three keys at the place of Granularity, which keeps them inside
  // [DeviceInfo].
  std::string text = Replace(BaseText(), "Granularity=8\n", "Granularity=0\nCompactPDO=3\nGroupMessaging=1\n");
  text = Replace(text, "LSS_Supported=0", "LSS_Supported=1");
  Validate(text);
  // A written 0 is a value of its own and is stored as 0; the fallback of 8 must not replace it.
  EXPECT_EQ(myDocument->myGranularity, 0);
  EXPECT_EQ(myDocument->myCompactPdo, 3u);
  EXPECT_EQ(myDocument->myGroupMessaging, 1);
  EXPECT_EQ(myDocument->myLssSupported, 1);

  // Granularity absent or not a number counts as 8.
  Validate(Replace(BaseText(), "Granularity=8", "Granularity=eight"));
  EXPECT_EQ(myDocument->myGranularity, 8);
}

// Builds a description with a module name in 0x1008 and reads the collected identity. The match
// flags hold two bits for each fact: three known numbers give 0x3F, the module name adds 3 << 6 =
// 0xC0, together 0xFF, and the pair above stays 0 as there is no 0x100A.
TEST_F(EdsValidationTest, IdentityComesFromObject1018AndDeviceInfo) {
  // The new section goes in front of the [1001] header, which the replacement repeats at its end.
  // The entry 2=0x1001 in the object list has no brackets and so is not matched.
  std::string text = Replace(BaseText(), "[1001]", "[1008]\nParameterName=Name\nObjectType=0x7\nDataType=0x0009\n"
                                                   "AccessType=const\nDefaultValue=Fixture module\n\n[1001]");
  // Adds the list that names 0x1008. A section in no object list would only bring findings about
  // an unlisted object.
  text = Replace(text, "3=0x1018\n", "3=0x1018\n\n[OptionalObjects]\nSupportedObjects=1\n1=0x1008\n");
  Validate(text);
  // Refers into myDocument, so no further Validate() may run while it is in use.
  const EdsIdentityData& identity = myDocument->myIdentity;
  EXPECT_EQ(identity.myVendorId, 0x12u);
  EXPECT_EQ(identity.myProductCode, 0x34u);
  EXPECT_EQ(identity.myFirmwareRevision, 0x56u);
  // Vendor, product and revision known (3 each), module name found (3), no 0x100A (0).
  EXPECT_EQ(identity.myMatchData.myMatchFlags, 0x3Fu | (3u << 6));
  EXPECT_STREQ(identity.myModuleName.Text(), "Fixture module");
  // Two numbers packed into one: the upper 16 bits hold the 1 of FileVersion=1, the lower 16 bits
  // a 2.
  EXPECT_EQ(myDocument->myFileVersion, 0x10002u);
  // The profile number comes from the device type default of 0x1000: 0x191 is 401.
  EXPECT_EQ(myDocument->myDeviceProfile, 401u);
}

TEST_F(EdsValidationTest, ObjectDefaultWinsOverVendorNumberUnlessZero) {
  // The two sources now disagree, 0x13 in [DeviceInfo] and 0x12 in the object, and the object's
  // value must be stored.
  Validate(Replace(BaseText(), "VendorNumber=0x12", "VendorNumber=0x13"));
  EXPECT_EQ(myDocument->myIdentity.myVendorId, 0x12u);
  // A zero in 0x1018 sub 1 stands for "not filled in".
  Validate(Replace(BaseText(), "DefaultValue=0x12", "DefaultValue=0"));
  // The number is the same as above but comes from the other source: the object's default is 0
  // now, so the 0x12 is that of VendorNumber.
  EXPECT_EQ(myDocument->myIdentity.myVendorId, 0x12u);
}

TEST_F(EdsValidationTest, Version3RevisionIsProductVersionAndRevision) {
  std::string text = Replace(BaseText(), "EDSVersion=4.0\n", kVersion3);
  // Version 3 has no rule for RevisionNumber, so the two older keys take its place.
  text = Replace(text, "RevisionNumber=0x56\n", "ProductVersion=2\nProductRevision=5\n");
  Validate(text);
  // ProductVersion goes into the upper 16 bits and ProductRevision into the lower: 2 << 16 | 5 =
  // 0x20005.
  EXPECT_EQ(myDocument->myIdentity.myFirmwareRevision, 0x20005u);
}

struct FileNameCase {
  const char* fileName;
  bool matches;
};

TEST_F(EdsValidationTest, FileNameMatchesTheFileUpToItsExtension) {
  // Each name is compared with the document's own path, /fixtures/sample.eds. Case and extension
  // do not matter, but the stem has to match whole: "sam" is a prefix and fails, and
  // "sample.v2.eds" is cut at its last dot, leaving "sample.v2".
  const FileNameCase kCases[] = {
      {"sample.eds", true}, {"SAMPLE.EDS", true}, {"sample.dcf", true}, {"sam.eds", false},
      {"sample.v2.eds", false}, {"other.eds", false},
      // The part before the last "." is empty without a "." at all.
      {"sample", false},
  };
  for (const FileNameCase& c : kCases) {
    SCOPED_TRACE(c.fileName);
    std::string line = std::string("FileName=") + c.fileName;
    Validate(Replace(BaseText(), "FileName=sample.eds", line.c_str()));
    EXPECT_EQ(CountCode(EDS_MSG_FILE_NAME_MISMATCH) > 0, !c.matches) << Listing();
  }
}

TEST_F(EdsValidationTest, DataTypeSectionsSetTheirFlags) {
  // The digits in the key names are hexadecimal type codes, and the value 0 or 1 is the flag. Type
  // 7 is switched off as a dummy only and type 8 as a data type only, so a mix-up of the two
  // sections would show in the checks below.
  std::string text = Replace(BaseText(), "[MandatoryObjects]",
                             "[DummyUsage]\nDummy0005=1\nDummy0007=0\n\n[StandardDataTypes]\n0x0008=0\n\n"
                             "[MandatoryObjects]");
  Validate(text);
  EXPECT_EQ(myDocument->myDummyUsage[5], 1);
  EXPECT_EQ(myDocument->myDummyUsage[7], 0);
  // Type 8 is off because its entry in [StandardDataTypes] is 0. Type 7 stays enabled although
  // Dummy0007 is 0, which shows that dummy usage does not touch the enabled types.
  EXPECT_FALSE(myDocument->IsDataTypeEnabled(8));
  EXPECT_TRUE(myDocument->IsDataTypeEnabled(7));
}

TEST_F(EdsValidationTest, ProfileDatabaseIsTakenWhenAsked) {
  Validate(BaseText(), EDS_CHECK_ALL);
  // Has to come before element 0 is read, and tells missing reference data apart from a fault in
  // the validation.
  ASSERT_GT(ourReference->myProfileDatabases.Count(), 0) << "reference data not found beside the tests";
  // Compares pointers: the document refers to the database of the reference data, and entry 0 is
  // the one used as the base.
  EXPECT_EQ(myDocument->myBaseProfileDatabase, ourReference->myProfileDatabases[0]);
  ASSERT_NE(myDocument->myProfileDatabase, nullptr);
  // The second database is the one whose number equals the device profile of the text, 0x191 =
  // 401.
  EXPECT_EQ(myDocument->myProfileDatabase->myProfileNumber, 401u);

  // Without the option both pointers stay null, even though the reference data is loaded.
  Validate(BaseText(), 0);
  EXPECT_EQ(myDocument->myBaseProfileDatabase, nullptr);
  EXPECT_EQ(myDocument->myProfileDatabase, nullptr);
}

// The replacement may equal the search text, as in the first row; Replace() still finds its text
// and the description stays as it is.
struct MandatoryCase {
  const char* name;
  const char* from;     // an edit of the clean description
  const char* to;
  const char* argument; // the object 54 names
  uint32_t severity;
  bool reported;
};

// A profile database that makes 0x1017 mandatory besides the three basic objects.
TEST_F(EdsValidationTest, MandatoryObjectsFollowTheProfileDatabase) {
  // Held by a plain pointer until Append() hands it to the reference data below, so it must not be
  // deleted here.
  auto* database = new CiaProfileDatabase;
  {
    // The folder object lives only in this inner block, so the database has to be complete once
    // LoadFile() returns.
    TempFolder folder("zek_mandatory_");
    ASSERT_FALSE(folder.Path().empty());
    std::string lines;
    // One line for each object, all marked mandatory. 1017 is the one that BaseText() lacks, which
    // gives the first case its finding without an edit.
    for (const char* index : {"1000", "1001", "1018", "1017"})
      lines += std::string(index) + "::Object:mandatory::VAR:c:UNSIGNED32:c:ro:c::::::::::::\n";
    std::string file = WriteFileIn(folder.Path(), "base.codb", lines);
    ASSERT_TRUE(CiaProfileDatabase::LoadFile(Wide(file).c_str(), database, nullptr));
  }
  EdsReferenceData reference;
  reference.myProfileDatabases.Append(database);  // owned by the reference data
  // The validation takes its databases through this global pointer, so the swap has to come before
  // the first Validate() below.
  gEdsReferenceData = &reference;

  const MandatoryCase kCases[] = {
      {"other mandatory objects only warn", "[1000]", "[1000]", "0x1017", EDS_SEVERITY_WARNING, true},
      {"a basic object is an error", "[1001]", "[3001]", "0x1001", EDS_SEVERITY_ERROR, true},
      {"0x1018 is basic in a 4.0 file", "[1018]", "[3018]", "0x1018", EDS_SEVERITY_ERROR, true},
  };
  for (const MandatoryCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Renaming the section takes the object away while its entry in the object list stays, so the
    // finding depends on the section being there, not on the list.
    std::string text = Replace(BaseText(), c.from, c.to);
    Validate(text, EDS_CHECK_PROFILE_DATABASE);
    // The finding stands at the [MandatoryObjects] header, since the missing object has no line of
    // its own.
    const EdsMessage* message =
        Find(EDS_MSG_MANDATORY_OBJECTS_MISSING_ACCORDING_TO_DB, LineOf(text, "[MandatoryObjects]"), c.severity);
    ASSERT_NE(message, nullptr) << Listing();
    EXPECT_EQ(ArgumentOf(message), c.argument);
  }
  // Version 3 does not count 0x1018 among its basic objects. The database still calls it
  // mandatory, yet no message with this code may name it, at whatever severity.
  Validate(Replace(Replace(BaseText(), "[1018]", "[3018]"), "EDSVersion=4.0\n", kVersion3), EDS_CHECK_PROFILE_DATABASE);
  for (const EdsMessage& message : myDocument->myMessages)
    if (message.myCode == EDS_MSG_MANDATORY_OBJECTS_MISSING_ACCORDING_TO_DB) {
      EXPECT_NE(ArgumentOf(&message), "0x1018");
    }
  // Puts the suite's data back before the local reference data goes out of scope, so the global
  // does not point to a destroyed object when later tests run.
  gEdsReferenceData = ourReference;
}

TEST_F(EdsValidationTest, KeysWithoutRuleAreConvertedAsText) {
  // The temporary string lives until the end of this full expression, so its c_str() stays valid
  // while Replace() copies from it.
  std::string text = Replace(BaseText(), "[1000]", ("[Extra]\nA=" + std::string(300, 'x') + "\n\n[1000]").c_str());
  Validate(text);
  // 300 characters exceed a line: the unknown section's key is still checked.
  EXPECT_NE(Find(EDS_MSG_STRING_TOO_LONG, LineOf(text, "A=x"), EDS_SEVERITY_ERROR), nullptr) << Listing();
  // The key itself is not called unknown; the table above expects that finding for the section
  // [Extra] as a whole.
  EXPECT_EQ(Find(EDS_MSG_KEYNAME_UNKNOWN, LineOf(text, "A=x"), EDS_SEVERITY_WARNING), nullptr);
}

// ---------------------------------------------------------------------------------------
// Building blocks on a tokenized text without validation.

class EdsRuleBlocksTest : public ::testing::Test {
 protected:
  // The last error outlives a single call, so it is cleared before each test to keep a code left
  // by an earlier one from being taken for a new one.
  void SetUp() override { DYX_SetLastError(0); }

  // Passing no validate function leaves the document tokenized and unprocessed, so a test applies
  // the rules itself, step by step. A failed assertion in here returns from Load() only, not from
  // the calling test.
  void Load(const std::string& text) {
    bool tokenized = false;
    myDocument = LoadText(text, nullptr, 0, &tokenized);
    ASSERT_TRUE(tokenized);
  }
  // Gives the line of message i, counted from 0; the column is not needed.
  uint32_t LineOfMessage(int32_t i) {
    uint32_t line = 0, column = 0;
    myDocument->GetMessageLine(i, &line, &column);
    return line;
  }

  // The sections and keys a test looks up belong to this document, so pointers to them do not
  // outlive the next Load().
  std::unique_ptr<EdsDocument> myDocument;
};

TEST_F(EdsRuleBlocksTest, SectionProcessedTwiceIsADuplicatedObject) {
  Load("[List]\nN=1\n[1000]\nA=1\n");
  const char* place = myDocument->FindSection("List")->myName;
  // The first call returns the section and leaves it marked as processed. That mark makes the
  // second call return null with a duplicate finding, while the section 2000, which does not
  // exist, gives null with a missing-section finding.
  EXPECT_NE(CheckSection(myDocument.get(), "1000", place, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CheckSection(myDocument.get(), "1000", place, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(CheckSection(myDocument.get(), "2000", place, nullptr, nullptr, 0), nullptr);
  ASSERT_EQ(myDocument->myMessages.Count(), 2);
  // Both at the place given, the later first.
  EXPECT_EQ(myDocument->myMessages[0].myCode, uint32_t(EDS_MSG_REQUIRED_SECTION_MISSING));
  EXPECT_EQ(myDocument->myMessages[1].myCode, uint32_t(EDS_MSG_DUPLICATED_OBJECT));
  EXPECT_EQ(myDocument->myMessages[1].Severity(), uint32_t(EDS_SEVERITY_ERROR));
  EXPECT_EQ(DYX_ToUtf8(myDocument->myMessages[1].WideArgument()), "[1000]");
  EXPECT_EQ(LineOfMessage(1), 0u);
}

TEST_F(EdsRuleBlocksTest, ApplyingRulesTwiceFailsWithInternal) {
  Load("[Sec]\nA=1\n");
  EdsSection* section = myDocument->FindSection("Sec");
  // A null rule table is accepted, and the section still counts as processed afterwards.
  EXPECT_TRUE(ApplyKeyRules(section, myDocument.get(), nullptr, nullptr, 0));
  // Rules may be applied to a section once. A second run is a mistake of the caller, so it is
  // answered with false and an internal error code.
  EXPECT_FALSE(ApplyKeyRules(section, myDocument.get(), nullptr, nullptr, 0));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
}

TEST_F(EdsRuleBlocksTest, FollowingItemsShortOfTheCountAreReported) {
  Load("[1003Name]\nNrOfEntries=3\n2=b\n1=a\nX=skipped\n");
  EdsSection* section = myDocument->FindSection("1003Name");
  // Has to run before ReadNumberedList(), which takes its count from the NrOfEntries key that the
  // rules convert.
  EXPECT_TRUE(ApplyKeyRules(section, myDocument.get(), kEdsNrOfEntriesRules, nullptr, 0));
  EdsKeyList items;
  EXPECT_TRUE(ReadNumberedList(myDocument.get(), "NrOfEntries", section, "%d", EDS_VALUE_STRING, &items,
                               EDS_LIST_KEYS_FOLLOW));
  // In this mode the items are taken in the order of the text, so "2" comes first. "X" does not
  // fit the number pattern and is skipped without a finding.
  ASSERT_EQ(items.Count(), 2);
  EXPECT_STREQ(items[0]->myName, "2");
  EXPECT_STREQ(items[1]->myName, "1");
  ASSERT_EQ(myDocument->myMessages.Count(), 2);
  // "1" after "2" is out of order (line 3); two items for a count of 3 (line 1).
  EXPECT_EQ(myDocument->myMessages[0].myCode, uint32_t(EDS_MSG_VALUE_TOO_LARGE));
  // A count above the number of items is only a warning, and the list is still handed over with
  // the items found.
  EXPECT_EQ(myDocument->myMessages[0].Severity(), uint32_t(EDS_SEVERITY_WARNING));
  EXPECT_EQ(LineOfMessage(0), 1u);
  EXPECT_EQ(myDocument->myMessages[1].myCode, uint32_t(EDS_MSG_ENTRIES_OUT_OF_ORDER));
  EXPECT_EQ(LineOfMessage(1), 3u);
}

TEST_F(EdsRuleBlocksTest, NumberedItemsConvertToTheItemType) {
  // The four entries cover the four outcomes of a conversion: a valid number, text that is no
  // number, a number one above the 16-bit limit, and an empty value.
  Load("[MandatoryObjects]\nSupportedObjects=4\n1=0x1000\n2=oops\n3=0x10000\n4=\n");
  EdsSection* section = myDocument->FindSection("MandatoryObjects");
  EXPECT_TRUE(ApplyKeyRules(section, myDocument.get(), kEdsObjectListRules, nullptr, 0));
  EdsKeyList items;
  EXPECT_TRUE(ReadNumberedList(myDocument.get(), "SupportedObjects", section, "%d", EDS_VALUE_UNSIGNED, &items,
                               EDS_LIST_KEYS_NUMBERED));
  // "oops" is no number and 0x10000 is above 0xFFFF: both are reported and left out. The
  // empty item is listed as it is, for the list's owner to judge.
  ASSERT_EQ(items.Count(), 2);
  EXPECT_EQ(items[0]->Low(), 0x1000u);
  // Position 1 holds the key named "4", because "2" and "3" were left out. A place in the list
  // therefore says nothing about the item's number.
  EXPECT_EQ(items[1]->myValueType, EDS_VALUE_EMPTY);
  // The two refused items count as errors, although ReadNumberedList() itself returned true.
  EXPECT_EQ(myDocument->myErrorCount, 2);
}

TEST_F(EdsRuleBlocksTest, AbsentCountKeyGivesAnEmptyList) {
  // Line1 is there but Lines is not: without a count no item is looked for, and the call succeeds
  // without a finding.
  Load("[Comments]\nLine1=a\n");
  EdsKeyList items;
  EXPECT_TRUE(ReadNumberedList(myDocument.get(), "Lines", myDocument->FindSection("Comments"), "Line%d",
                               EDS_VALUE_STRING, &items, EDS_LIST_KEYS_NUMBERED));
  EXPECT_EQ(items.Count(), 0);
  EXPECT_EQ(myDocument->myMessages.Count(), 0);
}

struct DefaultCase {
  // A label for the failure trace only; the lookup uses index and subIndex.
  const char* section;
  // -1 means the object's own section, such as [1000], and 1 means the sub-object's section, such
  // as [1018sub1].
  int32_t subIndex;
  uint32_t index;
  bool found;
  uint32_t value;
};

TEST_F(EdsRuleBlocksTest, DefaultValueOfProcessedObjects) {
  Load("[1000]\nDefaultValue=0x191\n[1018sub1]\nDefaultValue=7\n[1008]\nDefaultValue=Name\n[2000]\n"
       "DefaultValue=\n[3000]\nDefaultValue=1\n");
  // 3000 is left out of this list on purpose, so that its default stays unprocessed text for the
  // cases below.
  for (const char* name : {"1000", "1018sub1", "1008", "2000"}) {
    EdsSection* section = myDocument->FindSection(name);
    ApplyKeyRules(section, myDocument.get(), nullptr, nullptr, 0);
    EdsKey* key = section->FindKey("DefaultValue");
    bool text = std::strcmp(name, "1008") == 0;
    // A key that ApplyKeyRules() has already given another type is not converted again.
    if (key->myValueType != EDS_VALUE_TEXT) continue;
    // Does by hand what a key rule would do: it sets the wanted type, a string for 0x1008 and a
    // number for the others, and the check on the next line then converts the text.
    key->myValueType = text ? EDS_VALUE_STRING : EDS_VALUE_UNSIGNED;
    CheckKeyOrInvalidate(key, myDocument.get(), 0, 0, 0xFFFFFFFF);
  }
  const DefaultCase kCases[] = {
      {"1000", -1, 0x1000, true, 0x191}, {"1018sub1", 1, 0x1018, true, 7}, {"1008", -1, 0x1008, false, 0},
      {"2000 (empty)", -1, 0x2000, false, 0}, {"3000 (unprocessed)", -1, 0x3000, false, 0},
      {"4000 (missing)", -1, 0x4000, false, 0},
  };
  for (const DefaultCase& c : kCases) {
    SCOPED_TRACE(c.section);
    uint32_t value = 0;
    // Four different reasons lead to false: a text value, an empty value, a section not yet
    // processed and a section that does not exist.
    EXPECT_EQ(GetDefaultValue(c.subIndex, c.index, myDocument.get(), &value), c.found);
    if (c.found) {
      EXPECT_EQ(value, c.value);
    }
  }
  // A text default is refused as illegal.
  DYX_SetLastError(0);
  uint32_t value = 0;
  EXPECT_FALSE(GetDefaultValue(-1, 0x1008, myDocument.get(), &value));
  // The error code tells a default of the wrong kind from one that is just absent.
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_ILLEGAL));

  char text[64];
  EXPECT_EQ(GetDefaultValueText(text, myDocument.get(), "1008"), uint32_t(EDS_DEFAULT_TEXT_FOUND));
  EXPECT_STREQ(text, "Name");
  // An empty default and an unprocessed one both give NONE, while a missing section has a result
  // of its own, so a caller can tell an object without a default from no object at all.
  EXPECT_EQ(GetDefaultValueText(text, myDocument.get(), "2000"), uint32_t(EDS_DEFAULT_TEXT_NONE));
  EXPECT_EQ(GetDefaultValueText(text, myDocument.get(), "3000"), uint32_t(EDS_DEFAULT_TEXT_NONE));
  EXPECT_EQ(GetDefaultValueText(text, myDocument.get(), "4000"), uint32_t(EDS_DEFAULT_TEXT_NO_SECTION));
}

}  // namespace
