// PackedObject: the layout of one packed object record of a compiled dictionary and its
// bounds-checked reader (record parts, sub-records, value modes, coded names).
#pragma once

#include <cstdint>

struct EdsObjectInfo;

// Header word of a record.
inline constexpr uint16_t PACKED_NAME_REFERENCE = 0x0001;    // the name is a back-reference
inline constexpr uint16_t PACKED_NAME_FIRST_IS_SUB = 0x0002; // first number = the sub-index, not stored
inline constexpr uint16_t PACKED_NAME_SECOND_IS_SUB = 0x0004;
inline constexpr uint16_t PACKED_NAME_FLAGS = 0x0007;
inline constexpr uint32_t PACKED_OBJECT_CODE_SHIFT = 3;        // 3 bits, ObjectCodeType
inline constexpr uint32_t PACKED_DATA_TYPE_SHIFT = 6;          // 5 bits
inline constexpr uint32_t PACKED_DATA_TYPE_EXTENDED = 31;      // the type follows as u16
inline constexpr uint32_t PACKED_ACCESS_SHIFT = 11;            // 3 bits, AccessCodeType
inline constexpr uint16_t PACKED_PDO_MAPPING = 0x4000;
inline constexpr uint16_t PACKED_MEMORY_OFFSET = 0x8000;      // a u32 memory offset is stored

// Flag byte of a record.
inline constexpr uint8_t PACKED_FLAG_IMPLICIT_SUBS = 0x01;     // sub-index = position
inline constexpr uint8_t PACKED_FLAG_OBJFLAGS = 0x02;          // a u8 ObjFlags is stored
inline constexpr uint32_t PACKED_LOW_MODE_SHIFT = 2;
inline constexpr uint32_t PACKED_HIGH_MODE_SHIFT = 4;
inline constexpr uint32_t PACKED_DEFAULT_MODE_SHIFT = 6;

// Two-bit value modes of limits and defaults.
enum PackedValueModeType : uint32_t {
  PACKED_VALUE_NONE = 0,     // no default; a limit is the type's own
  PACKED_VALUE_IMPLIED = 1,  // a limit is the type's own; a default is zero (empty)
  PACKED_VALUE_STORED = 2,
  PACKED_VALUE_NODE = 3,     // stored, then an s8 node-id multiplier
};

// The parts FindPart locates.
enum PackedPartType : uint32_t {
  PACKED_PART_EXTENDED_TYPE = 0,
  PACKED_PART_MEMORY_OFFSET = 1,
  PACKED_PART_SUB_TABLE = 2,
};

inline constexpr uint32_t kPackedNoPosition = 0xFFFFFFFFu;
// Characters of a decoded name, terminator included.
inline constexpr uint32_t kPackedNameCapacity = 256;

// A record taken apart: every position is a block offset checked against the block size
// (kPackedNoPosition where the record has no such part).
struct PackedRecord {
  uint32_t myOffset = 0;
  uint16_t myHeader = 0;
  uint8_t myFlags = 0;
  uint32_t myDataType = 0;
  uint32_t myExtendedTypePos = kPackedNoPosition;
  uint32_t myObjFlags = 0;
  uint32_t myMemoryOffsetPos = kPackedNoPosition;
  uint32_t myMemoryOffset = 0;
  uint32_t myElementKind = 0;          // the value kind the value part is laid out for
  uint32_t myLowPos = kPackedNoPosition;
  uint32_t myHighPos = kPackedNoPosition;
  uint32_t myDefaultPos = kPackedNoPosition;  // value bytes (behind the u16 of a variable default)
  int8_t myLowMultiplier = 0;
  int8_t myHighMultiplier = 0;
  int8_t myDefaultMultiplier = 0;
  uint32_t myDefaultBits = 0;          // bit length of a stored variable default
  uint32_t myCountPos = kPackedNoPosition;  // structured records: the count byte
  uint32_t myCount = 0;
  uint32_t mySubListPos = kPackedNoPosition;     // explicit sub-index list
  uint32_t myOffsetTablePos = kPackedNoPosition; // regular structured records: u16 offsets
  uint32_t mySubBase = 0;                        // end of the offset table
  uint32_t myNamePos = 0;

  uint32_t ObjectCode() const { return (myHeader >> PACKED_OBJECT_CODE_SHIFT) & 7u; }
  uint32_t TypeBits() const { return (myHeader >> PACKED_DATA_TYPE_SHIFT) & 31u; }
  uint32_t AccessCode() const { return (myHeader >> PACKED_ACCESS_SHIFT) & 7u; }
  bool IsMappable() const { return (myHeader & PACKED_PDO_MAPPING) != 0; }
  uint32_t LowMode() const { return (myFlags >> PACKED_LOW_MODE_SHIFT) & 3u; }
  uint32_t HighMode() const { return (myFlags >> PACKED_HIGH_MODE_SHIFT) & 3u; }
  uint32_t DefaultMode() const { return (myFlags >> PACKED_DEFAULT_MODE_SHIFT) & 3u; }
  bool IsStructured() const { return myCountPos != kPackedNoPosition; }
  bool IsRegular() const { return IsStructured() && TypeBits() == 0; }
  bool IsCompact() const { return IsStructured() && TypeBits() != 0 && (myFlags & PACKED_FLAG_IMPLICIT_SUBS); }
  bool IsGeneratedPdo() const { return IsStructured() && TypeBits() != 0 && !(myFlags & PACKED_FLAG_IMPLICIT_SUBS); }
  bool HasImplicitSubs() const { return (myFlags & PACKED_FLAG_IMPLICIT_SUBS) != 0; }
};

namespace PackedObject {

// Takes the record at offset apart (a sub-record of a structured object has no sub-entries
// and its value part follows its data type). False (nothing reported) when any part lies
// outside the block or a code is out of range.
bool Parse(const uint8_t* block, uint32_t size, uint32_t offset, bool subRecord, PackedRecord* record);
// The block offset of a part, or kPackedNoPosition: RIV_LOC_ERR_NOT_FOUND recorded for a
// part the record lacks, RIV_LOC_ERR_INTERNAL for an unknown part.
uint32_t FindPart(const PackedRecord& record, uint32_t part);
// The block offset of the sub-record at position p of a regular structured record;
// RIV_LOC_ERR_INTERNAL beyond the count or outside the block.
bool GetSubObject(const uint8_t* block, uint32_t size, const PackedRecord& record, uint32_t p, uint32_t* offset);
// The sub-index at position p of a regular structured record.
uint32_t SubIndexAt(const uint8_t* block, const PackedRecord& record, uint32_t p);
// Fills the info from one record for a node id (subIndex -1: the object itself); name
// (kPackedNameCapacity units) or null. False when the name is damaged.
bool Expand(EdsObjectInfo* info, const uint8_t* block, uint32_t size, const PackedRecord& record, uint32_t nodeId,
            uint32_t index, int32_t subIndex, char16_t* name);
// Decodes the name coded at pos (nameFlags = header bits 0-2) with number in place of the
// numbers the flags name. out: kPackedNameCapacity units or null (check only); a longer
// name is cut. *end (when given) receives the offset behind the coded name. False when the
// coding runs outside the block or is malformed.
bool DecodeName(char16_t* out, const uint8_t* block, uint32_t size, uint32_t pos, uint32_t number,
                uint32_t nameFlags, uint32_t* end = nullptr);
// One varint at *pos (at most 5 bytes, below 2^32); *pos moves behind it.
bool ReadVarint(const uint8_t* block, uint32_t size, uint32_t* pos, uint32_t* value);

}  // namespace PackedObject
