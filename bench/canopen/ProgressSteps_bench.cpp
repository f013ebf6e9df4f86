// The progress steps a worker hands the GUI thread: the ring of steps of the text queued last
// (ProgressSteps: every step reaches the progress view, in order, at the next tick) against
// the least it could be, one atomic holding the text's number and the last percent (the tick
// shows the last step only). A step here is what a download makes per object written; a
// tick takes what came since the last one (250 steps: a fast bus's 50 ms). Counters per
// step: step_ns (the worker's side) and take_ns (the GUI thread's, per step delivered).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include "canopen/ProgressSteps.h"

namespace {

constexpr int kStepsPerTick = 250;
constexpr int kTicks = 400;

double NanosecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Each figure per step recorded, and the steps shown per tick.
void ReportSteps(benchmark::State& state, double stepNs, double takeNs, int64_t shown) {
  const double count = double(state.iterations()) * kTicks * kStepsPerTick;
  state.counters["step_ns"] = stepNs / count;
  state.counters["take_ns"] = takeNs / count;
  state.counters["shown_per_tick"] = double(shown) / (double(state.iterations()) * kTicks);
}

void BM_ProgressRing(benchmark::State& state) {
  const WorkerWords text = WorkerWords::Of("LOC_DOWNLOAD_TO_NODE", {u"5"});
  double stepNs = 0;
  double takeNs = 0;
  int64_t shown = 0;
  for (auto _ : state) {
    ProgressSteps steps;
    steps.Keep(text, steps.Number(), false);
    for (int tick = 0; tick < kTicks; ++tick) {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kStepsPerTick; ++i) benchmark::DoNotOptimize(steps.Record(text, i % 100));
      stepNs += NanosecondsSince(start);
      start = std::chrono::steady_clock::now();
      steps.Take(steps.Recorded(), [&](uint32_t serial, int32_t percent) {
        benchmark::DoNotOptimize(serial);
        benchmark::DoNotOptimize(percent);
        ++shown;
      });
      takeNs += NanosecondsSince(start);
    }
  }
  ReportSteps(state, stepNs, takeNs, shown);
}
BENCHMARK(BM_ProgressRing)->Unit(benchmark::kMillisecond);

void BM_ProgressAtomicPercent(benchmark::State& state) {
  std::atomic<uint64_t> last{0};
  const uint64_t serial = 1;
  double stepNs = 0;
  double takeNs = 0;
  int64_t shown = 0;
  for (auto _ : state) {
    for (int tick = 0; tick < kTicks; ++tick) {
      auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kStepsPerTick; ++i) last.store(serial << 32 | uint32_t(i % 100), std::memory_order_release);
      stepNs += NanosecondsSince(start);
      start = std::chrono::steady_clock::now();
      uint64_t step = last.load(std::memory_order_acquire);
      benchmark::DoNotOptimize(step);
      ++shown;
      takeNs += NanosecondsSince(start);
    }
  }
  ReportSteps(state, stepNs, takeNs, shown);
}
BENCHMARK(BM_ProgressAtomicPercent)->Unit(benchmark::kMillisecond);

}  // namespace
