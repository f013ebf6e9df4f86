// PdoGenerator: the PDO mapping generator. Turns every link row of a PdoLinkList into TPDOs
// and RPDOs of the project (which PDO of the sending node carries which objects, which PDO
// of every receiver takes them, with which COB-ID and parameters) and writes them back, all
// or nothing. Rows that cannot be placed get a status and the project stays untouched.
//
// The run, in order: InitCobIds, InitNodes, GroupRows, CheckGroups (PdoGeneratorGroups.cpp),
// PackAll (PdoGeneratorPacking.cpp), Apply (PdoGeneratorWrite.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "config/PdoLink.h"

class CanOpenConfig;
class CanOpenDevice;
class ConfigHost;
class PdoLinkList;
struct MappableObjectTable;
struct NodePdoInfo;
struct ParameterValue;
struct PdoCapability;

// The settings' COB-ID for a switched-off PDO whose description default is no predefined
// PDO identifier (bit 31 set: not valid).
inline constexpr uint32_t kDefaultDisabledCobIdValue = 0x8000057Fu;
// A PDO maps at most 64 entries and carries at most 64 bits.
inline constexpr uint32_t kPdoMapMaxEntries = 64;
// Free PDO classes hold their positions here; a position is an index into the description's
// TPDO or RPDO index list.
inline constexpr uint32_t kPdoMapNone = 0xFFFFFFFFu;

struct PdoMapGeneratorNode;

// A PDO whose COB-ID the write-back leaves as it is (read-only, locked, or fixed by equal
// limits), while that COB-ID is valid: the identifier stays in use whatever the run does.
struct PdoMapKeptCobId {
  uint32_t myCobId = 0;    // the identifier (CobIdOfEntry)
  uint32_t myNodeId = 0;
  uint32_t myComm = 0;     // its communication object
  uint8_t myIsTpdo = 0;
};

// The first (bits + 7) / 8 bytes (at most 4) of a limit or value as a little-endian number;
// absent when there are no bytes.
inline uint32_t PdoLimitWord(const uint8_t* bytes, uint32_t bits, uint32_t absent) {
  if (!bytes) return absent;
  uint32_t value = 0;
  uint32_t count = (bits + 7) / 8;
  for (uint32_t i = 0; i < count && i < 4; ++i) value |= uint32_t(bytes[i]) << (8 * i);
  return value;
}

// Whether the write-back leaves the PDO's COB-ID (communication object comm) as it is:
// the entry is read-only or constant, the object is locked, or its limits are equal.
bool IsPdoCobIdKept(const CanOpenDevice* device, uint32_t comm);

// --- The objects of a row: the first in its words, further ones in its extra record ---
inline uint32_t RowSourceCount(const PdoLink& row) {
  return 1 + (row.myExtraObjects ? uint32_t(row.myExtraObjects->mySourceEntries.Count()) : 0);
}
inline uint32_t RowSourceAt(const PdoLink& row, uint32_t i) {
  return i == 0 ? row.SourceEntry() : row.myExtraObjects->mySourceEntries[int32_t(i - 1)];
}
inline uint32_t RowDestinationCount(const PdoLink& row) {
  return 1 + (row.myExtraObjects ? uint32_t(row.myExtraObjects->myDestinationEntries.Count()) : 0);
}
inline uint32_t RowDestinationAt(const PdoLink& row, uint32_t i) {
  return i == 0 ? row.DestinationEntry() : row.myExtraObjects->myDestinationEntries[int32_t(i - 1)];
}

// One TPDO of a node as the run fills it.
struct PdoMapTpdoSlot {
  uint32_t myCobId = 0;                         // 0 = not chosen yet
  uint8_t myTransmissionType = 0;               // from the group key
  uint8_t mySyncStart = 0;
  uint16_t myEventTimer = 0;
  uint16_t myInhibitTime = 0;
  uint8_t mySourceSlot = 0;
  uint8_t myCobIdChosenFlag = 0;                // the COB-ID was chosen after packing
  uint32_t myEntryCount = 0;                    // 0: the slot carries nothing (disabled on write)
  uint32_t myEntries[kPdoMapMaxEntries] = {};   // MappableObjectTable entry numbers
  uint32_t myPosition = 0;                      // in the description's TPDO index list
  PdoCapability* myCapability = nullptr;        // the class used
};

// One RPDO of a node as the run fills it.
struct PdoMapRpdoSlot {
  uint32_t myCobId = 0;
  uint8_t myTransmissionType = 0;
  uint8_t mySyncStart = 0;
  uint16_t myEventTimer = 0;
  uint16_t myInhibitTime = 0;
  uint8_t mySourceSlot = 0;
  uint32_t myEntryCount = 0;
  uint32_t myEntries[kPdoMapMaxEntries] = {};   // dummy entries included
  uint32_t myPosition = 0;                      // in the description's RPDO index list
  PdoCapability* myCapability = nullptr;
  PdoMapTpdoSlot* myTpdo = nullptr;             // the TPDO it receives
  DYX_GrowingArray<PdoLink*, 8> myRows;         // the rows it carries, in order of placement
};

// Dummy entries that fill a gap of one size (entry numbers of the node's table).
struct DummyFill {
  uint32_t myCount = 0;
  uint16_t myEntries[kPdoMapMaxEntries] = {};
};

// A source object of a group with the object that must come right before it (a further
// object of a multi-object row), or kPdoMapNone.
struct PdoMapSourceObject {
  uint32_t myEntry = 0;
  uint32_t myPredecessor = kPdoMapNone;
};

// An RPDO class a destination group may use, with how many source objects of the own and
// of the linked group's rows its fixed mapping takes.
struct PdoMapCandidate {
  PdoCapability* myCapability = nullptr;
  uint32_t myOwnMatches = 0;
  uint32_t myLinkedMatches = 0;
};

// The rows of a group that go to one receiving node.
struct PdoMapDestinationGroup {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  DYX_GrowingArray<PdoMapCandidate, 8> myCandidates;
  DYX_GrowingArray<PdoLink*, 16> myRows;
  PdoMapGeneratorNode* myNode = nullptr;
  PdoMapDestinationGroup* myLinked = nullptr;    // the linked key group's group of the same node
  // The RPDO number its rows had on that node (a COB-ID group's rows as read back or as the
  // last run placed them), or kPdoNoNumber: taken again when it is free.
  uint32_t myPreviousRpdo = kPdoNoNumber;
  // Working state of one TPDO choice and of one first-fit list.
  PdoCapability* myChosen = nullptr;
  uint32_t myCapacity = 0;                       // entries a limited group can still take
  uint8_t myLimited = 0;
};

// Rows that may share one TPDO: equal group key (parameters and source node), no COB-ID.
// Groups live until the end of the run; a finished group has no rows.
class SortGroupNoCobId {
 public:
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  SortGroupNoCobId() = default;
  virtual ~SortGroupNoCobId() = default;
  SortGroupNoCobId(const SortGroupNoCobId&) = delete;
  SortGroupNoCobId& operator=(const SortGroupNoCobId&) = delete;

  uint64_t myKey = 0;                                            // PdoLink::GetGroupKey
  DYX_GrowingArray<PdoLink*, 16> myRows;
  DYX_GrowingArray<PdoMapDestinationGroup*, 8> myDestinations;   // in order of first appearance
  DYX_GrowingArray<PdoMapSourceObject, 16> mySourceObjects;      // distinct, in order of rows
  PdoMapGeneratorNode* mySourceNode = nullptr;
  DYX_GrowingArray<PdoCapability*, 8> myTpdoCandidates;
  SortGroupNoCobId* myLinked = nullptr;                          // COB-ID groups: the key group of the same key
  uint32_t myCobId = 0;                                          // 0 for key groups
  // COB-ID groups: the TPDO number the rows had (as read back or as the last run placed
  // them), or kPdoNoNumber; the PDO is taken again when it is free.
  uint32_t myPreviousTpdo = kPdoNoNumber;
  uint8_t myFinishedFlag = 0;
};

// Rows with one user COB-ID: they must share one TPDO.
class SortGroupCobId : public SortGroupNoCobId {};

// The per-node state of one run.
struct PdoMapGeneratorNode {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  PdoMapGeneratorNode() = default;
  ~PdoMapGeneratorNode();
  PdoMapGeneratorNode(const PdoMapGeneratorNode&) = delete;
  PdoMapGeneratorNode& operator=(const PdoMapGeneratorNode&) = delete;

  NodePdoInfo* myInfo = nullptr;                       // not owned
  CanOpenDevice* myDevice = nullptr;                   // not owned
  const MappableObjectTable* myTable = nullptr;        // not owned
  uint32_t mySlot = 0;
  uint32_t myDisabledCobIdValue = kDefaultDisabledCobIdValue;
  DYX_GrowingArray<PdoMapTpdoSlot*, 8> myUsedTpdos;    // in order of use
  DYX_GrowingArray<PdoCapability*, 8> myTpdoCapabilities;
  DYX_GrowingArray<PdoMapRpdoSlot*, 8> myUsedRpdos;
  DYX_GrowingArray<PdoCapability*, 8> myRpdoCapabilities;
  DummyFill* myDummyFills[kPdoMapMaxEntries] = {};     // by gap size - 1; owned
  DYX_GrowingArray<PdoMapTpdoSlot, 8> myTpdoSlots;     // one per TPDO of the description
  DYX_GrowingArray<PdoMapRpdoSlot, 8> myRpdoSlots;     // one per RPDO of the description
};

// The stored PDO values (0x1400..0x1BFF) of every node, taken just before the write-back so
// that a failed write can put them back exactly, without allocating.
class PdoValueSnapshot {
 public:
  PdoValueSnapshot() = default;
  ~PdoValueSnapshot();
  PdoValueSnapshot(const PdoValueSnapshot&) = delete;
  PdoValueSnapshot& operator=(const PdoValueSnapshot&) = delete;

  // Copies the values of every node; false (out of memory, reported) keeps nothing.
  bool Take(CanOpenConfig* project);
  // Puts every node's PDO values back as they were taken; needs no memory.
  void Restore();
  void Free();

 private:
  struct NodeValues {
    CanOpenDevice* myDevice = nullptr;
    DYX_GrowingArray<ParameterValue*, 16> myValues;    // copies of the PDO values, by key
    DYX_GrowingArray<ParameterValue*, 256> myRestored; // sized for the whole list when restored
  };
  DYX_GrowingArray<NodeValues*, 16> myNodes;
};

class PdoMapGenerator {
 public:
  // project and list must belong together (the list's node infos are the project's nodes);
  // host (may be null) receives the change path and the undo snapshot after a written run.
  PdoMapGenerator(CanOpenConfig* project, ConfigHost* host, uint32_t disabledCobIdValue = kDefaultDisabledCobIdValue);
  ~PdoMapGenerator();
  PdoMapGenerator(const PdoMapGenerator&) = delete;
  PdoMapGenerator& operator=(const PdoMapGenerator&) = delete;

  // One run over the visible and hidden rows of the list. False only when the run cannot be
  // carried through (out of memory, a node without description, a failed write-back, which
  // leaves the project as it was); a run that leaves rows unplaced returns true with Failed()
  // set, their statuses set and the project untouched. The list's mapping-valid flag tells
  // whether the project now holds the rows.
  bool Generate(PdoLinkList* list);
  bool Failed() const { return myFailedFlag != 0; }
  // The run completes the change recorded last (the program's own run over rows nobody
  // edited): its write-back joins that change's undo snapshot instead of pushing one.
  bool myCompletesLastStep = false;

  // The merge of a status into a row (PdoLink::MergeStatus); an accepted error class fails
  // the run.
  bool SetRowStatus(PdoLink* row, uint32_t code);

 private:
  // --- Steps (PdoGenerator.cpp) ---
  bool InitCobIds();
  bool InitNodes();
  bool InitNode(PdoMapGeneratorNode* node);
  bool BuildDummyTable(PdoMapGeneratorNode* node);
  void FreeGroups();
  void FreeNodes();
  void WithdrawResults(PdoLinkList* list);
  bool IsCobIdUsed(uint32_t cobId) const;
  bool AddUsedCobId(uint32_t cobId);
  bool CollectKeptCobIds();
  // Whether a PDO the run keeps uses the identifier.
  bool IsCobIdKept(uint32_t cobId) const;
  // Whether a user COB-ID of a group would meet a kept PDO it is not meant for: a kept TPDO
  // of another node, or a kept RPDO of a node the group does not send to.
  bool MeetsKeptPdo(const SortGroupNoCobId* group) const;
  // Whether the PDO at position of a node's TPDO or RPDO list can carry rows: a PDO whose
  // COB-ID the run keeps must have a valid one.
  bool CanCarryRows(const PdoMapGeneratorNode* node, uint32_t position, bool isTpdo) const;

  // --- Grouping and checks (PdoGeneratorGroups.cpp) ---
  bool GroupRows(DYX_GrowingArray<PdoLink, 1024>* visible, DYX_GrowingArray<PdoLink, 64>* hidden);
  bool GroupRow(PdoLink* row);
  bool CheckDuplicateObjects(SortGroupNoCobId* group, bool* passed);
  bool CheckGroups();
  uint32_t CheckCobIdGroup(SortGroupNoCobId* group);
  bool SplitByDestination(SortGroupNoCobId* group);
  uint32_t FilterCapabilities(DYX_GrowingArray<PdoCapability*, 8>* nodeList, DYX_GrowingArray<PdoCapability*, 8>* result,
                              uint32_t cobId, uint64_t key, bool isTpdo);
  void FinishGroup(SortGroupNoCobId* group, uint32_t code);
  void DropDestinationGroup(SortGroupNoCobId* group, int32_t at);
  PdoMapDestinationGroup* NewDestinationGroup(PdoMapGeneratorNode* node);

  // --- Packing and COB-IDs (PdoGeneratorPacking.cpp) ---
  bool PackAll();
  bool PackGroup(SortGroupNoCobId* group, uint32_t* code, bool fixedPass);
  bool PackFixed(SortGroupNoCobId* group, uint32_t* code);
  bool PackFirstFit(SortGroupNoCobId* group, uint32_t* code);
  uint32_t FilterFixedMappings(SortGroupNoCobId* group);
  bool ChooseTpdo(SortGroupNoCobId* group, const DYX_GrowingArray<uint32_t, 64>& list, uint32_t* cobId,
                  bool setStatuses, PdoCapability** chosen);
  // Steps 3 and 4 of the TPDO choice: an RPDO for every receiver of the list (c may be set
  // by a receiver's fixed COB-ID). False when a receiver has none (statuses set when asked)
  // or memory ran out (myAbortFlag).
  bool ChooseReceivers(SortGroupNoCobId* group, const DYX_GrowingArray<uint32_t, 64>& list, uint32_t* c,
                       bool setStatuses);
  // Whether the chosen TPDO may send the list on cobId (0: chosen after packing): no other
  // TPDO of the run sends on it, and every PDO the run keeps on it is served by this choice
  // (a kept TPDO only when it is the chosen one, a kept RPDO only when the list fills it).
  bool CanSendOn(const SortGroupNoCobId* group, const PdoCapability* tpdo, uint32_t cobId) const;
  // Whether an RPDO class of a destination group that has one fixed COB-ID may be chosen
  // while the list has none yet: the COB-ID it would set must be free, and the PDOs the run
  // keeps on it must be this very RPDO, a TPDO of the sending node or an RPDO of another
  // receiver of the group.
  bool MayFixCobId(const SortGroupNoCobId* group, const PdoMapDestinationGroup* destination,
                   const PdoCapability* rpdo) const;
  bool ChooseRpdo(SortGroupNoCobId* group, PdoMapDestinationGroup* destination,
                  const DYX_GrowingArray<uint32_t, 64>& list, uint32_t* cobId, uint32_t* reason);
  bool AssignPdo(SortGroupNoCobId* group, PdoCapability* tpdo, uint32_t cobId, const DYX_GrowingArray<uint32_t, 64>& list);
  bool FillRpdo(SortGroupNoCobId* group, PdoMapDestinationGroup* destination, PdoMapRpdoSlot* slot,
                const DYX_GrowingArray<uint32_t, 64>& list);
  uint32_t ChooseCobId(PdoMapGeneratorNode* node, PdoMapTpdoSlot* slot);
  // Whether the identifier is free and the TPDO and its receivers admit it.
  bool FitsCobId(const PdoMapTpdoSlot* slot, uint32_t cobId) const;
  bool FinishRpdoRows();

  // --- Write-back (PdoGeneratorWrite.cpp) ---
  bool Apply();
  bool WriteNode(PdoMapGeneratorNode* node);
  bool WritePdo(const PdoMapTpdoSlot* tpdo, const PdoMapRpdoSlot* rpdo, PdoMapGeneratorNode* node, bool isTpdo);

  CanOpenConfig* myProject = nullptr;                        // not owned
  ConfigHost* myHost = nullptr;                              // not owned; may be null
  PdoLinkList* myList = nullptr;                             // not owned; set for one run
  uint32_t myDisabledCobIdValue = kDefaultDisabledCobIdValue;
  DYX_GrowingArray<PdoMapGeneratorNode*, 16> myNodes;        // owned; index = node slot of the rows
  DYX_GrowingArray<uint32_t, 64> myUsedCobIds;               // sorted
  DYX_GrowingArray<PdoMapKeptCobId, 16> myKeptCobIds;        // by COB-ID
  DYX_GrowingArray<uint32_t, 256> myCobIdPool;
  int32_t myPoolCursor = 0;
  DYX_GrowingArray<SortGroupNoCobId*, 16> myCobIdGroups;     // owned; by COB-ID (after checks: by node, PDO, COB-ID)
  DYX_GrowingArray<SortGroupNoCobId*, 16> myKeyGroups;       // owned; by key
  DYX_GrowingArray<PdoMapDestinationGroup*, 16> myDestinationPool;  // owned: every destination group made
  uint32_t myGroupedRows = 0;                                // complete rows that entered a group
  uint32_t myPlacedRows = 0;                                 // rows that went into an RPDO
  uint8_t myFailedFlag = 0;
  uint8_t myAbortFlag = 0;                                   // a choice ran out of memory
};
