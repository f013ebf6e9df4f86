// Shared fixtures of the description tests (see EdsTestSupport.h).
#include "tests/eds/EdsTestSupport.h"

#include <cstdio>
#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsValidation.h"

// ---- Texts and files

std::u16string Wide(const std::string& text) { return DYX_FromUtf8(text.c_str()); }

std::string Narrow(const char16_t* text) { return DYX_ToUtf8(text); }

// A file that cannot be opened fails the test and gives an empty vector, so a caller comparing two
// files sees the failure as well as the mismatch. ADD_FAILURE is used because the ASSERT macros
// return without a value and do not compile in a function that returns one.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    ADD_FAILURE() << "cannot read " << path;
    return bytes;
  }
  uint8_t buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  return bytes;
}

// Creates the file or empties an existing one first. The ASSERT leaves only this function, so
// after a failed open the calling test runs on with the failure recorded.
void WriteFileBytes(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  // An empty view may hold a null pointer, so it is not handed to fwrite; the file is still
  // created, with length 0.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  WriteFileBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The folder must exist already. The path comes back even when the write failed.
std::string WriteFileIn(const std::string& folder, const std::string& name, std::string_view bytes) {
  std::string path = folder + "/" + name;
  WriteFileBytes(path, bytes);
  return path;
}

// ---- A clean version-4.0 description, piece by piece

std::string FileInfoSection(const char* description) {
  // The std::string around the literal is needed: two character pointers cannot be added.
  return std::string(
             "[FileInfo]\n"
             "FileName=sample.eds\n"
             "FileVersion=1\n"
             "FileRevision=2\n"
             "EDSVersion=4.0\n"
             "Description=") +
         description +
         "\n"
         "CreationTime=09:05AM\n"
         "CreationDate=03-27-2008\n"
         "CreatedBy=Tests\n"
         "\n";
}

// Other builders edit this text by search: Eds inserts its extra keys before "LSS_Supported", and
// the PDO fixtures replace "NrOfRXPDO=0" or "NrOfTXPDO=0". Changing the spelling of these keys
// breaks them.
std::string DeviceInfoSection(uint32_t rxPdos, uint32_t txPdos, bool lssSupported) {
  return std::string(
             "[DeviceInfo]\n"
             "VendorName=Fixture Devices\n"
             "VendorNumber=0x12\n"
             "ProductName=Fixture\n"
             "ProductNumber=0x34\n"
             "RevisionNumber=0x56\n"
             "BaudRate_10=0\n"
             "BaudRate_20=0\n"
             "BaudRate_50=0\n"
             "BaudRate_125=1\n"
             "BaudRate_250=1\n"
             "BaudRate_500=1\n"
             "BaudRate_800=0\n"
             "BaudRate_1000=1\n"
             "SimpleBootUpMaster=0\n"
             "SimpleBootUpSlave=1\n"
             "Granularity=8\n"
             "NrOfRXPDO=") +
         std::to_string(rxPdos) + "\nNrOfTXPDO=" + std::to_string(txPdos) +
         "\nLSS_Supported=" + (lssSupported ? "1" : "0") + "\n\n";
}

// These three indexes need their own sections elsewhere in the text; DeviceTypeAndErrorRegister
// and IdentityObject supply them.
std::string MandatoryObjectList() {
  return "[MandatoryObjects]\n"
         "SupportedObjects=3\n"
         "1=0x1000\n"
         "2=0x1001\n"
         "3=0x1018\n"
         "\n";
}

// The index goes between the brackets as given, without "0x", so "1018sub0" makes a sub-entry
// section. extra holds whole lines, each with its own line end; the last "\n" then leaves the
// blank line that parts this section from the next.
std::string Var(const char* index, const char* name, const char* type, const char* access, const char* extra) {
  return std::string("[") + index + "]\nParameterName=" + name + "\nObjectType=0x7\nDataType=" + type +
         "\nAccessType=" + access + "\n" + extra + "\n";
}

std::string DeviceTypeAndErrorRegister() {
  return Var("1000", "Device type", "0x0007", "ro", "DefaultValue=0x00000191\nPDOMapping=0\n") +
         Var("1001", "Error register", "0x0005", "ro", "DefaultValue=0\nPDOMapping=0\n");
}

// subCount includes sub-index 0: with 4, SubNumber is 4, the sections run from 1018sub0 to
// 1018sub3, and sub0 has the default 3. subKeys are whole lines added to every sub-entry. A count
// above 4 is still written as SubNumber, but only the four entries of the table get sections,
// which gives a text whose count and sections disagree.
std::string IdentityObject(uint32_t subCount, const char* subKeys) {
  struct Entry {
    const char* name;
    const char* type;
    const char* value;  // null: the highest sub-index
  };
  // The position in this table is the sub-index.
  const Entry kEntries[] = {{"Highest sub-index", "0x0005", nullptr},
                            {"Vendor-ID", "0x0007", "0x12"},
                            {"Product code", "0x0007", "0x34"},
                            {"Revision number", "0x0007", "0x56"}};
  std::string text = "[1018]\nParameterName=Identity\nObjectType=0x9\nSubNumber=" + std::to_string(subCount) + "\n\n";
  for (uint32_t sub = 0; sub < subCount && sub < std::size(kEntries); ++sub) {
    const Entry& entry = kEntries[sub];
    std::string index = "1018sub" + std::to_string(sub);
    std::string keys = "DefaultValue=" + (entry.value ? std::string(entry.value) : std::to_string(subCount - 1)) +
                       "\n" + subKeys;
    text += Var(index.c_str(), entry.name, entry.type, "ro", keys.c_str());
  }
  return text;
}

// Puts the common sections first, then the list of optional objects, then the caller's sections.
// Entries of optional are written with "0x", as in "0x2000", and each needs its section in the
// sections text, where the name has no prefix.
std::string Eds(const std::vector<const char*>& optional, const std::string& sections, const char* deviceInfoExtra) {
  std::string text = FileInfoSection("Compiler fixture") + DeviceInfoSection(0, 0, true);
  // The extra keys must be whole lines ending in a line end, or they would run into LSS_Supported.
  // Placed before that key they still belong to [DeviceInfo].
  text.insert(text.find("LSS_Supported"), deviceInfoExtra);
  text += MandatoryObjectList() + DeviceTypeAndErrorRegister() + IdentityObject(4, "PDOMapping=0\n");
  text += "[OptionalObjects]\nSupportedObjects=" + std::to_string(optional.size()) + "\n";
  // List keys count from 1, so the first entry reads "1=0x1800".
  for (size_t i = 0; i < optional.size(); ++i) text += std::to_string(i + 1) + "=" + optional[i] + "\n";
  return text + "\n" + sections;
}

// One transmit PDO written out in full. Its mapping value 0x20010008 reads as index 2001,
// sub-index 00 and 08 bits, which agrees with the 8-bit type 0x0005 of object 2001; change one and
// the other must follow.
std::string PdoEds() {
  std::string sections =
      "[1800]\nParameterName=TPDO communication parameter\nObjectType=0x9\nSubNumber=3\n\n"
      "[1800sub0]\nParameterName=Highest sub-index supported\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\n"
      "DefaultValue=2\n\n"
      "[1800sub1]\nParameterName=COB-ID used by TPDO\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
      "DefaultValue=$NODEID+0x180\n\n"
      "[1800sub2]\nParameterName=Transmission type\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n"
      "DefaultValue=0xFF\n\n"
      "[1A00]\nParameterName=TPDO mapping parameter\nObjectType=0x9\nSubNumber=2\n\n"
      "[1A00sub0]\nParameterName=Number of mapped objects\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n"
      "DefaultValue=1\n\n"
      "[1A00sub1]\nParameterName=Mapped object 1\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
      "DefaultValue=0x20010008\n\n" +
      Var("2001", "Input", "0x0005", "ro", "PDOMapping=1\nDefaultValue=0\n");
  // Eds always writes a count of 0 for both PDO kinds, so the count is edited in afterwards. The
  // text announces 6 transmit PDOs while only the first has sections of its own.
  return Replace(Eds({"0x1800", "0x1A00", "0x2001"}, sections, "CompactPDO=0x03\n"), "NrOfTXPDO=0", "NrOfTXPDO=6");
}

// Makes a description of chosen size: each record takes subs + 2 sections, one for itself, one for
// sub-index 0 and one per value. Two records with three values give 10 sections, under 2000 and
// 2001, each with SubNumber=4. The records are listed as manufacturer objects, and the optional
// list stays empty.
std::string ManyRecordsEds(uint32_t records, uint32_t subs) {
  std::string sections;
  std::vector<std::string> indexes;
  for (uint32_t i = 0; i < records; ++i) {
    char index[8];
    // Up to 0x4000 records stay within 0x2000 to 0x5FFF, the manufacturer-specific range of
    // CANopen.
    std::snprintf(index, sizeof index, "%04X", 0x2000 + i);
    indexes.push_back(std::string("0x") + index);
    std::string record = index;
    sections += "[" + record + "]\nParameterName=Manufacturer record " + std::to_string(i) +
                "\nObjectType=0x9\nSubNumber=" + std::to_string(subs + 1) + "\n\n";
    sections += "[" + record + "sub0]\nParameterName=Highest sub-index supported\nObjectType=0x7\nDataType=0x0005\n"
                "AccessType=ro\nDefaultValue=" + std::to_string(subs) + "\nPDOMapping=0\n\n";
    // The default varies with both numbers, so neighbouring values differ: value 2 of record 3
    // gets 2 * 7 + 3 = 17.
    for (uint32_t k = 1; k <= subs; ++k)
      sections += "[" + record + "sub" + std::to_string(k) + "]\nParameterName=Value " + std::to_string(k) +
                  " of record " + std::to_string(i) +
                  "\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\nLowLimit=0\nHighLimit=0x7FFFFFFF\nDefaultValue=" +
                  std::to_string(k * 7 + i) + "\nPDOMapping=1\n\n";
  }
  std::string text = FileInfoSection("Many records") + DeviceInfoSection(0, 0, true) + MandatoryObjectList() +
                     DeviceTypeAndErrorRegister() + IdentityObject(4, "PDOMapping=0\n") +
                     "[OptionalObjects]\nSupportedObjects=0\n\n[ManufacturerObjects]\nSupportedObjects=" +
                     std::to_string(records) + "\n";
  // The list has to stand directly behind its SupportedObjects line, which is why the sections
  // were gathered in a separate string and are added last.
  for (size_t i = 0; i < indexes.size(); ++i) text += std::to_string(i + 1) + "=" + indexes[i] + "\n";
  return text + "\n" + sections;
}

// ---- Whole fixture descriptions as files

std::vector<FixtureDescription> FixtureDescriptions() {
  // Plain variables only, a 16-bit number and a string, with no PDOs, arrays or compact entries.
  const std::string plain =
      Var("2000", "Setpoint", "0x0006", "rw", "DefaultValue=10\nPDOMapping=0\n") +
      Var("2001", "Serial number", "0x0009", "ro", "DefaultValue=abc\n");
  // The mapping value 0x20000008 names object 2000, sub-index 0, 8 bits, so 2000 is an 8-bit
  // output here, unlike in the plain fixture. Object 2003 describes its elements through
  // CompactSubObj instead of separate sections, and [2003Name] names only the third.
  const std::string rpdo =
      "[1400]\nParameterName=RPDO communication parameter\nObjectType=0x9\nSubNumber=3\n\n"
      "[1400sub0]\nParameterName=Highest sub-index supported\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\n"
      "DefaultValue=2\n\n"
      "[1400sub1]\nParameterName=COB-ID used by RPDO\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
      "DefaultValue=$NODEID+0x200\n\n"
      "[1400sub2]\nParameterName=Transmission type\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n"
      "DefaultValue=0xFF\n\n"
      "[1600]\nParameterName=RPDO mapping parameter\nObjectType=0x9\nSubNumber=2\n\n"
      "[1600sub0]\nParameterName=Number of mapped objects\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n"
      "DefaultValue=1\n\n"
      "[1600sub1]\nParameterName=Mapped object 1\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
      "DefaultValue=0x20000008\n\n" +
      Var("2000", "Output", "0x0005", "rww", "PDOMapping=1\nDefaultValue=0\n") +
      "[2003]\nParameterName=Inputs\nObjectType=0x8\nDataType=0x0006\nAccessType=rw\nCompactSubObj=4\n"
      "DefaultValue=0x10\nPDOMapping=0\n\n"
      "[2003Name]\nNrOfEntries=1\n3=Third input\n";
  // Each fixture gets its own Description and its own file name, so that one does not overwrite
  // another when they are written to one folder. The receive PDO count is raised to 1 to match
  // objects 1400 and 1600.
  return {
      {"fixture_plain", Replace(Eds({"0x2000", "0x2001"}, plain), "Compiler fixture", "Plain fixture")},
      {"fixture_tpdo", Replace(PdoEds(), "Compiler fixture", "TPDO fixture")},
      {"fixture_rpdo", Replace(Replace(Eds({"0x1400", "0x1600", "0x2000", "0x2003"}, rpdo), "NrOfRXPDO=0", "NrOfRXPDO=1"),
                               "Compiler fixture", "RPDO fixture")},
  };
}

// The paths come back in the order of FixtureDescriptions.
std::vector<std::string> WriteFixtureDescriptions(const std::string& folder) {
  std::vector<std::string> paths;
  for (const FixtureDescription& fixture : FixtureDescriptions())
    paths.push_back(WriteFileIn(folder, fixture.myName + ".eds", fixture.myText));
  return paths;
}

// ---- Edits of fixture texts

std::string Replace(std::string text, const char* from, const char* to) {
  // Only the first occurrence is replaced. A text without it fails the test and comes back
  // unchanged, so an edit that no longer fits the fixture is noticed.
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "fixture lacks: " << from;
  if (at != std::string::npos) text.replace(at, std::strlen(from), to);
  return text;
}

// Each edit works on the result of the one before, so a later edit may search for text an earlier
// one put in. An empty from appends to the end.
std::string Apply(std::string text, const Edit* edits, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Edit& edit = edits[i];
    // A null to marks the end of the used entries, since cases hold an array of fixed size. It is
    // tested before from is read, because from may be null there too.
    if (!edit.to) break;
    if (!edit.from[0]) {
      text += edit.to;
      continue;
    }
    text = Replace(std::move(text), edit.from, edit.to);
  }
  return text;
}

// Lines count from 0: in "a\nb\nc" the marker "c" gives 2. An empty marker means the last line,
// where appended text ends.
uint32_t LineOf(const std::string& text, const char* marker) {
  size_t at = marker[0] ? text.find(marker) : text.size();
  EXPECT_NE(at, std::string::npos) << "no line holds: " << marker;
  uint32_t line = 0;
  // The second bound matters when the marker is missing: at is then npos, and the loop must still
  // stop at the end of the text.
  for (size_t i = 0; i < at && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  // A closing line end does not begin another line: "a\nb\n" holds two line ends but its last line
  // is 1. A line above 0 also proves the text is not empty, as back() requires.
  if (!marker[0] && line > 0 && text.back() == '\n') --line;
  return line;
}

// ---- Documents

std::unique_ptr<EdsDocument> LoadText(const std::string& text, EdsValidateFunction validate, uint32_t checkOptions,
                                      bool* passed) {
  // The document is returned even when the checks fail, so that its messages can be examined; the
  // verdict goes to passed when that is not null.
  std::unique_ptr<EdsDocument> document(new EdsDocument);
  document->SetPath(u"/fixtures/sample.eds");
  bool hasText = document->SetText(text.data(), uint32_t(text.size()));
  EXPECT_TRUE(hasText);
  // The options must be in place before Tokenize, which is handed the validator.
  document->myCheckOptions = checkOptions;
  bool result = hasText && document->Tokenize(validate);
  if (passed) *passed = result;
  return document;
}

// Errors fail the test with a list of them, but the compile is still tried. The document is freed
// on return, and the caller owns the result.
EdsFilePtr Compile(const std::string& text) {
  std::unique_ptr<EdsDocument> document = LoadText(text, ValidateEds);
  EXPECT_EQ(document->myErrorCount, 0) << Listing(*document);
  return EdsFilePtr(EdsFile::CreateFromDocument(document.get()));
}

// ---- Findings

const EdsMessage* FindMessage(const EdsDocument& document, uint32_t code, uint32_t line, uint32_t severity) {
  // Code, line and severity must all match, and the first such message wins. The result points
  // into the document's list, so it must not be used after the document is gone.
  for (int32_t i = 0; i < document.myMessages.Count(); ++i) {
    const EdsMessage& message = document.myMessages[i];
    uint32_t messageLine = 0, column = 0;
    document.GetMessageLine(i, &messageLine, &column);
    if (message.myCode == code && messageLine == line && message.Severity() == severity) return &message;
  }
  return nullptr;
}

int32_t CountCode(const EdsDocument& document, uint32_t code) {
  int32_t count = 0;
  // The comparison adds 1 or 0; line and severity do not matter here.
  for (const EdsMessage& message : document.myMessages) count += message.myCode == code;
  return count;
}

// A null message and a message without an argument both give an empty string, so callers need no
// check of their own.
std::string ArgumentOf(const EdsMessage* message) {
  if (!message || !message->myArgument) return "";
  if (message->IsNarrow()) return message->NarrowArgument();
  return DYX_ToUtf8(message->WideArgument());
}

std::string Listing(const EdsDocument& document) {
  std::string out;
  for (int32_t i = 0; i < document.myMessages.Count(); ++i) {
    uint32_t line = 0, column = 0;
    document.GetMessageLine(i, &line, &column);
    const EdsMessage& message = document.myMessages[i];
    out += "  line " + std::to_string(line) + " code " + std::to_string(message.myCode) + " severity " +
           std::to_string(message.Severity()) + " '" + ArgumentOf(&message) + "'\n";
  }
  return out;
}

// ---- Validation fixture

EdsReferenceData* EdsValidationFixture::ourReference = nullptr;

void EdsValidationFixture::SetUpTestSuite() {
  // The reference data the build copies beside the programs.
  DYX_SetBaseDirectory(ZEK_BIN_DIR);
  // Loaded once and shared by all tests of the suite; the base directory has to be set first.
  ourReference = new EdsReferenceData;
  ourReference->LoadReferenceData();
}

void EdsValidationFixture::TearDownTestSuite() {
  delete ourReference;
  ourReference = nullptr;
}

// The global is set for each test and cleared in TearDown, so it no longer points at the data when
// the suite deletes it.
void EdsValidationFixture::SetUp() {
  DYX_SetLastError(0);
  gEdsReferenceData = ourReference;
}

void EdsValidationFixture::TearDown() {
  gEdsReferenceData = nullptr;
  myDocument.reset();
}

// Replaces the document of the previous call, which ends the life of any message pointer taken
// from it.
bool EdsValidationFixture::Validate(const std::string& text, uint32_t checkOptions) {
  bool passed = false;
  myDocument = LoadText(text, ValidateEds, checkOptions, &passed);
  return passed;
}

// Every case starts again from baseText, so edits do not add up across cases. With mustPass false
// the verdict is simply not checked; the text may pass or fail.
void EdsValidationFixture::CheckFindings(const std::string& baseText, const FindingCase* cases, size_t count,
                                         bool mustPass) {
  for (size_t i = 0; i < count; ++i) {
    const FindingCase& c = cases[i];
    SCOPED_TRACE(c.name);
    std::string text = Apply(baseText, c.edits, std::size(c.edits));
    bool passed = Validate(text);
    if (mustPass) {
      EXPECT_TRUE(passed);
    }
    // The line is looked up in the edited text, because edits can move lines.
    const EdsMessage* message = Find(c.code, LineOf(text, c.marker), c.severity);
    EXPECT_NE(message, nullptr) << "code " << c.code << " at line " << LineOf(text, c.marker) << "; found:\n"
                                << Listing();
    // The expected argument need only occur within the actual one, and a null argument skips the
    // comparison. The message is tested again because EXPECT_NE does not stop the loop.
    if (message && c.argument) {
      EXPECT_NE(ArgumentOf(message).find(c.argument), std::string::npos) << ArgumentOf(message);
    }
  }
}
