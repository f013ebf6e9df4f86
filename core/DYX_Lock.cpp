// DYX_Lock over a recursive POSIX mutex, and the re-entry guard's report.
#include "core/DYX_Lock.h"

#include <pthread.h>

#include <new>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"

// Builds each lock from two DYX_Alloc blocks, the DYX_Lock cell and a section with the mutex,
// which keeps pthread types out of the header. Create must succeed before Enter, TryEnter or
// Leave, which use mySection unchecked. The re-entry guard is separate: it claims the caller's
// atomic flag and never waits.
struct DYX_LockSection {
  pthread_mutex_t mutex;
};

DYX_Lock* DYX_Lock::Create() {
  void* cell = DYX_Alloc(sizeof(DYX_Lock));
  if (!cell) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  DYX_Lock* lock = new (cell) DYX_Lock();
  // A failed Init has freed its own block and left mySection null, so just the cell remains to
  // release.
  if (!lock->Init()) {
    lock->~DYX_Lock();
    DYX_Free(cell);
    return nullptr;
  }
  return lock;
}

void DYX_Lock::Destroy(DYX_Lock* lock) {
  if (!lock) return;
  if (lock->mySection) {
    // The mutex goes before its memory; no thread may still hold it or wait for it.
    pthread_mutex_destroy(&lock->mySection->mutex);
    DYX_Free(lock->mySection);
  }
  lock->~DYX_Lock();
  DYX_Free(lock);
}

bool DYX_Lock::Init() {
  void* block = DYX_Alloc(sizeof(DYX_LockSection));
  if (!block) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  auto* section = new (block) DYX_LockSection();
  pthread_mutexattr_t attr;
  bool ok = pthread_mutexattr_init(&attr) == 0;
  if (ok) {
    // Re-entrant: a thread that holds the lock may enter it again.
    ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
         pthread_mutex_init(&section->mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
  }
  if (!ok) {
    DYX_Free(block);
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  mySection = section;
  return true;
}

void DYX_Lock::Enter() { pthread_mutex_lock(&mySection->mutex); }

void DYX_Lock::Leave() { pthread_mutex_unlock(&mySection->mutex); }

bool DYX_Lock::TryEnter() { return pthread_mutex_trylock(&mySection->mutex) == 0; }

DYX_ReentryGuard::DYX_ReentryGuard(std::atomic<bool>* busyFlag, bool quiet) : myQuiet(quiet) {
  // The exchange tests and sets in one step, so of two simultaneous callers just one sees false.
  if (!busyFlag->exchange(true)) {
    myFlag = busyFlag;
    return;
  }
  DYX_ReportIllegalReentry(*this);
}

DYX_ReentryGuard::~DYX_ReentryGuard() {
  // A refused scope has a null myFlag and leaves the outer scope's flag set.
  if (myFlag) myFlag->store(false);
}

bool DYX_ReportIllegalReentry(const DYX_ReentryGuard& guard) {
  // Both forms record nothing while a quiet scope is active.
  if (guard.myQuiet)
    DYX_RecordError(RIV_LOC_ERR_ILLEGAL_REENTRY);
  else
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL_REENTRY);
  return false;
}
