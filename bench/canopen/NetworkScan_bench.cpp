// A scan of a full network: 127 simulated nodes (the manager module at node 1, then the
// simulator's digital I/O modules and drives by turns), from the scan command to the tick
// whose merge has given all 127 devices, added with their descriptions from the repository
// (change path and undo snapshot included), their online state. The simulator's scan takes
// 1000 ms of real time; the replies come at once (latency 0) or after the simulator's
// default latency of 2 ms, where the scan's end reads 635 identity fields. The tick runs
// every 50 ms as the main loop runs it.
// Goals: at latency 0 the whole scan within the scan time plus 10 % (1100 ms); at every
// latency no tick longer than a frame of the main loop (50 ms): the identity reads run on
// the scan thread. Counters: scan_ms (command to merged status), thread_ms (the scan thread
// alone), end_ms (the tick that handled the end), longest_tick_ms, nodes (devices found).
// A second benchmark runs the scan against a module that goes silent after its result.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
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

// The network, the application with its registries and repository, connected with the
// latency given; all of it gone at the end of the benchmark.
struct Setup {
  explicit Setup(uint32_t latencyMs) : myFolder("zek_scan_bench") {
    if (!myFolder.Made()) return;
    std::string simulator = std::string(ZEK_BIN_DIR) + "/Simulator/";
    std::ofstream network(myFolder.myPath + "/network.ini");
    network << "[Module]\nNodeId=1\nScanTime=" << kScanTimeMs << "\n[Node 1]\nEDS=" << simulator << "Manager.eds\n";
    for (int id = 2; id <= 127; ++id)
      network << "[Node " << id << "]\nEDS=" << simulator << (id % 2 ? "Drive.eds" : "DigitalIO.eds") << "\n";
    network.close();
    setenv("ZEK_SIM_NETWORK", (myFolder.myPath + "/network.ini").c_str(), 1);
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    std::string table = std::string(ZEK_BIN_DIR) + "/Languages/English.loc";
    if (!DYX_Localization::Create()) return;
    myLocalization = true;
    if (!DYX_GlobalLocalization->LoadTable(table.c_str()) || !DYX_ReflectionRegistry::Create()) return;
    myRegistry = true;
    myApp = std::make_unique<ShellStubApplication>();
    if (!myApp->RegisterTypes() || !myApp->SetupAfterCreate()) return;
    for (const char* eds : {"Manager.eds", "DigitalIO.eds", "Drive.eds"})
      if (!gEdsRepository->ImportEds(DYX_FromUtf8((simulator + eds).c_str()).c_str())) return;
    std::string block = "version=1\nlatency=" + std::to_string(latencyMs) + "\n";
    myReady = ConnectSimulator(myApp.get(), block, "real", &myControl);
  }
  ~Setup() {
    if (myApp) {
      myApp->Disconnect();
      myApp->myProject.Clear(false);
    }
    myApp.reset();  // the last application deletes the repository
    if (myRegistry) DYX_ReflectionRegistry::Destroy();
    if (myLocalization) DYX_Localization::Destroy();
  }

  bool AllMerged() const {
    if (myApp->myProject.myNodes.Count() == 0) return false;
    for (const CanOpenDevice* device : myApp->myProject.myNodes)
      if (device->myOnlineState != DEVICE_ONLINE_FOUND) return false;
    return true;
  }

  BenchFolder myFolder;
  bool myLocalization = false;
  bool myRegistry = false;
  std::unique_ptr<ShellStubApplication> myApp;
  SimulatorControl myControl;
  bool myReady = false;
};

double MillisecondsBetween(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

void BM_ScanOf127Nodes(benchmark::State& state) {
  Setup setup(uint32_t(state.range(0)));
  if (!setup.myReady) {
    state.SkipWithError("the simulator plug-in could not be connected");
    return;
  }
  Application* app = setup.myApp.get();
  double scanMs = 0, threadMs = 0, endMs = 0, longestTickMs = 0, nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app->myProject.Clear(false);
    app->Tick();  // the empty project merged: nothing is polled any more
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    if (!app->StartNetworkScan()) {
      state.SkipWithError("the scan did not start");
      return;
    }
    auto threadEnd = start;
    bool threadEnded = false;
    double endTick = 0;
    auto nextTick = start + kTickPeriod;
    auto until = start + std::chrono::seconds(60);
    // Until the scan's end was handled and the next merge gave every device its state.
    while (app->IsScanRunning() || !setup.AllMerged()) {
      // The thread's end to the millisecond; the tick on the main loop's period.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      auto now = std::chrono::steady_clock::now();
      if (now > until) {
        state.SkipWithError("the scan did not end within a minute");
        return;
      }
      if (!threadEnded && !app->myNetworkScan.IsRunning()) {
        threadEnded = true;
        threadEnd = now;
      }
      if (now < nextTick) continue;
      nextTick += kTickPeriod;
      bool handles = app->IsScanRunning();
      auto tickStart = std::chrono::steady_clock::now();
      app->Tick();
      double tick = MillisecondsBetween(tickStart, std::chrono::steady_clock::now());
      longestTickMs = std::max(longestTickMs, tick);
      if (handles && !app->IsScanRunning()) endTick = tick;
    }
    scanMs += MillisecondsBetween(start, std::chrono::steady_clock::now());
    threadMs += MillisecondsBetween(start, threadEnd);
    endMs += endTick;
    nodes += app->myProject.myNodes.Count();
  }
  double n = double(state.iterations());
  state.counters["scan_ms"] = scanMs / n;
  state.counters["thread_ms"] = threadMs / n;
  state.counters["end_ms"] = endMs / n;
  state.counters["longest_tick_ms"] = longestTickMs;
  state.counters["nodes"] = nodes / n;
  if (state.range(0) == 0) state.counters["goal_ms"] = kScanTimeMs * 1.1;
}
BENCHMARK(BM_ScanOf127Nodes)
    ->ArgName("latency_ms")
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// The same network whose module answers the scan and then no identity read at all: each
// unanswered read costs the plug-in's time-out (the argument, in ms). Counter: thread_ms,
// the scan thread from the command to its end; goal: one time-out for the whole scan (the
// first read the module leaves unanswered ends the identity reads), not one per field of
// every node (635).
void BM_ScanOf127NodesSilentAfterItsResult(benchmark::State& state) {
  Setup setup(0);
  uint32_t timeoutMs = uint32_t(state.range(0));
  if (!setup.myReady || !setup.myControl.Control("timeout " + std::to_string(timeoutMs)) ||
      !setup.myControl.Control("fault no-reply command 604 times 0")) {
    state.SkipWithError("the simulator plug-in could not be connected");
    return;
  }
  Application* app = setup.myApp.get();
  double threadMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    app->myProject.Clear(false);
    app->Tick();
    state.ResumeTiming();
    auto start = std::chrono::steady_clock::now();
    if (!app->StartNetworkScan()) {
      state.SkipWithError("the scan did not start");
      return;
    }
    // Bounded: the old behaviour, one time-out per identity field, ends too.
    auto until = start + std::chrono::milliseconds(uint64_t(timeoutMs) * 700 + 60000);
    while (app->myNetworkScan.IsRunning()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (std::chrono::steady_clock::now() > until) {
        state.SkipWithError("the scan did not end");
        return;
      }
    }
    threadMs += MillisecondsBetween(start, std::chrono::steady_clock::now());
    app->Tick();
  }
  state.counters["thread_ms"] = threadMs / double(state.iterations());
  state.counters["goal_ms"] = kScanTimeMs + timeoutMs * 1.5;
}
BENCHMARK(BM_ScanOf127NodesSilentAfterItsResult)
    ->ArgName("timeout_ms")
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
