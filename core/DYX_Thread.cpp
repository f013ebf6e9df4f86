// DYX_Thread: the run loop on the worker, the start/stop hand-over between owner and
// worker, and the wait hook installed by the GUI layer.
#include "core/DYX_Thread.h"

#include <pthread.h>

#include <chrono>
#include <system_error>

#include "core/DYX_Error.h"

namespace {

// The GUI layer's hooks and the thread they belong to.
struct WaitHooks {
  std::mutex mutex;
  DYX_WaitHook wait = nullptr;
  DYX_WakeHook wake = nullptr;
  std::thread::id owner;
};

WaitHooks& Hooks() {
  static WaitHooks hooks;
  return hooks;
}

DYX_WaitHook WaitHookForThisThread() {
  WaitHooks& hooks = Hooks();
  std::lock_guard<std::mutex> lock(hooks.mutex);
  return hooks.owner == std::this_thread::get_id() ? hooks.wait : nullptr;
}

void CallWakeHook() {
  WaitHooks& hooks = Hooks();
  DYX_WakeHook wake;
  {
    std::lock_guard<std::mutex> lock(hooks.mutex);
    wake = hooks.wake;
  }
  if (wake) wake();
}

// The system keeps at most 15 characters of a thread's name plus the terminator.
constexpr size_t kThreadNameSize = 16;

// The name travels to the new thread by value, so the caller's text need not outlive Start.
struct ThreadName {
  char text[kThreadNameSize] = {};
  bool given = false;
};

ThreadName CutName(const char* name) {
  ThreadName cut;
  if (!name) return cut;
  cut.given = true;
  for (size_t i = 0; i + 1 < kThreadNameSize && name[i]; ++i) cut.text[i] = name[i];
  return cut;
}

// The object whose run this thread executes: a worker that stops its own run must not read
// the owner's thread handle, which the owner may be writing at that moment.
thread_local const DYX_Thread* tRunningHere = nullptr;

}  // namespace

void DYX_SetWaitHooks(DYX_WaitHook wait, DYX_WakeHook wake) {
  WaitHooks& hooks = Hooks();
  std::lock_guard<std::mutex> lock(hooks.mutex);
  hooks.wait = wait;
  hooks.wake = wake;
  hooks.owner = wait ? std::this_thread::get_id() : std::thread::id();
}

void DYX_SetThreadName(const char* name) {
  if (!name) return;
  ThreadName cut = CutName(name);
  pthread_setname_np(pthread_self(), cut.text);
}

bool DYX_BeginThread(DYX_Thread* thread, const char* name, std::thread* handle) {
  // Assigning over a thread that was never joined would end the process.
  if (handle->joinable()) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  try {
    *handle = std::thread(
        [thread](ThreadName cut) {
          tRunningHere = thread;
          if (cut.given) DYX_SetThreadName(cut.text);
          thread->Run();
        },
        CutName(name));
  } catch (const std::system_error&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  return true;
}

const DYX_Thread* DYX_Thread::Current() { return tRunningHere; }

bool DYX_Thread::CurrentStopRequested() {
  return tRunningHere && tRunningHere->State() == DYX_THREAD_STOP_REQUESTED;
}

DYX_Thread::~DYX_Thread() {
  Stop(true);
  Join();
}

bool DYX_Thread::Step() {
  DYX_ThreadStateType running = DYX_THREAD_RUNNING;
  myState.compare_exchange_strong(running, DYX_THREAD_STOP_REQUESTED);
  return true;
}

bool DYX_Thread::Start(const char* name) {
  // Checked before the error fields are cleared: a run still going may be writing them.
  if (myThread.joinable()) {
    if (myState.load() != DYX_THREAD_FINISHED) {
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      return false;
    }
    myThread.join();
  }
  myErrorCode = 0;
  myErrorText.Assign(nullptr);
  myState.store(DYX_THREAD_IDLE);
  return DYX_BeginThread(this, name, &myThread);
}

void DYX_Thread::Stop(bool wait) {
  // A worker stopping its own run only requests the stop: it cannot wait for its own end.
  bool onWorker = tRunningHere == this;
  if (!onWorker && !myThread.joinable()) return;
  // Idle counts as running: a stop requested before the thread has begun must hold, so
  // the thread turns only idle into running (see Run).
  DYX_ThreadStateType state = myState.load();
  while ((state == DYX_THREAD_IDLE || state == DYX_THREAD_RUNNING) &&
         !myState.compare_exchange_weak(state, DYX_THREAD_STOP_REQUESTED)) {
  }
  {
    // Taking the sleep mutex orders this wake-up after the thread's check of the state.
    std::lock_guard<std::mutex> lock(mySleepMutex);
  }
  mySleepWake.notify_all();
  if (!wait || onWorker) return;
  if (DYX_WaitHook hook = WaitHookForThisThread()) hook([this] { return myState.load() == DYX_THREAD_FINISHED; });
  Join();
}

bool DYX_Thread::Run() {
  // Only idle becomes running: a stop the owner requested right after Start stays requested,
  // and the run then goes from OnStart straight to OnExit.
  DYX_ThreadStateType idle = DYX_THREAD_IDLE;
  myState.compare_exchange_strong(idle, DYX_THREAD_RUNNING);
  bool ok;
  if (!OnStart()) {
    KeepFailure();
    OnExit(false);
    ok = false;
  } else {
    while (myState.load() == DYX_THREAD_RUNNING) {
      if (!Step()) {
        KeepFailure();
        break;
      }
      SleepInterval();
    }
    ok = myErrorCode == 0;
    OnExit(ok);
  }
  // The owner may join and free the object once it sees finished: nothing of this object
  // is touched after the store.
  myState.store(DYX_THREAD_FINISHED);
  CallWakeHook();
  return ok;
}

void DYX_Thread::KeepFailure() {
  // This thread's own last error: failures of other threads never replace it.
  myErrorCode = DYX_GetLastError();
  myErrorText = DYX_GetLastErrorText();
  // A failure must never read as success: a step that failed without recording a cause
  // (or only inside a quiet scope) still ends the run with an error.
  if (myErrorCode == 0) myErrorCode = RIV_LOC_ERR_INTERNAL;
}

void DYX_Thread::SleepInterval() {
  uint32_t interval = myInterval.load();
  if (!interval) return;
  std::unique_lock<std::mutex> lock(mySleepMutex);
  mySleepWake.wait_for(lock, std::chrono::milliseconds(interval),
                       [this] { return myState.load() != DYX_THREAD_RUNNING; });
}

bool DYX_Thread::SleepUnlessStopped(uint32_t ms) {
  std::unique_lock<std::mutex> lock(mySleepMutex);
  return !mySleepWake.wait_for(lock, std::chrono::milliseconds(ms),
                               [this] { return myState.load() == DYX_THREAD_STOP_REQUESTED; });
}

void DYX_Thread::Join() {
  if (tRunningHere == this || !myThread.joinable()) return;
  myThread.join();
}
