// ProgramApplication: the program's stand-in application and its main view.
#include "program/ProgramApplication.h"

#include <new>

#include "core/DYX_Error.h"
#include "platform/PLT_Window.h"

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
  if (!application) DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return application;
}

bool ProgramApplication::GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) {
  *table = nullptr;
  *count = 0;
  return true;
}

bool ProgramApplication::AskFileName(char16_t*, bool) {
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}

bool ProgramApplication::NewProject() {
  if (!ResetConfig()) return false;
  myCurrentFileName[0] = 0;
  UpdateTitle(myCurrentFileName);
  return true;
}

bool ProgramApplication::OpenProject(const char16_t*) {
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}

bool ProgramApplication::SaveProject(const char16_t*) {
  DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
  return false;
}

void ProgramApplication::UpdateTitle(const char16_t*) {
  if (myMainWindow) SetWindowText(myMainWindow, TEM_ProductTitle);
}
