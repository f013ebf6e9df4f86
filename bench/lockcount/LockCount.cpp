// The lock counter: loaded with LD_PRELOAD into a benchmark, it counts every lock a thread
// of the process takes on a mutex or a reader/writer lock (the tries that succeed too), and
// zek_lock_count() tells how many so far. The benchmarks that report locks per exchange
// look the function up and report nothing without it.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<uint64_t> theLocks{0};

// The next definition of name (the C library's): looked up on the first call, without a
// function-local static whose guard might lock.
template <class Function>
Function Next(std::atomic<Function>& cached, const char* name) {
  Function next = cached.load(std::memory_order_acquire);
  if (next) return next;
  next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
  cached.store(next, std::memory_order_release);
  return next;
}

using MutexFn = int (*)(pthread_mutex_t*);
using RwFn = int (*)(pthread_rwlock_t*);
std::atomic<MutexFn> theMutexLock{nullptr};
std::atomic<MutexFn> theMutexTryLock{nullptr};
std::atomic<RwFn> theReadLock{nullptr};
std::atomic<RwFn> theWriteLock{nullptr};
std::atomic<RwFn> theTryReadLock{nullptr};
std::atomic<RwFn> theTryWriteLock{nullptr};

int Counted(int result) {
  if (result == 0) theLocks.fetch_add(1, std::memory_order_relaxed);
  return result;
}

}  // namespace

extern "C" {

uint64_t zek_lock_count() { return theLocks.load(std::memory_order_relaxed); }

int pthread_mutex_lock(pthread_mutex_t* mutex) { return Counted(Next(theMutexLock, "pthread_mutex_lock")(mutex)); }
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
  return Counted(Next(theMutexTryLock, "pthread_mutex_trylock")(mutex));
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) { return Counted(Next(theReadLock, "pthread_rwlock_rdlock")(lock)); }
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) { return Counted(Next(theWriteLock, "pthread_rwlock_wrlock")(lock)); }
int pthread_rwlock_tryrdlock(pthread_rwlock_t* lock) {
  return Counted(Next(theTryReadLock, "pthread_rwlock_tryrdlock")(lock));
}
int pthread_rwlock_trywrlock(pthread_rwlock_t* lock) {
  return Counted(Next(theTryWriteLock, "pthread_rwlock_trywrlock")(lock));
}

}  // extern "C"
