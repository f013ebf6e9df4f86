// The device parameter page rebuilt for large selections on the offscreen platform: the rows
// read from the project and the grid made from them, as every edit and selection change does.
// Goal: 127 selected nodes rebuild in under 16 ms (one frame at 60 Hz).
// The deleted controls of a rebuild are gone by the next pass of the loop, so each measured
// rebuild includes that pass.
#include <benchmark/benchmark.h>

#include "bench/views/ViewsBench.h"
#include "config/CanOpenDeviceComm.h"
#include "gui/GOW_Form.h"
#include "tests/platform/MessagePump.h"
#include "tests/views/DevicePageFixture.h"
#include "views/DeviceParameterPage.h"

namespace {

// A full network: node 1 a manager, nodes 2 to 127 slaves of it with guarding and heartbeat
// values that differ, so that the page shows mixed boxes and empty texts.
struct PageBench : ViewsBench {
  GOW_Dialog* dialog = nullptr;
  GOW_Form* form = nullptr;
  PageNetwork net;
  DeviceParameterPage* page = nullptr;

  ~PageBench() override {
    if (page) page->Attach(nullptr);
    delete page;
  }

  bool Start() {
    if (!StartBase(u"page", 420, 800)) return false;
    dialog = myDialog;
    form = GOW_Form::Create(GOW_STYLE_CLIENT_EDGE, dialog);
    if (!form) return false;
    form->myRightAnchor = GOW_Anchor{&dialog->myWidth, 0};
    form->myBottomAnchor = GOW_Anchor{&dialog->myHeight, 0};
    dialog->Show();
    EdsFile* managerEds = net.Compile({.productCode = 0x100, .manager = true});
    EdsFile* slaveEds = net.Compile({.productCode = 0x300});
    if (!managerEds || !slaveEds) return false;
    CanOpenDevice* manager = net.Add(managerEds, 1, true);
    for (uint32_t id = 2; id <= 127; ++id) {
      CanOpenDevice* slave = net.Add(slaveEds, id);
      manager->myDownloadSlaveAssigmentFlags[id] = true;
      manager->SetValueU32(0x1F81, id, (uint32_t(100 + id % 3) << 16) | (2u << 8) | 1u | (id % 2 ? 8u : 0u));
      PageStoreU32(slave, 0x100C, 0, 200 + id % 5);
      PageStoreU32(slave, 0x1016, 1, HeartbeatConsumerEntry(id == 2 ? 3 : 2, 500));
    }
    page = new DeviceParameterPage(&net.myConfig, &net.myHost);
    page->Attach(form);
    return true;
  }
  void Select(uint32_t first) {
    for (int32_t i = 0; i < net.myConfig.myNodes.Count(); ++i)
      net.myConfig.myNodes[i]->mySelectedFlag = net.myConfig.myNodes[i]->myNodeId >= first;
    page->ReloadSelection();
  }
};

// The selection from a node id on: 1 selects all 127 nodes (a manager and 126 slaves: device
// type, heartbeat and SYNC), 2 the 126 slaves (their settings in the manager, guarding and
// life guarding as well), 127 one slave (the page with its PDO section).
void BM_PageRebuild(benchmark::State& state) {
  OwnBench<PageBench> own(state);
  PageBench* bench = own.get();
  if (!bench) return;
  bench->Select(uint32_t(state.range(0)));
  PumpMessagesThenPending();
  // Each rebuild with the window system's work it leaves (the old controls' deletion, the
  // new ones' painting), which the program's next pass of its loop does.
  for (auto _ : state) {
    bench->page->BuildDeviceParameterPage();
    PumpMessagesThenPending();
  }
  state.counters["selected"] = double(bench->page->mySelected.Count());
  state.counters["rows"] = double(bench->page->myRows.size());
}
BENCHMARK(BM_PageRebuild)->Arg(1)->Arg(2)->Arg(127)->Unit(benchmark::kMillisecond);

// The same selections with the rows read from the project only, without the grid: how much
// of a rebuild is the page's own reading.
void BM_PageRowsOnly(benchmark::State& state) {
  OwnBench<PageBench> own(state);
  PageBench* bench = own.get();
  if (!bench) return;
  bench->Select(uint32_t(state.range(0)));
  bench->page->Attach(nullptr);
  for (auto _ : state) bench->page->BuildDeviceParameterPage();
  bench->page->Attach(bench->form);
  state.counters["rows"] = double(bench->page->myRows.size());
}
BENCHMARK(BM_PageRowsOnly)->Arg(1)->Arg(2)->Arg(127)->Unit(benchmark::kMillisecond);

}  // namespace
