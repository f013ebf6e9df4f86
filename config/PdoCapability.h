// PdoCapability, NodePdoInfo: what the TPDOs and RPDOs of one node accept (COB-IDs,
// transmission types, timers, SYNC start values, how many objects, fixed mappings), derived
// from the node's description, its current values and its locked objects.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_RangeSet.h"
#include "eds/EdsMessage.h"

class CanOpenDevice;
struct MappableObjectTable;

// A fixed mapping that names an object the node cannot map is noted with the description
// codes EDS_MSG_PDO_MAPPING_NOT_ALLOWED_FOR_MAPPED_OBJECT (86, the object exists) and
// EDS_MSG_PDO_MAPPING_NON_EXISTING_OBJECT (87).

// A minimum and maximum; a minimum of all ones means the description gives no such entry.
struct PdoValueRange {
  uint32_t myMin = 0xFFFFFFFFu;
  uint32_t myMax = 0xFFFFFFFFu;

  bool IsKnown() const { return myMin != 0xFFFFFFFFu; }
  bool IsSingleValue() const { return IsKnown() && myMin == myMax; }
  bool operator==(const PdoValueRange& other) const { return myMin == other.myMin && myMax == other.myMax; }
};
// Compared value by value, never as bytes, but kept gap-free all the same.
static_assert(sizeof(PdoValueRange) == 8);

// One class of equal PDOs of one direction of a node.
struct PdoCapability {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  PdoValueRange myCobIdRange;             // raw 32-bit entries, flag bits included
  PdoValueRange myTransmissionTypeRange;
  PdoValueRange myEventTimerRange;        // TPDO only (unknown for RPDOs)
  PdoValueRange myInhibitTimeRange;       // TPDO only
  PdoValueRange mySyncStartRange;         // TPDO only
  uint32_t myMaxMappedObjects = 0;        // high limit of mapping sub-index 0
  // MappableObjectTable entry numbers of a mapping that cannot change; empty when free.
  DYX_GrowingArray<uint32_t, 8> myFixedMapping;
  // Positions in the description's TPDO or RPDO index list of the PDOs of this class.
  DYX_GrowingArray<uint32_t, 8> myPdoNumbers;
  // The generator's working copy of myPdoNumbers.
  DYX_GrowingArray<uint32_t, 8> myFreePdoNumbers;

  bool HasFixedMapping() const { return myFixedMapping.Count() > 0; }
  // The five ranges and the maximum all equal (the eleven values a free mapping shares by).
  bool HasSameLimits(const PdoCapability& other) const;
  // Whether the COB-ID range admits the identifier (29 bits each); an unknown range admits all.
  bool AdmitsCobId(uint32_t cobId) const;
};

// The range sets of a node's TPDOs ([0] COB-ID, [1] type, [2] event timer, [3] inhibit time,
// [4] SYNC start) and RPDOs ([0] COB-ID, [1] type).
enum NodePdoRangeType : uint32_t {
  NODEPDO_RANGE_COBID = 0,
  NODEPDO_RANGE_TRANSMISSION_TYPE = 1,
  NODEPDO_RANGE_EVENT_TIMER = 2,
  NODEPDO_RANGE_INHIBIT_TIME = 3,
  NODEPDO_RANGE_SYNC_START = 4,
};

// What the PDOs of one node with a description accept. The link list owns one per node and
// rebuilds them on every refresh.
struct NodePdoInfo {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  NodePdoInfo() = default;
  ~NodePdoInfo();
  NodePdoInfo(const NodePdoInfo&) = delete;
  NodePdoInfo& operator=(const NodePdoInfo&) = delete;
  // Frees the capabilities and range sets, then the record; null is fine.
  static void Delete(NodePdoInfo* info);

  // Rebuilds both capability lists and the seven range sets. A node without a description
  // keeps empty lists and gives true. False only when memory runs out
  // (RIV_LOC_ERR_OUT_OF_MEMORY); a PDO whose fixed mapping names an object the node cannot
  // map is left out and noted in myMappingError (the node's other PDOs stay usable).
  bool Update();
  // Appends the capabilities of the communication objects pdoIndexes[0..count) (0x1800.. for
  // TPDOs, 0x1400.. for RPDOs; capabilities record positions in that list) and sorts the
  // list: more fixed entries first, then fewer mappable objects, then fewer PDOs.
  bool BuildCapabilities(DYX_GrowingArray<PdoCapability*, 8>* list, const uint16_t* pdoIndexes, uint32_t count,
                         bool isTpdo);
  // Frees both capability lists and empties the range sets.
  void ClearCapabilities();

  CanOpenDevice* myDevice = nullptr;                      // not owned
  MappableObjectTable* myMappableObjects = nullptr;       // the cached table (not owned)
  DYX_GrowingArray<PdoCapability*, 8> myTpdoCapabilities; // owned, sorted
  DYX_GrowingArray<PdoCapability*, 8> myRpdoCapabilities; // owned, sorted
  DYX_RangeSet myTpdoRanges[5];                           // NodePdoRangeType
  DYX_RangeSet myRpdoRanges[2];                           // COB-ID, type
  uint8_t myMarkedFlag = 0;                               // takes part in the visible rows
  // The last PDO left out for a bad fixed mapping: 86 or 87 (0 none), the mapping object
  // index and the offending mapping entry.
  uint32_t myMappingError = 0;
  uint32_t myMappingErrorObject = 0;
  uint32_t myMappingErrorEntry = 0;

 private:
  // One PDO: false only when memory runs out.
  bool AddPdo(DYX_GrowingArray<PdoCapability*, 8>* list, uint32_t commIndex, uint32_t position, bool isTpdo);
  // The fixed entries of a mapping that cannot change; false with badEntry and myMappingError
  // set when an entry names an object outside the table, false alone when memory runs out.
  bool ReadFixedMapping(PdoCapability* capability, uint32_t mappingIndex, bool* badEntry);
  bool UniteRanges();
};

// The two size masks of a cached table: bit n set when an object that may be received (RPDO)
// or sent (TPDO) is n whole bytes long (bits >> 3, 5 bits; objects below 8 bits count as 0).
void SetMappableSizeMasks(MappableObjectTable* table);
