// ModuleJob: the worker of one piece of module work, its result handed to the tick.
#include "canopen/ModuleJob.h"

#include <utility>

#include "core/DYX_Error.h"
#include "canopen/Application.h"

ModuleJob::~ModuleJob() { Stop(true); }

bool ModuleJob::Start(const char* name, Work work) {
  if (IsRunning()) {
    DYX_ReportError(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
    return false;
  }
  myWork = std::move(work);
  myConnection = myApplication->myConnectionCount.load();
  myOk = false;
  myError = 0;
  myText.Assign(nullptr);
  myInterval = 0;
  if (!DYX_Thread::Start(name)) return false;
  myPending = true;
  return true;
}

bool ModuleJob::TakeEnd(bool* ok, uint32_t* error, DYX_StaticString<256>* text) {
  if (!myPending || IsRunning()) return false;
  myPending = false;
  *ok = myOk;
  *error = myError;
  *text = myText;
  return true;
}

void ModuleJob::Cancel() {
  Forget();
  if (IsRunning()) Stop(false);
}

bool ModuleJob::OnStart() {
  // Once this connection goes, the work's exchanges fail before anything is sent.
  Application::TieThreadToConnection(myConnection);
  return true;
}

bool ModuleJob::Step() {
  DYX_SetLastError(0);
  myOk = myWork();
  myError = myOk ? 0 : DYX_GetLastError();
  myText = DYX_GetLastErrorText();
  // One run of the work.
  return DYX_Thread::Step();
}
