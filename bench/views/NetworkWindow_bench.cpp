// The network window with 127 devices in 8 groups on the offscreen platform, some online
// and some with problems: one whole paint (goal: under 16 ms, one frame at 60 Hz), and one
// frame of dragging the selection: the move handled and the window painted (goal: under 8 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/views/ViewsBench.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/ConfigChecker.h"
#include "core/DYX_Format.h"
#include "gui/GOW_Input.h"
#include "tests/canopen/ShellStubApplication.h"
#include "views/NetworkWindow.h"

namespace {

constexpr int kWidth = 1200;
constexpr int kHeight = 800;

struct Bench : ViewsBench {
  std::unique_ptr<ShellStubApplication> app;
  NetworkWindowOwner owner;
  NetworkWindow* window = nullptr;  // the dialog's
  HDC dc = nullptr;
  HBITMAP target = nullptr;

  ~Bench() override {
    if (dc) DeleteDC(dc);
    if (target) DeleteObject(target);
    if (app) app->myProject.Clear(false);
  }

  bool Start() {
    if (!StartBase(u"network", kWidth, kHeight)) return false;
    GOW_Dialog* dialog = myDialog;
    app = std::make_unique<ShellStubApplication>();
    CanOpenConfig& project = app->myProject;
    for (int g = 0; g < 8; ++g) {
      auto* group = new ConfigGroup();
      DYX_FormatWide(group->myName.myText, 32, u"Line %d", g + 1);
      if (!project.myGroups.Append(group)) return false;
    }
    for (uint32_t id = 1; id <= 127; ++id) {
      CanOpenDevice* device = project.AddNode(nullptr, nullptr, id, project.myGroups[int32_t(id % 8)]);
      if (!device) return false;
      DYX_FormatWide(device->myName.myText, 32, u"Station %u conveyor drive", id);
      device->myIdentityData.myVendorId = 0x5A4B;
      device->myIdentityData.myProductCode = 1 + id % 9;
      device->myOnlineState = id % 3 == 0 ? DEVICE_ONLINE_MISSING : DEVICE_ONLINE_FOUND;
      device->myOnlineIdentityData = device->myIdentityData;
      device->mySelectedFlag = id % 10 == 0;
    }
    // A problem for every fifth node, the list already checked.
    for (uint32_t id = 5; id <= 127; id += 5) {
      ConfigProblem problem;
      problem.myCode = id % 2 ? 0 : 13;
      problem.myNode = id;
      if (!app->myChecker.myProblems.Append(problem)) return false;
    }
    app->myProblemListValid = true;
    owner.myApplication = app.get();
    window = NetworkWindow::Create(dialog, &owner, 0, 0, kWidth - 20, kHeight - 40);
    if (!window) return false;
    dialog->Show();
    // Painting goes into a bitmap of the window's size, as the window's own paint would.
    BITMAPINFO info;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dc = target ? CreateCompatibleDC(nullptr) : nullptr;
    if (!dc) return false;
    SelectObject(dc, target);
    PLT_ProcessPending();
    return window->Items().size() > 127 * 4;
  }
};

void BM_PaintNetworkOf127Devices(benchmark::State& state) {
  OwnBench<Bench> own(state);
  Bench* b = own.get();
  if (!b) return;
  for (auto _ : state) b->window->Paint(b->dc, nullptr);
}
BENCHMARK(BM_PaintNetworkOf127Devices)->Unit(benchmark::kMillisecond);

void BM_DragFrameOverNetworkOf127Devices(benchmark::State& state) {
  OwnBench<Bench> own(state);
  Bench* b = own.get();
  if (!b) return;
  // Pressed on a selected device (node 10) and moved onto its neighbour: the drag is on.
  const NetworkItem* pressed = nullptr;
  for (const NetworkItem& item : b->window->Items())
    if (item.myType == NETWORK_ITEM_DEVICE && item.myDevice->myNodeId == 10) pressed = &item;
  if (!pressed) {
    state.SkipWithError("no device 10");
    return;
  }
  int x = (pressed->myLeft + pressed->myRight) / 2, y = (pressed->myTop + pressed->myBottom) / 2;
  b->window->OnMouse(x, y, GOW_MOUSE_LEFT_DOWN, GOW_MOUSE_STATE_LEFT);
  b->window->OnMouse(x + 110, y, GOW_MOUSE_MOVE, GOW_MOUSE_STATE_LEFT);
  if (b->window->DragState() != NETWORK_DRAG_DRAGGING) {
    state.SkipWithError("the drag did not start");
    return;
  }
  int step = 0;
  for (auto _ : state) {
    // Along the band, over devices, connectors and the gaps between them.
    int dx = (step++ % 60) * 9;
    b->window->OnMouse(x + dx, y, GOW_MOUSE_MOVE, GOW_MOUSE_STATE_LEFT);
    b->window->Paint(b->dc, nullptr);
  }
  b->window->OnMouse(x, y, GOW_MOUSE_MOVE, 0);  // the button is up: the drag ends
}
BENCHMARK(BM_DragFrameOverNetworkOf127Devices)->Unit(benchmark::kMillisecond);

}  // namespace
