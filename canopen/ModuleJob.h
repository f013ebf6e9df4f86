// ModuleJob: one piece of work with the manager module (an object read or write, a Line
// Listener command) on a worker thread of its own, so that the GUI thread never waits on the
// module. The work is given what it needs as values when it starts: the module client over
// the connection current then, stopped by the job's cancel, and whatever its closure holds.
// It returns its output as a value, and the tick that sees its end takes that output and
// makes words of it. The worker touches nothing of the view or the application: what it
// writes (its output, its end) the job and the thread own together, so that a run left
// behind inside a plug-in that does not return writes only into memory it still holds.
// Once the connection closes, or at a cancel, the work ends within the exchange in progress.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "core/DYX_Error.h"
#include "client/ModuleClient.h"
#include "client/ModuleResult.h"

class TEM_Application;

// The thread, the stop, the busy cursor and the bounded wait at the end; the output's type is
// the template's below.
class ModuleJobBase {
 public:
  // Cancels a work still running and waits for its end within the plug-in's call limit (as
  // it was when the work started), without dispatching any window message: the work touches
  // nothing the GUI thread owns. A work still inside the plug-in then is left behind.
  ~ModuleJobBase();
  ModuleJobBase(const ModuleJobBase&) = delete;
  ModuleJobBase& operator=(const ModuleJobBase&) = delete;

  // GUI thread. Whether a work runs or its end has not been taken.
  bool IsBusy() const { return myPending || IsRunning(); }
  // GUI thread. The work goes on, but its end is not taken (nobody waits for it).
  void Forget();
  // GUI thread. The work sends nothing more and its end is not taken.
  void Cancel();

 protected:
  // The work's side: runs on the new thread with the client of the run.
  using Body = std::function<void(const ModuleClient& client)>;

  explicit ModuleJobBase(TEM_Application* application) : myApplication(application) {}
  // GUI thread. Runs body on a new thread named name, over the application's current
  // connection; with busy, the busy cursor shows until the end is taken (or the work is
  // cancelled or forgotten). While an earlier work runs (also a cancelled one),
  // RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS; without a thread, RIV_LOC_ERR_OUT_OF_MEMORY.
  bool Begin(const char* name, Body body, bool busy);
  // GUI thread. Once the work has ended, or was left behind inside the plug-in: true, once,
  // with *returned telling whether the work returned. False while it runs, when none is
  // pending, or after a cancel.
  bool TakeEnded(bool* returned);

 private:
  // What the job and its thread share: the stop the client sees, and the end the thread
  // announces after its last write of the output. A thread the job's end gave up on parks
  // once it has ended.
  struct Run {
    std::atomic<bool> myStop{false};
    std::mutex myLock;
    std::condition_variable myWake;
    bool myEnded = false;       // under myLock
    bool myLeftBehind = false;  // under myLock: the job's end gave up on the thread
  };
  // What the thread holds while the work runs.
  struct Task {
    ModuleClient myClient;
    Body myBody;
  };

  // A run left behind inside the plug-in never ends, and is not waited for.
  bool IsRunning() const;
  bool IsEnded() const;
  // The thread of a run that has ended is joined; one left behind is let go.
  void Release();
  void EndBusy();

  TEM_Application* myApplication;  // GUI thread only: the connection, the call limit, the cursor
  std::thread myThread;
  std::shared_ptr<Run> myRun;
  uint32_t myWaitLimitMs = 0;  // the plug-in's call limit when the work started
  bool myPending = false;      // started, end not taken, not cancelled
  bool myBusy = false;         // the busy cursor is on for the work
};

// A job whose work returns an Output.
template <class Output>
class ModuleJob : public ModuleJobBase {
 public:
  using Work = std::function<Output(const ModuleClient& client)>;

  explicit ModuleJob(TEM_Application* application) : ModuleJobBase(application) {}

  // GUI thread. Runs work as Begin says; what work holds it takes by value.
  bool Start(const char* name, Work work, bool busy = false) {
    std::shared_ptr<std::optional<Output>> slot;
    Body body;
    try {
      slot = std::make_shared<std::optional<Output>>();
      body = [slot, work = std::move(work)](const ModuleClient& client) { slot->emplace(work(client)); };
    } catch (const std::bad_alloc&) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    if (!Begin(name, std::move(body), busy)) return false;
    mySlot = std::move(slot);
    return true;
  }
  // GUI thread. Once the work has ended: true, once, with its output in *end; empty when the
  // work was left behind inside the plug-in and never returned. False while it runs, when
  // none is pending, or after a cancel.
  bool TakeEnd(std::optional<Output>* end) {
    bool returned = false;
    if (!TakeEnded(&returned)) return false;
    end->reset();
    if (returned && mySlot && mySlot->has_value()) *end = std::move(*mySlot);
    mySlot.reset();
    return true;
  }

 private:
  std::shared_ptr<std::optional<Output>> mySlot;  // the work's output, written before its end
};
