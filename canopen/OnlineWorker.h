// OnlineWorker: the thread that runs one online operation (download or upload) while the GUI
// thread keeps ticking, and the waits of the GUI thread that keep its windows alive.
#pragma once

#include <functional>
#include <thread>

class OnlineWorker {
 public:
  OnlineWorker() = default;
  // Waits for a thread still running: its owner makes the body end first (cancel).
  ~OnlineWorker();
  OnlineWorker(const OnlineWorker&) = delete;
  OnlineWorker& operator=(const OnlineWorker&) = delete;

  // Runs body on a new thread (the thread of an earlier start must have ended: it is joined
  // here). False when no thread could be made: body did not run.
  bool Start(std::function<void()> body);
  // Test hook: while set, no thread can be made (as when the system has none left).
  static void RefuseThreadsForTest(bool refuse);
  // Waits for the thread of the last start to end; nothing when there is none, or when it
  // was left behind (it is let go then).
  void Join();
  // The thread of the last start is left behind (inside a plug-in that does not return, or
  // waiting for one that is): never waited for again.
  void LeaveBehind();
  bool IsLeftBehind() const;

  // Waits on the calling thread until done() is true. The GUI thread dispatches its window
  // messages meanwhile (so it paints and the worker may post to it); other threads block on
  // a condition variable, looking again at every WakeWait (and every 50 ms).
  static void WaitKeepingGuiAlive(const std::function<bool()>& done);
  // Ends the waits in progress early, so they look at done() at once; any thread, after
  // changing what they wait for.
  static void WakeWait();

 private:
  std::thread myThread;
  bool myLeftBehind = false;  // the thread of the last start was let go, left behind
};
