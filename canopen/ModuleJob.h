// ModuleJob: one piece of work with the manager module (an object read or write, a Line
// Listener command) on a worker thread of its own, so that the GUI thread never waits on the
// module. The work takes what it needs as values when it starts and keeps what it gets in
// storage of its own; the tick that sees its end takes the result. Its exchanges go over the
// connection it started on, and a cancel lets it send nothing more: once that connection
// closes, or at a cancel, it ends within the exchange in progress.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/DYX_Error.h"
#include "core/DYX_Thread.h"

class Application;
class ModuleConnection;

class ModuleJob : private DYX_Thread {
 public:
  // True on success; false with the last error set (0 when the work logged its failure).
  using Work = std::function<bool()>;
  // How a work ended: its result and, when it failed, its error as the worker left it (code
  // 0 when the work logged its failure itself).
  struct End {
    bool myOk = false;
    DYX_TakenError myError;
  };

  explicit ModuleJob(Application* application) : myApplication(application) {}
  // Waits for work still running (its exchange in progress ends with the plug-in's time-out
  // at the latest: nothing more is sent), keeping the GUI alive meanwhile, within the
  // plug-in's call limit: work still inside the plug-in then is left behind.
  ~ModuleJob() override;

  // GUI thread. Runs work on a new thread named name; with busy, the application's busy
  // cursor shows until its end is taken (or it is cancelled or forgotten). While an earlier
  // work runs (also a cancelled one), RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS; without a
  // thread, RIV_LOC_ERR_OUT_OF_MEMORY.
  bool Start(const char* name, Work work, bool busy = false);
  // GUI thread. Whether a work runs or its end has not been taken.
  bool IsBusy() const { return myPending || IsRunning(); }
  // GUI thread. Once the work has ended: true, once, with how it ended. False while it runs,
  // when none is pending, or after a cancel.
  bool TakeEnd(End* end);
  // GUI thread. The work goes on, but its end is not taken (nobody waits for it).
  void Forget();
  // GUI thread. The work sends nothing more and its end is not taken.
  void Cancel();

 private:
  // A run left behind inside the plug-in never ends, and is not waited for.
  bool IsRunning() const { return myThread.joinable() && State() != DYX_THREAD_FINISHED && !IsLeftBehind(); }
  void EndBusy();
  bool OnStart() override;
  bool Step() override;
  void OnExit(bool ok) override;

  Application* myApplication;
  Work myWork;
  // The connection the work talks over, taken when it starts; the worker lets it go at its
  // end, so that a closed connection and its plug-in do not outlive the work.
  std::shared_ptr<ModuleConnection> myConnection;
  uint32_t myWaitLimitMs = 0;  // the plug-in's call limit when the work started
  bool myPending = false;     // GUI thread: started, end not taken, not cancelled
  bool myBusy = false;        // GUI thread: the busy cursor is on for the work
  End myEnd;                  // written by the worker before its state becomes finished
};
