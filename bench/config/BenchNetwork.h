// BenchNetwork: full networks for the configuration benchmarks. Descriptions are written
// here (an I/O device with the communication objects of the predefined connection set, four
// RPDOs and four TPDOs, a second SDO server left unconfigured, and application objects whose
// number differs per variant), or taken from the outside sample folder (ZEK_SAMPLE_EDS_DIR,
// default ../shared/eds) when it is present. Header only: each benchmark file includes it.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsRepository.h"
#include "tests/core/SampleEdsFolder.h"

namespace bench {

inline std::string Hex(uint32_t value, const char* format = "%04X") {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Appended piece by piece: "[" + text trips g++ 12's -Wrestrict false positive.
inline std::string Var(const std::string& section, const char* name, const char* type, const char* access,
                       const std::string& value, bool mappable = false, const std::string& extra = "") {
  std::string text("[");
  text.append(section).append("]\nParameterName=").append(name).append("\nObjectType=0x7\nDataType=").append(type);
  text.append("\nAccessType=").append(access).append("\nDefaultValue=").append(value).append("\n").append(extra);
  text.append("PDOMapping=").append(mappable ? "1" : "0").append("\n\n");
  return text;
}

inline std::string Rec(uint32_t index, const char* name, uint32_t subs, uint32_t objectType = 9) {
  std::string text("[");
  text.append(Hex(index)).append("]\nParameterName=").append(name).append("\nObjectType=0x");
  text.append(std::to_string(objectType)).append("\nSubNumber=").append(std::to_string(subs)).append("\n\n");
  return text;
}

// An object list of a description: its "n=0x..." lines and how many.
struct ObjectList {
  std::string myLines;
  int myCount = 0;
};

// A whole description of vendor 0x5A5A "Bench", revision 0x00010000, with pdos RPDOs and
// TPDOs, dummy types u8, u16 and u32, the mandatory objects 0x1000, 0x1001 and 0x1018, the
// other object lists and the sections.
inline std::string DescriptionText(const std::string& baseName, const std::string& productName, uint32_t product,
                                   uint32_t pdos, const ObjectList& optional, const ObjectList& manufacturer,
                                   const std::string& body) {
  return "[FileInfo]\nFileName=" + baseName +
         ".eds\nFileVersion=1\nFileRevision=0\nEDSVersion=4.0\nDescription=bench\n"
         "CreationTime=10:00AM\nCreationDate=01-01-2024\nCreatedBy=bench\nModificationTime=10:00AM\n"
         "ModificationDate=01-01-2024\nModifiedBy=bench\n\n"
         "[DeviceInfo]\nVendorName=Bench\nVendorNumber=0x5A5A\nProductName=" +
         productName + "\nProductNumber=0x" + Hex(product, "%X") +
         "\nRevisionNumber=0x00010000\nOrderCode=B1\nBaudRate_10=0\nBaudRate_20=0\nBaudRate_50=0\nBaudRate_125=1\n"
         "BaudRate_250=1\nBaudRate_500=1\nBaudRate_800=0\nBaudRate_1000=1\nSimpleBootUpMaster=0\n"
         "SimpleBootUpSlave=1\nGranularity=8\nDynamicChannelsSupported=0\nGroupMessaging=0\nNrOfRxPDO=" +
         std::to_string(pdos) + "\nNrOfTxPDO=" + std::to_string(pdos) +
         "\nLSS_Supported=0\n\n[DummyUsage]\nDummy0005=1\nDummy0006=1\nDummy0007=1\n\n"
         "[MandatoryObjects]\nSupportedObjects=3\n1=0x1000\n2=0x1001\n3=0x1018\n\n[OptionalObjects]\nSupportedObjects=" +
         std::to_string(optional.myCount) + "\n" + optional.myLines + "\n[ManufacturerObjects]\nSupportedObjects=" +
         std::to_string(manufacturer.myCount) + "\n" + manufacturer.myLines + "\n" + body;
}

// A PDO communication record: sub-index 0 (access given), the COB-ID, the transmission type,
// and for a TPDO inhibit time, event timer and SYNC start.
inline std::string PdoCommRecord(uint32_t comm, bool tpdo, const std::string& cobId, const char* countAccess) {
  std::string text = Rec(comm, "PDO communication parameter", tpdo ? 6 : 3) +
                     Var(Hex(comm) + "sub0", "Highest sub-index", "0x0005", countAccess, tpdo ? "6" : "2") +
                     Var(Hex(comm) + "sub1", "COB-ID", "0x0007", "rw", cobId) +
                     Var(Hex(comm) + "sub2", "Transmission type", "0x0005", "rw", "0xFF");
  if (tpdo)
    text += Var(Hex(comm) + "sub3", "Inhibit time", "0x0006", "rw", "0") +
            Var(Hex(comm) + "sub5", "Event timer", "0x0006", "rw", "0") +
            Var(Hex(comm) + "sub6", "SYNC start", "0x0005", "rw", "0");
  return text;
}

// One I/O device description; variant v has product code 0x1000 + v and 16 + 4 x (v % 16)
// application arrays of 8 entries, so that every variant is a description of its own.
inline std::string DeviceText(uint32_t variant) {
  std::string optional, manufacturer, body;
  int optionalCount = 0, manufacturerCount = 0;
  auto addOptional = [&](uint32_t index) { optional += std::to_string(++optionalCount) + "=0x" + Hex(index) + "\n"; };
  const uint32_t product = 0x1000 + variant;
  body += Var("1000", "Device type", "0x0007", "ro", "0x000F0191") + Var("1001", "Error register", "0x0005", "ro", "0") +
          Rec(0x1018, "Identity", 4) + Var("1018sub0", "Entries", "0x0005", "ro", "3") +
          Var("1018sub1", "Vendor", "0x0007", "ro", "0x5A5A") +
          Var("1018sub2", "Product", "0x0007", "ro", "0x" + Hex(product, "%X")) +
          Var("1018sub3", "Revision", "0x0007", "ro", "0x10000");
  body += Var("1005", "COB-ID SYNC", "0x0007", "rw", "0x80") + Var("1006", "Cycle period", "0x0007", "rw", "0") +
          Var("100C", "Guard time", "0x0006", "rw", "0") + Var("100D", "Life time factor", "0x0005", "rw", "0") +
          Var("1014", "COB-ID EMCY", "0x0007", "rw", "$NODEID+0x80") +
          Var("1015", "Inhibit time EMCY", "0x0006", "rw", "0") +
          "[1016]\nParameterName=Consumer heartbeat time\nObjectType=0x8\nDataType=0x0007\nAccessType=rw\n"
          "DefaultValue=0\nPDOMapping=0\nCompactSubObj=4\n\n" +
          Var("1017", "Producer heartbeat time", "0x0006", "rw", "0");
  for (uint32_t index : {0x1005u, 0x1006u, 0x100Cu, 0x100Du, 0x1014u, 0x1015u, 0x1016u, 0x1017u}) addOptional(index);
  // The default server, and a second one whose COB-IDs are 0 until it is configured.
  for (uint32_t server = 0; server < 2; ++server) {
    uint32_t index = 0x1200 + server;
    std::string request = server == 0 ? "$NODEID+0x600" : "0";
    std::string response = server == 0 ? "$NODEID+0x580" : "0";
    const char* access = server == 0 ? "ro" : "rw";
    body += Rec(index, "SDO server parameter", 3) + Var(Hex(index) + "sub0", "Entries", "0x0005", "ro", "2") +
            Var(Hex(index) + "sub1", "COB-ID client to server", "0x0007", access, request) +
            Var(Hex(index) + "sub2", "COB-ID server to client", "0x0007", access, response);
    addOptional(index);
  }
  for (bool tpdo : {false, true}) {
    for (uint32_t n = 0; n < 4; ++n) {
      uint32_t comm = (tpdo ? 0x1800 : 0x1400) + n;
      std::string cobId = "$NODEID+0x" + Hex((tpdo ? 0x180 : 0x200) + 0x100 * n, "%X");
      body += PdoCommRecord(comm, tpdo, n == 0 ? cobId : "0x80000000", "ro");
      addOptional(comm);
    }
    for (uint32_t n = 0; n < 4; ++n) {
      uint32_t mapping = (tpdo ? 0x1A00 : 0x1600) + n;
      uint32_t first = tpdo ? 0x60000108 : 0x62000108;
      body += Rec(mapping, "PDO mapping parameter", 9) +
              Var(Hex(mapping) + "sub0", "Count", "0x0005", "rw", n == 0 ? "1" : "0");
      for (uint32_t k = 1; k <= 8; ++k)
        body += Var(Hex(mapping) + "sub" + std::to_string(k), "Entry", "0x0007", "rw",
                    n == 0 && k == 1 ? "0x" + Hex(first, "%08X") : "0");
      addOptional(mapping);
    }
  }
  // Profile objects: 8 digital inputs and outputs.
  for (uint32_t index : {0x6000u, 0x6200u}) {
    bool input = index == 0x6000;
    body += Rec(index, input ? "Read inputs" : "Write outputs", 9, 8) +
            Var(Hex(index) + "sub0", "Entries", "0x0005", "ro", "8");
    for (uint32_t k = 1; k <= 8; ++k)
      body += Var(Hex(index) + "sub" + std::to_string(k), "Byte", "0x0005", input ? "ro" : "rw", "0", true);
    addOptional(index);
  }
  const uint32_t arrays = 16 + 4 * (variant % 16);
  for (uint32_t a = 0; a < arrays; ++a) {
    uint32_t index = 0x2000 + a;
    body += Rec(index, "Application parameters", 9, 8) + Var(Hex(index) + "sub0", "Entries", "0x0005", "ro", "8");
    for (uint32_t k = 1; k <= 8; ++k)
      body += Var(Hex(index) + "sub" + std::to_string(k), "Parameter", "0x0007", "rw", std::to_string(a * 8 + k),
                  k <= 2);
    manufacturer += std::to_string(++manufacturerCount) + "=0x" + Hex(index) + "\n";
  }
  return DescriptionText("bench_io_" + std::to_string(variant), "Bench IO " + std::to_string(variant), product, 4,
                         {optional, optionalCount}, {manufacturer, manufacturerCount}, body);
}

// A device for the PDO mapping benchmarks: pdos TPDOs and RPDOs of entries entries each, u8/u16/u32
// dummies and 32 mappable objects of each size (0x2000.., 0x2100.., 0x2200..).
inline std::string PdoBenchEdsText(uint32_t pdos, uint32_t entries) {
  std::string optional, manufacturer, body;
  int optionalCount = 0, manufacturerCount = 0;
  auto addOptional = [&](uint32_t index) { optional += std::to_string(++optionalCount) + "=0x" + Hex(index) + "\n"; };
  body += Var("1000", "Device type", "0x0007", "ro", "0x191") + Var("1001", "Error register", "0x0005", "ro", "0") +
          Rec(0x1018, "Identity", 4) + Var("1018sub0", "Entries", "0x0005", "ro", "3") +
          Var("1018sub1", "Vendor", "0x0007", "ro", "0x5A5A") + Var("1018sub2", "Product", "0x0007", "ro", "0x700") +
          Var("1018sub3", "Revision", "0x0007", "ro", "0x10000");
  body += Var("1014", "COB-ID EMCY", "0x0007", "rw", "$NODEID+0x80");
  addOptional(0x1014);
  body += Var("1017", "Producer heartbeat time", "0x0006", "rw", "0");
  addOptional(0x1017);
  for (bool tpdo : {false, true}) {
    for (uint32_t n = 0; n < pdos; ++n) {
      uint32_t comm = (tpdo ? 0x1800 : 0x1400) + n;
      std::string cobId = n < 4 ? "$NODEID+0x" + Hex((tpdo ? 0x180 : 0x200) + 0x100 * n, "%X") : "0x80000000";
      body += PdoCommRecord(comm, tpdo, cobId, "const");
      addOptional(comm);
    }
    for (uint32_t n = 0; n < pdos; ++n) {
      uint32_t mapping = (tpdo ? 0x1A00 : 0x1600) + n;
      body += Rec(mapping, "PDO mapping parameter", entries + 1) +
              Var(Hex(mapping) + "sub0", "Count", "0x0005", "rw", "0", false,
                  "LowLimit=0\nHighLimit=" + std::to_string(entries) + "\n");
      for (uint32_t k = 1; k <= entries; ++k) body += Var(Hex(mapping) + "sub" + std::to_string(k), "Entry", "0x0007", "rw", "0");
      addOptional(mapping);
    }
  }
  static const char* const kTypes[] = {"0x0005", "0x0006", "0x0007"};
  for (uint32_t size = 0; size < 3; ++size)
    for (uint32_t i = 0; i < 32; ++i) {
      uint32_t index = 0x2000 + 0x100 * size + i;
      body += Var(Hex(index), "Value", kTypes[size], "rw", "0", true);
      manufacturer += std::to_string(++manufacturerCount) + "=0x" + Hex(index) + "\n";
    }
  return bench::DescriptionText("bench", "Bench Node", 0x700, pdos, {optional, optionalCount},
                                {manufacturer, manufacturerCount}, body);
}

// The reference data beside the program (profile databases, vendor table, object data),
// which the validation of outside descriptions consults; loaded once.
inline void LoadReferenceData() {
  static EdsReferenceData reference;
  static const bool loaded = [] {
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    reference.LoadReferenceData();
    gEdsReferenceData = &reference;
    return true;
  }();
  (void)loaded;
}

// A private folder with XDG_DATA_HOME and XDG_CONFIG_HOME pointed at it, and the program
// folder as the base of relative paths; removed on destruction.
class BenchFolder {
 public:
  BenchFolder() {
    char pattern[] = "/tmp/zek_config_bench_XXXXXX";
    if (mkdtemp(pattern)) myPath = pattern;
    setenv("XDG_DATA_HOME", myPath.c_str(), 1);
    setenv("XDG_CONFIG_HOME", myPath.c_str(), 1);
    LoadReferenceData();
  }
  ~BenchFolder() {
    if (!myPath.empty()) std::system(("rm -rf '" + myPath + "'").c_str());
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  // Compiles a description text written to a file of the folder.
  EdsFile* Compile(const std::string& text, const std::string& baseName) const {
    std::string path = myPath + "/" + baseName + ".eds";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return nullptr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::u16string wide(path.begin(), path.end());
    EdsFile* eds = EdsCompileFile(wide.c_str());
    unlink(path.c_str());
    return eds;
  }

  std::string myPath;
};

// Where a network's descriptions come from.
enum class Source { Fixtures, Samples };

// A network of 127 nodes over count descriptions (node k uses description k % count; of the
// samples, the first count that compile, or fewer when fewer do). Every
// node transmits its first TPDO, and node k's first RPDO receives node k - 1's first TPDO
// (node 1 receives node 127's), as a configured network does.
class Network {
 public:
  // Why a benchmark over this network cannot run.
  static std::string WhyNotReady(Source source) {
    if (source == Source::Samples && !SampleEdsFolderExists()) return SampleEdsMissingText();
    return "the descriptions did not compile";
  }

  Network(Source source, uint32_t count) {
    if (source == Source::Fixtures) {
      for (uint32_t v = 0; v < count; ++v)
        if (EdsFile* eds = myFolder.Compile(DeviceText(v), "bench_io_" + std::to_string(v)))
          myDescriptions.push_back(eds);
    } else {
      std::vector<std::string> names;
      if (DIR* dir = opendir(SampleEdsFolder().c_str())) {
        while (dirent* entry = readdir(dir)) {
          std::string name = entry->d_name;
          if (name.size() > 4 && (DYX_EqualsNoCase(name.c_str() + name.size() - 4, ".eds") ||
                                  DYX_EqualsNoCase(name.c_str() + name.size() - 4, ".dcf")))
            names.push_back(name);
        }
        closedir(dir);
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) {
        if (myDescriptions.size() == count) break;
        std::string path = SampleEdsFolder() + "/" + name;
        std::u16string wide(path.begin(), path.end());
        if (EdsFile* eds = EdsCompileFile(wide.c_str())) myDescriptions.push_back(eds);
      }
    }
    // Of the samples, those that compile (at most count) take part.
    if (myDescriptions.empty() || (source == Source::Fixtures && myDescriptions.size() != count)) return;
    for (uint32_t nodeId = 1; nodeId <= 127; ++nodeId) {
      EdsFile* eds = myDescriptions[nodeId % myDescriptions.size()];
      CanOpenDevice* device = myProject.AddNode(nullptr, eds, nodeId, nullptr);
      if (!device) return;
      device->SetValueU32(0x1800, 1, 0x180 + nodeId);
      device->SetValueU32(0x1400, 1, 0x180 + (nodeId == 1 ? 127 : nodeId - 1));
    }
    myReady = myProject.myNodes.Count() == 127;
  }
  ~Network() {
    myProject.Clear(false);
    for (EdsFile* eds : myDescriptions) EdsFile::Delete(eds);
  }
  Network(const Network&) = delete;
  Network& operator=(const Network&) = delete;

  BenchFolder myFolder;
  std::vector<EdsFile*> myDescriptions;
  CanOpenConfig myProject;
  bool myReady = false;
};

}  // namespace bench
