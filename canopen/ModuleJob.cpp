// ModuleJob: the worker of one piece of module work, its output handed to the tick.
#include "canopen/ModuleJob.h"

#include <memory>
#include <utility>

#include "core/DYX_Error.h"
#include "app/TEM_Application.h"

ModuleJobBase::~ModuleJobBase() { myWorker.Stop(); }

bool ModuleJobBase::Begin(const char* name, Body body, bool busy) {
  if (myWorker.IsRunning() && !myWorker.StopRequested()) {
    DYX_ReportError(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
    return false;
  }
  // The client is made here, on the GUI thread: the connection current now, whatever happens
  // to the application's afterwards; the worker's stop is the job's cancel.
  std::shared_ptr<ModuleConnection> connection = myApplication->CurrentConnection();
  bool started = false;
  try {
    started = myWorker.Start(name, [connection, body = std::move(body)](std::stop_token stop) {
      body(ModuleClient(connection, std::move(stop)));
    });
  } catch (const std::bad_alloc&) {
  }
  if (!started) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  myPending = true;
  if (busy && !myBusy) myApplication->BeginBusy();
  myBusy = myBusy || busy;
  return true;
}

bool ModuleJobBase::TakeEnded() {
  if (!myPending || myWorker.IsRunning()) return false;
  myPending = false;
  EndBusy();
  myWorker.Join();  // past its last write: it only lets go of what it held
  return true;
}

void ModuleJobBase::Forget() {
  myPending = false;
  EndBusy();
}

void ModuleJobBase::Cancel() {
  Forget();
  myWorker.RequestStop();
}

void ModuleJobBase::EndBusy() {
  if (myBusy) myApplication->EndBusy();
  myBusy = false;
}
