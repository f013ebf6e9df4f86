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
#include "bench/config/BenchNetwork.h"

namespace {

constexpr uint32_t kNodes = 127;
constexpr uint32_t kRows = 500;
constexpr uint32_t kPdos = 8;
constexpr uint32_t kEntries = 8;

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
    std::string text = bench::PdoBenchEdsText(kPdos, kEntries);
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
