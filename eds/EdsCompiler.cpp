// EdsCompiler: compiles a validated EDS document into an EdsFile: the identity and DeviceInfo
// facts, the object list, one packed record per object (sub-records for arrays and records),
// generated PDO parameter records, supplied values and sub-object names.
#include "eds/EdsCompiler.h"

#include <cstdlib>
#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsDocument.h"
#include "eds/EdsFile.h"
#include "eds/EdsKeyValues.h"
#include "eds/EdsMessage.h"
#include "eds/EdsReferenceData.h"
#include "eds/PackedObject.h"
#include "eds/ValueText.h"

namespace {

// The block never grows beyond this; a description needing more is refused as out of memory.
constexpr uint64_t kMaxBlockSize = 0x40000000u;
// Room for a parsed variable-length default: 4096 bits.
constexpr uint32_t kDefaultRoomBits = 4096;
// Characters of a value text given to the value parser.
constexpr uint32_t kTextCapacity = 512;

bool Invalid() {
  DYX_ReportError(EDS_MSG_NOT_A_VALID_EDS_FILE);
  return false;
}

bool IsTextKey(const EdsKey* key) {
  return key->myValueType == EDS_VALUE_TEXT || key->myValueType == EDS_VALUE_STRING ||
         key->myValueType == EDS_VALUE_EMPTY;
}

bool IsNumberKey(const EdsKey* key) { return key->IsNumber() || key->myValueType == EDS_VALUE_FLOAT; }

bool IsUnsignedKey(const EdsKey* key) { return key && key->myValueType == EDS_VALUE_UNSIGNED; }

// A key of the section that holds a non-zero number.
bool NonZero(EdsSection* section, const char* name) {
  const EdsKey* key = section->PeekKey(name);
  return key && key->IsNumber() && key->myValue != 0;
}

// An 8-bit text widened byte by byte into a string.
bool AssignNarrow(DYX_String* out, const char* text) {
  size_t length = std::strlen(text);
  char16_t* wide = static_cast<char16_t*>(DYX_Alloc((length + 1) * sizeof(char16_t)));
  if (!wide) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  DYX_Widen(wide, length + 1, text);
  bool ok = out->Assign(wide);
  DYX_Free(wide);
  return ok;
}

uint32_t CountBits(uint32_t value) {
  uint32_t count = 0;
  for (; value; value &= value - 1) ++count;
  return count;
}

uint64_t LowBytesMask(uint32_t bytes) { return bytes >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * bytes)) - 1; }

uint32_t VarintSize(uint32_t value) {
  uint32_t size = 1;
  for (; value >= 0x80; value >>= 7) ++size;
  return size;
}

// Bits of the value the key's number is written in: REAL32 keys hold their float bits.
uint64_t KeyBits(const EdsKey* key) { return uint64_t(key->myValue); }

}  // namespace

bool AddObjectIndex(DYX_GrowingArray<uint16_t, 256>* list, uint32_t index) {
  int32_t at = list->Count();
  // Searched from the end: the object lists mostly come in ascending order.
  while (at > 0 && (*list)[at - 1] > index) --at;
  if (at > 0 && (*list)[at - 1] == index) return true;
  return list->InsertAt(uint16_t(index), at);
}

// --- Writing primitives ---

uint32_t PackedWriter::Position() const { return myEds->myDictionarySize; }

bool PackedWriter::Start(uint32_t capacity) {
  if (capacity < 256) capacity = 256;
  uint8_t* block = static_cast<uint8_t*>(DYX_Alloc(capacity));
  if (!block) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  std::memset(block, 0, capacity);
  DYX_Free(myEds->myDictionary);
  myEds->myDictionary = block;
  myEds->myDictionarySize = 0;
  myCapacity = capacity;
  return true;
}

bool PackedWriter::Reserve(uint32_t n) {
  uint64_t need = uint64_t(myEds->myDictionarySize) + n;
  if (need <= myCapacity) return true;
  uint64_t capacity = uint64_t(myCapacity) * 2;
  if (capacity < need) capacity = need;
  if (capacity > kMaxBlockSize) capacity = kMaxBlockSize;
  uint8_t* block = need <= kMaxBlockSize ? static_cast<uint8_t*>(DYX_Alloc(size_t(capacity))) : nullptr;
  if (!block) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return false;
  }
  std::memcpy(block, myEds->myDictionary, myCapacity);
  std::memset(block + myCapacity, 0, size_t(capacity - myCapacity));
  DYX_Free(myEds->myDictionary);
  myEds->myDictionary = block;
  myCapacity = uint32_t(capacity);
  return true;
}

bool PackedWriter::PutBytes(const uint8_t* bytes, uint32_t count) {
  if (!Reserve(count)) return false;
  if (count) std::memcpy(myEds->myDictionary + myEds->myDictionarySize, bytes, count);
  myEds->myDictionarySize += count;
  return true;
}

bool PackedWriter::PutU8(uint8_t value) { return PutBytes(&value, 1); }

bool PackedWriter::PutU16(uint16_t value) {
  uint8_t bytes[2];
  DYX_WriteLe16(bytes, value);
  return PutBytes(bytes, 2);
}

bool PackedWriter::PutU32(uint32_t value) {
  uint8_t bytes[4];
  DYX_WriteLe32(bytes, value);
  return PutBytes(bytes, 4);
}

bool PackedWriter::PutVarint(uint32_t value) {
  uint8_t bytes[5];
  uint32_t count = 0;
  for (; value >= 0x80; value >>= 7) bytes[count++] = uint8_t(0x80 | (value & 0x7F));
  bytes[count++] = uint8_t(value);
  return PutBytes(bytes, count);
}

// --- Names ---

int32_t PackedWriter::FindTemplate(const char* text, bool* found) const {
  const char* block = reinterpret_cast<const char*>(myEds->myDictionary);
  int32_t low = 0;
  int32_t high = myNameTable.Count() - 1;
  *found = false;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    // Templates are shared only when equal byte for byte: a name differing in letter case
    // from an earlier one keeps its own spelling.
    int compare = std::strcmp(block + myNameTable[middle], text);
    if (compare == 0) {
      *found = true;
      return middle;
    }
    if (compare < 0) low = middle + 1;
    else high = middle - 1;
  }
  return low;
}

bool PackedWriter::PutName(const char* text, int32_t number, uint32_t* nameFlags) {
  // 1: the template (numbers replaced by marker bytes) and the numbers.
  char pattern[256];
  uint32_t numbers[256];
  uint32_t length = 0;
  uint32_t count = 0;
  bool inNumber = false;
  for (const char* c = text; *c; ++c) {
    if (*c == 0x01) continue;  // the marker byte itself cannot be part of a name
    if (*c >= '0' && *c <= '9') {
      uint32_t digit = uint32_t(*c - '0');
      // A run of digits that would reach 0xFFFFFFFF is split: the digit starts a new number.
      if (inNumber && uint64_t(numbers[count - 1]) * 10 + digit < 0xFFFFFFFFu) {
        numbers[count - 1] = numbers[count - 1] * 10 + digit;
        continue;
      }
      if (length >= 255) break;
      // A leading zero is kept as a character: "Input 08" must not read back as "Input 8".
      if (digit == 0 && c[1] >= '0' && c[1] <= '9') {
        pattern[length++] = *c;
        inNumber = false;
        continue;
      }
      pattern[length++] = 0x01;
      numbers[count++] = digit;
      inNumber = true;
      continue;
    }
    if (length >= 255) break;
    pattern[length++] = *c;
    inNumber = false;
  }
  pattern[length] = 0;

  // 2: numbers that the record's sub-index supplies are not stored.
  uint32_t flags = 0;
  if (number >= 0 && count >= 1 && numbers[0] == uint32_t(number)) flags |= PACKED_NAME_FIRST_IS_SUB;
  if (number >= 0 && count >= 2 && numbers[1] == uint32_t(number)) flags |= PACKED_NAME_SECOND_IS_SUB;

  // 3: a template written before is referenced when the reference is shorter.
  bool found = false;
  int32_t slot = FindTemplate(pattern, &found);
  uint32_t position = Position();
  if (found && VarintSize(position - myNameTable[slot]) < length + 1) {
    flags |= PACKED_NAME_REFERENCE;
    if (!PutVarint(position - myNameTable[slot])) return false;
  } else {
    if (found) myNameTable[slot] = position;
    else if (!myNameTable.InsertAt(position, slot)) return false;
    if (!PutBytes(reinterpret_cast<const uint8_t*>(pattern), length + 1)) return false;
  }
  // 4: the numbers, but for those the sub-index stands for.
  for (uint32_t i = 0; i < count; ++i) {
    if (i == 0 && (flags & PACKED_NAME_FIRST_IS_SUB)) continue;
    if (i == 1 && (flags & PACKED_NAME_SECOND_IS_SUB)) continue;
    if (!PutVarint(numbers[i])) return false;
  }
  *nameFlags = flags;
  return true;
}

bool PackedWriter::PutNameFlags(const char* text, int32_t number, uint32_t recordOffset) {
  uint32_t flags = 0;
  if (!PutName(text, number, &flags)) return false;
  uint8_t* header = myEds->myDictionary + recordOffset;
  DYX_WriteLe16(header, uint16_t(DYX_ReadLe16(header) | flags));
  return true;
}

// --- Records ---

bool PackedWriter::PutGeneratedPdoRecord(uint32_t index) {
  uint32_t count = 1;
  if (index < 0x1600) count = 1 + CountBits(myEds->myCompactPdo & 0x1F);
  else if (index >= 0x1800 && index < 0x1A00) count = 1 + CountBits(myEds->myCompactPdo & 0x3F);
  else if (myEds->myGranularity != 0) count = 64 / myEds->myGranularity + 1;
  if (count > 255) count = 255;
  uint16_t header = uint16_t(OBJECT_CODE_RECORD << PACKED_OBJECT_CODE_SHIFT | DATATYPE_DOMAIN << PACKED_DATA_TYPE_SHIFT |
                             ACCESS_CODE_UNDEFINED << PACKED_ACCESS_SHIFT);
  // Header, flag byte 0, count, and the empty name.
  return PutU16(header) && PutU8(0) && PutU8(uint8_t(count)) && PutU8(0);
}

bool PackedWriter::PutNumberValue(EdsKey* key, uint32_t dataType, const uint8_t* typeLimit, bool isDefault,
                                  uint32_t* mode) {
  *mode = PACKED_VALUE_NONE;
  if (!key || !IsNumberKey(key)) return true;
  uint32_t d = GetDataTypeByteSize(dataType);
  uint64_t mask = LowBytesMask(d);
  uint64_t value = KeyBits(key) & mask;
  if (key->myMultiplier == 0) {
    // A limit equal to the type's own, or a default of zero, needs no bytes (UNSIGNED8 0..255).
    uint64_t implied = isDefault ? 0 : (typeLimit ? DYX_ReadLe64(typeLimit) & mask : ~value);
    if (value == implied) {
      *mode = PACKED_VALUE_IMPLIED;
      return true;
    }
    *mode = PACKED_VALUE_STORED;
  } else {
    // The multiplier is stored in 8 bits; a larger one would silently change the value.
    if (key->myMultiplier < -128 || key->myMultiplier > 127) return Invalid();
    *mode = PACKED_VALUE_NODE;
  }
  uint8_t bytes[8];
  DYX_WriteLe64(bytes, value);
  if (!PutBytes(bytes, d)) return false;
  return *mode != PACKED_VALUE_NODE || PutU8(uint8_t(int8_t(key->myMultiplier)));
}

bool PackedWriter::PutObjectDataDefault(uint32_t index, int32_t subIndex, uint32_t dataType, uint32_t* mode) {
  if (!gEdsReferenceData) return true;
  const ObjectDataEntry* entry =
      gEdsReferenceData->LookUpObjectData(index, subIndex < 0 ? 0 : uint32_t(subIndex), myDocument->myDeviceProfile);
  if (!entry || entry->myDefaultValue.IsEmpty()) return true;
  int32_t multiplier = 0;
  const char* rest = SplitNodeIdDefault(entry->myDefaultValue.Text(), &multiplier);
  uint32_t kind = DataTypeInfo::Find(dataType) ? DataTypeInfo::Find(dataType)->myKind : VALUE_KIND_VARIABLE;
  uint32_t newMode = PACKED_VALUE_NODE;
  if (multiplier == 0) {
    bool zero = kind == VALUE_KIND_REAL ? ReadRealNumber(rest) == 0.0 : std::strtoull(rest, nullptr, 0) == 0;
    newMode = zero ? PACKED_VALUE_IMPLIED : PACKED_VALUE_STORED;
  }
  if (newMode == PACKED_VALUE_NODE && (multiplier < -128 || multiplier > 127)) return true;
  if (newMode == PACKED_VALUE_IMPLIED) {
    *mode = newMode;
    return true;
  }
  char16_t text[kTextCapacity];
  DYX_Widen(text, kTextCapacity, rest);
  uint8_t bytes[8] = {};
  uint32_t bits = 64;
  {
    DYX_QuietScope quiet;  // a default text that does not parse is simply not used
    if (!ParseValueText(dataType, text, bytes, &bits)) return true;
  }
  if (!PutBytes(bytes, GetDataTypeByteSize(dataType))) return false;
  if (newMode == PACKED_VALUE_NODE && !PutU8(uint8_t(int8_t(multiplier)))) return false;
  *mode = newMode;
  return true;
}

bool PackedWriter::PutValuePart(EdsSection* section, uint32_t index, int32_t subIndex, uint32_t dataType,
                                uint32_t elementKind, uint32_t headerOffset) {
  uint32_t low = PACKED_VALUE_NONE;
  uint32_t high = PACKED_VALUE_NONE;
  uint32_t initial = PACKED_VALUE_NONE;
  EdsKey* defaultKey = section->PeekKey("DefaultValue");
  if (elementKind <= VALUE_KIND_REAL) {
    if (!PutNumberValue(section->PeekKey("LowLimit"), dataType, GetDataTypeMinimum(dataType), false, &low) ||
        !PutNumberValue(section->PeekKey("HighLimit"), dataType, GetDataTypeMaximum(dataType), false, &high) ||
        !PutNumberValue(defaultKey, dataType, nullptr, true, &initial))
      return false;
    // The object data table fills in a default the description leaves out (numbers only:
    // a variable-length value would need its bit length, which this layout has no room for).
    if (initial == PACKED_VALUE_NONE && !PutObjectDataDefault(index, subIndex, dataType, &initial)) return false;
  } else if (elementKind == VALUE_KIND_VARIABLE && defaultKey &&
             (dataType == DATATYPE_VISIBLE_STRING || dataType == DATATYPE_OCTET_STRING ||
              dataType == DATATYPE_UNICODE_STRING || dataType == DATATYPE_BIT_STRING)) {
    const char* text = defaultKey->myText ? defaultKey->myText : "";
    if (defaultKey->myValueType == EDS_VALUE_EMPTY || !text[0]) {
      initial = PACKED_VALUE_IMPLIED;
    } else {
      char16_t wide[kTextCapacity];
      DYX_Widen(wide, kTextCapacity, text);
      uint8_t bytes[kDefaultRoomBits / 8];
      uint32_t bits = kDefaultRoomBits;
      bool parsed = false;
      {
        DYX_QuietScope quiet;  // a default that does not parse is left out, as the validation reported it
        parsed = ParseValueText(dataType, wide, bytes, &bits);
      }
      if (parsed && bits <= kDefaultRoomBits) {
        if (!PutU16(uint16_t(bits)) || !PutBytes(bytes, (bits + 7) / 8)) return false;
        initial = PACKED_VALUE_STORED;
      }
    }
  }
  myEds->myDictionary[headerOffset + 2] |=
      uint8_t(low << PACKED_LOW_MODE_SHIFT | high << PACKED_HIGH_MODE_SHIFT | initial << PACKED_DEFAULT_MODE_SHIFT);
  return true;
}

bool PackedWriter::PutStructuredRecord(EdsSection* section, uint32_t index, uint32_t headerOffset, uint32_t* counter) {
  EdsKey* subNumberKey = section->PeekKey("SubNumber");
  if (!IsUnsignedKey(subNumberKey)) return Invalid();
  uint64_t subNumber = uint64_t(subNumberKey->myValue);
  // The sub-sections present, up to SubNumber of them.
  uint8_t subs[255];
  uint32_t count = 0;
  bool implicit = true;
  char name[32];
  for (uint32_t s = 0; s < 255 && count < subNumber; ++s) {
    DYX_Format(name, sizeof(name), "%04XSub%X", index, s);
    if (!myDocument->PeekSection(name)) {
      implicit = false;
      continue;
    }
    subs[count++] = uint8_t(s);
  }
  if (count < subNumber) implicit = false;
  if (!PutU8(uint8_t(count))) return false;
  if (implicit) myEds->myDictionary[headerOffset + 2] |= PACKED_FLAG_IMPLICIT_SUBS;
  else if (!PutBytes(subs, count)) return false;
  uint32_t table = Position();
  if (!Reserve(count * 2)) return false;
  myEds->myDictionarySize += count * 2;
  uint32_t tableEnd = Position();
  EdsKey* parameterName = section->PeekKey("ParameterName");
  if (!PutNameFlags(parameterName->myText, -1, headerOffset)) return false;
  for (uint32_t p = 0; p < count; ++p) {
    uint32_t offset = Position() - tableEnd;
    if (offset >= 0x10000) {
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      return false;
    }
    DYX_WriteLe16(myEds->myDictionary + table + 2 * p, uint16_t(offset));
    uint32_t ignored = 0;
    if (!PutObject(index, subs[p], counter, &ignored)) return false;
  }
  return true;
}

bool PackedWriter::PutObject(uint32_t index, int32_t subIndex, uint32_t* counter, uint32_t* recordOffset) {
  // 1-3: the section.
  char sectionName[32];
  if (subIndex < 0) DYX_Format(sectionName, sizeof(sectionName), "%04X", index);
  else DYX_Format(sectionName, sizeof(sectionName), "%04XSub%X", index, uint32_t(subIndex));
  *recordOffset = Position();
  EdsSection* section = myDocument->FindSection(sectionName);
  if (!section) {
    // A PDO the description declares but leaves out gets a made-up parameter record.
    if (index >= 0x1400 && index <= 0x1BFF && subIndex < 0) return PutGeneratedPdoRecord(index);
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  if (!section->myProcessed) {
    DYX_ReportError(EDS_MSG_POSSIBLY_UNMAPPED_OBJECT);
    return false;
  }

  // 4: the keys.
  EdsKey* objectType = section->PeekKey("ObjectType");
  EdsKey* dataTypeKey = section->PeekKey("DataType");
  EdsKey* parameterName = section->PeekKey("ParameterName");
  EdsKey* memoryOffset = section->PeekKey("TARVO_MemoryOffset");
  if (!parameterName || !IsTextKey(parameterName) || !parameterName->myText) return Invalid();
  if (objectType && !IsUnsignedKey(objectType)) return Invalid();
  if (dataTypeKey && !IsUnsignedKey(dataTypeKey)) return Invalid();
  // Sub-objects without an object type are a RECORD: the validation checks them as one and
  // only warns.
  bool untypedRecord = !objectType && !dataTypeKey && subIndex < 0 && section->PeekKey("SubNumber");
  if (!objectType && !dataTypeKey && !untypedRecord) return Invalid();

  // 5-7: header word and flag byte, object code, access.
  uint32_t headerOffset = Position();
  if (!Reserve(3)) return false;
  myEds->myDictionarySize += 3;
  uint32_t edsType = objectType ? uint32_t(objectType->myValue) : untypedRecord ? EDS_OBJECT_RECORD : EDS_OBJECT_VAR;
  uint32_t code = 0;
  switch (edsType) {
    case EDS_OBJECT_DOMAIN:  // a DOMAIN object is a VAR of data type DOMAIN
    case EDS_OBJECT_VAR: code = OBJECT_CODE_VAR; break;
    case EDS_OBJECT_DEFTYPE: code = OBJECT_CODE_DEFTYPE; break;
    case EDS_OBJECT_DEFSTRUCT: code = OBJECT_CODE_DEFSTRUCT; break;
    case EDS_OBJECT_ARRAY: code = OBJECT_CODE_ARRAY; break;
    case EDS_OBJECT_RECORD: code = OBJECT_CODE_RECORD; break;
    default: return Invalid();
  }
  uint32_t access = ParseAccessType(section);
  uint32_t header = code << PACKED_OBJECT_CODE_SHIFT | access << PACKED_ACCESS_SHIFT;
  uint8_t flags = 0;
  EdsKey* objFlags = section->PeekKey("ObjFlags");
  bool hasObjFlags = objFlags && objFlags->IsNumber() && objFlags->myValue != 0;
  if (hasObjFlags) flags |= PACKED_FLAG_OBJFLAGS;

  // 8-10: data type, mapping bit, ObjFlags. A DOMAIN object without a DataType holds a
  // DOMAIN, as the validation takes it.
  bool domain = edsType == EDS_OBJECT_DOMAIN;
  uint32_t dataType = dataTypeKey ? uint32_t(dataTypeKey->myValue) : domain ? uint32_t(DATATYPE_DOMAIN) : 0;
  if (dataTypeKey && uint64_t(dataTypeKey->myValue) > 0xFFFF) return Invalid();
  // A regular ARRAY or RECORD stores no data type: type bits on a structured record mark a
  // generated PDO record, and a DataType there (which the validation only warns about)
  // would make the reader take the object for one.
  EdsKey* compactSubObj = section->PeekKey("CompactSubObj");
  bool compactKey = compactSubObj && compactSubObj->IsNumber() && compactSubObj->myValue != 0;
  if (GetValueKind(0, code) == VALUE_KIND_STRUCTURED && !compactKey) dataType = 0;
  header |= (dataType <= DATATYPE_LAST ? dataType : PACKED_DATA_TYPE_EXTENDED) << PACKED_DATA_TYPE_SHIFT;
  if (dataType > DATATYPE_LAST && !PutU16(uint16_t(dataType))) return false;
  // An object smaller than the mapping granularity cannot be mapped (UNSIGNED8 with Granularity 16).
  if (NonZero(section, "PDOMapping") && GetDataTypeBitSize(dataType) >= myEds->myGranularity)
    header |= PACKED_PDO_MAPPING;
  if (hasObjFlags && !PutU8(uint8_t(objFlags->myValue))) return false;

  // 11-12: value kind; compact arrays.
  uint32_t kind = GetValueKind(dataType, code);
  bool compact = false;
  uint32_t count = 1;
  if (kind == VALUE_KIND_STRUCTURED) {
    if (subIndex >= 0) return Invalid();
    if (compactKey) {
      compact = true;
      flags |= PACKED_FLAG_IMPLICIT_SUBS;
      // The count is one byte: sub-index 255 (the structure entry) is never looked up anyway.
      count = compactSubObj->myValue >= 255 ? 255 : uint32_t(compactSubObj->myValue) + 1;
    }
  }

  // 13: memory offset and image counter of a mappable object.
  if (dataType != 0 && (header & PACKED_PDO_MAPPING)) {
    if (memoryOffset) myEds->myHasMemoryOffsets = 1;
    if (memoryOffset && memoryOffset->IsNumber() && uint64_t(memoryOffset->myValue) != *counter) {
      header |= PACKED_MEMORY_OFFSET;
      if (!PutU32(uint32_t(memoryOffset->myValue))) return false;
      *counter = uint32_t(memoryOffset->myValue);
    }
    *counter += GetDataTypeByteSize(dataType) * (compact ? count - 1 : 1);
  }
  DYX_WriteLe16(myEds->myDictionary + headerOffset, uint16_t(header));
  myEds->myDictionary[headerOffset + 2] = flags;

  // 14-16: the value part of a simple object, sub-record or compact array, then its name.
  if (kind != VALUE_KIND_STRUCTURED || compact) {
    if (!dataTypeKey && !domain) return Invalid();
    uint32_t elementKind = GetValueKind(dataType, compact ? uint32_t(OBJECT_CODE_VAR) : code);
    if (!PutValuePart(section, index, subIndex, dataType, elementKind, headerOffset)) return false;
    if (compact && !PutU8(uint8_t(count))) return false;
    return PutNameFlags(parameterName->myText, subIndex, headerOffset);
  }
  // 17: a regular structured object with its sub-records.
  return PutStructuredRecord(section, index, headerOffset, counter);
}

// --- The driver ---

namespace {

// Step 7: the indexes of the three object lists.
bool CollectListedObjects(EdsDocument* document, DYX_GrowingArray<uint16_t, 256>* indexes) {
  static const char* const kLists[] = {"MandatoryObjects", "OptionalObjects", "ManufacturerObjects"};
  for (const char* listName : kLists) {
    EdsSection* list = document->PeekSection(listName);
    if (!list) continue;
    EdsKey* supported = list->PeekKey("SupportedObjects");
    if (!supported || !supported->IsNumber()) continue;
    // Lists hold at most 65535 entries; a larger count would only loop over missing keys.
    uint64_t total = uint64_t(supported->myValue) > 0xFFFF ? 0xFFFF : uint64_t(supported->myValue);
    for (uint32_t i = 1; i <= total; ++i) {
      char keyName[16];
      DYX_Format(keyName, sizeof(keyName), "%d", i);
      EdsKey* key = list->PeekKey(keyName);
      if (!key || !key->IsNumber() || uint64_t(key->myValue) > 0xFFFF) continue;
      if (!AddObjectIndex(indexes, uint32_t(key->myValue))) return false;
    }
  }
  return true;
}

// Step 8: the PDO objects a description declares but leaves out.
bool AddPdoObjects(EdsDocument* document, const DYX_GrowingArray<uint32_t, 16>& pdos, uint32_t offset,
                   DYX_GrowingArray<uint16_t, 256>* indexes) {
  for (uint32_t communication : pdos) {
    uint32_t index = communication + offset;
    char name[16];
    DYX_Format(name, sizeof(name), "%04X", index);
    if (index > 0xFFFF || document->PeekSection(name)) continue;
    if (!AddObjectIndex(indexes, index)) return false;
  }
  return true;
}

bool CopyFacts(EdsFile* eds, EdsDocument* document) {
  // 2-3: names and description.
  EdsSection* fileInfo = document->PeekSection("FileInfo");
  EdsSection* deviceInfo = document->PeekSection("DeviceInfo");
  // A missing VendorName or ProductName is only a warning of the validation: the name is
  // empty then.
  if (!fileInfo || !deviceInfo) return Invalid();
  EdsKey* vendorName = deviceInfo->PeekKey("VendorName");
  EdsKey* productName = deviceInfo->PeekKey("ProductName");
  EdsKey* description = fileInfo->PeekKey("Description");
  if (!AssignNarrow(&eds->myProductName, productName && productName->myText ? productName->myText : "") ||
      !AssignNarrow(&eds->myVendorName, vendorName && vendorName->myText ? vendorName->myText : "") ||
      !AssignNarrow(&eds->myDescription, description && description->myText ? description->myText : ""))
    return false;
  // 4-5: identity and DeviceInfo facts, PDO lists, dummy types.
  eds->myIdentity = document->myIdentity;
  eds->myFileVersion = document->myFileVersion;
  eds->myDeviceProfile = document->myDeviceProfile;
  eds->myCompactPdo = document->myCompactPdo;
  eds->myGranularity = uint32_t(document->myGranularity);
  eds->myGroupMessaging = document->myGroupMessaging;
  eds->myLssSupported = document->myLssSupported;
  eds->myHasMemoryOffsets = 0;
  for (uint32_t index : document->myRxPdoObjects)
    if (!eds->myRxPdoNumbers.Append(uint16_t(index))) return false;
  for (uint32_t index : document->myTxPdoObjects)
    if (!eds->myTxPdoNumbers.Append(uint16_t(index))) return false;
  for (uint32_t code = 0; code < EdsDocument::kDataTypeFlagCount; ++code)
    if (document->myDummyUsage[code] && !eds->myDummyTypes.Append(uint16_t(code))) return false;
  return true;
}

// Step 11: the values the validation generated for left-out PDO parameters. A value for a
// sub-object that the dictionary does not hold (a SubNumber below the sub-objects the
// description has, which the validation only warns about) supplies nothing and is left out.
bool PutSuppliedValues(PackedWriter* writer, EdsFile* eds, EdsDocument* document) {
  struct Supplied {
    const EdsGeneratedValue* myValue;
    uint32_t myDataType;
  };
  DYX_GrowingArray<Supplied, 16> supplied;
  for (const EdsGeneratedValue* value : document->myGeneratedDefaults) {
    EdsObjectInfo info;
    DYX_SetLastError(0);
    if (eds->GetObjectInfo(&info, 1, value->myIndex, int32_t(value->mySubIndex), false, nullptr)) {
      if (!supplied.Append(Supplied{value, info.myDataType})) return false;
      continue;
    }
    if (DYX_GetLastError() == RIV_LOC_ERR_NOT_FOUND) continue;
    DYX_ReportError(RIV_LOC_ERR_INTERNAL);
    return false;
  }
  uint32_t count = uint32_t(supplied.Count());
  uint32_t table = writer->Position();
  if (!writer->Reserve(count * 4)) return false;
  eds->myDictionarySize += count * 4;
  eds->mySuppliedValueTable = count ? table : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const EdsGeneratedValue* value = supplied[int32_t(i)].myValue;
    uint32_t at = writer->Position();
    DYX_WriteLe32(eds->myDictionary + table + 4 * i, at);
    if (!writer->PutU16(uint16_t(value->myIndex)) || !writer->PutU8(uint8_t(value->mySubIndex)) ||
        !writer->PutU8(0) || !writer->PutU8(0))
      return false;
    eds->mySuppliedValueCount = i + 1;
    char16_t text[kTextCapacity];
    DYX_Widen(text, kTextCapacity, value->myText);
    // PDO parameters are numbers of at most 64 bits.
    uint8_t bytes[8] = {};
    uint32_t bits = 64;
    if (!ParseValueText(supplied[int32_t(i)].myDataType, text, bytes, &bits)) return false;
    if (bits > 64) bits = 64;
    eds->myDictionary[at + 3] = uint8_t(bits);
    eds->myDictionary[at + 4] = uint8_t(int8_t(int32_t(value->myExtra)));
    if (!writer->PutBytes(bytes, (bits + 7) / 8)) return false;
  }
  return true;
}

// Step 12: the names of compact array entries.
bool PutSubObjectNames(PackedWriter* writer, EdsFile* eds, EdsDocument* document) {
  uint32_t count = uint32_t(document->myGeneratedNames.Count());
  uint32_t table = writer->Position();
  if (!writer->Reserve(count * 4)) return false;
  eds->myDictionarySize += count * 4;
  eds->mySubObjectNameTable = count ? table : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const EdsGeneratedValue* name = document->myGeneratedNames[int32_t(i)];
    uint32_t at = writer->Position();
    DYX_WriteLe32(eds->myDictionary + table + 4 * i, at);
    uint32_t flags = 0;
    if (!writer->PutU16(uint16_t(name->myIndex)) || !writer->PutU8(uint8_t(name->mySubIndex)) ||
        !writer->PutU8(0) || !writer->PutName(name->myText, int32_t(name->mySubIndex & 0xFF), &flags))
      return false;
    eds->myDictionary[at + 3] = uint8_t(flags);
    eds->mySubObjectNameCount = i + 1;
  }
  return true;
}

}  // namespace

bool EdsFile::Compile(EdsDocument* document) {
  // 1: only a description without errors compiles.
  if (document->myErrorCount > 0) return Invalid();
  if (!CopyFacts(this, document)) return false;

  // 6-8: the block and the object list.
  PackedWriter writer(this, document);
  if (!writer.Start(document->TextLength())) return false;
  DYX_GrowingArray<uint16_t, 256> indexes;
  if (!CollectListedObjects(document, &indexes)) return false;
  if (document->myImplicitPdoCount > 0 &&
      (!AddPdoObjects(document, document->myRxPdoObjects, 0, &indexes) ||
       !AddPdoObjects(document, document->myRxPdoObjects, 0x200, &indexes) ||
       !AddPdoObjects(document, document->myTxPdoObjects, 0, &indexes) ||
       !AddPdoObjects(document, document->myTxPdoObjects, 0x200, &indexes)))
    return false;

  // 9: index table, then the record position table.
  uint32_t count = uint32_t(indexes.Count());
  for (uint16_t index : indexes)
    if (!writer.PutU16(index)) return false;
  if (!writer.Reserve(count * 4)) return false;
  myDictionarySize += count * 4;
  myObjectCount = count;

  // 10: one record per object, in index order.
  uint32_t counter = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t at = 0;
    if (!writer.PutObject(indexes[int32_t(i)], -1, &counter, &at)) return false;
    DYX_WriteLe32(myDictionary + 2 * count + 4 * i, at);
  }
  // 11-12.
  return PutSuppliedValues(&writer, this, document) && PutSubObjectNames(&writer, this, document);
}

EdsFile* EdsFile::CreateFromDocument(EdsDocument* document) {
  if (document->myErrorCount > 0) {
    DYX_RecordError(EDS_MSG_NOT_A_VALID_EDS_FILE);
    return nullptr;
  }
  EdsFile* eds = new EdsFile;
  if (!eds) {
    DYX_ReportError(RIV_LOC_ERR_OUT_OF_MEMORY);
    return nullptr;
  }
  if (!eds->Compile(document)) {
    Delete(eds);
    return nullptr;
  }
  return eds;
}
