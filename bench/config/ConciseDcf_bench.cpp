// Concise DCF speed: the DCF of every node of a full network of 127 nodes, as the download
// writes them: one writer for all nodes, the export order table read anew for each; for each
// writer option, over descriptions written here and over the outside samples when present;
// and with a writer per node, for comparison.
#include <benchmark/benchmark.h>

#include "bench/config/BenchNetwork.h"
#include "config/ConciseDcf.h"
#include "core/DYX_BinaryStream.h"
#include "core/DYX_Memory.h"

namespace {

// With ownWriter every node gets a writer of its own, as a caller that does not keep one
// across nodes (the DCF export of one node) pays: the table is parsed and every object
// looked up anew per node.
void ConciseDcfOfEveryNode(benchmark::State& state, bench::Source source, bool ownWriter = false) {
  bench::Network network(source, 9);
  if (!network.myReady) {
    state.SkipWithError(bench::Network::WhyNotReady(source).c_str());
    return;
  }
  const uint32_t options = uint32_t(state.range(0));
  uint64_t entries = 0;
  uint64_t bytes = 0;
  for (auto _ : state) {
    entries = 0;
    bytes = 0;
    ConciseDcfWriter shared;
    for (CanOpenDevice* device : network.myProject.myNodes) {
      ConciseDcfWriter own;
      ConciseDcfWriter& writer = ownWriter ? own : shared;
      uint32_t size = 0;
      uint8_t* data = nullptr;
      {
        DYX_BinaryStream stream;
        stream.OpenMemory(DYX_STREAM_WRITE, &size, &data);
        if (!CanOpenDevice::WriteConciseDcf(device, &stream, &writer, nullptr, options)) {
          state.SkipWithError("the writer failed");
          return;
        }
        entries += writer.myEntryCount;
      }
      bytes += size;
      DYX_Free(data);
    }
  }
  state.counters["nodes"] = 127;
  state.counters["entries"] = double(entries);
  state.counters["dcf_bytes"] = double(bytes);
}

void BM_ConciseDcfOfEveryNode(benchmark::State& state) { ConciseDcfOfEveryNode(state, bench::Source::Fixtures); }
void BM_ConciseDcfOfEverySampleNode(benchmark::State& state) { ConciseDcfOfEveryNode(state, bench::Source::Samples); }
void BM_ConciseDcfOfEveryNodeOwnWriter(benchmark::State& state) {
  ConciseDcfOfEveryNode(state, bench::Source::Fixtures, true);
}

BENCHMARK(BM_ConciseDcfOfEveryNode)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConciseDcfOfEverySampleNode)->Arg(0)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConciseDcfOfEveryNodeOwnWriter)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace
