// PdoGeneratorGroups: the grouping of link rows by COB-ID and by group key, the checks that
// reject groups whose rows disagree, the split by receiving node and the filtering of the
// PDO classes that may carry a group.
#include "config/PdoGenerator.h"

#include <algorithm>

#include "core/DYX_Error.h"
#include "config/CanOpenDevice.h"
#include "config/PdoCapability.h"
#include "config/PdoLinkList.h"
#include "eds/MappableObjectTable.h"

namespace {

// Destination objects at or below this index are dummies (data types): several rows may
// write the same one.
constexpr uint32_t kLastDummyIndex = 0x25F;

int CompareCobIdGroup(SortGroupNoCobId* const& group, const uint32_t& cobId) {
  return group->myCobId < cobId ? -1 : (group->myCobId > cobId ? 1 : 0);
}

int CompareKeyGroup(SortGroupNoCobId* const& group, const uint64_t& key) {
  return group->myKey < key ? -1 : (group->myKey > key ? 1 : 0);
}

// The parameters a group key holds.
struct KeyParameters {
  uint32_t type;
  uint32_t syncStart;
  uint32_t eventTimer;
  uint32_t inhibitTime;
};

KeyParameters ParametersOfKey(uint64_t key) {
  return {uint32_t(key & 0xFF), uint32_t((key >> 8) & 0xFF), uint32_t((key >> 16) & 0xFFFF),
          uint32_t((key >> 32) & 0xFFFF)};
}

bool InRange(const PdoValueRange& range, uint32_t value) {
  return value >= range.myMin && value <= range.myMax;
}

// A value against a TPDO parameter range: without a range only 0 is accepted.
bool AcceptsParameter(const PdoValueRange& range, uint32_t value) {
  return range.IsKnown() ? InRange(range, value) : value == 0;
}

bool SendsObject(const PdoLink& row, uint32_t entry) {
  for (uint32_t i = 0; i < RowSourceCount(row); ++i)
    if (RowSourceAt(row, i) == entry) return true;
  return false;
}

bool WritesObject(const PdoLink& row, uint32_t entry) {
  for (uint32_t i = 0; i < RowDestinationCount(row); ++i)
    if (RowDestinationAt(row, i) == entry) return true;
  return false;
}

PdoMapSourceObject* FindSourceObject(SortGroupNoCobId* group, uint32_t entry) {
  for (PdoMapSourceObject& object : group->mySourceObjects)
    if (object.myEntry == entry) return &object;
  return nullptr;
}

void RemoveRowFrom(DYX_GrowingArray<PdoLink*, 16>* rows, PdoLink* row) {
  int32_t at = rows->IndexOf(row);
  if (at < 0) return;
  // The last row takes its place: order does not matter here, the packing sorts.
  (*rows)[at] = (*rows)[rows->Count() - 1];
  rows->RemoveAt(rows->Count() - 1);
}

}  // namespace

// --- Grouping ---

bool PdoMapGenerator::GroupRows(DYX_GrowingArray<PdoLink, 1024>* visible, DYX_GrowingArray<PdoLink, 64>* hidden) {
  for (PdoLink& row : *visible)
    if (!GroupRow(&row)) return false;
  for (PdoLink& row : *hidden)
    if (!GroupRow(&row)) return false;
  return true;
}

bool PdoMapGenerator::GroupRow(PdoLink* row) {
  if (row->IsBlank()) return true;
  // Step 1: the last run's results go; a user COB-ID stays.
  row->myStatus = 0;
  if (row->HasGeneratedCobId()) row->myCobId = 0;
  // Step 3: a row still being typed takes no part.
  if (!row->IsComplete()) {
    if (row->HasSourceNode()) SetRowStatus(row, PDOLINK_WARN_INCOMPLETE_ROW);
    return true;
  }
  // A complete row must name objects its nodes have; one that does not (the nodes changed
  // under the list) cannot be placed and is shown as incomplete.
  PdoMapGeneratorNode* source = row->SourceSlot() < uint32_t(myNodes.Count()) ? myNodes[int32_t(row->SourceSlot())] : nullptr;
  PdoMapGeneratorNode* destination =
      row->DestinationSlot() < uint32_t(myNodes.Count()) ? myNodes[int32_t(row->DestinationSlot())] : nullptr;
  bool valid = source && destination;
  for (uint32_t i = 0; valid && i < RowSourceCount(*row); ++i)
    valid = RowSourceAt(*row, i) < uint32_t(source->myTable->myEntries.Count());
  for (uint32_t i = 0; valid && i < RowDestinationCount(*row); ++i)
    valid = RowDestinationAt(*row, i) < uint32_t(destination->myTable->myEntries.Count());
  if (!valid) {
    SetRowStatus(row, PDOLINK_WARN_INCOMPLETE_ROW);
    return true;
  }

  // Step 2: to the group of its COB-ID, else of its key.
  uint64_t key = row->GetGroupKey();
  uint32_t cobId = row->myCobId & kPdoLinkCobIdMask;
  DYX_GrowingArray<SortGroupNoCobId*, 16>* groups = cobId ? &myCobIdGroups : &myKeyGroups;
  SortGroupNoCobId** found =
      cobId ? groups->FindSortedWith(cobId, CompareCobIdGroup) : groups->FindSortedWith(key, CompareKeyGroup);
  SortGroupNoCobId* group = found ? *found : nullptr;
  if (!group) {
    group = cobId ? new SortGroupCobId : new SortGroupNoCobId;
    if (!group) {
      DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
      return false;
    }
    group->myKey = key;
    group->myCobId = cobId;
    group->mySourceNode = source;
    bool inserted = cobId ? groups->InsertSortedWith(group, cobId, CompareCobIdGroup)
                          : groups->InsertSortedWith(group, key, CompareKeyGroup);
    if (!inserted) {
      delete group;
      return false;
    }
  }
  if (!group->myRows.Append(row)) return false;
  ++myGroupedRows;
  return true;
}

// --- Checks ---

bool PdoMapGenerator::CheckDuplicateObjects(SortGroupNoCobId* group, bool* passed) {
  DYX_GrowingArray<uint32_t, 64> sent;      // destination slot << 24 | source entry
  DYX_GrowingArray<uint32_t, 64> written;   // destination words
  *passed = true;
  auto markSenders = [&](uint32_t entry, uint32_t code) {
    for (PdoLink* other : group->myRows)
      if (SendsObject(*other, entry)) SetRowStatus(other, code);
    *passed = false;
  };
  for (PdoLink* row : group->myRows) {
    uint32_t slot = row->DestinationSlot();
    const PdoMapGeneratorNode* destination = myNodes[int32_t(slot)];
    for (uint32_t i = 0; i < RowSourceCount(*row); ++i) {
      uint32_t entry = RowSourceAt(*row, i);
      // Steps 1 and 3: one object goes to one node once.
      uint32_t sentKey = slot << 24 | entry;
      if (sent.FindSorted(sentKey)) {
        markSenders(entry, PDOLINK_ERR_CANT_MAP_SAME_TRANSMIT_OBJECT_TWICE);
        continue;
      }
      if (!sent.InsertSorted(sentKey)) return false;
      uint32_t predecessor = i == 0 ? kPdoMapNone : RowSourceAt(*row, i - 1);
      PdoMapSourceObject* object = FindSourceObject(group, entry);
      if (!object) {
        if (!group->mySourceObjects.Append(PdoMapSourceObject{entry, predecessor})) return false;
        object = &group->mySourceObjects[group->mySourceObjects.Count() - 1];
      }
      if (predecessor == kPdoMapNone) continue;
      // A further object of a multi-object row must follow its predecessor in the TPDO: it
      // cannot follow two different objects, nor share its predecessor with another.
      bool conflict = object->myPredecessor != kPdoMapNone && object->myPredecessor != predecessor;
      for (const PdoMapSourceObject& other : group->mySourceObjects)
        if (other.myEntry != entry && other.myPredecessor == predecessor) conflict = true;
      if (conflict) {
        markSenders(entry, PDOLINK_ERR_OBJECT_ORDER);
        continue;
      }
      object->myPredecessor = predecessor;
    }
    // Steps 2 and 3: one object of a node is written by one row (dummies excepted).
    for (uint32_t j = 0; j < RowDestinationCount(*row); ++j) {
      uint32_t entry = RowDestinationAt(*row, j);
      uint32_t word = PdoLinkEndpoint(slot, entry);
      if (!written.FindSorted(word)) {
        if (!written.InsertSorted(word)) return false;
        continue;
      }
      if (destination->myTable->myEntries[int32_t(entry)].myIndex <= kLastDummyIndex) continue;
      for (PdoLink* other : group->myRows)
        if (other->DestinationSlot() == slot && WritesObject(*other, entry))
          SetRowStatus(other, PDOLINK_ERR_CANT_MAP_SAME_RECEIVE_OBJECT_TWICE);
      *passed = false;
    }
  }
  return true;
}

// The group reasons of a COB-ID group (0 when its rows agree), running the duplicate test
// when they do; bits above the class mean a failure to carry on (out of memory).
uint32_t PdoMapGenerator::CheckCobIdGroup(SortGroupNoCobId* group) {
  uint32_t reasons = 0;
  // Another service's identifier, or one that a PDO the run keeps goes on using (a locked
  // TPDO of another node would send on it too).
  if (IsCobIdUsed(group->myCobId) || MeetsKeptPdo(group)) reasons |= PDOLINK_ERR_COBID_IN_USE;
  const PdoLink* first = group->myRows[0];
  KeyParameters a = ParametersOfKey(first->GetGroupKey());
  for (int32_t r = 1; r < group->myRows.Count(); ++r) {
    const PdoLink* row = group->myRows[r];
    if (row->GetGroupKey() == group->myKey) continue;
    KeyParameters b = ParametersOfKey(row->GetGroupKey());
    if (row->SourceSlot() != first->SourceSlot()) reasons |= PDOLINK_ERR_SAME_COBID_DIFF_TRANSMITNODES;
    if (a.type != b.type)
      reasons |= IsSyncCyclicType(a.type) && IsSyncCyclicType(b.type) ? PDOLINK_ERR_SAME_COBID_DIFF_SYNC_ID
                                                                      : PDOLINK_ERR_SAME_COBID_DIFF_TRANSMISSION_TYPE;
    if (a.eventTimer != b.eventTimer) reasons |= PDOLINK_ERR_SAME_COBID_DIFF_EVENT_TIMER;
    if (a.inhibitTime != b.inhibitTime) reasons |= PDOLINK_ERR_SAME_COBID_DIFF_INHIBIT_TIME;
    if (a.syncStart != b.syncStart) reasons |= PDOLINK_ERR_SAME_COBID_DIFF_SYNC_START;
  }
  // One COB-ID is one PDO: its distinct objects must fit into 64 bits.
  DYX_GrowingArray<uint32_t, 64> distinct;
  uint32_t bits = 0;
  const MappableObjectTable* table = group->mySourceNode->myTable;
  for (const PdoLink* row : group->myRows) {
    if (row->SourceSlot() != first->SourceSlot()) continue;
    for (uint32_t i = 0; i < RowSourceCount(*row); ++i) {
      uint32_t entry = RowSourceAt(*row, i);
      if (distinct.FindSorted(entry)) continue;
      if (!distinct.InsertSorted(entry)) return kPdoMapNone;
      bits += table->myEntries[int32_t(entry)].myBitSize;
    }
  }
  if (bits > kPdoMapMaxEntries) reasons |= PDOLINK_ERR_TOO_MUCH_DATA_MAPPED;
  return reasons;
}

bool PdoMapGenerator::CheckGroups() {
  // Step 1: key groups.
  for (SortGroupNoCobId* group : myKeyGroups) {
    bool passed = false;
    if (!CheckDuplicateObjects(group, &passed)) return false;
    if (!passed) {
      FinishGroup(group, 0);
      continue;
    }
    if (!SplitByDestination(group)) return false;
  }
  // Step 2: COB-ID groups.
  for (SortGroupNoCobId* group : myCobIdGroups) {
    uint32_t reasons = CheckCobIdGroup(group);
    if (reasons == kPdoMapNone) return false;
    bool passed = false;
    if (!reasons && !CheckDuplicateObjects(group, &passed)) return false;
    if (reasons || !passed) {
      FinishGroup(group, reasons);
      continue;
    }
    SortGroupNoCobId** keyGroup = myKeyGroups.FindSortedWith(group->myKey, CompareKeyGroup);
    if (keyGroup && !(*keyGroup)->myFinishedFlag) group->myLinked = *keyGroup;
    if (!SplitByDestination(group)) return false;
  }
  // Step 3: by source node, by the TPDO the rows had in the last run, by COB-ID, so that a
  // COB-ID keeps its PDO from run to run where it can.
  auto order = [](const SortGroupNoCobId* g) {
    uint64_t nodeId = g->mySourceNode->myDevice->myNodeId;
    uint64_t tpdo = g->myRows.Count() ? g->myRows[0]->TpdoNumber() : kPdoNoNumber;
    return nodeId << 48 | tpdo << 32 | g->myCobId;
  };
  std::sort(myCobIdGroups.begin(), myCobIdGroups.end(),
            [&](const SortGroupNoCobId* a, const SortGroupNoCobId* b) { return order(a) < order(b); });
  return true;
}

// --- Destination groups ---

PdoMapDestinationGroup* PdoMapGenerator::NewDestinationGroup(PdoMapGeneratorNode* node) {
  PdoMapDestinationGroup* destination = new PdoMapDestinationGroup;
  if (!destination) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!myDestinationPool.Append(destination)) {
    delete destination;
    return nullptr;
  }
  destination->myNode = node;
  return destination;
}

void PdoMapGenerator::DropDestinationGroup(SortGroupNoCobId* group, int32_t at) {
  PdoMapDestinationGroup* destination = group->myDestinations[at];
  for (PdoLink* row : destination->myRows) RemoveRowFrom(&group->myRows, row);
  destination->myRows.Clear();
  // The record stays in the pool: a linked group may still point at it.
  group->myDestinations.RemoveAt(at);
}

void PdoMapGenerator::FinishGroup(SortGroupNoCobId* group, uint32_t code) {
  if (code > 1)
    for (PdoLink* row : group->myRows) SetRowStatus(row, code);
  group->myRows.Clear();
  for (PdoMapDestinationGroup* destination : group->myDestinations) destination->myRows.Clear();
  group->myDestinations.Clear();
  group->myFinishedFlag = 1;
}

bool PdoMapGenerator::SplitByDestination(SortGroupNoCobId* group) {
  // Step 1: one destination group per receiving node.
  for (PdoLink* row : group->myRows) {
    PdoMapGeneratorNode* node = myNodes[int32_t(row->DestinationSlot())];
    PdoMapDestinationGroup* destination = nullptr;
    for (PdoMapDestinationGroup* d : group->myDestinations)
      if (d->myNode == node) destination = d;
    if (!destination) {
      destination = NewDestinationGroup(node);
      if (!destination || !group->myDestinations.Append(destination)) return false;
    }
    if (!destination->myRows.Append(row)) return false;
    // The rows of one COB-ID were carried by one PDO of each end: a run over them places
    // them there again, so that a project read back and run again stays as it was.
    if (!group->myCobId) continue;
    if (group->myPreviousTpdo == kPdoNoNumber && row->HasTpdo()) group->myPreviousTpdo = row->TpdoNumber();
    if (destination->myPreviousRpdo == kPdoNoNumber && row->HasRpdo()) destination->myPreviousRpdo = row->RpdoNumber();
  }
  // Step 2: the same node's rows without COB-ID may join this group's PDOs.
  if (group->myLinked)
    for (PdoMapDestinationGroup* d : group->myDestinations)
      for (PdoMapDestinationGroup* other : group->myLinked->myDestinations)
        if (other->myNode == d->myNode) d->myLinked = other;
  // Step 3: the TPDO classes that accept the group.
  uint32_t code = FilterCapabilities(&group->mySourceNode->myTpdoCapabilities, &group->myTpdoCandidates,
                                     group->myCobId, group->myKey, true);
  if (code == kPdoMapNone) return false;
  if (code)
    for (PdoLink* row : group->myRows) SetRowStatus(row, code);
  // Step 4: the RPDO classes of every receiver.
  for (int32_t at = 0; at < group->myDestinations.Count();) {
    PdoMapDestinationGroup* destination = group->myDestinations[at];
    DYX_GrowingArray<PdoCapability*, 8> kept;
    code = FilterCapabilities(&destination->myNode->myRpdoCapabilities, &kept, group->myCobId, group->myKey, false);
    if (code == kPdoMapNone) return false;
    if (code) {
      for (PdoLink* row : destination->myRows) SetRowStatus(row, code);
      DropDestinationGroup(group, at);
      continue;
    }
    for (PdoCapability* capability : kept)
      if (!destination->myCandidates.Append(PdoMapCandidate{capability, 0, 0})) return false;
    ++at;
  }
  return true;
}

uint32_t PdoMapGenerator::FilterCapabilities(DYX_GrowingArray<PdoCapability*, 8>* nodeList,
                                             DYX_GrowingArray<PdoCapability*, 8>* result, uint32_t cobId, uint64_t key,
                                             bool isTpdo) {
  KeyParameters p = ParametersOfKey(key);
  uint32_t reasons = 0xFFFFFFFFu;
  bool considered = false;
  result->Clear();
  for (int32_t i = 0; i < nodeList->Count();) {
    PdoCapability* capability = (*nodeList)[i];
    // Step 1: a class without free PDOs is gone for the rest of the run.
    if (capability->myFreePdoNumbers.Count() == 0) {
      nodeList->RemoveAt(i);
      continue;
    }
    ++i;
    considered = true;
    // Step 2: the COB-ID; a class fixed to exactly this one is the only one to consider.
    bool last = false;
    if (cobId && capability->myCobIdRange.IsKnown()) {
      uint32_t lo = capability->myCobIdRange.myMin & kPdoLinkCobIdMask;
      uint32_t hi = capability->myCobIdRange.myMax & kPdoLinkCobIdMask;
      if (cobId < lo || cobId > hi) {
        reasons &= PDOLINK_ERR_BAD_COBID;
        continue;
      }
      if (lo == cobId && hi == cobId) {
        result->Clear();
        reasons = 0xFFFFFFFFu;
        last = true;
      }
    }
    // Steps 3 to 5: the parameters.
    uint32_t failures = 0;
    if (capability->myTransmissionTypeRange.IsKnown() && !InRange(capability->myTransmissionTypeRange, p.type))
      failures |= PDOLINK_ERR_BAD_TRANSMISSIONTYPE;
    // SYNC start 0 means "not used" and every TPDO takes it, also one whose entry allows
    // 1..240 only: a synchronous row keeps the description's default 0.
    if (isTpdo && p.type >= 1 && p.type <= 251 && p.syncStart != 0 &&
        !AcceptsParameter(capability->mySyncStartRange, p.syncStart))
      failures |= PDOLINK_ERR_BAD_SYNCSTART;
    if (isTpdo && IsEventDrivenType(p.type)) {
      if (!AcceptsParameter(capability->myEventTimerRange, p.eventTimer)) failures |= PDOLINK_ERR_BAD_EVENTTIMER;
      if (!AcceptsParameter(capability->myInhibitTimeRange, p.inhibitTime)) failures |= PDOLINK_ERR_BAD_INHIBITTIME;
    }
    // Step 6.
    if (failures)
      reasons &= failures;
    else if (!result->Append(capability))
      return kPdoMapNone;
    if (last) break;
  }
  if (result->Count()) return 0;
  // No PDO of that direction left on the node at all: nothing to compare, so the rows are
  // told that the node has run out of PDOs.
  if (!considered) return isTpdo ? PDOLINK_ERR_NO_MORE_TPDOS : PDOLINK_ERR_NO_MORE_RPDOS;
  // Step 7.
  uint32_t code = (reasons & 0x0FFFFFFFu) ? reasons : PDOLINK_ERR_NO_PROPER_MATCH;
  return isTpdo ? code | PDOLINK_ERR_TPDO_SIDE : code;
}
