// PluginExecutor: the one thread that calls into a loaded plug-in, and the call limit that
// watches it. Every call into the plug-in runs here, one at a time: the life-cycle and
// settings calls the host waits for or posts, and the module exchanges that workers submit
// (a send, then polls until the reply is there), one exchange at a time and in the order
// submitted; a life-cycle call goes between two polls of an exchange that waits for its
// reply. Each call is bounded by its limit: one that runs past it passes the plug-in over for
// the rest of the run with its reason ("Connections/x.so: TEM_ReceiveData did not return
// within 5000 ms"); every exchange queued or in progress then ends as "not connected",
// nothing more is called in the plug-in, and this thread, left inside it, keeps only what it
// shares with this object. A waiter that stops waiting (its stop token) leaves at once and
// passes nothing over. Once the program is ending by a signal, no wait for the plug-in lasts
// more than a moment: a call that has not come back by then is left to run on unseen.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Thread.h"
#include "client/ModuleResult.h"
#include "plugins/tem_connection.h"

// How a call into the plug-in ended.
enum class PluginCallEnd : uint8_t {
  Returned,    // it returned within its time (Post: it was queued)
  Overran,     // it, or the call it waited behind, did not: the plug-in is passed over now
  PassedOver,  // the plug-in was passed over before: nothing was called
  Busy,        // an earlier call still ran within its time: this one was not called
  GaveUp,      // the program is ending: the caller waits no longer (a call begun runs on)
};

// Whether the program is ending by a signal (asked by a waiting thread, any thread).
using PluginEndingHook = bool (*)();

// One module exchange as the executor runs it: one request and its reply, or several one
// after the other with no other exchange between them, each sent once the one before has
// its reply. It owns the requests' bytes and the replies' room, so that a waiter that leaves
// early leaves the executor nothing of its own to write into; the executor writes only here.
struct PluginExchange {
  struct Part {
    std::vector<uint8_t> myRequest;
    std::vector<uint8_t> myReply;           // its size is the room offered
    // Under the executor's lock.
    uint32_t myCount = 0;                   // the reply's size
    ModuleResult myResult = ModuleResult::Of(ModuleOutcome::NotConnected);  // not sent yet
  };

  TEM_SendDataFn mySend = nullptr;          // null: no request is sent (a receive alone)
  TEM_ReceiveDataFn myReceive = nullptr;    // null: no reply is polled for (a send alone)
  TEM_GetConnectionErrorFn myError = nullptr;
  uint32_t myHandle = 0;
  uint32_t myLimitMs = 0;                   // each call's limit
  // The connection's open flag: false ends the exchange as "not connected" (shared with it).
  std::shared_ptr<std::atomic<bool>> myOpen;
  const void* mySession = nullptr;          // see PluginExecutor::EndSession
  bool myWatched = false;                   // its waiter looks for the reply before it sleeps
  // A test's observer of the requests: it sees the first on the submitting thread, and each
  // later one here right before it is sent.
  void (*myObserver)(const uint8_t* data, uint32_t length) = nullptr;
  // The requests in order; the run ends at the first that gets no answer (its send or its
  // receive failed), and those after it are not sent.
  std::vector<Part> myParts;
  // Under the executor's lock.
  size_t myPart = 0;                        // the part in progress
  ModuleResult myResult;                    // Answered, or how the run ended
  bool mySent = false;                      // the part in progress was sent
  bool myDone = false;                      // myResult is final; the waiter is told
  bool myAbandoned = false;                 // nobody waits: the executor drops it
  std::atomic<bool> myDoneFlag{false};      // myDone, for a waiter that looks without the lock
  std::chrono::steady_clock::time_point myTakenAt;  // when the executor began it
};

class PluginExecutor : public std::enable_shared_from_this<PluginExecutor> {
 public:
  // path names the plug-in in a pass-over's reason; ending says when the program is ending
  // by a signal (null: never). The thread starts with the first call.
  explicit PluginExecutor(std::string path, PluginEndingHook ending = nullptr);
  PluginExecutor(const PluginExecutor&) = delete;
  PluginExecutor& operator=(const PluginExecutor&) = delete;

  // Runs call on the executor (after the calls queued before it) and waits for it: Returned,
  // or Overran once it has run timeoutMs without returning, or the call it waits behind has
  // run past its own limit. A call that has not even begun after timeoutMs is dropped: Busy
  // (the call that holds it up is within its limit). The caller waits through wait (its
  // windows kept alive; null: it blocks), which wake ends early. Without a thread of its own
  // (none can be made) the call runs on the caller, unbounded. Once the program is ending,
  // the wait lasts a moment more at most: GaveUp then (a call not begun is dropped, one in
  // progress runs on within its limit; nothing is passed over).
  PluginCallEnd Call(const char* entryPoint, uint32_t timeoutMs, std::function<void()> call,
                     DYX_WaitHook wait = nullptr, DYX_WakeHook wake = nullptr);
  // Queues call without waiting for it: Returned when queued, Busy while an earlier call
  // (not an exchange) is queued or runs within its limit, Overran when that one has run past
  // it.
  PluginCallEnd Post(const char* entryPoint, uint32_t timeoutMs, std::function<void()> call);
  // Runs the exchange and waits for its end: its result, NotConnected once its connection
  // closes (also while it waits) or the plug-in is passed over, Cancelled at once when stop
  // is asked for (the exchange is then abandoned: at most the call in progress completes).
  ModuleResult Run(const std::shared_ptr<PluginExchange>& exchange, const std::stop_token& stop);
  // Closes a connection: open becomes false, and every exchange of it ends at once as "not
  // connected", the one in progress too (its call finishes unseen).
  void Close(const std::shared_ptr<std::atomic<bool>>& open);
  // Exchanges with a session run back to back: once one of them has begun, the executor
  // takes only the session's exchanges until the session ends here.
  void EndSession(const void* session);

  // The watchdog: a call that has run past its limit passes the plug-in over now. Whether it
  // is passed over (now or before). Any thread; no lock while no call has overrun.
  bool Watch();
  bool IsPassedOver() const { return myPassedOverFlag.load(); }
  std::string PassedOverReason() const;
  // Passes the plug-in over for the reason given (nothing more is called in it).
  void PassOver(const std::string& reason);
  // The library's end: queued work is dropped, a call in progress is given the rest of its
  // time (a moment only when the program is ending by a signal: then the call is left
  // inside, counted in CallsLeftBehind); then the thread is joined, or let go when the
  // plug-in is passed over or the call left inside (it may never come back). True when the
  // library may be unloaded.
  bool Shutdown();

  // Process-wide: how many executor threads are inside a call that overran its limit. The
  // program's end does not wait for them (nor run what could wait for them).
  static int CallsLeftBehind();
  // The reason text of an entry point that did not return within timeoutMs.
  static std::string OverrunReason(const std::string& path, const char* entryPoint, uint32_t timeoutMs);

 private:
  using Clock = std::chrono::steady_clock;
  struct Task;

  // The thread's loop: the calls queued, and the exchanges one call at a time.
  static void Loop(std::shared_ptr<PluginExecutor> self);
  // Under myLock: starts the thread when there is none; false when none can be made.
  bool EnsureThreadLocked();
  void RunTask(std::unique_lock<std::mutex>& lock);
  // One call of the current exchange.
  void StepExchange(std::unique_lock<std::mutex>& lock);
  // The next exchange to run (the active session's only); false when none may run now.
  bool TakeNextExchange();
  // Runs call inside the plug-in as the call watched now.
  template <class F>
  auto Timed(const char* entryPoint, uint32_t limitMs, F&& call) -> decltype(call());
  // The plug-in's error for the failed call, else fallback.
  uint32_t ErrorOf(const PluginExchange& exchange, uint32_t fallback);
  // Under myLock: the watchdog; the time of its next look for a waiter whose own limit is
  // waiterLimitMs.
  Clock::time_point WatchLocked(uint32_t waiterLimitMs);
  void PassOverLocked(const std::string& reason);
  // Under myLock: the thread, inside the call that began at start (0: none), is left there:
  // counted in CallsLeftBehind until it comes back (Timed counts it out again).
  void LeaveInsideLocked(int64_t start);
  // Under myLock: every exchange of the connection whose open flag is *open (null: of every
  // connection) ends as "not connected", queued or in progress (the call in progress
  // finishes unseen); no queued call is made (DropTasksLocked).
  void EndExchangesLocked(const std::shared_ptr<std::atomic<bool>>* open);
  void DropTasksLocked();
  // The part in progress has ended with result: the next part follows, or the exchange is
  // complete.
  void EndPart(PluginExchange& exchange, const ModuleResult& result);
  void Complete(PluginExchange& exchange, const ModuleResult& result);
  // After a quick or a watched exchange (an operation's) the next one usually follows at
  // once, as soon as its waiter has the reply: the executor looks for it a few tens of
  // microseconds before it sleeps. A waiter looks for its reply before it sleeps when the
  // last exchange was quick (a run of them then costs no thread wake-ups), or not much
  // slower and the exchange is watched; ReplySpin says how long (0: not at all). Background
  // work over a real link (the status passes) spins nowhere, nor does anything while idle.
  void SpinForWork(std::unique_lock<std::mutex>& lock);
  std::chrono::nanoseconds ReplySpin(bool watched) const;
  // Under myLock: the waiter of exchange leaves; the executor drops it.
  void AbandonLocked(const std::shared_ptr<PluginExchange>& exchange);

  // Under myLock: when a wait that began while the program ends gives up (its first look at
  // the end sets it; max: not ending).
  Clock::time_point GiveUpAtLocked(Clock::time_point* giveUpAt) const;

  std::string myPath;
  PluginEndingHook myEnding = nullptr;
  mutable std::mutex myLock;
  std::condition_variable myWork;    // the thread waits for work
  std::condition_variable myEnded;   // the waiters wait for their call or exchange
  std::deque<std::shared_ptr<Task>> myTasks;
  std::deque<std::shared_ptr<PluginExchange>> myExchanges;
  std::shared_ptr<PluginExchange> myCurrent;  // the exchange in progress
  const void* mySession = nullptr;            // the session whose exchanges alone run now
  std::shared_ptr<Task> myRunningTask;
  std::thread myThread;
  bool myStop = false;
  bool myExited = false;                      // the thread has left its loop
  bool myPassedOver = false;
  bool myLeftInside = false;                  // the thread is inside the call that overran
  std::string myReason;
  std::atomic<bool> myPassedOverFlag{false};
  std::atomic<bool> myShuttingDown{false};
  std::atomic<uint64_t> mySubmissions{0};     // exchanges queued so far
  std::atomic<int64_t> myLastExchangeNs{0};   // how long the last exchange took (0: none yet)
  bool myJustCompleted = false;               // under myLock: a quick or watched exchange just ended
  // The call inside the plug-in now, read by the watchdog without the lock: its start (0:
  // none), entry point and limit. The start is written last and cleared after the call; a
  // reader takes the start again after the other two and retries when it changed.
  std::atomic<int64_t> myCallStart{0};
  std::atomic<const char*> myCallEntry{nullptr};
  std::atomic<uint32_t> myCallLimitMs{0};

};
