// The configuration download of a 127-node network through the simulator plug-in, whose reply
// latency models a 1 Mbit/s CAN bus: every module transaction of the download is one SDO
// exchange of at most 8 data bytes each way, two frames of 111 bits (11-bit identifier, 8
// data bytes, no stuff bits: the shortest such frame, so the hardest goal), 222 us. Goal: the
// download takes at most 1.2 x the time the bus would need for the same exchanges.
// Counters: exchanges (module transactions), bus_ms (their bus time), download_ms and ratio.
//
// The network: node 1 the manager (the module's own node), nodes 2 to 127 I/O devices of
// four descriptions, each with its first TPDO on and a first RPDO receiving the previous
// node's, written directly (download option network, no reset: every communication object of
// every node goes out, then "save"), with the simulator's strict PDO rules on.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench/config/BenchNetwork.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/EdsRepository.h"
#include "app/TEM_ConnectionData.h"
#include "canopen/Application.h"
#include "tests/canopen/ShellStubApplication.h"

namespace {

constexpr uint32_t kFrameBits = 111;                   // 8 data bytes, 11-bit identifier
constexpr uint32_t kExchangeUs = 2 * kFrameBits;       // request and reply at 1 bit per us
constexpr uint32_t kDescriptions = 4;

std::atomic<uint64_t> theExchanges{0};
TEM_SendDataFn theRealSend = nullptr;

bool CountingSend(uint32_t handle, const uint8_t* data, uint32_t length) {
  ++theExchanges;
  return theRealSend(handle, data, length);
}

struct Setup {
  Setup() {
    char pattern[] = "/tmp/zek_download_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    myFolder = pattern;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_RUNTIME_DIR"}) {
      std::string folder = myFolder + "/" + name;
      std::filesystem::create_directories(folder);
      setenv(name, folder.c_str(), 1);
    }
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    bench::LoadReferenceData();
    if (!WriteNetwork()) return;
    setenv("ZEK_SIM_NETWORK", (myFolder + "/network.ini").c_str(), 1);

    myApp = new ShellStubApplication();
    if (!BuildProject()) return;
    std::string block = "version=1\nlatency=0\ntimeout=3000\nscantime=0\n";
    auto* record = new TEM_ConnectionData();
    record->myId.Assign("SIMULATOR");
    record->SetBlock(reinterpret_cast<const uint8_t*>(block.data()), uint32_t(block.size()));
    myApp->myVeluntSettings.myConnectionSettings.Append(record);
    myApp->myVeluntSettings.mySelectedConnectionId.Assign("SIMULATOR");
    myApp->myVeluntSettings.myDownloadOption = DownloadToNetwork;
    myApp->myVeluntSettings.myResetToDefaultPriorToConfigDownload = false;
    myApp->myVeluntSettings.myUpdateDeviceStatusWhileOnlineFlag = false;
    if (!myApp->EnumerateConnections() || !myApp->SelectConnection("SIMULATOR")) return;
    myControl = reinterpret_cast<bool (*)(const char*)>(GetProcAddress(myApp->myConnectionModule, "TEMSIM_Control"));
    if (!myControl || !myControl("clock manual") || !myApp->Connect()) return;
    // Every node has booted before the first download.
    if (!myControl("advance 2000")) return;
    // CiA 301's PDO rules enforced: a write out of the export order fails the download.
    if (!myControl("strict on")) return;
    theRealSend = myApp->myConnectionApi.mySendData;
    myApp->myConnectionApi.mySendData = CountingSend;
    myReady = true;
  }
  ~Setup() {
    if (myApp) {
      myApp->Disconnect();
      myApp->myProject.Clear(false);
    }
    delete myApp;
    for (EdsFile* eds : myDescriptions) EdsFile::Delete(eds);
    std::error_code ignored;
    if (!myFolder.empty()) std::filesystem::remove_all(myFolder, ignored);
  }

  bool WriteNetwork() {
    std::string network = "[Module]\nNodeId=1\nBootTime=1000\n[Node 1]\nEDS=" + std::string(ZEK_BIN_DIR) +
                          "/Simulator/Manager.eds\n";
    for (uint32_t v = 0; v < kDescriptions; ++v) {
      std::ofstream file(myFolder + "/io_" + std::to_string(v) + ".eds", std::ios::binary);
      file << bench::DeviceText(v);
      if (!file) return false;
    }
    for (uint32_t nodeId = 2; nodeId <= 127; ++nodeId)
      network += "[Node " + std::to_string(nodeId) + "]\nEDS=io_" + std::to_string(nodeId % kDescriptions) +
                 ".eds\n";
    std::ofstream file(myFolder + "/network.ini", std::ios::binary);
    file << network;
    return bool(file);
  }

  EdsFile* Compile(const std::string& path) {
    std::u16string wide(path.begin(), path.end());
    EdsFile* eds = EdsCompileFile(wide.c_str());
    if (eds) myDescriptions.push_back(eds);
    return eds;
  }

  bool BuildProject() {
    EdsFile* manager = Compile(std::string(ZEK_BIN_DIR) + "/Simulator/Manager.eds");
    if (!manager) return false;
    CanOpenDevice* device = myApp->myProject.AddNode(nullptr, manager, 1, nullptr);
    if (!device) return false;
    device->myDeviceType = CanOpenDeviceManager;
    EdsFile* io[kDescriptions];
    for (uint32_t v = 0; v < kDescriptions; ++v)
      if (!(io[v] = Compile(myFolder + "/io_" + std::to_string(v) + ".eds"))) return false;
    for (uint32_t nodeId = 2; nodeId <= 127; ++nodeId) {
      device = myApp->myProject.AddNode(nullptr, io[nodeId % kDescriptions], nodeId, nullptr);
      if (!device) return false;
      device->SetValueU32(0x1800, 1, 0x180 + nodeId);
      device->SetValueU32(0x1400, 1, 0x180 + (nodeId == 2 ? 127 : nodeId - 1));
    }
    return true;
  }

  std::string myFolder;
  std::vector<EdsFile*> myDescriptions;
  ShellStubApplication* myApp = nullptr;
  bool (*myControl)(const char*) = nullptr;
  bool myReady = false;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// Arg 0: through the simulator on a real clock with the bus's latency per exchange; ratio is
// the download's time over the bus time. Arg 1: the same download with replies at once (the
// simulator's manual clock): what the program and the simulator cost on their own, per
// exchange; model_ratio adds that to the bus time, as the two follow each other in every
// exchange, and holds on a loaded machine where the real-clock run also measures how late the
// scheduler wakes the waiting threads.
void BM_Download127NodesOneMegabitBus(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.myReady) {
    state.SkipWithError("the simulated network could not be connected");
    return;
  }
  const bool instant = state.range(0) != 0;
  setup.myControl(instant ? "clock manual" : "clock real");
  setup.myControl(instant ? "latency 0" : ("latency-us " + std::to_string(kExchangeUs)).c_str());
  // The worker inherits the timer slack: without it every wait of the simulator ends up to 50
  // us late.
  const long slackBefore = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
  double downloadUs = 0;
  uint64_t exchanges = 0;
  for (auto _ : state) {
    theExchanges = 0;
    auto start = std::chrono::steady_clock::now();
    if (!setup.myApp->StartDownload()) state.SkipWithError("the download did not start");
    while (setup.myApp->myStatus.myRunning.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    downloadUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    setup.myApp->myWorker.Join();
    if (setup.myApp->myStatus.myError.load() != 0) state.SkipWithError("the download failed");
    exchanges += theExchanges.load();
  }
  prctl(PR_SET_TIMERSLACK, slackBefore, 0, 0, 0);
  double iterations = double(state.iterations());
  double busUs = double(exchanges) * kExchangeUs;
  state.counters["exchanges"] = double(exchanges) / iterations;
  state.counters["bus_ms"] = busUs / iterations / 1000;
  state.counters["download_ms"] = downloadUs / iterations / 1000;
  state.counters["us_per_exchange"] = exchanges ? downloadUs / double(exchanges) : 0;
  if (instant)
    state.counters["model_ratio"] = busUs > 0 ? (downloadUs + busUs) / busUs : 0;
  else
    state.counters["ratio"] = busUs > 0 ? downloadUs / busUs : 0;
}
BENCHMARK(BM_Download127NodesOneMegabitBus)
    ->ArgName("instant_replies")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
