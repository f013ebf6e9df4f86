// EdsNameIndex: a hash table of names compared without regard to case, so that the sections
// of a document and the keys of a long section are found in constant time: 80,000 keys in
// one section would otherwise compare every new key with all earlier ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DYX_Text.h"

// The step of EdsHashName for one more byte of a name (FNV-1a over the name folded to
// lower case), so that a scanner can hash a name while it reads it.
constexpr uint32_t EdsHashStep(uint32_t hash, char c) {
  return (hash ^ uint8_t(c >= 'A' && c <= 'Z' ? c + 32 : c)) * 16777619u;
}
inline constexpr uint32_t kEdsHashStart = 2166136261u;

// The hash of a name without regard to case: "DataType" and "DATATYPE" hash alike. Null
// hashes as the empty name. Constant for a constant name.
constexpr uint32_t EdsHashName(const char* name) {
  uint32_t hash = kEdsHashStart;
  for (const char* p = name; p && *p; ++p) hash = EdsHashStep(hash, *p);
  return hash;
}

// True when two names are the same without regard to case. Names with equal hashes are
// nearly always written alike ("DataType" and "DataType"), so equal bytes settle it at
// once; anything else goes to DYX_CompareNoCase.
inline bool EdsSameName(const char* a, const char* b) {
  const char* p = a;
  const char* q = b;
  while (*p && *p == *q) ++p, ++q;
  return *p == *q || DYX_CompareNoCase(a, b) == 0;
}

class EdsNameIndex {
 public:
  EdsNameIndex() = default;
  ~EdsNameIndex();
  EdsNameIndex(const EdsNameIndex&) = delete;
  EdsNameIndex& operator=(const EdsNameIndex&) = delete;

  // The value stored under the name (the hash is EdsHashName(name)), or -1 when there is
  // none. A value is a number or a pointer.
  intptr_t Find(const char* name, uint32_t hash) const;
  // Stores value (never -1) under a name that is not in the table yet; the name must
  // outlive the table. False when memory runs out (reported).
  bool Add(const char* name, uint32_t hash, intptr_t value);
  // Makes room for count names in all, so that adding them does not grow the table.
  bool Reserve(uint32_t count);
  void Clear();
  uint32_t Count() const { return myCount; }

 private:
  struct Slot {
    const char* myName;   // null: empty
    intptr_t myValue;
    uint32_t myHash;
  };
  bool Grow(uint32_t capacity);

  Slot* mySlots = nullptr;
  uint32_t myCapacity = 0;   // a power of two, or 0
  uint32_t myCount = 0;
};
