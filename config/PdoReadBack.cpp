// PdoReadBack: reading the configured PDOs of the project into groups of one frame each, and
// matching every TPDO of a group with every RPDO of it, segment by aligned segment.
#include "config/PdoReadBack.h"

#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "eds/EdsFile.h"

void* ConfiguredPdo::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void ConfiguredPdo::operator delete(void* p) { DYX_Free(p); }
void* ConfiguredPdoGroup::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void ConfiguredPdoGroup::operator delete(void* p) { DYX_Free(p); }
void* MultiObjectLink::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void MultiObjectLink::operator delete(void* p) { DYX_Free(p); }

ConfiguredPdoGroup::~ConfiguredPdoGroup() {
  myTransmitters.DeleteAll();
  myReceivers.DeleteAll();
}

namespace {

// PDO numbers 0..511 of one direction follow its first communication index.
constexpr uint32_t kPdoNumberCount = 0x200;
// The mapping object of a PDO lies 0x200 above its communication object (0x1800 -> 0x1A00).
constexpr uint32_t kMappingOffset = 0x200;

// The key that makes PDOs one group.
struct GroupKey {
  uint32_t myCobId;
  uint8_t myFrame29Bit;
  uint32_t myBitLength;
};

int CompareGroup(ConfiguredPdoGroup* const& group, const GroupKey& key) {
  if (group->myCobId != key.myCobId) return group->myCobId < key.myCobId ? -1 : 1;
  if (group->myFrame29Bit != key.myFrame29Bit) return group->myFrame29Bit < key.myFrame29Bit ? -1 : 1;
  if (group->myBitLength != key.myBitLength) return group->myBitLength < key.myBitLength ? -1 : 1;
  return 0;
}

// The record of one PDO: its mapping entries as the node holds them (stored, else the
// description's default; a missing value reads 0). A count above 64 (a damaged value) reads
// the first 64 entries, all a mapping object can have. Null when out of memory (reported).
ConfiguredPdo* ReadPdo(const CanOpenDevice* device, uint32_t commIndex, uint32_t* totalBits) {
  ConfiguredPdo* pdo = new ConfiguredPdo;
  if (!pdo) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  uint32_t mappingIndex = commIndex + kMappingOffset;
  uint32_t count = device->GetValueU32(mappingIndex, 0);
  if (count > kMaxConfiguredPdoEntries) count = kMaxConfiguredPdoEntries;
  pdo->myNodeId = device->myNodeId;
  pdo->myCommIndex = commIndex;
  pdo->myEntryCount = count;
  *totalBits = 0;
  for (uint32_t k = 1; k <= count; ++k) {
    uint32_t entry = device->GetValueU32(mappingIndex, k);
    pdo->myEntries[k - 1] = entry;
    *totalBits += MappingEntryBits(entry);
  }
  return pdo;
}

// Appends the record to the transmitters or receivers of its group, creating the group at
// its sorted place when it is new. False (record not taken) when out of memory.
bool AddToGroup(ConfiguredPdoGroupList* groups, const GroupKey& key, ConfiguredPdo* pdo, bool isRpdo) {
  ConfiguredPdoGroup** found = groups->FindSortedWith(key, CompareGroup);
  ConfiguredPdoGroup* group = found ? *found : nullptr;
  if (!group) {
    group = new ConfiguredPdoGroup;
    if (!group) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    group->myCobId = key.myCobId;
    group->myFrame29Bit = key.myFrame29Bit;
    group->myBitLength = key.myBitLength;
    // The key was just looked up and not found, so a failure here is out of memory.
    if (!groups->InsertSortedWith(group, key, CompareGroup)) {
      delete group;
      return false;
    }
  }
  return isRpdo ? group->myReceivers.Append(pdo) : group->myTransmitters.Append(pdo);
}

// A group needs a sender and a receiver to carry a link.
void DropGroupsWithoutPartner(ConfiguredPdoGroupList* groups) {
  for (int32_t i = groups->Count() - 1; i >= 0; --i) {
    ConfiguredPdoGroup* group = (*groups)[i];
    if (group->myTransmitters.Count() && group->myReceivers.Count()) continue;
    groups->RemoveAt(i);
    delete group;
  }
}

// One side of the segment being walked.
struct SegmentSide {
  uint32_t myCursor = 0;                            // next entry to look at
  uint32_t myBits = 0;                              // bits in the segment
  uint32_t myStart = 0;                             // position of the segment's first entry
  uint32_t myCount = 0;                             // objects in the segment
  LinkObject myObjects[kMaxConfiguredPdoEntries];
};

// Passes over entries of 0 bits: they map nothing (a missing mapping value reads 0) and
// would otherwise become objects 0x0000 sub 0 of no size.
void SkipEmptyEntries(const ConfiguredPdo* pdo, SegmentSide* side) {
  while (side->myCursor < pdo->myEntryCount && MappingEntryBits(pdo->myEntries[side->myCursor]) == 0)
    ++side->myCursor;
}

// Takes the side's next entry into the segment; false when the side has none left.
bool TakeEntry(const ConfiguredPdo* pdo, SegmentSide* side) {
  SkipEmptyEntries(pdo, side);
  if (side->myCursor >= pdo->myEntryCount) return false;
  uint32_t entry = pdo->myEntries[side->myCursor];
  if (side->myCount == 0) side->myStart = side->myCursor;
  LinkObject& object = side->myObjects[side->myCount++];
  object.myNodeId = uint8_t(pdo->myNodeId);
  object.mySubIndex = uint8_t(entry >> 8);
  object.myIndex = uint16_t(entry >> 16);
  side->myBits += MappingEntryBits(entry);
  ++side->myCursor;
  return true;
}

bool AppendSingle(const ConfiguredPdo* tpdo, const ConfiguredPdo* rpdo, const SegmentSide& t, const SegmentSide& r,
                  SingleObjectLinkList* singles) {
  SingleObjectLink link;
  link.mySourceNodeId = t.myObjects[0].myNodeId;
  link.mySourceSubIndex = t.myObjects[0].mySubIndex;
  link.mySourceIndex = t.myObjects[0].myIndex;
  link.myDestinationNodeId = r.myObjects[0].myNodeId;
  link.myDestinationSubIndex = r.myObjects[0].mySubIndex;
  link.myDestinationIndex = r.myObjects[0].myIndex;
  link.myTpdoCommIndex = uint16_t(tpdo->myCommIndex);
  link.myRpdoCommIndex = uint16_t(rpdo->myCommIndex);
  link.mySourcePosition = uint8_t(t.myStart);
  link.myDestinationPosition = uint8_t(r.myStart);
  link.myBitLength = uint8_t(t.myBits);  // one entry: at most 255 bits
  return singles->Append(link);
}

bool AppendMulti(const ConfiguredPdo* tpdo, const ConfiguredPdo* rpdo, const SegmentSide& t, const SegmentSide& r,
                 MultiObjectLinkList* multis) {
  MultiObjectLink* link = new MultiObjectLink;
  if (!link) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  link->myTpdoCommIndex = uint16_t(tpdo->myCommIndex);
  link->myRpdoCommIndex = uint16_t(rpdo->myCommIndex);
  link->mySourcePosition = uint8_t(t.myStart);
  link->myDestinationPosition = uint8_t(r.myStart);
  link->myBitLength = uint16_t(t.myBits);  // at most 64 entries of 255 bits
  bool filled = true;
  for (uint32_t i = 0; filled && i < t.myCount; ++i) filled = link->mySourceObjects.Append(t.myObjects[i]);
  for (uint32_t i = 0; filled && i < r.myCount; ++i) filled = link->myDestinationObjects.Append(r.myObjects[i]);
  if (filled && multis->Append(link)) return true;
  delete link;
  return false;
}

}  // namespace

bool CollectDeviceConfiguredPdos(const uint16_t* indexes, uint32_t count, ConfiguredPdoGroupList* groups,
                                 const CanOpenDevice* device, bool isRpdo) {
  // The links keep node ids in one byte; 300 would read back as node 44.
  if (!IsValidNodeId(device->myNodeId)) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  uint32_t first = isRpdo ? kFirstRpdoCommObject : kFirstTpdoCommObject;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t commIndex = indexes[i];
    // An index of the other direction (0x1400 among the TPDOs) would be read as this one.
    if (commIndex < first || commIndex >= first + kPdoNumberCount) continue;
    uint32_t cobId = device->GetValueU32(commIndex, 1);
    if (cobId & kCobIdInvalidBit) continue;
    // The frame is the identifier the entry names, as the COB-ID usage reads it: bits 0-10
    // of an 11-bit entry (0x10000181 sends on 0x181), bits 0-28 of a 29-bit one. Bit 30 (RTR
    // not allowed) is no part of the frame. Bit 29 is: 0x20000181 and 0x181 are two frames.
    uint32_t identifier = CobIdOfEntry(cobId);
    if (identifier == 0) continue;  // 0 is no PDO's (NMT)
    uint32_t totalBits = 0;
    ConfiguredPdo* pdo = ReadPdo(device, commIndex, &totalBits);
    if (!pdo) return false;
    GroupKey key{identifier, uint8_t((cobId & kCobIdFrame29Bit) ? 1 : 0), totalBits};
    if (!AddToGroup(groups, key, pdo, isRpdo)) {
      delete pdo;
      return false;
    }
  }
  return true;
}

bool CollectConfiguredPdos(ConfiguredPdoGroupList* groups, const CanOpenConfig* project) {
  FreeConfiguredPdos(groups);
  // Link records keep node ids in one byte and the link list indexes node tables by them: an
  // id outside 1..127 (a damaged project) stops the reading, as it stops the COB-ID usage.
  for (const CanOpenDevice* node : project->myNodes) {
    if (!IsValidNodeId(node->myNodeId)) {
      DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
      return false;
    }
  }
  for (const CanOpenDevice* node : project->myNodes) {
    const EdsFile* eds = node->myEds;
    if (!eds) continue;
    if (!CollectDeviceConfiguredPdos(eds->myTxPdoNumbers.myItems, uint32_t(eds->myTxPdoNumbers.Count()), groups,
                                     node, false))
      return false;
    if (!CollectDeviceConfiguredPdos(eds->myRxPdoNumbers.myItems, uint32_t(eds->myRxPdoNumbers.Count()), groups,
                                     node, true))
      return false;
  }
  DropGroupsWithoutPartner(groups);
  return true;
}

bool MatchConfiguredPdoPair(const ConfiguredPdo* tpdo, const ConfiguredPdo* rpdo, SingleObjectLinkList* singles,
                            MultiObjectLinkList* multis) {
  SegmentSide t, r;
  for (;;) {
    if (t.myBits == 0 && r.myBits == 0) {
      SkipEmptyEntries(tpdo, &t);
      SkipEmptyEntries(rpdo, &r);
      if (t.myCursor >= tpdo->myEntryCount && r.myCursor >= rpdo->myEntryCount) return true;
    }
    // The side with fewer bits takes its next entry; on a tie (only at a segment's start)
    // the transmitter goes first.
    bool taken = t.myBits <= r.myBits ? TakeEntry(tpdo, &t) : TakeEntry(rpdo, &r);
    if (!taken) {
      // One side ran out while the other still waits for bits: the pair does not align.
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      return false;
    }
    if (t.myBits != r.myBits) continue;
    bool appended = t.myCount == 1 && r.myCount == 1 ? AppendSingle(tpdo, rpdo, t, r, singles)
                                                     : AppendMulti(tpdo, rpdo, t, r, multis);
    if (!appended) return false;
    t.myBits = r.myBits = 0;
    t.myCount = r.myCount = 0;
  }
}

bool MatchConfiguredPdos(const ConfiguredPdoGroupList* groups, SingleObjectLinkList* singles,
                         MultiObjectLinkList* multis) {
  singles->Clear();
  FreeMultiObjectLinks(multis);
  for (const ConfiguredPdoGroup* group : *groups) {
    for (const ConfiguredPdo* tpdo : group->myTransmitters) {
      for (const ConfiguredPdo* rpdo : group->myReceivers) {
        if (!MatchConfiguredPdoPair(tpdo, rpdo, singles, multis)) return false;
      }
    }
  }
  return true;
}

void FreeConfiguredPdos(ConfiguredPdoGroupList* groups) { groups->DeleteAll(); }

void FreeMultiObjectLinks(MultiObjectLinkList* multis) { multis->DeleteAll(); }
