// Waiting for the module's reply through the plug-in host, with a test plug-in that answers
// 50 ms after the request. In the first run each empty poll blocks up to 2 ms inside the
// plug-in, as the interface asks of plug-ins; goal: the waiting thread costs under 1 % of a
// core. In the second the plug-in returns from every empty poll at once, and only the host's
// own pause keeps the wait from taking the core. The third polls the plug-in of the first
// directly, without the host: what the plug-in's own waits cost on this machine, the floor
// under the first. Counters: cpu_percent (the waiting thread's CPU time over the wall time)
// and polls per reply.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/DYX_Path.h"
#include "app/RIV_Application.h"
#include "tests/app/ModuleExchange.h"
#include "app/TEM_ApplicationSettings.h"
#include "tests/app/plugins/TestPlugin.h"

namespace {

// The shell with the host's connection operations; nothing else of it is reached.
class WaitApplication : public RIV_Application {
 public:
  WaitApplication() { UseSettings(&myShellSettings); }
  bool RegisterConfigTypes(DYX_ReflectionClassType*, DYX_ReflectionClassType*) override { return true; }
  bool GetErrorTable(const RIV_ErrorTableEntry**, int32_t* count) override { return *count = 0, true; }
  void CancelOperation(int32_t) override {}
  bool BuildMenu() override { return true; }
  bool BuildToolbar() override { return true; }
  bool UpdateCommandStates() override { return true; }
  bool AskFileName(char16_t*, bool) override { return false; }
  bool NewProject() override { return false; }
  bool OpenProject(const char16_t*) override { return false; }
  bool SaveProject(const char16_t*) override { return false; }
  void UpdateTitle(const char16_t*) override {}
  int32_t ShowQuestion(const char16_t*, const char16_t*) override { return QuestionCancel; }
  bool WriteProjectSummary(PrintDocument*, char16_t*) override { return false; }
  bool RemoveSummaryFolder() override { return true; }
  PrintDocument* NewPrintDocument() override { return nullptr; }
  void DeletePrintDocument(PrintDocument*) override {}

  TEM_ApplicationSettings myShellSettings;
};

double ThreadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A program folder with the test plug-in as its one connection, selected and connected.
struct Setup {
  Setup() {
    char pattern[] = "/tmp/zek_wait_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    myFolder = pattern;
    std::filesystem::create_directory(myFolder + "/Connections");
    std::string plugin = myFolder + "/Connections/wait.so";
    std::error_code error;
    std::filesystem::copy_file(ZEK_TEST_PLUGIN, plugin, error);
    if (error) return;
    DYX_SetBaseDirectory(myFolder.c_str());
    if (!myApp.EnumerateConnections() || !myApp.SelectConnection("wait") || !myApp.Connect()) return;
    void* library = dlopen(plugin.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library) return;
    auto state = reinterpret_cast<TESTPLUGIN_StateFn>(dlsym(library, "TESTPLUGIN_State"));
    mySend = reinterpret_cast<TEM_SendDataFn>(dlsym(library, "TEM_SendData"));
    myReceive = reinterpret_cast<TEM_ReceiveDataFn>(dlsym(library, "TEM_ReceiveData"));
    myState = state && mySend && myReceive ? state() : nullptr;
    dlclose(library);  // the host keeps it loaded
  }
  ~Setup() {
    myApp.Disconnect();
    std::error_code ignored;
    std::filesystem::remove_all(myFolder, ignored);
  }

  std::string myFolder;
  WaitApplication myApp;
  TestPluginState* myState = nullptr;
  TEM_SendDataFn mySend = nullptr;
  TEM_ReceiveDataFn myReceive = nullptr;
};

Setup& TheSetup() {
  static Setup setup;
  return setup;
}

// Scripts the plug-in's reply time and its longest wait in an empty poll.
void Script(Setup& setup, int64_t pollBlockUs) {
  std::lock_guard<std::mutex> lock(setup.myState->myLock);
  setup.myState->myReplyDelay = std::chrono::milliseconds(50);
  setup.myState->myPollBlock = std::chrono::microseconds(pollBlockUs);
  setup.myState->myPolls = 0;
}

// Runs one exchange per iteration and reports the counters.
template <typename Exchange>
void MeasureWait(benchmark::State& state, Setup& setup, Exchange exchange) {
  double cpu = 0;
  double wall = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    double cpuStart = ThreadCpuSeconds();
    bool ok = exchange();
    cpu += ThreadCpuSeconds() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
      state.SkipWithError("the exchange failed");
      return;
    }
  }
  std::lock_guard<std::mutex> lock(setup.myState->myLock);
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  state.counters["polls"] = double(setup.myState->myPolls) / double(state.iterations());
}

const uint8_t kRequest[4] = {0x5E, 0x02, 0, 0};

void BM_WaitForReply(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.myState) {
    state.SkipWithError("the test plug-in did not load");
    return;
  }
  Script(setup, state.range(0));
  MeasureWait(state, setup, [&] {
    uint8_t reply[64];
    uint32_t count = sizeof reply;
    return SendData(&setup.myApp, kRequest, sizeof kRequest) && ReceiveData(&setup.myApp, reply, &count) && count > 0;
  });
}
// The plug-in's longest wait in one empty poll, in microseconds.
BENCHMARK(BM_WaitForReply)->ArgName("poll_block_us")->Arg(2000)->Arg(0)->Iterations(20)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_PluginAloneWaitForReply(benchmark::State& state) {
  Setup& setup = TheSetup();
  if (!setup.myState) {
    state.SkipWithError("the test plug-in did not load");
    return;
  }
  Script(setup, state.range(0));
  uint32_t handle = ConnectionHandle(&setup.myApp);
  MeasureWait(state, setup, [&] {
    if (!setup.mySend(handle, kRequest, sizeof kRequest)) return false;
    uint8_t reply[64];
    uint32_t count = 0;
    while (count == 0) {
      count = sizeof reply;
      if (!setup.myReceive(handle, reply, &count)) return false;
    }
    return true;
  });
}
BENCHMARK(BM_PluginAloneWaitForReply)->ArgName("poll_block_us")->Arg(2000)->Iterations(20)->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
