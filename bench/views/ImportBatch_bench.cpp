// A batch of 500 EDS files imported through the import view while a loop like the program's
// ticks it (a tick, then the 50 ms timer): the ticks per second the window keeps, the longest
// tick and the batch's time, beside the repository's own batch import of the same files,
// which holds the GUI thread for its whole run.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_Text.h"
#include "app/RIV_Dialog.h"
#include "app/RIV_View.h"
#include "eds/EdsRepository.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "bench/views/ViewsBench.h"
#include "tests/canopen/ShellStubApplication.h"
#include "views/ImportEdsView.h"

namespace {

constexpr int kFiles = 500;
using Clock = std::chrono::steady_clock;

class BenchMainView : public RIV_View {
 public:
  explicit BenchMainView(TEM_Application* application)
      : RIV_View("MainView", nullptr, nullptr, application, ViewTypeMain, 0, -1) {}
  bool CreateContents(GOW_Core*) override { return true; }
  void Update() override {}
};

LRESULT BenchViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* view = reinterpret_cast<RIV_View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (view && message == WM_SIZE && view->myDialog) GOW_Dialog::FitToParent(view->myDialog);
  return DefWindowProc(hwnd, message, wParam, lParam);
}

// One small description; each file gets its own product number.
constexpr char kDescription[] = R"EDS([FileInfo]
FileName=export_slave.eds
FileVersion=1
FileRevision=0
EDSVersion=4.0
Description=export fixture
CreationTime=10:00AM
CreationDate=01-01-2024
CreatedBy=tests
ModificationTime=10:00AM
ModificationDate=01-01-2024
ModifiedBy=tests

[DeviceInfo]
VendorName=Fixture Works
VendorNumber=0x5A5A
ProductName=Export Slave
ProductNumber=0x300
RevisionNumber=0x00010000
OrderCode=F1
BaudRate_10=0
BaudRate_20=0
BaudRate_50=0
BaudRate_125=1
BaudRate_250=1
BaudRate_500=1
BaudRate_800=0
BaudRate_1000=1
SimpleBootUpMaster=0
SimpleBootUpSlave=1
Granularity=8
DynamicChannelsSupported=0
GroupMessaging=0
NrOfRxPDO=0
NrOfTxPDO=0
LSS_Supported=0

[MandatoryObjects]
SupportedObjects=3
1=0x1000
2=0x1001
3=0x1018

[OptionalObjects]
SupportedObjects=1
1=0x1017

[ManufacturerObjects]
SupportedObjects=1
1=0x2000

[1000]
ParameterName=Device type
ObjectType=0x7
DataType=0x0007
AccessType=ro
DefaultValue=0x00000000
PDOMapping=0

[1001]
ParameterName=Error register
ObjectType=0x7
DataType=0x0005
AccessType=ro
PDOMapping=0

[1018]
ParameterName=Identity
ObjectType=0x9
SubNumber=4

[1018sub0]
ParameterName=Number of entries
ObjectType=0x7
DataType=0x0005
AccessType=ro
DefaultValue=3
PDOMapping=0

[1018sub1]
ParameterName=Vendor-ID
ObjectType=0x7
DataType=0x0007
AccessType=ro
DefaultValue=0x5A5A
PDOMapping=0

[1018sub2]
ParameterName=Product code
ObjectType=0x7
DataType=0x0007
AccessType=ro
DefaultValue=0x300
PDOMapping=0

[1018sub3]
ParameterName=Revision number
ObjectType=0x7
DataType=0x0007
AccessType=ro
DefaultValue=0x00010000
PDOMapping=0

[1017]
ParameterName=Producer heartbeat time
ObjectType=0x7
DataType=0x0006
AccessType=rw
DefaultValue=250
PDOMapping=0

[2000]
ParameterName=Application value
ObjectType=0x7
DataType=0x0006
AccessType=rw
DefaultValue=10
PDOMapping=0
)EDS";

std::string MakeFiles(const std::string& folder) {
  std::string text = kDescription;
  std::string files = folder + "/files";
  std::filesystem::create_directories(files);
  size_t number = text.find("ProductNumber=0x300");
  size_t identity = text.find("DefaultValue=0x300");
  if (number == std::string::npos || identity == std::string::npos || identity < number) return {};
  for (int i = 0; i < kFiles; ++i) {
    // The product number and the identity object's product code alike.
    std::string code = std::to_string(1000 + i);
    std::string one = text;
    one.replace(identity, 18, "DefaultValue=0x" + code);
    one.replace(number, 19, "ProductNumber=0x" + code);
    std::ofstream(files + "/device" + std::to_string(i) + ".eds", std::ios::binary) << one;
  }
  return files;
}

// The application with a main view of its own in the program's view window, the import view,
// and the 500 files; one benchmark's, gone at its end.
struct Environment : ViewsBench {
  ~Environment() override {
    if (myApp && myView && myView->IsOpen()) myApp->CloseView(myView->myId);
    myView.reset();
    if (myApp && myApp->myMainWindow) DestroyWindow(myApp->myMainWindow);
    myMain.reset();
    myApp.reset();  // the last application deletes the repository
    PLT_ProcessPending();
    if (myClass) UnregisterClass(TEM_ViewWindowClass, nullptr);
    PLT_SetDialogScripting(false);
  }
  bool Start() {
    if (!StartBase(nullptr, 0, 0, true)) return false;
    PLT_SetDialogScripting(true);
    WNDCLASSEX wc;
    wc.lpfnWndProc = BenchViewProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = TEM_ViewWindowClass;
    if (!RegisterClassEx(&wc)) return false;
    myClass = true;
    myFiles = MakeFiles(myFolder);
    myApp = std::make_unique<ShellStubApplication>();
    myMain = std::make_unique<BenchMainView>(myApp.get());
    myView = std::make_unique<ImportEdsView>(myApp.get());
    if (myFiles.empty() || !myApp->RegisterTypes() || !myApp->LoadErrorTables()) return false;
    myApp->myMainView = myMain.get();
    myApp->myMainWindow = CreateWindowEx(0, TEM_ViewWindowClass, TEM_ProductTitle, WS_OVERLAPPEDWINDOW, 0, 0, 1200,
                                         800, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtr(myApp->myMainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(myMain.get()));
    return myApp->SetupMainView();
  }
  // A fresh, empty repository for a run.
  bool NewRepository() {
    EdsRepository::Destroy();
    std::string folder = myFolder + "/Repository" + std::to_string(++myRuns);
    return EdsRepository::Create(DYX_FromUtf8(folder.c_str()).c_str());
  }
  void Tick() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    }
    GOW_System::ProcessInput();
    for (RIV_View* view = myApp->myFirstView; view; view = view->myNext)
      if (view->IsOpen()) RIV_View::Tick(view);
  }

  bool myClass = false;
  std::string myFiles;
  int myRuns = 0;
  std::unique_ptr<ShellStubApplication> myApp;
  std::unique_ptr<BenchMainView> myMain;
  std::unique_ptr<ImportEdsView> myView;
};

void BM_ImportViewBatchTicking(benchmark::State& state) {
  OwnBench<Environment> own(state);
  Environment* e = own.get();
  if (!e) return;
  if (!e->myApp->OpenView(e->myView.get())) {
    state.SkipWithError("the view did not open");
    return;
  }
  double ticks = 0, longestTick = 0, seconds = 0, busy = 0;
  std::vector<double> durations;
  for (auto _ : state) {
    if (!e->NewRepository()) {
      state.SkipWithError("no repository");
      break;
    }
    std::u16string folder = DYX_FromUtf8(e->myFiles.c_str());
    const char16_t* dropped[] = {folder.c_str()};
    auto start = Clock::now();
    e->myView->ImportDropped(dropped, 1);
    while (e->myView->IsImporting()) {
      auto tickStart = Clock::now();
      e->Tick();
      double tick = std::chrono::duration<double, std::milli>(Clock::now() - tickStart).count();
      longestTick = std::max(longestTick, tick);
      busy += tick;
      durations.push_back(tick);
      ++ticks;
      // The program's timer is armed again after each tick.
      Sleep(50);
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    if (gEdsRepository->myEdsFiles.Count() != kFiles) state.SkipWithError("not every file was imported");
  }
  state.counters["ticks_per_s"] = ticks / seconds;
  state.counters["longest_tick_ms"] = longestTick;
  if (!durations.empty()) {
    std::sort(durations.begin(), durations.end());
    state.counters["median_tick_ms"] = durations[durations.size() / 2];
  }
  state.counters["gui_busy_ms"] = busy / double(state.iterations());
  state.counters["batch_s"] = seconds / double(state.iterations());
  e->myApp->CloseView(e->myView->myId);
}
BENCHMARK(BM_ImportViewBatchTicking)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The repository's own batch of the same files, for comparison: one call on the GUI thread.
void BM_RepositoryBatchImport(benchmark::State& state) {
  OwnBench<Environment> own(state);
  Environment* e = own.get();
  if (!e) return;
  std::vector<std::u16string> paths;
  for (int i = 0; i < kFiles; ++i)
    paths.push_back(DYX_FromUtf8((e->myFiles + "/device" + std::to_string(i) + ".eds").c_str()));
  std::vector<const char16_t*> pointers;
  for (const std::u16string& path : paths) pointers.push_back(path.c_str());
  std::vector<EdsImportResult> results(kFiles);
  for (auto _ : state) {
    state.PauseTiming();
    if (!e->NewRepository()) {
      state.SkipWithError("no repository");
      break;
    }
    state.ResumeTiming();
    gEdsRepository->ImportEdsFiles(pointers.data(), uint32_t(kFiles), results.data());
  }
}
BENCHMARK(BM_RepositoryBatchImport)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
