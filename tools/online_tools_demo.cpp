// online_tools_demo: the Line Listener or the object access view in a window of its own,
// connected to the simulator's default network, for looking at them and taking
// screenshots. While the Line Listener records, the program writes a configuration into the
// drive (node 3) as a download does: expedited and segmented SDO writes, a refused write,
// reads, and "save" at the end, so that the recording shows a download's course.
//
// Usage: online_tools_demo [listener|access]
#include <cstdio>
#include <cstring>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "eds/EdsRepository.h"
#include "app/RIV_Dialog.h"
#include "canopen/Application.h"
#include "canopen/ApplicationViews.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/canopen/ShellStubApplication.h"
#include "tests/platform/ProgramLoop.h"
#include "views/LineListenerView.h"
#include "views/ObjectAccessView.h"

namespace {

// The info log goes to the terminal; the other requests of the application need no views.
class DemoViews : public ApplicationViews {
 public:
  void AddLogMessage(const char16_t* line) override { std::printf("log: %s\n", DYX_ToUtf8(line).c_str()); }
  void RefreshCurrentTab(bool) override {}
  void RefillObjectAccessTree() override {}
  void RefreshCatalog() override {}
  void OnOnlineStateChanged() override {}
  void RepaintNetwork() override {}
  void SetProgress(const char16_t*, int32_t, bool) override {}
};

class DemoApplication : public ShellStubApplication {
 public:
  DemoApplication() { myViews = &myDemoViews; }
  DemoViews myDemoViews;
};

DemoApplication* theApplication = nullptr;

LRESULT DemoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<RIV_View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!view || !theApplication) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_CLOSE: PostQuitMessage(0); return 0;
    case WM_SIZE:
      if (view->myDialog) GOW_Dialog::FitToParent(view->myDialog);
      return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

// The project: the simulator's three nodes with the descriptions it simulates them from.
bool BuildProject(DemoApplication* application) {
  struct Node {
    uint32_t id;
    const char* file;
    const char16_t* name;
  } nodes[] = {{1, "Simulator/Manager.eds", u"Manager"}, {2, "Simulator/DigitalIO.eds", u"Digital I/O"},
               {3, "Simulator/Drive.eds", u"Servo drive"}};
  for (const Node& n : nodes) {
    const char* path = DYX_AbsolutePathA(n.file);
    EdsFile* eds = path ? EdsCompileFile(DYX_FromUtf8(path).c_str()) : nullptr;
    if (!eds) return false;
    auto* device = new CanOpenDevice(nullptr, eds, n.id);
    device->myName.Assign(n.name);
    if (!application->myProject.InsertNodeSorted(device, n.id) || !application->myProject.AdoptOutsideEds(eds))
      return false;
  }
  application->myProject.GetNode(3)->mySelectedFlag = true;
  return application->myProject.RebuildProjectEdsFiles();
}

// One step of the drive's configuration per call, as a download writes it; false when done.
bool DownloadStep(DemoApplication* application, int step) {
  auto write32 = [&](uint16_t index, uint8_t sub, uint32_t value) {
    uint8_t bytes[4];
    DYX_WriteLe32(bytes, value);
    application->SdoDownload(3, index, sub, bytes, 32, true);
  };
  auto write16 = [&](uint16_t index, uint8_t sub, uint16_t value) {
    uint8_t bytes[2];
    DYX_WriteLe16(bytes, value);
    application->SdoDownload(3, index, sub, bytes, 16, true);
  };
  switch (step) {
    case 0: write16(0x1017, 0, 500); return true;
    case 1: write32(0x1800, 1, 0x80000183); return true;
    case 2: write32(0x1A00, 0, 0); return true;
    case 3: write32(0x1A00, 1, 0x60410010); return true;
    case 4: write32(0x1A00, 0, 1); return true;
    case 5: write32(0x1800, 1, 0x183); return true;
    case 6: write32(0x6081, 0, 120000); return true;
    case 7: write32(0x6083, 0, 5000); return true;
    case 8: {  // a refused write: the device name is constant
      const char name[] = "Axis 1 of the press";
      application->SdoDownload(3, 0x1008, 0, reinterpret_cast<const uint8_t*>(name), 8 * (sizeof name - 1), true);
      return true;
    }
    case 9: {  // a segmented read of the device name
      uint8_t* buffer = nullptr;
      uint32_t bits = 0;
      application->SdoUpload(3, 0x1008, 0, &buffer, &bits, 0, true);
      DYX_Free(buffer);
      return true;
    }
    case 10: {
      const uint8_t save[] = {'s', 'a', 'v', 'e'};
      application->SdoDownload(3, 0x1010, 1, save, 32, true);
      return true;
    }
    default: return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool access = argc > 1 && std::strcmp(argv[1], "access") == 0;
  if (!PLT_Initialize(argc, argv) || !DYX_InitBaseDirectory() || !DYX_Localization::Create()) {
    std::fprintf(stderr, "online_tools_demo: the platform could not start\n");
    return 1;
  }
  const char* table = DYX_AbsolutePathA("Languages/English.loc");
  if (!table || !DYX_GlobalLocalization->LoadTable(table) || !GOW_System::Initialize()) {
    std::fprintf(stderr, "online_tools_demo: Languages/English.loc or the toolkit could not be loaded\n");
    return 1;
  }
  int code = 1;
  {
    DemoApplication application;
    theApplication = &application;
    LoggingView listener(&application);
    ObjectAccessView objects(&application);
    RIV_View* view = access ? static_cast<RIV_View*>(&objects) : static_cast<RIV_View*>(&listener);
    WNDCLASSEX wc;
    wc.lpfnWndProc = DemoWindowProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = TEM_ViewWindowClass;
    bool ready = RegisterClassEx(&wc) && DYX_ReflectionRegistry::Create() && application.RegisterTypes() &&
                 application.LoadErrorTables() && BuildProject(&application) && application.EnumerateConnections() &&
                 application.SelectConnection("SIMULATOR") && application.Connect();
    if (!ready) {
      std::fprintf(stderr, "online_tools_demo: no connection to the simulator (error %08X)\n", DYX_GetLastError());
    } else {
      const char* home = std::getenv("HOME");
      application.myVeluntSettings.myExportPath.Assign(DYX_FromUtf8(home ? home : "/tmp").c_str());
      view->myViewX = 0;
      view->myViewY = 0;
      view->myViewWidth = 1200;
      view->myViewHeight = 800;
      HWND frame = application.OpenView(view);
      if (frame) {
        SetWindowLongPtr(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
        int step = 0;
        code = RunProgramLoop([&] {
          GOW_System::ProcessInput();
          application.UpdateConnection();
          application.DeliverWords();  // the lines the view's module work handed over
          if (view->IsOpen()) RIV_View::Tick(view);
          // The download runs while the Line Listener records, one write per tick.
          if (!access && listener.Mode() != LoggingModeNone && DownloadStep(&application, step)) ++step;
          if (listener.Mode() == LoggingModeNone) step = 0;
        });
        application.CloseView(view->myId);
      }
      application.Disconnect();
    }
    application.myProject.Clear(false);
    theApplication = nullptr;
  }
  GOW_System::Shutdown();
  DYX_ReflectionRegistry::Destroy();
  DYX_Localization::Destroy();
  return code;
}
