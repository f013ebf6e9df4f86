// OnlineWorker: starting and joining the worker thread, and the GUI thread's waits.
#include "canopen/OnlineWorker.h"

#include <chrono>
#include <new>
#include <system_error>

#include "platform/PLT_Loop.h"

OnlineWorker::~OnlineWorker() { Join(); }

bool OnlineWorker::Start(std::function<void()> body) {
  Join();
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
  if (myThread.joinable()) myThread.join();
}

void OnlineWorker::WaitKeepingGuiAlive(const std::function<bool()>& done) {
  if (PLT_IsGuiThread()) {
    PLT_PumpUntil(done);
    return;
  }
  while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void OnlineWorker::WakeWait() { PLT_WakeWait(); }
