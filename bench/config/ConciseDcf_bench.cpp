// Concise DCF speed: the DCF of every node of a full network (127 nodes of the sample I/O,
// drive and power-supply descriptions), each with the export order table read anew as the
// download does, for each writer option.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConciseDcf.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Path.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "tests/eds/EdsTestFiles.h"

namespace {

const char* const kSamples[] = {
    "systec_IoX1_16DI_8DO.eds", "systec_IoX2_24DI.eds", "systec_IoX3_24DO.eds",
    "systec_IoX4_8AI.eds",      "systec_IoX5_8RTD.eds", "systec_IoX6_8AO.eds",
    "systec_IoX7_8TC.eds",      "systec_phyPS409Y.eds", "ros2canopen_06bd0259_cia402_slave.eds",
};

// A network of 127 nodes over the sample descriptions, with its own private folders.
class Network {
 public:
  Network() {
    char pattern[] = "/tmp/concise_dcf_bench_XXXXXX";
    myHome = mkdtemp(pattern) ? pattern : "";
    setenv("XDG_DATA_HOME", myHome.c_str(), 1);
    setenv("XDG_CONFIG_HOME", myHome.c_str(), 1);
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    EdsRepository::Create();
    for (const char* sample : kSamples) {
      std::string path = SampleEdsFolder() + "/" + sample;
      std::u16string wide(path.begin(), path.end());
      if (EdsFile* eds = EdsCompileFile(wide.c_str())) myDescriptions.push_back(eds);
    }
    if (myDescriptions.empty()) return;
    for (uint32_t nodeId = 1; nodeId <= 127; ++nodeId) {
      EdsFile* eds = myDescriptions[nodeId % myDescriptions.size()];
      auto* device = new CanOpenDevice(nullptr, eds, nodeId);
      if (!device) continue;
      device->ApplyEdsValues(false);
      // Every node transmits its first TPDO, as a configured network does.
      device->SetValueU32(0x1800, 1, 0x180 + nodeId);
      if (!myProject.InsertNodeSorted(device, nodeId)) CanOpenDevice::Delete(device);
    }
  }
  ~Network() {
    myProject.Clear(false);
    for (EdsFile* eds : myDescriptions) EdsFile::Delete(eds);
    EdsRepository::Destroy();
    RemoveTree(myHome);
  }

  std::string myHome;
  std::vector<EdsFile*> myDescriptions;
  CanOpenConfig myProject;
};

void BM_ConciseDcfOfEveryNode(benchmark::State& state) {
  Network network;
  if (network.myProject.myNodes.Count() != 127) {
    state.SkipWithError(SampleEdsFolderExists() ? "the sample descriptions did not compile" : SampleEdsMissingText().c_str());
    return;
  }
  const uint32_t options = uint32_t(state.range(0));
  uint64_t entries = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    entries = 0;
    bytes = 0;
    for (CanOpenDevice* device : network.myProject.myNodes) {
      uint32_t size = 0;
      uint8_t* data = nullptr;
      {
        DYX_BinaryStream stream;
        stream.OpenMemory(DYX_STREAM_WRITE, &size, &data);
        ConciseDcfWriter writer;
        if (!CanOpenDevice::WriteConciseDcf(device, &stream, &writer, nullptr, options)) {
          state.SkipWithError("the writer failed");
          return;
        }
        entries += writer.myEntryCount;
      }
      bytes += size;
      DYX_Free(data);
    }
  }
  state.counters["nodes"] = 127;
  state.counters["entries"] = double(entries);
  state.counters["dcf_bytes"] = double(bytes);
}
BENCHMARK(BM_ConciseDcfOfEveryNode)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
