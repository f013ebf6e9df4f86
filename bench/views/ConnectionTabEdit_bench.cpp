// One edit in the connection tab of a full network, from the commit of the cell to the
// repainted list: 127 nodes (8 TPDOs and 8 RPDOs of 8 entries each) and 500 link rows; the
// edit changes an event timer, the next step runs the generator over every row, writes the
// PDOs back, runs the change path, and the list paints. Goal: under 16 ms (one frame).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/config/BenchNetwork.h"
#include "bench/views/ViewsBench.h"
#include "config/CanOpenConfig.h"
#include "config/ConfigHost.h"
#include "config/PdoLinkList.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "eds/EdsFile.h"
#include "eds/EdsReferenceData.h"
#include "eds/EdsRepository.h"
#include "eds/MappableObjectTable.h"
#include "platform/PLT_Loop.h"
#include "tests/views/OfflineConfigHost.h"
#include "views/ConnectionTab.h"
#include "views/PdoLinkList.h"

// The font library keeps a cache for the life of the process, which the leak checker of
// sanitized builds would report; the leak is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

constexpr uint32_t kNodes = 127;
constexpr uint32_t kRows = 500;

// The change path as the application runs it for the tab: the refresh reaches the tab.
class TabHost : public OfflineConfigHost {
 public:
  bool OnConfigChanged(bool) override { return myTab->Rebuild(); }
  TextMap* myTab = nullptr;
};

struct Bench : ViewsBench {
  GOW_Dialog* dialog = nullptr;
  EdsReferenceData reference;
  EdsFile* eds = nullptr;
  CanOpenConfig project;
  TabHost host;
  TextMap tab;

  ~Bench() override {
    project.Clear(false);
    EdsFile::Delete(eds);
    if (gEdsReferenceData == &reference) gEdsReferenceData = nullptr;
  }

  bool Start() {
    if (!StartBase(u"connection tab", 1200, 800)) return false;
    reference.LoadReferenceData();
    gEdsReferenceData = &reference;
    dialog = myDialog;
    if (!BuildNetwork()) return false;
    host.myTab = &tab;
    tab.Attach(&project, &host, nullptr);
    tab.myCollapsedPdoParamsFlag = false;
    if (!tab.CreatePage(dialog, 1180, 780)) return false;
    dialog->Show();
    if (!FillRows()) return false;
    tab.ProcessPendingChanges();
    Settle();
    return tab.myLinks.myMappingValid != 0;
  }

  bool BuildNetwork() {
    char folder[] = "/tmp/connection_tab_bench_XXXXXX";
    if (!mkdtemp(folder)) return false;
    std::string path = std::string(folder) + "/bench.eds";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::string text = bench::PdoBenchEdsText(8, 8);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::u16string wide(path.begin(), path.end());
    eds = EdsCompileFile(wide.c_str());
    unlink(path.c_str());
    rmdir(folder);
    if (!eds) return false;
    for (uint32_t id = 1; id <= kNodes; ++id)
      if (!project.AddNode(nullptr, eds, id, nullptr)) return false;
    return true;
  }

  // Row i goes from node 1 + i % 127 to the node 37 further on, objects of 8, 16 or 32 bits,
  // every fifth row event-driven with a timer; each object used once.
  bool FillRows() {
    PdoLinkList& list = tab.myLinks;
    if (!list.ResetRows(int32_t(kRows) + 1, 0)) return false;
    const MappableObjectTable* table = list.GetEdsObjects(eds);
    uint32_t sent[kNodes] = {}, received[kNodes] = {};
    for (uint32_t i = 0; i < kRows; ++i) {
      uint32_t source = i % kNodes, destination = (source + 37) % kNodes;
      uint32_t size = i % 3;
      PdoLink& row = list.myVisibleRows[int32_t(i)];
      row.mySource = PdoLinkEndpoint(source, uint32_t(table->Find(0x2000 + 0x100 * size + sent[source]++, 0)));
      row.myDestination =
          PdoLinkEndpoint(destination, uint32_t(table->Find(0x2000 + 0x100 * size + received[destination]++, 0)));
      row.myTransmissionType = i % 5 == 0 ? 254 : 255;
      row.myEventTimer = i % 5 == 0 ? 100 : 0;
    }
    tab.MarkDirty();
    if (tab.myList) tab.myList->OnRowsReset();
    return true;
  }

  // What the next tick does: input, the tab's pending change, the paint.
  void Settle() {
    GOW_System::ProcessInput();
    PLT_ProcessPending();
  }
};

void BM_ConnectionTabEditToRepaint(benchmark::State& state) {
  OwnBench<Bench> own(state);
  Bench* b = own.get();
  if (!b) return;
  uint32_t timer = 100;
  for (auto _ : state) {
    timer = timer == 100 ? 200 : 100;
    char16_t text[16];
    DYX_FormatWide(text, 16, u"%u", timer);
    if (!b->tab.myEdits.CommitEdit(0, kColEventTimer, text)) {
      state.SkipWithError("the edit was refused");
      return;
    }
    b->tab.ProcessPendingChanges();
    b->tab.myList->Invalidate();
    b->Settle();
  }
  if (!b->tab.myLinks.myMappingValid) state.SkipWithError("the mapping is not valid");
  state.counters["rows"] = kRows;
  state.counters["runs"] = b->tab.myGeneratorRuns;
}
BENCHMARK(BM_ConnectionTabEditToRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
