// DYX_Thread: the run loop on the worker, the start/stop hand-over between owner and
// worker, and the wait hook installed by the GUI layer.
#include "core/DYX_Thread.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <system_error>
#include <vector>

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

// The threads left behind in this run. Made once and never freed: a parked thread may
// outlive every static object.
struct LeftBehind {
  std::mutex myLock;
  std::vector<std::thread::id> myThreads;
};

LeftBehind& TheLeftBehind() {
  static LeftBehind* const left = new LeftBehind;
  return *left;
}

}  // namespace

void DYX_LeaveThreadBehind(std::thread::id thread) {
  LeftBehind& left = TheLeftBehind();
  std::lock_guard<std::mutex> lock(left.myLock);
  if (std::find(left.myThreads.begin(), left.myThreads.end(), thread) == left.myThreads.end())
    left.myThreads.push_back(thread);
}

bool DYX_IsThreadLeftBehind(std::thread::id thread) {
  LeftBehind& left = TheLeftBehind();
  std::lock_guard<std::mutex> lock(left.myLock);
  return std::find(left.myThreads.begin(), left.myThreads.end(), thread) != left.myThreads.end();
}

size_t DYX_ThreadsLeftBehind() {
  LeftBehind& left = TheLeftBehind();
  std::lock_guard<std::mutex> lock(left.myLock);
  return left.myThreads.size();
}

void DYX_ParkLeftBehindThread() {
  // Nothing shared is waited on: the process may end, and its objects go, at any time.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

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
  auto ended = std::make_shared<DYX_Thread::Ended>();
  try {
    *handle = std::thread(
        [thread, ended](ThreadName cut) {
          tRunningHere = thread;
          if (cut.given) DYX_SetThreadName(cut.text);
          thread->Run();
          // The object may be gone now: only the shared end is touched.
          {
            std::lock_guard<std::mutex> lock(ended->myLock);
            ended->myEnded = true;
          }
          ended->myWake.notify_all();
        },
        CutName(name));
  } catch (const std::system_error&) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  thread->myEnded = std::move(ended);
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
  // A run left behind is never waited for: the new run gets a thread of its own.
  if (IsLeftBehind()) myThread.detach();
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
  // A thread left behind is never waited for.
  const std::thread::id id = myThread.get_id();
  if (DYX_WaitHook hook = WaitHookForThisThread())
    hook([this, id] { return myState.load() == DYX_THREAD_FINISHED || DYX_IsThreadLeftBehind(id); });
  if (DYX_IsThreadLeftBehind(id)) {
    myThread.detach();
    return;
  }
  Join();
}

bool DYX_Thread::StopWithin(std::chrono::steady_clock::time_point deadline) {
  if (tRunningHere == this) {
    Stop(false);
    return true;
  }
  if (!myThread.joinable()) return true;
  Stop(false);
  const std::thread::id id = myThread.get_id();
  std::shared_ptr<Ended> ended = myEnded;
  auto over = [&] {
    return DYX_IsThreadLeftBehind(id) || std::chrono::steady_clock::now() >= deadline;
  };
  auto isEnded = [&] {
    std::lock_guard<std::mutex> lock(ended->myLock);
    return ended->myEnded;
  };
  if (ended) {
    if (DYX_WaitHook hook = WaitHookForThisThread()) {
      hook([&] { return isEnded() || over(); });
    } else {
      std::unique_lock<std::mutex> lock(ended->myLock);
      // Woken by the end; a thread left behind meanwhile is seen at the next look.
      while (!ended->myEnded && !over())
        ended->myWake.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
    }
  }
  if (!ended || isEnded()) {
    Join();
    return true;
  }
  DYX_LeaveThreadBehind(id);
  myThread.detach();
  return false;
}

bool DYX_Thread::IsLeftBehind() const {
  return myThread.joinable() && DYX_IsThreadLeftBehind(myThread.get_id());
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
