// EdsObjectInfo: what a lookup in a compiled description tells about one object or
// sub-index (types, access, limits, default), filled by EdsFile::GetObjectInfo.
#pragma once

#include <cstdint>

// The object codes of compiled records.
enum ObjectCodeType : uint32_t {
  OBJECT_CODE_DEFSTRUCT = 0,
  OBJECT_CODE_ARRAY = 1,
  OBJECT_CODE_RECORD = 2,
  OBJECT_CODE_VAR = 3,
  OBJECT_CODE_DEFTYPE = 4,
  OBJECT_CODE_DOMAIN = 5,
};

// The access codes of compiled records.
enum AccessCodeType : uint32_t {
  ACCESS_CODE_RO = 0,
  ACCESS_CODE_WO = 1,
  ACCESS_CODE_RW = 2,
  ACCESS_CODE_CONST = 3,
  ACCESS_CODE_RWR = 4,
  ACCESS_CODE_RWW = 5,
  ACCESS_CODE_UNDEFINED = 6,
};

// What an access code lets a peer do with an object's value. RWR and RWW are read-write
// like RW (they only tell the PDO direction the object is meant for); RO and CONST are
// only read, WO only written; an undefined access (a structured object itself, any code
// above) allows neither. Every judgement of readable or writable asks these.
constexpr bool IsReadableAccess(uint32_t access) {
  return access == ACCESS_CODE_RO || access == ACCESS_CODE_RW || access == ACCESS_CODE_CONST ||
         access == ACCESS_CODE_RWR || access == ACCESS_CODE_RWW;
}
constexpr bool IsWritableAccess(uint32_t access) {
  return access == ACCESS_CODE_WO || access == ACCESS_CODE_RW || access == ACCESS_CODE_RWR ||
         access == ACCESS_CODE_RWW;
}
constexpr bool IsReadWriteAccess(uint32_t access) { return IsReadableAccess(access) && IsWritableAccess(access); }

// The value kind of a structured object itself (ARRAY, RECORD, DEFSTRUCT); kinds 0 to 4 are
// ValueKindType of the data type table.
inline constexpr uint32_t VALUE_KIND_STRUCTURED = 5;

// Caller-owned result of a lookup. The value pointers point into the description's
// dictionary, into the data type table or into this record's own storages, so they stay
// valid while both live; do not copy a record whose pointers point into its storages.
struct EdsObjectInfo {
  uint16_t myIndex = 0;
  uint8_t mySubIndex = 0;            // 0 for the object itself
  uint32_t myObjectType = 0;         // ObjectCodeType
  uint32_t myDataType = 0;           // data type code (extended codes allowed)
  uint32_t myAccessType = 0;         // AccessCodeType
  uint8_t myPdoMapping = 0;          // may be mapped into a PDO
  uint32_t mySubNumber = 0;          // sub-entries of a structured object, sub-index 0 included
  uint32_t myObjFlags = 0;
  uint32_t myValueKind = 0;          // ValueKindType or VALUE_KIND_STRUCTURED
  uint32_t myBitLength = 0;          // the type's bit size, or the bit length of a variable default
  const uint8_t* myLowLimit = nullptr;      // little-endian value bytes, or null
  const uint8_t* myHighLimit = nullptr;
  const uint8_t* myDefaultValue = nullptr;
  uint8_t myDefaultStorage[8] = {};    // computed values (node-relative, generated)
  uint8_t myLowLimitStorage[8] = {};
  uint8_t myHighLimitStorage[8] = {};

  // The value against the object's size, range and access: the limit check, then an
  // object that cannot be written (IsWritableAccess) refuses with code 11.
  bool CheckValue(uint32_t valueBitLength, const uint8_t* value) const;
};
