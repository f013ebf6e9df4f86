// RIV_ApplicationHost: the framework's start and release, the applications' creation and
// the host tick.
#include "app/RIV_ApplicationHost.h"

#include <atomic>
#include <new>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Lock.h"
#include "core/DYX_Path.h"
#include "core/DYX_Reflection.h"
#include "app/RIV_Entry.h"
#include "app/RIV_Language.h"
#include "app/RIV_View.h"
#include "app/TEM_Application.h"
#include "gui/GOW_System.h"

HINSTANCE gInstance = nullptr;
RIV_ApplicationHost* gApplicationHost = nullptr;
TEM_Application* gApplication = nullptr;
HWND gMainWindow = nullptr;
bool gShuttingDown = false;

namespace {

RIV_ApplicationFactory theFactory = nullptr;
std::string theProgramFolder;  // test hook; empty: the running program's folder

// A view ticks while it has a window, or always with ViewFlagAlwaysTick.
bool TicksNow(const RIV_View* view) { return view->myDialog || (view->myFlags & ViewFlagAlwaysTick); }

}  // namespace

void RIV_SetProgramFolder(const char* folder) { theProgramFolder = folder ? folder : ""; }

void RIV_ApplicationHost::SetApplicationFactory(RIV_ApplicationFactory factory) { theFactory = factory; }

RIV_ApplicationHost::~RIV_ApplicationHost() { DYX_Lock::Destroy(myLock); }

bool RIV_ApplicationHost::Create() {
  if (gApplicationHost) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  auto* host = new (std::nothrow) RIV_ApplicationHost;
  if (!host) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  host->myLock = DYX_Lock::Create();
  if (!host->myLock) {
    delete host;
    return false;
  }
  gApplicationHost = host;
  if (InitFramework()) return true;
  Destroy();
  return false;
}

void RIV_ApplicationHost::Destroy() {
  gShuttingDown = true;
  GOW_System::Shutdown();
  RIV_Language::FreeLanguages();
  DYX_ReflectionRegistry::Destroy();
  delete gApplicationHost;
  gApplicationHost = nullptr;
  gShuttingDown = false;
}

bool InitFramework() {
  bool based = theProgramFolder.empty() ? DYX_InitBaseDirectory() : DYX_SetBaseDirectory(theProgramFolder.c_str());
  if (!based) return false;
  // The user's folders are a convenience here: whoever writes into them reports failures.
  DYX_CreateSpecialFolderPath(DYX_FOLDER_DOCUMENTS, DYX_ProductFolder);
  DYX_CreateSpecialFolderPath(DYX_FOLDER_LOCAL_APPDATA, DYX_ProductFolder);
  if (!DYX_ReflectionRegistry::Create()) return false;
  if (!RIV_Language::InitLanguages()) return false;
  GOW_System::ourInstance = gInstance;
  if (!GOW_System::Initialize()) return false;
  gGuiSystem->myIdleCallback = HostIdleCallback;
  return true;
}

bool HostIdleCallback() { return RIV_ApplicationHost::Tick(); }

TEM_Application* RIV_ApplicationHost::CreateApplication() {
  static std::atomic<bool> busy{false};
  DYX_ReentryGuard guard(&busy, true);
  if (!guard.Entered() || !gApplicationHost || gShuttingDown || !theFactory) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return nullptr;
  }
  RIV_ApplicationHost* host = gApplicationHost;
  DYX_LockScope lock(host->myLock);
  TEM_Application* application = theFactory();
  if (!application) return nullptr;
  bool ready = application->LoadErrorTables() && application->SetupAfterCreate() &&
               host->myApplications.Append(application);
  if (ready && host->myFirstApplication) {
    host->myFirstApplication = false;
    ready = application->RegisterTypes();
    if (!ready) host->myApplications.RemoveAt(host->myApplications.Count() - 1);
  } else if (ready) {
    // Later applications share the placement types the first one registered.
    for (RIV_View* view = application->myFirstView; view; view = view->myNext)
      view->myReflectionType = static_cast<DYX_ReflectionClassType*>(
          DYX_FindType(DYX_ReflectionRegistry::Instance(), view->TypeName(), false));
  }
  if (ready) return application;
  delete application;
  return nullptr;
}

bool RIV_ApplicationHost::RemoveApplication(TEM_Application* application) {
  if (!gApplicationHost) return false;
  DYX_LockScope lock(gApplicationHost->myLock);
  DYX_GrowingArray<TEM_Application*, 4>& list = gApplicationHost->myApplications;
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (list[i] != application) continue;
    list.RemoveAt(i);
    return true;
  }
  return false;
}

TEM_Application* RIV_ApplicationHost::ApplicationAt(int32_t index) {
  DYX_LockScope lock(myLock);
  return index < myApplications.Count() ? myApplications[index] : nullptr;
}

bool RIV_ApplicationHost::Tick() {
  static std::atomic<bool> busy{false};
  DYX_ReentryGuard guard(&busy, true);
  if (!guard.Entered()) return true;
  RIV_ApplicationHost* host = gApplicationHost;
  int32_t count = 0;
  if (host) {
    DYX_LockScope lock(host->myLock);
    count = host->myApplications.Count();
  }
  if (gGuiSystem) GOW_System::ProcessInput();
  // A termination signal ends every application as its Exit does, without a question.
  bool ending = RIV_TakeEndSignal() != 0;
  // The lock is held only while a pointer is read, never across a call into an application.
  for (int32_t i = 0; host && i < count; ++i) {
    TEM_Application* application = host->ApplicationAt(i);
    if (!application) break;
    gCurrentApplication = application;
    if (ending) application->PostDeferredCommand(DeferredExitWithoutQuestion, DeferredCommandExit, true);
    application->Tick();
    application->ProcessDeferredCommands();
    for (RIV_View* view = application->myFirstView; view; view = view->myNext)
      if (TicksNow(view)) RIV_View::Tick(view);
  }
  gCurrentApplication = nullptr;
  return true;
}
