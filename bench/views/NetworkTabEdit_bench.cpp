// One edit of the device parameter page in the program's network tab of a full network (a
// manager and 126 slaves) with many nodes selected, from the commit of the heartbeat interval
// to the tab settled again: the handler, the tab's change path with its undo snapshot, the
// refreshed diagram, catalog and page, and the window system's work the next pass of the
// loop does. Also the undo of such an edit. Argument 1: all 127 nodes selected; 2: the 126
// slaves. The repository holds 100 descriptions, which the catalog beside the diagram lists.
// Goal: under 16 ms (one frame). The counter "builds" is the number of page builds per edit
// (one is enough).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/views/ViewsBench.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "eds/EdsRepository.h"
#include "app/RIV_LocString.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Form.h"
#include "tests/platform/MessagePump.h"
#include "tests/views/DevicePageFixture.h"
#include "views/NetworkTab.h"
#include "views/ViewsApplication.h"

namespace {

constexpr uint32_t kRepositoryDescriptions = 100;

struct Bench : ViewsBench {
  PageNetwork net;  // a private temporary folder and the English texts
  std::unique_ptr<ViewsApplication> app;

  ~Bench() override {
    if (!app) return;
    if (app->myMain.myDialog) {
      app->myMain.DestroyContents();
      RIV_View::DestroyDialog(&app->myMain);
    }
    app->myProject.Clear(false);
    app.reset();
    PumpMessagesThenPending();
    if (myRepository) EdsRepository::Destroy();
  }

  bool Start() {
    if (!StartBase(u"network tab", 1200, 800, true)) return false;
    GOW_Dialog* dialog = myDialog;
    app = std::make_unique<ViewsApplication>();
    if (!app->RegisterTypes() || !app->LoadErrorTables()) return false;
    app->myMainView = nullptr;  // no toolbar: the contents fill the dialog
    if (!FillRepository()) return false;
    HWND frame = GetParent(dialog->myWindow);
    if (!RIV_View::CreateDialog(&app->myMain, frame)) return false;
    // The project holds its descriptions, so that undo snapshots carry them.
    CanOpenConfig& project = app->myProject;
    EdsFile* managerEds = Compile({.productCode = 0x100, .manager = true});
    EdsFile* slaveEds = Compile({.productCode = 0x300});
    if (!managerEds || !slaveEds || !project.AdoptOutsideEds(managerEds) || !project.AdoptOutsideEds(slaveEds))
      return false;
    project.myGroups.Append(new ConfigGroup());
    for (uint32_t id = 1; id <= 127; ++id) {
      auto* device = new CanOpenDevice(&app->myConfigHost, id == 1 ? managerEds : slaveEds, id);
      device->myGroup = project.myGroups[0];
      if (id == 1) device->myDeviceType = CanOpenDeviceManager;
      device->mySelectedFlag = true;
      project.InsertNodeSorted(device, id);
    }
    if (!project.RebuildProjectEdsFiles()) return false;
    app->myMain.RefreshCurrentTab(true);
    if (!app->PushUndoSnapshot(0)) return false;
    Settle();
    return Heartbeat() != nullptr;
  }
  // A repository of a working machine: the catalog beside the diagram lists 100 descriptions.
  bool FillRepository() {
    if (gEdsRepository) return false;  // another set-up's, not torn down
    std::string folder = net.myFolder + "/repository";
    std::filesystem::create_directories(folder);
    if (!EdsRepository::Create(std::u16string(folder.begin(), folder.end()).c_str())) return false;
    myRepository = true;
    for (uint32_t i = 0; i < kRepositoryDescriptions; ++i) {
      std::string path = net.myFolder + "/stored_" + std::to_string(i) + ".eds";
      std::ofstream(path) << PageEdsText({.productCode = 0x1000 + i});
      if (!gEdsRepository->ImportEds(std::u16string(path.begin(), path.end()).c_str())) return false;
    }
    return true;
  }
  bool myRepository = false;  // this set-up made the repository
  EdsFile* Compile(const PageEdsOptions& options) {
    std::string path = net.myFolder + "/tab_" + std::to_string(options.productCode) + ".eds";
    std::ofstream(path) << PageEdsText(options);
    return EdsCompileFile(std::u16string(path.begin(), path.end()).c_str());
  }
  // The next pass of the program's loop: input, the views' periodic work, the paints.
  void Tick() {
    PumpMessagesThenPending();
    GOW_System::ProcessInput();
    if (app->myMain.myDialog) RIV_View::Tick(&app->myMain);
  }
  void Settle() {
    for (int i = 0; i < 3; ++i) Tick();
    PumpMessagesThenPending();
  }
  GOW_Edit* Heartbeat() {
    GOW_Form* grid = app->myMain.myNetworkTab.myGrid;
    std::u16string title = DYX_GetText("LOC_PARAMETER_CATEGORY_HEARTBEAT_PRODUCER");
    for (int g = 0; grid && g < grid->GroupCount(); ++g)
      if (title == grid->Group(g)->myName.Text() && grid->Group(g)->myRows.Count())
        return static_cast<GOW_Edit*>(grid->Group(g)->myRows[0].myControl);
    return nullptr;
  }
  // The nodes from that id on selected: 1 all 127 (a manager and the slaves: device type,
  // heartbeat and SYNC rows), 2 the 126 slaves (their settings in the manager and the
  // guarding rows too).
  void SelectFrom(uint32_t first) {
    for (int32_t i = 0; i < app->myProject.myNodes.Count(); ++i)
      app->myProject.myNodes[i]->mySelectedFlag = app->myProject.myNodes[i]->myNodeId >= first;
    app->myMain.myNetworkTab.myWindowOwner.mySelectionChangedFlag = true;
    Settle();
  }
  // The user's commit of a new interval in the page's edit.
  bool CommitHeartbeat(const char16_t* text) {
    GOW_Edit* edit = Heartbeat();
    if (!edit) return false;
    DYX_WCopy(static_cast<char16_t*>(edit->GetBinding()), 8, text);
    return edit->myValidator(edit, edit->myValidatorData);
  }
};

void BM_HeartbeatEditOn127SelectedNodes(benchmark::State& state) {
  OwnBench<Bench> own(state);
  Bench* b = own.get();
  if (!b) return;
  b->SelectFrom(uint32_t(state.range(0)));
  bool odd = false;
  uint32_t builds = 0, edits = 0;
  for (auto _ : state) {
    odd = !odd;
    uint32_t before = b->app->myMain.myNetworkTab.PageBuildCount();
    if (!b->CommitHeartbeat(odd ? u"250" : u"500")) {
      state.SkipWithError("the edit was refused");
      return;
    }
    b->Settle();
    builds += b->app->myMain.myNetworkTab.PageBuildCount() - before;
    ++edits;
  }
  state.counters["builds"] = edits ? double(builds) / edits : 0.0;
  state.counters["selected"] = double(b->app->myMain.myNetworkTab.mySelectedDevices.Count());
}
BENCHMARK(BM_HeartbeatEditOn127SelectedNodes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_UndoOn127SelectedNodes(benchmark::State& state) {
  OwnBench<Bench> own(state);
  Bench* b = own.get();
  if (!b) return;
  b->SelectFrom(uint32_t(state.range(0)));
  bool was250 = b->app->myProject.myNodes[1]->GetValueU32(0x1017, 0) == 250;
  if (!b->CommitHeartbeat(was250 ? u"500" : u"250")) {
    state.SkipWithError("the edit was refused");
    return;
  }
  b->Settle();
  bool undo = true;
  for (auto _ : state) {
    if (!(undo ? b->app->Undo() : b->app->Redo())) {
      state.SkipWithError("nothing to undo");
      return;
    }
    undo = !undo;
    b->Settle();
  }
  state.counters["selected"] = double(b->app->myMain.myNetworkTab.mySelectedDevices.Count());
}
BENCHMARK(BM_UndoOn127SelectedNodes)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
