// PdoGenerator: the run as a whole, the COB-ID sets and the per-node records with their
// dummy tables.
#include "config/PdoGenerator.h"

#include <algorithm>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "config/CanOpenConfig.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/CobIdUsage.h"
#include "config/PdoCapability.h"
#include "config/PdoLinkList.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"
#include "eds/MappableObjectTable.h"

// --- Records ---

void* PdoMapDestinationGroup::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void PdoMapDestinationGroup::operator delete(void* p) { DYX_Free(p); }
void* SortGroupNoCobId::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void SortGroupNoCobId::operator delete(void* p) { DYX_Free(p); }
void* PdoMapGeneratorNode::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void PdoMapGeneratorNode::operator delete(void* p) { DYX_Free(p); }

PdoMapGeneratorNode::~PdoMapGeneratorNode() {
  for (DummyFill*& fill : myDummyFills) {
    DYX_Free(fill);
    fill = nullptr;
  }
}

// --- The run ---

PdoMapGenerator::PdoMapGenerator(CanOpenConfig* project, ConfigHost* host, uint32_t disabledCobIdValue)
    : myProject(project), myHost(host), myDisabledCobIdValue(disabledCobIdValue) {}

PdoMapGenerator::~PdoMapGenerator() {
  FreeGroups();
  FreeNodes();
}

void PdoMapGenerator::FreeGroups() {
  myCobIdGroups.DeleteAll();
  myKeyGroups.DeleteAll();
  myDestinationPool.DeleteAll();
}

void PdoMapGenerator::FreeNodes() {
  myNodes.DeleteAll();
  myUsedCobIds.Clear();
  myKeptCobIds.Clear();
  myCobIdPool.Clear();
  myPoolCursor = 0;
}

bool PdoMapGenerator::SetRowStatus(PdoLink* row, uint32_t code) {
  if (!row->MergeStatus(code)) return false;
  if (PdoLinkStatusClassOf(code) > PDOLINK_CLASS_WARNING) myFailedFlag = 1;
  return true;
}

bool PdoMapGenerator::Generate(PdoLinkList* list) {
  myList = list;
  myFailedFlag = 0;
  myAbortFlag = 0;
  myGroupedRows = 0;
  myPlacedRows = 0;
  FreeGroups();
  FreeNodes();
  bool carried = InitCobIds() && InitNodes() && GroupRows(&list->myVisibleRows, &list->myHiddenRows) &&
                 CheckGroups() && PackAll();
  FreeGroups();
  if (!carried) {
    myFailedFlag = 1;
    list->myMappingValid = 0;
    FreeNodes();
    return false;
  }
  list->myMappingValid = myFailedFlag ? 0 : 1;
  if (myFailedFlag) {
    WithdrawResults(list);
    FreeNodes();
    return true;
  }
  bool written = Apply();
  FreeNodes();
  if (!written) {
    // The project is as it was: the rows must not show PDOs it does not hold.
    myFailedFlag = 1;
    list->myMappingValid = 0;
    WithdrawResults(list);
  }
  return written;
}

void PdoMapGenerator::WithdrawResults(PdoLinkList* list) {
  // The rows keep what the user chose; generated values and PDO numbers are withdrawn.
  for (PdoLink& row : list->myVisibleRows) {
    if (row.HasGeneratedCobId()) row.myCobId = 0;
    row.ClearPdoAssignment();
  }
}

// --- COB-IDs ---

bool PdoMapGenerator::IsCobIdUsed(uint32_t cobId) const {
  int32_t lo = 0, hi = myUsedCobIds.Count() - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (myUsedCobIds[mid] == cobId) return true;
    if (myUsedCobIds[mid] < cobId)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return false;
}

bool PdoMapGenerator::AddUsedCobId(uint32_t cobId) { return myUsedCobIds.InsertSortedUnique(cobId); }

bool PdoMapGenerator::InitCobIds() {
  // Step 1: every identifier the network uses for anything but PDOs; the PDOs are rewritten.
  CobIdUsageList usages;
  bool collected = myProject->CollectCobIds(kCobIdExcludePdos, &usages);
  bool added = collected;
  for (int32_t i = 0; added && i < usages.Count(); ++i) added = AddUsedCobId(usages[i]->myCobId);
  DeleteCobIdUsages(&usages);
  if (!added) return false;

  // The identifiers of the PDOs the run cannot rewrite stay taken as well.
  if (!CollectKeptCobIds()) return false;

  // Step 2: the node ids present.
  bool present[kLastNodeId + 1] = {};
  for (const CanOpenDevice* device : myProject->myNodes)
    if (IsValidNodeId(device->myNodeId)) present[device->myNodeId] = true;

  // Step 3: the predefined PDO identifiers, those of absent nodes first, highest id first:
  // a node added later keeps its own predefined identifiers free as long as possible.
  static const uint32_t kBases[] = {0x180, 0x200, 0x280, 0x300, 0x380, 0x400, 0x480, 0x500};
  for (bool presentPass : {false, true})
    for (uint32_t base : kBases)
      for (uint32_t id = kLastNodeId; id >= kFirstNodeId; --id)
        if (present[id] == presentPass && !myCobIdPool.Append(base + id)) return false;
  myPoolCursor = 0;
  return true;
}

bool IsPdoCobIdKept(const CanOpenDevice* device, uint32_t comm) {
  if (CanOpenDevice::IsPdoCommFixed(comm, device)) return true;
  EdsObjectInfo info;
  if (!device->GetObjectInfo(&info, comm, 1, false, nullptr)) return true;
  // A used PDO is written within its limits (without both, its class holds its current
  // value alone); equal limits, or a low limit of all ones, write nothing.
  if (!info.myLowLimit || !info.myHighLimit) return true;
  uint32_t low = PdoLimitWord(info.myLowLimit, info.myBitLength, 0);
  uint32_t high = PdoLimitWord(info.myHighLimit, info.myBitLength, 0xFFFFFFFFu);
  return low == kCobIdNoLimit || low == high;
}

bool PdoMapGenerator::CollectKeptCobIds() {
  // Nodes outside the run (none with a description, as the list holds them all) keep every PDO.
  bool inRun[kLastNodeId + 1] = {};
  for (int32_t slot = 0; slot < myList->NodeCount(); ++slot) {
    const NodePdoInfo* info = myList->NodeInfoOfSlot(uint32_t(slot));
    if (info && info->myDevice && IsValidNodeId(info->myDevice->myNodeId)) inRun[info->myDevice->myNodeId] = true;
  }
  DYX_QuietScope quiet;  // absent entries are looked up on purpose
  for (const CanOpenDevice* device : myProject->myNodes) {
    const EdsFile* eds = device->myEds;
    if (!eds || !IsValidNodeId(device->myNodeId)) continue;
    for (bool isTpdo : {true, false}) {
      const DYX_GrowingArray<uint16_t, 16>& list = isTpdo ? eds->myTxPdoNumbers : eds->myRxPdoNumbers;
      for (uint16_t comm : list) {
        uint32_t value = 0;
        if (!device->FindValueU32(comm, 1, &value) || (value & kCobIdInvalidBit)) continue;
        if (inRun[device->myNodeId] && !IsPdoCobIdKept(device, comm)) continue;
        PdoMapKeptCobId kept;
        kept.myCobId = CobIdOfEntry(value);
        kept.myNodeId = device->myNodeId;
        kept.myComm = comm;
        kept.myIsTpdo = isTpdo ? 1 : 0;
        if (!myKeptCobIds.Append(kept)) return false;
      }
    }
  }
  std::sort(myKeptCobIds.begin(), myKeptCobIds.end(),
            [](const PdoMapKeptCobId& a, const PdoMapKeptCobId& b) { return a.myCobId < b.myCobId; });
  return true;
}

bool PdoMapGenerator::IsCobIdKept(uint32_t cobId) const {
  const PdoMapKeptCobId* end = myKeptCobIds.end();
  const PdoMapKeptCobId* at = std::lower_bound(myKeptCobIds.begin(), end, cobId,
                                               [](const PdoMapKeptCobId& k, uint32_t id) { return k.myCobId < id; });
  return at != end && at->myCobId == cobId;
}

bool PdoMapGenerator::MeetsKeptPdo(const SortGroupNoCobId* group) const {
  const PdoMapKeptCobId* end = myKeptCobIds.end();
  const PdoMapKeptCobId* at =
      std::lower_bound(myKeptCobIds.begin(), end, group->myCobId,
                       [](const PdoMapKeptCobId& k, uint32_t id) { return k.myCobId < id; });
  for (; at != end && at->myCobId == group->myCobId; ++at) {
    bool meant = false;
    for (const PdoLink* row : group->myRows) {
      uint32_t slot = at->myIsTpdo ? row->SourceSlot() : row->DestinationSlot();
      if (slot < uint32_t(myNodes.Count()) && myNodes[int32_t(slot)]->myDevice->myNodeId == at->myNodeId) {
        meant = true;
        break;
      }
    }
    if (!meant) return true;
  }
  return false;
}

bool PdoMapGenerator::CanCarryRows(const PdoMapGeneratorNode* node, uint32_t position, bool isTpdo) const {
  const CanOpenDevice* device = node->myDevice;
  const DYX_GrowingArray<uint16_t, 16>& list = isTpdo ? device->myEds->myTxPdoNumbers : device->myEds->myRxPdoNumbers;
  if (position >= uint32_t(list.Count())) return false;
  uint32_t comm = list[int32_t(position)];
  DYX_QuietScope quiet;
  if (!IsPdoCobIdKept(device, comm)) return true;
  // Its COB-ID stays as it is: a PDO switched off (bit 31) would stay off under its rows.
  return (device->GetValueU32(comm, 1) & kCobIdInvalidBit) == 0;
}

// --- Nodes ---

bool PdoMapGenerator::InitNodes() {
  for (int32_t slot = 0; slot < myList->NodeCount(); ++slot) {
    PdoMapGeneratorNode* node = new PdoMapGeneratorNode;
    if (!node) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    if (!myNodes.Append(node)) {
      delete node;
      return false;
    }
    node->mySlot = uint32_t(slot);
    node->myInfo = myList->NodeInfoOfSlot(uint32_t(slot));
    if (!InitNode(node)) return false;
  }
  return true;
}

namespace {

bool CopyCapabilities(const DYX_GrowingArray<PdoCapability*, 8>& from, DYX_GrowingArray<PdoCapability*, 8>* to) {
  for (PdoCapability* capability : from)
    if (!to->Append(capability)) return false;
  return true;
}

}  // namespace

bool PdoMapGenerator::InitNode(PdoMapGeneratorNode* node) {
  NodePdoInfo* info = node->myInfo;
  if (!info || !info->myDevice || !info->myDevice->myEds || !info->myMappableObjects) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  node->myDevice = info->myDevice;
  node->myTable = info->myMappableObjects;
  // Step 1: the dummy table.
  if (!BuildDummyTable(node)) return false;
  // Step 2: the settings' value for switched-off PDOs.
  node->myDisabledCobIdValue = myDisabledCobIdValue;
  // Step 3: the classes, each with all its positions free unless its one fixed COB-ID is
  // already taken by another service.
  if (!CopyCapabilities(info->myTpdoCapabilities, &node->myTpdoCapabilities) ||
      !CopyCapabilities(info->myRpdoCapabilities, &node->myRpdoCapabilities))
    return false;
  for (bool isTpdo : {true, false}) {
    for (PdoCapability* capability : isTpdo ? node->myTpdoCapabilities : node->myRpdoCapabilities) {
      capability->myFreePdoNumbers.Clear();
      if (capability->myCobIdRange.IsSingleValue() && IsCobIdUsed(capability->myCobIdRange.myMin & kPdoLinkCobIdMask))
        continue;
      for (uint32_t position : capability->myPdoNumbers)
        if (CanCarryRows(node, position, isTpdo) && !capability->myFreePdoNumbers.Append(position)) return false;
    }
  }
  // Step 4: one slot per PDO of the description.
  const EdsFile* eds = node->myDevice->myEds;
  if (!node->myTpdoSlots.SetSize(eds->myTxPdoNumbers.Count()) || !node->myRpdoSlots.SetSize(eds->myRxPdoNumbers.Count()))
    return false;
  for (int32_t p = 0; p < node->myTpdoSlots.Count(); ++p) node->myTpdoSlots[p].myPosition = uint32_t(p);
  for (int32_t p = 0; p < node->myRpdoSlots.Count(); ++p) node->myRpdoSlots[p].myPosition = uint32_t(p);
  return true;
}

namespace {

DummyFill* NewFill() {
  void* memory = DYX_Alloc(sizeof(DummyFill));
  if (!memory) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  return new (memory) DummyFill();
}

// The 28 CANopen data types (0..27) are the ones a dummy entry can stand for.
constexpr uint32_t kLastDummyDataType = 27;

}  // namespace

bool PdoMapGenerator::BuildDummyTable(PdoMapGeneratorNode* node) {
  const MappableObjectTable* table = node->myTable;
  // Step 1: each enabled dummy type fills a gap of its own size; the first of a size wins.
  for (int32_t i = 0; i < table->myEntries.Count(); ++i) {
    const MappableObjectEntry& entry = table->myEntries[i];
    if (entry.myIndex >= 0x1000 || entry.myOffset != -1) break;  // the dummy entries come first
    if (entry.myIndex > kLastDummyDataType) continue;
    uint32_t bits = GetDataTypeBitSize(entry.myIndex);
    if (bits == 0 || bits > kPdoMapMaxEntries || node->myDummyFills[bits - 1]) continue;
    DummyFill* fill = NewFill();
    if (!fill) return false;
    fill->myCount = 1;
    fill->myEntries[0] = uint16_t(i);
    node->myDummyFills[bits - 1] = fill;
  }
  // Step 2: other sizes as the sum of two filled sizes with the fewest entries, the larger
  // first part winning ties: 24 bits from 16 + 8, not 8 + 16.
  for (uint32_t gap = 1; gap <= kPdoMapMaxEntries; ++gap) {
    if (node->myDummyFills[gap - 1]) continue;
    const DummyFill* bestA = nullptr;
    const DummyFill* bestB = nullptr;
    for (uint32_t a = gap - 1; a >= 1; --a) {
      const DummyFill* fa = node->myDummyFills[a - 1];
      const DummyFill* fb = node->myDummyFills[gap - a - 1];
      if (!fa || !fb) continue;
      if (!bestA || fa->myCount + fb->myCount < bestA->myCount + bestB->myCount) {
        bestA = fa;
        bestB = fb;
      }
    }
    if (!bestA || bestA->myCount + bestB->myCount > kPdoMapMaxEntries) continue;
    DummyFill* fill = NewFill();
    if (!fill) return false;
    for (uint32_t k = 0; k < bestA->myCount; ++k) fill->myEntries[fill->myCount++] = bestA->myEntries[k];
    for (uint32_t k = 0; k < bestB->myCount; ++k) fill->myEntries[fill->myCount++] = bestB->myEntries[k];
    node->myDummyFills[gap - 1] = fill;
  }
  return true;
}
