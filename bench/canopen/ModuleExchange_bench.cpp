// 1,000 expedited uploads through the simulator plug-in, each a whole module transaction of
// the application (handed to the plug-in's executor and waited for, the host's send and
// polling receive with its checks there, the reply judged, the value checked against its
// expected size), against the same
// 1,000 request/reply exchanges made with the plug-in's entry points directly: what the
// simulator itself costs. Latency 0 on the simulator's manual clock. Goal: the application
// adds under 20 us per exchange. Counters per exchange: simulator_us, application_us and
// overhead_us (their difference). With the lock counter preloaded, also the locks per
// exchange of each (locks_simulator, locks_application) and locks_added, their difference:
// the locks the application takes beyond the plug-in's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "client/ModuleClient.h"
#include "canopen/Application.h"
#include "bench/canopen/LockCount.h"
#include "bench/canopen/SimulatorBench.h"
#include "tests/app/ModuleExchange.h"
#include "tests/canopen/ShellStubApplication.h"

namespace {

constexpr int kExchanges = 1000;

// The simulator selected from the build's Connections/ on its default network, connected;
// disconnected and gone at the end of the benchmark.
struct Setup {
  Setup() : myFolder("zek_exchange_bench") {
    if (!myFolder.Made()) return;
    unsetenv("ZEK_SIM_NETWORK");
    DYX_SetBaseDirectory(ZEK_BIN_DIR);
    myApp = std::make_unique<ShellStubApplication>();
    myReady = ConnectSimulator(myApp.get(), "version=1\nlatency=0\nscantime=0\n", "manual");
    // Taken once: the raw exchanges cost what the plug-in costs, nothing of the application.
    if (myReady) {
      myHandle = ConnectionHandle(myApp.get());
      myApi = myApp->ConnectionPlugin()->Api();
    }
  }
  ~Setup() {
    if (myApp) myApp->Disconnect();
  }

  // One exchange with the plug-in's own entry points: the request, then polls until the
  // reply is there.
  bool RawExchange(const uint8_t* request, uint32_t length) {
    if (!myApi.mySendData(myHandle, request, length)) return false;
    uint8_t reply[1024];
    for (;;) {
      uint32_t count = sizeof reply;
      if (!myApi.myReceiveData(myHandle, reply, &count)) return false;
      if (count) return DYX_ReadLe16(reply) == DYX_ReadLe16(request);
    }
  }

  BenchFolder myFolder;
  std::unique_ptr<ShellStubApplication> myApp;
  bool myReady = false;
  uint32_t myHandle = 0;
  TEM_ConnectionApi myApi;
};

double MicrosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// Node 2 of the default network (the digital I/O module): its device type, 0x1000, 32 bits.
void BM_ThousandExpeditedUploads(benchmark::State& state) {
  Setup setup;
  if (!setup.myReady) {
    state.SkipWithError("the simulator plug-in could not be connected");
    return;
  }
  const uint8_t request[6] = {0x5C, 0x02, 2, 0x00, 0x10, 0};
  double simulatorUs = 0;
  double applicationUs = 0;
  const LockCount locks;
  uint64_t simulatorLocks = 0;
  uint64_t applicationLocks = 0;
  for (auto _ : state) {
    uint64_t locksBefore = locks.Now();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kExchanges; ++i)
      if (!setup.RawExchange(request, sizeof request)) state.SkipWithError("an exchange failed");
    simulatorUs += MicrosecondsSince(start);
    simulatorLocks += locks.Now() - locksBefore;
    locksBefore = locks.Now();
    start = std::chrono::steady_clock::now();
    // As an online operation talks: one client, given when it starts, for all its exchanges.
    const ModuleClient client(setup.myApp->CurrentConnection());
    for (int i = 0; i < kExchanges; ++i) {
      uint32_t value = 0;
      if (!client.ReadObjectValue(2, 0x1000, 0, 32, reinterpret_cast<uint8_t*>(&value)).Ok())
        state.SkipWithError("an upload failed");
      benchmark::DoNotOptimize(value);
    }
    applicationUs += MicrosecondsSince(start);
    applicationLocks += locks.Now() - locksBefore;
  }
  double exchanges = double(state.iterations()) * kExchanges;
  state.counters["simulator_us"] = simulatorUs / exchanges;
  state.counters["application_us"] = applicationUs / exchanges;
  state.counters["overhead_us"] = (applicationUs - simulatorUs) / exchanges;
  if (locks.Counting()) {
    state.counters["locks_simulator"] = double(simulatorLocks) / exchanges;
    state.counters["locks_application"] = double(applicationLocks) / exchanges;
    state.counters["locks_added"] = (double(applicationLocks) - double(simulatorLocks)) / exchanges;
  }
}
BENCHMARK(BM_ThousandExpeditedUploads)->Unit(benchmark::kMillisecond);

}  // namespace
