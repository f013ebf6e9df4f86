// A window with the device parameter page in a property grid the size of the network tab's
// grid pane, over a small written network, for looking at the page and taking screenshots.
// "one" shows one slave with its PDOs, "three" three slaves whose settings differ.
#include <cstdio>
#include <string>

#include "config/CanOpenDeviceComm.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Form.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/platform/ProgramLoop.h"
#include "tests/views/DevicePageFixture.h"
#include "views/DeviceParameterPage.h"

namespace {

DeviceParameterPage* gPage = nullptr;

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// A manager and three drives; node 7 watches node 5's heartbeat, the drives' guarding and
// slave flags differ.
void FillNetwork(PageNetwork* net) {
  EdsFile* managerEds = net->Compile({.productCode = 0x100, .manager = true});
  EdsFile* driveEds = net->Compile({.productCode = 0x300});
  if (!managerEds || !driveEds) return;
  CanOpenDevice* manager = net->Add(managerEds, 1, true);
  manager->myName.Assign(u"Manager");
  const char16_t* names[] = {u"Drive left", u"Drive right", u"Conveyor"};
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t id = 5 + i;
    CanOpenDevice* drive = net->Add(driveEds, id);
    drive->myName.Assign(names[i]);
    manager->myDownloadSlaveAssigmentFlags[id] = true;
    manager->SetValueU32(0x1F81, id, (uint32_t(100 * (i + 1)) << 16) | (3u << 8) | 1u | 4u | (i == 1 ? 8u : 0u));
    manager->SetValueU32(0x1F85, id, 0x5A5A);
    PageStoreU32(drive, 0x100C, 0, 400 + 100 * i);
    PageStoreU32(drive, 0x100D, 0, 3);
  }
  PageStoreU32(net->myConfig.GetNode(7), 0x1016, 1, HeartbeatConsumerEntry(5, 0));
  CanOpenDevice* left = net->myConfig.GetNode(5);
  PageStoreU32(left, 0x1A00, 1, 0x20020020);
  PageStoreU32(left, 0x1A00, 2, 0x20010010);
  PageStoreU32(left, 0x1A00, 0, 2);
  net->Select({5});
}

}  // namespace

int main(int argc, char** argv) {
  if (!PLT_Initialize(argc, argv) || !GOW_System::Initialize()) {
    std::fprintf(stderr, "device_page_demo: the window system or the toolkit did not start\n");
    return 1;
  }
  const bool three = argc > 1 && std::string(argv[argc - 1]) == "three";
  WNDCLASSEX wc;
  wc.lpfnWndProc = FrameProc;
  wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  char16_t className[64];
  PLT_RegisterClassNumbered(wc, u"DevicePageDemo", className, 64);
  HWND frame = CreateWindowEx(0, className, u"Device parameter page", WS_OVERLAPPEDWINDOW, 0, 0, 1200, 800, nullptr,
                              nullptr, nullptr, nullptr);
  ShowWindow(frame, SW_SHOW);
  auto* dialog = new GOW_Dialog();
  if (!dialog->InitWindow(frame)) return 1;
  GOW_Form* form = GOW_Form::Create(GOW_STYLE_CLIENT_EDGE, dialog);
  if (!form) return 1;
  // The grid pane of the network tab: 400 pixels at the right edge.
  static int origin = 0;
  form->myLeftAnchor = GOW_Anchor{&dialog->myWidth, -400};
  form->myTopAnchor = GOW_Anchor{&origin, 0};
  form->myRightAnchor = GOW_Anchor{&dialog->myWidth, 0};
  form->myBottomAnchor = GOW_Anchor{&dialog->myHeight, 0};
  form->SetColumnWidth(0, 60);
  form->SetColumnWidth(1, 40);
  dialog->Relayout();
  dialog->Show();

  {
    PageNetwork net;
    FillNetwork(&net);
    if (three) net.Select({5, 6, 7});
    DeviceParameterPage page(&net.myConfig, &net.myHost);
    gPage = &page;
    page.Attach(form);
    page.myPdo.myChosenIndex = 0x1800;  // the mapped transmit PDO of "Drive left"
    page.ReloadSelection();
    RunProgramLoop([] {
      GOW_System::ProcessInput();
      gPage->Update();
    });
    delete dialog;
    page.Attach(nullptr);
  }
  GOW_System::Shutdown();
  return 0;
}
