// PluginLibrary: the plug-in's call thread, its bounded calls and its unloading.
#include "client/PluginLibrary.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

bool TEM_ConnectionApi::HasRequired() const {
  return myInitConnection && myShutdownConnection && myOpenConnection && (mySendData || mySendDataAddr) &&
         myReceiveData && myCloseConnection && myShowConnectionConfig && myResizeConnectionConfig &&
         myHideConnectionConfig && myGetConnectionData && mySetConnectionData && myUpdateConnection;
}

namespace {

using Clock = std::chrono::steady_clock;

struct Task {
  const char* myEntryPoint = "";
  uint32_t myTimeoutMs = 0;
  std::function<void()> myCall;
  DYX_WakeHook myWake = nullptr;
  Clock::time_point myQueuedAt;
  Clock::time_point myStartedAt;
  bool myStarted = false;
  bool myFinished = false;
  bool myDropped = false;
};

}  // namespace

// The call thread's queue and what it is doing; the thread holds it as long as it runs.
struct PluginLibrary::Calls {
  std::mutex myLock;
  std::condition_variable myWake;
  std::deque<std::shared_ptr<Task>> myQueue;
  std::shared_ptr<Task> myRunning;
  std::thread myThread;
  bool myStop = false;
  bool myPassedOver = false;
  std::string myReason;

  // Under myLock: the running call has outrun its time.
  bool RunningOverran(Clock::time_point now) const {
    return myRunning && now - myRunning->myStartedAt > std::chrono::milliseconds(myRunning->myTimeoutMs);
  }
  void PassOverLocked(const std::string& reason) {
    if (myPassedOver) return;
    myPassedOver = true;
    myReason = reason;
  }
  // The thread's loop: the queued calls one at a time until asked to stop.
  static void Run(const std::shared_ptr<Calls>& calls) {
    DYX_SetThreadName("plugin-calls");
    std::unique_lock<std::mutex> lock(calls->myLock);
    for (;;) {
      calls->myWake.wait(lock, [&] { return calls->myStop || !calls->myQueue.empty(); });
      if (calls->myQueue.empty()) return;  // asked to stop, nothing left
      std::shared_ptr<Task> task = calls->myQueue.front();
      calls->myQueue.pop_front();
      if (task->myDropped) continue;
      task->myStarted = true;
      task->myStartedAt = Clock::now();
      calls->myRunning = task;
      lock.unlock();
      task->myCall();
      lock.lock();
      task->myFinished = true;
      task->myCall = nullptr;  // what the call held goes now, not with the last waiter
      calls->myRunning = nullptr;
      calls->myWake.notify_all();
      if (task->myWake) {
        lock.unlock();
        task->myWake();
        lock.lock();
      }
    }
  }
};

PluginLibrary::PluginLibrary(std::string path, void* module, const TEM_ConnectionApi& api,
                             std::function<void(void*)> unload)
    : myPath(std::move(path)), myModule(module), myApi(api), myUnload(std::move(unload)),
      myCalls(std::make_shared<Calls>()) {}

PluginLibrary::~PluginLibrary() {
  bool unload;
  {
    std::unique_lock<std::mutex> lock(myCalls->myLock);
    myCalls->myStop = true;
    for (const std::shared_ptr<Task>& task : myCalls->myQueue) task->myDropped = true;
    myCalls->myQueue.clear();
    myCalls->myWake.notify_all();
    // A call in progress is given the rest of its time.
    if (myCalls->myRunning) {
      Clock::time_point until =
          myCalls->myRunning->myStartedAt + std::chrono::milliseconds(myCalls->myRunning->myTimeoutMs);
      if (!myCalls->myWake.wait_until(lock, until, [&] { return !myCalls->myRunning; }))
        myCalls->PassOverLocked(OverrunReason(myPath, myCalls->myRunning->myEntryPoint,
                                              myCalls->myRunning->myTimeoutMs));
    }
    unload = !myCalls->myPassedOver;
  }
  if (myCalls->myThread.joinable()) {
    if (unload)
      myCalls->myThread.join();
    else
      myCalls->myThread.detach();  // it may never come back from the plug-in
  }
  if (unload && myUnload && myModule) myUnload(myModule);
}

std::string PluginLibrary::OverrunReason(const std::string& path, const char* entryPoint, uint32_t timeoutMs) {
  return path + ": " + entryPoint + " did not return within " + std::to_string(timeoutMs) + " ms";
}

PluginCallEnd PluginLibrary::Call(const char* entryPoint, uint32_t timeoutMs, std::function<void()> call,
                                  DYX_WaitHook wait, DYX_WakeHook wake) {
  auto task = std::make_shared<Task>();
  task->myEntryPoint = entryPoint;
  task->myTimeoutMs = timeoutMs;
  task->myCall = std::move(call);
  task->myWake = wait ? wake : nullptr;
  Calls& calls = *myCalls;
  std::unique_lock<std::mutex> lock(calls.myLock);
  if (calls.myPassedOver) return PluginCallEnd::PassedOver;
  if (!calls.myThread.joinable()) {
    try {
      calls.myThread = std::thread(Calls::Run, myCalls);
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    if (!calls.myThread.joinable()) {
      // Without a thread of its own the call is made here, unbounded.
      lock.unlock();
      task->myCall();
      return PluginCallEnd::Returned;
    }
  }
  task->myQueuedAt = Clock::now();
  calls.myQueue.push_back(task);
  calls.myWake.notify_all();
  const auto limit = std::chrono::milliseconds(timeoutMs);
  auto ended = [&] {
    if (task->myFinished) return true;
    Clock::time_point now = Clock::now();
    return task->myStarted ? now - task->myStartedAt > limit : now - task->myQueuedAt > limit;
  };
  if (wait) {
    lock.unlock();
    wait([&] {
      std::lock_guard<std::mutex> guard(calls.myLock);
      return ended();
    });
    lock.lock();
  }
  while (!ended()) {
    Clock::time_point from = task->myStarted ? task->myStartedAt : task->myQueuedAt;
    calls.myWake.wait_until(lock, from + limit + std::chrono::milliseconds(1));
  }
  if (task->myFinished) return PluginCallEnd::Returned;
  if (!task->myStarted) {
    task->myDropped = true;
    // Held up by an earlier call: one that has outrun its own time passes the plug-in over.
    if (!calls.RunningOverran(Clock::now())) return PluginCallEnd::Busy;
    calls.PassOverLocked(OverrunReason(myPath, calls.myRunning->myEntryPoint, calls.myRunning->myTimeoutMs));
    return PluginCallEnd::Overran;
  }
  calls.PassOverLocked(OverrunReason(myPath, entryPoint, timeoutMs));
  return PluginCallEnd::Overran;
}

PluginCallEnd PluginLibrary::Post(const char* entryPoint, uint32_t timeoutMs, std::function<void()> call) {
  Calls& calls = *myCalls;
  std::unique_lock<std::mutex> lock(calls.myLock);
  if (calls.myPassedOver) return PluginCallEnd::PassedOver;
  if (calls.myRunning) {
    if (!calls.RunningOverran(Clock::now())) return PluginCallEnd::Busy;
    calls.PassOverLocked(OverrunReason(myPath, calls.myRunning->myEntryPoint, calls.myRunning->myTimeoutMs));
    return PluginCallEnd::Overran;
  }
  if (!calls.myQueue.empty()) return PluginCallEnd::Busy;
  if (!calls.myThread.joinable()) {
    try {
      calls.myThread = std::thread(Calls::Run, myCalls);
    } catch (const std::system_error&) {
      return PluginCallEnd::Busy;
    } catch (const std::bad_alloc&) {
      return PluginCallEnd::Busy;
    }
  }
  auto task = std::make_shared<Task>();
  task->myEntryPoint = entryPoint;
  task->myTimeoutMs = timeoutMs;
  task->myCall = std::move(call);
  task->myQueuedAt = Clock::now();
  calls.myQueue.push_back(std::move(task));
  calls.myWake.notify_all();
  return PluginCallEnd::Returned;
}

bool PluginLibrary::IsPassedOver() const {
  std::lock_guard<std::mutex> lock(myCalls->myLock);
  return myCalls->myPassedOver;
}

std::string PluginLibrary::PassedOverReason() const {
  std::lock_guard<std::mutex> lock(myCalls->myLock);
  return myCalls->myReason;
}

void PluginLibrary::PassOver(const std::string& reason) {
  std::lock_guard<std::mutex> lock(myCalls->myLock);
  myCalls->PassOverLocked(reason);
}
