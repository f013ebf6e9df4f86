// PdoGeneratorPacking: fills TPDOs with the groups' source objects (fixed mappings first,
// then first fit), picks for every receiver an RPDO that takes exactly those objects (dummy
// entries in the gaps), takes the lowest free PDO positions and chooses the COB-IDs.
#include "config/PdoGenerator.h"

#include <algorithm>
#include <utility>

#include "core/DYX_Error.h"
#include "config/CanOpenDevice.h"
#include "config/CanOpenDeviceComm.h"
#include "config/PdoCapability.h"
#include "eds/EdsFile.h"
#include "eds/MappableObjectTable.h"

namespace {

using ObjectList = DYX_GrowingArray<uint32_t, 64>;

// The first four TPDOs and RPDOs of a node have predefined identifiers (CiA 301):
// TPDO p: 0x180 + 0x100 p + node id; RPDO q: 0x200 + 0x100 q + node id.
constexpr uint32_t kPredefinedPdos = 4;
constexpr uint32_t kFirstTpdoCobId = 0x180;
constexpr uint32_t kFirstRpdoCobId = 0x200;
constexpr uint32_t kPdoCobIdStep = 0x100;

uint32_t EntryBits(const PdoMapGeneratorNode* node, uint32_t entry) {
  return node->myTable->myEntries[int32_t(entry)].myBitSize;
}

uint32_t RowBits(const PdoMapGeneratorNode* source, const PdoLink& row) {
  uint32_t bits = 0;
  for (uint32_t i = 0; i < RowSourceCount(row); ++i) bits += EntryBits(source, RowSourceAt(row, i));
  return bits;
}

bool HasFreeCapability(const DYX_GrowingArray<PdoCapability*, 8>& list) {
  for (const PdoCapability* capability : list)
    if (capability->myFreePdoNumbers.Count()) return true;
  return false;
}

// Out of PDOs: "no matching" while the node still has a free PDO of another class, else
// "no more".
uint32_t NoTpdoCode(const PdoMapGeneratorNode* node) {
  return HasFreeCapability(node->myTpdoCapabilities) ? PDOLINK_ERR_NO_MATCHING_TPDOS : PDOLINK_ERR_NO_MORE_TPDOS;
}
uint32_t NoRpdoCode(const PdoMapGeneratorNode* node) {
  return HasFreeCapability(node->myRpdoCapabilities) ? PDOLINK_ERR_NO_MATCHING_RPDOS : PDOLINK_ERR_NO_MORE_RPDOS;
}

bool InList(const ObjectList& list, uint32_t entry) {
  for (uint32_t e : list)
    if (e == entry) return true;
  return false;
}

void RemoveRowFrom(DYX_GrowingArray<PdoLink*, 16>* rows, PdoLink* row) {
  int32_t at = rows->IndexOf(row);
  if (at < 0) return;
  (*rows)[at] = (*rows)[rows->Count() - 1];
  rows->RemoveAt(rows->Count() - 1);
}

// The row of a destination group, or of its linked one, whose first source object is entry;
// owner tells which of the two holds it.
PdoLink* FindRowSending(PdoMapDestinationGroup* destination, uint32_t entry, PdoMapDestinationGroup** owner) {
  for (PdoMapDestinationGroup* d : {destination, destination->myLinked}) {
    if (!d) continue;
    for (PdoLink* row : d->myRows)
      if (row->SourceEntry() == entry) {
        if (owner) *owner = d;
        return row;
      }
  }
  return nullptr;
}

// The row whose destination objects are fixed[k], fixed[k + 1], ... in this order.
PdoLink* FindRowWriting(PdoMapDestinationGroup* destination, const DYX_GrowingArray<uint32_t, 8>& fixed, int32_t k,
                        bool* own) {
  for (PdoMapDestinationGroup* d : {destination, destination->myLinked}) {
    if (!d) continue;
    for (PdoLink* row : d->myRows) {
      uint32_t count = RowDestinationCount(*row);
      if (k + int32_t(count) > fixed.Count()) continue;
      bool match = true;
      for (uint32_t j = 0; match && j < count; ++j) match = RowDestinationAt(*row, j) == fixed[k + int32_t(j)];
      if (match) {
        *own = d == destination;
        return row;
      }
    }
  }
  return nullptr;
}

// Whether the row's further source objects follow its first one at list[at].
bool FurtherObjectsFollow(const PdoLink& row, const ObjectList& list, int32_t at) {
  uint32_t count = RowSourceCount(row);
  if (at + int32_t(count) > list.Count()) return false;
  for (uint32_t i = 1; i < count; ++i)
    if (list[at + int32_t(i)] != RowSourceAt(row, i)) return false;
  return true;
}

// The entries an RPDO of the destination group needs to receive the list: one per received
// object, and the node's dummy fill for every gap before a received object and at the end.
// 0 when nothing of the list is received here; -1 when the group cannot take the list (a
// row's objects out of order, a gap without fill, more than 64 entries).
int32_t EntriesNeeded(PdoMapDestinationGroup* destination, const PdoMapGeneratorNode* source, const ObjectList& list) {
  const PdoMapGeneratorNode* node = destination->myNode;
  uint32_t gap = 0;
  uint32_t entries = 0;
  bool received = false;
  auto fill = [&]() {
    if (gap == 0) return true;
    const DummyFill* dummies = gap <= kPdoMapMaxEntries ? node->myDummyFills[gap - 1] : nullptr;
    if (!dummies) return false;
    entries += dummies->myCount;
    gap = 0;
    return true;
  };
  for (int32_t i = 0; i < list.Count();) {
    const PdoLink* row = FindRowSending(destination, list[i], nullptr);
    if (!row) {
      gap += EntryBits(source, list[i]);
      ++i;
      continue;
    }
    if (!FurtherObjectsFollow(*row, list, i) || !fill()) return -1;
    entries += RowDestinationCount(*row);
    i += int32_t(RowSourceCount(*row));
    received = true;
  }
  if (!received) return 0;
  if (!fill() || entries > kPdoMapMaxEntries) return -1;
  return int32_t(entries);
}

// Whether an object list names one object twice. A row sends its objects once and leaves
// its group when it is placed, so the second copy would reach no receiver: the fill would
// leave a gap where the choice counted the row's entries again.
bool RepeatsObject(const DYX_GrowingArray<uint32_t, 8>& list) {
  for (int32_t i = 1; i < list.Count(); ++i)
    for (int32_t k = 0; k < i; ++k)
      if (list[k] == list[i]) return true;
  return false;
}

// A TPDO whose mapping cannot change: each fixed entry in order is sent by a row of the
// group or of its linked key group, as a first object or right after the previous fixed
// entry in a multi-object row. A COB-ID group (one PDO) must find all its objects in it. A
// mapping that sends one object twice takes no rows.
bool FixedTpdoMatches(const SortGroupNoCobId* group, const PdoCapability* capability) {
  const DYX_GrowingArray<uint32_t, 8>& fixed = capability->myFixedMapping;
  if (RepeatsObject(fixed)) return false;
  int32_t ownFound = 0;
  for (int32_t k = 0; k < fixed.Count(); ++k) {
    bool found = false;
    bool own = false;
    for (const SortGroupNoCobId* g : {group, static_cast<const SortGroupNoCobId*>(group->myLinked)}) {
      if (!g || found) continue;
      for (const PdoLink* row : g->myRows) {
        if (row->SourceEntry() == fixed[k]) found = true;
        for (uint32_t i = 1; !found && k > 0 && i < RowSourceCount(*row); ++i)
          found = RowSourceAt(*row, i) == fixed[k] && RowSourceAt(*row, i - 1) == fixed[k - 1];
        if (found) {
          own = g == group;
          break;
        }
      }
    }
    if (!found) return false;
    ownFound += own;
  }
  return !group->myCobId || ownFound == group->mySourceObjects.Count();
}

// An RPDO whose mapping cannot change: each fixed entry in order is written by a row of the
// destination group or of its linked one; counts the source objects of those rows. Rows
// that would have the TPDO send one object twice (a mapping that receives one object twice,
// or two rows of one object) do not match.
bool FixedRpdoMatches(PdoMapDestinationGroup* destination, PdoMapCandidate* candidate) {
  const DYX_GrowingArray<uint32_t, 8>& fixed = candidate->myCapability->myFixedMapping;
  candidate->myOwnMatches = 0;
  candidate->myLinkedMatches = 0;
  uint32_t sent[kPdoMapMaxEntries];
  uint32_t sentCount = 0;
  for (int32_t k = 0; k < fixed.Count();) {
    bool own = false;
    const PdoLink* row = FindRowWriting(destination, fixed, k, &own);
    if (!row) return false;
    for (uint32_t i = 0; i < RowSourceCount(*row); ++i) {
      uint32_t object = RowSourceAt(*row, i);
      if (sentCount == kPdoMapMaxEntries || std::find(sent, sent + sentCount, object) != sent + sentCount) return false;
      sent[sentCount++] = object;
    }
    (own ? candidate->myOwnMatches : candidate->myLinkedMatches) += RowSourceCount(*row);
    k += int32_t(RowDestinationCount(*row));
  }
  return true;
}

// Whether a fixed RPDO receives the list exactly: each of its entries written by a row
// whose source objects are the next ones of the list.
bool FixedRpdoTakes(PdoMapDestinationGroup* destination, const PdoMapCandidate& candidate, const ObjectList& list) {
  const DYX_GrowingArray<uint32_t, 8>& fixed = candidate.myCapability->myFixedMapping;
  if (uint32_t(list.Count()) != candidate.myOwnMatches + candidate.myLinkedMatches) return false;
  int32_t at = 0;
  for (int32_t k = 0; k < fixed.Count();) {
    bool own = false;
    const PdoLink* row = FindRowWriting(destination, fixed, k, &own);
    if (!row) return false;
    for (uint32_t i = 0; i < RowSourceCount(*row); ++i, ++at)
      if (at >= list.Count() || list[at] != RowSourceAt(*row, i)) return false;
    k += int32_t(RowDestinationCount(*row));
  }
  return at == list.Count() && uint32_t(fixed.Count()) <= candidate.myCapability->myMaxMappedObjects;
}

// Where a class's free positions hold the PDO numbered previous (0x1800 + n or 0x1400 + n
// on the node), else 0: the next PDO the class hands out is the one the rows had, when it is
// still free, else its lowest free one.
int32_t NextFreeAt(const PdoMapGeneratorNode* node, const PdoCapability* capability, bool isTpdo, uint32_t previous) {
  if (previous == kPdoNoNumber) return 0;
  const EdsFile* eds = node->myDevice->myEds;
  const DYX_GrowingArray<uint16_t, 16>& list = isTpdo ? eds->myTxPdoNumbers : eds->myRxPdoNumbers;
  for (int32_t at = 0; at < capability->myFreePdoNumbers.Count(); ++at) {
    uint32_t position = capability->myFreePdoNumbers[at];
    if (position < uint32_t(list.Count()) && (list[int32_t(position)] & kPdoNoNumber) == previous) return at;
  }
  return 0;
}

// The next position of a class (NextFreeAt), taken.
uint32_t TakeNextFree(const PdoMapGeneratorNode* node, PdoCapability* capability, bool isTpdo, uint32_t previous) {
  int32_t at = NextFreeAt(node, capability, isTpdo, previous);
  uint32_t position = capability->myFreePdoNumbers[at];
  capability->myFreePdoNumbers.RemoveAt(at);
  return position;
}

void RemoveCandidatesWithoutFree(DYX_GrowingArray<PdoCapability*, 8>* list) {
  for (int32_t i = 0; i < list->Count();) {
    if ((*list)[i]->myFreePdoNumbers.Count() == 0)
      list->RemoveAt(i);
    else
      ++i;
  }
}

void RemoveCandidatesWithoutFree(DYX_GrowingArray<PdoMapCandidate, 8>* list) {
  for (int32_t i = 0; i < list->Count();) {
    if ((*list)[i].myCapability->myFreePdoNumbers.Count() == 0)
      list->RemoveAt(i);
    else
      ++i;
  }
}

void RemoveEmptyDestinations(SortGroupNoCobId* group) {
  for (int32_t i = 0; i < group->myDestinations.Count();) {
    if (group->myDestinations[i]->myRows.Count() == 0)
      group->myDestinations.RemoveAt(i);  // the record stays in the pool
    else
      ++i;
  }
}

bool SameList(const DYX_GrowingArray<uint32_t, 8>& fixed, const ObjectList& list) {
  if (fixed.Count() != list.Count()) return false;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (fixed[i] != list[i]) return false;
  return true;
}

// Adds to passedOver the linked key group's rows whose first object is in the list but that
// no chosen receiver takes from it. False when memory runs out.
bool PassOverUndelivered(const SortGroupNoCobId* group, const ObjectList& list,
                         DYX_GrowingArray<const PdoLink*, 8>* passedOver) {
  if (!group->myLinked) return true;
  uint8_t delivered[kPdoMapMaxEntries] = {};
  for (PdoMapDestinationGroup* destination : group->myDestinations) {
    if (!destination->myChosen) continue;
    for (int32_t i = 0; i < list.Count() && i < int32_t(kPdoMapMaxEntries);) {
      const PdoLink* row = FindRowSending(destination, list[i], nullptr);
      int32_t count = row ? int32_t(RowSourceCount(*row)) : 1;
      for (int32_t k = i; row && k < i + count && k < int32_t(kPdoMapMaxEntries); ++k) delivered[k] = 1;
      i += count;
    }
  }
  for (int32_t i = 0; i < list.Count() && i < int32_t(kPdoMapMaxEntries); ++i) {
    if (delivered[i]) continue;
    for (const PdoLink* row : group->myLinked->myRows)
      if (row->SourceEntry() == list[i] && passedOver->IndexOf(row) < 0 && !passedOver->Append(row)) return false;
  }
  return true;
}

}  // namespace

// --- Driver ---

bool PdoMapGenerator::PackAll() {
  // Step 1: fixed mappings first, then first fit; COB-ID groups before key groups.
  for (bool fixedPass : {true, false}) {
    for (auto* groups : {&myCobIdGroups, &myKeyGroups}) {
      for (SortGroupNoCobId* group : *groups) {
        if (group->myFinishedFlag) continue;
        uint32_t code = 0;
        if (!PackGroup(group, &code, fixedPass)) return false;
        if (code) FinishGroup(group, code);
      }
    }
  }
  // Step 2: COB-IDs for the TPDOs that have none yet.
  for (PdoMapGeneratorNode* node : myNodes) {
    for (PdoMapTpdoSlot* slot : node->myUsedTpdos) {
      if (slot->myCobId) continue;
      slot->myCobIdChosenFlag = 1;
      slot->myCobId = ChooseCobId(node, slot);
      if (slot->myCobId && !AddUsedCobId(slot->myCobId)) return false;
    }
  }
  // Step 3: the rows learn their COB-IDs and PDOs.
  if (!FinishRpdoRows()) return false;
  // Every grouped row is placed or carries an error; anything else would write a project
  // that lacks a row the user sees as mapped.
  if (!myFailedFlag && myPlacedRows != myGroupedRows) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  return true;
}

bool PdoMapGenerator::PackGroup(SortGroupNoCobId* group, uint32_t* code, bool fixedPass) {
  *code = 0;
  return fixedPass ? PackFixed(group, code) : PackFirstFit(group, code);
}

bool PdoMapGenerator::FinishRpdoRows() {
  for (PdoMapGeneratorNode* node : myNodes) {
    const EdsFile* eds = node->myDevice->myEds;
    for (PdoMapRpdoSlot* slot : node->myUsedRpdos) {
      const PdoMapTpdoSlot* tpdo = slot->myTpdo;
      slot->myCobId = tpdo->myCobId;
      if (!slot->myCobId) {
        for (PdoLink* row : slot->myRows) SetRowStatus(row, PDOLINK_ERR_NO_MORE_COBID);
        continue;
      }
      const EdsFile* sourceEds = myNodes[tpdo->mySourceSlot]->myDevice->myEds;
      uint32_t tpdoNumber = sourceEds->myTxPdoNumbers[int32_t(tpdo->myPosition)] & kPdoNoNumber;
      uint32_t rpdoNumber = eds->myRxPdoNumbers[int32_t(slot->myPosition)] & kPdoNoNumber;
      for (int32_t k = 0; k < slot->myRows.Count(); ++k) {
        PdoLink* row = slot->myRows[k];
        row->myCobId = slot->myCobId | (row->myCobId == 0 ? kPdoLinkGeneratedCobId : 0);
        row->SetPdoAssignment(tpdoNumber, uint32_t(k), rpdoNumber, uint32_t(k));
      }
    }
  }
  return true;
}

// --- Fixed mappings ---

uint32_t PdoMapGenerator::FilterFixedMappings(SortGroupNoCobId* group) {
  // Step 1: TPDO classes.
  DYX_GrowingArray<PdoCapability*, 8>* candidates = &group->myTpdoCandidates;
  for (int32_t i = 0; i < candidates->Count();) {
    PdoCapability* capability = (*candidates)[i];
    if (!capability->myFreePdoNumbers.Count() || (capability->HasFixedMapping() && !FixedTpdoMatches(group, capability)))
      candidates->RemoveAt(i);
    else
      ++i;
  }
  // Step 2.
  if (!candidates->Count()) return NoTpdoCode(group->mySourceNode);
  // Steps 3 and 4: RPDO classes of every receiver. A receiver whose rows all went with a
  // COB-ID group's PDO has nothing left to place here: its RPDOs may have run out meanwhile,
  // and that must not end the group while other receivers' rows still wait.
  bool finished = false;
  for (PdoMapDestinationGroup* destination : group->myDestinations) {
    if (!destination->myRows.Count()) continue;
    for (int32_t j = 0; j < destination->myCandidates.Count();) {
      PdoMapCandidate* candidate = &destination->myCandidates[j];
      bool keep = candidate->myCapability->myFreePdoNumbers.Count() > 0;
      if (keep && candidate->myCapability->HasFixedMapping())
        keep = FixedRpdoMatches(destination, candidate) &&
               (!group->myCobId || candidate->myOwnMatches == uint32_t(group->mySourceObjects.Count()));
      if (keep)
        ++j;
      else
        destination->myCandidates.RemoveAt(j);
    }
    if (destination->myCandidates.Count()) continue;
    uint32_t code = NoRpdoCode(destination->myNode);
    for (PdoLink* row : destination->myRows) SetRowStatus(row, code);
    finished = true;
  }
  return finished ? 1 : 0;
}

bool PdoMapGenerator::PackFixed(SortGroupNoCobId* group, uint32_t* code) {
  while (group->myRows.Count()) {
    // Step 1.
    RemoveEmptyDestinations(group);
    *code = FilterFixedMappings(group);
    if (*code) return true;
    // Step 2: the fixed class that takes the most objects; the TPDO wins a tie.
    PdoCapability* bestTpdo = nullptr;
    PdoMapDestinationGroup* bestDestination = nullptr;
    int32_t bestCandidate = -1;
    uint32_t bestCount = 0;
    for (PdoCapability* capability : group->myTpdoCandidates)
      if (uint32_t(capability->myFixedMapping.Count()) > bestCount) {
        bestTpdo = capability;
        bestCount = uint32_t(capability->myFixedMapping.Count());
      }
    for (PdoMapDestinationGroup* destination : group->myDestinations)
      for (int32_t j = 0; j < destination->myCandidates.Count(); ++j) {
        const PdoMapCandidate& candidate = destination->myCandidates[j];
        uint32_t matches = candidate.myOwnMatches + candidate.myLinkedMatches;
        if (!candidate.myCapability->HasFixedMapping() || matches <= bestCount) continue;
        bestTpdo = nullptr;
        bestDestination = destination;
        bestCandidate = j;
        bestCount = matches;
      }
    if (!bestCount) return true;  // code 0: on to first fit
    // Step 3: the objects that class carries.
    ObjectList list;
    if (bestTpdo) {
      for (uint32_t entry : bestTpdo->myFixedMapping)
        if (!list.Append(entry)) return false;
    } else {
      const DYX_GrowingArray<uint32_t, 8>& fixed = bestDestination->myCandidates[bestCandidate].myCapability->myFixedMapping;
      for (int32_t k = 0; k < fixed.Count();) {
        bool own = false;
        const PdoLink* row = FindRowWriting(bestDestination, fixed, k, &own);
        if (!row) break;
        for (uint32_t i = 0; i < RowSourceCount(*row); ++i)
          if (!list.Append(RowSourceAt(*row, i))) return false;
        k += int32_t(RowDestinationCount(*row));
      }
    }
    // Steps 4 and 5: a class that cannot be used now is dropped for this group. So is one
    // with an object whose row of the linked key group found no RPDO for it here: a fixed list
    // cannot leave that object out (as first fit does), so this PDO would send it for nobody
    // while its row goes to another TPDO.
    uint32_t cobId = group->myCobId;
    PdoCapability* tpdo = nullptr;
    bool fits = ChooseTpdo(group, list, &cobId, false, &tpdo);
    if (!fits && myAbortFlag) return false;
    DYX_GrowingArray<const PdoLink*, 8> undelivered;
    if (fits && !PassOverUndelivered(group, list, &undelivered)) return false;
    if (!fits || undelivered.Count()) {
      if (bestTpdo)
        group->myTpdoCandidates.Remove(bestTpdo);
      else
        bestDestination->myCandidates.RemoveAt(bestCandidate);
      continue;
    }
    if (!AssignPdo(group, tpdo, cobId, list)) return false;
  }
  *code = 1;
  return true;
}

// --- First fit ---

bool PdoMapGenerator::PackFirstFit(SortGroupNoCobId* group, uint32_t* code) {
  // Step 1.
  *code = FilterFixedMappings(group);
  if (*code) return true;
  PdoMapGeneratorNode* source = group->mySourceNode;
  while (group->myRows.Count()) {
    // Step 2.1: how many objects a TPDO can take, and what each limited receiver can.
    RemoveEmptyDestinations(group);
    RemoveCandidatesWithoutFree(&group->myTpdoCandidates);
    uint32_t maxObjects = 0;
    for (const PdoCapability* capability : group->myTpdoCandidates)
      maxObjects = std::max(maxObjects, capability->myMaxMappedObjects);
    if (!maxObjects) {
      *code = NoTpdoCode(source);
      return true;
    }
    for (PdoMapDestinationGroup* destination : group->myDestinations) {
      RemoveCandidatesWithoutFree(&destination->myCandidates);
      uint32_t maxEntries = 0;
      for (const PdoMapCandidate& candidate : destination->myCandidates)
        maxEntries = std::max(maxEntries, candidate.myCapability->myMaxMappedObjects);
      destination->myLimited = destination->myNode->myDevice->myEds->myGranularity * maxEntries < kPdoMapMaxEntries;
      destination->myCapacity = maxEntries;
    }
    // Step 2.2: largest rows first. The rows of a COB-ID that a PDO carried already (read
    // back from the project, or placed by the last run) come first, in their order there, so
    // that a run over what a run made makes it again; new rows follow.
    auto byLength = [source](const PdoLink* a, const PdoLink* b) {
      uint32_t bitsA = RowBits(source, *a), bitsB = RowBits(source, *b);
      if (bitsA != bitsB) return bitsA > bitsB;
      if (a->DestinationSlot() != b->DestinationSlot()) return a->DestinationSlot() < b->DestinationSlot();
      if (a->SourceEntry() != b->SourceEntry()) return a->SourceEntry() < b->SourceEntry();
      return a->DestinationEntry() < b->DestinationEntry();
    };
    const uint32_t previous = group->myCobId ? group->myPreviousTpdo : kPdoNoNumber;
    auto byPlace = [&byLength, previous](const PdoLink* a, const PdoLink* b) {
      bool placedA = previous != kPdoNoNumber && a->TpdoNumber() == previous;
      bool placedB = previous != kPdoNoNumber && b->TpdoNumber() == previous;
      if (placedA != placedB) return placedA;
      if (placedA && a->TpdoPosition() != b->TpdoPosition()) return a->TpdoPosition() < b->TpdoPosition();
      return byLength(a, b);
    };
    std::sort(group->myRows.begin(), group->myRows.end(), byPlace);
    if (group->myLinked) std::sort(group->myLinked->myRows.begin(), group->myLinked->myRows.end(), byLength);
    // Rows of the linked key group that this PDO could not deliver: their receiver got no
    // RPDO for it, so their objects would be sent for nobody (and sent again by the PDO that
    // does carry them). The list is made again without them.
    DYX_GrowingArray<const PdoLink*, 8> passedOver;
    ObjectList list;
    uint32_t cobId = 0;
    PdoCapability* tpdo = nullptr;
    for (;;) {
      // Step 2.3: first fit, the group's own rows, then the linked key group's.
      RemoveEmptyDestinations(group);  // receivers a previous choice added for linked rows
      list.Clear();
      uint32_t bits = 0;
      for (SortGroupNoCobId* g : {group, group->myLinked}) {
        if (!g) continue;
        for (const PdoLink* row : g->myRows) {
          if (bits == kMaxPdoBits || uint32_t(list.Count()) >= maxObjects) break;
          if (g != group && passedOver.IndexOf(row) >= 0) continue;
          int32_t before = list.Count();
          uint32_t rowBits = RowBits(source, *row);
          if (bits + rowBits > kMaxPdoBits || uint32_t(list.Count()) + RowSourceCount(*row) > maxObjects) continue;
          bool fits = true;
          for (uint32_t i = 0; fits && i < RowSourceCount(*row); ++i) fits = !InList(list, RowSourceAt(*row, i));
          for (uint32_t i = 0; fits && i < RowSourceCount(*row); ++i)
            if (!list.Append(RowSourceAt(*row, i))) return false;
          // Every receiver must still be able to take the list: a limited one within its
          // entries, any one with its objects in order and a dummy fill for every gap.
          for (PdoMapDestinationGroup* destination : group->myDestinations) {
            if (!fits) break;
            int32_t needed = EntriesNeeded(destination, source, list);
            fits = needed >= 0 && (!destination->myLimited || uint32_t(needed) <= destination->myCapacity);
          }
          if (!fits) {
            while (list.Count() > before) list.RemoveAt(list.Count() - 1);
            continue;
          }
          bits += rowBits;
        }
      }
      // A row that fits no PDO even alone ends here with its status; the group's other rows
      // have been placed by now, so nothing else is held up and the loop cannot go round
      // without placing something.
      if (!list.Count()) {
        for (PdoLink* row : group->myRows) {
          PdoMapDestinationGroup* destination = nullptr;
          for (PdoMapDestinationGroup* d : group->myDestinations)
            if (d->myRows.IndexOf(row) >= 0) destination = d;
          bool receiverFull = destination && !destination->myCandidates.Count();
          SetRowStatus(row, receiverFull ? NoRpdoCode(destination->myNode) : NoTpdoCode(source));
        }
        *code = 1;
        return true;
      }
      // Step 2.4.
      cobId = group->myCobId;
      if (!ChooseTpdo(group, list, &cobId, true, &tpdo)) {
        if (myAbortFlag) return false;
        *code = 1;
        return true;
      }
      int32_t passed = passedOver.Count();
      if (!PassOverUndelivered(group, list, &passedOver)) return false;
      if (passedOver.Count() == passed) break;
    }
    // Step 2.5.
    if (!AssignPdo(group, tpdo, cobId, list)) return false;
  }
  *code = 1;
  return true;
}

// --- Choosing PDOs ---

bool PdoMapGenerator::ChooseTpdo(SortGroupNoCobId* group, const ObjectList& list, uint32_t* cobId, bool setStatuses,
                                 PdoCapability** chosen) {
  *chosen = nullptr;
  RemoveCandidatesWithoutFree(&group->myTpdoCandidates);
  for (int32_t from = 0;;) {
    // Step 1.
    *chosen = nullptr;
    int32_t at = from;
    for (; at < group->myTpdoCandidates.Count(); ++at) {
      PdoCapability* capability = group->myTpdoCandidates[at];
      if (*cobId && !capability->AdmitsCobId(*cobId)) continue;
      if (capability->myMaxMappedObjects < uint32_t(list.Count())) continue;
      if (capability->HasFixedMapping() && !SameList(capability->myFixedMapping, list)) continue;
      // A TPDO fixed to a COB-ID that another TPDO of this run took meanwhile cannot send.
      if (!*cobId && capability->myCobIdRange.IsSingleValue() &&
          IsCobIdUsed(capability->myCobIdRange.myMin & kPdoLinkCobIdMask))
        continue;
      *chosen = capability;
      break;
    }
    // Step 2.
    if (!*chosen) {
      if (setStatuses) {
        uint32_t code = NoTpdoCode(group->mySourceNode);
        for (PdoLink* row : group->myRows) SetRowStatus(row, code);
      }
      return false;
    }
    uint32_t c = *cobId;
    if ((*chosen)->myCobIdRange.IsSingleValue()) c = (*chosen)->myCobIdRange.myMin & kPdoLinkCobIdMask;
    const uint32_t c0 = c;
    // Steps 3 and 4.
    if (!ChooseReceivers(group, list, &c, setStatuses)) return false;
    // A receiver whose RPDO has one fixed COB-ID set it after the TPDO and the receivers
    // before it were chosen without it: every choice is made again with that COB-ID, so
    // that no PDO of this list is written with one its description refuses. With the COB-ID
    // given the choice cannot change it again.
    if (c != c0) {
      *cobId = c;
      return ChooseTpdo(group, list, cobId, setStatuses, chosen);
    }
    // A COB-ID another TPDO of the run sends on already, or that a PDO the run keeps would go
    // on sending or receiving on without being filled from this list: the next TPDO is tried.
    if (!CanSendOn(group, *chosen, c)) {
      from = at + 1;
      continue;
    }
    *cobId = c;
    return true;
  }
}

bool PdoMapGenerator::ChooseReceivers(SortGroupNoCobId* group, const ObjectList& list, uint32_t* c, bool setStatuses) {
  // Step 3: every receiver of the list.
  for (PdoMapDestinationGroup* destination : group->myDestinations) destination->myChosen = nullptr;
  for (PdoMapDestinationGroup* destination : group->myDestinations) {
    uint32_t reason = 0;
    if (ChooseRpdo(group, destination, list, c, &reason) || !reason) continue;
    if (setStatuses)
      for (PdoLink* row : destination->myRows) SetRowStatus(row, reason);
    return false;
  }
  // Step 4: receivers of the linked key group's rows that this group does not reach yet.
  if (!group->myLinked) return true;
  for (PdoMapDestinationGroup* other : group->myLinked->myDestinations) {
    bool reached = false;
    for (const PdoMapDestinationGroup* d : group->myDestinations) reached = reached || d->myNode == other->myNode;
    if (reached || !other->myRows.Count()) continue;
    DYX_GrowingArray<PdoCapability*, 8> kept;
    uint32_t code = FilterCapabilities(&other->myNode->myRpdoCapabilities, &kept, group->myCobId, group->myKey, false);
    if (code == kPdoMapNone) {
      myAbortFlag = 1;
      return false;
    }
    if (code) continue;
    PdoMapDestinationGroup* added = NewDestinationGroup(other->myNode);
    if (!added) {
      myAbortFlag = 1;
      return false;
    }
    added->myLinked = other;
    for (PdoCapability* capability : kept)
      if (!added->myCandidates.Append(PdoMapCandidate{capability, 0, 0})) {
        myAbortFlag = 1;
        return false;
      }
    uint32_t reason = 0;
    if (!ChooseRpdo(group, added, list, c, &reason)) continue;
    if (!group->myDestinations.Append(added)) {
      myAbortFlag = 1;
      return false;
    }
  }
  return true;
}

namespace {

// The kept PDOs on one COB-ID.
std::pair<const PdoMapKeptCobId*, const PdoMapKeptCobId*> KeptOn(const DYX_GrowingArray<PdoMapKeptCobId, 16>& kept,
                                                                 uint32_t cobId) {
  auto less = [](const PdoMapKeptCobId& k, uint32_t id) { return k.myCobId < id; };
  const PdoMapKeptCobId* first = std::lower_bound(kept.begin(), kept.end(), cobId, less);
  const PdoMapKeptCobId* last = first;
  while (last != kept.end() && last->myCobId == cobId) ++last;
  return {first, last};
}

// The communication object of the PDO a class hands out next on its node (0 when none).
uint32_t NextComm(const PdoMapGeneratorNode* node, const PdoCapability* capability, bool isTpdo, uint32_t previous) {
  if (!capability || !capability->myFreePdoNumbers.Count()) return 0;
  const EdsFile* eds = node->myDevice->myEds;
  const DYX_GrowingArray<uint16_t, 16>& list = isTpdo ? eds->myTxPdoNumbers : eds->myRxPdoNumbers;
  uint32_t position = capability->myFreePdoNumbers[NextFreeAt(node, capability, isTpdo, previous)];
  return position < uint32_t(list.Count()) ? list[int32_t(position)] : 0;
}

}  // namespace

bool PdoMapGenerator::CanSendOn(const SortGroupNoCobId* group, const PdoCapability* tpdo, uint32_t cobId) const {
  // A COB-ID chosen after packing is never one in use or kept.
  if (!cobId) return true;
  if (IsCobIdUsed(cobId)) return false;
  const PdoMapGeneratorNode* source = group->mySourceNode;
  auto [at, end] = KeptOn(myKeptCobIds, cobId);
  for (; at != end; ++at) {
    if (at->myIsTpdo) {
      // Only the chosen TPDO itself may be the kept sender of its COB-ID.
      if (at->myNodeId != source->myDevice->myNodeId ||
          NextComm(source, tpdo, true, group->myPreviousTpdo) != at->myComm)
        return false;
      continue;
    }
    // A kept receiver must be the RPDO this list fills on its node.
    bool filled = false;
    for (const PdoMapDestinationGroup* d : group->myDestinations)
      filled = filled || (d->myNode->myDevice->myNodeId == at->myNodeId &&
                          NextComm(d->myNode, d->myChosen, false, d->myPreviousRpdo) == at->myComm);
    if (!filled) return false;
  }
  return true;
}

bool PdoMapGenerator::MayFixCobId(const SortGroupNoCobId* group, const PdoMapDestinationGroup* destination,
                                  const PdoCapability* rpdo) const {
  uint32_t cobId = rpdo->myCobIdRange.myMin & kPdoLinkCobIdMask;
  if (IsCobIdUsed(cobId)) return false;
  uint32_t sourceId = group->mySourceNode->myDevice->myNodeId;
  uint32_t nodeId = destination->myNode->myDevice->myNodeId;
  auto [at, end] = KeptOn(myKeptCobIds, cobId);
  for (; at != end; ++at) {
    if (at->myIsTpdo) {
      if (at->myNodeId != sourceId) return false;  // it listens to another sender
      continue;
    }
    if (at->myNodeId == nodeId) {
      // A second RPDO on it.
      if (at->myComm != NextComm(destination->myNode, rpdo, false, destination->myPreviousRpdo)) return false;
      continue;
    }
    bool receiver = false;
    for (const PdoMapDestinationGroup* d : group->myDestinations) receiver = receiver || d->myNode->myDevice->myNodeId == at->myNodeId;
    if (!receiver) return false;  // it would receive the list unasked
  }
  return true;
}

bool PdoMapGenerator::ChooseRpdo(SortGroupNoCobId* group, PdoMapDestinationGroup* destination, const ObjectList& list,
                                 uint32_t* cobId, uint32_t* reason) {
  *reason = 0;
  destination->myChosen = nullptr;
  int32_t needed = EntriesNeeded(destination, group->mySourceNode, list);
  if (needed == 0) return false;  // nothing of the list is received here
  RemoveCandidatesWithoutFree(&destination->myCandidates);
  for (const PdoMapCandidate& candidate : destination->myCandidates) {
    const PdoCapability* capability = candidate.myCapability;
    if (*cobId && !capability->AdmitsCobId(*cobId)) continue;
    // An RPDO fixed to a COB-ID that another sender uses, or that other kept PDOs share,
    // is passed over while the list has no COB-ID yet.
    if (!*cobId && capability->myCobIdRange.IsSingleValue() && !MayFixCobId(group, destination, capability)) continue;
    bool takes = capability->HasFixedMapping()
                     ? FixedRpdoTakes(destination, candidate, list)
                     : needed > 0 && capability->myMaxMappedObjects >= uint32_t(needed);
    if (!takes) continue;
    destination->myChosen = candidate.myCapability;
    if (capability->myCobIdRange.IsSingleValue()) *cobId = capability->myCobIdRange.myMin & kPdoLinkCobIdMask;
    return true;
  }
  *reason = NoRpdoCode(destination->myNode);
  return false;
}

// --- Assigning ---

bool PdoMapGenerator::AssignPdo(SortGroupNoCobId* group, PdoCapability* tpdo, uint32_t cobId, const ObjectList& list) {
  // Step 1: the TPDO.
  PdoMapGeneratorNode* source = group->mySourceNode;
  PdoMapTpdoSlot* slot = &source->myTpdoSlots[int32_t(TakeNextFree(source, tpdo, true, group->myPreviousTpdo))];
  if (!source->myUsedTpdos.Append(slot)) return false;
  uint64_t key = group->myKey;
  slot->myTransmissionType = uint8_t(key);
  slot->mySyncStart = uint8_t(key >> 8);
  slot->myEventTimer = uint16_t(key >> 16);
  slot->myInhibitTime = uint16_t(key >> 32);
  slot->mySourceSlot = uint8_t(source->mySlot);
  slot->myCapability = tpdo;
  slot->myCobId = cobId;
  if (cobId && !AddUsedCobId(cobId)) return false;
  slot->myEntryCount = 0;
  for (uint32_t entry : list)
    if (slot->myEntryCount < kPdoMapMaxEntries) slot->myEntries[slot->myEntryCount++] = entry;
  // Step 2: the RPDO of every receiver.
  for (int32_t i = 0; i < group->myDestinations.Count(); ++i) {
    PdoMapDestinationGroup* destination = group->myDestinations[i];
    if (!destination->myChosen) continue;
    PdoMapGeneratorNode* node = destination->myNode;
    uint32_t position = TakeNextFree(node, destination->myChosen, false, destination->myPreviousRpdo);
    PdoMapRpdoSlot* rpdo = &node->myRpdoSlots[int32_t(position)];
    if (!node->myUsedRpdos.Append(rpdo)) return false;
    rpdo->myTpdo = slot;
    rpdo->myTransmissionType = slot->myTransmissionType;
    rpdo->mySyncStart = slot->mySyncStart;
    rpdo->myEventTimer = slot->myEventTimer;
    rpdo->myInhibitTime = slot->myInhibitTime;
    rpdo->mySourceSlot = slot->mySourceSlot;
    rpdo->myCapability = destination->myChosen;
    destination->myChosen = nullptr;
    if (!FillRpdo(group, destination, rpdo, list)) return false;
  }
  return true;
}

bool PdoMapGenerator::FillRpdo(SortGroupNoCobId* group, PdoMapDestinationGroup* destination, PdoMapRpdoSlot* slot,
                               const ObjectList& list) {
  const PdoMapGeneratorNode* node = destination->myNode;
  uint32_t gap = 0;
  auto appendFill = [&]() {
    const DummyFill* fill = gap && gap <= kPdoMapMaxEntries ? node->myDummyFills[gap - 1] : nullptr;
    for (uint32_t k = 0; fill && k < fill->myCount && slot->myEntryCount < kPdoMapMaxEntries; ++k)
      slot->myEntries[slot->myEntryCount++] = fill->myEntries[k];
    gap = 0;
  };
  for (int32_t i = 0; i < list.Count();) {
    PdoMapDestinationGroup* owner = nullptr;
    PdoLink* row = FindRowSending(destination, list[i], &owner);
    if (!row) {
      gap += EntryBits(group->mySourceNode, list[i]);
      ++i;
      continue;
    }
    appendFill();
    if (!slot->myRows.Append(row)) return false;
    for (uint32_t j = 0; j < RowDestinationCount(*row) && slot->myEntryCount < kPdoMapMaxEntries; ++j)
      slot->myEntries[slot->myEntryCount++] = RowDestinationAt(*row, j);
    i += int32_t(RowSourceCount(*row));
    // The row is placed: out of its destination group and out of its group.
    RemoveRowFrom(&owner->myRows, row);
    RemoveRowFrom(&(owner == destination ? group : group->myLinked)->myRows, row);
    ++myPlacedRows;
  }
  appendFill();
  return true;
}

// --- COB-IDs ---

bool PdoMapGenerator::FitsCobId(const PdoMapTpdoSlot* slot, uint32_t cobId) const {
  if (IsCobIdUsed(cobId) || IsCobIdKept(cobId)) return false;
  // The TPDO and every RPDO receiving it are written with this identifier: each description
  // must allow it, or the device refuses the write at download.
  auto fits = [cobId](const PdoCapability* capability) {
    if (!capability || !capability->myCobIdRange.IsKnown()) return true;
    const PdoValueRange& range = capability->myCobIdRange;
    return capability->AdmitsCobId(cobId) && CanOpenDevice::PdoCobIdFits(range.myMin, range.myMax, cobId);
  };
  if (!fits(slot->myCapability)) return false;
  for (const PdoMapGeneratorNode* receiver : myNodes)
    for (const PdoMapRpdoSlot* rpdo : receiver->myUsedRpdos)
      if (rpdo->myTpdo == slot && !fits(rpdo->myCapability)) return false;
  return true;
}

uint32_t PdoMapGenerator::ChooseCobId(PdoMapGeneratorNode* node, PdoMapTpdoSlot* slot) {
  // Step 1: the predefined identifier of the TPDO's own position.
  if (slot->myPosition < kPredefinedPdos) {
    uint32_t cobId = kFirstTpdoCobId + kPdoCobIdStep * slot->myPosition + node->myDevice->myNodeId;
    if (FitsCobId(slot, cobId)) return cobId;
  }
  // Step 2: the predefined identifier of the first receiving RPDO among a node's first four.
  bool tried = false;
  for (const PdoMapGeneratorNode* receiver : myNodes) {
    for (const PdoMapRpdoSlot* rpdo : receiver->myUsedRpdos) {
      if (rpdo->myTpdo != slot || rpdo->myPosition >= kPredefinedPdos) continue;
      uint32_t cobId = kFirstRpdoCobId + kPdoCobIdStep * rpdo->myPosition + receiver->myDevice->myNodeId;
      if (FitsCobId(slot, cobId)) return cobId;
      tried = true;
      break;
    }
    if (tried) break;
  }
  // Step 3: the pool. An identifier this PDO's limits refuse stays for a later one.
  for (int32_t at = myPoolCursor; at < myCobIdPool.Count(); ++at) {
    uint32_t cobId = myCobIdPool[at];
    if (!FitsCobId(slot, cobId)) continue;
    if (at == myPoolCursor) ++myPoolCursor;
    return cobId;
  }
  return 0;
}
