// The configuration download of a 127-node network through the simulator plug-in, against
// the time a 1 Mbit/s CAN bus needs for the frames the download makes: the simulator counts
// the exact bits of every frame its exchanges put on the bus (identifier, control field,
// data, CRC and the stuff bits they need, delimiters, acknowledge, end of frame and
// intermission); exchanges with the module's own node put none on it.
// Arg 0: on a real clock, each reply after its exchange's bus time; ratio is the download's
// time over the bus time (goal: at most 1.2). Arg 1: replies at once (the simulator's manual
// clock): the program's own cost per exchange, the download's time less the time spent in
// the plug-in's entry points, against the bus time per exchange (goal: under 10 %).
// Counters: exchanges (module transactions), frames and bits_per_frame on the bus,
// stuff_bits_per_frame (over the 111 bits of an 8-byte frame without any: every SDO frame
// has 8 bytes), bus_ms, download_ms, ratio; program_us_per_exchange, bus_us_per_exchange and
// program_share; start_ms, the start on the GUI thread (the download's plan). With the lock
// counter preloaded, program_locks_per_exchange: the locks taken outside the plug-in's entry
// points per exchange.
//
// The network: node 1 the manager (the module's own node), nodes 2 to 127 I/O devices of
// four descriptions, each with its first TPDO on and a first RPDO receiving the previous
// node's, written directly (download option network, no reset: every communication object of
// every node goes out, then "save"), with the simulator's strict PDO rules on.
#include <benchmark/benchmark.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/canopen/LockCount.h"
#include "bench/canopen/SimulatorBench.h"
#include "bench/config/BenchNetwork.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "eds/EdsRepository.h"
#include "canopen/Application.h"
#include "tests/canopen/ShellStubApplication.h"

namespace {

constexpr uint32_t kBitRate = 1'000'000;
constexpr uint32_t kUnstuffedSdoFrameBits = 111;  // 8 data bytes, 11-bit identifier
constexpr uint32_t kDescriptions = 4;

// What the plug-in's entry points cost: wrapped around send and receive.
std::atomic<uint64_t> theExchanges{0};
std::atomic<uint64_t> thePluginNs{0};
std::atomic<uint64_t> thePluginLocks{0};
const LockCount theLocks;
TEM_SendDataFn theRealSend = nullptr;
TEM_ReceiveDataFn theRealReceive = nullptr;

uint64_t NowNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

bool TimedSend(uint32_t handle, const uint8_t* data, uint32_t length) {
  ++theExchanges;
  uint64_t locks = theLocks.Now();
  uint64_t start = NowNs();
  bool ok = theRealSend(handle, data, length);
  thePluginNs += NowNs() - start;
  thePluginLocks += theLocks.Now() - locks;
  return ok;
}

bool TimedReceive(uint32_t handle, uint8_t* buffer, uint32_t* count) {
  uint64_t locks = theLocks.Now();
  uint64_t start = NowNs();
  bool ok = theRealReceive(handle, buffer, count);
  thePluginNs += NowNs() - start;
  thePluginLocks += theLocks.Now() - locks;
  return ok;
}

// The network, its project and the connected application; all of it gone at the end of the
// benchmark.
struct Setup {
  Setup() : myFolder("zek_download_bench") {
    if (!myFolder.Made()) return;
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    bench::LoadReferenceData();
    if (!WriteNetwork()) return;
    setenv("ZEK_SIM_NETWORK", (myFolder.myPath + "/network.ini").c_str(), 1);

    myApp = std::make_unique<ShellStubApplication>();
    if (!BuildProject()) return;
    myApp->myVeluntSettings.myDownloadOption = DownloadToNetwork;
    myApp->myVeluntSettings.myResetToDefaultPriorToConfigDownload = false;
    myApp->myVeluntSettings.myUpdateDeviceStatusWhileOnlineFlag = false;
    if (!ConnectSimulator(myApp.get(), "version=1\nlatency=0\ntimeout=3000\nscantime=0\n", "manual", &mySim))
      return;
    // Every node has booted before the first download.
    if (!mySim.Control("advance 2000")) return;
    // CiA 301's PDO rules enforced: a write out of the export order fails the download.
    if (!mySim.Control("strict on")) return;
    std::shared_ptr<ModuleConnection> connection = myApp->CurrentConnection();
    if (!connection) return;
    TEM_ConnectionApi timed = connection->Api();
    theRealSend = timed.mySendData;
    theRealReceive = timed.myReceiveData;
    timed.mySendData = TimedSend;
    timed.myReceiveData = TimedReceive;
    myApp->ReplaceConnectionForTest(std::make_shared<ModuleConnection>(connection->Plugin(), timed, connection->Handle()));
    myReady = true;
  }
  ~Setup() {
    if (myApp) {
      myApp->Disconnect();
      myApp->myProject.Clear(false);
    }
    myApp.reset();
    for (EdsFile* eds : myDescriptions) EdsFile::Delete(eds);
  }

  bool WriteNetwork() {
    std::string network = "[Module]\nNodeId=1\nBootTime=1000\n[Node 1]\nEDS=" + std::string(ZEK_BIN_DIR) +
                          "/Simulator/Manager.eds\n";
    const std::string& folder = myFolder.myPath;
    for (uint32_t v = 0; v < kDescriptions; ++v) {
      std::ofstream file(folder + "/io_" + std::to_string(v) + ".eds", std::ios::binary);
      file << bench::DeviceText(v);
      if (!file) return false;
    }
    for (uint32_t nodeId = 2; nodeId <= 127; ++nodeId)
      network += "[Node " + std::to_string(nodeId) + "]\nEDS=io_" + std::to_string(nodeId % kDescriptions) +
                 ".eds\n";
    std::ofstream file(folder + "/network.ini", std::ios::binary);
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
      if (!(io[v] = Compile(myFolder.myPath + "/io_" + std::to_string(v) + ".eds"))) return false;
    for (uint32_t nodeId = 2; nodeId <= 127; ++nodeId) {
      device = myApp->myProject.AddNode(nullptr, io[nodeId % kDescriptions], nodeId, nullptr);
      if (!device) return false;
      device->SetValueU32(0x1800, 1, 0x180 + nodeId);
      device->SetValueU32(0x1400, 1, 0x180 + (nodeId == 2 ? 127 : nodeId - 1));
    }
    return true;
  }

  BenchFolder myFolder;
  std::vector<EdsFile*> myDescriptions;
  std::unique_ptr<ShellStubApplication> myApp;
  SimulatorControl mySim;
  bool myReady = false;
};

void BM_Download127NodesOneMegabitBus(benchmark::State& state) {
  Setup setup;
  if (!setup.myReady) {
    state.SkipWithError("the simulated network could not be connected");
    return;
  }
  const bool instant = state.range(0) != 0;
  setup.mySim.Control(instant ? "clock manual" : "clock real");
  setup.mySim.Control("latency-bus " + std::to_string(instant ? 0 : kBitRate));
  // The worker inherits the timer slack: without it every wait of the simulator ends up to 50
  // us late.
  const long slackBefore = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  prctl(PR_SET_TIMERSLACK, 1, 0, 0, 0);
  double downloadUs = 0, pluginUs = 0, startUs = 0;
  uint64_t exchanges = 0, frames = 0, bits = 0, programLocks = 0;
  for (auto _ : state) {
    theExchanges = 0;
    thePluginNs = 0;
    thePluginLocks = 0;
    uint64_t framesBefore = setup.mySim.Query("bus-frames"), bitsBefore = setup.mySim.Query("bus-bits");
    auto start = std::chrono::steady_clock::now();
    if (!setup.myApp->StartDownload()) state.SkipWithError("the download did not start");
    startUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    // The start's own locks (the plan, on this thread) are not the exchanges'.
    uint64_t locksBefore = theLocks.Now();
    // This thread stands in for the GUI thread's tick: it takes the log lines and progress
    // steps the worker hands over.
    while (setup.myApp->myStatus.myRunning.load()) {
      setup.myApp->DeliverWords();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    setup.myApp->DeliverWords();
    downloadUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    setup.myApp->myWorker.Join();
    if (setup.myApp->myStatus.myError.load() != 0 || setup.myApp->myStatus.myPassedOver.load() != 0)
      state.SkipWithError("the download failed");
    exchanges += theExchanges.load();
    programLocks += theLocks.Now() - locksBefore - thePluginLocks.load();
    pluginUs += double(thePluginNs.load()) / 1000;
    frames += setup.mySim.Query("bus-frames") - framesBefore;
    bits += setup.mySim.Query("bus-bits") - bitsBefore;
  }
  prctl(PR_SET_TIMERSLACK, slackBefore, 0, 0, 0);
  if (frames == 0 || exchanges == 0) {
    state.SkipWithError("the simulator counted no frame");
    return;
  }
  double iterations = double(state.iterations());
  double busUs = double(bits) * 1e6 / kBitRate;
  state.counters["exchanges"] = double(exchanges) / iterations;
  state.counters["frames"] = double(frames) / iterations;
  state.counters["bits_per_frame"] = double(bits) / double(frames);
  state.counters["stuff_bits_per_frame"] = double(bits) / double(frames) - kUnstuffedSdoFrameBits;
  state.counters["bus_ms"] = busUs / iterations / 1000;
  state.counters["download_ms"] = downloadUs / iterations / 1000;
  // The GUI thread's share: the start takes every node's concise DCF before the worker runs.
  state.counters["start_ms"] = startUs / iterations / 1000;
  if (instant) {
    double programUs = (downloadUs - pluginUs) / double(exchanges);
    double busPerExchange = busUs / double(exchanges);
    state.counters["program_us_per_exchange"] = programUs;
    state.counters["bus_us_per_exchange"] = busPerExchange;
    state.counters["program_share"] = programUs / busPerExchange;
    if (theLocks.Counting()) state.counters["program_locks_per_exchange"] = double(programLocks) / double(exchanges);
  } else {
    state.counters["ratio"] = downloadUs / busUs;
  }
}
BENCHMARK(BM_Download127NodesOneMegabitBus)
    ->ArgName("instant_replies")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
