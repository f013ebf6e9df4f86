// A scan of a full network: 127 simulated nodes (the manager module at node 1, then the
// simulator's digital I/O modules and drives by turns), from the scan command to the tick
// that has read every node's identity and added all 127 devices with their descriptions from
// the repository, with the change path and its undo snapshot. The simulator's scan takes
// 1000 ms of real time, latency 0; the tick runs every 50 ms as the main loop runs it.
// Goal: the whole scan within the simulator's scan time plus 10 % (1100 ms). Counters:
// scan_ms (command to handled end), thread_ms (the scan thread alone), end_ms (the tick that
// handled the end), nodes (devices added). The tick's period alone may add up to 50 ms
// between the thread's end and its handling.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "eds/EdsRepository.h"
#include "canopen/Application.h"
#include "bench/canopen/SimulatorBench.h"
#include "tests/canopen/ShellStubApplication.h"

namespace {

constexpr uint32_t kScanTimeMs = 1000;
constexpr auto kTickPeriod = std::chrono::milliseconds(50);

struct Setup {
  Setup() {
    myFolder = MakeBenchFolder("zek_scan_bench");
    if (myFolder.empty()) return;
    std::string simulator = std::string(ZEK_BIN_DIR) + "/Simulator/";
    std::ofstream network(myFolder + "/network.ini");
    network << "[Module]\nNodeId=1\nScanTime=" << kScanTimeMs << "\n[Node 1]\nEDS=" << simulator << "Manager.eds\n";
    for (int id = 2; id <= 127; ++id)
      network << "[Node " << id << "]\nEDS=" << simulator << (id % 2 ? "Drive.eds" : "DigitalIO.eds") << "\n";
    network.close();
    setenv("ZEK_SIM_NETWORK", (myFolder + "/network.ini").c_str(), 1);
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    myApp = new ShellStubApplication();
    std::string table = std::string(ZEK_BIN_DIR) + "/Languages/English.loc";
    if (!DYX_Localization::Create() || !DYX_GlobalLocalization->LoadTable(table.c_str())) return;
    if (!DYX_ReflectionRegistry::Create() || !myApp->RegisterTypes() || !myApp->SetupAfterCreate()) return;
    for (const char* eds : {"Manager.eds", "DigitalIO.eds", "Drive.eds"})
      if (!gEdsRepository->ImportEds(DYX_FromUtf8((simulator + eds).c_str()).c_str())) return;
    if (!ConnectSimulator(myApp, "version=1\nlatency=0\n", "real")) return;
    myReady = true;
  }
  ~Setup() {
    if (myApp) myApp->Disconnect();
    delete myApp;
    DYX_ReflectionRegistry::Destroy();
    std::error_code ignored;
    if (!myFolder.empty()) std::filesystem::remove_all(myFolder, ignored);
  }

  std::string myFolder;
  ShellStubApplication* myApp = nullptr;
  bool myReady = false;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

double MillisecondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_ScanOf127Nodes(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.myReady) {
    state.SkipWithError("the simulator plug-in could not be connected");
    return;
  }
  Application* app = setup.myApp;
  double scanMs = 0, threadMs = 0, endMs = 0, nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app->myProject.Clear(false);
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    if (!app->StartNetworkScan()) {
      state.SkipWithError("the scan did not start");
      return;
    }
    auto threadEnd = start;
    bool threadEnded = false;
    auto endTick = start;
    auto nextTick = start + kTickPeriod;
    while (app->IsScanRunning()) {
      // The thread's end to the millisecond; the tick on the main loop's period.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      auto now = std::chrono::steady_clock::now();
      if (!threadEnded && app->myNetworkScan.State() == DYX_THREAD_FINISHED) {
        threadEnded = true;
        threadEnd = now;
      }
      if (now < nextTick) continue;
      nextTick += kTickPeriod;
      endTick = now;
      app->Tick();
    }
    auto end = std::chrono::steady_clock::now();
    scanMs += MillisecondsBetween(start, end);
    threadMs += MillisecondsBetween(start, threadEnd);
    endMs += MillisecondsBetween(endTick, end);
    nodes += app->myProject.myNodes.Count();
  }
  double n = double(state.iterations());
  state.counters["scan_ms"] = scanMs / n;
  state.counters["thread_ms"] = threadMs / n;
  state.counters["end_ms"] = endMs / n;
  state.counters["nodes"] = nodes / n;
  state.counters["goal_ms"] = kScanTimeMs * 1.1;
}
BENCHMARK(BM_ScanOf127Nodes)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
