// OnlineWorker: starting and joining the worker thread, and the GUI thread's waits.
#include "canopen/OnlineWorker.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>

#include "core/DYX_Thread.h"
#include "platform/PLT_Loop.h"

namespace {

std::atomic<bool> theThreadsRefused{false};

}  // namespace

OnlineWorker::~OnlineWorker() { Join(); }

void OnlineWorker::RefuseThreadsForTest(bool refuse) { theThreadsRefused = refuse; }

bool OnlineWorker::Start(std::function<void()> body) {
  Join();
  myLeftBehind = false;
  if (theThreadsRefused.load()) return false;
  try {
    myThread = std::thread(std::move(body));
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void OnlineWorker::Join() {
  if (!myThread.joinable()) return;
  if (IsLeftBehind())
    LeaveBehind();
  else
    myThread.join();
}

void OnlineWorker::LeaveBehind() {
  if (!myThread.joinable()) return;
  DYX_LeaveThreadBehind(myThread.get_id());
  myThread.detach();
  myLeftBehind = true;
}

bool OnlineWorker::IsLeftBehind() const {
  return myLeftBehind || (myThread.joinable() && DYX_IsThreadLeftBehind(myThread.get_id()));
}

namespace {

// The waits of threads other than the GUI thread: WakeWait notifies them.
std::mutex theWaitMutex;
std::condition_variable theWaitWake;

// Whoever ends such a wait calls WakeWait after changing what done() looks at; a condition
// that is not announced (a stop request) is still seen within this long.
constexpr auto kUnannouncedCheck = std::chrono::milliseconds(50);

}  // namespace

void OnlineWorker::WaitKeepingGuiAlive(const std::function<bool()>& done) {
  if (PLT_IsGuiThread()) {
    PLT_PumpUntil(done);
    return;
  }
  std::unique_lock<std::mutex> lock(theWaitMutex);
  while (!done()) theWaitWake.wait_for(lock, kUnannouncedCheck);
}

void OnlineWorker::WakeWait() {
  {
    // Taking the mutex orders the wake-up after a waiter's look at done().
    std::lock_guard<std::mutex> lock(theWaitMutex);
  }
  theWaitWake.notify_all();
  PLT_WakeWait();
}
