// ModuleJob: the worker of one piece of module work, its result handed to the tick.
#include "canopen/ModuleJob.h"

#include <utility>

#include "core/DYX_Error.h"
#include "canopen/Application.h"

ModuleJob::~ModuleJob() {
  StopWithin(std::chrono::steady_clock::now() + std::chrono::milliseconds(myWaitLimitMs));
}

bool ModuleJob::Start(const char* name, Work work, bool busy) {
  if (IsRunning()) {
    DYX_ReportError(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
    return false;
  }
  myWork = std::move(work);
  myConnection = myApplication->CurrentConnection();
  myWaitLimitMs = myApplication->myPluginCallTimeoutMs;
  myEnd = End();
  myInterval = 0;
  if (!DYX_Thread::Start(name)) return false;
  myPending = true;
  if (busy && !myBusy) myApplication->BeginBusy();
  myBusy = myBusy || busy;
  return true;
}

bool ModuleJob::TakeEnd(End* end) {
  if (!myPending || IsRunning()) return false;
  myPending = false;
  EndBusy();
  *end = myEnd;
  return true;
}

void ModuleJob::Forget() {
  myPending = false;
  EndBusy();
}

void ModuleJob::Cancel() {
  Forget();
  if (IsRunning()) Stop(false);
}

void ModuleJob::EndBusy() {
  if (myBusy) myApplication->EndBusy();
  myBusy = false;
}

bool ModuleJob::OnStart() {
  // Once this connection closes, the work's exchanges end as "not connected", also when
  // another connection is made meanwhile; a cancel (the stop request) sends nothing more.
  Application::BindThread(myConnection);
  return true;
}

void ModuleJob::OnExit(bool) {
  Application::UnbindThread();
  myConnection.reset();
}

bool ModuleJob::Step() {
  DYX_SetLastError(0);
  myEnd.myOk = myWork();
  if (!myEnd.myOk) myEnd.myError.Take();
  // One run of the work.
  return DYX_Thread::Step();
}
