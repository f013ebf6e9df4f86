// The idle main loop: the program's 50 ms timer loop with nothing to do and one window
// shown, on the offscreen platform. Goal: about 20 ticks a second at under 0.5 % of one
// core. Reported as counters: ticks_per_s and cpu_percent (user + system time over wall
// time, from getrusage).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/platform/ProgramLoop.h"

// The font library keeps a cache for the life of the process, which the leak checker of
// sanitized builds would report; the leak is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

using Clock = std::chrono::steady_clock;

bool StartWindowSystem() {
  static int argc = 1;
  static char name[] = "platform_bench";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return PLT_Initialize(argc, argv);
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

LRESULT IdleProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// The program's loop for `duration`: the tick counts itself and ends the loop once the
// time has passed. Returns the ticks.
int RunIdleLoop(Clock::duration duration) {
  const Clock::time_point end = Clock::now() + duration;
  int ticks = 0;
  RunProgramLoop([&] {
    ++ticks;
    if (Clock::now() >= end) PostQuitMessage(0);
  });
  return ticks;
}

void BM_IdleMainLoop(benchmark::State& state) {
  if (!StartWindowSystem()) {
    state.SkipWithError("the window system did not start");
    return;
  }
  WNDCLASSEX wc;
  wc.lpfnWndProc = IdleProc;
  wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
  char16_t className[64];
  if (!PLT_RegisterClassNumbered(wc, u"BENCH_IDLE", className, 64)) {
    state.SkipWithError("no window class");
    return;
  }
  HWND window = CreateWindowEx(0, className, u"idle", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  PLT_ProcessPending();
  int ticks = 0;
  double wall = 0;
  double cpu = 0;
  for (auto _ : state) {
    double cpuBefore = CpuSeconds();
    Clock::time_point start = Clock::now();
    ticks += RunIdleLoop(std::chrono::seconds(2));
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    cpu += CpuSeconds() - cpuBefore;
    wall += seconds;
    state.SetIterationTime(seconds);
  }
  state.counters["ticks_per_s"] = wall > 0 ? ticks / wall : 0;
  state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
  DestroyWindow(window);
  PLT_ProcessPending();
  UnregisterClass(className, nullptr);
}
BENCHMARK(BM_IdleMainLoop)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
