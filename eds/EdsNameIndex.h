// EdsNameIndex: a hash table of names compared without regard to case, so that the sections
// of a document and the keys of a long section are found in constant time: 80,000 keys in
// one section would otherwise compare every new key with all earlier ones.
#pragma once

#include <cstddef>
#include <cstdint>

class EdsNameIndex {
 public:
  EdsNameIndex() = default;
  ~EdsNameIndex();
  EdsNameIndex(const EdsNameIndex&) = delete;
  EdsNameIndex& operator=(const EdsNameIndex&) = delete;

  // The hash of a name folded to lower case ("DataType" and "DATATYPE" hash alike).
  static uint32_t Hash(const char* name);

  // The value stored under the name (the hash is Hash(name)), or -1 when there is none.
  int32_t Find(const char* name, uint32_t hash) const;
  // Stores value under a name that is not in the table yet; the name must outlive the
  // table. False when memory runs out (reported).
  bool Add(const char* name, uint32_t hash, int32_t value);
  void Clear();
  uint32_t Count() const { return myCount; }

 private:
  struct Slot {
    const char* myName;   // null: empty
    uint32_t myHash;
    int32_t myValue;
  };
  bool Grow();

  Slot* mySlots = nullptr;
  uint32_t myCapacity = 0;   // a power of two, or 0
  uint32_t myCount = 0;
};
