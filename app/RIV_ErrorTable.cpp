// RIV_ErrorTable: building a table's entries in place and finding a code in a table.
#include "app/RIV_ErrorTable.h"

#include <memory>

RIV_ErrorTable::RIV_ErrorTable(const RIV_ErrorCodeKey* pairs, int32_t count) {
  if (!pairs || count <= 0) return;
  // The entries are neither copyable nor movable (each handle is linked by address), so
  // they are built one by one in a buffer of their own.
  std::allocator<RIV_ErrorTableEntry> allocator;
  myEntries = allocator.allocate(size_t(count));
  for (; myCount < count; ++myCount)
    new (static_cast<void*>(myEntries + myCount)) RIV_ErrorTableEntry(pairs[myCount].myCode, pairs[myCount].myKey);
}

RIV_ErrorTable::~RIV_ErrorTable() {
  if (!myEntries) return;
  std::allocator<RIV_ErrorTableEntry> allocator;
  for (int32_t i = myCount; i-- > 0;) myEntries[i].~RIV_ErrorTableEntry();
  allocator.deallocate(myEntries, size_t(myCount));
}

const RIV_ErrorTableEntry* RIV_FindErrorEntry(const RIV_ErrorTableEntry* table, int32_t count, uint32_t code) {
  if (!table) return nullptr;
  for (int32_t i = 0; i < count; ++i)
    if (table[i].myCode == code) return table + i;
  return nullptr;
}
