// The simulated network's costs: building a full network of 127 nodes from the default
// EDS files (goal: under 100 ms) and one expedited upload through the module engine
// (goal: under 50 us).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "SimModule.h"
#include "SimNetwork.h"
#include "SimNetworkFile.h"

namespace {

// A network file of 127 nodes in a private folder: the manager as node 1, then digital I/O
// modules and drives by turns, all from the EDS files beside the program.
class FullNetworkFile {
 public:
  FullNetworkFile() {
    char pattern[] = "/tmp/zek-sim-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    myFolder = pattern;
    std::string eds = std::string(ZEK_BIN_DIR) + "/Simulator/";
    std::string text = "[Module]\nNodeId=1\n[Node 1]\nEDS=" + eds + "Manager.eds\n";
    for (int id = 2; id <= 127; ++id)
      text += "[Node " + std::to_string(id) + "]\nEDS=" + eds + (id % 2 ? "Drive.eds" : "DigitalIO.eds") + "\n";
    myPath = myFolder + "/Network.ini";
    FILE* f = fopen(myPath.c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  ~FullNetworkFile() {
    unlink(myPath.c_str());
    rmdir(myFolder.c_str());
  }
  const std::string& Path() const { return myPath; }

 private:
  std::string myFolder;
  std::string myPath;
};

std::unique_ptr<SimNetwork> Load(const std::string& path, benchmark::State& state) {
  SimNetworkSpec spec;
  std::string problem;
  bool missing = false;
  std::unique_ptr<SimNetwork> network;
  if (SimReadNetworkFile(path, &spec, &problem)) network = SimNetwork::Build(spec, 1000, &problem, &missing);
  if (!network) state.SkipWithError(problem.c_str());
  return network;
}

void BM_LoadFullNetwork(benchmark::State& state) {
  FullNetworkFile file;
  for (auto _ : state) {
    std::unique_ptr<SimNetwork> network = Load(file.Path(), state);
    if (!network) break;
    network->AdvanceTo(1'000'000);  // every node boots; the manager starts them all
    benchmark::DoNotOptimize(network->Node(127));
  }
}
BENCHMARK(BM_LoadFullNetwork)->Unit(benchmark::kMillisecond);

void BM_ExpeditedUpload(benchmark::State& state) {
  FullNetworkFile file;
  std::unique_ptr<SimNetwork> network = Load(file.Path(), state);
  if (!network) return;
  SimModule module(*network);
  uint64_t now = 1'000'000;
  module.Tick(now);
  const uint8_t request[] = {0x5C, 0x02, 0x64, 0x18, 0x10, 0x02};  // node 100, 0x1018 sub 2
  for (auto _ : state) {
    now += 10;
    SimReply reply = module.Handle(request, sizeof(request), now);
    benchmark::DoNotOptimize(reply.bytes.data());
  }
}
BENCHMARK(BM_ExpeditedUpload)->Unit(benchmark::kMicrosecond);

}  // namespace
