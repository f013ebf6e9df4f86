// ModuleWorker: starting, stopping and joining the thread, and the waits of its body.
#include "canopen/ModuleWorker.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <utility>

#include "core/DYX_Thread.h"

namespace {

std::atomic<bool> theThreadsRefused{false};

// The waits of one worker on another: WakeWaits notifies them, a stop ends them.
std::mutex theWaitLock;
std::condition_variable_any theWaitWake;
constexpr auto kUnannouncedCheck = std::chrono::milliseconds(50);

}  // namespace

ModuleWorker::~ModuleWorker() { Stop(); }

void ModuleWorker::RefuseThreadsForTest(bool refuse) { theThreadsRefused = refuse; }

bool ModuleWorker::Start(const char* name, Body body) {
  Join();
  if (theThreadsRefused.load()) return false;
  try {
    auto running = std::make_shared<std::atomic<bool>>(true);
    myThread = std::jthread([running, body = std::move(body), threadName = std::string(name ? name : "")](
                                std::stop_token stop) {
      DYX_SetThreadName(threadName.c_str());
      body(std::move(stop));
      running->store(false);
      // A worker waiting for this one's end looks again.
      WakeWaits();
    });
    myRunning = std::move(running);
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void ModuleWorker::RequestStop() {
  if (myThread.joinable()) myThread.request_stop();
}

void ModuleWorker::Join() {
  if (myThread.joinable()) myThread.join();
}

bool ModuleWorker::WaitUntil(const std::stop_token& stop, const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(theWaitLock);
  // A change nobody announced is still seen within this long.
  while (!theWaitWake.wait_for(lock, stop, kUnannouncedCheck, done) && !stop.stop_requested()) {
  }
  return done();
}

void ModuleWorker::WakeWaits() {
  {
    // Taking the lock orders the wake-up after a waiter's look at done().
    std::lock_guard<std::mutex> lock(theWaitLock);
  }
  theWaitWake.notify_all();
}

bool ModuleWorker::Sleep(const std::stop_token& stop, std::chrono::milliseconds time) {
  std::mutex lock;
  std::unique_lock<std::mutex> held(lock);
  std::condition_variable_any wake;
  wake.wait_for(held, stop, time, [] { return false; });
  return !stop.stop_requested();
}
