// Saving, loading and checksumming a full network: 127 nodes, each with 32 stored values on
// top of the ones its description supplies, as an object stream in memory (no file, no
// scrambling). The network uses one description, or 40 distinct ones (each stored in the
// project file), written here or taken from the outside samples when they are present.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/config/BenchNetwork.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_ObjectStream.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "eds/EdsFile.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsRepository.h"
#include "config/CanOpenConfig.h"
#include "config/ParameterValue.h"
#include "config/ProjectSchema.h"

namespace {

constexpr uint32_t kValuesPerNode = 32;

// The registry with the project schema, made once for all benchmarks.
bool SchemaReady() {
  static const bool ready = [] {
    bench::LoadReferenceData();
    return DYX_ReflectionRegistry::Create() && RegisterProjectSchema();
  }();
  return ready;
}

// A network with its stored values, made once per kind.
struct Network {
  Network(bench::Source source, uint32_t descriptions) : mySource(source), myNetwork(source, descriptions) {
    if (!SchemaReady() || !myNetwork.myReady) return;
    for (CanOpenDevice* device : myNetwork.myProject.myNodes) {
      // Values stored as the project keeps them: sorted by key, one per key.
      for (uint32_t i = 0; i < kValuesPerNode; ++i) {
        uint32_t data = device->myNodeId * 1000 + i;
        ParameterValue* value =
            CreateParameterValue(ParameterKey(0x3000 + i, 1), reinterpret_cast<const uint8_t*>(&data), 32);
        if (!value || !device->myParamValues.InsertSortedByKey(value, int32_t(value->myKey))) return;
      }
    }
    myReady = true;
  }

  std::string WhyNotReady() const { return bench::Network::WhyNotReady(mySource); }

  bench::Source mySource;
  bench::Network myNetwork;
  CanOpenConfig& myProject = myNetwork.myProject;
  bool myReady = false;
};

Network& TheNetwork() {
  static Network network(bench::Source::Fixtures, 1);
  return network;
}
Network& DistinctNetwork() {
  static Network network(bench::Source::Fixtures, 40);
  return network;
}
Network& SampleNetwork() {
  static Network network(bench::Source::Samples, 40);
  return network;
}

std::vector<uint8_t> Save(const CanOpenConfig& project, uint32_t bits) {
  uint32_t size = 0;
  uint8_t* data = nullptr;
  DYX_BinaryStream stream;
  std::vector<uint8_t> bytes;
  if (!stream.OpenMemory(DYX_STREAM_WRITE, &size, &data) || !WriteProjectObject(bits, &stream, &project)) return bytes;
  if (stream.Close()) bytes.assign(data, data + size);
  DYX_Free(data);
  return bytes;
}

void SaveBench(benchmark::State& state, uint32_t bits, Network& network = TheNetwork()) {
  if (!network.myReady) {
    state.SkipWithError(network.WhyNotReady().c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> stream = Save(network.myProject, bits);
    bytes = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.counters["stream_bytes"] = double(bytes);
  state.counters["descriptions"] = double(network.myProject.myProjectEdsFiles.Count());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_SaveProjectFile(benchmark::State& state) { SaveBench(state, DYX_REFLECT_FILE); }
void BM_SaveUndoSnapshot(benchmark::State& state) { SaveBench(state, DYX_REFLECT_UNDO); }
void BM_SaveProjectFileOf40Descriptions(benchmark::State& state) {
  SaveBench(state, DYX_REFLECT_FILE, DistinctNetwork());
}
void BM_SaveProjectFileOf40SampleDescriptions(benchmark::State& state) {
  SaveBench(state, DYX_REFLECT_FILE, SampleNetwork());
}

// Reading includes the description record (not in a repository here, so it is read and
// owned by the project) and the checks of the project read.
void BM_LoadProjectFile(benchmark::State& state) {
  Network& network = TheNetwork();
  if (!network.myReady) {
    state.SkipWithError(network.WhyNotReady().c_str());
    return;
  }
  std::vector<uint8_t> bytes = Save(network.myProject, DYX_REFLECT_FILE);
  CanOpenConfig loaded;
  for (auto _ : state) {
    uint32_t size = uint32_t(bytes.size());
    uint8_t* data = bytes.data();
    DYX_BinaryStream stream;
    if (!stream.OpenMemory(DYX_STREAM_READ, &size, &data) || !ReadProjectObject(DYX_REFLECT_FILE, &stream, &loaded)) {
      state.SkipWithError("load failed");
      return;
    }
  }
  state.counters["nodes"] = double(loaded.myNodes.Count());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_ChecksumProject(benchmark::State& state) {
  Network& network = TheNetwork();
  if (!network.myReady) {
    state.SkipWithError(network.WhyNotReady().c_str());
    return;
  }
  uint32_t checksum = 0;
  for (auto _ : state) {
    checksum = DYX_ComputeChecksum(&network.myProject);
    benchmark::DoNotOptimize(checksum);
  }
  if (checksum == 0) state.SkipWithError("checksum pass failed");
}

BENCHMARK(BM_SaveProjectFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveUndoSnapshot)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveProjectFileOf40Descriptions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveProjectFileOf40SampleDescriptions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadProjectFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChecksumProject)->Unit(benchmark::kMicrosecond);

}  // namespace
