// Shared fixtures of the description tests: text conversions and file contents, the pieces
// of a clean version-4.0 description and its edits, texts loaded and validated or compiled,
// the findings of a document, and a fixture that validates with the reference data beside
// the test program.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
#include "tests/eds/EdsTestFiles.h"

class EdsReferenceData;

// ---- Texts and files

std::u16string Wide(const std::string& text);  // from UTF-8
std::string Narrow(const char16_t* text);      // to UTF-8; null gives ""

// The bytes of a file; none, and a failure of the test, when it does not open.
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Writes a file whole; a file that does not open fails the test.
void WriteFileBytes(const std::string& path, std::string_view bytes);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
// Writes folder/name whole; its path.
std::string WriteFileIn(const std::string& folder, const std::string& name, std::string_view bytes);

// ---- A clean version-4.0 description, piece by piece

// [FileInfo] of sample.eds, with its description text.
std::string FileInfoSection(const char* description);
// [DeviceInfo] of "Fixture Devices" 0x12, product 0x34, revision 0x56, Granularity 8.
std::string DeviceInfoSection(uint32_t rxPdos, uint32_t txPdos, bool lssSupported);
// [MandatoryObjects] listing 0x1000, 0x1001 and 0x1018.
std::string MandatoryObjectList();
// One VAR section; extra holds further keys, each with its line end.
std::string Var(const char* index, const char* name, const char* type, const char* access, const char* extra);
// [1000] (device type 0x191) and [1001].
std::string DeviceTypeAndErrorRegister();
// [1018] with sub-indexes 0 to subCount - 1 (vendor, product and revision as [DeviceInfo]
// says); each sub-object's keys end with subKeys.
std::string IdentityObject(uint32_t subCount, const char* subKeys);
// A description with the mandatory objects, the given optional objects and the sections
// after them; deviceInfoExtra goes into [DeviceInfo] before LSS_Supported=1.
std::string Eds(const std::vector<const char*>& optional, const std::string& sections,
                const char* deviceInfoExtra = "");
// Eds() with TPDO 1 described; NrOfTXPDO declares six, and CompactPDO makes the rest
// implicit.
std::string PdoEds();
// A large valid description: records manufacturer RECORD objects from 0x2000 on, each with
// subs mappable UNSIGNED32 entries (about 1.6 KB of text per record of 8). Its text packs
// some 30 times, and reading it takes about ten times its size.
std::string ManyRecordsEds(uint32_t records, uint32_t subs);

// ---- Whole fixture descriptions as files

// Three complete descriptions of distinct devices, for the tests that import, store and
// reload whole descriptions: "fixture_plain" (manufacturer objects only: no supplied values,
// no sub-object names), "fixture_tpdo" (PdoEds(): supplied values for the implicit TPDOs) and
// "fixture_rpdo" (one RPDO and a compact array with a named entry).
struct FixtureDescription {
  std::string myName;  // the file name without ".eds"
  std::string myText;
};
std::vector<FixtureDescription> FixtureDescriptions();
// Writes each as folder/<name>.eds; their paths, in the order above. A file that cannot be
// written fails the test.
std::vector<std::string> WriteFixtureDescriptions(const std::string& folder);

// ---- Edits of fixture texts

// Replaces the first occurrence; a fixture edit that finds nothing is a broken test.
std::string Replace(std::string text, const char* from, const char* to);

// One replacement of fixture text; an empty `from` appends `to` to the end.
struct Edit {
  const char* from;
  const char* to;
};
// Applies the edits in turn, up to the first without a `to`.
std::string Apply(std::string text, const Edit* edits, size_t count);

// The line (from 0) of the first occurrence of marker; an empty marker is the end of the
// text, where findings without a place of their own go (the cursor stands there when the
// checks run): the text's last line, also when it ends with its line feed.
uint32_t LineOf(const std::string& text, const char* marker);

// ---- Documents

// A document of text as the file /fixtures/sample.eds, tokenized and then run through
// validate (null: tokenized only); *passed (when given) receives the run's result, false
// too when the text could not be taken.
std::unique_ptr<EdsDocument> LoadText(const std::string& text, EdsValidateFunction validate,
                                      uint32_t checkOptions = 0, bool* passed = nullptr);

struct EdsFileDeleter {
  void operator()(EdsFile* eds) const { EdsFile::Delete(eds); }
};
using EdsFilePtr = std::unique_ptr<EdsFile, EdsFileDeleter>;

// Validates text and compiles it; the text must validate without errors.
EdsFilePtr Compile(const std::string& text);

// ---- Findings

// The first message with this code, line and severity, or null.
const EdsMessage* FindMessage(const EdsDocument& document, uint32_t code, uint32_t line, uint32_t severity);
int32_t CountCode(const EdsDocument& document, uint32_t code);
// The argument of a message as text, whichever width it has; "" for none.
std::string ArgumentOf(const EdsMessage* message);
// Every message with its line, code, severity and argument, so that a failure says why.
std::string Listing(const EdsDocument& document);

// One description and the finding it must produce.
struct FindingCase {
  const char* name;
  Edit edits[5];
  const char* marker;    // text on the finding's line ("" = the end of the text)
  uint32_t code;
  uint32_t severity;
  const char* argument;  // text the argument contains, or null when not checked
};

// Validation with the reference data beside the test program, loaded once per suite;
// myDocument is the text last validated.
class EdsValidationFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // Tokenizes and validates text as the file /fixtures/sample.eds; the result of the run.
  bool Validate(const std::string& text, uint32_t checkOptions = 0);
  const EdsMessage* Find(uint32_t code, uint32_t line, uint32_t severity) const {
    return FindMessage(*myDocument, code, line, severity);
  }
  int32_t CountCode(uint32_t code) const { return ::CountCode(*myDocument, code); }
  std::string Listing() const { return ::Listing(*myDocument); }
  // Each case's edits of baseText validate (successfully when mustPass) into its finding.
  void CheckFindings(const std::string& baseText, const FindingCase* cases, size_t count, bool mustPass);

  static EdsReferenceData* ourReference;
  std::unique_ptr<EdsDocument> myDocument;
};
