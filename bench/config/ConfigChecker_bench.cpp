// Configuration checker speed: one run over a full network of 127 nodes, as the application
// does after every change of the project, over descriptions written here and over the
// outside samples when they are present.
#include <benchmark/benchmark.h>

#include "bench/config/BenchNetwork.h"
#include "config/ConfigChecker.h"

namespace {

void CheckerRun(benchmark::State& state, bench::Source source, uint32_t descriptions) {
  bench::Network network(source, descriptions);
  if (!network.myReady) {
    state.SkipWithError(bench::Network::WhyNotReady(source).c_str());
    return;
  }
  ConfigChecker checker;
  checker.myConfig = &network.myProject;
  uint32_t problems = 0;
  for (auto _ : state) {
    if (!checker.RunAndSort()) {
      state.SkipWithError("the checker failed");
      return;
    }
    problems = uint32_t(checker.myProblems.Count());
  }
  state.counters["nodes"] = 127;
  state.counters["problems"] = problems;
  state.counters["descriptions"] = double(network.myDescriptions.size());
}

void BM_CheckerOf127Nodes(benchmark::State& state) { CheckerRun(state, bench::Source::Fixtures, 8); }
void BM_CheckerOf127SampleNodes(benchmark::State& state) { CheckerRun(state, bench::Source::Samples, 9); }

BENCHMARK(BM_CheckerOf127Nodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckerOf127SampleNodes)->Unit(benchmark::kMicrosecond);

}  // namespace
