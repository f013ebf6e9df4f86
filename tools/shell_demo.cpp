// shell_demo: the application shell in a window of its own, for looking at the menu bar, the
// toolbar and the standard views and taking screenshots: a small project of numbers, two
// tool views, and a connection whose Upload and Download feed the progress view from a
// worker thread over a few seconds. Everything the user sees is the shell's own.
//
// Usage: shell_demo [--online]
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <thread>

#include "core/DYX_Error.h"
#include "core/DYX_GrowingArray.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "core/DYX_String.h"
#include "app/RIV_Application.h"
#include "app/RIV_Config.h"
#include "app/RIV_Dialog.h"
#include "app/RIV_MemberOffset.h"
#include "app/RIV_View.h"
#include "app/TEM_ApplicationSettings.h"
#include "app/TEM_StandardViews.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"
#include "tests/platform/ProgramLoop.h"

namespace {

// Runs the application shell around a project that holds just an array of numbers. main brings up
// the platform, localization, reflection and the toolkit, then creates the application and its
// window. Menu commands and close requests are posted as deferred commands, which TickViews
// processes in the program loop before it ticks the open views. An upload or download runs on a
// worker thread that reports to the progress view and stops early through a shared atomic flag.
class DemoProject : public RIV_Config {
 public:
  void Clear(bool, int32_t) override { myValues.Clear(); }
  void* ConfigObject() override { return this; }
  DYX_GrowingArray<uint32_t, 16> myValues;
};

class DemoView : public RIV_View {
 public:
  DemoView(TEM_Application* application, const char* typeName, const char* nameKey, int32_t type, uint32_t order,
           int32_t bitmap)
      : RIV_View(typeName, nameKey, nameKey, application, type, order, bitmap) {}
  bool CreateContents(GOW_Core* parent) override {
    return GOW_Label::Create(parent, myNameText.Text(), 10, 10, 0, 0, 0, 4, 2) != nullptr;
  }
  void Update() override {}
};

class DemoApplication : public RIV_Application {
 public:
  DemoApplication()
      : myMain(this, "MainView", "RIV_LOC_UNTITLED", ViewTypeMain, 0, -1),
        myStandard(this),
        myAccess(this, "DemoObjectAccess", "DEMO_OBJECT_ACCESS", ViewTypeOnlineTool, 5, 170),
        myListener(this, "DemoLineListener", "DEMO_LINE_LISTENER", ViewTypeOnlineTool, 10, 130),
        myOptions(this, "DemoOptions", "DEMO_OPTIONS", ViewTypeTool, 100, -1) {
    myConfig = &myProject;
    UseSettings(&mySettingsObject);
    myMainView = &myMain;
  }
  // Joins the worker while the members it uses still exist; destroying a std::thread that is still
  // joinable would end the program.
  ~DemoApplication() override { StopWorker(); }

  bool RegisterConfigTypes(DYX_ReflectionClassType* projectType, DYX_ReflectionClassType*) override {
    // The array type has to be in the registry before a member of that type is added, and the
    // lookup keeps it from being registered twice. The name looked up must match the one built
    // from "unsigned int" and 16.
    if (!DYX_ReflectionRegistry::Instance()->Lookup("DYX_GrowingArray<unsigned int,16>") &&
        !DYX_RegisterGrowingArrayType<uint32_t, 16>("unsigned int"))
      return false;
    return projectType->AddMemberOfType("DYX_GrowingArray<unsigned int,16>", "myValues",
                                        RIV_MemberOffset(&myProject, &myProject.myValues));
  }
  bool AfterConfigChanged(bool) override { return true; }
  bool GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) override {
    *table = nullptr;
    *count = 0;
    return true;
  }
  // Only raises the flag and returns; a worker in its 300 ms sleep sees it when the sleep ends.
  void CancelOperation(int32_t) override { myCancel = true; }
  // A connection without a plug-in: the window goes online and offline with it.
  bool Connect() override {
    ReplaceConnectionForTest(std::make_shared<ModuleConnection>(nullptr, TEM_ConnectionApi(), 1));
    return true;
  }
  void Disconnect() override { ReplaceConnectionForTest(nullptr); }
  bool StartUpload() override { return StartWorker(); }
  bool StartDownload() override { return StartWorker(); }
  bool WriteProjectSummary(PrintDocument*, char16_t*) override {
    DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
    return false;
  }
  bool RemoveSummaryFolder() override { return true; }
  PrintDocument* NewPrintDocument() override { return nullptr; }
  void DeletePrintDocument(PrintDocument*) override {}
  void UpdateConnection() override {}
  void SelectPluginLanguage(uint32_t) override {}
  void HideConnectionConfig() override {}

  // One step of the program's tick after the input: the commands, then the open views.
  void TickViews() {
    ProcessDeferredCommands();
    for (RIV_View* view = myFirstView; view; view = view->myNext)
      if (view->IsOpen()) RIV_View::Tick(view);
  }

  DemoProject myProject;
  TEM_ApplicationSettings mySettingsObject;
  DemoView myMain;
  TEM_StandardViews myStandard;
  DemoView myAccess;
  DemoView myListener;
  DemoView myOptions;

 private:
  // Reports 0 to 100 % over about six seconds unless cancelled.
  bool StartWorker() {
    // An earlier run must be joined first, since assigning to a joinable std::thread ends the
    // program. The flag is cleared only afterwards: StopWorker sets it, and a new worker that saw
    // it set would stop at once.
    StopWorker();
    myCancel = false;
    TEM_ProgressView* view = &myStandard.myProgressView;
    myWorker = std::thread([this, view] {
      // Twenty steps of 300 ms make six seconds. Step 1 reports 1 * 5 - 5 = 0 percent and step 20
      // reports 95, which leaves 100 for the closing call.
      for (int node = 1; node <= 20 && !myCancel; ++node) {
        DYX_StaticString<64> text;
        text.Format(u"Writing the configuration of node %d", node);
        TEM_ProgressView::SetProgress(text.myText, view, node * 5 - 5, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      }
      // A cancelled run also reports 100 with true; only the text differs. A cancel during the
      // last sleep still gives the cancelled text, as the flag is read again here.
      TEM_ProgressView::SetProgress(myCancel ? u"Cancelled by the user." : u"Finished.", view, 100, true);
    });
    return true;
  }
  void StopWorker() {
    // Set before the join, so the caller waits for about one step rather than the rest of the run.
    // joinable is false when no worker was started or it was joined before.
    myCancel = true;
    if (myWorker.joinable()) myWorker.join();
  }

  std::atomic<bool> myCancel{false};
  std::thread myWorker;
};

DemoApplication* theApplication = nullptr;

// The names of the demo's own views, in a table of the demo's own beside the program's.
constexpr const char* kDemoTable =
    "LANGUAGE_NAME\tEnglish\nLCID\t1033\n"
    "DEMO_OBJECT_ACCESS\tObject access\nDEMO_LINE_LISTENER\tLine Listener\nDEMO_OPTIONS\tOptions\n";

// LoadTable is given a path, so the table goes through a temporary file. *folder is set as soon as
// the directory exists, even if a later step fails, so that the caller can remove it; it stays
// unchanged when mkdtemp fails.
bool LoadDemoTable(std::string* folder) {
  char pattern[] = "/tmp/shell_demo_XXXXXX";
  if (!mkdtemp(pattern)) return false;
  *folder = pattern;
  std::string path = *folder + "/Demo.loc";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool written = std::fputs(kDemoTable, file) >= 0;
  // fclose stands first in the condition so that it runs even after a failed write, and a failure
  // while flushing counts too.
  written = std::fclose(file) == 0 && written;
  bool loaded = written && DYX_GlobalLocalization->LoadTable(path.c_str());
  std::remove(path.c_str());
  return loaded;
}

LRESULT DemoWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The user data holds the window's view. For the main window it is null until main sets it after
  // CreateWindowEx, so messages sent during creation take the default path.
  auto* view = reinterpret_cast<RIV_View*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (!view || !theApplication) return DefWindowProc(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_COMMAND:
      theApplication->PostDeferredCommand(int32_t(LOWORD(wParam)), DeferredCommandExecute, false);
      return 0;
    case WM_MENUSELECT:
      if (hwnd == theApplication->myMainWindow) theApplication->UpdateEditMenu();
      return 0;
    // Returning 0 keeps DefWindowProc from destroying the window here. Closing the main window
    // asks for exit, while closing another window asks only for its own view to close.
    case WM_CLOSE:
      if (hwnd == theApplication->myMainWindow)
        theApplication->PostDeferredCommand(0, DeferredCommandExit, false);
      else
        theApplication->PostDeferredCommand(view->myId, DeferredCommandCloseView, true);
      return 0;
    case WM_SIZE:
      if (view->myDialog) GOW_Dialog::FitToParent(view->myDialog);
      return 0;
    default:
      return DefWindowProc(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool online = argc > 1 && std::strcmp(argv[1], "--online") == 0;
  if (!PLT_Initialize(argc, argv) || !DYX_InitBaseDirectory() || !DYX_Localization::Create() ||
      !DYX_ReflectionRegistry::Create()) {
    std::fprintf(stderr, "shell_demo: the platform could not start\n");
    return 1;
  }
  const char* table = DYX_AbsolutePathA("Languages/English.loc");
  std::string demoFolder;
  bool tables = table && DYX_GlobalLocalization->LoadTable(table) && LoadDemoTable(&demoFolder);
  if (!demoFolder.empty()) rmdir(demoFolder.c_str());
  if (!tables || !GOW_System::Initialize()) {
    std::fprintf(stderr, "shell_demo: Languages/English.loc or the toolkit could not be loaded\n");
    return 1;
  }
  int code = 1;
  {
    // The inner block destroys the application, and so joins its worker, before the toolkit, the
    // reflection registry and localization are shut down.
    DemoApplication application;
    theApplication = &application;
    WNDCLASSEX wc;
    wc.lpfnWndProc = DemoWindowProc;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = TEM_ViewWindowClass;
    HWND window = nullptr;
    if (RegisterClassEx(&wc) && application.RegisterTypes()) {
      window = CreateWindowEx(0, TEM_ViewWindowClass, TEM_ProductTitle, WS_OVERLAPPEDWINDOW, 40, 40, 800, 600, nullptr,
                              nullptr, nullptr, nullptr);
    }
    if (window) {
      application.myMainWindow = window;
      // Set before the window is shown, so that size messages already find the main view.
      SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&application.myMain));
      ShowWindow(window, SW_SHOW);
      if (application.SetupMainView()) {
        if (online) application.ExecuteOrShowError(ShellCommandConnect);
        code = RunProgramLoop([&application] {
          GOW_System::ProcessInput();
          application.TickViews();
        });
      }
    }
    // The other views are closed before the main view's dialog goes. The walk reads myNext after
    // CloseView, so closing has to leave the view object in place.
    for (RIV_View* view = application.myFirstView; view; view = view->myNext)
      if (view->IsOpen() && view != &application.myMain) application.CloseView(view->myId);
    if (application.myMain.myDialog) RIV_View::DestroyDialog(&application.myMain);
    theApplication = nullptr;
  }
  GOW_System::Shutdown();
  DYX_ReflectionRegistry::Destroy();
  DYX_Localization::Destroy();
  return code;
}
