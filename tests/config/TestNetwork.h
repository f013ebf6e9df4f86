// TestNetwork: networks for the project-model tests, built from the shared sample EDS files
// and from small description texts written in the tests, with a fake host that records
// every call the model makes upward.
//
// The test program has one global environment (set up before the first test): a private
// temporary folder as XDG_DATA_HOME and XDG_CONFIG_HOME, the program folder as the base
// for relative paths, a localisation table with the texts the model formats (kTestTexts),
// and gEdsRepository (empty) in the temporary folder. Suites must not create or destroy
// these themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConfigHost.h"
#include "tests/core/SampleEdsFolder.h"

class EdsFile;

// The language table of the test program: key TAB text, one per line.
extern const char kTestTexts[];

// What a fixture description holds: always 0x1000, 0x1001, 0x1018 (vendor, product code
// and revision as given), 0x1016 (compact array of n entries, default 0), one
// RPDO and one TPDO (0x1400/0x1600/0x1800/0x1A00, COB-IDs $NODEID+0x200 and $NODEID+0x180,
// mapping 0x20000010), 0x2000 (u16 rw default 10, mappable) and 0x2001 (visible string rw
// default "abc"); a manager adds 0x1F80 default 1 and 0x1F81, 0x1F84 to 0x1F88 as compact
// arrays of 127 entries, default 0.
struct TestEdsOptions {
  std::string myBaseName = "test_slave";     // the file name without ".eds"
  std::string myProductName = "Test Slave";
  uint32_t myVendorId = 0x5A5A;
  uint32_t myProductCode = 0x200;
  uint32_t myRevision = 0x00010000;
  uint32_t myFileVersion = 1;
  uint32_t myRxPdoCount = 1;                 // NrOfRxPDO; more than 1 makes supplied values
  bool myManager = false;
  bool myHeartbeatProducer = true;           // 0x1017 (u16 rw default 0)
  int myHeartbeatEntries = 3;                // 0x1016 CompactSubObj
  std::vector<uint32_t> myExtraIndexes;      // more manufacturer objects ...
  std::string myExtraSections;               // ... and their sections
};
std::string TestEdsText(const TestEdsOptions& options);

// The fixture of a manager (product 0x100, "Test Manager", 4 consumer entries) and of a slave
// (product 0x200, "Test Slave", 3 consumer entries), both of vendor 0x5A5A.
std::string TestManagerEdsText();
std::string TestSlaveEdsText();

// The path of a file of the outside sample corpus ("systec_IoX1_16DI_8DO.eds"); only corpus
// tests use it, after ZEK_SKIP_WITHOUT_SAMPLE_EDS().
std::string SharedEdsPath(const char* fileName);
// UTF-16 of an ASCII text, and back.
std::u16string Wide(const std::string& text);
std::string Narrow(const char16_t* text);

// Compiles an EDS text (written to a temporary file named baseName + ".eds") or a shared
// sample file as the import does. Null with the last error set; the caller deletes the
// description with EdsFile::Delete (or lets a TestNetwork own it).
EdsFile* CompileEdsText(const std::string& text, const char* baseName);
EdsFile* CompileSharedEds(const char* fileName);

// Records every call as one line, in order: "Log:<text>", "CheckConfigProblems:1",
// "CountNodeProblems:<node>", "TryLockNodeStatus", "UnlockNodeStatus",
// "ClearNodeStatusRow:<node>", "OnDescriptionAssigned:<node>", "PushUndoSnapshot".
class FakeConfigHost : public ConfigHost {
 public:
  void Log(const char16_t* line) override;
  bool CheckConfigProblems(bool warningsAllowed) override;
  uint32_t CountNodeProblems(CanOpenConfig* project, uint32_t nodeId, const uint32_t* codes,
                             uint32_t codeCount) override;
  bool TryLockNodeStatus() override;
  void UnlockNodeStatus() override;
  void ClearNodeStatusRow(uint32_t nodeId) override;
  void OnDescriptionAssigned(uint32_t nodeId) override;
  bool PushUndoSnapshot() override;

  // Only the "Log:" lines, without the prefix.
  std::vector<std::string> LogLines() const;

  std::vector<std::string> myCalls;       // every call, in order
  bool myStatusLockFree = true;           // TryLockNodeStatus's answer
  uint32_t myProblemCount = 0;            // CountNodeProblems's answer
  std::vector<uint32_t> myProblemCodes;   // the codes the last CountNodeProblems asked for
};

// A project with its fake host; owns the descriptions it compiled or was given, which
// outlive the project.
class TestNetwork {
 public:
  TestNetwork() = default;
  ~TestNetwork();
  TestNetwork(const TestNetwork&) = delete;
  TestNetwork& operator=(const TestNetwork&) = delete;

  // A corpus sample (compiled once per network; corpus tests only) / a text fixture / the two
  // built-in ones.
  EdsFile* Shared(const char* fileName);
  EdsFile* FromText(const std::string& text, const char* baseName);
  EdsFile* Manager() { return FromText(TestManagerEdsText(), "test_manager"); }
  EdsFile* Slave() { return FromText(TestSlaveEdsText(), "test_slave"); }

  // AddNode through the fake host into the last group.
  CanOpenDevice* Add(EdsFile* eds, uint32_t nodeId = 0) { return myConfig.AddNode(&myHost, eds, nodeId, nullptr); }
  CanOpenDevice* Node(uint32_t nodeId) { return myConfig.GetNode(nodeId); }
  // The node ids of the project in list order.
  std::vector<uint32_t> NodeIds() const;

  std::vector<std::pair<std::string, EdsFile*>> myDescriptions;  // owned; declared before the project
  FakeConfigHost myHost;
  CanOpenConfig myConfig;
};
