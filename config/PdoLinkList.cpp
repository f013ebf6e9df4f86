// PdoLinkList: node infos, the table cache, the rows and the valid ranges of a row.
#include "config/PdoLinkList.h"

#include <new>

#include "core/DYX_Error.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/PdoCapability.h"
#include "eds/EdsFile.h"
#include "eds/MappableObjectTable.h"

// Keeps the nodes, object tables and rows of the link list, and works out which values a row may
// take. A row names a node by its slot, the position in myNodeInfos, and an object by its entry in
// that node's table, so RebuildNodeInfos has to run before rows can be resolved. Tables are cached
// per EDS and extra objects are owned here, while node infos and rows merely point to them.
// GetValidRanges resolves a row's slots and combines the capabilities of both ends.
PdoLinkList::PdoLinkList() {
  // Slot 0 is a real slot, so "no node" has to be -1.
  for (int32_t& slot : mySlotOfNodeId) slot = -1;
}

PdoLinkList::~PdoLinkList() { Clear(); }

// Rows point to the extra objects without owning them, so both go together; afterwards the list is
// empty and the mapping counts as not valid.
void PdoLinkList::Clear() {
  FreeExtraObjects();
  myVisibleRows.Clear();
  myHiddenRows.Clear();
  ClearNodeInfos();
  myTemplateRow = PdoLink();
  myMappingValid = 0;
}

// --- Node infos ---

void PdoLinkList::ClearNodeInfos() {
  // The infos point into the table cache, so they are deleted before the tables.
  for (NodePdoInfo* info : myNodeInfos) NodePdoInfo::Delete(info);
  myNodeInfos.Clear();
  for (int32_t& slot : mySlotOfNodeId) slot = -1;
  FreeTableCache();
}

// All or nothing: a failure leaves no infos at all. Devices without an EDS get no slot, so for
// nodes A, B (no EDS) and C, C has slot 1. Rows are not touched, and slot numbers stored in them
// are read against the new numbering.
bool PdoLinkList::RebuildNodeInfos(CanOpenConfig* project) {
  ClearNodeInfos();
  for (CanOpenDevice* device : project->myNodes) {
    if (!device->myEds) continue;
    NodePdoInfo* info = new NodePdoInfo;
    if (!info) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      ClearNodeInfos();
      return false;
    }
    info->myDevice = device;
    // Devices that share an EdsFile receive the same table, which stays the cache's property.
    info->myMappableObjects = GetEdsObjects(device->myEds);
    // Append comes last, so an info that failed is not in the list yet. It is deleted here, and
    // ClearNodeInfos deletes the others without meeting it twice.
    if (!info->myMappableObjects || !info->Update() || !myNodeInfos.Append(info)) {
      NodePdoInfo::Delete(info);
      ClearNodeInfos();
      return false;
    }
  }
  int32_t taking = 0;
  for (int32_t slot = 0; slot < myNodeInfos.Count(); ++slot) {
    const CanOpenDevice* device = myNodeInfos[slot]->myDevice;
    // The check guards the array index. If two devices carry the same node id, the later slot
    // wins.
    if (IsValidNodeId(device->myNodeId)) mySlotOfNodeId[device->myNodeId] = slot;
    myNodeInfos[slot]->myMarkedFlag = device->mySelectedFlag ? 1 : 0;
    taking += myNodeInfos[slot]->myMarkedFlag;
  }
  // With fewer than two nodes selected no link could be shown: every node takes part.
  if (taking < 2)
    for (NodePdoInfo* info : myNodeInfos) info->myMarkedFlag = 1;
  return true;
}

// An empty endpoint has slot 0xFF, which gives null as long as the list holds fewer than 256
// nodes.
NodePdoInfo* PdoLinkList::NodeInfoOfSlot(uint32_t slot) const {
  if (slot >= uint32_t(myNodeInfos.Count())) return nullptr;
  return myNodeInfos[int32_t(slot)];
}

int32_t PdoLinkList::SlotOfNodeId(uint32_t nodeId) const {
  if (!IsValidNodeId(nodeId)) return -1;
  return mySlotOfNodeId[nodeId];
}

CanOpenDevice* PdoLinkList::DeviceOfSlot(uint32_t slot) const {
  NodePdoInfo* info = NodeInfoOfSlot(slot);
  return info ? info->myDevice : nullptr;
}

// An end without a node does not exclude the row, so the blank row takes part; one unmarked node
// at either end is enough to hide it.
bool PdoLinkList::RowTakesPart(const PdoLink& row) const {
  const NodePdoInfo* source = NodeInfoOfSlot(row.SourceSlot());
  const NodePdoInfo* destination = NodeInfoOfSlot(row.DestinationSlot());
  if (source && !source->myMarkedFlag) return false;
  if (destination && !destination->myMarkedFlag) return false;
  return true;
}

// Locked means that both halves are fixed, communication and mapping. The RPDO distance between
// the two objects serves TPDOs as well, since both pairs lie equally far apart: 0x1801 leads to
// 0x1A01.
bool PdoLinkList::IsPdoLocked(const CanOpenDevice* device, uint32_t commIndex) {
  return CanOpenDevice::IsPdoCommFixed(commIndex, device) &&
         CanOpenDevice::IsPdoMappingFixed(commIndex + (kFirstRpdoMappingObject - kFirstRpdoCommObject), device);
}

// The returned table belongs to the cache and lives until ClearNodeInfos; the caller must not
// delete it.
MappableObjectTable* PdoLinkList::GetEdsObjects(const EdsFile* eds) {
  if (!eds) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return nullptr;
  }
  // The key is the address of the EdsFile, not its content, so two loaded copies of one EDS get
  // separate tables.
  for (MappableObjectTable* table : myTableCache)
    if (table->myEdsFile == eds) return table;
  MappableObjectTable* table = new (std::nothrow) MappableObjectTable;
  if (!table) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!eds->BuildMappableObjectTable(table) || !myTableCache.Append(table)) {
    delete table;
    return nullptr;
  }
  table->myEdsFile = eds;
  // Runs once per table, when it enters the cache; later hits return it as prepared here.
  SetMappableSizeMasks(table);
  return table;
}

void PdoLinkList::FreeTableCache() {
  for (MappableObjectTable* table : myTableCache) delete table;
  myTableCache.Clear();
}

// --- Rows ---

void PdoLinkList::FreeExtraObjects() {
  // Leaves the rows' myExtraObjects pointers dangling, so callers must drop the rows straight
  // afterwards.
  for (PdoLinkExtraObjects* extra : myExtraObjects) delete extra;
  myExtraObjects.Clear();
}

// Emptying both lists first makes every row a new one. On failure both end up empty and
// myMappingValid keeps its former value.
bool PdoLinkList::ResetRows(int32_t visibleCount, int32_t hiddenCount) {
  FreeExtraObjects();
  myVisibleRows.Clear();
  myHiddenRows.Clear();
  // New slots are value-initialised: blank rows.
  if (!myVisibleRows.SetSize(visibleCount) || !myHiddenRows.SetSize(hiddenCount)) {
    myVisibleRows.Clear();
    myHiddenRows.Clear();
    return false;
  }
  myMappingValid = 1;
  return true;
}

bool PdoLinkList::AppendBlankRow() { return myVisibleRows.Append(PdoLink()); }

bool PdoLinkList::DeleteRow(int32_t row) {
  // The last row is the blank row, where the user types a new link: it stays.
  if (row < 0 || row >= myVisibleRows.Count() - 1) return false;
  // Extra objects of the removed row stay in myExtraObjects until the next reset, because the row
  // does not own them.
  myVisibleRows.RemoveAt(row);
  return true;
}

// The list owns the record from the moment it is appended; the caller just stores the pointer in a
// row.
PdoLinkExtraObjects* PdoLinkList::NewExtraObjects() {
  PdoLinkExtraObjects* extra = new PdoLinkExtraObjects;
  if (!extra) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!myExtraObjects.Append(extra)) {
    delete extra;
    return nullptr;
  }
  return extra;
}

// --- Valid ranges ---

namespace {

// Bits above the identifier are masked off the range's minimum, to match CobIdValue, which has
// them removed too.
bool IsExactCobId(const PdoCapability* capability, uint32_t cobId) {
  return capability->myCobIdRange.IsSingleValue() && (capability->myCobIdRange.myMin & kCobIdMask29) == cobId;
}

// The source TPDO class a user COB-ID names: the one fixed to exactly that identifier, else
// the only one whose range admits it; null when none or several do.
const PdoCapability* FindSourceCapability(const NodePdoInfo* source, uint32_t cobId) {
  // An exact match ends the search even after wider classes were counted. If two ranges admit
  // 0x181 and a third class is fixed to it, the third is returned; without that third class the
  // result is null.
  const PdoCapability* last = nullptr;
  int32_t admitting = 0;
  for (const PdoCapability* capability : source->myTpdoCapabilities) {
    if (IsExactCobId(capability, cobId)) return capability;
    if (capability->AdmitsCobId(cobId)) {
      ++admitting;
      last = capability;
    }
  }
  return admitting == 1 ? last : nullptr;
}

// Stricter than the source search: a range that merely admits the COB-ID does not select a class,
// and the caller falls back to the node's combined ranges.
const PdoCapability* FindExactRpdoCapability(const NodePdoInfo* destination, uint32_t cobId) {
  for (const PdoCapability* capability : destination->myRpdoCapabilities)
    if (IsExactCobId(capability, cobId)) return capability;
  return nullptr;
}

bool SetFromRange(DYX_RangeSet* set, const PdoValueRange& range) {
  set->Clear();
  // An unknown range yields an empty set and still counts as success; false means that adding to
  // the set failed.
  return !range.IsKnown() || set->Add(range.myMin, range.myMax);
}

bool SetFromSet(DYX_RangeSet* set, const DYX_RangeSet& source) {
  set->Clear();
  return set->AddAll(source);
}

}  // namespace

// Sets that were not asked for stay empty. After false the ranges may be partly filled and must
// not be used.
bool PdoLinkList::GetValidRanges(const PdoLink& row, PdoLinkRanges* ranges, uint32_t mask) const {
  ranges->Clear();
  // The SYNC types are cut out of the type set in step 5, so that set has to be computed even if
  // the caller did not ask for it.
  if (mask & PDOLINK_MASK_SYNC_TYPES) mask |= PDOLINK_MASK_TRANSMISSION_TYPE;
  const NodePdoInfo* source = NodeInfoOfSlot(row.SourceSlot());
  if (!source) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  // A destination slot that finds no node is treated like a missing destination: the source alone
  // then limits the values.
  const NodePdoInfo* destination = row.HasDestinationNode() ? NodeInfoOfSlot(row.DestinationSlot()) : nullptr;

  // Step 1: a user COB-ID may name one TPDO class of the source and one RPDO class of the
  // destination.
  const PdoCapability* sourceClass = nullptr;
  const PdoCapability* destinationClass = nullptr;
  // A generated COB-ID does not narrow anything, since the generator may choose another one.
  if (row.HasUserCobId()) {
    uint32_t cobId = row.CobIdValue();
    sourceClass = FindSourceCapability(source, cobId);
    if (destination) destinationClass = FindExactRpdoCapability(destination, cobId);
  }

  DYX_RangeSet* sets = ranges->mySets;
  // Step 2: COB-IDs both ends accept.
  if (mask & PDOLINK_MASK_COBID) {
    // Uses the ranges of the whole node even when step 1 found a class, so the COB-ID choice is
    // not reduced to the one already entered.
    if (!SetFromSet(&sets[PDOLINK_RANGE_COBID], source->myTpdoRanges[NODEPDO_RANGE_COBID])) return false;
    if (destination && !sets[PDOLINK_RANGE_COBID].IntersectWith(destination->myRpdoRanges[NODEPDO_RANGE_COBID]))
      return false;
  }
  // Step 3: the parameters of the one source class, else of all source TPDOs.
  struct Parameter {
    uint32_t maskBit;
    uint32_t rangeIndex;
    uint32_t nodeRange;
    PdoValueRange PdoCapability::*member;
  };
  // Pairs each mask bit with its result set, the node's combined range and the matching member of
  // a single class, so one loop serves all four parameters. Timers and SYNC start depend on the
  // sender alone; the type is narrowed again in step 4.
  static const Parameter kParameters[] = {
      {PDOLINK_MASK_TRANSMISSION_TYPE, PDOLINK_RANGE_TRANSMISSION_TYPE, NODEPDO_RANGE_TRANSMISSION_TYPE,
       &PdoCapability::myTransmissionTypeRange},
      {PDOLINK_MASK_EVENT_TIMER, PDOLINK_RANGE_EVENT_TIMER, NODEPDO_RANGE_EVENT_TIMER,
       &PdoCapability::myEventTimerRange},
      {PDOLINK_MASK_INHIBIT_TIME, PDOLINK_RANGE_INHIBIT_TIME, NODEPDO_RANGE_INHIBIT_TIME,
       &PdoCapability::myInhibitTimeRange},
      {PDOLINK_MASK_SYNC_START, PDOLINK_RANGE_SYNC_START, NODEPDO_RANGE_SYNC_START, &PdoCapability::mySyncStartRange},
  };
  for (const Parameter& p : kParameters) {
    if (!(mask & p.maskBit)) continue;
    bool filled = sourceClass ? SetFromRange(&sets[p.rangeIndex], sourceClass->*p.member)
                              : SetFromSet(&sets[p.rangeIndex], source->myTpdoRanges[p.nodeRange]);
    if (!filled) return false;
  }
  // Step 4: the type the receiver accepts too.
  DYX_RangeSet* types = &sets[PDOLINK_RANGE_TRANSMISSION_TYPE];
  if ((mask & PDOLINK_MASK_TRANSMISSION_TYPE) && destination) {
    DYX_RangeSet accepted;
    bool filled = destinationClass ? SetFromRange(&accepted, destinationClass->myTransmissionTypeRange)
                                   : SetFromSet(&accepted, destination->myRpdoRanges[NODEPDO_RANGE_TRANSMISSION_TYPE]);
    if (!filled || !types->IntersectWith(accepted)) return false;
  }
  // Step 5: the synchronous cyclic types among them.
  if (mask & PDOLINK_MASK_SYNC_TYPES) {
    // With types 0, 1..10 and 254 left after step 4, the intersection with 1..240 keeps 1..10.
    DYX_RangeSet cyclic;
    if (!cyclic.Add(kFirstSyncTransmissionType, kLastSyncTransmissionType) ||
        !sets[PDOLINK_RANGE_SYNC_TYPES].SetIntersection(*types, cyclic))
      return false;
  }
  return true;
}
