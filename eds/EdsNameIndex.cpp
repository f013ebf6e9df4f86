// EdsNameIndex: open addressing with linear probing, kept at most half full.
#include "eds/EdsNameIndex.h"

#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"

namespace {

// Must stay a power of two: capacities only double from here, and capacity - 1 serves as the bit
// mask that wraps a probe.
constexpr uint32_t kFirstCapacity = 64;

}  // namespace

EdsNameIndex::~EdsNameIndex() { DYX_Free(mySlots); }

intptr_t EdsNameIndex::Find(const char* name, uint32_t hash) const {
  if (myCount == 0) return -1;
  uint32_t mask = myCapacity - 1;
  // Ends at an empty slot, which exists because Add keeps at least half of them free.
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = mySlots[i];
    if (!slot.myName) return -1;
    if (slot.myHash == hash && EdsSameName(slot.myName, name)) return slot.myValue;
  }
}

bool EdsNameIndex::Grow(uint32_t capacity) {
  auto* slots = static_cast<Slot*>(DYX_Alloc(sizeof(Slot) * size_t(capacity)));
  if (!slots) {
    // The old table is still in place here, so a failed growth loses no entries.
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  std::memset(static_cast<void*>(slots), 0, sizeof(Slot) * size_t(capacity));
  uint32_t mask = capacity - 1;
  for (uint32_t i = 0; i < myCapacity; ++i) {
    const Slot& old = mySlots[i];
    if (!old.myName) continue;
    // A slot's position depends on the mask, so each entry is placed anew from its stored hash.
    uint32_t at = old.myHash & mask;
    while (slots[at].myName) at = (at + 1) & mask;
    slots[at] = old;
  }
  DYX_Free(mySlots);
  mySlots = slots;
  myCapacity = capacity;
  return true;
}

bool EdsNameIndex::Reserve(uint32_t count) {
  // For 100 names an empty table goes 64, 128, 256, as half of 256 covers them.
  uint32_t capacity = myCapacity ? myCapacity : kFirstCapacity;
  while (capacity / 2 < count && capacity < 0x80000000u) capacity *= 2;
  return capacity == myCapacity || Grow(capacity);
}

bool EdsNameIndex::Add(const char* name, uint32_t hash, intptr_t value) {
  // With 64 slots, the 33rd name makes 66 > 64 and doubles the table before probing.
  if ((myCount + 1) * 2 > myCapacity && !Grow(myCapacity ? myCapacity * 2 : kFirstCapacity)) return false;
  uint32_t mask = myCapacity - 1;
  uint32_t at = hash & mask;
  while (mySlots[at].myName) at = (at + 1) & mask;
  mySlots[at] = Slot{name, value, hash};
  ++myCount;
  return true;
}

void EdsNameIndex::Clear() {
  // Frees only the slots; the names belong to the caller.
  DYX_Free(mySlots);
  mySlots = nullptr;
  myCapacity = 0;
  myCount = 0;
}
