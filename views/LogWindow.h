// LogWindow: the main view's info log, a one-column text list of plain lines capped at 1001
// rows, and LogQueue, where threads other than the GUI thread leave their lines (and the GUI
// thread those of the start, before the log exists) until the GUI thread's next tick moves
// them into the log in the order they were posted.
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "gui/GOW_TextList.h"

class DYX_Lock;

class LogWindow : public GOW_TextList {
 public:
  // The most rows kept: an append to a log holding more than this drops the oldest row
  // first, so the log settles at kMaxRows + 1 rows.
  static constexpr int kMaxRows = 1000;

  // A one-column log filling nothing yet (the caller places it); null with the last error.
  static LogWindow* Create(GOW_Core* parent);

  // Appends text as one row (never used as a format) and scrolls to the end.
  void AppendLine(const char16_t* text);
  // The context menu with its one entry, "clear log"; the point is in client coordinates.
  void ShowContextMenu(int x, int y);

  void OnMouse(int x, int y, int type, uint32_t state) override;
};

class LogQueue {
 public:
  // Longest line taken from another thread, in characters; longer lines are cut.
  static constexpr int kMaxLineLength = 511;

  LogQueue();
  ~LogQueue();
  LogQueue(const LogQueue&) = delete;
  LogQueue& operator=(const LogQueue&) = delete;

  // From any thread: on the thread that made the queue the line goes straight into the log;
  // elsewhere, or while there is no log yet (the start says what it found before the main
  // window exists), it is copied, cut to 511 characters, and waits for Drain. At most as
  // many lines as the log keeps wait: a line past them drops the oldest. A line that cannot
  // be stored is dropped with the last error set.
  void Post(const char16_t* text, LogWindow* log);
  // On the GUI thread at each tick: every waiting line into the log, in order, then the
  // queue is empty; without a log they wait on. The count is read without the lock only to
  // skip the lock when idle.
  void Drain(LogWindow* log);
  int Pending() const { return myCount.load(std::memory_order_acquire); }

 private:
  std::thread::id myUiThread;
  DYX_Lock* myLock = nullptr;
  std::vector<char16_t*> myLines;  // each a copy of at most 512 characters, owned
  std::atomic<int> myCount{0};
};
