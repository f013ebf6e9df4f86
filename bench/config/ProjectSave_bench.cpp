// Saving, loading and checksumming a full network: 127 nodes of one sample description, each
// with 32 stored values on top of the ones its description supplies, as an object stream in
// memory (no file, no scrambling).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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
#include "tests/core/SampleEdsFolder.h"

namespace {

constexpr uint32_t kValuesPerNode = 32;

// The registry, the description and the project, made once for all benchmarks.
struct Network {
  Network() {
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    myReference.LoadReferenceData();
    gEdsReferenceData = &myReference;
    if (!DYX_ReflectionRegistry::Create() || !RegisterProjectSchema()) return;
    std::string path = SampleEdsFolder() + "/systec_IoX1_16DI_8DO.eds";
    std::u16string wide(path.begin(), path.end());
    myEds = EdsCompileFile(wide.c_str());
    if (!myEds) return;
    for (uint32_t id = 1; id <= 127; ++id) {
      CanOpenDevice* device = myProject.AddNode(nullptr, myEds, id, nullptr);
      if (!device) return;
      // Values stored as the project keeps them: sorted by key, one per key.
      for (uint32_t i = 0; i < kValuesPerNode; ++i) {
        uint32_t data = id * 1000 + i;
        ParameterValue* value =
            CreateParameterValue(ParameterKey(0x3000 + i, 1), reinterpret_cast<const uint8_t*>(&data), 32);
        if (!value || !device->myParamValues.InsertSortedByKey(value, int32_t(value->myKey))) return;
      }
    }
    myReady = true;
  }
  ~Network() {
    myProject.Clear(false);
    EdsFile::Delete(myEds);
    gEdsReferenceData = nullptr;
    DYX_ReflectionRegistry::Destroy();
  }

  EdsReferenceData myReference;
  EdsFile* myEds = nullptr;
  CanOpenConfig myProject;
  bool myReady = false;
};

Network& TheNetwork() {
  static Network network;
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

void SaveBench(benchmark::State& state, uint32_t bits) {
  Network& network = TheNetwork();
  if (!network.myReady) {
    state.SkipWithError(SampleEdsFolderExists() ? "network not built" : SampleEdsMissingText().c_str());
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> stream = Save(network.myProject, bits);
    bytes = stream.size();
    benchmark::DoNotOptimize(stream.data());
  }
  state.counters["stream_bytes"] = double(bytes);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_SaveProjectFile(benchmark::State& state) { SaveBench(state, DYX_REFLECT_FILE); }
void BM_SaveUndoSnapshot(benchmark::State& state) { SaveBench(state, DYX_REFLECT_UNDO); }

// Reading includes the description record (not in a repository here, so it is read and
// owned by the project) and the checks of the project read.
void BM_LoadProjectFile(benchmark::State& state) {
  Network& network = TheNetwork();
  if (!network.myReady) {
    state.SkipWithError(SampleEdsFolderExists() ? "network not built" : SampleEdsMissingText().c_str());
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
    state.SkipWithError(SampleEdsFolderExists() ? "network not built" : SampleEdsMissingText().c_str());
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
BENCHMARK(BM_LoadProjectFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChecksumProject)->Unit(benchmark::kMicrosecond);

}  // namespace
