// PackedObject: reads packed object records; every read is checked against the block size,
// so a damaged block gives a failure, never a read outside it.
#include "eds/PackedObject.h"

#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsFile.h"
#include "eds/EdsObjectInfo.h"

namespace {

// Turns the bytes of a packed record into an EdsObjectInfo in two stages. Parse walks the record
// once from front to back, because each optional part shifts everything behind it, and keeps the
// positions it finds in a PackedRecord. FindPart, GetSubObject, SubIndexAt and Expand then work
// from those positions without walking again, so they need a record that Parse accepted, together
// with the same block. Expand hands out pointers into the block for stored values, so the block
// must stay in place while the info is used. Names are decoded last, by DecodeName, which takes
// its numbers from ReadVarint or from the sub-index.
const uint8_t kZeroValue[8] = {};

// True when n more bytes lie inside the block from pos.
bool Fits(uint32_t size, uint32_t pos, uint64_t n) { return pos <= size && uint64_t(size - pos) >= n; }

// A data type without a table row counts as variable: it has no limits, and a stored default
// carries its own bit length, so Parse can step over it without knowing the type's size.
uint32_t TableKind(uint32_t dataType) {
  const DataTypeInfo* row = DataTypeInfo::Find(dataType);
  return row ? row->myKind : VALUE_KIND_VARIABLE;
}

// Reads one stored number value of d bytes (plus the multiplier in node mode).
bool ReadValue(const uint8_t* block, uint32_t size, uint32_t* pos, uint32_t mode, uint32_t d, uint32_t* valuePos,
               int8_t* multiplier) {
  // The two lower modes store no bytes, so the position stays kPackedNoPosition and the walk does
  // not advance.
  if (mode < PACKED_VALUE_STORED) return true;
  uint32_t extra = mode == PACKED_VALUE_NODE ? 1 : 0;
  // Value and multiplier are checked together, before anything moves: a 2-byte value in node mode
  // needs 3 bytes.
  if (!Fits(size, *pos, uint64_t(d) + extra)) return false;
  *valuePos = *pos;
  *pos += d;
  if (extra) *multiplier = int8_t(block[(*pos)++]);
  return true;
}

// A node-relative value: value + multiplier x node id, computed in 64 bits. Only integers
// of at most 64 bits take the node id; a real keeps its stored bits.
const uint8_t* NodeValue(const uint8_t* stored, uint32_t d, uint32_t kind, int8_t multiplier, uint32_t nodeId,
                         uint8_t* storage) {
  std::memset(storage, 0, 8);
  if (d > 8) d = 8;
  std::memcpy(storage, stored, d);
  if (kind != VALUE_KIND_UNSIGNED && kind != VALUE_KIND_SIGNED) return storage;
  // A negative product wraps modulo 2^64, so the unsigned addition subtracts: stored 0x200 with
  // multiplier -1 and node id 5 gives 0x1FB.
  uint64_t value = ReadValueBits(stored, d * 8) + uint64_t(int64_t(multiplier) * int64_t(nodeId));
  WriteValueBits(storage, d * 8, value);
  return storage;
}

// A stored value is returned in place, a node-relative one is built in storage, which must hold 8
// bytes, and everything else falls back to typeLimit. Expand passes null there for a default,
// which has no type fallback.
const uint8_t* LimitValue(const uint8_t* block, uint32_t mode, uint32_t pos, int8_t multiplier, uint32_t d,
                          uint32_t kind, uint32_t nodeId, const uint8_t* typeLimit, uint8_t* storage) {
  if (mode == PACKED_VALUE_STORED && pos != kPackedNoPosition) return block + pos;
  if (mode == PACKED_VALUE_NODE && pos != kPackedNoPosition)
    return NodeValue(block + pos, d, kind, multiplier, nodeId, storage);
  return typeLimit;
}

// Writes the decimal text of a number at out[*length], never beyond the capacity.
void AppendNumber(char16_t* out, uint32_t* length, uint32_t value) {
  char16_t digits[10];
  int count = 0;
  // The loop body runs at least once, so 0 gives the digit "0"; the digits come out lowest first
  // and are written in reverse below.
  do {
    digits[count++] = char16_t(u'0' + value % 10);
    value /= 10;
  } while (value);
  while (count > 0) {
    char16_t c = digits[--count];
    // One unit stays free for the terminator, so length stops at 255. It advances without a buffer
    // too, which keeps a check-only run in step with a writing one.
    if (out && *length + 1 < kPackedNameCapacity) out[*length] = c;
    if (*length + 1 < kPackedNameCapacity) ++*length;
  }
}

}  // namespace

namespace PackedObject {

// pos is the first byte not yet taken, so the parts must be read in exactly the stored order. A
// false return leaves the record partly filled.
bool Parse(const uint8_t* block, uint32_t size, uint32_t offset, bool subRecord, PackedRecord* record) {
  *record = PackedRecord();
  record->myOffset = offset;
  if (!block || !Fits(size, offset, 3)) return false;
  uint32_t pos = offset;
  record->myHeader = DYX_ReadLe16(block + pos);
  record->myFlags = block[pos + 2];
  pos += 3;
  uint32_t code = record->ObjectCode();
  if (code > OBJECT_CODE_DOMAIN || record->AccessCode() > ACCESS_CODE_UNDEFINED) return false;

  // 1-3: extended data type, ObjFlags, memory offset.
  record->myDataType = record->TypeBits();
  // The 5-bit field holds types up to 30 directly; 31 only says that a 16-bit type follows.
  // TypeBits() stays 31 in that case, so the later tests for 0 do not depend on the extended type.
  if (record->myDataType == PACKED_DATA_TYPE_EXTENDED) {
    if (!Fits(size, pos, 2)) return false;
    record->myExtendedTypePos = pos;
    record->myDataType = DYX_ReadLe16(block + pos);
    pos += 2;
  }
  if (record->myFlags & PACKED_FLAG_OBJFLAGS) {
    if (!Fits(size, pos, 1)) return false;
    record->myObjFlags = block[pos++];
  }
  if (record->myHeader & PACKED_MEMORY_OFFSET) {
    if (!Fits(size, pos, 4)) return false;
    record->myMemoryOffsetPos = pos;
    record->myMemoryOffset = DYX_ReadLe32(block + pos);
    pos += 4;
  }

  // 4: the value part, laid out for the element's kind.
  bool structured = !subRecord && code <= OBJECT_CODE_RECORD;
  uint32_t kind = TableKind(record->myDataType);
  // A DOMAIN object's value part is laid out as variable whatever its data type says.
  if (code == OBJECT_CODE_DOMAIN && !subRecord) kind = VALUE_KIND_VARIABLE;
  if (structured && record->TypeBits() == 0) kind = VALUE_KIND_STRUCTURED;
  // Kept so that Expand can tell whether the kind it shows is the one these value bytes were laid
  // out for.
  record->myElementKind = kind;
  if (kind <= VALUE_KIND_REAL) {
    uint32_t d = GetDataTypeByteSize(record->myDataType);
    // Low limit, high limit and default follow each other, and each call advances pos for the
    // next, so the order cannot change.
    if (!ReadValue(block, size, &pos, record->LowMode(), d, &record->myLowPos, &record->myLowMultiplier) ||
        !ReadValue(block, size, &pos, record->HighMode(), d, &record->myHighPos, &record->myHighMultiplier) ||
        !ReadValue(block, size, &pos, record->DefaultMode(), d, &record->myDefaultPos, &record->myDefaultMultiplier))
      return false;
  } else if (kind == VALUE_KIND_VARIABLE && record->DefaultMode() >= PACKED_VALUE_STORED) {
    if (!Fits(size, pos, 2)) return false;
    record->myDefaultBits = DYX_ReadLe16(block + pos);
    pos += 2;
    // The length is in bits and rounds up to whole bytes: 12 bits take (12 + 7) / 8 = 2 bytes.
    uint32_t bytes = (record->myDefaultBits + 7) / 8;
    if (!Fits(size, pos, bytes)) return false;
    record->myDefaultPos = pos;
    pos += bytes;
  }

  // 5-6: count, sub-index list and offsets of a structured record.
  if (structured) {
    if (!Fits(size, pos, 1)) return false;
    record->myCountPos = pos;
    record->myCount = block[pos++];
    if (record->TypeBits() == 0) {
      if (!record->HasImplicitSubs()) {
        if (!Fits(size, pos, record->myCount)) return false;
        record->mySubListPos = pos;
        pos += record->myCount;
      }
      if (!Fits(size, pos, uint64_t(record->myCount) * 2)) return false;
      record->myOffsetTablePos = pos;
      pos += record->myCount * 2;
      // Sub-record offsets count from the end of the table, not from the start of the record or
      // block.
      record->mySubBase = pos;
    }
  }
  // 7: the coded name needs at least one byte.
  record->myNamePos = pos;
  return pos < size;
}

uint32_t FindPart(const PackedRecord& record, uint32_t part) {
  uint32_t pos = kPackedNoPosition;
  switch (part) {
    case PACKED_PART_EXTENDED_TYPE: pos = record.myExtendedTypePos; break;
    case PACKED_PART_MEMORY_OFFSET: pos = record.myMemoryOffsetPos; break;
    case PACKED_PART_SUB_TABLE: pos = record.myCountPos; break;
    default:
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      return kPackedNoPosition;
  }
  if (pos == kPackedNoPosition) DYX_RecordError(RIV_LOC_ERR_NOT_FOUND);
  return pos;
}

bool GetSubObject(const uint8_t* block, uint32_t size, const PackedRecord& record, uint32_t p, uint32_t* offset) {
  // Only a regular record has an offset table; for others its position is kPackedNoPosition and
  // must not be used as an index.
  if (!record.IsRegular() || p >= record.myCount) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  // Parse has checked the whole table, so this read needs no check of its own. With a base of 40
  // and a stored offset of 12, the sub-record starts at 52; the sum is 64-bit so it cannot wrap.
  uint64_t at = uint64_t(record.mySubBase) + DYX_ReadLe16(block + record.myOffsetTablePos + 2 * p);
  if (at >= size) {
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  *offset = uint32_t(at);
  return true;
}

// p is not checked here and must be below myCount. With the list 0, 1, 5, position 2 gives
// sub-index 5; without a list, the position is the sub-index.
uint32_t SubIndexAt(const uint8_t* block, const PackedRecord& record, uint32_t p) {
  if (record.mySubListPos == kPackedNoPosition) return p;
  return block[record.mySubListPos + p];
}

bool Expand(EdsObjectInfo* info, const uint8_t* block, uint32_t size, const PackedRecord& record, uint32_t nodeId,
            uint32_t index, int32_t subIndex, char16_t* name) {
  // 1-3: the fixed fields.
  uint32_t kind = subIndex < 0 ? GetValueKind(record.myDataType, record.ObjectCode()) : TableKind(record.myDataType);
  *info = EdsObjectInfo();
  info->myIndex = uint16_t(index);
  info->mySubIndex = uint8_t(subIndex < 0 ? 0 : subIndex);
  info->myObjectType = record.ObjectCode();
  info->myAccessType = record.AccessCode();
  info->myPdoMapping = record.IsMappable() ? 1 : 0;
  info->myValueKind = kind;
  info->myDataType = record.myDataType;
  info->myObjFlags = record.myObjFlags;
  info->myBitLength = GetDataTypeBitSize(record.myDataType);
  uint32_t d = GetDataTypeByteSize(record.myDataType);

  // 4: limits and default, read where the record's layout put them.
  bool laidOut = kind == record.myElementKind;
  if (kind <= VALUE_KIND_REAL) {
    // When the shown kind differs from the laid-out one, mode 0 forces the type's own limit, so
    // bytes of another layout are not read as this kind.
    info->myLowLimit = LimitValue(block, laidOut ? record.LowMode() : 0, record.myLowPos, record.myLowMultiplier, d,
                                  kind, nodeId, GetDataTypeMinimum(record.myDataType), info->myLowLimitStorage);
    info->myHighLimit = LimitValue(block, laidOut ? record.HighMode() : 0, record.myHighPos, record.myHighMultiplier,
                                   d, kind, nodeId, GetDataTypeMaximum(record.myDataType), info->myHighLimitStorage);
    uint32_t mode = laidOut ? record.DefaultMode() : PACKED_VALUE_NONE;
    if (mode == PACKED_VALUE_IMPLIED) info->myDefaultValue = kZeroValue;
    else if (mode >= PACKED_VALUE_STORED && record.myDefaultPos != kPackedNoPosition)
      info->myDefaultValue = LimitValue(block, mode, record.myDefaultPos, record.myDefaultMultiplier, d, kind, nodeId,
                                        nullptr, info->myDefaultStorage);
  } else if (kind == VALUE_KIND_VARIABLE && laidOut) {
    if (record.DefaultMode() == PACKED_VALUE_IMPLIED) {
      info->myBitLength = 0;
      // An empty default has length 0 but a pointer that is not null, which keeps it apart from
      // having no default.
      info->myDefaultValue = info->myDefaultStorage;
    } else if (record.DefaultMode() >= PACKED_VALUE_STORED && record.myDefaultPos != kPackedNoPosition) {
      info->myBitLength = record.myDefaultBits;
      info->myDefaultValue = block + record.myDefaultPos;
    }
  }

  // 5: a structured object's count; generated PDO records have fixed names.
  if (kind == VALUE_KIND_STRUCTURED) {
    info->mySubNumber = record.myCount;
    if (record.IsGeneratedPdo()) {
      info->myDataType = 0;
      if (name) {
        const char16_t* text = index < 0x1600   ? u"Receive PDO Communication Parameter"
                               : index < 0x1800 ? u"Receive PDO Mapping Parameter"
                               : index < 0x1A00 ? u"Transmit PDO Communication Parameter"
                                                : u"Transmit PDO Mapping Parameter";
        DYX_WCopy(name, kPackedNameCapacity, text);
      }
      // Returns before the coded name is looked at, so damage there goes unnoticed for these
      // records.
      return true;
    }
  }
  // 6: the coded name.
  if (!name) return true;
  return DecodeName(name, block, size, record.myNamePos, info->mySubIndex, record.myHeader & PACKED_NAME_FLAGS);
}

bool ReadVarint(const uint8_t* block, uint32_t size, uint32_t* pos, uint32_t* value) {
  uint64_t result = 0;
  for (uint32_t i = 0; i < 5; ++i) {
    if (*pos >= size) return false;
    uint8_t byte = block[(*pos)++];
    // Groups of 7 bits come lowest first: 0x96 0x01 is 22 + (1 << 7) = 150. Five groups reach 35
    // bits, hence the 64-bit result and the range check.
    result |= uint64_t(byte & 0x7F) << (7 * i);
    if (!(byte & 0x80)) {
      if (result > 0xFFFFFFFFu) return false;
      *value = uint32_t(result);
      return true;
    }
  }
  return false;
}

bool DecodeName(char16_t* out, const uint8_t* block, uint32_t size, uint32_t pos, uint32_t number, uint32_t nameFlags,
                uint32_t* end) {
  uint32_t length = 0;
  if (out) out[0] = 0;
  if (!block || pos >= size) return false;
  // The template: inline, or a back-reference D bytes before the varint that holds D.
  uint32_t templatePos = pos;
  if (nameFlags & PACKED_NAME_REFERENCE) {
    uint32_t distance = 0;
    // The distance counts back from the first byte of its own varint: a varint at 200 holding 50
    // puts the template at 150. Zero would point at itself, and more than templatePos before the
    // block.
    if (!ReadVarint(block, size, &pos, &distance) || distance == 0 || distance > templatePos) return false;
    templatePos -= distance;
  }
  const void* zero = std::memchr(block + templatePos, 0, size - templatePos);
  if (!zero) return false;
  uint32_t templateEnd = uint32_t(static_cast<const uint8_t*>(zero) - block);
  // Stored numbers follow an inline template's terminator; for a reference, pos is already behind
  // the varint, so the numbers come from this record and not from where the template lies.
  if (!(nameFlags & PACKED_NAME_REFERENCE)) pos = templateEnd + 1;

  uint32_t marker = 0;
  for (uint32_t at = templatePos; at < templateEnd; ++at) {
    uint8_t c = block[at];
    if (c != 0x01) {
      if (length + 1 < kPackedNameCapacity) {
        if (out) out[length] = char16_t(c);
        ++length;
      }
      continue;
    }
    uint32_t value = number;
    // Byte 0x01 marks a number's place. With PACKED_NAME_FIRST_IS_SUB, number 3 and a stored 8, a
    // template "Map # of #" (# for the marker) becomes "Map 3 of 8".
    bool fromSub = (marker == 0 && (nameFlags & PACKED_NAME_FIRST_IS_SUB)) ||
                   (marker == 1 && (nameFlags & PACKED_NAME_SECOND_IS_SUB));
    // Numbers are read even once the name is full, so *end still lands behind the last one.
    if (!fromSub && !ReadVarint(block, size, &pos, &value)) return false;
    AppendNumber(out, &length, value);
    ++marker;
  }
  if (out) out[length] = 0;
  if (end) *end = pos;
  return true;
}

}  // namespace PackedObject
