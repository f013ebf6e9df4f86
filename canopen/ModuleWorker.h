// ModuleWorker: the one kind of thread that does work with the manager module: an online
// operation, an NMT command, the status passes, the scan, a view's job. Its body is given a
// stop token, and every wait in it ends at once when a stop is asked for: an exchange (the
// plug-in's executor makes the calls, the body only waits for them), a boot wait, the pause
// between two polls, the wait for a status pass to end. So a worker is always joined
// promptly after a stop, and nobody waits for one with a limit or leaves one behind.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

class ModuleWorker {
 public:
  using Body = std::function<void(std::stop_token stop)>;

  ModuleWorker() = default;
  // Stops the body and joins it.
  ~ModuleWorker();
  ModuleWorker(const ModuleWorker&) = delete;
  ModuleWorker& operator=(const ModuleWorker&) = delete;

  // Runs body on a new thread named name (the thread of an earlier start is joined first:
  // its owner has seen it end, or stopped it). False when no thread could be made: body did
  // not run.
  bool Start(const char* name, Body body);
  void RequestStop();
  // Waits for the body of the last start to return; prompt once it was asked to stop.
  void Join();
  void Stop() {
    RequestStop();
    Join();
  }
  // Started, and its body has not returned yet.
  bool IsRunning() const { return myRunning && myRunning->load(); }
  // A stop was asked for the last start.
  bool StopRequested() const { return myThread.joinable() && myThread.get_stop_token().stop_requested(); }
  // Test hook: while set, no thread can be made (as when the system has none left).
  static void RefuseThreadsForTest(bool refuse);

  // The waits of one worker on another (an operation's fence for a status pass, the scan's
  // begin): until done() holds or stop is asked for; done(). Whoever changes what done()
  // looks at calls WakeWaits.
  static bool WaitUntil(const std::stop_token& stop, const std::function<bool()>& done);
  static void WakeWaits();
  // Sleeps for the time given, less when stop is asked for; false when it was.
  static bool Sleep(const std::stop_token& stop, std::chrono::milliseconds time);

 private:
  std::jthread myThread;
  std::shared_ptr<std::atomic<bool>> myRunning;  // shared with the thread
};
