// PluginExecutor: the plug-in's thread with its queue of calls and exchanges, the waits on
// them, and the watchdog of the call in progress.
#include "client/PluginExecutor.h"

#include <sys/prctl.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>

#include "core/DYX_Error.h"

namespace {

// An empty poll that came back sooner than this did not wait for the reply: the executor
// then pauses a little itself rather than polling again at once and taking a whole core.
constexpr auto kQuickPoll = std::chrono::microseconds(500);
constexpr auto kQuickPollPause = std::chrono::milliseconds(1);
// How often the library's end looks at a call that began while it waited for the thread.
constexpr uint32_t kShutdownRecheckMs = 200;
// Once the program is ending by a signal, how long a wait for the plug-in lasts at most, and
// how often a wait without a pump of its own looks whether the end has come.
constexpr auto kEndPatience = std::chrono::milliseconds(300);
constexpr auto kEndLook = std::chrono::milliseconds(50);
// After an exchange the executor looks this long for the next one before it sleeps: its
// waiter, woken now, usually submits it within that time. A waiter looks for its reply before
// it sleeps, for twice as long as the last exchange took, when that was quicker than
// kQuickExchange, or (a watched exchange: an operation's, whose exchanges follow each other)
// than kWatchedExchange.
constexpr auto kNextExchangeSpin = std::chrono::microseconds(50);
constexpr auto kQuickExchange = std::chrono::microseconds(20);
constexpr auto kWatchedExchange = std::chrono::microseconds(1000);
// The executor's polls wait inside the plug-in for a reply due within microseconds: the
// system's default slack of 50 us on its timed waits would add up to that to every exchange.
constexpr unsigned long kExecutorTimerSlackNs = 1000;

// A look that lets another thread run meanwhile (on a busy machine the one it waits for).
void CpuRelax() { std::this_thread::yield(); }

// Executor threads inside a call that overran its limit, in the whole process.
std::atomic<int> theCallsLeftBehind{0};

int64_t Ticks(std::chrono::steady_clock::time_point t) { return t.time_since_epoch().count(); }

}  // namespace

struct PluginExecutor::Task {
  const char* myEntryPoint = "";
  uint32_t myTimeoutMs = 0;
  std::function<void()> myCall;
  DYX_WakeHook myWake = nullptr;
  Clock::time_point myQueuedAt;
  bool myStarted = false;
  bool myFinished = false;
  bool myDropped = false;
};

PluginExecutor::PluginExecutor(std::string path, PluginEndingHook ending)
    : myPath(std::move(path)), myEnding(ending) {}

PluginExecutor::Clock::time_point PluginExecutor::GiveUpAtLocked(Clock::time_point* giveUpAt) const {
  if (myEnding && *giveUpAt == Clock::time_point::max() && myEnding()) *giveUpAt = Clock::now() + kEndPatience;
  return *giveUpAt;
}

int PluginExecutor::CallsLeftBehind() { return theCallsLeftBehind.load(); }

std::string PluginExecutor::OverrunReason(const std::string& path, const char* entryPoint, uint32_t timeoutMs) {
  return path + ": " + entryPoint + " did not return within " + std::to_string(timeoutMs) + " ms";
}

// ---- The thread ----

bool PluginExecutor::EnsureThreadLocked() {
  if (myThread.joinable()) return true;
  try {
    myThread = std::thread(Loop, shared_from_this());
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  return myThread.joinable();
}

void PluginExecutor::Loop(std::shared_ptr<PluginExecutor> self) {
  DYX_SetThreadName("plugin-calls");
  prctl(PR_SET_TIMERSLACK, kExecutorTimerSlackNs, 0, 0, 0);
  PluginExecutor& executor = *self;
  std::unique_lock<std::mutex> lock(executor.myLock);
  struct Exit {
    PluginExecutor& myExecutor;
    ~Exit() {
      myExecutor.myExited = true;
      myExecutor.myEnded.notify_all();
    }
  } exit{executor};
  for (;;) {
    // Passed over: whatever it was doing, it calls nothing more (it may come back from the
    // call that overran long after its owner has gone; it holds only this object).
    if (executor.myPassedOver) return;
    if (!executor.myTasks.empty()) {
      executor.RunTask(lock);
      continue;
    }
    if (executor.myCurrent && (executor.myCurrent->myDone || executor.myCurrent->myAbandoned)) {
      executor.myCurrent.reset();
      continue;
    }
    if (executor.myCurrent) {
      executor.StepExchange(lock);
      continue;
    }
    if (executor.TakeNextExchange()) continue;
    if (executor.myStop) return;
    if (executor.myJustCompleted) {
      executor.myJustCompleted = false;
      executor.SpinForWork(lock);
      continue;
    }
    executor.myWork.wait(lock);
  }
}

template <class F>
auto PluginExecutor::Timed(const char* entryPoint, uint32_t limitMs, F&& call) -> decltype(call()) {
  myCallEntry.store(entryPoint, std::memory_order_relaxed);
  myCallLimitMs.store(limitMs, std::memory_order_relaxed);
  myCallStart.store(Ticks(Clock::now()));
  struct Leave {
    PluginExecutor* myExecutor;
    ~Leave() {
      PluginExecutor& executor = *myExecutor;
      executor.myCallStart.store(0);
      if (executor.myShuttingDown.load() || executor.myPassedOverFlag.load()) {
        std::lock_guard<std::mutex> lock(executor.myLock);
        // Back from the call that overran: the program's end need not leave it behind now.
        if (executor.myLeftInside) {
          executor.myLeftInside = false;
          --theCallsLeftBehind;
        }
        executor.myEnded.notify_all();
      }
    }
  } leave{this};
  return call();
}

void PluginExecutor::RunTask(std::unique_lock<std::mutex>& lock) {
  std::shared_ptr<Task> task = myTasks.front();
  myTasks.pop_front();
  if (task->myDropped) return;
  task->myStarted = true;
  myRunningTask = task;
  lock.unlock();
  Timed(task->myEntryPoint, task->myTimeoutMs, [&] { task->myCall(); });
  // What the call held goes now, not with the last waiter.
  std::function<void()> done = std::move(task->myCall);
  done = nullptr;
  lock.lock();
  task->myFinished = true;
  myRunningTask.reset();
  myEnded.notify_all();
  if (task->myWake) {
    lock.unlock();
    task->myWake();
    lock.lock();
  }
}

bool PluginExecutor::TakeNextExchange() {
  auto next = myExchanges.begin();
  if (mySession) next = std::find_if(myExchanges.begin(), myExchanges.end(),
                                     [this](const auto& exchange) { return exchange->mySession == mySession; });
  if (next == myExchanges.end()) return false;
  myCurrent = *next;
  myCurrent->myTakenAt = Clock::now();
  myExchanges.erase(next);
  if (myCurrent->mySession) mySession = myCurrent->mySession;
  return true;
}

uint32_t PluginExecutor::ErrorOf(const PluginExchange& exchange, uint32_t fallback) {
  if (!exchange.myError) return fallback;
  // The plug-in keeps its last error per thread: asked here, right after the failed call.
  uint32_t code = Timed("TEM_GetConnectionError", exchange.myLimitMs, [&] { return exchange.myError(); });
  return code ? code : fallback;
}

void PluginExecutor::StepExchange(std::unique_lock<std::mutex>& lock) {
  std::shared_ptr<PluginExchange> exchange = myCurrent;
  PluginExchange& e = *exchange;
  if (!e.myOpen->load()) {
    Complete(e, ModuleResult::Of(ModuleOutcome::NotConnected));
    return;
  }
  PluginExchange::Part& part = e.myParts[e.myPart];
  if (e.mySend && !e.mySent) {
    lock.unlock();
    const uint32_t length = uint32_t(part.myRequest.size());
    if (e.myObserver && e.myPart > 0) e.myObserver(part.myRequest.data(), length);
    bool sent = Timed("TEM_SendData", e.myLimitMs, [&] { return e.mySend(e.myHandle, part.myRequest.data(), length); });
    uint32_t error = sent ? 0 : ErrorOf(e, RIV_LOC_ERR_COMM_FAILED_SEND);
    lock.lock();
    if (myPassedOver || e.myDone || e.myAbandoned) return;
    e.mySent = true;
    if (!sent)
      EndPart(e, ModuleResult::Of(ModuleOutcome::NoAnswer, error));
    else if (!e.myReceive)
      EndPart(e, ModuleResult::Answered());
    return;
  }
  const uint32_t capacity = uint32_t(part.myReply.size());
  if (!e.myReceive || capacity == 0) {
    EndPart(e, ModuleResult::Answered());
    return;
  }
  lock.unlock();
  uint32_t delivered = capacity;
  const Clock::time_point polled = Clock::now();
  bool received =
      Timed("TEM_ReceiveData", e.myLimitMs, [&] { return e.myReceive(e.myHandle, part.myReply.data(), &delivered); });
  uint32_t error = received ? 0 : ErrorOf(e, RIV_LOC_ERR_COMM_FAILED_RECV);
  const bool quick = Clock::now() - polled < kQuickPoll;
  lock.lock();
  // Closed or left meanwhile: there is no reply to give, whatever the poll said.
  if (myPassedOver || e.myDone || e.myAbandoned) return;
  if (!received) {
    EndPart(e, ModuleResult::Of(ModuleOutcome::NoAnswer, error));
  } else if (delivered > capacity) {
    // More than the room offered is no reply the host can take.
    EndPart(e, ModuleResult::Of(ModuleOutcome::NoAnswer, RIV_LOC_ERR_COMM_FAILED_RECV));
  } else if (delivered > 0) {
    part.myCount = delivered;
    EndPart(e, ModuleResult::Answered());
  } else if (quick && myTasks.empty()) {
    // Woken early by a call queued or a close meanwhile.
    myWork.wait_for(lock, kQuickPollPause);
  }
}

void PluginExecutor::EndPart(PluginExchange& exchange, const ModuleResult& result) {
  exchange.myParts[exchange.myPart].myResult = result;
  // The next part goes out, unless this one got no answer: every further one would wait as
  // long or fail the same way.
  if (result.Ok() && exchange.myPart + 1 < exchange.myParts.size()) {
    ++exchange.myPart;
    exchange.mySent = false;
    return;
  }
  Complete(exchange, result);
}

void PluginExecutor::Complete(PluginExchange& exchange, const ModuleResult& result) {
  exchange.myResult = result;
  exchange.myDone = true;
  exchange.myDoneFlag.store(true, std::memory_order_release);
  if (&exchange == myCurrent.get()) {
    myLastExchangeNs.store(std::max<int64_t>(1, (Clock::now() - exchange.myTakenAt).count()), std::memory_order_relaxed);
    // The waiter of a quick or watched exchange submits the next one at once.
    myJustCompleted = exchange.myWatched || ReplySpin(false).count() > 0;
  }
  myEnded.notify_all();
}

std::chrono::nanoseconds PluginExecutor::ReplySpin(bool watched) const {
  const std::chrono::nanoseconds last(myLastExchangeNs.load(std::memory_order_relaxed));
  if (last.count() <= 0 || last >= (watched ? kWatchedExchange : kQuickExchange)) return std::chrono::nanoseconds(0);
  return 2 * last;
}

void PluginExecutor::SpinForWork(std::unique_lock<std::mutex>& lock) {
  const uint64_t seen = mySubmissions.load(std::memory_order_acquire);
  lock.unlock();
  const Clock::time_point until = Clock::now() + kNextExchangeSpin;
  while (mySubmissions.load(std::memory_order_acquire) == seen && Clock::now() < until) CpuRelax();
  lock.lock();
}

// ---- The watchdog ----

PluginExecutor::Clock::time_point PluginExecutor::WatchLocked(uint32_t waiterLimitMs) {
  const Clock::time_point now = Clock::now();
  for (;;) {
    int64_t start = myCallStart.load();
    // No call inside the plug-in: one that begins soon is looked at within a quarter of the
    // waiter's limit (the executor does not wake the waiters for every call it makes).
    if (start == 0) return now + std::chrono::milliseconds(std::max<uint32_t>(waiterLimitMs / 4, 1));
    const char* entryPoint = myCallEntry.load(std::memory_order_relaxed);
    uint32_t limitMs = myCallLimitMs.load(std::memory_order_relaxed);
    if (myCallStart.load() != start) continue;  // another call began meanwhile: look again
    const Clock::time_point deadline = Clock::time_point(Clock::duration(start)) + std::chrono::milliseconds(limitMs);
    if (now <= deadline || myPassedOver) return deadline + std::chrono::milliseconds(1);
    PassOverLocked(OverrunReason(myPath, entryPoint, limitMs));
    LeaveInsideLocked(start);
    return now;
  }
}

void PluginExecutor::LeaveInsideLocked(int64_t start) {
  if (myLeftInside || start == 0) return;
  // The thread is inside that call, unless it came back just now: it then finds the flag set
  // once it has cleared the start, and counts itself out again.
  myLeftInside = true;
  ++theCallsLeftBehind;
  if (myCallStart.load() != start) {
    myLeftInside = false;
    --theCallsLeftBehind;
  }
}

bool PluginExecutor::Watch() {
  if (myPassedOverFlag.load()) return true;
  int64_t start = myCallStart.load();
  if (start == 0) return false;
  // Past the longest limit a call may have only: the lock is taken once there may be cause.
  if (Clock::now() - Clock::time_point(Clock::duration(start)) <= std::chrono::milliseconds(myCallLimitMs.load()))
    return false;
  std::lock_guard<std::mutex> lock(myLock);
  WatchLocked(0);
  return myPassedOver;
}

void PluginExecutor::PassOverLocked(const std::string& reason) {
  if (myPassedOver) return;
  myPassedOver = true;
  myReason = reason;
  myPassedOverFlag.store(true);
  // Every exchange ends as "not connected"; no call waiting in the queue is made.
  EndExchangesLocked(nullptr);
  DropTasksLocked();
  myEnded.notify_all();
  myWork.notify_all();
}

std::string PluginExecutor::PassedOverReason() const {
  std::lock_guard<std::mutex> lock(myLock);
  return myReason;
}

void PluginExecutor::PassOver(const std::string& reason) {
  std::lock_guard<std::mutex> lock(myLock);
  PassOverLocked(reason);
}

// ---- Calls ----

PluginCallEnd PluginExecutor::Call(const char* entryPoint, uint32_t timeoutMs, std::function<void()> call,
                                   DYX_WaitHook wait, DYX_WakeHook wake) {
  auto task = std::make_shared<Task>();
  task->myEntryPoint = entryPoint;
  task->myTimeoutMs = timeoutMs;
  task->myCall = std::move(call);
  task->myWake = wait ? wake : nullptr;
  std::unique_lock<std::mutex> lock(myLock);
  if (myPassedOver) return PluginCallEnd::PassedOver;
  if (!EnsureThreadLocked()) {
    // Without a thread of its own the call is made here, unbounded.
    lock.unlock();
    task->myCall();
    return PluginCallEnd::Returned;
  }
  task->myQueuedAt = Clock::now();
  myTasks.push_back(task);
  myWork.notify_all();
  const auto limit = std::chrono::milliseconds(timeoutMs);
  Clock::time_point giveUpAt = Clock::time_point::max();
  // The call ended, the plug-in was passed over (by this call or the one it waits behind),
  // the call has not begun within its own time, or the program is ending and the caller
  // has waited a moment more.
  auto ended = [&] {
    return task->myFinished || myPassedOver || (!task->myStarted && Clock::now() - task->myQueuedAt > limit) ||
           Clock::now() >= GiveUpAtLocked(&giveUpAt);
  };
  if (wait) {
    lock.unlock();
    wait([&] {
      std::lock_guard<std::mutex> guard(myLock);
      WatchLocked(timeoutMs);
      return ended();
    });
    lock.lock();
  }
  for (;;) {
    Clock::time_point next = WatchLocked(timeoutMs);
    if (ended()) break;
    if (!task->myStarted) next = std::min(next, task->myQueuedAt + limit + std::chrono::milliseconds(1));
    if (myEnding) next = std::min(next, std::min(giveUpAt, Clock::now() + kEndLook));
    myEnded.wait_until(lock, next);
  }
  if (task->myFinished) return PluginCallEnd::Returned;
  task->myDropped = true;
  if (myPassedOver) return PluginCallEnd::Overran;
  if (Clock::now() >= giveUpAt) return PluginCallEnd::GaveUp;
  return PluginCallEnd::Busy;
}

PluginCallEnd PluginExecutor::Post(const char* entryPoint, uint32_t timeoutMs, std::function<void()> call) {
  std::unique_lock<std::mutex> lock(myLock);
  const bool before = myPassedOver;
  WatchLocked(timeoutMs);
  if (myPassedOver) return before ? PluginCallEnd::PassedOver : PluginCallEnd::Overran;
  if (myRunningTask || !myTasks.empty()) return PluginCallEnd::Busy;
  if (!EnsureThreadLocked()) return PluginCallEnd::Busy;
  auto task = std::make_shared<Task>();
  task->myEntryPoint = entryPoint;
  task->myTimeoutMs = timeoutMs;
  task->myCall = std::move(call);
  task->myQueuedAt = Clock::now();
  myTasks.push_back(std::move(task));
  myWork.notify_all();
  return PluginCallEnd::Returned;
}

// ---- Exchanges ----

ModuleResult PluginExecutor::Run(const std::shared_ptr<PluginExchange>& exchange, const std::stop_token& stop) {
  {
    std::lock_guard<std::mutex> lock(myLock);
    if (myPassedOver || !exchange->myOpen->load()) return ModuleResult::Of(ModuleOutcome::NotConnected);
    if (!EnsureThreadLocked()) return ModuleResult::Of(ModuleOutcome::NoAnswer, RIV_LOC_ERR_OUT_OF_MEMORY);
    myExchanges.push_back(exchange);
    mySubmissions.fetch_add(1, std::memory_order_release);
    myWork.notify_all();
  }
  if (const std::chrono::nanoseconds spin = ReplySpin(exchange->myWatched); spin.count() > 0) {
    // Its reply is likely there in a moment: looked for before the thread sleeps.
    const Clock::time_point until = Clock::now() + spin;
    while (!exchange->myDoneFlag.load(std::memory_order_acquire) && !stop.stop_requested() && Clock::now() < until)
      CpuRelax();
  }
  // Made before the lock is taken: a stop asked for already runs the callback at once.
  std::stop_callback wakeOnStop(stop, [this] {
    { std::lock_guard<std::mutex> lock(myLock); }
    myEnded.notify_all();
  });
  std::unique_lock<std::mutex> lock(myLock);
  for (;;) {
    if (exchange->myDone) return exchange->myResult;
    if (stop.stop_requested()) {
      AbandonLocked(exchange);
      return ModuleResult::Of(ModuleOutcome::Cancelled);
    }
    Clock::time_point next = WatchLocked(exchange->myLimitMs);
    if (!exchange->myDone) myEnded.wait_until(lock, next);
  }
}

void PluginExecutor::AbandonLocked(const std::shared_ptr<PluginExchange>& exchange) {
  exchange->myAbandoned = true;
  auto queued = std::find(myExchanges.begin(), myExchanges.end(), exchange);
  if (queued != myExchanges.end()) myExchanges.erase(queued);
  // The executor stops polling it at its next look; a pause between polls ends now.
  myWork.notify_all();
}

void PluginExecutor::Close(const std::shared_ptr<std::atomic<bool>>& open) {
  std::lock_guard<std::mutex> lock(myLock);
  open->store(false);
  EndExchangesLocked(&open);
  myWork.notify_all();
}

void PluginExecutor::EndExchangesLocked(const std::shared_ptr<std::atomic<bool>>* open) {
  auto ofIt = [open](const std::shared_ptr<PluginExchange>& exchange) { return !open || exchange->myOpen == *open; };
  for (const std::shared_ptr<PluginExchange>& exchange : myExchanges)
    if (ofIt(exchange)) Complete(*exchange, ModuleResult::Of(ModuleOutcome::NotConnected));
  myExchanges.erase(std::remove_if(myExchanges.begin(), myExchanges.end(), ofIt), myExchanges.end());
  if (myCurrent && ofIt(myCurrent) && !myCurrent->myDone) {
    Complete(*myCurrent, ModuleResult::Of(ModuleOutcome::NotConnected));
    myCurrent->myAbandoned = true;  // its call finishes unseen
  }
}

void PluginExecutor::DropTasksLocked() {
  for (const std::shared_ptr<Task>& task : myTasks) task->myDropped = true;
  myTasks.clear();
}

void PluginExecutor::EndSession(const void* session) {
  std::lock_guard<std::mutex> lock(myLock);
  if (mySession != session) return;
  mySession = nullptr;
  myWork.notify_all();
}

// ---- The end ----

bool PluginExecutor::Shutdown() {
  std::unique_lock<std::mutex> lock(myLock);
  myStop = true;
  myShuttingDown.store(true);
  DropTasksLocked();
  EndExchangesLocked(nullptr);
  myWork.notify_all();
  // A call in progress is given the rest of its time (a moment, when the program is ending
  // by a signal); the thread then ends.
  Clock::time_point giveUpAt = Clock::time_point::max();
  bool leftForTheEnd = false;
  while (myThread.joinable() && !myExited) {
    Clock::time_point next = WatchLocked(kShutdownRecheckMs);
    if (myPassedOver) break;
    if (myEnding) {
      if (Clock::now() >= GiveUpAtLocked(&giveUpAt)) {
        leftForTheEnd = true;
        break;
      }
      next = std::min(next, std::min(giveUpAt, Clock::now() + kEndLook));
    }
    myEnded.wait_until(lock, next);
  }
  // Left inside the call it is in: the program's end does not wait for it.
  if (leftForTheEnd) LeaveInsideLocked(myCallStart.load());
  const bool unload = !myPassedOver && !leftForTheEnd;
  lock.unlock();
  if (myThread.joinable()) {
    if (unload)
      myThread.join();
    else
      myThread.detach();  // it may never come back from the plug-in
  }
  return unload;
}
