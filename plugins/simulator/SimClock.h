// SimClock: the simulator's time in microseconds, either following the steady clock or
// moved only by hand, so tests control latencies, time-outs, boot and scan times.
#pragma once

#include <chrono>
#include <cstdint>

class SimClock {
 public:
  SimClock() : myOrigin(std::chrono::steady_clock::now()) {}

  uint64_t NowUs() const {
    if (myManual) return myBaseUs;
    auto elapsed = std::chrono::steady_clock::now() - myOrigin;
    return myBaseUs + static_cast<uint64_t>(
                          std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count());
  }

  bool IsManual() const { return myManual; }

  // Switching keeps the time continuous: the new mode starts from the current reading.
  void SetManual(bool manual) {
    if (manual == myManual) return;
    myBaseUs = NowUs();
    myOrigin = std::chrono::steady_clock::now();
    myManual = manual;
  }

  // Moves a manual clock forward; a following clock ignores it.
  void Advance(uint64_t us) {
    if (myManual) myBaseUs += us;
  }

 private:
  std::chrono::steady_clock::time_point myOrigin;  // steady time of myBaseUs (following mode)
  uint64_t myBaseUs = 0;                           // the reading at myOrigin, or the manual time
  bool myManual = false;
};
