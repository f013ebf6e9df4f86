// One full run of the PDO mapping generator, as every finished edit of the link list starts
// it: a network of 127 nodes (8 TPDOs and 8 RPDOs of 8 entries each) with 500 link rows of
// mixed sizes and transmission types, grouped, packed, given COB-IDs and written back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "eds/EdsFile.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsRepository.h"
#include "eds/MappableObjectTable.h"
#include "config/CanOpenConfig.h"
#include "config/PdoGenerator.h"
#include "config/PdoLinkList.h"

namespace {

constexpr uint32_t kNodes = 127;
constexpr uint32_t kRows = 500;
constexpr uint32_t kPdos = 8;
constexpr uint32_t kEntries = 8;

std::string Hex(uint32_t value, const char* format = "%04X") {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Var(const std::string& section, const char* name, const char* type, const char* access,
                const std::string& value, bool mappable = false, const std::string& extra = "") {
  // Appended piece by piece: "[" + text trips g++ 12's -Wrestrict false positive.
  std::string text("[");
  text.append(section).append("]\nParameterName=").append(name).append("\nObjectType=0x7\nDataType=").append(type);
  text.append("\nAccessType=").append(access).append("\nDefaultValue=").append(value).append("\n").append(extra);
  text.append("PDOMapping=").append(mappable ? "1" : "0").append("\n\n");
  return text;
}

std::string Rec(uint32_t index, const char* name, uint32_t subs) {
  std::string text("[");
  text.append(Hex(index)).append("]\nParameterName=").append(name).append("\nObjectType=0x9\nSubNumber=");
  text.append(std::to_string(subs)).append("\n\n");
  return text;
}

// A device with 8 TPDOs, 8 RPDOs, u8/u16/u32 dummies and 32 mappable objects of each size.
std::string BenchEdsText() {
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
    for (uint32_t n = 0; n < kPdos; ++n) {
      uint32_t comm = (tpdo ? 0x1800 : 0x1400) + n;
      std::string cobId = n < 4 ? "$NODEID+0x" + Hex((tpdo ? 0x180 : 0x200) + 0x100 * n, "%X") : "0x80000000";
      body += Rec(comm, "PDO communication parameter", tpdo ? 6 : 3) +
              Var(Hex(comm) + "sub0", "Highest sub-index", "0x0005", "const", tpdo ? "6" : "2") +
              Var(Hex(comm) + "sub1", "COB-ID", "0x0007", "rw", cobId) +
              Var(Hex(comm) + "sub2", "Transmission type", "0x0005", "rw", "0xFF");
      if (tpdo)
        body += Var(Hex(comm) + "sub3", "Inhibit time", "0x0006", "rw", "0") +
                Var(Hex(comm) + "sub5", "Event timer", "0x0006", "rw", "0") +
                Var(Hex(comm) + "sub6", "SYNC start", "0x0005", "rw", "0");
      addOptional(comm);
    }
    for (uint32_t n = 0; n < kPdos; ++n) {
      uint32_t mapping = (tpdo ? 0x1A00 : 0x1600) + n;
      body += Rec(mapping, "PDO mapping parameter", kEntries + 1) +
              Var(Hex(mapping) + "sub0", "Count", "0x0005", "rw", "0", false,
                  "LowLimit=0\nHighLimit=" + std::to_string(kEntries) + "\n");
      for (uint32_t k = 1; k <= kEntries; ++k) body += Var(Hex(mapping) + "sub" + std::to_string(k), "Entry", "0x0007", "rw", "0");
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
  return "[FileInfo]\nFileName=bench.eds\nFileVersion=1\nFileRevision=0\nEDSVersion=4.0\nDescription=bench\n"
         "CreationTime=10:00AM\nCreationDate=01-01-2024\nCreatedBy=bench\nModificationTime=10:00AM\n"
         "ModificationDate=01-01-2024\nModifiedBy=bench\n\n"
         "[DeviceInfo]\nVendorName=Bench\nVendorNumber=0x5A5A\nProductName=Bench Node\nProductNumber=0x700\n"
         "RevisionNumber=0x00010000\nOrderCode=B1\nBaudRate_10=0\nBaudRate_20=0\nBaudRate_50=0\nBaudRate_125=1\n"
         "BaudRate_250=1\nBaudRate_500=1\nBaudRate_800=0\nBaudRate_1000=1\nSimpleBootUpMaster=0\n"
         "SimpleBootUpSlave=1\nGranularity=8\nDynamicChannelsSupported=0\nGroupMessaging=0\nNrOfRxPDO=8\n"
         "NrOfTxPDO=8\nLSS_Supported=0\n\n[DummyUsage]\nDummy0005=1\nDummy0006=1\nDummy0007=1\n\n"
         "[MandatoryObjects]\nSupportedObjects=3\n1=0x1000\n2=0x1001\n3=0x1018\n\n[OptionalObjects]\nSupportedObjects=" +
         std::to_string(optionalCount) + "\n" + optional + "\n[ManufacturerObjects]\nSupportedObjects=" +
         std::to_string(manufacturerCount) + "\n" + manufacturer + "\n" + body;
}

// The network and its rows, made once: row i goes from node 1 + i % 127 to the node 37
// further on, with objects of 8, 16 or 32 bits, and every fifth row event-driven with a
// timer; each source and destination object is used once.
struct Network {
  Network() {
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    myReference.LoadReferenceData();
    gEdsReferenceData = &myReference;
    char folder[] = "/tmp/pdo_generator_bench_XXXXXX";
    if (!mkdtemp(folder)) return;
    std::string path = std::string(folder) + "/bench.eds";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::string text = BenchEdsText();
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::u16string wide(path.begin(), path.end());
    myEds = EdsCompileFile(wide.c_str());
    unlink(path.c_str());
    rmdir(folder);
    if (!myEds) return;
    for (uint32_t id = 1; id <= kNodes; ++id)
      if (!myProject.AddNode(nullptr, myEds, id, nullptr)) return;
    if (!myList.RebuildNodeInfos(&myProject) || !myList.ResetRows(int32_t(kRows) + 1, 0)) return;
    const MappableObjectTable* table = myList.GetEdsObjects(myEds);
    uint32_t sent[kNodes] = {}, received[kNodes] = {};
    for (uint32_t i = 0; i < kRows; ++i) {
      uint32_t source = i % kNodes, destination = (source + 37) % kNodes;
      uint32_t size = i % 3;  // 8, 16, 32 bits
      PdoLink& row = myList.myVisibleRows[int32_t(i)];
      row.mySource = PdoLinkEndpoint(source, uint32_t(table->Find(0x2000 + 0x100 * size + sent[source]++, 0)));
      row.myDestination =
          PdoLinkEndpoint(destination, uint32_t(table->Find(0x2000 + 0x100 * size + received[destination]++, 0)));
      row.myTransmissionType = i % 5 == 0 ? 254 : 255;
      row.myEventTimer = i % 5 == 0 ? 100 : 0;
    }
    myReady = true;
  }
  ~Network() {
    myList.Clear();
    myProject.Clear(false);
    EdsFile::Delete(myEds);
    gEdsReferenceData = nullptr;
  }

  EdsReferenceData myReference;
  EdsFile* myEds = nullptr;
  CanOpenConfig myProject;
  PdoLinkList myList;
  bool myReady = false;
};

Network& TheNetwork() {
  static Network network;
  return network;
}

void BM_PdoGeneratorFullRun(benchmark::State& state) {
  Network& network = TheNetwork();
  if (!network.myReady) {
    state.SkipWithError("network could not be built");
    return;
  }
  for (auto _ : state) {
    PdoMapGenerator generator(&network.myProject, nullptr);
    bool ok = generator.Generate(&network.myList);
    if (!ok || generator.Failed()) {
      state.SkipWithError("generator run failed");
      return;
    }
    benchmark::DoNotOptimize(ok);
  }
  state.counters["rows"] = kRows;
}
BENCHMARK(BM_PdoGeneratorFullRun)->Unit(benchmark::kMillisecond);

}  // namespace
