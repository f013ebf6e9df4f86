// The main loop while the program is idle: the 50 ms timer wakes it 20 times a second for the
// host tick and nothing else. Goal: under 0.5 % of one core. The counter cpu_percent is the
// process's CPU time over the wall time of a run of two seconds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <chrono>
#include <ctime>
#include <thread>

#include "core/DYX_Lock.h"
#include "app/RIV_Entry.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"

namespace {

double Seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void StartWindowSystem() {
  static int argc = 1;
  static char name[] = "app_bench";
  static char* argv[] = {name, nullptr};
  static bool started = false;
  if (started) return;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  started = PLT_Initialize(argc, argv);
}

LRESULT IdleWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The main loop until another thread posts WM_QUIT after the time.
void RunLoopFor(std::chrono::milliseconds time) {
  std::thread quitter([time] {
    std::this_thread::sleep_for(time);
    PostMessage(nullptr, WM_QUIT, 0, 0);
  });
  benchmark::DoNotOptimize(DYX_RunMessageLoop());
  quitter.join();
}

void BM_IdleMainLoop(benchmark::State& state) {
  StartWindowSystem();
  GOW_System::Initialize();
  WNDCLASSEX wc;
  wc.lpfnWndProc = IdleWindowProc;
  wc.lpszClassName = u"IdleLoopBenchWindow";
  RegisterClassEx(&wc);
  HWND window = CreateWindowEx(0, u"IdleLoopBenchWindow", u"idle", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                               nullptr, nullptr, nullptr);
  ShowWindow(window, SW_SHOW);
  RIV_ApplicationHost host;
  host.myLock = DYX_Lock::Create();
  gApplicationHost = &host;
  // The window's first showing and painting are not idle time.
  RunLoopFor(std::chrono::milliseconds(300));
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    double cpuStart = Seconds(CLOCK_PROCESS_CPUTIME_ID), wallStart = Seconds(CLOCK_MONOTONIC);
    RunLoopFor(std::chrono::seconds(2));
    cpu += Seconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
    wall += Seconds(CLOCK_MONOTONIC) - wallStart;
  }
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  gApplicationHost = nullptr;
  DestroyWindow(window);
  GOW_System::Shutdown();
}
BENCHMARK(BM_IdleMainLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
