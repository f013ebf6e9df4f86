// The Line Listener's work on a long recording: one million recorded frames (an SDO
// download in segments with its responses, heartbeats, PDOs and frames outside the project)
// parsed and decoded into row texts; shown in the frame list (parsed, learned once, the
// rows given to the list, the first page painted); and the list scrolled by a page with the
// page painted. Goals: the decoding and the showing each under 1 s and 200 MB, a page
// under 16 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/views/ViewsBench.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "config/CanOpenConfig.h"
#include "gui/GOW_VirtualTextList.h"
#include "views/LineListenerDecoding.h"
#include "views/LineListenerView.h"

namespace {

constexpr uint32_t kFrames = 1000000;

void AddEntry(std::vector<uint8_t>* log, uint32_t identifier, std::initializer_list<uint8_t> data, bool received) {
  log->push_back(uint8_t(data.size() | (received ? 0x80 : 0)));
  uint8_t delta[4];
  DYX_WriteLe32(delta, 120);
  log->insert(log->end(), delta, delta + 4);
  uint8_t id[4];
  DYX_WriteLe32(id, identifier);
  log->insert(log->end(), id, id + 4);
  log->insert(log->end(), data.begin(), data.end());
}

// A recording of kFrames frames as the module returns it.
std::vector<uint8_t> MakeRecording() {
  std::vector<uint8_t> log;
  log.reserve(kFrames * 17);
  uint32_t n = 0;
  while (n < kFrames) {
    AddEntry(&log, 0x605, {0x21, 0x03, 0x20, 0x00, 21, 0, 0, 0}, false);
    AddEntry(&log, 0x585, {0x60, 0x03, 0x20, 0x00, 0, 0, 0, 0}, true);
    for (uint8_t toggle : {0x00, 0x10, 0x01}) {
      AddEntry(&log, 0x605, {toggle, 'p', 'a', 'r', 'a', 'm', 'e', 't'}, false);
      AddEntry(&log, 0x585, {uint8_t(0x20 | (toggle & 0x10)), 0, 0, 0, 0, 0, 0, 0}, true);
    }
    AddEntry(&log, 0x185, {9, 0x34, 0x12}, true);
    AddEntry(&log, 0x705, {0x05}, true);
    AddEntry(&log, 0x181, {1, 2, 3, 4}, true);
    n += 11;
  }
  return log;
}

// The English table and a project whose node 5 has the views' fixture description; with a
// title, a window too.
struct Project : ViewsBench {
  ~Project() override {
    config.Clear(false);
    EdsFile::Delete(eds);
  }
  bool StartProject(const char16_t* title) {
    if (!StartBase(title, 1200, 800)) return false;
    std::string fixture = std::string(ZEK_SOURCE_DIR_FOR_BENCH) + "/tests/views/fixtures/online_node.eds";
    eds = EdsCompileFile(DYX_FromUtf8(fixture.c_str()).c_str());
    if (!eds) return false;
    auto* device = new CanOpenDevice(nullptr, eds, 5);
    device->myName.Assign(u"Drive");
    return config.InsertNodeSorted(device, 5);
  }
  bool Start() { return StartProject(nullptr); }

  EdsFile* eds = nullptr;
  CanOpenConfig config;
};

void BM_DecodeMillionFrames(benchmark::State& state) {
  OwnBench<Project> own(state);
  Project* project = own.get();
  if (!project) return;
  std::vector<uint8_t> log = MakeRecording();
  std::vector<LineLogRecord> records;
  LineLogRowTexts texts;
  for (auto _ : state) {
    records.clear();
    if (!ParseLineLog(log.data(), uint32_t(log.size()), &records)) state.SkipWithError("the recording did not parse");
    LineLogDecoder decoder;
    decoder.Begin(&project->config);
    for (const LineLogRecord& record : records) {
      decoder.FillRow(record, &texts);
      benchmark::DoNotOptimize(texts.myContent[0]);
    }
  }
  state.counters["frames"] = double(records.size());
}
BENCHMARK(BM_DecodeMillionFrames)->Unit(benchmark::kMillisecond);

// Resident memory of the process in KiB: now (VmRSS) and at its peak (VmHWM), which writing
// 5 to /proc/self/clear_refs starts anew.
long StatusKib(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kib = -1;
  size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, length) == 0 && std::sscanf(line + length, ": %ld kB", &kib) == 1) break;
  std::fclose(f);
  return kib;
}
void ResetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The frame list of the view with the recording's rows, as the view shows a fetched log:
// the module's bytes parsed into records, every record learned once, the list given one row
// per record, and the first page painted.
struct ListBench : Project {
  bool Start() {
    if (!StartProject(u"Line Listener")) return false;
    dialog = myDialog;
    list = LoggingView::CreateFrameList(dialog);
    log = MakeRecording();
    return list != nullptr;
  }
  bool Fill(Project* project) {
    if (list->GetRowCount()) return true;
    rows.myRecords.clear();
    if (!ParseLineLog(log.data(), uint32_t(log.size()), &rows.myRecords)) return false;
    if (!rows.Refill(&project->config, list)) return false;
    // The next tick applies the fill (the order by line is checked, the bars follow the
    // rows), and the page is painted: the content column fits the rows in view.
    list->Tick();
    PLT_ProcessPending();
    HBITMAP page = PLT_TestCaptureWindow(list->myWindow);
    if (!page) return false;
    DeleteObject(page);
    return true;
  }
  // The recording shown, else the benchmark skipped with the reason.
  bool ShowOrSkip(benchmark::State& state) {
    if (Fill(this)) return true;
    state.SkipWithError("the recording was not shown");
    return false;
  }
  GOW_Dialog* dialog = nullptr;
  GOW_VirtualTextList* list = nullptr;
  std::vector<uint8_t> log;
  LineLogRows rows;
};

// Reported: the resident memory at the peak of the fill, and what stays while the rows are
// shown, both above what the process held before (the module's bytes of the recording
// included, as the view holds them while it parses).
void BM_FillListWithMillionFrames(benchmark::State& state) {
  OwnBench<ListBench> own(state);
  ListBench* b = own.get();
  if (!b) return;
  Project* project = b;
  long before = 0;
  long peak = 0;
  long after = 0;
  for (auto _ : state) {
    state.PauseTiming();
    b->list->ClearRows();
    b->rows.Forget();
    std::vector<LineLogRecord>().swap(b->rows.myRecords);
    ResetPeak();
    before = StatusKib("VmRSS");
    state.ResumeTiming();
    if (!b->Fill(project)) state.SkipWithError("the recording was not shown");
    state.PauseTiming();
    peak = StatusKib("VmHWM");
    after = StatusKib("VmRSS");
    state.ResumeTiming();
  }
  state.counters["frames"] = double(b->rows.myRecords.size());
  state.counters["peak_MB"] = double(peak - before) * 1024 / 1e6;
  state.counters["kept_MB"] = double(after - before) * 1024 / 1e6;
  state.counters["process_peak_MB"] = double(peak) * 1024 / 1e6;
}
BENCHMARK(BM_FillListWithMillionFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScrollAPageOfMillionFrames(benchmark::State& state) {
  OwnBench<ListBench> own(state);
  ListBench* b = own.get();
  if (!b) return;
  if (!b->ShowOrSkip(state)) return;
  GOW_VirtualTextList* list = b->list;
  list->ScrollTo(GOW_SCROLL_VERTICAL, 0);
  for (auto _ : state) {
    // Page Down as the scroll bar and the keys do it, through rows not shown before (their
    // content texts are measured as they come into view), then the list's window painted
    // into an image: the offscreen platform may leave an invalidated window unpainted, so
    // the capture makes every page a real paint of the rows in view.
    int before = list->myScrollY;
    list->ScrollRequest(SB_PAGEDOWN, GOW_SCROLL_VERTICAL);
    if (list->myScrollY == before) list->ScrollTo(GOW_SCROLL_VERTICAL, 0);  // the end: from the top again
    HBITMAP page = PLT_TestCaptureWindow(list->myWindow);
    if (!page) state.SkipWithError("the list's window could not be painted");
    DeleteObject(page);
  }
}
BENCHMARK(BM_ScrollAPageOfMillionFrames)->Unit(benchmark::kMillisecond);

// A click on a title of the million frames' list: by CAN id (a text) and by the content
// (the node its frame names), each the other way round at every click, the page repainted.
void BM_SortMillionFrames(benchmark::State& state) {
  OwnBench<ListBench> own(state);
  ListBench* b = own.get();
  if (!b) return;
  if (!b->ShowOrSkip(state)) return;
  const int column = int(state.range(0));
  bool ascending = true;
  for (auto _ : state) {
    b->list->SortRows(column, ascending);
    ascending = !ascending;
    HBITMAP page = PLT_TestCaptureWindow(b->list->myWindow);
    if (!page) state.SkipWithError("the list's window could not be painted");
    DeleteObject(page);
  }
}
BENCHMARK(BM_SortMillionFrames)->Arg(3)->Arg(8)->ArgName("column")->Unit(benchmark::kMillisecond);

}  // namespace
