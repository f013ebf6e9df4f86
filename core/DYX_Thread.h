// DYX_Thread: the worker-thread base class (a named thread with a state, a repeated step
// with a sleep period, and a stop that can keep the GUI alive while it waits), and the
// wait hook through which the GUI layer dispatches its messages during such a stop.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "core/DYX_String.h"

enum DYX_ThreadStateType : int32_t {
  DYX_THREAD_IDLE = 0,            // set by Start
  DYX_THREAD_RUNNING = 1,         // set by the thread when it begins
  DYX_THREAD_STOP_REQUESTED = 2,  // set by Stop
  DYX_THREAD_FINISHED = 3,        // set by the thread when it ends
};

// Waits on the calling thread, keeping its windows alive, until finished() is true:
// dispatches every message that arrives and checks finished() again after each one and
// after every wake-up.
using DYX_WaitHook = void (*)(const std::function<bool()>& finished);
// Interrupts the wait hook's wait for input; called from the worker thread that has just
// finished.
using DYX_WakeHook = void (*)();

// Installs the hooks for the calling thread (the GUI thread). A stop with wait on that
// thread goes through the wait hook; other threads, and every thread while no hook is
// installed, wait with a plain join. Null hooks restore the plain join.
void DYX_SetWaitHooks(DYX_WaitHook wait, DYX_WakeHook wake);

// Gives the calling thread a name that debuggers and the system show; names longer than
// 15 characters are cut (the system's limit). Null does nothing.
void DYX_SetThreadName(const char* name);

// A worker thread. The owner calls Start and Stop; the thread runs OnStart, then Step
// every myInterval milliseconds until a stop is requested or a Step fails, then OnExit.
// A derived class whose OnStart/Step/OnExit use its own members must call Stop(true) in its
// own destructor: by the time the base destructor stops the thread, the derived part is gone.
class DYX_Thread {
 public:
  DYX_Thread() = default;
  // Stops with waiting, so the object never outlives its thread.
  virtual ~DYX_Thread();
  DYX_Thread(const DYX_Thread&) = delete;
  DYX_Thread& operator=(const DYX_Thread&) = delete;

  // Runs first on the new thread; false (with the last error set) ends the run.
  virtual bool OnStart() { return true; }
  // One unit of work; false (with the last error set) ends the run. The base requests a
  // stop, so a thread without its own Step runs its loop once.
  virtual bool Step();
  // Runs last on the new thread; ok is false when OnStart or a Step failed.
  virtual void OnExit(bool ok) { (void)ok; }

  // Starts a run on a new thread named name (8-bit, may be null). A previous run that has
  // not finished reports RIV_LOC_ERR_INTERNAL; a failed thread creation
  // RIV_LOC_ERR_OUT_OF_MEMORY.
  bool Start(const char* name);
  // Requests the end of the run; with wait, returns only after the thread has ended (on the
  // thread that installed the wait hook, dispatching its messages meanwhile). Called by the
  // worker itself (from Step), it only requests the end.
  void Stop(bool wait);
  // The body run on the new thread; true when no error was recorded.
  bool Run();

  DYX_ThreadStateType State() const { return myState.load(); }
  // The object whose run the calling thread executes; null on any other thread.
  static const DYX_Thread* Current();
  // True on a worker whose owner has asked it to stop.
  static bool CurrentStopRequested();

  // On the thread itself: sleeps up to ms milliseconds, woken at once by a stop request;
  // false when the stop was asked for.
  bool SleepUnlessStopped(uint32_t ms);

  // The last error of the failed OnStart or Step of the last run, taken on the worker
  // thread; RIV_LOC_ERR_INTERNAL when the failure recorded none; 0 = success. Written by
  // the thread before it sets finished, so the owner reads it once State() is finished.
  uint32_t myErrorCode = 0;
  // The last error's detail text, taken with it.
  DYX_StaticString<256> myErrorText;
  // Milliseconds slept after every Step (0 = no sleep); a stop cuts the sleep short.
  std::atomic<uint32_t> myInterval{1};
  // The thread of the current or last run; not joinable when there is none.
  std::thread myThread;
  // Shared by the owner (writes stop requested) and the thread (writes running, finished).
  std::atomic<DYX_ThreadStateType> myState{DYX_THREAD_IDLE};

 private:
  void KeepFailure();
  void SleepInterval();
  void Join();

  // Lets Stop wake the thread from its sleep between steps.
  std::mutex mySleepMutex;
  std::condition_variable mySleepWake;
};

// Creates the thread that runs thread->Run() under the given name. Failure reports
// RIV_LOC_ERR_OUT_OF_MEMORY, false.
bool DYX_BeginThread(DYX_Thread* thread, const char* name, std::thread* handle);
