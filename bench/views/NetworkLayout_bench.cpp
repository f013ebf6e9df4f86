// The network diagram's layout and hit test for a full network of 127 nodes in 4 groups,
// the work behind every relayout and every mouse move over the diagram.
#include <benchmark/benchmark.h>

#include "config/CanOpenConfig.h"
#include "views/NetworkLayout.h"

namespace {

void BuildFullNetwork(CanOpenConfig* config) {
  for (int g = 0; g < 4; ++g) config->myGroups.Append(new ConfigGroup());
  for (uint32_t id = 1; id <= 127; ++id) {
    auto* device = new CanOpenDevice();
    device->myNodeId = id;
    device->myGroup = config->myGroups[int32_t(id % 4)];
    config->InsertNodeSorted(device, id);
  }
}

NetworkBitmapSize Picture(const CanOpenDevice&) { return {48, 48}; }

void BM_LayoutFullNetwork(benchmark::State& state) {
  CanOpenConfig config;
  BuildFullNetwork(&config);
  for (auto _ : state) benchmark::DoNotOptimize(LayoutNetwork(config, 13, Picture));
}
BENCHMARK(BM_LayoutFullNetwork);

void BM_HitTestFullNetwork(benchmark::State& state) {
  CanOpenConfig config;
  BuildFullNetwork(&config);
  NetworkLayoutResult layout = LayoutNetwork(config, 13, Picture);
  int x = 0;
  for (auto _ : state) {
    x = (x + 37) % layout.myWidth;
    benchmark::DoNotOptimize(HitTestNetwork(layout.myItems, x, layout.myHeight / 2));
  }
}
BENCHMARK(BM_HitTestFullNetwork);

}  // namespace
