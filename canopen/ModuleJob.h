// ModuleJob: one piece of work with the manager module (an object read or write, a Line
// Listener command) on a worker of its own (ModuleWorker), so that the GUI thread never waits
// on the module. The work is given what it needs as values when it starts: the module client
// over the connection current then, stopped by the job's cancel, and whatever its closure
// holds. It returns its output as a value, and the tick that sees its end takes that output
// and makes words of it. The work touches nothing of the view or the application. Once the
// connection closes, or at a cancel, its wait for the module ends at once, so the job's end
// is always prompt.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "core/DYX_Error.h"
#include "client/ModuleClient.h"
#include "client/ModuleResult.h"
#include "canopen/ModuleWorker.h"

class TEM_Application;

// The worker, the stop and the busy cursor; the output's type is the template's below.
class ModuleJobBase {
 public:
  // Stops a work still running and joins it (prompt: it waits on nothing without its stop).
  ~ModuleJobBase();
  ModuleJobBase(const ModuleJobBase&) = delete;
  ModuleJobBase& operator=(const ModuleJobBase&) = delete;

  // GUI thread. Whether a work runs or its end has not been taken.
  bool IsBusy() const { return myPending || myWorker.IsRunning(); }
  // GUI thread. The work goes on, but its end is not taken (nobody waits for it).
  void Forget();
  // GUI thread. The work sends nothing more (its wait ends at once) and its end is not taken.
  void Cancel();

 protected:
  // The work's side: runs on the worker with the client of the run.
  using Body = std::function<void(const ModuleClient& client)>;

  explicit ModuleJobBase(TEM_Application* application) : myApplication(application) {}
  // GUI thread. Runs body on a new worker named name, over the application's current
  // connection; with busy, the busy cursor shows until the end is taken (or the work is
  // cancelled or forgotten). While an earlier work runs that was not cancelled,
  // RIV_LOC_ERR_COMMUNICATION_IN_PROGRESS (a cancelled one is joined first); without a thread,
  // RIV_LOC_ERR_OUT_OF_MEMORY.
  bool Begin(const char* name, Body body, bool busy);
  // GUI thread. Once the work has ended: true, once (its worker joined). False while it runs,
  // when none is pending, or after a cancel.
  bool TakeEnded();

 private:
  void EndBusy();

  TEM_Application* myApplication;  // GUI thread only: the connection, the cursor
  ModuleWorker myWorker;
  bool myPending = false;          // started, end not taken, not cancelled
  bool myBusy = false;             // the busy cursor is on for the work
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
  // GUI thread. Once the work has ended: true, once, with its output in *end. False while it
  // runs, when none is pending, or after a cancel.
  bool TakeEnd(Output* end) {
    if (!TakeEnded()) return false;
    if (mySlot && mySlot->has_value()) *end = std::move(**mySlot);
    mySlot.reset();
    return true;
  }

 private:
  std::shared_ptr<std::optional<Output>> mySlot;  // the work's output, written before its end
};
