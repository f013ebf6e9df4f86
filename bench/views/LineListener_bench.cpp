// The Line Listener's work on a long recording: one million recorded frames (an SDO
// download in segments with its responses, heartbeats, PDOs and frames outside the project)
// parsed and decoded into row texts, filled into the frame list, and the list scrolled by a
// page with the page painted. Goals: the decoding under 1 s, a page under 16 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/gui/BenchDialog.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsFile.h"
#include "eds/EdsRepository.h"
#include "config/CanOpenConfig.h"
#include "gui/GOW_TextList.h"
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

// The English table and a project whose node 5 has the views' fixture description.
struct Project {
  Project() {
    DYX_Localization::Create();
    std::string table = std::string(ZEK_SOURCE_DIR_FOR_BENCH) + "/data/Languages/English.loc";
    DYX_GlobalLocalization->LoadTable(table.c_str());
    std::string fixture = std::string(ZEK_SOURCE_DIR_FOR_BENCH) + "/tests/views/fixtures/online_node.eds";
    eds = EdsCompileFile(DYX_FromUtf8(fixture.c_str()).c_str());
    if (!eds) return;
    auto* device = new CanOpenDevice(nullptr, eds, 5);
    device->myName.Assign(u"Drive");
    config.InsertNodeSorted(device, 5);
  }
  EdsFile* eds = nullptr;
  CanOpenConfig config;
};

Project* TheProject(benchmark::State& state) {
  static Project* project = new Project();
  if (!project->eds) state.SkipWithError("the fixture description did not compile");
  return project->eds ? project : nullptr;
}

void BM_DecodeMillionFrames(benchmark::State& state) {
  Project* project = TheProject(state);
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

// The frame list of the view, filled with the decoded recording once.
struct ListBench {
  bool Start() {
    dialog = StartBenchDialog(u"Line Listener", 1200, 800);
    if (!dialog) return false;
    list = LoggingView::CreateFrameList(dialog);
    return list != nullptr;
  }
  void Fill(Project* project) {
    if (list->GetRowCount()) return;
    std::vector<uint8_t> log = MakeRecording();
    std::vector<LineLogRecord> records;
    ParseLineLog(log.data(), uint32_t(log.size()), &records);
    LineLogDecoder decoder;
    decoder.Begin(&project->config);
    LineLogRowTexts texts;
    for (const LineLogRecord& record : records) {
      decoder.FillRow(record, &texts);
      LoggingView::AddRowTexts(list, texts);
    }
    // The next tick applies the fill: the order by line is checked, the bars and the
    // content column follow the rows in view.
    list->Tick();
    PLT_ProcessPending();
  }
  GOW_Dialog* dialog = nullptr;
  GOW_TextList* list = nullptr;
};

void BM_FillListWithMillionFrames(benchmark::State& state) {
  Project* project = TheProject(state);
  ListBench* b = project ? SharedBench<ListBench>(state) : nullptr;
  if (!b) return;
  for (auto _ : state) {
    b->list->ClearRows();
    b->Fill(project);
  }
}
BENCHMARK(BM_FillListWithMillionFrames)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ScrollAPageOfMillionFrames(benchmark::State& state) {
  Project* project = TheProject(state);
  ListBench* b = project ? SharedBench<ListBench>(state) : nullptr;
  if (!b) return;
  b->Fill(project);
  GOW_TextList* list = b->list;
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

}  // namespace
