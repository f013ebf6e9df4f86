// The project file and undo through the application framework with the real project model:
// 127 nodes of one description, each with 32 stored values. Saving writes the
// scrambled file through its temporary copy (flushed to disk, then renamed); opening reads,
// unscrambles, checks and rebuilds the project and pushes its first undo snapshot.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsRepository.h"
#include "config/CanOpenConfig.h"
#include "config/ParameterValue.h"
#include "tests/canopen/ShellStubApplication.h"
#include "bench/config/BenchNetwork.h"

namespace {

constexpr uint32_t kValuesPerNode = 32;

// The application itself; the shell's parts it leaves to others are never reached here.
using BenchApplication = ShellStubApplication;

// The registry, the description, the project and a private folder of one benchmark; all of
// it gone at its end. The description is written here (an I/O device of the configuration
// benchmarks), so the benchmark needs nothing from outside the project.
struct Network {
  Network() {
    if (myFolder.myPath.empty()) return;
    setenv("XDG_DOCUMENTS_DIR", myFolder.myPath.c_str(), 1);
    if (!DYX_ReflectionRegistry::Create()) return;
    myRegistry = true;
    if (!myApp.RegisterTypes()) return;
    myEds = myFolder.Compile(bench::DeviceText(0), "bench_io");
    if (!myEds) return;
    for (uint32_t id = 1; id <= 127; ++id) {
      CanOpenDevice* device = myApp.myProject.AddNode(nullptr, myEds, id, nullptr);
      if (!device) return;
      for (uint32_t i = 0; i < kValuesPerNode; ++i) {
        uint32_t data = id * 1000 + i;
        ParameterValue* value =
            CreateParameterValue(ParameterKey(0x3000 + i, 1), reinterpret_cast<const uint8_t*>(&data), 32);
        if (!value || !device->myParamValues.InsertSortedByKey(value, int32_t(value->myKey))) return;
      }
    }
    myPath = DYX_FromUtf8((myFolder.myPath + "/network.kvt").c_str());
    myReady = myApp.WriteProjectFile(myPath.c_str());
  }
  ~Network() {
    myApp.myProject.Clear(false);
    EdsFile::Delete(myEds);
    if (myRegistry) DYX_ReflectionRegistry::Destroy();
  }

  bench::BenchFolder myFolder;  // also the reference data and the program folder
  bool myRegistry = false;
  EdsFile* myEds = nullptr;
  BenchApplication myApp;
  std::u16string myPath;
  bool myReady = false;
};

void BM_SaveProjectFile(benchmark::State& state) {
  Network network;
  if (!network.myReady) return state.SkipWithError("the network could not be built");
  for (auto _ : state)
    if (!network.myApp.WriteProjectFile(network.myPath.c_str())) return state.SkipWithError("save failed");
}

void BM_OpenProjectFile(benchmark::State& state) {
  Network network;
  if (!network.myReady) return state.SkipWithError("the network could not be built");
  BenchApplication reader;
  for (auto _ : state)
    if (!reader.ReadProjectFile(network.myPath.c_str())) return state.SkipWithError("open failed");
  state.counters["nodes"] = double(reader.myProject.myNodes.Count());
}

// One changed value per push, so that every push stores a snapshot.
void BM_PushUndoSnapshot(benchmark::State& state) {
  Network network;
  if (!network.myReady) return state.SkipWithError("the network could not be built");
  ParameterValue* value = network.myApp.myProject.GetNode(64)->myParamValues[0];
  uint32_t round = 0;
  for (auto _ : state) {
    ++round;
    std::memcpy(value->myData, &round, 4);
    if (!network.myApp.PushUndoSnapshot(1)) return state.SkipWithError("push failed");
  }
}

BENCHMARK(BM_SaveProjectFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProjectFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PushUndoSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace
