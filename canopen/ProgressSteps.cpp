// ProgressSteps: recording a step of the progress text queued last.
#include "canopen/ProgressSteps.h"

#include <cstring>
#include <new>

namespace {

// Both say the same: a key with the same arguments (a text with an error is never compared).
bool SameWords(const WorkerWords& a, const WorkerWords& b) {
  if (a.myWithError || b.myWithError || !a.myKey || !b.myKey) return false;
  return (a.myKey == b.myKey || std::strcmp(a.myKey, b.myKey) == 0) && a.myOtherwise == b.myOtherwise &&
         a.myArgs == b.myArgs;
}

}  // namespace

bool ProgressSteps::Record(const WorkerWords& text, int32_t percent) {
  if (myClaim.exchange(true, std::memory_order_acquire)) return false;
  bool recorded = false;
  uint64_t written = myWritten.load(std::memory_order_relaxed);
  if (myTextSerial != 0 && myTextSerial == myQueuedSerial.load(std::memory_order_acquire) &&
      written - myTaken.load(std::memory_order_acquire) < kRing && SameWords(myText, text)) {
    mySteps[written % kRing] = uint64_t(myTextSerial) << 32 | uint32_t(percent);
    myWritten.store(written + 1, std::memory_order_release);
    recorded = true;
  }
  myClaim.store(false, std::memory_order_release);
  return recorded;
}

uint32_t ProgressSteps::Number() {
  if (++myLastSerial == 0) ++myLastSerial;
  myQueuedSerial.store(myLastSerial, std::memory_order_release);
  return myLastSerial;
}

void ProgressSteps::Keep(const WorkerWords& text, uint32_t serial, bool done) {
  // Another thread records or keeps now: the next step finds the numbers differ and queues
  // its text.
  if (myClaim.exchange(true, std::memory_order_acquire)) return;
  myTextSerial = 0;
  if (!done && serial == myQueuedSerial.load(std::memory_order_acquire)) {
    try {
      if (!SameWords(myText, text)) myText = text;
      myTextSerial = serial;
    } catch (const std::bad_alloc&) {
      // Without a copy every step is queued with its text.
    }
  }
  myClaim.store(false, std::memory_order_release);
}
