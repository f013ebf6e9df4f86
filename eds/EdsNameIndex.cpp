// EdsNameIndex: open addressing with linear probing, kept at most half full.
#include "eds/EdsNameIndex.h"

#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"

namespace {

constexpr uint32_t kFirstCapacity = 64;

}  // namespace

EdsNameIndex::~EdsNameIndex() { DYX_Free(mySlots); }

EdsNameIndex::Slot* EdsNameIndex::FindSlot(const char* name, uint32_t hash) const {
  if (myCount == 0) return nullptr;
  uint32_t mask = myCapacity - 1;
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = mySlots[i];
    if (!slot.myName) return nullptr;
    if (slot.myHash == hash && DYX_CompareNoCase(slot.myName, name) == 0) return &slot;
  }
}

int32_t EdsNameIndex::Find(const char* name, uint32_t hash) const {
  const Slot* slot = FindSlot(name, hash);
  return slot ? slot->myValue : -1;
}

bool EdsNameIndex::SetValue(const char* name, uint32_t hash, int32_t value) {
  Slot* slot = FindSlot(name, hash);
  if (!slot) return false;
  slot->myValue = value;
  return true;
}

bool EdsNameIndex::Grow() {
  uint32_t capacity = myCapacity ? myCapacity * 2 : kFirstCapacity;
  auto* slots = static_cast<Slot*>(DYX_Alloc(sizeof(Slot) * size_t(capacity)));
  if (!slots) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  std::memset(static_cast<void*>(slots), 0, sizeof(Slot) * size_t(capacity));
  uint32_t mask = capacity - 1;
  for (uint32_t i = 0; i < myCapacity; ++i) {
    const Slot& old = mySlots[i];
    if (!old.myName) continue;
    uint32_t at = old.myHash & mask;
    while (slots[at].myName) at = (at + 1) & mask;
    slots[at] = old;
  }
  DYX_Free(mySlots);
  mySlots = slots;
  myCapacity = capacity;
  return true;
}

bool EdsNameIndex::Add(const char* name, uint32_t hash, int32_t value) {
  if ((myCount + 1) * 2 > myCapacity && !Grow()) return false;
  uint32_t mask = myCapacity - 1;
  uint32_t at = hash & mask;
  while (mySlots[at].myName) at = (at + 1) & mask;
  mySlots[at] = Slot{name, hash, value};
  ++myCount;
  return true;
}

void EdsNameIndex::Clear() {
  DYX_Free(mySlots);
  mySlots = nullptr;
  myCapacity = 0;
  myCount = 0;
}
