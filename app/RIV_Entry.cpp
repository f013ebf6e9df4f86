// RIV_Entry: the instance guard, the start-up and shut-down in their order, and the main
// window.
#include "app/RIV_Entry.h"

#include <signal.h>

#include <atomic>
#include <cstdio>

#include "core/DYX_Error.h"
#include "core/DYX_Lock.h"
#include "core/DYX_SaveFile.h"
#include "core/DYX_Text.h"
#include "app/RIV_Language.h"
#include "app/RIV_View.h"
#include "app/RIV_WorkArea.h"
#include "app/TEM_Application.h"
#include "app/TEM_ApplicationSettings.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Mutex.h"
#include "platform/PLT_Resources.h"
#include "platform/PLT_Window.h"

namespace {

// The program's icon resource.
constexpr uintptr_t kProgramIcon = 101;
// The main window's size when neither a saved nor a preferred size is known.
constexpr LONG kDefaultWidth = 800;
constexpr LONG kDefaultHeight = 600;

constexpr UINT kErrorBoxType = MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND;

void ShowStartupError(const char16_t* text) { MessageBox(nullptr, text, u"Error", kErrorBoxType); }

// A language table that could not be read leaves the program without (some of) its texts:
// the user is told once at the start, in words of the program's own since no table has them.
void TellOfUnreadableLanguageTables() {
  std::u16string text = RIV_Language::UnreadableTablesText(gLanguageList);
  if (text.empty()) return;
  DYX_LogFailureWide(u"%ls", text.c_str());
  MessageBox(nullptr, text.c_str(), u"Warning", MB_OK | MB_ICONWARNING | MB_TOPMOST | MB_SETFOREGROUND);
}

// Steps 3 to 5 of the start-up: the plug-ins listed, the settings read (a missing or damaged
// file is not fatal), the saved plug-in loaded, else the first listed one that loads. When
// none loads the program starts offline, the error logged; a plug-in can be chosen later.
bool StartConnection(TEM_Application* application) {
  if (!application->EnumerateConnections()) return false;
  gCurrentApplication = application;
  application->LoadSettings();
  if (application->SelectSavedConnection()) return true;
  DYX_StaticString<256> detail = DYX_GetLastErrorText();
  DYX_LogFailureWide(u"No connection plug-in could be loaded (error %x%ls%ls): starting offline", DYX_GetLastError(),
                     detail.Text()[0] ? u", " : u"", detail.Text());
  DYX_SetLastError(0);
  return true;
}

HICON ProgramIcon(int cx, int cy) {
  HANDLE icon = LoadImage(gInstance, MAKEINTRESOURCE(kProgramIcon), IMAGE_ICON, cx, cy, 0);
  return static_cast<HICON>(static_cast<void*>(icon));
}

bool RegisterFrameClass() {
  WNDCLASSEX wc;
  wc.lpfnWndProc = StandaloneWindowProc;
  wc.hInstance = gInstance;
  wc.hIcon = ProgramIcon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
  wc.hIconSm = ProgramIcon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = TEM_ViewWindowClass;
  return RegisterClassEx(&wc) != 0;
}

// The main window's first rectangle: the saved one (at least the smallest window size), else
// the preferred (or default) size centred on the work area; either fitted into the work area
// with the window manager's frame. Notes on the view whether the size had to shrink.
RECT MainWindowRect(RIV_View* view) {
  LONG width = view->myViewWidth, height = view->myViewHeight;
  if (!RIV_IsSet(width) || !RIV_IsSet(height)) {
    width = RIV_IsSet(view->myPreferredWidth) ? view->myPreferredWidth : kDefaultWidth;
    height = RIV_IsSet(view->myPreferredHeight) ? view->myPreferredHeight : kDefaultHeight;
  } else {
    RIV_GrowToMinimumSize(&width, &height);
  }
  RECT rect;
  if (!RIV_IsSet(view->myViewX) || !RIV_IsSet(view->myViewY)) {
    rect = RECT{0, 0, width, height};
    CentreOnWorkArea(&rect);
  } else {
    rect = RECT{view->myViewX, view->myViewY, view->myViewX + width, view->myViewY + height};
  }
  ClampToWorkArea(&rect);
  view->myOpenedFitted = rect.right - rect.left != width || rect.bottom - rect.top != height;
  return rect;
}

// The termination signal caught: pending until the host tick takes it, and kept.
std::atomic<int> theEndPending{0};
std::atomic<int> theEndSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

void OnEndSignal(int signal) {
  theEndSignal.store(signal);
  theEndPending.store(signal);
}

RIV_View* FirstMainView(TEM_Application* application) {
  for (RIV_View* view = application->myFirstView; view; view = view->myNext)
    if (view->myType == ViewTypeMain) return view;
  return nullptr;
}

}  // namespace

bool RIV_AcquireInstanceGuard(std::string* problem) {
  bool failed = false;  // a lock that could not be made says nothing about its slot
  for (int n = RIV_MaxInstances - 1; n >= 0; --n) {
    char name[64];
    std::snprintf(name, sizeof name, "%s_%d", RIV_InstanceGuardName, n);
    HANDLE guard = CreateMutex(nullptr, FALSE, name);
    if (!guard) {
      failed = true;
      continue;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(guard);
      continue;
    }
    return true;  // the handle stays open, unreferenced, for the life of the process
  }
  if (failed && problem) *problem = PLT_LockProblem();
  return false;
}

void RIV_CatchEndSignals() {
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
  // A box, file dialog or menu open when the signal comes closes unanswered, so the tick
  // that ends the program comes within its 50 ms; none opens after it.
  PLT_SetEndRequestHook([] { return theEndSignal.load() != 0; });
}

int RIV_TakeEndSignal() { return theEndPending.exchange(0); }

int RIV_EndSignal() { return theEndSignal.load(); }

int RIV_WinMain(const char* commandLine, RIV_ApplicationFactory factory) {
  // A save beyond the file-size limit fails with its error rather than ending the program.
  DYX_IgnoreFileSizeSignal();
  RIV_CatchEndSignals();
  std::string problem;
  if (!RIV_AcquireInstanceGuard(&problem)) {
    if (problem.empty())
      ShowStartupError(u"Too many instances of the application is running!");
    else
      ShowStartupError((RIV_LockFailureText + DYX_FromUtf8(problem.c_str())).c_str());
    return RIV_TooManyInstancesExitCode;
  }
  RIV_ApplicationHost::SetApplicationFactory(factory);
  int started = InitApplication(commandLine);
  if (started == 1) {
    int code = DYX_RunMessageLoop();
    if (gApplication) {
      gApplication->KeepUnsavedWorkAtEnd();
      gApplication->SaveSettingsAtExit(RIV_EndSignal() != 0);
    }
    ShutdownApplication();
    return code;
  }
  // The failing step's code, whatever the box and the release record meanwhile.
  uint32_t code = DYX_GetLastError();
  if (started == 0) ShowStartupError(u"Unable to initialize the application!");
  ShutdownApplication();
  return int(code);
}

int InitApplication(const char* commandLine) {
  if (!RIV_ApplicationHost::Create()) return 0;
  TellOfUnreadableLanguageTables();
  gApplication = RIV_ApplicationHost::CreateApplication();
  if (!gApplication) return 0;
  if (!StartConnection(gApplication)) return 0;
  gCurrentApplication = gApplication;
  if (!gApplication->ProcessCommandLine(commandLine ? commandLine : "")) return -1;
  gCurrentApplication = nullptr;
  if (!CreateMainWindow()) return 0;
  // Over the main window: the unsaved work an earlier end by a signal kept.
  gApplication->OfferRecoveryCopy();
  return 1;
}

bool CreateMainWindow() {
  if (!RegisterFrameClass()) {
    DYX_ReportError(RIV_LOC_ERR_FAILED_WINDOWS_INIT);
    return false;
  }
  TEM_Application* application = gApplication;
  RIV_View* view = application ? FirstMainView(application) : nullptr;
  if (!view) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  RECT rect = MainWindowRect(view);
  DWORD style = (view->myFlags & ViewFlagResizable) ? WS_OVERLAPPEDWINDOW : WS_CAPTION | WS_SYSMENU;
  HWND window = CreateWindowEx(WS_EX_APPWINDOW | WS_EX_NOPARENTNOTIFY, TEM_ViewWindowClass, TEM_ProductTitle, style,
                               rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                               gInstance, nullptr);
  if (!window) {
    DYX_ReportError(RIV_LOC_ERR_FAILED_WINDOWS_INIT);
    return false;
  }
  SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(view));
  gMainWindow = window;
  application->myMainWindow = window;
  application->myMainView = view;
  if (!application->SetupMainView()) return false;
  bool maximised = (view->myFlags & ViewFlagResizable) && view->myViewMaximized;
  ShowWindow(window, maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  return true;
}

void ShutdownApplication() {
  if (TEM_Application* application = gApplication) {
    for (RIV_View* view = application->myFirstView; view; view = view->myNext)
      if (view->myDialog) application->CloseView(view->myId);
    RIV_ApplicationHost::RemoveApplication(application);
    delete application;
    gApplication = nullptr;
  }
  if (gApplicationHost) RIV_ApplicationHost::Destroy();
}
