// TestNetwork: the global environment of the configuration tests, the description fixtures,
// the recording host and the network builder.
#include "TestNetwork.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "tests/eds/EdsTestFiles.h"

// Builds CANopen device description texts from options, compiles them through temporary files and
// gives the configuration tests a prepared process, a recording host and a network that owns its
// descriptions. TestEdsText assembles the sections, CompileEdsText writes them to disk for
// EdsCompileFile, and TestNetwork caches the result until its destructor. The compile step depends
// on the private folder that ConfigTestEnvironment creates in SetUp, so text fixtures can be
// compiled only while the environment is up. FakeConfigHost notes its calls as strings in myCalls,
// which a test can compare afterwards. The table below supplies the texts, one key, tab and text
// per line, with %1 to %3 as placeholders.
const char kTestTexts[] =
    "LOC_NETWORK_UNTITLED_CONFIG\tUntitled network\n"
    "LOC_NETWORK_GROUP\tGroup %1\n"
    "LOC_NETWORK_EMPTY_NODE\tEmpty node\n"
    "LOC_NETWORK_EMPTY_NODE_EXTRA\tEmpty node %1\n"
    "LOC_NETWORK_DEVICE_NAME_EXTRA\t%1 #%2\n"
    "LOC_ERROR_EDS_VALUE_DEFAULT_ASSIGNED\tnode %1 %2 keeps old default\n"
    "LOC_ERROR_EDS_VALUE_DEFAULT_CHANGED\tnode %1 %2 default changed\n"
    "LOC_ERROR_EDS_VALUE_REMOVED\tremoved %1 at %2 of node %3\n"
    "LOC_ERROR_EDS_REMOVED_ALL_SETTINGS\tnode %1 all settings removed\n"
    "LOC_ERROR_EDS_REMOVED_HEARTBEAT\tnode %1 heartbeat entries removed\n"
    "LOC_NW_TOOLTIP_PDO_REBUILD\tPDOs need a rebuild\n"
    "LOC_EDS_DATATYPE_CANT_DISPLAY_VALUE\t(no display)\n";

namespace {
// The DeviceInfo and FileInfo sections of a fixture.
std::string Header(const TestEdsOptions& o) {
  char text[2048];
  // NrOfRxPDO follows the option, but kPdoObjects defines a single receive PDO whatever the number
  // says. The two boot-up flags are complements, so a fixture is either master or slave. snprintf
  // cuts the result at 2047 characters, which limits how long the names may be.
  std::snprintf(text, sizeof text,
                "[FileInfo]\nFileName=%s.eds\nFileVersion=%u\nFileRevision=0\nEDSVersion=4.0\nDescription=fixture\n"
                "CreationTime=10:00AM\nCreationDate=01-01-2024\nCreatedBy=tests\n"
                "ModificationTime=10:00AM\nModificationDate=01-01-2024\nModifiedBy=tests\n\n"
                "[DeviceInfo]\nVendorName=Fixture Works\nVendorNumber=0x%X\nProductName=%s\n"
                "ProductNumber=0x%X\nRevisionNumber=0x%08X\nOrderCode=F1\n"
                "BaudRate_10=0\nBaudRate_20=0\nBaudRate_50=0\nBaudRate_125=1\nBaudRate_250=1\nBaudRate_500=1\n"
                "BaudRate_800=0\nBaudRate_1000=1\nSimpleBootUpMaster=%d\nSimpleBootUpSlave=%d\nGranularity=8\n"
                "DynamicChannelsSupported=0\nGroupMessaging=0\nNrOfRxPDO=%u\nNrOfTxPDO=1\nLSS_Supported=0\n\n",
                o.myBaseName.c_str(), o.myFileVersion, o.myVendorId, o.myProductName.c_str(), o.myProductCode,
                o.myRevision, o.myManager ? 1 : 0, o.myManager ? 0 : 1, o.myRxPdoCount);
  return text;
}

// The mandatory objects; 0x1018 repeats the identity of the DeviceInfo section.
std::string CommonObjects(const TestEdsOptions& o) {
  char text[2048];
  // SubNumber counts sub-index 0 as well, while the value of sub0 is the highest sub-index: four
  // sections, sub0 to sub3, give SubNumber=4 and DefaultValue=3. Keep both in step when adding an
  // entry.
  std::snprintf(text, sizeof text,
                "[1000]\nParameterName=Device type\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
                "DefaultValue=0x00000000\nPDOMapping=0\n\n"
                "[1001]\nParameterName=Error register\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\nPDOMapping=0\n\n"
                "[1018]\nParameterName=Identity\nObjectType=0x9\nSubNumber=4\n\n"
                "[1018sub0]\nParameterName=Number of entries\nObjectType=0x7\nDataType=0x0005\nAccessType=ro\n"
                "DefaultValue=3\nPDOMapping=0\n\n"
                "[1018sub1]\nParameterName=Vendor-ID\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
                "DefaultValue=0x%X\nPDOMapping=0\n\n"
                "[1018sub2]\nParameterName=Product code\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
                "DefaultValue=0x%X\nPDOMapping=0\n\n"
                "[1018sub3]\nParameterName=Revision number\nObjectType=0x7\nDataType=0x0007\nAccessType=ro\n"
                "DefaultValue=0x%08X\nPDOMapping=0\n\n",
                o.myVendorId, o.myProductCode, o.myRevision);
  return text;
}

const char kProducerHeartbeat[] =
    "[1017]\nParameterName=Producer heartbeat time\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\n"
    "DefaultValue=0\nPDOMapping=0\n\n";

// A consumer heartbeat array of n entries, default 0.
std::string Heartbeat(int entries) {
  char text[256];
  // CompactSubObj declares the entries without a section for each; 4 stands for sub-indexes 1 to
  // 4, all sharing the data type, access and default given here.
  std::snprintf(text, sizeof text,
                "[1016]\nParameterName=Consumer heartbeat time\nObjectType=0x8\nDataType=0x0007\n"
                "AccessType=rw\nDefaultValue=0\nPDOMapping=0\nCompactSubObj=%d\n\n",
                entries);
  return text;
}

// One compact array per manager per-slave object, sub-index = slave id.
std::string ManagerArrays() {
  static const char* const kNames[] = {"NMT slave assignment", "Device type identification",
                                       "Vendor identification", "Product code",
                                       "Revision number", "Serial number"};
  // Paired with kNames by position, and the loop bound of 6 covers both tables. An index added
  // here must also go into the manager list in TestEdsText, or the object has a section but no
  // entry in the object lists.
  static const char* const kIndexes[] = {"1F81", "1F84", "1F85", "1F86", "1F87", "1F88"};
  std::string text =
      "[1F80]\nParameterName=NMT startup\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
      "DefaultValue=0x00000001\nPDOMapping=0\n\n";
  // 127 entries cover the whole CANopen node id range, 1 to 127, so a slave id can be used
  // directly as the sub-index.
  for (int i = 0; i < 6; ++i)
    text += std::string("[") + kIndexes[i] + "]\nParameterName=" + kNames[i] +
            "\nObjectType=0x8\nDataType=0x0007\nAccessType=rw\nDefaultValue=0\nPDOMapping=0\nCompactSubObj=127\n\n";
  return text;
}

// The $NODEID defaults depend on the node: for node 5 the receive COB-ID is 0x205 and the transmit
// one 0x185. Both mappings hold 0x20000010, which reads as index 0x2000, sub-index 0x00, length
// 0x10 = 16 bits. That matches the 16-bit type of object 2000, which has PDOMapping=1; changing
// its type or index means changing both mappings too.
const char kPdoObjects[] =
    "[1400]\nParameterName=RPDO communication parameter\nObjectType=0x9\nSubNumber=3\n\n"
    "[1400sub0]\nParameterName=Highest sub-index supported\nObjectType=0x7\nDataType=0x0005\nAccessType=const\n"
    "DefaultValue=2\nPDOMapping=0\n\n"
    "[1400sub1]\nParameterName=COB-ID used by RPDO\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
    "DefaultValue=$NODEID+0x200\nPDOMapping=0\n\n"
    "[1400sub2]\nParameterName=Transmission type\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n"
    "DefaultValue=0xFF\nPDOMapping=0\n\n"
    "[1600]\nParameterName=RPDO mapping parameter\nObjectType=0x9\nSubNumber=2\n\n"
    "[1600sub0]\nParameterName=Number of mapped objects\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n"
    "DefaultValue=1\nPDOMapping=0\n\n"
    "[1600sub1]\nParameterName=Mapped object 1\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
    "DefaultValue=0x20000010\nPDOMapping=0\n\n"
    "[1800]\nParameterName=TPDO communication parameter\nObjectType=0x9\nSubNumber=3\n\n"
    "[1800sub0]\nParameterName=Highest sub-index supported\nObjectType=0x7\nDataType=0x0005\nAccessType=const\n"
    "DefaultValue=2\nPDOMapping=0\n\n"
    "[1800sub1]\nParameterName=COB-ID used by TPDO\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
    "DefaultValue=$NODEID+0x180\nPDOMapping=0\n\n"
    "[1800sub2]\nParameterName=Transmission type\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n"
    "DefaultValue=0xFF\nPDOMapping=0\n\n"
    "[1A00]\nParameterName=TPDO mapping parameter\nObjectType=0x9\nSubNumber=2\n\n"
    "[1A00sub0]\nParameterName=Number of mapped objects\nObjectType=0x7\nDataType=0x0005\nAccessType=rw\n"
    "DefaultValue=1\nPDOMapping=0\n\n"
    "[1A00sub1]\nParameterName=Mapped object 1\nObjectType=0x7\nDataType=0x0007\nAccessType=rw\n"
    "DefaultValue=0x20000010\nPDOMapping=0\n\n"
    "[2000]\nParameterName=Application value\nObjectType=0x7\nDataType=0x0006\nAccessType=rw\n"
    "DefaultValue=10\nPDOMapping=1\n\n"
    "[2001]\nParameterName=Label\nObjectType=0x7\nDataType=0x0009\nAccessType=rw\n"
    "DefaultValue=abc\nPDOMapping=0\n\n";

}  // namespace

// Writes the three object lists first and the sections they refer to afterwards. The same options
// steer both halves, so a condition changed in one must be changed in the other.
std::string TestEdsText(const TestEdsOptions& o) {
  std::string text = Header(o);
  text += "[MandatoryObjects]\nSupportedObjects=3\n1=0x1000\n2=0x1001\n3=0x1018\n\n";
  // The count is taken from the finished vector, so it cannot drift from the entries: 5 for a
  // plain slave without heartbeat producer, 13 for a manager with one (1 + 1 + 4 + 7).
  std::vector<std::string> optional = {"0x1016"};
  if (o.myHeartbeatProducer) optional.push_back("0x1017");
  for (const char* pdo : {"0x1400", "0x1600", "0x1800", "0x1A00"}) optional.push_back(pdo);
  if (o.myManager)
    for (const char* index : {"0x1F80", "0x1F81", "0x1F84", "0x1F85", "0x1F86", "0x1F87", "0x1F88"})
      optional.push_back(index);
  text += "[OptionalObjects]\nSupportedObjects=" + std::to_string(optional.size()) + "\n";
  for (size_t i = 0; i < optional.size(); ++i) text += std::to_string(i + 1) + "=" + optional[i] + "\n";
  std::vector<uint32_t> manufacturer = {0x2000, 0x2001};
  // Extra indexes only reach the object list here. Their sections have to come from
  // myExtraSections, which is appended unchanged at the end.
  manufacturer.insert(manufacturer.end(), o.myExtraIndexes.begin(), o.myExtraIndexes.end());
  text += "\n[ManufacturerObjects]\nSupportedObjects=" + std::to_string(manufacturer.size()) + "\n";
  for (size_t i = 0; i < manufacturer.size(); ++i) {
    char line[32];
    // List keys start at 1, so the first line is always 1=0x2000 and the first extra index gets
    // key 3.
    std::snprintf(line, sizeof line, "%zu=0x%04X\n", i + 1, unsigned(manufacturer[i]));
    text += line;
  }
  text += "\n";
  text += CommonObjects(o);
  if (o.myHeartbeatProducer) text += kProducerHeartbeat;
  text += Heartbeat(o.myHeartbeatEntries);
  text += kPdoObjects;
  if (o.myManager) text += ManagerArrays();
  text += o.myExtraSections;
  return text;
}

std::string TestManagerEdsText() {
  // Fields not set here keep the TestEdsOptions defaults; the own base name, product name and
  // product code give the manager its own identity.
  TestEdsOptions o;
  o.myManager = true;
  o.myBaseName = "test_manager";
  o.myProductName = "Test Manager";
  o.myProductCode = 0x100;
  o.myHeartbeatEntries = 4;
  return TestEdsText(o);
}

std::string TestSlaveEdsText() { return TestEdsText(TestEdsOptions()); }

namespace {

// The private folder, localisation and repository of the whole test program.
class ConfigTestEnvironment : public ::testing::Environment {
 public:
  // The order matters: SaveAndSet points the variables at theFolder, so the folder must exist
  // first, and the table file is written into it before LoadTable reads it. A failing ASSERT
  // returns at once and skips the remaining steps.
  void SetUp() override {
    // Must be a writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/zek_config_tests_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    theFolder = pattern;
    SaveAndSet("XDG_DATA_HOME", &myOldData);
    SaveAndSet("XDG_CONFIG_HOME", &myOldConfig);
    DYX_SetBaseDirectory(ZEK_BIN_DIR);

    std::string table = theFolder + "/ConfigTests.loc";
    FILE* f = std::fopen(table.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(kTestTexts, f);
    std::fclose(f);
    if (!DYX_GlobalLocalization) {
      ASSERT_TRUE(DYX_Localization::Create());
    }
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
    ASSERT_TRUE(EdsRepository::Create());
  }
  // Takes things down in reverse: the repository goes before the localisation, and the folder is
  // removed only after both are destroyed.
  void TearDown() override {
    EdsRepository::Destroy();
    DYX_Localization::Destroy();
    RemoveTree(theFolder);
    Restore("XDG_DATA_HOME", myOldData);
    Restore("XDG_CONFIG_HOME", myOldConfig);
  }

  // Static so that CompileEdsText can reach the folder without an environment object; empty until
  // SetUp has run.
  static inline std::string theFolder;

 private:
  struct Saved {
    // Tells a variable that was unset from one set to an empty string; myValue is empty in both
    // cases, but Restore must unset the first and set the second.
    bool myHad = false;
    std::string myValue;
  };
  static void SaveAndSet(const char* name, Saved* saved) {
    const char* old = std::getenv(name);
    saved->myHad = old != nullptr;
    // Copied before setenv runs, since the pointer from getenv may no longer be valid once the
    // variable is changed.
    saved->myValue = old ? old : "";
    setenv(name, theFolder.c_str(), 1);
  }
  static void Restore(const char* name, const Saved& saved) {
    if (saved.myHad)
      setenv(name, saved.myValue.c_str(), 1);
    else
      unsetenv(name);
  }
  Saved myOldData;
  Saved myOldConfig;
};

// Registration happens during static initialisation, before the tests run. GoogleTest takes
// ownership of the object, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const theEnvironment =
    ::testing::AddGlobalTestEnvironment(new ConfigTestEnvironment);

}  // namespace


std::string SharedEdsPath(const char* fileName) { return SampleEdsFolder() + "/" + fileName; }

// Widens byte by byte without decoding UTF-8, so it suits ASCII text. The unsigned char prevents
// sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
std::u16string Wide(const std::string& text) {
  std::u16string out;
  for (unsigned char c : text) out += char16_t(c);
  return out;
}

// Keeps only the low byte of each unit, so 0x20AC turns into 0xAC; a null pointer gives an empty
// string.
std::string Narrow(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += char(*text);
  return out;
}

// The compiler takes a path, so the text makes a short trip through a file that is removed again
// whether or not compiling succeeds. Returns null if the file cannot be opened. The caller has to
// release the result with EdsFile::Delete, as TestNetwork does.
EdsFile* CompileEdsText(const std::string& text, const char* baseName) {
  std::string folder = ConfigTestEnvironment::theFolder + "/fixtures";
  // The result is ignored because the folder already exists from the second call on; a real
  // failure shows up in the fopen below.
  mkdir(folder.c_str(), 0700);
  std::string path = folder + "/" + baseName + ".eds";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return nullptr;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  EdsFile* eds = EdsCompileFile(Wide(path).c_str());
  unlink(path.c_str());
  return eds;
}

EdsFile* CompileSharedEds(const char* fileName) { return EdsCompileFile(Wide(SharedEdsPath(fileName)).c_str()); }

// --- FakeConfigHost ---

void FakeConfigHost::Log(const char16_t* line) { myCalls.push_back("Log:" + Narrow(line)); }

bool FakeConfigHost::CheckConfigProblems(bool warningsAllowed) {
  myCalls.push_back(std::string("CheckConfigProblems:") + (warningsAllowed ? "1" : "0"));
  return true;
}

// Only the node id goes into myCalls. The codes replace those of the previous call, so a test sees
// just the last set; the return value is whatever the test put into myProblemCount.
uint32_t FakeConfigHost::CountNodeProblems(CanOpenConfig*, uint32_t nodeId, const uint32_t* codes,
                                           uint32_t codeCount) {
  myCalls.push_back("CountNodeProblems:" + std::to_string(nodeId));
  myProblemCodes.assign(codes, codes + codeCount);
  return myProblemCount;
}

// The attempt is recorded even when it is refused. myStatusLockFree is a preset answer, not a lock
// state: neither this call nor UnlockNodeStatus changes it.
bool FakeConfigHost::TryLockNodeStatus() {
  myCalls.push_back("TryLockNodeStatus");
  return myStatusLockFree;
}
void FakeConfigHost::UnlockNodeStatus() { myCalls.push_back("UnlockNodeStatus"); }
void FakeConfigHost::ClearNodeStatusRow(uint32_t nodeId) { myCalls.push_back("ClearNodeStatusRow:" + std::to_string(nodeId)); }
void FakeConfigHost::OnDescriptionAssigned(uint32_t nodeId) {
  myCalls.push_back("OnDescriptionAssigned:" + std::to_string(nodeId));
}
bool FakeConfigHost::PushUndoSnapshot() {
  myCalls.push_back("PushUndoSnapshot");
  return true;
}

std::vector<std::string> FakeConfigHost::LogLines() const {
  std::vector<std::string> lines;
  for (const std::string& call : myCalls)
    if (call.rfind("Log:", 0) == 0) lines.push_back(call.substr(4));
  return lines;
}

// --- TestNetwork ---

TestNetwork::~TestNetwork() {
  // The configuration is emptied while the descriptions still exist, so no node is left in it that
  // could refer to a deleted one.
  myConfig.Clear(false);
  for (auto& entry : myDescriptions) EdsFile::Delete(entry.second);
}

// Repeated calls with one name return the same object, which TestNetwork owns and tests must not
// delete. A failed compile is not cached, so the next call tries again.
EdsFile* TestNetwork::Shared(const char* fileName) {
  for (auto& entry : myDescriptions)
    if (entry.first == fileName) return entry.second;
  EdsFile* eds = CompileSharedEds(fileName);
  if (eds) myDescriptions.push_back({fileName, eds});
  return eds;
}

EdsFile* TestNetwork::FromText(const std::string& text, const char* baseName) {
  // The prefix keeps text fixtures apart from shared files of the same name. The text is not part
  // of the key: a second call with the same base name returns the first description even if the
  // text differs, so different texts need different base names.
  std::string name = std::string("text:") + baseName;
  for (auto& entry : myDescriptions)
    if (entry.first == name) return entry.second;
  EdsFile* eds = CompileEdsText(text, baseName);
  if (eds) myDescriptions.push_back({name, eds});
  return eds;
}

// The ids come in the order of myNodes, unsorted, so a test can check node order as well as
// content.
std::vector<uint32_t> TestNetwork::NodeIds() const {
  std::vector<uint32_t> ids;
  for (const CanOpenDevice* device : myConfig.myNodes) ids.push_back(device->myNodeId);
  return ids;
}
