// RIV_ApplicationHost: the process's host of the applications: the framework started and
// released around them, their creation, and the host tick that drives every application
// and open view once per pass of the main loop. GUI thread only.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "platform/PLT_Types.h"

class DYX_Lock;
class TEM_Application;

// Makes the program's application object (constructed, nothing set up yet), or null with
// the last error set. The program hands its own to RIV_WinMain.
using RIV_ApplicationFactory = TEM_Application* (*)();

class RIV_ApplicationHost {
 public:
  RIV_ApplicationHost() = default;
  ~RIV_ApplicationHost();
  RIV_ApplicationHost(const RIV_ApplicationHost&) = delete;
  RIV_ApplicationHost& operator=(const RIV_ApplicationHost&) = delete;

  // Allocates the host (gApplicationHost), then starts the framework (InitFramework); a
  // framework that fails to start leaves no host. A host there already: RIV_LOC_ERR_INTERNAL.
  static bool Create();
  // Releases the toolkit, the language list and tables, the reflection registry and the
  // host; no application may be created meanwhile (gShuttingDown).
  static void Destroy();
  // The application of the factory, its error tables loaded and set up, appended to the
  // list; the first one registers the persistence types. Null with the last error set
  // (RIV_LOC_ERR_INTERNAL without a host or factory, while shutting down, or nested).
  static TEM_Application* CreateApplication();
  // Takes the application out of the list (under the lock); false when it is not there.
  static bool RemoveApplication(TEM_Application* application);
  // Once per loop pass: the toolkit's input, then per application its tick, its deferred
  // commands (with the toolbar and the plug-in's periodic call) and the ticks of its open
  // views. A tick inside a tick records RIV_LOC_ERR_ILLEGAL_REENTRY and does nothing.
  // Always true.
  static bool Tick();
  // The factory CreateApplication uses.
  static void SetApplicationFactory(RIV_ApplicationFactory factory);

  bool myFirstApplication = true;                       // the next one registers the types
  DYX_GrowingArray<TEM_Application*, 4> myApplications; // in creation order
  DYX_Lock* myLock = nullptr;                           // guards myApplications

 private:
  // The application at index under the lock, or null past the end.
  TEM_Application* ApplicationAt(int32_t index);
};

// Starts the framework: the program's folder as the base of relative paths, the user's
// folders, the reflection registry, the languages, the toolkit with the host tick as its
// idle callback. False with the last error set.
bool InitFramework();
// The toolkit's idle callback: runs the host tick (modal loops keep the program alive).
bool HostIdleCallback();

extern HINSTANCE gInstance;                    // the program's instance handle
extern RIV_ApplicationHost* gApplicationHost;  // null before Create and after Destroy
extern TEM_Application* gApplication;          // the one application of the program
extern HWND gMainWindow;                       // the main window, once created
extern bool gShuttingDown;                     // while RIV_ApplicationHost::Destroy runs

// ---- Test hook ----
// The folder InitFramework takes as the program's (null: the running program's own).
void RIV_SetProgramFolder(const char* folder);
