// ProgramApplication: the program's stand-in application and its main view.
#include "program/ProgramApplication.h"

#include <new>

#include "core/DYX_Error.h"
#include "platform/PLT_Window.h"

// Ties the shell's parts together: the application owns its project, settings and main view as
// members, points the framework at the first two, and reaches the host through Create.
ProgramMainView::ProgramMainView(TEM_Application* application)
    : RIV_View("MainView", nullptr, nullptr, application, ViewTypeMain, 0, -1) {
  myFlags = ViewFlagOnline | ViewFlagOffline | ViewFlagResizable;
}

ProgramApplication::ProgramApplication() : myMain(this) {
  myConfig = &myProject;
  mySettings = &myShellSettings;
}

TEM_Application* ProgramApplication::Create() {
  auto* application = new (std::nothrow) ProgramApplication;
  // Running out of memory is reported and returned as null.
  if (!application) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return application;
}

bool ProgramApplication::GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) {
  *table = nullptr;
  *count = 0;
  return true;
}
