// Application: the online operations: the "Communication" worker with its end report, cancel,
// the fence against status polling and the network scan, and the NMT commands sent through
// the network's NMT master.
#include "canopen/Application.h"

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Text.h"
#include "core/DYX_Thread.h"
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
  // The last operation's worker has reported its end: it ends now, if it has not.
  myWorker.Join();
  myStatus.Reset();
  myStatus.myConnection = CurrentConnection();
  myStatus.myContinue = myVeluntSettings.myContinueDownloadAfterErrorResponse;
  myStatus.myRunning = true;
  if (myWorker.Start("Communication", [this, body](std::stop_token stop) { WorkerThreadMain(body, stop); }))
    return true;
  // The operation talks to the module: without its worker it does not run at all, never
  // on the GUI thread.
  myStatus.myRunning = false;
  myStatus.myConnection.reset();
  DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
  return false;
}

void Application::WorkerThreadMain(OperationBody body, const std::stop_token& stop) {
  // The worker's own stop (the application's end) cancels the operation too.
  std::stop_callback cancelOnStop(stop, [this] { myStatus.myCancel.request_stop(); });
  bool ok;
  OnlineFailure failure;
  {
    // Its exchanges go over the connection it started on, back to back (watched); a cancel
    // ends the wait for the one in progress at once, also between two segments of one object.
    OnlineRun run(this, ModuleClient(myStatus.myConnection, myStatus.myCancel.get_token(), true), &myStatus);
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
}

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
  // Every wait of the operation ends at once (an exchange in progress is left to the
  // plug-in's executor): the worker reports its end as the user's abort and is joined. The
  // plug-in is not judged by it: only a call into it that overran its limit passes it over.
  myStatus.myCancel.request_stop();
  myWorker.Join();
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

bool Application::BeginOnlineOperation(const std::stop_token& stop) {
  if (!MayBeginOnlineOperation()) return false;
  myNetworkStatus.Pause();
  // The status thread starts no new pass now; one in progress is waited for. Going offline
  // ends the wait (the pass's exchanges end with the connection), as does the stop.
  ModuleWorker::WaitUntil(stop, [this] { return !myNetworkStatus.myInPass.load() || !IsConnected(); });
  // The connection may have gone meanwhile, or the operation been stopped; the refusal takes
  // its pause back.
  uint32_t refusal = 0;
  if (!IsConnected())
    refusal = RIV_LOC_ERR_NOT_CONNECTED;
  else if (stop.stop_requested())
    refusal = RIV_LOC_ERR_USER_ABORT;
  if (refusal != 0) {
    myNetworkStatus.Resume();
    DYX_ReportError(refusal);
    return false;
  }
  return true;
}

void Application::EndOnlineOperation() { myNetworkStatus.Resume(); }

bool Application::DownloadOperation(OnlineRun& run) {
  if (!BeginOnlineOperation(run.StopToken())) return run.FailWithLastError();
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
  myNmtPending = true;
  myNmtReset = reset;
  myNmtRunning = true;
  if (reset) BeginBusy();
  // The worker takes the managers' node ids and the boot time: the project may lose those
  // devices (Delete, Undo) while it talks to the module.
  NmtJob job{ListManagerIds(myProject), command, reset, myVeluntSettings.myBootTime};
  std::shared_ptr<ModuleConnection> connection = CurrentConnection();
  if (myNmtWorker.Start("NmtCommand", [this, job, connection](std::stop_token stop) mutable {
        // Its exchanges go over the connection it started on; only the application's end
        // stops them.
        OnlineRun run(this, ModuleClient(std::move(connection), std::move(stop)));
        bool ok = RunNmtCommand(run, job);
        myNmtOk = ok;
        myNmtFailure = ok ? OnlineFailure() : run.Failure();
        myNmtRunning = false;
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
  if (!BeginOnlineOperation(run.StopToken())) return run.FailWithLastError();
  bool ok = RequestNmt(run, job.myManagers, kNmtAllNodes, NmtCommandResetNode);
  // The nodes boot meanwhile (up to 65 s); status polling stays paused until they have.
  if (ok) SleepDuringBoot(job.myBootTime, run.StopToken());
  EndOnlineOperation();
  return ok;
}

void Application::FinishNmtCommand() {
  // Its worker has ended, or ends now.
  myNmtWorker.Join();
  myNmtPending = false;
  if (myNmtReset) EndBusy();
  // A failure the command logged itself (the write to node 0) left no error to show.
  // The words of the worker's failure are made here, on the GUI thread.
  if (!myNmtOk && myNmtFailure.Code() != 0) {
    myNmtFailure.Taken().Report();
    ShowError(0, nullptr, nullptr, 0);
  }
}
