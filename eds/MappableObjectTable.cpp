// MappableObjectTable: the PDO-mappable objects of a compiled description with their image
// offsets, and the list of mappable keys per direction.
#include "eds/MappableObjectTable.h"

#include "core/DYX_Error.h"
#include "eds/EdsFile.h"
#include "eds/PackedObject.h"

uint8_t MappableAccessFlags(uint32_t accessCode) {
  // By access code RO, WO, RW, CONST, RWR, RWW, undefined.
  static const uint8_t kFlags[] = {MAPPABLE_TRANSMIT, MAPPABLE_RECEIVE, MAPPABLE_TRANSMIT | MAPPABLE_RECEIVE, 0,
                                   MAPPABLE_TRANSMIT, MAPPABLE_RECEIVE, 0};
  return accessCode < sizeof(kFlags) ? kFlags[accessCode] : 0;
}

int MappableObjectTable::CompareKey(const MappableObjectEntry& entry, uint32_t index, uint32_t subIndex) {
  if (entry.myIndex != index) return entry.myIndex < index ? -1 : 1;
  if (entry.mySubIndex != subIndex) return entry.mySubIndex < subIndex ? -1 : 1;
  return 0;
}

int32_t MappableObjectTable::Find(uint32_t index, uint32_t subIndex) const {
  int32_t low = 0;
  int32_t high = myEntries.Count() - 1;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    int compare = CompareKey(myEntries[middle], index, subIndex);
    if (compare == 0) return middle;
    if (compare < 0) low = middle + 1;
    else high = middle - 1;
  }
  DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
  return -1;
}

namespace {

// Calls visit(record, subIndex, compactElement) for the object itself of a simple object (sub-index
// 0), every sub-record of a regular structured object, and sub-indexes 1..n-1 of a compact
// array, in index order. Generated PDO records have no mappable entries.
template <typename Visit>
bool ForEachMappableCandidate(const EdsFile& eds, Visit visit) {
  const uint8_t* block = eds.myDictionary;
  uint32_t size = eds.myDictionarySize;
  for (uint32_t i = 0; i < eds.ObjectCount(); ++i) {
    PackedRecord record;
    if (!PackedObject::Parse(block, size, eds.RecordOffsetAt(i), false, &record)) continue;
    uint32_t index = eds.ObjectIndexAt(i);
    if (!record.IsStructured()) {
      if (!visit(record, index, 0u, false)) return false;
    } else if (record.IsCompact()) {
      for (uint32_t sub = 1; sub < record.myCount; ++sub)
        if (!visit(record, index, sub, true)) return false;
    } else if (record.IsRegular()) {
      for (uint32_t p = 0; p < record.myCount; ++p) {
        uint32_t at = 0;
        PackedRecord sub;
        if (!PackedObject::GetSubObject(block, size, record, p, &at) || !PackedObject::Parse(block, size, at, true, &sub))
          continue;
        if (!visit(sub, index, PackedObject::SubIndexAt(block, record, p), false)) return false;
      }
    }
  }
  return true;
}

bool Qualifies(const PackedRecord& record, bool receive) {
  uint8_t direction = receive ? MAPPABLE_RECEIVE : MAPPABLE_TRANSMIT;
  return record.IsMappable() && (MappableAccessFlags(record.AccessCode()) & direction) != 0;
}

}  // namespace

bool EdsFile::ListMappableObjects(DYX_GrowingArray<uint32_t, 256>* list, bool receive) const {
  list->Clear();
  return ForEachMappableCandidate(*this, [&](const PackedRecord& record, uint32_t index, uint32_t sub, bool) {
    return !Qualifies(record, receive) || list->Append(index | sub << 16);
  });
}

bool EdsFile::BuildMappableObjectTable(MappableObjectTable* table) const {
  table->myEntries.Clear();
  table->myEdsFile = this;
  bool complete = true;
  for (uint16_t type : myDummyTypes) {
    MappableObjectEntry entry;
    entry.myBitSize = uint8_t(GetDataTypeBitSize(type));
    entry.myIndex = type;
    entry.myDataType = type;
    entry.myAccessFlags = 0;
    entry.myOffset = -1;
    if (!table->myEntries.Append(entry)) complete = false;
  }
  table->myFirstOffset = 0xFFFFFFFFu;
  table->myEndOffset = 0;
  uint32_t counter = 0;
  ForEachMappableCandidate(*this, [&](const PackedRecord& record, uint32_t index, uint32_t sub, bool compact) {
    if (!record.IsMappable()) return true;
    uint32_t bits = GetDataTypeBitSize(record.myDataType);
    if (record.myHeader & PACKED_MEMORY_OFFSET) {
      // A stored offset jumps: the image so far ends where the counter stood (0x20 before a jump to 0x100).
      if (counter > table->myEndOffset) table->myEndOffset = counter;
      counter = record.myMemoryOffset;
      if (compact && sub >= 1) counter += (sub - 1) * ((bits + 7) / 8);
    }
    MappableObjectEntry entry;
    entry.myBitSize = uint8_t(bits);
    entry.mySubIndex = uint8_t(sub);
    entry.myIndex = uint16_t(index);
    entry.myDataType = uint16_t(record.myDataType & 0xFF);
    entry.myAccessFlags = MappableAccessFlags(record.AccessCode());
    entry.myOffset = int32_t(counter);
    if (counter < table->myFirstOffset) table->myFirstOffset = counter;
    counter += (bits + 7) / 8;
    if (!table->myEntries.Append(entry)) complete = false;
    return true;
  });
  if (counter > table->myEndOffset) table->myEndOffset = counter;
  return complete;
}
