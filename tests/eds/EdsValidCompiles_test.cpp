// A description that validates without an error finding always compiles: the validation
// reports what the compiler cannot store, and the compiler stores what the validation lets
// pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/DYX_Error.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/EdsMessage.h"
#include "eds/EdsObjectInfo.h"
#include "eds/EdsValidation.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

// Puts small description fragments through validation and compilation and requires both to agree.
// A row's sections become a whole text through Eds(), the optional edit is applied, Validate()
// fills myDocument, and EdsFile::CreateFromDocument() runs on that same document. The error flag
// predicts two results at once: true means at least one error finding and a null file, false means
// no error finding and a compiled file. Further tests compile fixture texts and corpus files and
// read objects back, to show what was stored.
struct CompileCase {
  const char* name;
  const char* optional;   // the object listed in [OptionalObjects]
  const char* sections;   // its sections
  // An empty {} leaves both pointers null, and the test of element 0 then skips the edit. An empty
  // replacement string deletes the line, as the rows without VendorName and ProductName do.
  const char* deviceInfoEdit[2];  // replaces deviceInfoEdit[0] by [1] when given
  bool error;             // the validation finds an error (and nothing is compiled)
};

// The $NODEID factors probe both ends of a signed 8-bit range: 127 and -128 must compile, 128 and
// -129 must be refused. 0x100000001 has 1 as its low 32 bits, so a check made after cutting the
// number to 32 bits would take it for a valid factor.
constexpr CompileCase kCases[] = {
    {"DOMAIN without DataType", "0x2000", "[2000]\nParameterName=Program\nObjectType=0x2\nAccessType=rw\n\n", {}, false},
    {"DOMAIN without DataType or AccessType", "0x2000", "[2000]\nParameterName=Program\nObjectType=0x2\n\n", {},
     false},
    {"factor 127", "0x2000",
     "[2000]\nParameterName=Id\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=$NODEID*127+1\n\n", {},
     false},
    {"factor -128", "0x2000",
     "[2000]\nParameterName=Id\nObjectType=0x7\nDataType=0x0004\nAccessType=rw\nDefaultValue=-128*$NODEID\n\n", {},
     false},
    {"factor 128", "0x2000",
     "[2000]\nParameterName=Id\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=$NODEID*128+1\n\n", {},
     true},
    {"factor -129", "0x2000",
     "[2000]\nParameterName=Id\nObjectType=0x7\nDataType=0x0004\nAccessType=rw\nDefaultValue=-129*$NODEID\n\n", {},
     true},
    {"factor past 32 bits", "0x2000",
     "[2000]\nParameterName=Id\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nLowLimit=$NODEID*0x100000001\n\n",
     {},
     true},
    {"sub-objects without an object type", "0x2000",
     "[2000]\nSubNumber=2\nParameterName=Untyped\n\n"
     "[2000sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=1\n\n"
     "[2000sub1]\nParameterName=Value\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=5\n\n",
     {},
     false},
    {"compact array as a sub-object", "0x2000",
     "[2000]\nParameterName=Record\nObjectType=0x9\nSubNumber=2\n\n"
     "[2000sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=1\n\n"
     "[2000sub1]\nParameterName=Inner\nObjectType=0x8\nDataType=0x0007\nAccessType=ro\nCompactSubObj=2\n\n",
     {},
     true},
    {"no VendorName", "0x2000", "[2000]\nParameterName=Value\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n\n",
     {"VendorName=Fixture Devices\n", ""},
     false},
    {"no ProductName", "0x2000", "[2000]\nParameterName=Value\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n\n",
     {"ProductName=Fixture\n", ""},
     false},
    {"empty DataType", "0x2000", "[2000]\nParameterName=Value\nObjectType=0x7\nDataType=\nAccessType=rw\n\n", {},
     true},
    {"empty SubNumber", "0x2000",
     "[2000]\nParameterName=Record\nObjectType=0x9\nSubNumber=\n\n"
     "[2000sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nDefaultValue=0\n\n",
     {},
     true},
};

class EdsValidCompilesTest : public EdsValidationFixture {};

TEST_F(EdsValidCompilesTest, DescriptionsWithoutErrorsCompileAndOthersAreRefused) {
  for (const CompileCase& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string text = Eds({c.optional}, c.sections);
    // The edit needs the finished text, because Eds() writes [DeviceInfo] itself. The search texts
    // include their line feed, so the whole line goes and no blank line is left behind.
    if (c.deviceInfoEdit[0]) text = Replace(text, c.deviceInfoEdit[0], c.deviceInfoEdit[1]);
    Validate(text, EDS_CHECK_ALL);
    EXPECT_EQ(myDocument->myErrorCount > 0, c.error) << Listing();
    // Cleared for each row, so that a code printed on failure comes from this compilation and not
    // from an earlier row.
    DYX_SetLastError(0);
    // Called for rows with errors as well: the compiler itself has to return null for a document
    // with error findings, without relying on the caller to check the count first.
    EdsFile* eds = EdsFile::CreateFromDocument(myDocument.get());
    EXPECT_EQ(eds != nullptr, !c.error) << "last error " << DYX_GetLastError();
    // The raw pointer is freed by hand here, and a refused row passes null. The checks above are
    // EXPECTs, so this line is reached even when they fail.
    EdsFile::Delete(eds);
  }
}

// A PDO whose SubNumber leaves out sub-objects it has: the COB-ID the validation supplies
// for the left-out sub 1 is not stored, and the rest compiles.
TEST_F(EdsValidCompilesTest, PdoWithSubNumberBelowItsSubObjectsCompiles) {
  // The search text starts at the parameter name because SubNumber=3 alone could match another
  // object first. The sections of the sub-objects stay in the text; just the declared number
  // shrinks.
  Validate(Replace(PdoEds(), "TPDO communication parameter\nObjectType=0x9\nSubNumber=3",
                   "TPDO communication parameter\nObjectType=0x9\nSubNumber=1"),
           EDS_CHECK_ALL);
  ASSERT_EQ(myDocument->myErrorCount, 0) << Listing();
  EdsFilePtr eds(EdsFile::CreateFromDocument(myDocument.get()));
  ASSERT_NE(eds, nullptr) << "last error " << DYX_GetLastError();
  EdsObjectInfo info;
  // With SubNumber=1 the stored object ends at sub 0: sub 0 reads back, and sub 1 is not found
  // although its section is still in the text.
  EXPECT_TRUE(eds->GetObjectInfo(&info, 1, 0x1800, 0, false, nullptr));
  EXPECT_FALSE(eds->GetObjectInfo(&info, 1, 0x1800, 1, false, nullptr));
}

// A DataType on a RECORD is only a warning; the record must still read back as the
// record it is, with its sub-objects' own types.
TEST_F(EdsValidCompilesTest, RecordWithDataTypeKeepsItsSubObjects) {
  // The record carries type 0x0006 and its sub 1 type 0x0007. They differ on purpose, so that a
  // record type leaking into the sub-object shows up in the type check below.
  Validate(Eds({"0x2000"},
               "[2000]\nParameterName=Record\nObjectType=0x9\nDataType=0x0006\nSubNumber=2\n\n"
               "[2000sub0]\nParameterName=Highest sub-index\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\n"
               "DefaultValue=1\n\n"
               "[2000sub1]\nParameterName=Value\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nDefaultValue=5\n\n"),
           EDS_CHECK_ALL);
  ASSERT_EQ(myDocument->myErrorCount, 0) << Listing();
  EdsFilePtr eds(EdsFile::CreateFromDocument(myDocument.get()));
  ASSERT_NE(eds, nullptr);
  EdsObjectInfo info;
  ASSERT_TRUE(eds->GetObjectInfo(&info, 1, 0x2000, 1, false, nullptr));
  EXPECT_EQ(info.myDataType, uint32_t(DATATYPE_UNSIGNED32));
  EXPECT_EQ(info.myAccessType, uint32_t(ACCESS_CODE_RW));
}

// Every file accepted without errors compiles: the project's fixtures, and the outside
// corpus when it is there.
TEST_F(EdsValidCompilesTest, EveryFixtureDescriptionCompiles) {
  for (const FixtureDescription& fixture : FixtureDescriptions()) {
    SCOPED_TRACE(fixture.myName);
    Validate(fixture.myText, EDS_CHECK_ALL);
    // Stops the test at the first fixture with an error finding, since a refused compilation would
    // then be expected and prove nothing.
    ASSERT_EQ(myDocument->myErrorCount, 0) << Listing();
    EdsFilePtr eds(EdsFile::CreateFromDocument(myDocument.get()));
    EXPECT_NE(eds, nullptr) << "last error " << std::hex << DYX_GetLastError();
  }
}

TEST_F(EdsValidCompilesTest, EveryAcceptedCorpusFileCompiles) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  int accepted = 0;
  for (const std::string& path : SampleFiles()) {
    SCOPED_TRACE(path);
    // Loads from the real path into a document of its own, so the fixture's Validate() and
    // myDocument play no part here.
    std::unique_ptr<EdsDocument> document(
        EdsDocument::LoadFromFile(Wide(path).c_str(), nullptr, true, EDS_CHECK_ALL, ValidateEds));
    ASSERT_NE(document, nullptr);
    // Files with error findings are outside the rule under test and are passed over, whatever the
    // compiler would do with them.
    if (document->myErrorCount > 0) continue;
    ++accepted;
    DYX_SetLastError(0);
    EdsFilePtr eds(EdsFile::CreateFromDocument(document.get()));
    EXPECT_NE(eds, nullptr) << "last error " << std::hex << DYX_GetLastError();
  }
  // Without this check the test would also pass when the list is empty or when each file has
  // errors, having compiled nothing.
  EXPECT_GT(accepted, 0);
}

TEST_F(EdsValidCompilesTest, DomainWithoutDataTypeCompilesAsDomain) {
  Validate(Eds({"0x2000"}, "[2000]\nParameterName=Program\nObjectType=0x2\n\n"), EDS_CHECK_ALL);
  ASSERT_EQ(myDocument->myErrorCount, 0) << Listing();
  EdsFilePtr eds(EdsFile::CreateFromDocument(myDocument.get()));
  ASSERT_NE(eds, nullptr);
  EdsObjectInfo info;
  // Sub-index -1 asks for the object itself, as this one has no sub-objects.
  ASSERT_TRUE(eds->GetObjectInfo(&info, 1, 0x2000, -1, false, nullptr));
  // The text gives neither DataType nor AccessType, so the DOMAIN type and the read-write access
  // checked here were supplied on the way to the compiled file.
  EXPECT_EQ(info.myDataType, uint32_t(DATATYPE_DOMAIN));
  EXPECT_EQ(info.myAccessType, uint32_t(ACCESS_CODE_RW));
}

}  // namespace
