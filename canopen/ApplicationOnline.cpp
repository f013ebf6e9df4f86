// Application: the online operations: the "Communication" worker with its end report, cancel,
// the fence against status polling and the network scan, and the NMT commands sent through
// the network's NMT master.
#include "canopen/Application.h"

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Text.h"
#include "core/DYX_Thread.h"
#include "platform/PLT_Loop.h"
#include "canopen/ApplicationErrorTable.h"
#include "canopen/ApplicationViews.h"
#include "canopen/NmtCommand.h"

// ---- Starting, reporting and cancelling ----

bool Application::StartDownload() { return StartPlanned(&Application::PlanDownload, &Application::DownloadOperation); }

bool Application::StartUpload() { return StartPlanned(&Application::PlanUpload, &Application::UploadOperation); }

// What the worker needs of the project and the settings is taken here, on the GUI thread;
// the worker then reads only that. A running operation keeps its own.
bool Application::StartPlanned(bool (Application::*plan)(), OperationBody body) {
  if (myStatus.myRunning.load()) {
    DYX_ReportError(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
    return false;
  }
  if (!(this->*plan)()) return false;
  return RunInBackground(body);
}

bool Application::RunInBackground(OperationBody body) {
  if (myStatus.myRunning.load()) {
    // One operation at a time: its worker has not reported its end yet.
    DYX_ReportError(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
    return false;
  }
  myStatus.Reset();
  myStatus.myConnection = CurrentConnection();
  myStatus.myContinue = myVeluntSettings.myContinueDownloadAfterErrorResponse;
  myStatus.myRunning = true;
  if (myWorker.Start([this, body] { WorkerThreadMain(body); })) return true;
  // The operation talks to the module: without its worker it does not run at all, never
  // on the GUI thread.
  myStatus.myRunning = false;
  myStatus.myConnection.reset();
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

void Application::WorkerThreadMain(OperationBody body) {
  DYX_SetThreadName("Communication");
  bool ok;
  OnlineFailure failure;
  {
    // Its exchanges go over the connection it started on; a cancel ends the one about to
    // start, also between two segments of one object.
    OnlineRun run(this, ModuleClient(myStatus.myConnection, [this] { return myStatus.myCancel.load(); }), &myStatus);
    ok = (this->*body)(run);
    if (run.ConnectionLost()) {
      // Whatever the body did, an operation whose connection went has not finished, and the
      // log says once that the connection is gone, after the error of the exchange it cut
      // short (logged already, or here).
      uint32_t error = ok ? 0 : run.Failure().Code();
      if (error != 0 && error != RIV_LOC_ERR_NOT_CONNECTED && IsShownError(error))
        LogWords(WorkerWords::Error(run.Failure().Taken()));
      DYX_TakenError notConnected;
      notConnected.myCode = RIV_LOC_ERR_NOT_CONNECTED;
      run.Fail(notConnected);
      ok = false;
    }
    failure = run.Failure();
  }
  myStatus.myConnection.reset();
  ReportWorkerEnd(ok, failure);
  myStatus.myRunning = false;
  OnlineWorker::WakeWait();
}

// Success shows "finished"; a cancel logs and shows the user abort; any other failure logs
// its error text (nothing when the operation logged its failure itself and left its code at
// 0) and shows "error". Each at 100 percent, done, in the words the GUI thread makes.
void Application::ReportWorkerEnd(bool ok, const OnlineFailure& failure) {
  uint32_t passedOver = myStatus.myPassedOver.load();
  if (ok && passedOver > 0) {
    // Entries the nodes refused were passed over: not a clean finish.
    char16_t count[12];
    DYX_FormatWide(count, 12, u"%u", passedOver);
    LogWords(WorkerWords::Of("LOC_ENTRIES_PASSED_OVER", {count}));
    ShowProgress(WorkerWords::Of("LOC_PROGRESS_ERROR"), 100, true);
    return;
  }
  if (ok) {
    ShowProgress(WorkerWords::Of("LOC_PROGRESS_FINISHED"), 100, true);
    return;
  }
  uint32_t error = failure.Code();
  myStatus.myError = error;
  if (error == RIV_LOC_ERR_USER_ABORT || error == RIV_LOC_ERR_FDT_ABORT) {
    LogWords(WorkerWords::Of("LOC_PROGRESS_USERABORT"));
    ShowProgress(WorkerWords::Of("LOC_PROGRESS_USERABORT"), 100, true);
    return;
  }
  LogWords(WorkerWords::Error(failure.Taken()));
  ShowProgress(WorkerWords::Of("LOC_PROGRESS_ERROR"), 100, true);
}

void Application::CancelOperation(int32_t) {
  myStatus.myCancel = true;
  // The worker finishes the exchange in progress (at the latest when the plug-in's reply
  // time-out ends it), sees the cancel at its next step and reports its end.
  auto ended = [this] { return !myStatus.myRunning.load(); };
  if (WaitUntil([&] { return ended() || myWorker.IsLeftBehind(); }, WorkerDeadline()) && ended()) return;
  // Not within the call limit: the calls inside the plug-in are left behind, the plug-in is
  // passed over and the window goes offline. A worker that is not inside it ends now.
  if (!myWorker.IsLeftBehind()) {
    PassOverStuckPlugin(CurrentConnection());
    if (WaitUntil(ended, WorkerDeadline())) return;
  }
  EndLeftBehindOperation(true);
}

void Application::EndLeftBehindOperation(bool cancelled) {
  myWorker.LeaveBehind();
  // It never reports its end: the operation ends here, as cancelled or cut off.
  myStatus.myRunning = false;
  if (cancelled) {
    LogWords(WorkerWords::Of("LOC_PROGRESS_USERABORT"));
    ShowProgress(WorkerWords::Of("LOC_PROGRESS_USERABORT"), 100, true);
    return;
  }
  DYX_SetLastError(RIV_LOC_ERR_NOT_CONNECTED);
  LogWords(WorkerWords::LastError());
  ShowProgress(WorkerWords::Of("LOC_PROGRESS_ERROR"), 100, true);
}

// ---- The fence ----

bool Application::MayBeginOnlineOperation() const {
  if (!IsConnected()) {
    DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
    return false;
  }
  if (myNetworkScan.myRunning.load()) {
    DYX_ReportError(APP_ERR_RESET_NETWORK_SCAN_IN_PROGRESS);
    return false;
  }
  return true;
}

bool Application::BeginOnlineOperation() {
  if (!MayBeginOnlineOperation()) return false;
  myNetworkStatus.Pause();
  // The status thread starts no new pass now; one in progress is waited for, with the
  // windows alive when this is the GUI thread.
  // Going offline ends the wait: a pass stuck inside the plug-in is left behind then.
  OnlineWorker::WaitKeepingGuiAlive([this] { return !myNetworkStatus.myInPass.load() || !IsConnected(); });
  // The connection may have gone meanwhile; the refusal takes its pause back.
  if (!IsConnected()) {
    myNetworkStatus.Resume();
    DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
    return false;
  }
  return true;
}

void Application::EndOnlineOperation() { myNetworkStatus.Resume(); }

bool Application::DownloadOperation(OnlineRun& run) {
  if (!BeginOnlineOperation()) return run.FailWithLastError();
  myTransferRunning = true;
  bool ok = DownloadConfiguration(run);
  myTransferRunning = false;
  EndOnlineOperation();
  return ok;
}

// ---- NMT ----

bool RequestNmt(OnlineRun& run, const ManagerIdList& managers, uint8_t subIndex, uint8_t command) {
  const ModuleClient& client = run.Client();
  for (uint8_t manager : managers) {
    uint8_t startup[4] = {};
    // A manager that cannot be read is passed over.
    ModuleResult read = client.ReadObjectValue(manager, kNmtStartupObject, 0, 32, startup);
    if (!read.Ok()) {
      run.Fail(read);
      continue;
    }
    if (!(DYX_ReadLe32(startup) & 1)) continue;
    ModuleResult written = client.SdoDownload(manager, kNmtRequestObject, subIndex, &command, 8);
    if (written.Ok()) return true;
    run.Fail(written);
    break;
  }
  ModuleResult written = client.SdoDownload(kModuleNodeId, kNmtRequestObject, subIndex, &command, 8);
  if (written.Ok()) return true;
  run.Fail(written);
  run.LogTransferFailure("LOC_FAILED_TO_DOWNLOAD_SUBOBJECT", kModuleNodeId, kNmtRequestObject, subIndex);
  return false;
}

bool Application::SetNetworkOperational() { return StartNmtCommand(NmtCommandStart, false); }

bool Application::SetNetworkPreOperational() { return StartNmtCommand(NmtCommandPreOperational, false); }

bool Application::ResetNetwork() {
  // The fence's refusals are given at once; its wait for a status pass runs on the worker.
  if (!MayBeginOnlineOperation()) return false;
  return StartNmtCommand(NmtCommandResetNode, true);
}

// Every exchange of an NMT command can take the plug-in's time-out (the masters' 0x1F80
// reads, the request, the fall-back to node 0), and the reset waits the boot time: none of
// it on the GUI thread.
bool Application::StartNmtCommand(uint8_t command, bool reset) {
  if (myNmtPending) {
    DYX_ReportError(RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS);
    return false;
  }
  myNmtWorker.Join();  // its end was seen: it has left, or was left behind
  myNmtPending = true;
  myNmtReset = reset;
  myNmtRunning = true;
  if (reset) BeginBusy();
  // The worker takes the managers' node ids and the boot time: the project may lose those
  // devices (Delete, Undo) while it talks to the module.
  NmtJob job{ListManagerIds(myProject), command, reset, myVeluntSettings.myBootTime};
  std::shared_ptr<ModuleConnection> connection = CurrentConnection();
  if (myNmtWorker.Start([this, job, connection]() mutable {
        DYX_SetThreadName("NmtCommand");
        // Its exchanges go over the connection it started on, never stopped half-way.
        OnlineRun run(this, ModuleClient(std::move(connection)));
        bool ok = RunNmtCommand(run, job);
        myNmtOk = ok;
        myNmtFailure = ok ? OnlineFailure() : run.Failure();
        myNmtRunning = false;
        OnlineWorker::WakeWait();
      }))
    return true;
  // Without its worker the command is refused: the GUI thread never waits on the module.
  myNmtRunning = false;
  myNmtPending = false;
  if (reset) EndBusy();
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

bool Application::RunNmtCommand(OnlineRun& run, const NmtJob& job) {
  if (!job.myReset) return RequestNmt(run, job.myManagers, kNmtAllNodes, job.myCommand);
  if (!BeginOnlineOperation()) return run.FailWithLastError();
  bool ok = RequestNmt(run, job.myManagers, kNmtAllNodes, NmtCommandResetNode);
  // The nodes boot meanwhile (up to 65 s); status polling stays paused until they have.
  if (ok) SleepDuringBoot(job.myBootTime);
  EndOnlineOperation();
  return ok;
}

void Application::FinishNmtCommand() {
  // A worker left behind inside the plug-in never ends: the command ends without it (the
  // plug-in's pass-over said why).
  bool leftBehind = myNmtRunning.load();
  myNmtWorker.Join();
  myNmtPending = false;
  if (myNmtReset) EndBusy();
  if (leftBehind) return;
  // A failure the command logged itself (the write to node 0) left no error to show.
  // The words of the worker's failure are made here, on the GUI thread.
  if (!myNmtOk && myNmtFailure.Code() != 0) {
    myNmtFailure.Taken().Report();
    ShowError(0, nullptr, nullptr, 0);
  }
}
