// A text list of 100,000 rows on the offscreen platform: filling it, sorting it by a
// number and by a text column, and scrolling it by a page with the repaint. Goal: each
// under 16 ms (one frame at 60 Hz).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/gui/BenchDialog.h"
#include "core/DYX_Format.h"
#include "gui/GOW_TextList.h"

// The font library keeps a cache for the life of the process, which the leak checker of
// sanitized builds would report; the leak is not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }

namespace {

constexpr int kRows = 100000;
constexpr int kColumns = 4;

void* ColumnData(int column) { return reinterpret_cast<void*>(intptr_t(column)); }

// One list in a shown frame, kept for all benchmarks of the program; and the texts of a
// recorded trace's rows, made once (line number, time, CAN id, data bytes).
struct Bench {
  GOW_Dialog* dialog = nullptr;
  GOW_TextList* list = nullptr;
  std::vector<std::u16string> texts;

  bool Start() {
    dialog = StartBenchDialog(u"list", 700, 500);
    if (!dialog) return false;
    list = GOW_TextList::Create(dialog, kColumns, 680, 480, GOW_STYLE_CLIENT_EDGE);
    if (!list) return false;
    const int widths[kColumns] = {15, 20, 20, 45};
    for (int i = 0; i < kColumns; ++i) list->SetColumnWidth(i, GOW_WIDTH_PERCENT, widths[i]);
    list->SetColumnCompare(0, GOW_TextList::CompareRowsNumeric, ColumnData(0));
    list->SetColumnCompare(2, GOW_TextList::CompareRowsText, ColumnData(2));
    dialog->Show();
    texts.reserve(size_t(kRows) * kColumns);
    uint32_t seed = 12345;
    for (int r = 0; r < kRows; ++r) {
      seed = seed * 1103515245u + 12345u;
      char16_t buffer[64];
      DYX_FormatWide(buffer, 64, u"%d", (seed >> 8) % 1000000);
      texts.emplace_back(buffer);
      DYX_FormatWide(buffer, 64, u"%d.%03d s", r / 1000, r % 1000);
      texts.emplace_back(buffer);
      DYX_FormatWide(buffer, 64, u"0x%03X", (seed >> 4) % 0x800);
      texts.emplace_back(buffer);
      DYX_FormatWide(buffer, 64, u"%02X %02X %02X %02X %02X %02X %02X %02X", seed & 0xFF, (seed >> 8) & 0xFF,
                     (seed >> 16) & 0xFF, seed >> 24, r & 0xFF, (r >> 8) & 0xFF, 0x2F, 0x10);
      texts.emplace_back(buffer);
    }
    return true;
  }

  void Fill() {
    list->ClearRows();
    for (int r = 0; r < kRows; ++r) {
      GOW_TextListRow row;
      list->AddRow(&row, 0);
      for (int c = 0; c < kColumns; ++c) list->SetCellText(row, c, texts[size_t(r) * kColumns + size_t(c)].c_str());
    }
  }

  // What the next tick does with the filled list: lays it out and paints it.
  void Settle() {
    list->mySortPending = 0;
    GOW_System::ProcessInput();
    PLT_ProcessPending();
  }
};

Bench* TheBench(benchmark::State& state) { return SharedBench<Bench>(state); }

void BM_FillHundredThousandRows(benchmark::State& state) {
  Bench* b = TheBench(state);
  if (!b) return;
  for (auto _ : state) {
    b->Fill();
    state.PauseTiming();
    b->list->ClearRows();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FillHundredThousandRows)->Unit(benchmark::kMillisecond);

void BM_SortHundredThousandRows(benchmark::State& state) {
  Bench* b = TheBench(state);
  if (!b) return;
  b->Fill();
  b->Settle();
  const int column = int(state.range(0));
  const bool shuffled = state.range(1) != 0;
  bool ascending = true;
  std::mt19937 random(7);
  for (auto _ : state) {
    if (shuffled) {
      // The rows as filled from a trace, in no order of the column.
      state.PauseTiming();
      std::shuffle(b->list->myRows.begin(), b->list->myRows.end(), random);
      state.ResumeTiming();
    }
    b->list->SortRows(column, ascending);
    // Without shuffling every sort turns the order round, as clicking the title again does.
    if (!shuffled) ascending = !ascending;
  }
}
// Column 0 by number, column 2 by text; from no order, or the other way round.
BENCHMARK(BM_SortHundredThousandRows)
    ->ArgsProduct({{0, 2}, {1, 0}})
    ->ArgNames({"column", "shuffled"})
    ->Unit(benchmark::kMillisecond);

void BM_ScrollAPageOfHundredThousandRows(benchmark::State& state) {
  Bench* b = TheBench(state);
  if (!b) return;
  b->Fill();
  b->Settle();
  GOW_TextList* list = b->list;
  list->ScrollTo(GOW_SCROLL_VERTICAL, list->myContentHeight / 2);
  int direction = 1;
  for (auto _ : state) {
    // Page Down as the scroll bar and the keys do it; the moved rows paint before it returns.
    int before = list->myScrollY;
    list->ScrollRequest(direction > 0 ? SB_PAGEDOWN : SB_PAGEUP, GOW_SCROLL_VERTICAL);
    if (list->myScrollY == before) state.SkipWithError("the list did not scroll");
    direction = -direction;
  }
}
BENCHMARK(BM_ScrollAPageOfHundredThousandRows)->Unit(benchmark::kMillisecond);

}  // namespace
