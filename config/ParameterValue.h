// ParameterValue helpers and ParameterNameOverride: the records in which a node keeps the
// values that differ from its description's defaults and the names the user gave objects.
// Both are addressed by the key index | sub-index << 16.
#pragma once

#include <cstdint>

#include "core/DYX_String.h"
#include "eds/EdsProjectRecord.h"  // ParameterValue

// The key of an object value or name: index in bits 0-15, sub-index in bits 16-23.
inline constexpr uint32_t ParameterKey(uint32_t index, uint32_t subIndex) {
  return (index & 0xFFFFu) | ((subIndex & 0xFFu) << 16);
}
inline constexpr uint32_t ParameterKeyIndex(uint32_t key) { return key & 0xFFFFu; }
inline constexpr uint32_t ParameterKeySubIndex(uint32_t key) { return (key >> 16) & 0xFFu; }

// Bytes of a value of bitLength bits.
inline constexpr uint32_t ParameterByteCount(uint32_t bitLength) { return (bitLength + 7) / 8; }

// Sets a value's bit length. The buffer is reallocated (not zeroed, old bytes not kept) only
// when the byte count changes; out of memory keeps the old buffer and length and reports
// RIV_LOC_ERR_OUT_OF_MEMORY, false.
bool SetParameterValueBitLength(ParameterValue* value, uint32_t bitLength);
// A new record with the key and a copy of the bytes, or null (out of memory, reported).
ParameterValue* CreateParameterValue(uint32_t key, const uint8_t* data, uint32_t bitLength);
// Deletes the record and its buffer; null is fine.
void DeleteParameterValue(ParameterValue* value);

// The key part of a name override, named as the project stores it ("myObject.myId").
struct ParameterObjectId {
  uint32_t myId = 0;  // index | sub-index << 16
};

// A user name for one object or sub-index of one node.
struct ParameterNameOverride {
  ParameterNameOverride() = default;
  ParameterNameOverride(const ParameterNameOverride&) = delete;
  ParameterNameOverride& operator=(const ParameterNameOverride&) = delete;

  ParameterObjectId myObject;   // the key; first, so sorted lookups read it as the leading word
  uint32_t myReserved = 0;      // spells out the gap before the name pointer
  DYX_String myName;            // the user's name (owned)
};
static_assert(sizeof(ParameterObjectId) == 4);
static_assert(sizeof(ParameterNameOverride) == 8 + sizeof(DYX_String));

// A new override with the key and a copy of the text, or null (out of memory, reported).
ParameterNameOverride* CreateParameterNameOverride(uint32_t key, const char16_t* name);
