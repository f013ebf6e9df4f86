// Application: the one object that joins the CANopen project, the user's settings, the views
// and the connection to the manager module. The host creates it at start-up and drives it
// through the chain's virtual operations; it also serves the rest of the program: the info
// log, the problem check, the project refresh, the online operations with their worker, and
// the NMT commands of the Tools menu.
//
// Threads: the GUI thread runs everything here but the bodies of the workers, each a
// ModuleWorker: the "Communication" worker (a download or upload body), "NmtCommand",
// "NetworkStatus" (NetworkStatus) and "NetworkScan" (NetworkScan), and the views' module jobs
// ("ObjectAccess", "LineListener": ModuleJob), which call nothing here. A worker is given what
// it needs when it starts: its module client over the connection current then, with its stop
// token, and what it reads of the project as values (OnlineJobs.h); it reaches back only
// through OnlineHost (its words, the polling flags). An upload hands what it read to the
// tick, which stores it. A worker makes no words: its log lines and progress texts go to the
// GUI thread as WorkerWords, its failure as a value (OnlineFailure), and the tick makes and
// delivers the words. No worker is ever inside the plug-in: the plug-in's executor makes
// every call (client/PluginExecutor.h), the workers only wait for their exchanges, so a
// cancel, going offline or the program's end stops and joins them at once. The flags the
// threads share are atomics.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/DYX_String.h"
#include "client/ModuleClient.h"
#include "app/RIV_Application.h"
#include "config/CanOpenConfig.h"
#include "config/ConfigChecker.h"
#include "canopen/ApplicationConfigHost.h"
#include "canopen/ApplicationSchema.h"
#include "canopen/ModuleWorker.h"
#include "canopen/NetworkScan.h"
#include "canopen/NetworkStatus.h"
#include "canopen/OnlineHost.h"
#include "canopen/OnlineJobs.h"
#include "canopen/OnlineRun.h"
#include "canopen/OperationStatus.h"
#include "canopen/ProgressSteps.h"
#include "canopen/VeluntSettings.h"
#include "canopen/WorkerWords.h"

class ApplicationViews;

// The ids of the application's own commands of the Tools menu and the toolbar, the menu's
// NMT commands and the scan; the dispatcher receives RIV_UserCommandBase + id. Each is
// given its words, bitmap and handler by the command table in Application.cpp.
enum ApplicationCommandType : int32_t {
  UserCommandNmtOperational = 1,
  UserCommandNmtPreOperational = 2,
  UserCommandNmtResetNetwork = 3,
  UserCommandNetworkScan = 4,
};

class Application : public RIV_Application, public OnlineHost {
 public:
  // The body of an online operation: runs on the worker with the run it was given, true on
  // success, else false with the run's failure kept (code 0 when it logged it itself).
  using OperationBody = bool (Application::*)(OnlineRun& run);

  // The project and settings with their defaults, the status and scan thread objects (the
  // status table's lock: its failure makes SetupAfterCreate fail with error 1), an empty
  // problem list; counts itself. The progress view, when the shell has one, loses
  // its modal flag: while an operation runs only the main window is disabled.
  Application();
  // Ends the online work (EndOnlineWork); the last living application deletes the EDS
  // repository.
  ~Application() override;

  // ---- Virtual operations of the chain ----
  // The error's text is logged ("Error: text") and then shown with its detail in a box; a
  // user abort (or code 0 with no last error) shows nothing.
  void ShowError(uint32_t code, const char16_t* detail, RIV_View* owner, int32_t spare) override;
  DYX_ReflectionClassType* CreateConfigType() override;
  bool RegisterConfigTypes(DYX_ReflectionClassType* projectType, DYX_ReflectionClassType* settingsType) override;
  // The problem list becomes stale; the current tab and an open object access tree catch up.
  bool OnConfigChanged(bool full) override;
  bool GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) override;
  // Offline: a running scan ends (busy cursor released), the scan and status threads are
  // stopped and joined (their waits have ended with the connection). Both ways: every
  // device's online state back to 0 and the views told. Online: the status thread starts.
  void OnConnectionStateChanged(bool online) override;
  // The progress view was cancelled or closed: the operation's worker is stopped (its wait
  // for the module, a boot wait or the fence ends at once), reports its end as the user's
  // abort and is joined. A cancel never passes the plug-in over: only a call into it that
  // overran its limit does.
  void CancelOperation(int32_t reason) override;
  // The program's end (or the application's): offline first, then every worker of the
  // application stopped and joined. GUI thread; again does nothing more.
  void EndOnlineWork();
  bool StartUpload() override;
  bool StartDownload() override;
  // Creates and loads the EDS repository when there is none, then adds the four network
  // commands of the Tools menu (available while connected).
  bool SetupAfterCreate() override;
  // While online: the scan's end or the node status merge; then a refresh an upload asked for.
  void Tick() override;

  // ---- Services ----
  // Formats (at most 511 characters) and appends to the info log; any thread. A null format
  // does nothing; a text too long is dropped with RIV_LOC_ERR_BUFFER_TOO_SMALL.
  void Log(const char16_t* format, ...);
  // Appends a line as it stands; any thread.
  void LogLine(const char16_t* line) override;
  // Runs the checker when the problem list is stale, sorts it and marks it valid. True when
  // it is empty, or holds warnings only and warnings are allowed. GUI thread.
  bool CheckConfigProblems(bool warningsAllowed);
  // The same, telling a checker that could not run (false, its error set) apart from a
  // configuration that does not pass (*passes false).
  bool RunConfigCheck(bool warningsAllowed, bool* passes);
  // Matches every device without a description (unless skipMatching); when any got one, the
  // project's description list is rebuilt and the change path runs with an undo snapshot,
  // else only the current tab is refreshed. The catalog is refreshed in every case.
  void RefreshProject(bool skipMatching);

  // ---- Online operations and NMT (ApplicationOnline.cpp) ----
  // Runs body on the "Communication" worker and returns at once (true); the worker reports
  // the end to the progress view and the log. A worker that cannot be started refuses the
  // operation with the reason (RIV_LOC_ERR_OUT_OF_MEMORY): the GUI thread never runs it.
  // While an operation runs, another is refused with RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS.
  bool RunInBackground(OperationBody body);
  // The fence every online operation passes first: connected (else RIV_LOC_ERR_NOT_CONNECTED)
  // and no scan running (else 733); then status polling is paused for the operation and a
  // status pass in progress is waited for (going offline or stop ends the wait: refused then
  // with RIV_LOC_ERR_NOT_CONNECTED or RIV_LOC_ERR_USER_ABORT). A caller that passed it ends its
  // pause with EndOnlineOperation whatever its result. The pause is the program's, never the
  // user's setting: operations that overlap (a network reset's boot wait, a download, an
  // upload) each hold one, and polling resumes when the last has ended.
  bool BeginOnlineOperation(const std::stop_token& stop = {});
  // The fence's refusals alone: connected (else RIV_LOC_ERR_NOT_CONNECTED) and no
  // scan running (else 733), reported; nothing paused or waited for.
  bool MayBeginOnlineOperation() const;
  void EndOnlineOperation();
  // The download body inside the fence, with transfer running set.
  bool DownloadOperation(OnlineRun& run);
  // The Tools menu's NMT commands to all nodes. Each runs on the "NmtCommand" worker and
  // returns at once (true when it started); the tick that sees its end shows an error that
  // was not logged already. The reset is refused at once offline or while a scan runs;
  // otherwise it passes the fence on the worker, waits the boot time there, and keeps the
  // busy cursor until its end was seen. One command at a time: another is refused with
  // RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS.
  bool SetNetworkOperational();
  bool SetNetworkPreOperational();
  bool ResetNetwork();
  // Whether an NMT command's worker runs or its end waits for the tick; the result of the
  // last one whose end was seen.
  bool IsNmtCommandPending() const { return myNmtPending; }
  bool NmtCommandSucceeded() const { return myNmtOk; }

  // ---- Download and upload bodies (ApplicationDownload.cpp, ApplicationUpload.cpp) ----
  // GUI thread, when the download starts: the problem check (an error refuses the download
  // with APP_ERR_INVALID_CONFIG before anything is sent, reported by the worker), the
  // settings, and every node's concise DCF into myDownloadPlan. False only when that could
  // not be made (out of memory).
  bool PlanDownload();
  // The download inside the fence, from the plan StartDownload made: the reset phase and
  // boot wait the download option and the restore setting ask for, every node's concise
  // DCF, and "save".
  bool DownloadConfiguration(OnlineRun& run);
  // GUI thread, when the upload starts: the devices to read (with a description, found
  // online) and their read-write objects into myUploadJob.
  bool PlanUpload();
  // The upload inside the fence: reads the objects StartUpload listed; on success the
  // values go to the tick, which gives every device read its new values at once and runs
  // the change path; on failure nothing changes.
  bool UploadOperation(OnlineRun& run);
  // Reads the job's objects into uploaded (one entry per node of the job).
  bool UploadConfiguration(OnlineRun& run, const UploadJob& job, std::vector<UploadedNode>* uploaded);
  // GUI tick: the values a finished upload read replace the devices' values (those still in
  // the project with the description they had); false with the error when they could not be
  // stored, every device then keeping its own. Each value stored that lies outside its
  // object's limits is said in the info log.
  bool StoreUploadedValues();
  // The info log's line for each value of the node stored outside its object's limits:
  // node, object, value and limits.
  void SayValuesOutsideLimits(const CanOpenDevice& device, const UploadedNode& node);
  // The boot wait after a reset (the download's in 500 ms steps, the network reset's whole):
  // the worker sleeps, and wakes early when the connection goes or stop is asked for (a
  // cancel, the application's end).
  virtual void SleepDuringBoot(uint32_t milliseconds, const std::stop_token& stop);

  // ---- Words of the workers (ApplicationWords.cpp) ----
  // A line for the info log, in the words the GUI thread makes of it (none when they are
  // empty); any thread. On the GUI thread it is logged at once, after the lines and texts
  // handed over before it; elsewhere it waits for the next tick.
  void LogWords(WorkerWords words) override;
  // The progress view's text and percent, likewise; done ends the operation's run. A step
  // that changes only the percent of the text handed over last takes no lock.
  void ShowProgress(const WorkerWords& text, int32_t percent, bool done) override;
  // GUI thread: every line and progress text handed over, in words, to the log and the
  // progress view in the order handed over; on any other thread nothing. The tick runs it
  // first.
  void DeliverWords();
  // GUI thread: the words of what a worker handed over, in the language loaded now.
  std::u16string MakeWords(const WorkerWords& words);

  // ---- Network scan and node status (ApplicationNetwork.cpp) ----
  // The Tools menu's scan command: true at once while a scan runs; offline
  // RIV_LOC_ERR_NOT_CONNECTED; else the "NetworkScan" thread starts with the busy cursor on
  // until the tick has handled its end.
  bool StartNetworkScan();
  // The project model assigned a description to the node (ApplicationConfigHost): its row
  // becomes missing, and while connected a scan starts unless one runs, so that the node is
  // found with its identity.
  void OnDescriptionAssigned(uint32_t nodeId);
  // GUI tick, once the scan thread has ended: a failure is logged and shown once; else (the
  // thread has read the found nodes' identities) the missing ones are marked, the new ones
  // added (change path with an undo snapshot) and the duration and counts logged. Nothing
  // here waits on the module.
  void OnScanFinished();
  // GUI tick while no scan runs: the polled ids become the project's, each device takes its
  // row's state and identity; a found device without a description gets the best one (change
  // path with an undo snapshot), else a change repaints the network window.
  void MergeNodeStatus();

  // ---- Shared flags ----
  bool IsOnline() const { return IsConnected(); }
  bool IsScanRunning() const override { return myNetworkScan.myRunning.load(); }
  bool IsTransferRunning() const override { return myTransferRunning.load(); }
  // The user's status polling setting, shared with the workers.
  bool IsPollingEnabled() const override { return myVeluntSettings.IsPollingEnabled(); }
  void SetPollingEnabled(bool on) { myVeluntSettings.SetPollingEnabled(on); }
  // An online operation pauses status polling now, whatever the setting.
  bool IsPollingPaused() const { return myNetworkStatus.IsPaused(); }

  CanOpenConfig myProject;
  CanOpenConfigLink myProjectLink{&myProject};       // the project as the framework streams it
  VeluntSettings myVeluntSettings;
  ApplicationViews* myViews = nullptr;               // not owned; null until the views exist
  ApplicationConfigHost myConfigHost{this};          // what the project model calls back
  NetworkStatus myNetworkStatus{this};
  NetworkScan myNetworkScan{&myNetworkStatus};
  ConfigChecker myChecker;                           // its list is the application's problem list
  std::atomic<bool> myTransferRunning{false};        // a download or upload body runs
  std::atomic<bool> myRefreshPending{false};         // a worker asks the tick for the change path
  std::atomic<bool> myProblemListValid{false};       // false whenever the project changed
  OperationStatus myStatus;
  ModuleWorker myWorker;                             // the "Communication" thread
  ModuleWorker myNmtWorker;                          // the "NmtCommand" thread
  // What the running operation's worker reads: made on the GUI thread before it starts.
  DownloadPlan myDownloadPlan;
  UploadJob myUploadJob;
  // What a finished upload read, for the tick (under myUploadedLock; empty: nothing).
  std::mutex myUploadedLock;
  std::vector<UploadedNode> myUploaded;
  std::thread::id myGuiThread;                       // the thread that made the application

 private:
  bool StartPlanned(bool (Application::*plan)(), OperationBody body);
  // The worker's body: the operation over the connection it started on, stopped by its
  // cancel (or the worker's stop), then its end reported.
  void WorkerThreadMain(OperationBody body, const std::stop_token& stop);
  void ReportWorkerEnd(bool ok, const OnlineFailure& failure);
  // What an NMT command's worker takes with it.
  struct NmtJob {
    ManagerIdList myManagers;
    uint8_t myCommand;
    bool myReset;
    uint32_t myBootTime;
  };
  // An NMT command on its worker: RequestNmt to all nodes, or with reset the whole network
  // reset (fence, reset, boot wait).
  bool StartNmtCommand(uint8_t command, bool reset);
  bool RunNmtCommand(OnlineRun& run, const NmtJob& job);
  // The tick's side: the worker's end seen, a reset's busy cursor released, an error shown.
  void FinishNmtCommand();
  // Ends the sleeps of the workers' boot waits (going offline).
  void WakeBootWaits();

  bool myNmtPending = false;                  // GUI thread: a command started, its end not yet seen
  bool myNmtReset = false;                    // GUI thread: that command is the reset (busy cursor)
  std::atomic<bool> myNmtRunning{false};      // the worker runs; cleared after its result is kept
  bool myNmtOk = true;                        // the worker's result, read once myNmtRunning is clear
  OnlineFailure myNmtFailure;                 // its failure (code 0: logged already), likewise
  std::mutex myBootWaitMutex;
  std::condition_variable_any myBootWaitWake;
  bool RunChangePathWithRebuild();
  uint32_t AddFoundNodes();

  // What the workers handed over for the GUI thread to put in words, in order.
  struct QueuedWords {
    WorkerWords myWords;
    bool myProgress;     // to the progress view, else to the log
    int32_t myPercent;
    bool myDone;
    uint32_t mySerial = 0;     // a progress text's number, which its steps name
    uint64_t myStepMark = 0;   // the progress steps recorded before it
  };
  // Queues it; a progress text's number (0: a line, or not queued).
  uint32_t QueueWords(QueuedWords queued);
  // GUI thread: the progress steps before upTo, for the text delivered last.
  void DeliverProgressSteps(uint64_t upTo);
  std::mutex myWordsLock;
  std::vector<QueuedWords> myQueuedWords;     // under myWordsLock
  ProgressSteps myProgressSteps;              // the percent steps of the text queued last
  WorkerWords myShownProgress;                // GUI thread: the progress text delivered last
  uint32_t myShownSerial = 0;                 // GUI thread: its number; 0: none, or it was done
};
