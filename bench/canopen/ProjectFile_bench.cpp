// The project file and undo through the application framework with the real project model:
// 127 nodes of one sample description, each with 32 stored values. Saving writes the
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
#include "tests/core/SampleEdsFolder.h"

namespace {

constexpr uint32_t kValuesPerNode = 32;

// The application itself; the shell's parts it leaves to others are never reached here.
using BenchApplication = ShellStubApplication;

// The registry, the description, the project and a private folder, made once.
struct Network {
  Network() {
    char pattern[] = "/tmp/zek_project_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    myFolder = pattern;
    setenv("XDG_DOCUMENTS_DIR", myFolder.c_str(), 1);
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    myReference.LoadReferenceData();
    gEdsReferenceData = &myReference;
    if (!DYX_ReflectionRegistry::Create() || !myApp.RegisterTypes()) return;
    std::u16string edsPath = DYX_FromUtf8((SampleEdsFolder() + "/systec_IoX1_16DI_8DO.eds").c_str());
    myEds = EdsCompileFile(edsPath.c_str());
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
    myPath = DYX_FromUtf8((myFolder + "/network.kvt").c_str());
    myReady = myApp.WriteProjectFile(myPath.c_str());
  }
  ~Network() {
    myApp.myProject.Clear(false);
    EdsFile::Delete(myEds);
    gEdsReferenceData = nullptr;
    DYX_ReflectionRegistry::Destroy();
    std::string remove = myFolder + "/network.kvt";
    unlink(remove.c_str());
    rmdir(myFolder.c_str());
  }

  EdsReferenceData myReference;
  EdsFile* myEds = nullptr;
  BenchApplication myApp;
  std::string myFolder;
  std::u16string myPath;
  bool myReady = false;
};

Network& TheNetwork() {
  static Network network;
  return network;
}

void BM_SaveProjectFile(benchmark::State& state) {
  Network& network = TheNetwork();
  if (!network.myReady) return state.SkipWithError("network not built (sample description missing?)");
  for (auto _ : state)
    if (!network.myApp.WriteProjectFile(network.myPath.c_str())) return state.SkipWithError("save failed");
}

void BM_OpenProjectFile(benchmark::State& state) {
  Network& network = TheNetwork();
  if (!network.myReady) return state.SkipWithError("network not built (sample description missing?)");
  BenchApplication reader;
  for (auto _ : state)
    if (!reader.ReadProjectFile(network.myPath.c_str())) return state.SkipWithError("open failed");
  state.counters["nodes"] = double(reader.myProject.myNodes.Count());
}

// One changed value per push, so that every push stores a snapshot.
void BM_PushUndoSnapshot(benchmark::State& state) {
  Network& network = TheNetwork();
  if (!network.myReady) return state.SkipWithError("network not built (sample description missing?)");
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
