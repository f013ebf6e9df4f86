// WaitFor: how a test waits for what another thread does. Every wait has a deadline, so a
// regression fails the test instead of hanging the run.
#pragma once

#include <chrono>
#include <thread>

// Generous: the sanitizer builds run the threads many times slower.
inline constexpr std::chrono::milliseconds kWaitDeadline{30000};

// True as soon as condition() holds; false when the deadline passed first. Looks every
// millisecond.
template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds deadline = kWaitDeadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
