// DYX_Lock: the re-entrant mutual-exclusion lock shared by the GUI thread and the workers,
// and DYX_ReentryGuard, which refuses a nested call of an operation (a message pumped
// during a modal wait must not re-enter the tick).
#pragma once

#include <atomic>

struct DYX_LockSection;

// A heap cell holding a heap lock; users hold a pointer to the cell. The same thread may
// enter it again (every Enter needs its Leave).
class DYX_Lock {
 public:
  // A new lock, or null: out of memory reports RIV_LOC_ERR_OUT_OF_MEMORY, a failed
  // initialisation RIV_LOC_ERR_INTERNAL.
  static DYX_Lock* Create();
  // Releases the lock and frees both heap blocks; null does nothing.
  static void Destroy(DYX_Lock* lock);

  // Allocates and initialises the lock of this cell (Create calls it).
  bool Init();
  void Enter();
  void Leave();
  // Enters when free (or already held by this thread) and returns true; else false at once,
  // so callers skip their work when busy.
  bool TryEnter();

 private:
  DYX_LockSection* mySection = nullptr;
};

// Enter in the constructor, Leave in the destructor.
class DYX_LockScope {
 public:
  explicit DYX_LockScope(DYX_Lock* lock) : myLock(lock) { myLock->Enter(); }
  ~DYX_LockScope() { myLock->Leave(); }
  DYX_LockScope(const DYX_LockScope&) = delete;
  DYX_LockScope& operator=(const DYX_LockScope&) = delete;

 private:
  DYX_Lock* myLock;
};

// A scope around an operation that must not nest. Each guarded operation owns a static busy
// flag; the scope sets it when clear, else reports the re-entry and the caller returns at once:
//   static std::atomic<bool> busy{false};
//   DYX_ReentryGuard guard(&busy);
//   if (!guard.Entered()) return false;
class DYX_ReentryGuard {
 public:
  // quiet: a re-entry is recorded without a log line.
  explicit DYX_ReentryGuard(std::atomic<bool>* busyFlag, bool quiet = false);
  ~DYX_ReentryGuard();
  DYX_ReentryGuard(const DYX_ReentryGuard&) = delete;
  DYX_ReentryGuard& operator=(const DYX_ReentryGuard&) = delete;

  // True when this scope set the busy flag and the operation may run.
  bool Entered() const { return myFlag != nullptr; }

  // The busy flag this scope set, null when it did not set it.
  std::atomic<bool>* myFlag = nullptr;
  // A detected re-entry is recorded without a log line.
  bool myQuiet = false;
};

// Records RIV_LOC_ERR_ILLEGAL_REENTRY, logged unless the guard is quiet (nothing at all
// while a quiet scope is active). Returns false.
bool DYX_ReportIllegalReentry(const DYX_ReentryGuard& guard);
