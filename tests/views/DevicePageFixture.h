// DevicePageFixture: a project of small written descriptions for the device parameter page
// tests and benchmark: a manager with the slave assignment, identity check, concise DCF and
// boot time objects, and slaves with SYNC, guarding, heartbeat and four RPDOs and TPDOs.
// The English table beside the sources gives the texts. Header only.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/CanOpenConfig.h"
#include "config/ConfigHost.h"
#include "core/DYX_Localization.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "tests/config/CommFixture.h"
#include "tests/views/OfflineConfigHost.h"
#include "tests/views/TestTexts.h"
#include "views/DevicePageObjects.h"

// Counts the change path and keeps the log lines; the model's other calls do nothing.
class PageTestHost : public OfflineConfigHost {
 public:
  // Flattens the line to ASCII so that tests can search it with plain substrings: a character
  // above 127 becomes a question mark, and a null line is kept as an empty entry.
  void Log(const char16_t* line) override {
    std::string narrow;
    for (const char16_t* p = line; p && *p; ++p) narrow += char(*p < 128 ? *p : '?');
    myLog.push_back(narrow);
  }
  // Reports success so that the page carries on with its change path; the count is what tests
  // compare before and after a tick.
  bool PushUndoSnapshot() override {
    ++mySnapshots;
    return true;
  }
  // Counts the notification whatever its argument is, and reports success as the snapshot call
  // does.
  bool OnConfigChanged(bool) override {
    ++myChanges;
    return true;
  }
  std::vector<std::string> myLog;
  int myChanges = 0;
  int mySnapshots = 0;
};

// The defaults describe a slave; a test names the fields it varies, and each zero number means
// that the generated text keeps its usual default or limit.
struct PageEdsOptions {
  uint32_t productCode = 0x300;
  bool manager = false;
  uint32_t heartbeatHigh = 0;      // a HighLimit for 0x1017 (0: none)
  bool readOnlyTransmission = false;  // RPDO and TPDO sub-index 2 read-only
  uint32_t tpdoDefaultCobId = 0;   // 0: $NODEID + 0x180 style defaults; else TPDO 1's fixed default
  bool conciseDcf = true;          // a manager's 0x1F22
};

// Starts from the sections of the communication fixture and overlays the page's own objects. The
// map is keyed by object index, so an assignment here replaces a section of the same index instead
// of writing it twice.
inline std::string PageEdsText(const PageEdsOptions& o) {
  using namespace commfixture;
  CommEdsOptions comm;
  comm.productCode = o.productCode;
  comm.manager = o.manager;
  comm.consumerEntries = 4;
  std::map<uint32_t, std::string> s = Sections(comm);
  s[0x1006] = Entry("1006", "Communication cycle period", "0x0007", "rw", "0");
  s[0x1007] = Entry("1007", "Synchronous window length", "0x0007", "rw", "0");
  // Without a limit, 0x1017 stays as the communication fixture left it, and the range is then that
  // of its data type.
  if (o.heartbeatHigh)
    s[0x1017] = Entry("1017", "Producer heartbeat time", "0x0006", "rw", "0",
                      "LowLimit=0\nHighLimit=" + Number(o.heartbeatHigh) + "\n");
  // Inhibit time, event timer and SYNC start on every PDO.
  for (uint32_t comm0 : {0x1400u, 0x1800u})
    for (uint32_t n = 0; n < 4; ++n) {
      uint32_t index = comm0 + n;
      bool receive = comm0 == 0x1400;
      // The base rises by 0x100 per PDO: n = 2 gives $NODEID+0x400 for index 0x1402 and
      // $NODEID+0x380 for 0x1802. A fixed default replaces the formula for 0x1800 alone, and then
      // every node of that description starts with the same COB-ID.
      std::string cobId = o.tpdoDefaultCobId && index == 0x1800 ? Number(o.tpdoDefaultCobId)
                                                                : "$NODEID+" + Number((receive ? 0x200 : 0x180) + 0x100 * n);
      const char* cobAccess = index == kReadOnlyCobIdPdo ? "ro" : "rw";
      // Both limits equal the default, so this one PDO has a range of a single COB-ID.
      std::string limits =
          index == kFixedLimitsPdo ? "LowLimit=" + cobId + "\nHighLimit=" + cobId + "\n" : "";
      // The 7 counts sub-index 0 as well; the highest sub-index is therefore given as 6.
      s[index] = Record(index, receive ? "RPDO communication parameter" : "TPDO communication parameter", 7) +
                 Entry(Sub(index, 0), "Highest sub-index supported", "0x0005", "const", "6") +
                 Entry(Sub(index, 1), "COB-ID", "0x0007", cobAccess, cobId, limits) +
                 Entry(Sub(index, 2), "Transmission type", "0x0005", o.readOnlyTransmission ? "ro" : "rw", "0xFF") +
                 Entry(Sub(index, 3), "Inhibit time", "0x0006", "rw", "0") +
                 Entry(Sub(index, 4), "Reserved", "0x0005", "rw", "0") +
                 Entry(Sub(index, 5), "Event timer", "0x0006", "rw", "0") +
                 Entry(Sub(index, 6), "SYNC start value", "0x0005", "rw", "0");
    }
  if (o.manager) {
    const char* names[5] = {"Device type identification", "Vendor identification", "Product code",
                            "Revision number", "Serial number"};
    // Covers 0x1F84 to 0x1F88 with 127 sub-indices each. The sub-index is the node id of the
    // slave: what the manager expects of node 5 stands at sub-index 5.
    for (uint32_t g = 0; g < 5; ++g) s[0x1F84 + g] = CompactArray(0x1F84 + g, names[g], 127);
    s[0x1F89] = Entry("1F89", "Boot time", "0x0007", "rw", "0");
    if (o.conciseDcf)
      s[0x1F22] = "[1F22]\nParameterName=Concise DCF\nObjectType=0x8\nDataType=0x000F\nAccessType=rw\n"
                  "PDOMapping=0\nCompactSubObj=127\n\n";
  }
  // The product code goes into the file name and a slave's product name, so slaves with different
  // codes can be told apart.
  std::string product = HexDigits(o.productCode);
  std::string header = HeaderText({.fileName = "page_" + product + ".eds",
                                   .description = "page fixture",
                                   .productName = o.manager ? "Page Manager" : "Page Slave " + product,
                                   .productCode = o.productCode,
                                   .orderCode = "P1",
                                   .manager = o.manager,
                                   .granularity = 8,
                                   .rxPdos = 4,
                                   .txPdos = 4});
  return header + ObjectListsAndSections(s);
}

// A project built from fixture descriptions, in a private temporary folder with the English
// texts loaded.
class PageNetwork {
 public:
  // The temporary folder comes first because the XDG variables are pointed at it; anything that
  // looks up the user's folders then stays out of the real home.
  PageNetwork() {
    char pattern[] = "/tmp/views-page-XXXXXX";
    if (mkdtemp(pattern)) myFolder = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_DOCUMENTS_DIR"})
      setenv(name, myFolder.c_str(), 1);
    // The texts are global to the process. A second network built while one is alive finds them
    // loaded, leaves the flag false and so does not free them under the first.
    if (!DYX_GlobalLocalization) {
      DYX_Localization::Create();
#ifdef ZEK_SOURCE_DIR
      std::string table = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
#else
      std::string table = std::string(ZEK_BIN_DIR) + "/Languages/English.loc";  // the benchmarks
#endif
      DYX_GlobalLocalization->LoadTable(table.c_str());
      PointTextHandlesAtTables();
      myOwnsTexts = true;
    }
    // Add puts each device into group 0, so a group has to exist before the first device.
    myConfig.myGroups.Append(new ConfigGroup());
  }
  // Tears down in order of dependence: the project's devices refer to the descriptions, so the
  // project is emptied before they are deleted.
  ~PageNetwork() {
    myConfig.Clear(false);
    for (EdsFile* eds : myDescriptions) EdsFile::Delete(eds);
    if (myOwnsTexts) FreeTestTexts();
    // The overload with an error code does not throw, which a destructor must not do; a folder
    // that cannot be removed is no test failure.
    std::error_code ignored;
    std::filesystem::remove_all(myFolder, ignored);
  }
  // A copy would delete the same descriptions and remove the same folder a second time.
  PageNetwork(const PageNetwork&) = delete;
  PageNetwork& operator=(const PageNetwork&) = delete;

  // Writes the options as a file and compiles it. Null means that the compilation failed; such a
  // result is not recorded, so the destructor has nothing to delete for it.
  EdsFile* Compile(const PageEdsOptions& options) {
    std::string path = myFolder + "/page_" + std::to_string(myDescriptions.size()) + ".eds";
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before the compiler opens the file.
    std::ofstream(path) << PageEdsText(options);
    // Widening byte by byte is right because the path is pure ASCII.
    std::u16string wide(path.begin(), path.end());
    EdsFile* eds = EdsCompileFile(wide.c_str());
    if (eds) myDescriptions.push_back(eds);
    return eds;
  }
  // Needs a description that compiled, since its product name is read at once. The device type is
  // set before the insertion, so the project never holds a manager as a slave.
  CanOpenDevice* Add(EdsFile* eds, uint32_t nodeId, bool manager = false) {
    auto* device = new CanOpenDevice(&myHost, eds, nodeId);
    device->myName.Assign(eds->myProductName.Text());
    device->myGroup = myConfig.myGroups[0];
    if (manager) device->myDeviceType = CanOpenDeviceManager;
    myConfig.InsertNodeSorted(device, nodeId);
    return device;
  }
  // Replaces the selection instead of adding to it. Each id must belong to a node of the project,
  // as the looked-up device is used unchecked.
  void Select(std::initializer_list<uint32_t> ids) {
    for (int32_t i = 0; i < myConfig.myNodes.Count(); ++i) myConfig.myNodes[i]->mySelectedFlag = false;
    for (uint32_t id : ids) myConfig.GetNode(id)->mySelectedFlag = true;
  }

  std::string myFolder;
  bool myOwnsTexts = false;
  std::vector<EdsFile*> myDescriptions;  // outlive the project
  // Declared before the project and therefore destroyed after it: each device made by Add carries
  // a pointer to this host.
  PageTestHost myHost;
  CanOpenConfig myConfig;
};
