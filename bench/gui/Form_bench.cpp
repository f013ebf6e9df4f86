// A form of 500 rows (edits, numbers, combo boxes, check boxes and texts in five groups)
// on the offscreen platform, rebuilt as a view rebuilds its page: everything removed with
// the state kept, the rows added again, the layout with the state restored. Goal: under
// 16 ms (one frame at 60 Hz).
#include <benchmark/benchmark.h>

#include "bench/gui/BenchDialog.h"
#include "core/DYX_Format.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_TextMeasure.h"

namespace {

constexpr int kRows = 500;
constexpr int kGroups = 5;

const GOW_FormComboItem kChoices[] = {{u"synchronous, acyclic", 0}, {u"every SYNC", 1}, {u"event driven", 254}};

struct Bench {
  GOW_Dialog* dialog = nullptr;
  GOW_Form* form = nullptr;
  char16_t texts[kRows][64] = {};
  uint32_t numbers[kRows] = {};
  int keys[kRows] = {};
  uint8_t flags[kRows] = {};
  char16_t labels[kRows][32] = {};

  bool Start() {
    dialog = StartBenchDialog(u"form", 600, 700);
    if (!dialog) return false;
    form = GOW_Form::Create(GOW_STYLE_CLIENT_EDGE, dialog);
    if (!form) return false;
    form->myRightAnchor = GOW_Anchor{&dialog->myWidth, 0};
    form->myBottomAnchor = GOW_Anchor{&dialog->myHeight, 0};
    for (int i = 0; i < kRows; ++i) {
      DYX_FormatWide(labels[i], 32, u"Parameter %d", i + 1);
      DYX_FormatWide(texts[i], 64, u"Value of parameter %d", i + 1);
      numbers[i] = uint32_t(i * 37);
      keys[i] = i % 2;
      flags[i] = uint8_t(i % 3 == 0);
    }
    dialog->Show();
    Build();
    form->Refresh(true);
    return true;
  }

  void Build() {
    static const char16_t* const kGroupNames[kGroups] = {u"General", u"Communication", u"PDO", u"Heartbeat", u"Device"};
    for (int i = 0; i < kRows; ++i) {
      const char16_t* group = kGroupNames[i * kGroups / kRows];
      switch (i % 5) {
        case 0: form->AddEditRow(labels[i], texts[i], 64, group, 0, nullptr, nullptr, 0); break;
        case 1: form->AddNumberRow(labels[i], &numbers[i], 10, "0..65535", 0, nullptr, nullptr, group, 0, 0); break;
        case 2: form->AddComboRow(labels[i], &keys[i], group, kChoices, 3, 0, nullptr, nullptr, 0); break;
        case 3: form->AddCheckRow(group, &flags[i], labels[i], 0, nullptr, nullptr, 0); break;
        default: form->AddTextRow(group, labels[i], texts[i]); break;
      }
    }
  }
};

Bench* TheBench(benchmark::State& state) { return SharedBench<Bench>(state); }

void BM_RebuildFormOfFiveHundredRows(benchmark::State& state) {
  Bench* b = TheBench(state);
  if (!b) return;
  b->form->ToggleGroup(1, true);
  b->form->ScrollTo(GOW_SCROLL_VERTICAL, 2000);
  const uint64_t measuredBefore = GOW_TextMeasure::MeasuredRuns();
  for (auto _ : state) {
    b->form->RemoveAll(true);
    b->Build();
    b->form->Refresh(true);
    // The next pass of the loop frees the destroyed windows' widgets: part of the cost.
    PLT_ProcessPending();
  }
  // Texts measured per rebuild: the labels in view, never every label of the form.
  state.counters["measured_runs"] =
      benchmark::Counter(double(GOW_TextMeasure::MeasuredRuns() - measuredBefore), benchmark::Counter::kAvgIterations);
  if (b->form->GroupCount() != kGroups) state.SkipWithError("the rows were not all added");
}
BENCHMARK(BM_RebuildFormOfFiveHundredRows)->Unit(benchmark::kMillisecond);

}  // namespace
