// ModuleJob: the worker of one piece of module work, its output handed to the tick.
#include "canopen/ModuleJob.h"

#include <chrono>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "core/DYX_Error.h"
#include "core/DYX_Thread.h"
#include "app/TEM_Application.h"
#include "canopen/ModuleReport.h"

ModuleJobBase::~ModuleJobBase() {
  if (!myThread.joinable()) return;
  if (myRun) {
    myRun->myStop = true;
    // Nothing here needs the GUI thread's loop: the work writes only what it shares with
    // the job, and says nothing until the tick asks.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(myWaitLimitMs);
    const std::thread::id id = myThread.get_id();
    std::unique_lock<std::mutex> lock(myRun->myLock);
    if (!DYX_IsThreadLeftBehind(id)) myRun->myWake.wait_until(lock, deadline, [this] { return myRun->myEnded; });
    if (!myRun->myEnded) {
      myRun->myLeftBehind = true;
      DYX_LeaveThreadBehind(id);
    }
  }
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
    auto task = std::make_unique<Task>(Task{
        ModuleClient(myApplication->CurrentConnection(), [run] { return run->myStop.load(); }), std::move(body)});
    std::string threadName = name ? name : "";
    myThread = std::thread([run, task = std::move(task), threadName = std::move(threadName)]() mutable {
      DYX_SetThreadName(threadName.c_str());
      task->myBody(task->myClient);
      // The connection and what the work held go now, also when nobody waits any more.
      task.reset();
      bool leftBehind;
      {
        std::lock_guard<std::mutex> lock(run->myLock);
        run->myEnded = true;
        leftBehind = run->myLeftBehind;
      }
      run->myWake.notify_all();
      // Its thread id stays on the list of those left behind: it never ends, so that no
      // later thread takes it.
      if (leftBehind) DYX_ParkLeftBehindThread();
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
