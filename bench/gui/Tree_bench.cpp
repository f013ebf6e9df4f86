// A tree of 10,000 items (100 top-level nodes of 99 objects each) filled on the offscreen
// platform as the catalog fills it: everything removed, the items inserted again with the
// state kept through the rebuild. Goal: under 16 ms (one frame at 60 Hz).
#include <benchmark/benchmark.h>

#include "bench/gui/BenchDialog.h"
#include "core/DYX_Format.h"
#include "gui/GOW_Tree.h"

namespace {

constexpr int kTop = 100;
constexpr int kPerTop = 99;

struct Bench {
  GOW_Tree* tree = nullptr;
  char16_t texts[kTop * (kPerTop + 1)][32] = {};

  bool Start() {
    GOW_Dialog* dialog = StartBenchDialog(u"tree", 500, 700);
    if (!dialog) return false;
    tree = GOW_Tree::Create(dialog, 480);
    if (!tree) return false;
    tree->myBottomAnchor = GOW_Anchor{&dialog->myHeight, 0};
    for (int i = 0; i < kTop * (kPerTop + 1); ++i) {
      if (i % (kPerTop + 1) == 0) DYX_FormatWide(texts[i], 32, u"Node %d", i / (kPerTop + 1) + 1);
      else DYX_FormatWide(texts[i], 32, u"0x%04X Object", 0x1000 + i % (kPerTop + 1));
    }
    dialog->Show();
    return Fill();
  }

  bool Fill() {
    for (int t = 0; t < kTop; ++t) {
      int base = t * (kPerTop + 1);
      GOW_TreeItem* node = tree->InsertItem(nullptr, texts[base], base, t % 10 == 0 ? uint32_t(GOW_TREE_INSERT_EXPANDED) : 0u);
      if (!node) return false;
      for (int k = 1; k <= kPerTop; ++k) {
        if (!tree->InsertItem(node, texts[base + k], base + k, 0)) return false;
      }
    }
    return true;
  }
};

Bench* TheBench(benchmark::State& state) { return SharedBench<Bench>(state); }

void BM_FillTreeOfTenThousandItems(benchmark::State& state) {
  Bench* b = TheBench(state);
  if (!b) return;
  b->tree->SelectByValue(5 * (kPerTop + 1) + 7);
  for (auto _ : state) {
    b->tree->SaveState();
    b->tree->RemoveAll();
    if (!b->Fill()) state.SkipWithError("the items were not all inserted");
    b->tree->RestoreState();
    PLT_ProcessPending();
  }
  if (b->tree->myItemCount != kTop * (kPerTop + 1)) state.SkipWithError("the items were not all inserted");
}
BENCHMARK(BM_FillTreeOfTenThousandItems)->Unit(benchmark::kMillisecond);

}  // namespace
