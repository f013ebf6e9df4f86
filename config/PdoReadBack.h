// PdoReadBack: the PDO links a project already holds, read back from the nodes' configured
// TPDOs and RPDOs. Every TPDO is paired with every RPDO of the same COB-ID and bit count, and
// their mapping entries are walked side by side into single- and multi-object links. Nothing
// in the project is changed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/DYX_GrowingArray.h"

class CanOpenConfig;
class CanOpenDevice;

// A PDO maps at most 64 entries (mapping sub-indexes 1..64).
inline constexpr uint32_t kMaxConfiguredPdoEntries = 64;

// One valid configured PDO of one node.
struct ConfiguredPdo {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  uint32_t myNodeId = 0;                                // 1..127
  uint32_t myEntries[kMaxConfiguredPdoEntries] = {};    // index << 16 | sub-index << 8 | bits
  uint32_t myEntryCount = 0;                            // entries read (at most 64)
  uint32_t myCommIndex = 0;                             // 0x1800 + n (TPDO) or 0x1400 + n (RPDO)
};

// The PDOs that use one frame: one identifier, one frame format, one bit count.
struct ConfiguredPdoGroup {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);
  ConfiguredPdoGroup() = default;
  // Deletes the PDO records of both lists.
  ~ConfiguredPdoGroup();
  ConfiguredPdoGroup(const ConfiguredPdoGroup&) = delete;
  ConfiguredPdoGroup& operator=(const ConfiguredPdoGroup&) = delete;

  uint32_t myCobId = 0;                                 // the identifier (29 bits)
  uint8_t myFrame29Bit = 0;                             // COB-ID bit 29: a 29-bit frame
  DYX_GrowingArray<ConfiguredPdo*, 8> myTransmitters;   // TPDOs sending it (owned)
  DYX_GrowingArray<ConfiguredPdo*, 8> myReceivers;      // RPDOs receiving it (owned)
  uint32_t myBitLength = 0;                             // total bits of every member's mapping
};

// Ascending by COB-ID, frame format, then bit length; each key once.
using ConfiguredPdoGroupList = DYX_GrowingArray<ConfiguredPdoGroup*, 16>;

// One transmitted object that lands in exactly one received object.
struct SingleObjectLink {
  uint8_t mySourceNodeId = 0;
  uint8_t mySourceSubIndex = 0;
  uint16_t mySourceIndex = 0;
  uint8_t myDestinationNodeId = 0;
  uint8_t myDestinationSubIndex = 0;
  uint16_t myDestinationIndex = 0;      // below 0x1000: a dummy (the data type)
  uint16_t myTpdoCommIndex = 0;         // 0x1800 + n
  uint16_t myRpdoCommIndex = 0;         // 0x1400 + n
  uint8_t mySourcePosition = 0;         // of the source entry in the TPDO mapping, from 0
  uint8_t myDestinationPosition = 0;    // of the destination entry in the RPDO mapping
  uint8_t myBitLength = 0;
};
using SingleObjectLinkList = DYX_GrowingArray<SingleObjectLink, 64>;

// One object of a multi-object link, 4 bytes.
struct LinkObject {
  uint8_t myNodeId = 0;
  uint8_t mySubIndex = 0;
  uint16_t myIndex = 0;
};
static_assert(sizeof(LinkObject) == 4);

// An aligned segment of a TPDO and an RPDO that holds more than one object on a side.
struct MultiObjectLink {
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* p);

  DYX_GrowingArray<LinkObject, 8> mySourceObjects;
  DYX_GrowingArray<LinkObject, 8> myDestinationObjects;
  uint16_t myTpdoCommIndex = 0;
  uint16_t myRpdoCommIndex = 0;
  uint8_t mySourcePosition = 0;         // of the segment's first source entry
  uint8_t myDestinationPosition = 0;    // of its first destination entry
  // Bits of the segment. 16 bits wide: a damaged mapping of more than 64 bits can make a
  // segment longer than 255 bits, which a byte would silently cut.
  uint16_t myBitLength = 0;
};
using MultiObjectLinkList = DYX_GrowingArray<MultiObjectLink*, 16>;

// Frees the groups, then reads the valid PDOs of every node with a description (its TPDOs,
// then its RPDOs) and drops every group that lacks a transmitter or a receiver. A node id
// outside 1..127 stops the reading before anything is read: RIV_LOC_ERR_ILLEGAL, false.
// Out of memory: false; the caller frees what was built.
bool CollectConfiguredPdos(ConfiguredPdoGroupList* groups, const CanOpenConfig* project);
// Reads the valid PDOs of the communication indexes given (one direction of one node) into
// the groups. Indexes outside the direction's range are skipped; a node id outside 1..127
// reads nothing (RIV_LOC_ERR_ILLEGAL, false).
bool CollectDeviceConfiguredPdos(const uint16_t* indexes, uint32_t count, ConfiguredPdoGroupList* groups,
                                 const CanOpenDevice* device, bool isRpdo);
// Empties both outputs (freeing the multi records) and fills them from every group,
// transmitters outer, receivers inner. False when a pair does not align
// (RIV_LOC_ERR_INTERNAL) or out of memory; the caller frees what was built.
bool MatchConfiguredPdos(const ConfiguredPdoGroupList* groups, SingleObjectLinkList* singles,
                         MultiObjectLinkList* multis);
// Walks one TPDO against one RPDO and appends their links.
bool MatchConfiguredPdoPair(const ConfiguredPdo* tpdo, const ConfiguredPdo* rpdo, SingleObjectLinkList* singles,
                            MultiObjectLinkList* multis);
// Frees every group with its records, and the array.
void FreeConfiguredPdos(ConfiguredPdoGroupList* groups);
// Frees every multi-object link, and the array.
void FreeMultiObjectLinks(MultiObjectLinkList* multis);
