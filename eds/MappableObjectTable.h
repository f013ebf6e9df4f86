// MappableObjectTable: the objects of a compiled description that can be mapped into PDOs,
// with their bit sizes, directions and places in the node's object image; dummy types first.
#pragma once

#include <cstdint>

#include "core/DYX_GrowingArray.h"

class EdsFile;

// Access flags of a mappable object: bit 1 may be sent in a TPDO, bit 0 received in an RPDO.
enum MappableAccessFlagType : uint8_t {
  MAPPABLE_RECEIVE = 1,
  MAPPABLE_TRANSMIT = 2,
};

struct MappableObjectEntry {
  uint8_t myBitSize = 0;      // bit size of the data type
  uint8_t mySubIndex = 0;
  uint16_t myIndex = 0;       // a dummy entry: the data type code
  uint16_t myDataType = 0;
  uint8_t myAccessFlags = 0;  // MappableAccessFlagType
  int32_t myOffset = -1;      // byte offset in the object image; -1 for a dummy entry
};

struct MappableObjectTable {
  // Entries are ordered by (index, sub-index): dummy types (index = type code below 0x1000)
  // first, then the objects in index order.
  DYX_GrowingArray<MappableObjectEntry, 1024> myEntries;
  uint32_t myFirstOffset = 0xFFFFFFFFu;   // smallest offset of an object entry
  uint32_t myEndOffset = 0;               // end of the object image
  uint32_t myRpdoSizeMask = 0;            // filled by the user's cache
  uint32_t myTpdoSizeMask = 0;
  const EdsFile* myEdsFile = nullptr;     // the description it was built from

  // The entry number of (index, sub-index) by bisection, or -1 with RIV_LOC_ERR_NOT_FOUND.
  int32_t Find(uint32_t index, uint32_t subIndex) const;
  // The bisection order: index first, then sub-index.
  static int CompareKey(const MappableObjectEntry& entry, uint32_t index, uint32_t subIndex);
};

// The access flags of an access code (RO 2, WO 1, RW 3, CONST 0, RWR 2, RWW 1, else 0).
uint8_t MappableAccessFlags(uint32_t accessCode);
