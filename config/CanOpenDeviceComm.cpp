// CanOpenDeviceComm: the CanOpenDevice operations that edit a node's communication objects
// through its stored values: PDO and SYNC COB-IDs within the description's limits, the
// managers' node guarding entries, the consumer heartbeat list, PDO mapping arrays and the
// locks that keep a PDO's settings away from automatic changes.
#include "config/CanOpenDeviceComm.h"

#include <algorithm>

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "core/DYX_Error.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"

namespace {

// Sub-indexes of a structured object: n entries, sub-index 0 included (0 for an absent or a
// simple object). Absent: false with RIV_LOC_ERR_NOT_FOUND recorded.
bool GetEntryCount(const CanOpenDevice* device, uint32_t index, uint32_t* count) {
  *count = 0;
  EdsObjectInfo info;
  if (!device->GetObjectInfo(&info, index, -1, false, nullptr)) {
    DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
    return false;
  }
  *count = info.mySubNumber;
  return true;
}

// The highest sub-index of an object with count entries (0 for none).
uint32_t HighestSubIndex(uint32_t count) { return count ? count - 1 : 0; }

bool IsLocked(const CanOpenDevice* device, uint32_t index) {
  if (index > 0xFFFFu) return false;
  for (unsigned short locked : device->myLockedObjects)
    if (locked == index) return true;
  return false;
}

// Node ids name sub-indexes and fill the 8-bit producer field: only 1..127 may pass.
bool CheckNodeIds(const uint32_t* nodeIds, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (!IsValidNodeId(nodeIds[i])) {
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return false;
    }
  }
  return true;
}

bool StoreCount(CanOpenDevice* device, uint32_t index, uint32_t count) {
  uint8_t byte = uint8_t(count);
  return device->SetValue(index, 0, &byte, 8);
}

}  // namespace

uint32_t CanOpenDevice::PdoCobIdEntry(uint32_t lowLimit, uint32_t highLimit, uint32_t cobId) {
  // Bits 29 and 30 are forced on where the low limit has them and off where the high limit
  // lacks them: low 0x40000181 turns 0x201 into 0x40000201; high 0xBFFFFFFF clears bit 30.
  uint32_t value = ((lowLimit & 0x60000000u) | cobId) & (highLimit | 0x9FFFFFFFu);
  // An identifier above 0x7FF does not fit an 11-bit frame: 0x800 becomes 0x20000800.
  if ((value & kCobIdMask29) > kCobIdMask11) value |= kCobIdFrame29Bit;
  return value;
}

bool CanOpenDevice::PdoCobIdFits(uint32_t lowLimit, uint32_t highLimit, uint32_t cobId) {
  if (lowLimit == kCobIdNoLimit || lowLimit == highLimit) return true;  // nothing is written
  uint32_t entry = PdoCobIdEntry(lowLimit, highLimit, cobId);
  return entry >= lowLimit && entry <= highLimit;
}

bool CanOpenDevice::SetPdoCobId(uint32_t lowLimit, uint32_t highLimit, CanOpenDevice* device, uint32_t commIndex,
                                uint32_t cobId) {
  // A read-only entry (low limit all ones) or one the description fixes (equal limits,
  // e.g. 0x181..0x181) is never rewritten.
  if (lowLimit == kCobIdNoLimit || lowLimit == highLimit) return true;
  return device->SetValueU32(commIndex, 1, PdoCobIdEntry(lowLimit, highLimit, cobId));
}

bool CanOpenDevice::SetSyncCobId(uint32_t lowLimit, uint32_t highLimit, CanOpenDevice* device, uint32_t value) {
  if (lowLimit == kCobIdNoLimit || lowLimit == highLimit) return true;
  // Bit 31 is set unless the high limit lacks it, bit 29 follows the limits; bit 30 (this
  // node produces SYNC) and the identifier come from the value: 0x40000080 stays 0xC0000080.
  uint32_t entry = ((lowLimit & 0xA0000000u) | value | kCobIdInvalidBit) & (highLimit | 0x5FFFFFFFu);
  if ((entry & kCobIdMask29) > kCobIdMask11) entry |= kCobIdFrame29Bit;
  return device->SetValueU32(kSyncCobIdObject, 0, entry);
}

bool CanOpenDevice::SetSlaveGuarding(CanOpenDevice* manager, uint32_t guardTime, const uint32_t* nodeIds,
                                     uint32_t count, uint32_t retryFactor) {
  uint32_t entries = 0;
  if (!GetEntryCount(manager, kSlaveAssignmentObject, &entries)) return false;
  if (guardTime > kMaxGuardTime || retryFactor > kMaxRetryFactor) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  // Checked before anything is written, so that a refused list changes nothing.
  if (!CheckNodeIds(nodeIds, count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t k = nodeIds[i];
    uint32_t entry = manager->GetValueU32(kSlaveAssignmentObject, k);
    uint32_t guarded = (guardTime << 16) | (retryFactor << 8) | (entry & kSlaveAssignmentFlagsMask);
    if (!manager->SetValueU32(kSlaveAssignmentObject, k, guarded)) return false;
  }
  return true;
}

bool CanOpenDevice::AddHeartbeatConsumers(CanOpenDevice* device, const uint32_t* producers, uint32_t count,
                                          uint32_t consumerTime) {
  uint32_t entries = 0;
  if (!GetEntryCount(device, kConsumerHeartbeatObject, &entries)) return false;
  if (!CheckNodeIds(producers, count)) return false;
  // One slot per producer node id, in producer order; the first entry for a producer wins,
  // and the new ones come first, so 0x00050064 (node 5, 100 ms) gives way to 200 ms.
  uint32_t byProducer[256] = {};
  bool used[256] = {};
  auto keep = [&](uint32_t entry) {
    uint32_t producer = HeartbeatProducerOf(entry);
    if (used[producer]) return;
    used[producer] = true;
    byProducer[producer] = entry;
  };
  for (uint32_t i = 0; i < count; ++i) keep(HeartbeatConsumerEntry(producers[i], consumerTime));
  uint32_t highest = HighestSubIndex(entries);
  for (uint32_t sub = 1; sub <= highest; ++sub) {
    uint32_t entry = device->GetValueU32(kConsumerHeartbeatObject, sub);
    if (entry) keep(entry);
  }
  // Written in order from sub-index 1; what does not fit is dropped, the rest is emptied.
  // A failed store does not stop the others, but the result tells of it.
  bool ok = true;
  uint32_t sub = 1;
  for (uint32_t producer = 0; producer < 256 && sub <= highest; ++producer) {
    if (!used[producer]) continue;
    ok = device->SetValueU32(kConsumerHeartbeatObject, sub++, byProducer[producer]) && ok;
  }
  for (; sub <= highest; ++sub) ok = device->SetValueU32(kConsumerHeartbeatObject, sub, 0) && ok;
  return ok;
}

bool CanOpenDevice::RemoveHeartbeatConsumers(CanOpenDevice* device, const uint32_t* producers, uint32_t count) {
  uint32_t entries = 0;
  if (!GetEntryCount(device, kConsumerHeartbeatObject, &entries)) return false;
  if (!CheckNodeIds(producers, count)) return false;
  uint32_t kept[256];
  uint32_t keptCount = 0;
  uint32_t highest = HighestSubIndex(entries);
  for (uint32_t sub = 1; sub <= highest; ++sub) {
    uint32_t entry = device->GetValueU32(kConsumerHeartbeatObject, sub);
    if (!entry) continue;
    // A plain search: the list is short (at most 127 ids) and need not be sorted to work.
    if (std::find(producers, producers + count, HeartbeatProducerOf(entry)) != producers + count) continue;
    kept[keptCount++] = entry;
  }
  std::sort(kept, kept + keptCount);
  bool ok = true;
  for (uint32_t sub = 1; sub <= highest; ++sub) {
    uint32_t entry = sub <= keptCount ? kept[sub - 1] : 0;
    ok = device->SetValueU32(kConsumerHeartbeatObject, sub, entry) && ok;
  }
  return ok;
}

bool CanOpenDevice::InsertArrayEntry(CanOpenDevice* device, uint32_t arrayIndex, uint32_t position, uint32_t entry) {
  uint32_t entries = 0;
  if (!GetEntryCount(device, arrayIndex, &entries)) return false;
  uint32_t count = device->GetValueU32(arrayIndex, 0);
  // Position 0 is the count itself, never an entry.
  if (position == 0 || position > HighestSubIndex(entries) || position > count + 1) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // The mapped lengths with the new entry in place: 4 x 16 bits plus 8 bits is 72, refused.
  uint32_t bits = 0;
  for (uint32_t sub = 1; sub <= count && sub <= HighestSubIndex(entries); ++sub)
    bits += sub == position ? MappingEntryBits(entry) : MappingEntryBits(device->GetValueU32(arrayIndex, sub));
  if (position > count) bits += MappingEntryBits(entry);
  if (bits > kMaxPdoBits) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // The entry goes in before the count grows, so that a failed store never leaves a count
  // that names an entry which was not written.
  bool appending = position == count + 1;
  ParameterValue* old = device->FindStoredValue(ParameterKey(arrayIndex, position));
  uint32_t oldEntry = old ? device->GetValueU32(arrayIndex, position) : 0;
  if (!device->SetValueU32(arrayIndex, position, entry)) return false;
  if (!appending || StoreCount(device, arrayIndex, count + 1)) return true;
  {
    DYX_QuietScope quiet;  // undoing the entry must not replace the failure's error
    if (old)
      device->SetValueU32(arrayIndex, position, oldEntry);
    else
      device->ResetValue(arrayIndex, position);
  }
  return false;
}

bool CanOpenDevice::RemoveArrayEntries(CanOpenDevice* device, uint32_t arrayIndex, uint32_t position) {
  uint32_t entries = 0;
  if (!GetEntryCount(device, arrayIndex, &entries)) return false;
  uint32_t count = device->GetValueU32(arrayIndex, 0);
  if (position == 0 || position > count || position > HighestSubIndex(entries)) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // A count beyond the object's sub-indexes (a damaged value) shifts only what exists.
  uint32_t last = std::min(count, HighestSubIndex(entries));
  for (uint32_t sub = position; sub < last; ++sub)
    device->SetValueU32(arrayIndex, sub, device->GetValueU32(arrayIndex, sub + 1));
  device->ResetValue(arrayIndex, last);
  return StoreCount(device, arrayIndex, count - 1);
}

bool CanOpenDevice::MoveArrayEntry(CanOpenDevice* device, uint32_t arrayIndex, uint32_t position, bool up) {
  uint32_t entries = 0;
  if (!GetEntryCount(device, arrayIndex, &entries)) return false;
  uint32_t count = std::min(device->GetValueU32(arrayIndex, 0), HighestSubIndex(entries));
  uint32_t neighbour = up ? position - 1 : position + 1;
  if (position < 1 || position > count || neighbour < 1 || neighbour > count) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  uint32_t a = device->GetValueU32(arrayIndex, position);
  uint32_t b = device->GetValueU32(arrayIndex, neighbour);
  if (!device->SetValueU32(arrayIndex, position, b)) return false;
  if (device->SetValueU32(arrayIndex, neighbour, a)) return true;
  DYX_QuietScope quiet;  // put the first entry back; the failure's error stays
  device->SetValueU32(arrayIndex, position, a);
  return false;
}

bool CanOpenDevice::IsPdoCobIdReadOnly(const CanOpenDevice* device, uint32_t commIndex) {
  if (!device || !device->myEds) return true;
  EdsObjectInfo info;
  if (!device->GetObjectInfo(&info, commIndex, 1, false, nullptr)) return true;
  return !IsWritableAccess(info.myAccessType);
}

bool CanOpenDevice::IsPdoCommFixed(uint32_t commIndex, const CanOpenDevice* device) {
  return IsPdoCobIdReadOnly(device, commIndex) || IsPdoCommLocked(device, commIndex);
}

bool CanOpenDevice::IsPdoCommLocked(const CanOpenDevice* device, uint32_t commIndex) {
  return device && IsLocked(device, commIndex);
}

bool CanOpenDevice::IsPdoMappingReadOnly(const CanOpenDevice* device, uint32_t mappingIndex) {
  if (!device || !device->myEds) return true;
  // Granularity 0: the description says the mapping cannot be changed at all.
  if (device->myEds->myGranularity == 0) return true;
  EdsObjectInfo info;
  if (!device->GetObjectInfo(&info, mappingIndex, 0, false, nullptr)) return true;
  return !IsWritableAccess(info.myAccessType);
}

bool CanOpenDevice::IsPdoMappingFixed(uint32_t mappingIndex, const CanOpenDevice* device) {
  return IsPdoMappingReadOnly(device, mappingIndex) || IsLocked(device, mappingIndex);
}

bool CanOpenDevice::SetObjectLocked(CanOpenDevice* device, uint32_t objectIndex, bool lock) {
  // The list holds 16-bit indexes: 0x11400 would lock 0x1400.
  if (objectIndex > 0xFFFFu) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  unsigned short index = static_cast<unsigned short>(objectIndex);
  if (lock) return device->myLockedObjects.InsertSortedUnique(index);
  unsigned short* at = device->myLockedObjects.FindSorted(index);
  if (at) device->myLockedObjects.RemoveAt(int32_t(at - device->myLockedObjects.begin()));
  return true;
}
