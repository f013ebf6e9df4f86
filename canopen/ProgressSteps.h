// ProgressSteps: the percent steps of the progress text a worker handed over last, kept in
// order without a lock or an allocation: a step goes into a ring that the GUI thread empties
// when it delivers the words. A text is queued with its words only when it changes (or when
// the ring is full), and each queued text or line notes how many steps came before it, so
// that the GUI thread delivers every step between the texts and lines it came between.
#pragma once

#include <atomic>
#include <cstdint>

#include "canopen/WorkerWords.h"

class ProgressSteps {
 public:
  // Any thread: percent recorded as a step of text when text is the progress text queued
  // last (not done) and the ring has room; false otherwise, and the caller queues text with
  // percent. Only one thread records at a time: another one meanwhile gets false.
  bool Record(const WorkerWords& text, int32_t percent);
  // Under the words lock, as a progress text is queued: its number, by which its steps name
  // it; never 0.
  uint32_t Number();
  // After queuing it: the text numbered serial is the one later steps may name (none when
  // done, or when another text was queued since).
  void Keep(const WorkerWords& text, uint32_t serial, bool done);
  // The steps recorded so far: what is queued now comes after them.
  uint64_t Recorded() const { return myWritten.load(std::memory_order_acquire); }
  // GUI thread: the steps recorded before upTo and not taken yet, oldest first, each as
  // apply(its text's number, percent).
  template <class Apply>
  void Take(uint64_t upTo, Apply apply) {
    uint64_t taken = myTaken.load(std::memory_order_relaxed);
    for (; taken < upTo; ++taken) {
      uint64_t step = mySteps[taken % kRing];
      apply(uint32_t(step >> 32), int32_t(uint32_t(step)));
    }
    myTaken.store(taken, std::memory_order_release);
  }

 private:
  // Steps between two ticks: a real bus makes some 250 exchanges in 50 ms; these are a few
  // seconds' worth, for a GUI thread held up meanwhile. Beyond them every step is queued.
  static constexpr uint32_t kRing = 4096;

  // Held by the one thread that reads or changes myText and myTextSerial; a thread that
  // finds it held does not wait.
  std::atomic<bool> myClaim{false};
  WorkerWords myText;                        // the text steps may name
  uint32_t myTextSerial = 0;                 // its number; 0: none
  std::atomic<uint32_t> myQueuedSerial{0};   // the number of the progress text queued last
  uint32_t myLastSerial = 0;                 // under the words lock
  std::atomic<uint64_t> myWritten{0};        // steps recorded
  std::atomic<uint64_t> myTaken{0};          // steps the GUI thread has taken
  uint64_t mySteps[kRing] = {};              // text number << 32 | percent
};
