// PdoCapability, NodePdoInfo: builds what each TPDO and RPDO of a node accepts from its
// description, its current values and its locks, and the node's range sets over them.
#include "config/PdoCapability.h"

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/MappableObjectTable.h"

namespace {

constexpr uint32_t kMappingOffset = 0x200;   // mapping object = communication object + 0x200

// Sub-indexes of a PDO communication object.
constexpr uint32_t kSubCobId = 1;
constexpr uint32_t kSubTransmissionType = 2;
constexpr uint32_t kSubInhibitTime = 3;
constexpr uint32_t kSubEventTimer = 5;
constexpr uint32_t kSubSyncStart = 6;

bool IsLocked(const CanOpenDevice* device, uint32_t index) {
  return device->myLockedObjects.IndexOf(static_cast<unsigned short>(index)) >= 0;
}

// A little-endian number of at most `bits` bits from value bytes whose own width is
// valueBits: never reads past the value.
uint32_t ReadNumber(const uint8_t* bytes, uint32_t valueBits, uint32_t bits) {
  uint32_t count = (valueBits + 7) / 8;
  if (count > bits / 8) count = bits / 8;
  uint32_t value = 0;
  for (uint32_t i = 0; i < count; ++i) value |= uint32_t(bytes[i]) << (8 * i);
  return value;
}

// A parameter range by the rule shared by type, timers and SYNC start: a read-only or
// constant entry gives its default twice, a writable one its limits; no entry (or nothing
// to read) leaves the range unknown. fromLimits tells which of the two applied.
PdoValueRange ParameterRange(const CanOpenDevice* device, uint32_t commIndex, uint32_t subIndex, uint32_t bits,
                             bool* fromLimits) {
  PdoValueRange range;
  *fromLimits = false;
  EdsObjectInfo info;
  if (!device->GetObjectInfo(&info, commIndex, int32_t(subIndex), false, nullptr)) return range;
  if (!IsWritableAccess(info.myAccessType)) {
    if (!info.myDefaultValue) return range;
    range.myMin = range.myMax = ReadNumber(info.myDefaultValue, info.myBitLength, bits);
    return range;
  }
  if (!info.myLowLimit || !info.myHighLimit) return range;
  range.myMin = ReadNumber(info.myLowLimit, info.myBitLength, bits);
  range.myMax = ReadNumber(info.myHighLimit, info.myBitLength, bits);
  *fromLimits = true;
  return range;
}

// The COB-ID range: the description's limits while the entry may be written and is not
// locked, otherwise the node's current value twice (0 twice without one).
PdoValueRange CobIdRange(const CanOpenDevice* device, uint32_t commIndex) {
  PdoValueRange range;
  EdsObjectInfo info;
  bool found = device->GetObjectInfo(&info, commIndex, int32_t(kSubCobId), false, nullptr);
  if (found && IsWritableAccess(info.myAccessType) && !IsLocked(device, commIndex) && info.myLowLimit &&
      info.myHighLimit) {
    range.myMin = ReadNumber(info.myLowLimit, info.myBitLength, 32);
    range.myMax = ReadNumber(info.myHighLimit, info.myBitLength, 32);
    return range;
  }
  range.myMin = range.myMax = device->GetValueU32(commIndex, kSubCobId);
  return range;
}

// Sort order of a capability list: more fixed entries first, then fewer mappable objects,
// then fewer PDOs. Below 0 when a goes first.
int CompareCapabilities(const PdoCapability* a, const PdoCapability* b) {
  if (a->myFixedMapping.Count() != b->myFixedMapping.Count())
    return a->myFixedMapping.Count() > b->myFixedMapping.Count() ? -1 : 1;
  if (a->myMaxMappedObjects != b->myMaxMappedObjects) return a->myMaxMappedObjects < b->myMaxMappedObjects ? -1 : 1;
  if (a->myPdoNumbers.Count() != b->myPdoNumbers.Count())
    return a->myPdoNumbers.Count() < b->myPdoNumbers.Count() ? -1 : 1;
  return 0;
}

// Insertion sort: stable, so capabilities that compare equal keep the description's order.
void SortCapabilities(DYX_GrowingArray<PdoCapability*, 8>* list) {
  for (int32_t i = 1; i < list->Count(); ++i) {
    PdoCapability* moving = (*list)[i];
    int32_t j = i;
    for (; j > 0 && CompareCapabilities(moving, (*list)[j - 1]) < 0; --j) (*list)[j] = (*list)[j - 1];
    (*list)[j] = moving;
  }
}

// Adds a known range to a set; COB-IDs go in as identifiers (29 bits), the form rows and the
// generator compare them in.
bool AddRange(DYX_RangeSet* set, const PdoValueRange& range, bool cobId) {
  if (!range.IsKnown()) return true;
  if (cobId) return set->Add(range.myMin & kCobIdMask29, range.myMax & kCobIdMask29);
  return set->Add(range.myMin, range.myMax);
}

}  // namespace

// --- PdoCapability ---

void* PdoCapability::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void PdoCapability::operator delete(void* p) { DYX_Free(p); }

bool PdoCapability::HasSameLimits(const PdoCapability& other) const {
  return myCobIdRange == other.myCobIdRange && myTransmissionTypeRange == other.myTransmissionTypeRange &&
         myEventTimerRange == other.myEventTimerRange && myInhibitTimeRange == other.myInhibitTimeRange &&
         mySyncStartRange == other.mySyncStartRange && myMaxMappedObjects == other.myMaxMappedObjects;
}

bool PdoCapability::AdmitsCobId(uint32_t cobId) const {
  if (!myCobIdRange.IsKnown()) return true;
  uint32_t id = cobId & kCobIdMask29;
  return id >= (myCobIdRange.myMin & kCobIdMask29) && id <= (myCobIdRange.myMax & kCobIdMask29);
}

// --- NodePdoInfo ---

void* NodePdoInfo::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void NodePdoInfo::operator delete(void* p) { DYX_Free(p); }

NodePdoInfo::~NodePdoInfo() { ClearCapabilities(); }

void NodePdoInfo::Delete(NodePdoInfo* info) { delete info; }

void NodePdoInfo::ClearCapabilities() {
  myTpdoCapabilities.DeleteAll();
  myRpdoCapabilities.DeleteAll();
  for (DYX_RangeSet& set : myTpdoRanges) set.Clear();
  for (DYX_RangeSet& set : myRpdoRanges) set.Clear();
}

bool NodePdoInfo::Update() {
  ClearCapabilities();
  myMappingError = 0;
  myMappingErrorObject = 0;
  myMappingErrorEntry = 0;
  if (!myDevice || !myDevice->myEds) return true;
  const EdsFile* eds = myDevice->myEds;
  if (!BuildCapabilities(&myTpdoCapabilities, eds->myTxPdoNumbers.begin(), uint32_t(eds->myTxPdoNumbers.Count()),
                         true))
    return false;
  if (!BuildCapabilities(&myRpdoCapabilities, eds->myRxPdoNumbers.begin(), uint32_t(eds->myRxPdoNumbers.Count()),
                         false))
    return false;
  return UniteRanges();
}

bool NodePdoInfo::BuildCapabilities(DYX_GrowingArray<PdoCapability*, 8>* list, const uint16_t* pdoIndexes,
                                    uint32_t count, bool isTpdo) {
  if (!myDevice || !myDevice->myEds) return true;
  for (uint32_t p = 0; p < count; ++p)
    if (!AddPdo(list, pdoIndexes[p], p, isTpdo)) return false;
  SortCapabilities(list);
  return true;
}

bool NodePdoInfo::AddPdo(DYX_GrowingArray<PdoCapability*, 8>* list, uint32_t commIndex, uint32_t position,
                         bool isTpdo) {
  const CanOpenDevice* device = myDevice;
  uint32_t mappingIndex = commIndex + kMappingOffset;
  // Step 1: a PDO whose mapping can hold no object is not offered at all.
  EdsObjectInfo mapping;
  if (!device->GetObjectInfo(&mapping, mappingIndex, 0, false, nullptr)) return true;
  uint32_t maxObjects = mapping.myHighLimit ? ReadNumber(mapping.myHighLimit, mapping.myBitLength, 8) : 0;
  if (maxObjects == 0) return true;

  PdoCapability* capability = new PdoCapability;
  if (!capability) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  capability->myMaxMappedObjects = maxObjects;
  capability->myCobIdRange = CobIdRange(device, commIndex);
  bool fromLimits = false;
  capability->myTransmissionTypeRange = ParameterRange(device, commIndex, kSubTransmissionType, 8, &fromLimits);
  if (isTpdo) {
    capability->myInhibitTimeRange = ParameterRange(device, commIndex, kSubInhibitTime, 16, &fromLimits);
    capability->myEventTimerRange = ParameterRange(device, commIndex, kSubEventTimer, 16, &fromLimits);
    PdoValueRange syncStart = ParameterRange(device, commIndex, kSubSyncStart, 8, &fromLimits);
    // A SYNC start value counts SYNCs of a cyclic type, 1..240: limits 0..255 become 1..240.
    if (fromLimits) {
      if (syncStart.myMin < 1) syncStart.myMin = 1;
      if (syncStart.myMax > 240) syncStart.myMax = 240;
    }
    capability->mySyncStartRange = syncStart;
  }

  bool freeMapping = device->myEds->myGranularity != 0 && IsWritableAccess(mapping.myAccessType) &&
                     !IsLocked(device, mappingIndex);
  if (freeMapping) {
    for (PdoCapability* other : *list) {
      if (other->HasFixedMapping() || !other->HasSameLimits(*capability)) continue;
      delete capability;
      if (!other->myPdoNumbers.Append(position)) return false;
      return true;
    }
  } else if (bool badEntry = false; !ReadFixedMapping(capability, mappingIndex, &badEntry)) {
    delete capability;
    // A bad fixed mapping costs this PDO only; running out of memory ends the build.
    return badEntry;
  } else if (!capability->HasFixedMapping()) {
    // A mapping that cannot change and holds nothing can carry nothing; offered as a free
    // one, the generator would write a read-only or locked mapping.
    delete capability;
    return true;
  }
  if (!capability->myPdoNumbers.Append(position) || !list->Append(capability)) {
    delete capability;
    return false;
  }
  return true;
}

bool NodePdoInfo::ReadFixedMapping(PdoCapability* capability, uint32_t mappingIndex, bool* badEntry) {
  const CanOpenDevice* device = myDevice;
  *badEntry = false;
  uint32_t count = device->GetValueU32(mappingIndex, 0) & 0xFFu;
  for (uint32_t k = 1; k <= count; ++k) {
    uint32_t entry = device->GetValueU32(mappingIndex, k);
    uint32_t index = entry >> 16;
    uint32_t subIndex = (entry >> 8) & 0xFFu;
    int32_t found = -1;
    if (myMappableObjects) {
      DYX_QuietScope quiet;  // an object outside the table is answered below, not logged
      found = myMappableObjects->Find(index, subIndex);
    }
    if (found < 0) {
      EdsObjectInfo info;
      bool exists = device->GetObjectInfo(&info, index, int32_t(subIndex), false, nullptr);
      myMappingError = exists ? EDS_MSG_PDO_MAPPING_NOT_ALLOWED_FOR_MAPPED_OBJECT : EDS_MSG_PDO_MAPPING_NON_EXISTING_OBJECT;
      myMappingErrorObject = mappingIndex;
      myMappingErrorEntry = entry;
      *badEntry = true;
      return false;
    }
    if (!capability->myFixedMapping.Append(uint32_t(found))) return false;
  }
  return true;
}

bool NodePdoInfo::UniteRanges() {
  for (const PdoCapability* c : myTpdoCapabilities) {
    if (!AddRange(&myTpdoRanges[NODEPDO_RANGE_COBID], c->myCobIdRange, true) ||
        !AddRange(&myTpdoRanges[NODEPDO_RANGE_TRANSMISSION_TYPE], c->myTransmissionTypeRange, false) ||
        !AddRange(&myTpdoRanges[NODEPDO_RANGE_EVENT_TIMER], c->myEventTimerRange, false) ||
        !AddRange(&myTpdoRanges[NODEPDO_RANGE_INHIBIT_TIME], c->myInhibitTimeRange, false) ||
        !AddRange(&myTpdoRanges[NODEPDO_RANGE_SYNC_START], c->mySyncStartRange, false))
      return false;
  }
  for (const PdoCapability* c : myRpdoCapabilities) {
    if (!AddRange(&myRpdoRanges[NODEPDO_RANGE_COBID], c->myCobIdRange, true) ||
        !AddRange(&myRpdoRanges[NODEPDO_RANGE_TRANSMISSION_TYPE], c->myTransmissionTypeRange, false))
      return false;
  }
  return true;
}

void SetMappableSizeMasks(MappableObjectTable* table) {
  table->myRpdoSizeMask = 0;
  table->myTpdoSizeMask = 0;
  for (const MappableObjectEntry& entry : table->myEntries) {
    uint32_t bit = 1u << ((entry.myBitSize >> 3) & 0x1Fu);
    if (entry.myAccessFlags & MAPPABLE_RECEIVE) table->myRpdoSizeMask |= bit;
    if (entry.myAccessFlags & MAPPABLE_TRANSMIT) table->myTpdoSizeMask |= bit;
  }
}
