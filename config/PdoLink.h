// PdoLink: one row of the PDO link list (this object of one node is sent to that object of
// another), with the communication parameters of the PDO that carries it, the result of the
// last mapping run, its column access and its status codes; the small records beside it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DYX_GrowingArray.h"
#include "core/DYX_RangeSet.h"

// --- Endpoint words (mySource, myDestination) ---
// Bits 0-23: entry number in the node's MappableObjectTable; bits 24-31: node slot in the
// link list's node infos.
inline constexpr uint32_t kPdoLinkNoEndpoint = 0xFFFFFFFFu;   // the blank row's words
inline constexpr uint32_t kPdoLinkNoEntry = 0xFFFFFFu;
inline constexpr uint32_t kPdoLinkNoSlot = 0xFFu;
inline constexpr uint32_t kPdoLinkEntryMask = 0xFFFFFFu;
inline constexpr uint32_t PdoLinkSlotOf(uint32_t word) { return word >> 24; }
inline constexpr uint32_t PdoLinkEntryOf(uint32_t word) { return word & kPdoLinkEntryMask; }
inline constexpr uint32_t PdoLinkEndpoint(uint32_t slot, uint32_t entry) {
  return (slot & 0xFFu) << 24 | (entry & kPdoLinkEntryMask);
}

// --- myCobId ---
// 0: the generator chooses one; bit 30: chosen by the last generator run, not by the user.
inline constexpr uint32_t kPdoLinkGeneratedCobId = 0x40000000u;
inline constexpr uint32_t kPdoLinkCobIdMask = 0x1FFFFFFFu;

// --- myPdoAssignment ---
// Bits 0-8 TPDO number (0x1FF none), 9-14 position in the TPDO, 15 TPDO lock, 16-24 RPDO
// number, 25-30 position in the RPDO, 31 RPDO lock. PDO numbers count from 0: TPDO n is
// 0x1800 + n / 0x1A00 + n, RPDO n is 0x1400 + n / 0x1600 + n.
inline constexpr uint32_t kPdoNoNumber = 0x1FFu;              // 511 itself cannot be represented
inline constexpr uint32_t kPdoLinkNoAssignment = 0x7FFF7FFFu; // no PDOs, no positions, no locks
inline constexpr uint32_t kPdoLinkTpdoLock = 0x00008000u;
inline constexpr uint32_t kPdoLinkRpdoLock = 0x80000000u;
inline constexpr uint32_t kPdoLinkLockBits = kPdoLinkTpdoLock | kPdoLinkRpdoLock;
inline constexpr uint32_t kPdoLinkMaxPosition = 0x3Fu;

// Transmission types the columns care about.
inline constexpr uint32_t kFirstSyncTransmissionType = 1;    // 1..240: every n-th SYNC
inline constexpr uint32_t kLastSyncTransmissionType = 240;
inline constexpr bool IsSyncCyclicType(uint32_t type) { return type >= 1 && type <= 240; }
inline constexpr bool IsEventDrivenType(uint32_t type) { return type == 254 || type == 255; }

// The columns of the link list, shared by the row accessors and the list.
enum PdoLinkColumnType : uint32_t {
  PDOLINK_COL_SOURCE_NODE = 0,
  PDOLINK_COL_SOURCE_OBJECT = 1,
  PDOLINK_COL_ARROW = 2,
  PDOLINK_COL_DESTINATION_NODE = 3,
  PDOLINK_COL_DESTINATION_OBJECT = 4,
  PDOLINK_COL_EXPAND = 5,
  PDOLINK_COL_TRANSMISSION_TYPE = 6,
  PDOLINK_COL_SYNC_ID = 7,          // the SYNC count 1..240 of a cyclic synchronous type
  PDOLINK_COL_SYNC_START = 8,
  PDOLINK_COL_EVENT_TIMER = 9,
  PDOLINK_COL_INHIBIT_TIME = 10,
  PDOLINK_COL_COBID = 11,
  PDOLINK_COL_TPDO = 12,
  PDOLINK_COL_RPDO = 13,
  PDOLINK_COL_ROW_COMPLETE = 15,    // pseudo column: the destination object is set
};

// Status classes (the top four bits of a status).
enum PdoLinkStatusClass : uint32_t {
  PDOLINK_CLASS_NONE = 0,
  PDOLINK_CLASS_WARNING = 1,
  PDOLINK_CLASS_CAPABILITY = 2,   // no PDO of the node accepts the parameters
  PDOLINK_CLASS_GROUP = 3,        // rows that must share one PDO disagree
  PDOLINK_CLASS_ALLOCATION = 4,   // the packing ran out of PDOs or COB-IDs
};
inline constexpr uint32_t PdoLinkStatusClassOf(uint32_t status) { return status >> 28; }

// Status codes; reasons of one class are ORed.
enum PdoLinkStatusCode : uint32_t {
  PDOLINK_WARN_INCOMPLETE_ROW = 0x10000001u,
  PDOLINK_WARN_TRANSMIT_OBJECT_MAPPED_SEVERAL_TIMES = 0x10000002u,
  PDOLINK_WARN_RECEIVE_OBJECT_MAPPED_SEVERAL_TIMES = 0x10000004u,
  PDOLINK_ERR_BAD_COBID = 0x20000001u,
  PDOLINK_ERR_BAD_TRANSMISSIONTYPE = 0x20000002u,
  PDOLINK_ERR_BAD_EVENTTIMER = 0x20000004u,
  PDOLINK_ERR_BAD_INHIBITTIME = 0x20000008u,
  PDOLINK_ERR_BAD_SYNCSTART = 0x20000010u,
  PDOLINK_ERR_NO_PROPER_MATCH = 0x20000020u,
  PDOLINK_ERR_TPDO_SIDE = 0x20000080u,    // class-2 reasons concern the source's TPDO, else the RPDO
  PDOLINK_ERR_COBID_IN_USE = 0x30000001u,
  PDOLINK_ERR_SAME_COBID_DIFF_TRANSMITNODES = 0x30000002u,
  PDOLINK_ERR_SAME_COBID_DIFF_TRANSMISSION_TYPE = 0x30000004u,
  PDOLINK_ERR_SAME_COBID_DIFF_SYNC_ID = 0x30000008u,
  PDOLINK_ERR_SAME_COBID_DIFF_EVENT_TIMER = 0x30000010u,
  PDOLINK_ERR_SAME_COBID_DIFF_INHIBIT_TIME = 0x30000020u,
  PDOLINK_ERR_SAME_COBID_DIFF_SYNC_START = 0x30000040u,
  PDOLINK_ERR_TOO_MUCH_DATA_MAPPED = 0x30000080u,
  PDOLINK_ERR_CANT_MAP_SAME_TRANSMIT_OBJECT_TWICE = 0x30000100u,
  PDOLINK_ERR_CANT_MAP_SAME_RECEIVE_OBJECT_TWICE = 0x30000200u,
  PDOLINK_ERR_OBJECT_ORDER = 0x30000400u,  // a multi-object row's objects cannot keep their order
  PDOLINK_ERR_NO_MORE_TPDOS = 0x40000001u,
  PDOLINK_ERR_NO_MORE_RPDOS = 0x40000002u,
  PDOLINK_ERR_NO_MORE_COBID = 0x40000004u,
  PDOLINK_ERR_NO_MATCHING_TPDOS = 0x40000008u,
  PDOLINK_ERR_NO_MATCHING_RPDOS = 0x40000010u,
};

// The second and further objects of a row that spans more than one object on a side
// (entry numbers of the node's MappableObjectTable); the first stays in the row's words.
// Owned by the link list; freed when its rows are reset.
struct PdoLinkExtraObjects {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  DYX_GrowingArray<uint32_t, 8> mySourceEntries;
  DYX_GrowingArray<uint32_t, 8> myDestinationEntries;
};

// One link row. A plain record of fixed layout: the generator, the controller and the list
// work on its fields directly and copy rows whole. The default row is the blank row.
struct PdoLink {
  uint32_t mySource = kPdoLinkNoEndpoint;        // slot << 24 | entry
  uint32_t myDestination = kPdoLinkNoEndpoint;   // slot << 24 | entry
  uint32_t myCobId = 0;                          // 29 bits; 0 = to be chosen; bit 30 = generated
  uint8_t myTransmissionType = 0;
  uint8_t mySyncStart = 0;                       // used only for types 1..240
  uint16_t myEventTimer = 0;                     // used only for types 254 and 255
  uint16_t myInhibitTime = 0;                    // used only for types 254 and 255
  uint16_t myBitLength = 0;                      // bits the link carries
  uint32_t myReserved = 0;                       // always 0: keeps the pointer aligned without a hidden gap
  PdoLinkExtraObjects* myExtraObjects = nullptr; // not owned (the list's record list owns it)
  uint32_t myStatus = 0;                         // 0 or a PdoLinkStatusCode
  uint32_t myPdoAssignment = kPdoLinkNoAssignment;

  // --- Endpoints ---
  uint32_t SourceSlot() const { return PdoLinkSlotOf(mySource); }
  uint32_t SourceEntry() const { return PdoLinkEntryOf(mySource); }
  uint32_t DestinationSlot() const { return PdoLinkSlotOf(myDestination); }
  uint32_t DestinationEntry() const { return PdoLinkEntryOf(myDestination); }
  bool HasSourceNode() const { return SourceSlot() != kPdoLinkNoSlot; }
  bool HasSourceObject() const { return SourceEntry() != kPdoLinkNoEntry; }
  bool HasDestinationNode() const { return DestinationSlot() != kPdoLinkNoSlot; }
  // A row is complete when its destination object is set.
  bool IsComplete() const { return DestinationEntry() != kPdoLinkNoEntry; }
  bool IsBlank() const { return mySource == kPdoLinkNoEndpoint && myDestination == kPdoLinkNoEndpoint; }
  bool IsMultiObject() const { return myExtraObjects != nullptr; }

  // --- COB-ID ---
  bool HasGeneratedCobId() const { return (myCobId & kPdoLinkGeneratedCobId) != 0; }
  // A COB-ID the user chose: non-zero and not flagged as generated.
  bool HasUserCobId() const { return myCobId != 0 && !HasGeneratedCobId(); }
  uint32_t CobIdValue() const { return myCobId & kPdoLinkCobIdMask; }

  // --- PDO assignment ---
  uint32_t TpdoNumber() const { return myPdoAssignment & 0x1FFu; }
  uint32_t TpdoPosition() const { return (myPdoAssignment >> 9) & kPdoLinkMaxPosition; }
  uint32_t RpdoNumber() const { return (myPdoAssignment >> 16) & 0x1FFu; }
  uint32_t RpdoPosition() const { return (myPdoAssignment >> 25) & kPdoLinkMaxPosition; }
  bool HasTpdo() const { return TpdoNumber() != kPdoNoNumber; }
  bool HasRpdo() const { return RpdoNumber() != kPdoNoNumber; }
  bool IsTpdoLocked() const { return (myPdoAssignment & kPdoLinkTpdoLock) != 0; }
  bool IsRpdoLocked() const { return (myPdoAssignment & kPdoLinkRpdoLock) != 0; }
  // Sets both PDOs and positions (numbers above 0x1FF become none, positions keep 6 bits);
  // the lock bits stay.
  void SetPdoAssignment(uint32_t tpdoNumber, uint32_t tpdoPosition, uint32_t rpdoNumber, uint32_t rpdoPosition);
  void SetLocks(bool tpdoLocked, bool rpdoLocked);
  // No TPDO, no RPDO, no positions; the lock bits stay.
  void ClearPdoAssignment() { myPdoAssignment |= kPdoLinkNoAssignment; }

  // --- Columns (PdoLinkColumnType) ---
  // Whether the column applies to the row (0..15; others false).
  bool HasColumn(uint32_t column) const;
  // The column's value; a column without a value (2, 5, 12..15 and above) reports
  // RIV_LOC_ERR_ILLEGAL and gives 0.
  uint32_t GetColumnValue(uint32_t column) const;
  // Writes the column; true when the row changed. All ones clears an endpoint column. A
  // value that does not fit its field (a type above 255, a SYNC count outside 1..240, a
  // timer above 0xFFFF) and columns without a value change nothing.
  bool SetColumnValue(uint32_t column, uint32_t value);

  // --- Group key ---
  // Rows with equal keys can share a TPDO. Bytes from the lowest: transmission type; SYNC
  // start (types 1..240, else 0); event timer (2 bytes) and inhibit time (2 bytes) (types 254
  // and 255, else 0); source node slot; 0.
  uint64_t GetGroupKey() const {
    uint64_t key = myTransmissionType;
    if (IsSyncCyclicType(myTransmissionType)) key |= uint64_t(mySyncStart) << 8;
    if (IsEventDrivenType(myTransmissionType)) key |= uint64_t(myEventTimer) << 16 | uint64_t(myInhibitTime) << 32;
    return key | uint64_t(SourceSlot() & 0xFFu) << 48;
  }

  // --- Status ---
  uint32_t StatusClass() const { return PdoLinkStatusClassOf(myStatus); }
  // Status 0 or a warning.
  bool IsErrorFree() const { return StatusClass() <= PDOLINK_CLASS_WARNING; }
  // The generator's way to set a status: a row of class 0 or 1 takes the code, a row of the
  // code's class ORs it in, a row of another error class keeps its status (the first error
  // class reached wins). A code outside the classes 1..4 (the packing's "finished" code 1
  // among them) is refused with RIV_LOC_ERR_INTERNAL, row unchanged. The caller flags its
  // run as failed for every accepted code of class 2 to 4.
  bool MergeStatus(uint32_t code);
};
// Rows are copied whole and kept in arrays of fixed stride: no padding inside.
static_assert(offsetof(PdoLink, myReserved) == 20);
static_assert(offsetof(PdoLink, myExtraObjects) == 24);
static_assert(offsetof(PdoLink, myStatus) == 24 + sizeof(void*));
static_assert(sizeof(PdoLink) == 32 + sizeof(void*));

// The blank row (mySource and myDestination all ones, everything else 0, no PDOs).
inline PdoLink PdoLinkBlankRow() { return PdoLink(); }

// Which values a row may take: [0] COB-ID, [1] transmission type, [2] event timer,
// [3] inhibit time, [4] SYNC start, [5] SYNC transmission types (the allowed types in 1..240).
enum PdoLinkRangeType : uint32_t {
  PDOLINK_RANGE_COBID = 0,
  PDOLINK_RANGE_TRANSMISSION_TYPE = 1,
  PDOLINK_RANGE_EVENT_TIMER = 2,
  PDOLINK_RANGE_INHIBIT_TIME = 3,
  PDOLINK_RANGE_SYNC_START = 4,
  PDOLINK_RANGE_SYNC_TYPES = 5,
};
// The mask bits that ask for them (PdoLinkList::GetValidRanges); SYNC types imply the type.
enum PdoLinkRangeMask : uint32_t {
  PDOLINK_MASK_COBID = 1,
  PDOLINK_MASK_TRANSMISSION_TYPE = 2,
  PDOLINK_MASK_EVENT_TIMER = 4,
  PDOLINK_MASK_INHIBIT_TIME = 8,
  PDOLINK_MASK_SYNC_START = 16,
  PDOLINK_MASK_SYNC_TYPES = 32,
  PDOLINK_MASK_ALL = 63,
};
struct PdoLinkRanges {
  DYX_RangeSet mySets[6];

  void Clear() {
    for (DYX_RangeSet& set : mySets) set.Clear();
  }
};

// --- Status texts ---
// The key of one reason ("LOC_PDOMAP_ERR_BAD_COBID"), or null for codes without text
// (0x20000080, 0x30000400) and unknown codes.
const char* PdoLinkReasonKey(uint32_t code);
// One line per reason of the status, "%ls: %ls\n" with the text of "LOC_WARNING" (class 1) or
// "LOC_ERROR" and the reason's text; a class-2 reason names "TPDO" and tpdoNodeId, or "RPDO"
// and rpdoNodeId (by bit 0x20000080). Appends to buffer (size units, zero-terminated).
// False with RIV_LOC_ERR_BUFFER_TOO_SMALL when the lines do not fit (the buffer keeps the
// lines that fitted).
bool FormatPdoLinkStatus(uint32_t status, uint32_t tpdoNodeId, uint32_t rpdoNodeId, char16_t* buffer,
                         int32_t size);
