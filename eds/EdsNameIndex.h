// EdsNameIndex: a hash table of names compared without regard to case, so that the sections
// of a document and the keys of a long section are found in constant time: 80,000 keys in
// one section would otherwise compare every new key with all earlier ones.
#pragma once

#include <cstddef>
#include <cstdint>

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

class EdsNameIndex {
 public:
  EdsNameIndex() = default;
  ~EdsNameIndex();
  EdsNameIndex(const EdsNameIndex&) = delete;
  EdsNameIndex& operator=(const EdsNameIndex&) = delete;

  // The value stored under the name (the hash is EdsHashName(name)), or -1 when there is
  // none.
  int32_t Find(const char* name, uint32_t hash) const;
  // Stores value under a name that is not in the table yet; the name must outlive the
  // table. False when memory runs out (reported).
  bool Add(const char* name, uint32_t hash, int32_t value);
  // Changes the value of a name in the table; false when it is not there.
  bool SetValue(const char* name, uint32_t hash, int32_t value);
  void Clear();
  uint32_t Count() const { return myCount; }

 private:
  struct Slot {
    const char* myName;   // null: empty
    uint32_t myHash;
    int32_t myValue;
  };
  bool Grow();
  Slot* FindSlot(const char* name, uint32_t hash) const;

  Slot* mySlots = nullptr;
  uint32_t myCapacity = 0;   // a power of two, or 0
  uint32_t myCount = 0;
};
