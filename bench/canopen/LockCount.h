// LockCount: the locks the process has taken so far, as the lock counter counts them
// (bench/lockcount, loaded with LD_PRELOAD=<bin>/libzek_lock_count.so); without it the
// benchmarks report no lock figures.
#pragma once

#include <dlfcn.h>

#include <cstdint>

class LockCount {
 public:
  LockCount() : myCount(reinterpret_cast<uint64_t (*)()>(dlsym(RTLD_DEFAULT, "zek_lock_count"))) {}

  bool Counting() const { return myCount != nullptr; }
  uint64_t Now() const { return myCount ? myCount() : 0; }

 private:
  uint64_t (*myCount)();
};
