// Application: the one object that joins the CANopen project, the user's settings, the views
// and the connection to the manager module. The host creates it at start-up and drives it
// through the chain's virtual operations; it also serves the rest of the program: the info
// log, the problem check, the project refresh, the module command protocol and the online
// operations with their worker, and the NMT commands of the Tools menu.
//
// Threads: the GUI thread runs everything but the module protocol and LogWords, which the
// "Communication", "NmtCommand", "NetworkStatus" and "NetworkScan" workers call too, and
// so do the views' module jobs (ModuleJob: "ObjectAccess" and "LineListener"). The
// flags those threads share are atomics. A worker never touches the project: it takes the
// values it needs when it starts (OnlineJobs.h), and an upload hands what it read back to
// the tick, which stores it. Nor does it make words: its log lines and progress texts go to
// the GUI thread as WorkerWords, and the tick makes and delivers them. The protocol itself
// is the module client's (client/): each worker talks over the connection it started on,
// bound to its thread, and once that connection closes its exchanges end as "not
// connected".
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "core/DYX_String.h"
#include "client/ModuleClient.h"
#include "app/RIV_Application.h"
#include "config/CanOpenConfig.h"
#include "config/ConfigChecker.h"
#include "canopen/ApplicationConfigHost.h"
#include "canopen/ApplicationSchema.h"
#include "canopen/NetworkScan.h"
#include "canopen/NetworkStatus.h"
#include "canopen/OnlineJobs.h"
#include "canopen/OnlineWorker.h"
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
class DYX_BinaryStream;

class Application : public RIV_Application {
 public:
  // The body of an online operation: runs on the worker, true on success, else false with
  // the last error set (0 when it logged its failure itself).
  using OperationBody = bool (Application::*)();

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
  // Offline: a running scan ends (busy cursor released), the scan and status threads stop
  // (a thread inside the plug-in is not waited for: it is left behind). Both ways: every
  // device's online state back to 0 and the views told. Online: the status thread starts.
  void OnConnectionStateChanged(bool online) override;
  // The progress view was cancelled or closed: the worker is asked to stop, and the GUI
  // stays alive until it has reported its end, within the plug-in's call limit. A worker
  // that has not by then is inside the plug-in (or waits for a thread that is): it is left
  // behind, the plug-in passed over with its reason said, the window goes offline, and the
  // operation ends here as cancelled.
  void CancelOperation(int32_t reason) override;
  // The program's end (or the application's): offline first, then every worker of the
  // application stopped, none waited for beyond the plug-in's call limit. GUI thread;
  // again does nothing more.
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

  // ---- Manager-module protocol (ApplicationProtocol.cpp); any thread ----
  // The calling thread's module client: over the connection and with the stop its thread
  // was bound to, else over the current connection, stopped by a DYX_Thread's stop request.
  ModuleClient Client() const;
  // Binds the calling thread's module calls to a connection (null: none, every call "not
  // connected") and a stop (null: none) until UnbindThread.
  static void BindThread(std::shared_ptr<ModuleConnection> connection, ModuleClient::Stopped stopped);
  // The same, stopped by a DYX_Thread's stop request as an unbound thread is.
  static void BindThread(std::shared_ptr<ModuleConnection> connection);
  static void UnbindThread();
  // One request and its reply under the connection's module command lock. In:
  // *replyLength = the room in reply; out: the bytes received. True when the reply echoes the
  // request's command word; else false with the error (2 malformed, module code + 97, a
  // mapped SDO abort with its code as detail, "not connected", or the plug-in host's error).
  bool ModuleTransaction(const uint8_t* request, uint32_t requestLength, uint8_t* reply, uint32_t* replyLength);
  // Line Listener commands. Called on the GUI thread, each shows the busy cursor meanwhile;
  // called on a worker, none (its ModuleJob keeps the cursor when asked). The log read holds
  // the module command lock across all its segments; the buffer (DYX_Alloc) is the caller's
  // afterwards, also when the read fails part-way (the bytes collected so far; null after
  // running out of memory).
  bool StartLineLog(bool cyclic);
  bool GetLineLogStatus(bool* finished);
  bool ReadLineLog(uint32_t* byteCount, uint8_t** buffer);
  // Writes (bitLength + 7) / 8 bytes in segments of at most 980. An object above 65535 bytes
  // is refused before anything is sent (VALUE_ERR_INVALID_DATA_LENGTH). With report, a
  // failure is logged with "LOC_FAILED_TO_DOWNLOAD_SUBOBJECT" and the last error becomes 0.
  bool SdoDownload(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data, uint32_t bitLength,
                   bool report);
  // Reads an object in segments into *buffer, whose room is *sizeBits (rounded up to bytes).
  // Out: *sizeBits = the bits received (exactly expectedBits when one was given, else 8 x
  // bytes; a different byte count is error 717). Without mayGrow an object that does not fit
  // is RIV_LOC_ERR_BUFFER_TOO_SMALL; with it, *buffer (null or from DYX_Alloc) is replaced by
  // a larger one (256 KiB steps, at most 64 MiB) that the caller frees with DYX_Free.
  bool SdoUpload(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                 uint32_t expectedBits, bool mayGrow);
  // Whether the calling thread's last failed exchange was refused by the node: an SDO abort
  // it answered with (not the SDO time-out). A malformed reply, a value of the wrong length,
  // a module error or a failed connection is no refusal.
  static bool LastFailureWasRefusal();
  // Whether it ended because the thread's stop (a cancel) was seen before it.
  static bool LastFailureWasCancel();
  // SdoUpload with the failure report: "LOC_FAILED_TO_UPLOAD_SUBOBJECT" logged, last error 0.
  bool SdoUploadReported(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint8_t** buffer, uint32_t* sizeBits,
                         uint32_t expectedBits, bool mayGrow, bool report);
  // A transfer's failure logged in the key's words: node, index, sub-index (none for -1) and
  // the last error's text (the error's text alone when the key's cannot be made); the last
  // error becomes 0, so the caller adds no second line. The words are made on the GUI thread.
  void LogTransferFailure(const char* key, uint8_t nodeId, uint16_t index, int32_t subIndex);
  // Reads exactly bitLength bits into the caller's fixed buffer.
  bool ReadObjectValue(uint8_t nodeId, uint16_t index, uint8_t subIndex, uint32_t bitLength, uint8_t* buffer,
                       bool report);

  // ---- Online operations and NMT (ApplicationOnline.cpp) ----
  // Runs body on the "Communication" worker and returns at once (true); the worker reports
  // the end to the progress view and the log. A worker that cannot be started refuses the
  // operation with the reason (RIV_LOC_ERR_OUT_OF_MEMORY): the GUI thread never runs it.
  // While an operation runs, another is refused with RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS.
  bool RunInBackground(OperationBody body);
  // The fence every online operation passes first: connected (else RIV_LOC_ERR_NOT_CONNECTED)
  // and no scan running (else 733); then status polling is paused for the operation and a
  // status pass in progress is waited for. A caller that passed it ends its pause with
  // EndOnlineOperation whatever its result. The pause is the program's, never the user's
  // setting: operations that overlap (a network reset's boot wait, a download, an upload)
  // each hold one, and polling resumes when the last has ended.
  bool BeginOnlineOperation();
  // The fence's refusals alone: connected (else RIV_LOC_ERR_NOT_CONNECTED) and no
  // scan running (else 733), reported; nothing paused or waited for.
  bool MayBeginOnlineOperation() const;
  void EndOnlineOperation();
  // The download body inside the fence, with transfer running set.
  bool DownloadOperation();
  // The command byte to 0x1F82 sub subIndex of the NMT master: the first manager whose
  // 0x1F80 reads with bit 0 set; without one, or when that write fails, of node 0 (the
  // module's own node) with the failure report. The managers: their node ids as the worker
  // took them from the project when it started.
  bool RequestNmt(const ManagerIdList& managers, uint8_t subIndex, uint8_t command);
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
  // The operation step's test: true when the operation was cancelled (the user abort
  // recorded without a log line) or its connection went (RIV_LOC_ERR_NOT_CONNECTED recorded).
  bool IsCancelled();
  // Whether the connection the running operation started on has gone (offline, or another
  // connection made since). The operation's worker only.
  bool ConnectionLost() const;
  // One write of an operation: SdoDownload with its failure logged (a cancel is not: the
  // operation's end says it). *refused tells whether the node refused the entry (an SDO
  // abort it answered with) rather than the module or the connection failing.
  bool WriteEntry(uint8_t nodeId, uint16_t index, uint8_t subIndex, const uint8_t* data, uint32_t bitLength,
                  bool* refused);
  // After a failed entry, already logged: true when the operation goes on with the next one,
  // which only the continue setting and a refusal by the node allow (the entry is counted as
  // passed over). A lost connection, a module that does not answer or fails, and a cancel
  // end the operation.
  bool PassesOver(bool refused);

  // ---- Download and upload bodies (ApplicationDownload.cpp, ApplicationUpload.cpp) ----
  // GUI thread, when the download starts: the problem check (an error refuses the download
  // with APP_ERR_INVALID_CONFIG before anything is sent, reported by the worker), the
  // settings, and every node's concise DCF into myDownloadPlan. False only when that could
  // not be made (out of memory).
  bool PlanDownload();
  // The download inside the fence, from the plan StartDownload made: the reset phase and
  // boot wait the download option and the restore setting ask for, every node's concise
  // DCF, and "save".
  bool DownloadConfiguration();
  // One node's concise DCF, the stream at its start, written entry by entry (every failure
  // logged; with the continue setting the next entry follows).
  bool DownloadConciseDcfToNode(DYX_BinaryStream* stream, uint8_t nodeId);
  // The whole stream into 0x1F22 sub nodeId of every manager of the plan that stores that
  // node's DCF; written[manager id] is set for each manager written.
  bool DownloadDcfToManagers(uint8_t nodeId, DYX_BinaryStream* stream, const DownloadPlan& plan, bool* written);
  // GUI thread, when the upload starts: the devices to read (with a description, found
  // online) and their read-write objects into myUploadJob.
  bool PlanUpload();
  // The upload inside the fence: reads the objects StartUpload listed; on success the
  // values go to the tick, which gives every device read its new values at once and runs
  // the change path; on failure nothing changes.
  bool UploadOperation();
  // Reads the job's objects into uploaded (one entry per node of the job).
  bool UploadConfiguration(const UploadJob& job, std::vector<UploadedNode>* uploaded);
  // GUI tick: the values a finished upload read replace the devices' values (those still in
  // the project with the description they had); false with the error when they could not be
  // stored, every device then keeping its own.
  bool StoreUploadedValues();
  // The boot wait after a reset (the download's in 500 ms steps, the network reset's whole):
  // the worker sleeps, and wakes early when the connection goes or the application ends.
  virtual void SleepDuringBoot(uint32_t milliseconds);
  // The key with its arguments becomes myProgressText (shown as the key itself when its text
  // cannot be made).
  void FormatProgressText(const char* key, const char16_t* const* args, int32_t count);

  // ---- Words of the workers (ApplicationWords.cpp) ----
  // A line for the info log, in the words the GUI thread makes of it (none when they are
  // empty); any thread. On the GUI thread it is logged at once, after the lines and texts
  // handed over before it; elsewhere it waits for the next tick.
  void LogWords(WorkerWords words);
  // The progress view's text and percent, likewise; done ends the operation's run. A step
  // that changes only the percent of the text handed over last takes no lock.
  void ShowProgress(const WorkerWords& text, int32_t percent, bool done);
  // GUI thread: every line and progress text handed over, in words, to the log and the
  // progress view in the order handed over; on any other thread nothing. The tick runs it
  // first.
  void DeliverWords();
  // GUI thread: the words of what a worker handed over, in the language loaded now.
  std::u16string MakeWords(const WorkerWords& words);

  // ---- Network scan and node status (ApplicationNetwork.cpp) ----
  // The Tools menu's scan command: true at once while a scan runs; offline
  // RIV_LOC_ERR_NOT_CONNECTED; else the "NetworkScan" thread starts with the busy cursor on
  // until the tick has handled its end. StartScanThread starts the thread alone (the caller
  // set myRunning).
  bool StartNetworkScan();
  bool StartScanThread();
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
  bool IsScanRunning() const { return myNetworkScan.myRunning.load(); }
  // The user's status polling setting, shared with the workers.
  bool IsPollingEnabled() const { return myVeluntSettings.IsPollingEnabled(); }
  void SetPollingEnabled(bool on) { myVeluntSettings.SetPollingEnabled(on); }
  // An online operation pauses status polling now, whatever the setting.
  bool IsPollingPaused() const { return myNetworkStatus.IsPaused(); }

  CanOpenConfig myProject;
  CanOpenConfigLink myProjectLink{&myProject};       // the project as the framework streams it
  VeluntSettings myVeluntSettings;
  ApplicationViews* myViews = nullptr;               // not owned; null until the views exist
  ApplicationConfigHost myConfigHost{this};          // what the project model calls back
  NetworkStatus myNetworkStatus{this};
  NetworkScan myNetworkScan{this};
  ConfigChecker myChecker;                           // its list is the application's problem list
  std::atomic<bool> myTransferRunning{false};        // a download or upload body runs
  std::atomic<bool> myRefreshPending{false};         // a worker asks the tick for the change path
  std::atomic<bool> myProblemListValid{false};       // false whenever the project changed
  OperationStatus myStatus;
  WorkerWords myProgressText;                        // the worker's current progress text
  OnlineWorker myWorker;                             // the "Communication" thread
  OnlineWorker myNmtWorker;                          // the "NmtCommand" thread
  // What the running operation's worker reads: made on the GUI thread before it starts.
  DownloadPlan myDownloadPlan;
  UploadJob myUploadJob;
  // What a finished upload read, for the tick (under myUploadedLock; empty: nothing).
  std::mutex myUploadedLock;
  std::vector<UploadedNode> myUploaded;
  std::thread::id myGuiThread;                       // the thread that made the application

 private:
  bool StartPlanned(bool (Application::*plan)(), OperationBody body);
  // Waits (the windows alive) until ended() holds or the deadline has passed; ended().
  static bool WaitUntil(const std::function<bool()>& ended, std::chrono::steady_clock::time_point deadline);
  // The deadline of a wait on a worker that starts now.
  std::chrono::steady_clock::time_point WorkerDeadline() const;
  void WorkerThreadMain(OperationBody body);
  void ReportWorkerEnd(bool ok);
  // The operation's worker was left behind: the operation ends without it, shown as
  // cancelled or as cut off from the module.
  void EndLeftBehindOperation(bool cancelled);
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
  bool RunNmtCommand(const NmtJob& job);
  // The tick's side: the worker's end seen, a reset's busy cursor released, an error shown.
  void FinishNmtCommand();
  // Ends the sleeps of the workers' boot waits (going offline, shutting down).
  void WakeBootWaits();

  bool myNmtPending = false;                  // GUI thread: a command started, its end not yet seen
  bool myNmtReset = false;                    // GUI thread: that command is the reset (busy cursor)
  std::atomic<bool> myNmtRunning{false};      // the worker runs; cleared after its result is kept
  bool myNmtOk = true;                        // the worker's result, read once myNmtRunning is clear
  DYX_TakenError myNmtError;                  // its failure (code 0: logged already), likewise
  std::mutex myBootWaitMutex;
  std::condition_variable myBootWaitWake;
  bool myShuttingDown = false;                // under myBootWaitMutex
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
