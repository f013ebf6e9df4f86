// ModuleJob: the worker of one piece of module work, its output handed to the tick.
#include "canopen/ModuleJob.h"

#include <chrono>
#include <string>
#include <system_error>
#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Thread.h"
#include "app/TEM_Application.h"
#include "canopen/ModuleReport.h"

bool ReportModuleJobResult(const ModuleResult& result) {
  switch (result.myOutcome) {
    case ModuleOutcome::Answered:
      return true;
    case ModuleOutcome::NodeAbort: {
      // "ERROR: %x (06020000)": the abort code is the detail its text shows.
      char16_t detail[16];
      DYX_FormatWide(detail, 16, u"%08X", result.myCode);
      DYX_SetFileError(ModuleResultError(result), detail, true);
      return false;
    }
    case ModuleOutcome::Cancelled:
      // A cancel is no failure to log: whoever cancelled says so, if anything.
      DYX_RecordError(RIV_LOC_ERR_USER_ABORT);
      return false;
    default:
      DYX_ReportError(ModuleResultError(result));
      return false;
  }
}

ModuleJobBase::~ModuleJobBase() {
  if (!myThread.joinable()) return;
  if (myRun) myRun->myStop = true;
  if (IsRunning()) {
    // Nothing here needs the GUI thread's loop: the work writes only what it shares with
    // the job, and says nothing until the tick asks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(myWaitLimitMs);
    std::unique_lock<std::mutex> lock(myRun->myLock);
    myRun->myWake.wait_until(lock, deadline, [this] { return myRun->myEnded; });
  }
  if (!IsEnded()) DYX_LeaveThreadBehind(myThread.get_id());
  Release();
}

bool ModuleJobBase::IsEnded() const {
  if (!myRun) return true;
  std::lock_guard<std::mutex> lock(myRun->myLock);
  return myRun->myEnded;
}

bool ModuleJobBase::IsRunning() const {
  return myThread.joinable() && !IsEnded() && !DYX_IsThreadLeftBehind(myThread.get_id());
}

void ModuleJobBase::Release() {
  if (!myThread.joinable()) return;
  if (IsEnded())
    myThread.join();  // past its last write: it only lets go of what it held
  else
    myThread.detach();  // left behind: it keeps what it shares with the job alive itself
}

bool ModuleJobBase::Begin(const char* name, Body body, bool busy) {
  if (IsRunning()) {
    DYX_ReportError(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
    return false;
  }
  Release();
  myRun.reset();
  std::shared_ptr<Run> run;
  try {
    run = std::make_shared<Run>();
    // The client is made here, on the GUI thread: the connection current now, whatever
    // happens to the application's afterwards, and the job's own stop.
    ModuleClient client(myApplication->CurrentConnection(), [run] { return run->myStop.load(); });
    std::string threadName = name ? name : "";
    myThread = std::thread(
        [run, client = std::move(client), body = std::move(body), threadName = std::move(threadName)]() {
          DYX_SetThreadName(threadName.c_str());
          body(client);
          {
            std::lock_guard<std::mutex> lock(run->myLock);
            run->myEnded = true;
          }
          run->myWake.notify_all();
        });
  } catch (const std::system_error&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  } catch (const std::bad_alloc&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  myRun = std::move(run);
  myWaitLimitMs = myApplication->myPluginCallTimeoutMs;
  myPending = true;
  if (busy && !myBusy) myApplication->BeginBusy();
  myBusy = myBusy || busy;
  return true;
}

bool ModuleJobBase::TakeEnded(bool* returned) {
  if (!myPending || IsRunning()) return false;
  myPending = false;
  EndBusy();
  *returned = IsEnded();
  Release();
  return true;
}

void ModuleJobBase::Forget() {
  myPending = false;
  EndBusy();
}

void ModuleJobBase::Cancel() {
  Forget();
  if (myRun) myRun->myStop = true;
}

void ModuleJobBase::EndBusy() {
  if (myBusy) myApplication->EndBusy();
  myBusy = false;
}
