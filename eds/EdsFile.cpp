// EdsFile: the compiled description's lifecycle, its object lookups, defaults, identity
// match, data type queries and the check of a packed block taken from outside.
#include "eds/EdsFile.h"

#include <atomic>
#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsReferenceData.h"
#include "eds/PackedObject.h"
#include "eds/ValueText.h"

namespace {

// The data type limits as little-endian bytes, so that limit pointers read like value bytes.
struct TypeLimitBytes {
  // Indexed directly by data type code, so the codes from 0 to DATATYPE_LAST each own one 8-byte
  // row, and codes without a distinct type still occupy theirs.
  uint8_t myMinimum[DATATYPE_LAST + 1][8] = {};
  uint8_t myMaximum[DATATYPE_LAST + 1][8] = {};
};

// The table is built on the first call and stays in place until the program ends, so the pointers
// that GetDataTypeMinimum and GetDataTypeMaximum hand out can be kept. C++ guarantees that only
// one thread runs the initialiser.
const TypeLimitBytes& TypeLimits() {
  static const TypeLimitBytes table = [] {
    TypeLimitBytes t;
    for (uint32_t code = 0; code <= DATATYPE_LAST; ++code) {
      // The row is used without a null test, so DataTypeInfo::Find must know every code up to
      // DATATYPE_LAST, reserved ones included.
      const DataTypeInfo* row = DataTypeInfo::Find(code);
      DYX_WriteLe64(t.myMinimum[code], row->myMinimum);
      DYX_WriteLe64(t.myMaximum[code], row->myMaximum);
    }
    return t;
  }();
  return table;
}

// Names and types of the sub-entries 1..6 of a PDO communication record.
struct PdoCommunicationEntry {
  uint32_t myDataType;
  const char16_t* myName;
};
// Indexed by sub-index minus 1. GeneratedPdoInfo reads it without a range test and relies on
// GetObjectInfo having refused anything above 6.
constexpr PdoCommunicationEntry kPdoCommunicationEntries[] = {
    {DATATYPE_UNSIGNED32, u"COB ID"},          {DATATYPE_UNSIGNED8, u"Transmission Type"},
    {DATATYPE_UNSIGNED16, u"Inhibit Time"},    {DATATYPE_UNSIGNED8, u"Compatibility Entry"},
    {DATATYPE_UNSIGNED16, u"Event Timer"},     {DATATYPE_UNSIGNED8, u"SYNC Start Value"},
};

// A PDO communication record (not a mapping record) among the generated ones.
bool IsPdoCommunication(uint32_t index) { return index < 0x1600 || (index >= 0x1800 && index < 0x1A00); }

// Records the error without logging it, because asking for an absent object is an ordinary
// question. Damaged() below reports instead.
void NotFound() { DYX_RecordError(RIV_LOC_ERR_NOT_FOUND); }

// All 8 bytes are written, so a narrower type finds its value in the leading bytes and zeros
// behind it.
void StoreNumber(uint8_t* storage, uint64_t value) { DYX_WriteLe64(storage, value); }

// Tells whether a pointer leads into the info's own buffers. Such a pointer dies with the info,
// which is why GetDefaultValue must copy those bytes before it returns.
bool InStorage(const EdsObjectInfo& info, const uint8_t* p) {
  auto inside = [p](const uint8_t(&storage)[8]) { return p >= storage && p < storage + 8; };
  return inside(info.myDefaultStorage) || inside(info.myLowLimitStorage) || inside(info.myHighLimitStorage);
}

// One buffer per thread: calls on different threads don't disturb each other, but two results
// fetched on the same thread without own storage share these bytes.
thread_local uint8_t theDefaultValue[8];

// The last PDO communication sub-index that CompactPDO leaves in: bit h-1 set, searched
// downwards from 5 (RPDO) or 6 (TPDO); 0 when none.
uint32_t HighestCompactSub(uint32_t compactPdo, uint32_t index) {
  // For index 0x1400 and mask 0x13 the test at h = 5 hits bit 4 and gives 5; with mask 0x03 the
  // search goes down to 2. The unsigned counter ends the loop at 0 and never wraps.
  for (uint32_t h = index < 0x1600 ? 5 : 6; h >= 1; --h)
    if (compactPdo & (1u << (h - 1))) return h;
  return 0;
}

}  // namespace

// --- Identity ---

uint32_t EdsIdentityGetMatchFlag(uint32_t flags, uint32_t field) { return (flags >> (2 * field)) & 3u; }

// Only sets bits: a field marked present (2) becomes known (3), and the bits of the other fields
// stay as they are.
void EdsIdentitySetMatchRequired(uint32_t* flags, uint32_t field) { *flags |= 3u << (2 * field); }

// Walks the fields in a fixed order and returns 0 at the first known field that differs, otherwise
// one point per equal field. The highest score is 4: vendor, product, module name, and one of
// revision or software version. When a has no known field the result is 0 as well, the same as for
// a mismatch.
uint32_t EdsIdentityMatch(const EdsIdentityData& a, uint32_t mode, const EdsIdentityData& b) {
  uint32_t flagsA = a.myMatchData.myMatchFlags;
  // A field present in one identity and absent in the other: no match, 0x0C vs 0x08 included.
  if ((flagsA ^ b.myMatchData.myMatchFlags) & 0xAAAAAAAAu) return 0;
  auto known = [flagsA](uint32_t field) { return EdsIdentityGetMatchFlag(flagsA, field) == IDENTITY_FLAG_KNOWN; };
  uint32_t score = 0;
  if (known(IDENTITY_FIELD_VENDOR)) {
    if (a.myVendorId != b.myVendorId) return 0;
    score = 1;
  }
  if (known(IDENTITY_FIELD_PRODUCT)) {
    if (a.myProductCode != b.myProductCode) return 0;
    ++score;
  }
  // Product mode ends here, so module name, revision and software version can neither raise nor
  // spoil the score.
  if (mode == IDENTITY_MATCH_PRODUCT) return score;
  if (known(IDENTITY_FIELD_MODULE_NAME)) {
    // The comparison is bounded by the array size, so a name that fills the whole array without a
    // terminator is still compared correctly.
    if (std::strncmp(a.myModuleName.myText, b.myModuleName.myText, sizeof(a.myModuleName.myText)) != 0) return 0;
    ++score;
  }
  // Revision takes precedence: the software version is looked at only when a's revision is not
  // known. With neither known the score so far stands.
  bool equal = false;
  if (known(IDENTITY_FIELD_REVISION)) {
    // Choosing a description for a node compares the major revision only: 0x00020003 ~ 0x00020009.
    uint32_t mask = mode == IDENTITY_MATCH_MAJOR_REVISION ? 0xFFFF0000u : 0xFFFFFFFFu;
    equal = (a.myFirmwareRevision & mask) == (b.myFirmwareRevision & mask);
  } else if (known(IDENTITY_FIELD_SOFTWARE_VERSION)) {
    equal = std::strncmp(a.mySoftwareVer.myText, b.mySoftwareVer.myText, sizeof(a.mySoftwareVer.myText)) == 0;
  } else {
    return score;
  }
  // A difference here discards the points already gained: equal vendor and product with a
  // different revision give 0, not 2.
  return equal ? score + 1 : 0;
}

// --- Data type queries ---

uint32_t GetDataTypeBitSize(uint32_t dataType) { return DataTypeBitSize(dataType); }
uint32_t GetDataTypeByteSize(uint32_t dataType) { return DataTypeByteSize(dataType); }

const uint8_t* GetDataTypeMinimum(uint32_t dataType) {
  return dataType <= DATATYPE_LAST ? TypeLimits().myMinimum[dataType] : nullptr;
}

const uint8_t* GetDataTypeMaximum(uint32_t dataType) {
  return dataType <= DATATYPE_LAST ? TypeLimits().myMaximum[dataType] : nullptr;
}

// The object code decides first: arrays, records and structure definitions are structured whatever
// their data type says. Only variables and type definitions take their kind from the data type
// table.
uint32_t GetValueKind(uint32_t dataType, uint32_t objectCode) {
  switch (objectCode) {
    case OBJECT_CODE_DEFSTRUCT:
    case OBJECT_CODE_ARRAY:
    case OBJECT_CODE_RECORD: return VALUE_KIND_STRUCTURED;
    case OBJECT_CODE_VAR:
    case OBJECT_CODE_DEFTYPE: {
      const DataTypeInfo* row = DataTypeInfo::Find(dataType);
      // A data type without a table row counts as variable-length instead of failing.
      return row ? row->myKind : VALUE_KIND_VARIABLE;
    }
    case OBJECT_CODE_DOMAIN: return VALUE_KIND_VARIABLE;
    default:
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      return 0;
  }
}

const char16_t* GetObjectTypeName(uint32_t objectCode) {
  // The order of the keys is the numbering of the object codes, so a new code needs its key at the
  // matching position. The same holds for the access codes below.
  static const char* const kKeys[] = {"LOC_EDS_OBJECT_TYPE_DEFSTRUCT", "LOC_EDS_OBJECT_TYPE_ARRAY",
                                      "LOC_EDS_OBJECT_TYPE_RECORD",    "LOC_EDS_OBJECT_TYPE_VAR",
                                      "LOC_EDS_OBJECT_TYPE_DEFTYPE",   "LOC_EDS_OBJECT_TYPE_DOMAIN"};
  if (objectCode >= sizeof(kKeys) / sizeof(kKeys[0])) {
    DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
    return nullptr;
  }
  return DYX_GetText(kKeys[objectCode]);
}

const char16_t* GetAccessTypeName(uint32_t accessCode) {
  static const char* const kKeys[] = {"LOC_EDS_OBJECTACCESS_RO",  "LOC_EDS_OBJECTACCESS_WO",
                                      "LOC_EDS_OBJECTACCESS_RW",  "LOC_EDS_OBJECTACCESS_CONST",
                                      "LOC_EDS_OBJECTACCESS_RWR", "LOC_EDS_OBJECTACCESS_RWW",
                                      "LOC_EDS_OBJECTACCESS_UNKNOWN"};
  if (accessCode >= sizeof(kKeys) / sizeof(kKeys[0])) {
    DYX_ReportError(RIV_LOC_ERR_NOT_FOUND);
    return nullptr;
  }
  return DYX_GetText(kKeys[accessCode]);
}

const char16_t* GetDataTypeName(uint32_t dataType) {
  // The position is the data type code. Codes 0 and 23 both carry the reserved key; removing the
  // one at 23 would shift the names of all later types.
  static const char* const kKeys[DATATYPE_LAST + 1] = {
      "LOC_EDS_DATATYPE_RESERVED",     "LOC_EDS_DATATYPE_BOOL",         "LOC_EDS_DATATYPE_INT8",
      "LOC_EDS_DATATYPE_INT16",        "LOC_EDS_DATATYPE_INT32",        "LOC_EDS_DATATYPE_UINT8",
      "LOC_EDS_DATATYPE_UINT16",       "LOC_EDS_DATATYPE_UINT32",       "LOC_EDS_DATATYPE_FLOAT",
      "LOC_EDS_DATATYPE_STRING",       "LOC_EDS_DATATYPE_OCTET_STRING", "LOC_EDS_DATATYPE_UNICODE_STRING",
      "LOC_EDS_DATATYPE_TIME_OF_DAY",  "LOC_EDS_DATATYPE_TIME_DIFF",    "LOC_EDS_DATATYPE_BIT_STRING",
      "LOC_EDS_DATATYPE_DOMAIN",       "LOC_EDS_DATATYPE_INT24",        "LOC_EDS_DATATYPE_FLOAT_64",
      "LOC_EDS_DATATYPE_INT40",        "LOC_EDS_DATATYPE_INT48",        "LOC_EDS_DATATYPE_INT56",
      "LOC_EDS_DATATYPE_INT64",        "LOC_EDS_DATATYPE_UINT24",       "LOC_EDS_DATATYPE_RESERVED",
      "LOC_EDS_DATATYPE_UINT40",       "LOC_EDS_DATATYPE_UINT48",       "LOC_EDS_DATATYPE_UINT56",
      "LOC_EDS_DATATYPE_UINT64"};
  return DYX_GetText(dataType <= DATATYPE_LAST ? kKeys[dataType] : kKeys[0]);
}

// Traced for "$NODEID*2+0x180": the prefix is skipped, the digits give multiplier 2, the '+' is
// dropped and "0x180" is returned. The result points into the given text, so it lives only as long
// as that text.
const char* SplitNodeIdDefault(const char* text, int32_t* multiplier) {
  *multiplier = 0;
  if (DYX_CompareNoCaseN(text, "$NODEID", 7) != 0) return text;
  text += 7;
  *multiplier = 1;
  if (*text == '*') {
    ++text;
    // Digits stop being added once the factor reaches 1000000, which keeps it below 10000000 and
    // clear of int32_t overflow. The remaining digits are still stepped over, so the returned text
    // never starts in the middle of the number.
    int32_t factor = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
      if (factor < 1000000) factor = factor * 10 + (*text - '0');
    *multiplier = factor;
  }
  if (*text == '+') ++text;
  return text;
}

bool EdsObjectInfo::CheckValue(uint32_t valueBitLength, const uint8_t* value) const {
  return CheckObjectValue(myBitLength, myDataType, myAccessType, myLowLimit, myHighLimit, valueBitLength, value);
}

// --- Lifecycle ---

void* EdsFile::operator new(size_t size) noexcept { return DYX_Alloc(size); }
void EdsFile::operator delete(void* p) { DYX_Free(p); }

// The dictionary is the one raw pointer that is owned, so it is the only member freed by hand.
// This ownership is also why the class can't be copied: two copies would free the same block.
EdsFile::~EdsFile() { DYX_Free(myDictionary); }

uint64_t EdsFile::NextSerial() {
  static std::atomic<uint64_t> theLast{0};
  // fetch_add returns the value before the addition, so the first serial is 1 and 0 can stand for
  // no description. Relaxed order suffices because the numbers only have to differ; they don't
  // publish other data.
  return theLast.fetch_add(1, std::memory_order_relaxed) + 1;
}

void EdsFile::Delete(EdsFile* eds) { delete eds; }

// No range test here or in RecordOffsetAt: i must be below the object count. With three objects,
// entry 1 has its index at offset 2 and its record offset at 6 + 4 = 10.
uint16_t EdsFile::ObjectIndexAt(uint32_t i) const { return DYX_ReadLe16(myDictionary + 2 * i); }

uint32_t EdsFile::RecordOffsetAt(uint32_t i) const {
  return DYX_ReadLe32(myDictionary + 2 * myObjectCount + 4 * i);
}

// Record layout: u16 index, u8 sub-index, u8 bit length, signed u8 multiplier, then the value
// bytes from offset 5. The returned myBytes points into the dictionary and must not be used after
// the description is freed.
EdsSuppliedValue EdsFile::SuppliedValueAt(uint32_t i) const {
  EdsSuppliedValue value;
  uint32_t at = DYX_ReadLe32(myDictionary + mySuppliedValueTable + 4 * i);
  value.myIndex = DYX_ReadLe16(myDictionary + at);
  value.mySubIndex = myDictionary[at + 2];
  value.myBitLength = myDictionary[at + 3];
  value.myMultiplier = int8_t(myDictionary[at + 4]);
  value.myBytes = myDictionary + at + 5;
  return value;
}

// --- Lookups ---

namespace {

// The slot of an object index by bisection, or -1.
int32_t FindObjectSlot(const EdsFile& eds, uint32_t index) {
  int32_t low = 0;
  // Signed bounds are needed: with no objects high starts at -1 and the loop is skipped, and a key
  // below the first entry also moves high to -1.
  int32_t high = int32_t(eds.myObjectCount) - 1;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    uint32_t at = eds.ObjectIndexAt(uint32_t(middle));
    if (at == index) return middle;
    if (at < index) low = middle + 1;
    else high = middle - 1;
  }
  return -1;
}

// The decoded sub-object name of (index, subIndex) into name; false when there is none.
bool FindSubObjectName(const EdsFile& eds, uint32_t index, uint32_t subIndex, char16_t* name) {
  // Bisects the offset table, not the records themselves. Each record holds u16 index, u8
  // sub-index and a flags byte, and its name starts at offset 4.
  int32_t low = 0;
  int32_t high = int32_t(eds.mySubObjectNameCount) - 1;
  const uint8_t* block = eds.myDictionary;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    uint32_t at = DYX_ReadLe32(block + eds.mySubObjectNameTable + 4 * uint32_t(middle));
    // The key order: index first, then sub-index.
    uint32_t recordIndex = DYX_ReadLe16(block + at);
    // The subtraction is done on int so that a smaller key gives a negative result; unsigned
    // operands would wrap and send the search the wrong way.
    int compare = recordIndex != index ? int(recordIndex) - int(index) : int(block[at + 2]) - int(subIndex);
    if (compare == 0)
      return PackedObject::DecodeName(name, block, eds.myDictionarySize, at + 4, subIndex,
                                      block[at + 3] & PACKED_NAME_FLAGS);
    if (compare < 0) low = middle + 1;
    else high = middle - 1;
  }
  return false;
}

// Appends the decimal sub-index to a compact element's name (at most 8 more characters).
void AppendSubIndex(char16_t* name, uint32_t subIndex) {
  // Digits are collected lowest first and then written back in reverse: 12 is stored as '2', '1'
  // and turns "Entry" into "Entry12". The do-while makes 0 yield one digit. A full name loses
  // digits at its end but keeps room for the terminator.
  uint32_t length = uint32_t(DYX_WLen(name));
  char16_t digits[4];
  int count = 0;
  do {
    digits[count++] = char16_t(u'0' + subIndex % 10);
    subIndex /= 10;
  } while (subIndex);
  while (count > 0 && length + 1 < kPackedNameCapacity) name[length++] = digits[--count];
  name[length] = 0;
}

// The default text of the object data for (index, subIndex) as a value of the data type for
// a node id, into storage; false when there is none or it does not parse.
bool ObjectDataDefault(uint32_t index, uint32_t subIndex, uint32_t profile, uint32_t dataType, uint32_t nodeId,
                       uint8_t* storage) {
  // The reference data is optional; without it callers go on with the default they have.
  if (!gEdsReferenceData) return false;
  const ObjectDataEntry* entry = gEdsReferenceData->LookUpObjectData(index, subIndex, profile);
  if (!entry || entry->myDefaultValue.IsEmpty()) return false;
  int32_t multiplier = 0;
  const char* rest = SplitNodeIdDefault(entry->myDefaultValue.Text(), &multiplier);
  char16_t text[512];
  DYX_Widen(text, 512, rest);
  uint8_t bytes[8] = {};
  uint32_t bits = 64;
  if (!ParseValueText(dataType, text, bytes, &bits)) return false;
  uint32_t width = GetDataTypeBitSize(dataType);
  // The node id part is added after parsing: "$NODEID+0x180" for node 5 gives 0x180 + 1 x 5 =
  // 0x185. Text without the prefix has multiplier 0, so the node id has no effect.
  uint64_t value = ReadValueBits(bytes, bits > 64 ? 64 : bits) + uint64_t(int64_t(multiplier) * int64_t(nodeId));
  // The storage is touched only after everything has parsed, so a false result leaves the caller's
  // bytes unchanged. Clearing it first leaves zeros behind types narrower than 64 bits.
  std::memset(storage, 0, 8);
  WriteValueBits(storage, width ? width : 64, value);
  return true;
}

}  // namespace

namespace {

// The made-up sub-entries of a generated PDO parameter record (position p).
bool GeneratedPdoInfo(const EdsFile& eds, const PackedRecord& record, EdsObjectInfo* info, uint32_t nodeId,
                      uint32_t index, uint32_t p, char16_t* name) {
  bool communication = IsPdoCommunication(index);
  *info = EdsObjectInfo();
  info->myIndex = uint16_t(index);
  info->mySubIndex = uint8_t(p);
  info->myObjectType = OBJECT_CODE_VAR;
  info->myAccessType = ACCESS_CODE_RW;
  // The default always points at the info's own storage, so an entry without any known default
  // reads as 0 and not as lacking a default. The pointer refers to this very info object.
  info->myDefaultValue = info->myDefaultStorage;
  const char16_t* text = nullptr;
  if (p == 0) {
    text = u"Number of entries";
    info->myDataType = DATATYPE_UNSIGNED8;
    StoreNumber(info->myLowLimitStorage, 0);
    // The count includes sub-index 0, so the limit is one less; an empty record gives 0 instead of
    // wrapping around.
    StoreNumber(info->myHighLimitStorage, record.myCount ? record.myCount - 1 : 0);
    info->myLowLimit = info->myLowLimitStorage;
    info->myHighLimit = info->myHighLimitStorage;
    // For a communication record the entry count follows from the CompactPDO mask: 0x13 on an RPDO
    // gives 5 as both default and high limit. It is read-only, since the mask and not the user
    // decides which entries exist.
    if (communication) {
      uint32_t highest = HighestCompactSub(eds.myCompactPdo, index);
      info->myAccessType = ACCESS_CODE_RO;
      StoreNumber(info->myLowLimitStorage, 2);
      StoreNumber(info->myHighLimitStorage, highest);
      StoreNumber(info->myDefaultStorage, highest);
    }
  } else if (communication) {
    info->myDataType = kPdoCommunicationEntries[p - 1].myDataType;
    text = kPdoCommunicationEntries[p - 1].myName;
    if (p == 1) {
      // The predefined connection set: 0x200/0x180 + 0x100 x PDO + node id for the first four.
      uint32_t base = index < 0x1600 ? 0x1400 : 0x1800;
      uint32_t cobId = 0x8000057Fu;
      // The second TPDO (0x1801) of node 5 gets 0x180 + 0x100 + 5 = 0x285. From the fifth PDO on
      // the value is fixed and doesn't depend on the node id.
      if (index - base < 4) cobId = (base == 0x1400 ? 0x200 : 0x180) + 0x100 * (index - base) + nodeId;
      StoreNumber(info->myLowLimitStorage, 1);
      info->myLowLimit = info->myLowLimitStorage;
      StoreNumber(info->myDefaultStorage, cobId);
    }
  } else {
    info->myDataType = DATATYPE_UNSIGNED32;
    text = u"PDO Mapping Entry";
  }
  // A default from the reference data replaces the one computed above, COB ID included. The entry
  // count of a communication record is exempt, as it must agree with the mask.
  if (!(communication && p == 0)) {
    uint8_t value[8];
    if (ObjectDataDefault(index, p, eds.myDeviceProfile, info->myDataType, nodeId, value))
      std::memcpy(info->myDefaultStorage, value, 8);
  }
  // Fills only the limits that are still unset, so it has to come after the special limits above.
  if (!info->myLowLimit) info->myLowLimit = GetDataTypeMinimum(info->myDataType);
  if (!info->myHighLimit) info->myHighLimit = GetDataTypeMaximum(info->myDataType);
  info->myValueKind = GetValueKind(info->myDataType, OBJECT_CODE_VAR);
  info->myBitLength = GetDataTypeBitSize(info->myDataType);
  if (name) DYX_WCopy(name, kPackedNameCapacity, text);
  return true;
}

// Sub-index p (1..n-1) or the count (p = 0) of a compact array.
bool CompactElementInfo(const EdsFile& eds, const PackedRecord& record, EdsObjectInfo* info, uint32_t nodeId,
                        uint32_t index, uint32_t p, char16_t* name) {
  if (p == 0) {
    *info = EdsObjectInfo();
    info->myIndex = uint16_t(index);
    info->myObjectType = OBJECT_CODE_VAR;
    info->myDataType = DATATYPE_UNSIGNED8;
    info->myAccessType = ACCESS_CODE_RO;
    info->myLowLimit = GetDataTypeMinimum(DATATYPE_UNSIGNED8);
    info->myHighLimit = GetDataTypeMaximum(DATATYPE_UNSIGNED8);
    // The subtraction can't wrap: GetObjectInfo gets here only when the position is below myCount,
    // so myCount is at least 1.
    StoreNumber(info->myDefaultStorage, record.myCount - 1);
    info->myDefaultValue = info->myDefaultStorage;
    if (name) DYX_WCopy(name, kPackedNameCapacity, u"NrOfObjects");
  } else {
    // The elements have no records of their own. Each is expanded from the array's single record
    // with p as its sub-index.
    if (!PackedObject::Expand(info, eds.myDictionary, eds.myDictionarySize, record, nodeId, index, int32_t(p), name))
      return false;
    if (name) AppendSubIndex(name, p);
    // Must precede GetValueKind below: as a variable the element takes its kind from its data
    // type, whereas an array code would make it structured.
    info->myObjectType = OBJECT_CODE_VAR;
  }
  // A name stored for exactly this sub-index replaces the generated one. Finding none is normal,
  // so the result is ignored and the generated name stays.
  if (name) FindSubObjectName(eds, index, p, name);
  info->myValueKind = GetValueKind(info->myDataType, info->myObjectType);
  // A variable-length default keeps its own bit length; the type's size would be 0 and lose it.
  if (!(info->myValueKind == VALUE_KIND_VARIABLE && info->myDefaultValue))
    info->myBitLength = GetDataTypeBitSize(info->myDataType);
  return true;
}

// The position of a sub-index in a structured record's entries, or -1.
int32_t SubPosition(const EdsFile& eds, const PackedRecord& record, uint32_t subIndex, bool byPosition) {
  // With implicit sub-entries position and sub-index are the same number. No range test is made on
  // this path; the caller compares the result with the entry count.
  if (byPosition || record.HasImplicitSubs()) return int32_t(subIndex);
  int32_t low = 0;
  int32_t high = int32_t(record.myCount) - 1;
  while (low <= high) {
    int32_t middle = (low + high) / 2;
    uint32_t at = eds.myDictionary[record.mySubListPos + uint32_t(middle)];
    if (at == subIndex) return middle;
    if (at < subIndex) low = middle + 1;
    else high = middle - 1;
  }
  return -1;
}

// Returns false so that callers can write "step || Damaged()". The error is reported and not just
// recorded, because a record that can't be read means a bad block, unlike an absent object.
bool Damaged() {
  DYX_ReportError(RIV_LOC_ERR_CFG_NOT_VALID);
  return false;
}

}  // namespace

// Finds the object by bisection, parses its record and then takes one of four ways: the object
// itself, a generated PDO record, a compact array, or a regular record with sub-records. The
// limits and default in info may point into info itself, into the dictionary or into the static
// limit table, so the description must outlive their use.
bool EdsFile::GetObjectInfo(EdsObjectInfo* info, uint32_t nodeId, uint32_t index, int32_t subIndex, bool byPosition,
                            char16_t* name) const {
  // Cleared before any test, so a caller that asks for an absent object finds empty text and not
  // leftovers.
  if (name) name[0] = 0;
  int32_t slot = FindObjectSlot(*this, index);
  if (slot < 0 || subIndex < -1 || subIndex > 255) {
    NotFound();
    return false;
  }
  PackedRecord record;
  if (!PackedObject::Parse(myDictionary, myDictionarySize, RecordOffsetAt(uint32_t(slot)), false, &record))
    return Damaged();
  uint32_t kind = GetValueKind(record.myDataType, record.ObjectCode());
  // 2-3: the object itself; a simple object's sub-index 0 is the object too.
  if (subIndex == -1 || (kind != VALUE_KIND_STRUCTURED && subIndex == 0))
    return PackedObject::Expand(info, myDictionary, myDictionarySize, record, nodeId, index, -1, name) || Damaged();
  // A simple object has no entries beyond sub-index 0, so any other sub-index is absent.
  if (kind != VALUE_KIND_STRUCTURED) {
    NotFound();
    return false;
  }
  uint32_t sub = uint32_t(subIndex);
  uint32_t count = record.myCount;
  if (record.IsGeneratedPdo()) {
    uint32_t p = sub;
    if (IsPdoCommunication(index)) {
      // By position, CompactPDO bits that are clear stand for sub-indexes that are skipped.
      if (byPosition)
        for (uint32_t bit = 0; bit < sub && bit < 32; ++bit)
          if (!(myCompactPdo & (1u << bit))) ++p;
      // Keeps p within the six communication entries and refuses those whose mask bit is clear.
      // Sub-index 0 passes whatever the mask holds.
      if (p > 6 || (p >= 1 && !(myCompactPdo & (1u << (p - 1))))) {
        NotFound();
        return false;
      }
    } else if (sub >= count) {
      NotFound();
      return false;
    }
    return GeneratedPdoInfo(*this, record, info, nodeId, index, p, name);
  }
  // Sub-index 255 of a compact array is its structure description, which is not modelled.
  if (record.IsCompact() && sub == 255) {
    DYX_ReportError(RIV_LOC_ERR_NOT_IMPLEMENTED);
    return false;
  }
  int32_t p = SubPosition(*this, record, sub, byPosition);
  if (p < 0 || uint32_t(p) >= count) {
    NotFound();
    return false;
  }
  if (record.IsCompact())
    return CompactElementInfo(*this, record, info, nodeId, index, uint32_t(p), name) || Damaged();

  // 5: a regular structured record: expand the sub-record.
  uint32_t at = 0;
  PackedRecord subRecord;
  if (!PackedObject::GetSubObject(myDictionary, myDictionarySize, record, uint32_t(p), &at) ||
      !PackedObject::Parse(myDictionary, myDictionarySize, at, true, &subRecord))
    return Damaged();
  // Turns the position back into the real sub-index: with the list 0, 1, 5, position 2 stands for
  // sub-index 5.
  uint32_t s = PackedObject::SubIndexAt(myDictionary, record, uint32_t(p));
  if (!PackedObject::Expand(info, myDictionary, myDictionarySize, subRecord, nodeId, index, int32_t(s), name))
    return Damaged();
  // Sub-index 0 counts the entries: its high limit is at most n - 1 (254 with three entries -> 2).
  if (s == 0 && info->myHighLimit && count > 0 && info->myHighLimit[0] > count - 1) {
    // The lower limit goes into the info's own storage and the pointer is moved there, because the
    // old pointer may lead into the dictionary or the shared limit table, which must not change.
    StoreNumber(info->myHighLimitStorage, count - 1);
    info->myHighLimit = info->myHighLimitStorage;
  }
  return true;
}

const uint8_t* EdsFile::GetDefaultValue(uint32_t index, int32_t subIndex, uint32_t nodeId, uint32_t* bitLength,
                                        uint8_t* storage) const {
  *bitLength = 0;
  EdsObjectInfo info;
  if (!GetObjectInfo(&info, nodeId, index, subIndex, false, nullptr) || !info.myDefaultValue) return nullptr;
  *bitLength = info.myBitLength;
  // Bytes outside the local info remain valid after the return and are passed on without a copy.
  // Those inside it would vanish with the stack frame, so they are copied below.
  if (!InStorage(info, info.myDefaultValue)) return info.myDefaultValue;
  uint8_t* out = storage ? storage : theDefaultValue;
  std::memcpy(out, info.myDefaultValue, 8);
  return out;
}

uint64_t EdsFile::GetNmtStartup(uint32_t nodeId) const {
  uint32_t bits = 0;
  const uint8_t* value = GetDefaultValue(0x1F80, 0, nodeId, &bits);
  if (!value) {
    NotFound();
    return 0;
  }
  // Longer defaults are cut to the 64 bits the result can hold.
  return ReadValueBits(value, bits > 64 ? 64 : bits);
}

// --- The check of a block from outside ---

namespace {

// Decodes with no output buffer: the walk through the name is the check, and nothing is stored.
bool CheckName(const EdsFile& eds, uint32_t pos, uint32_t number, uint32_t flags) {
  return PackedObject::DecodeName(nullptr, eds.myDictionary, eds.myDictionarySize, pos, number, flags);
}

bool CheckRecord(const EdsFile& eds, uint32_t offset) {
  const uint8_t* block = eds.myDictionary;
  uint32_t size = eds.myDictionarySize;
  PackedRecord record;
  if (!PackedObject::Parse(block, size, offset, false, &record)) return false;
  if (!CheckName(eds, record.myNamePos, 0, record.myHeader & PACKED_NAME_FLAGS)) return false;
  // Only regular records have a sub-index list and an offset table to walk; for the others the
  // record and its name are all there is to check.
  if (!record.IsRegular()) return true;
  for (uint32_t p = 0; p < record.myCount; ++p) {
    // The sub-index list is searched by bisection: it must ascend.
    if (p > 0 && PackedObject::SubIndexAt(block, record, p) <= PackedObject::SubIndexAt(block, record, p - 1))
      return false;
    // The offsets are 16 bits wide and relative to the record's base. The sum is formed in 64 bits
    // so that a large base can't wrap to a small position that would pass the size test.
    uint64_t at = uint64_t(record.mySubBase) + DYX_ReadLe16(block + record.myOffsetTablePos + 2 * p);
    PackedRecord sub;
    if (at >= size || !PackedObject::Parse(block, size, uint32_t(at), true, &sub)) return false;
    if (!CheckName(eds, sub.myNamePos, PackedObject::SubIndexAt(block, record, p), sub.myHeader & PACKED_NAME_FLAGS))
      return false;
  }
  return true;
}

// A position table of count u32 offsets at table lies inside the block.
bool TableFits(const EdsFile& eds, uint32_t table, uint32_t count) {
  // In 32 bits a table at 0xFFFFFFFC with one entry would end at 0 and seem to fit. Without
  // entries the table offset is never read, so any value is accepted.
  return count == 0 || uint64_t(table) + uint64_t(count) * 4 <= eds.myDictionarySize;
}

bool CheckBlock(const EdsFile& eds) {
  const uint8_t* block = eds.myDictionary;
  uint32_t size = eds.myDictionarySize;
  // A null block is acceptable only for a description with no size, objects, supplied values or
  // sub-object names.
  if (!block && (size || eds.myObjectCount || eds.mySuppliedValueCount || eds.mySubObjectNameCount)) return false;
  // Each object takes 2 bytes of index and 4 of record offset. This has to hold before the loop,
  // because ObjectIndexAt and RecordOffsetAt read without a range test.
  if (uint64_t(eds.myObjectCount) * 6 > size) return false;
  for (uint32_t i = 0; i < eds.myObjectCount; ++i) {
    // Equal neighbours are refused too, since FindObjectSlot would find only one of the
    // duplicates.
    if (i > 0 && eds.ObjectIndexAt(i) <= eds.ObjectIndexAt(i - 1)) return false;
    if (!CheckRecord(eds, eds.RecordOffsetAt(i))) return false;
  }
  if (!TableFits(eds, eds.mySuppliedValueTable, eds.mySuppliedValueCount)) return false;
  for (uint32_t i = 0; i < eds.mySuppliedValueCount; ++i) {
    uint32_t at = DYX_ReadLe32(block + eds.mySuppliedValueTable + 4 * i);
    // The first test makes the bit length at offset 3 readable for the second. 12 bits need (12 +
    // 7) / 8 = 2 value bytes, so that record must have 7 bytes inside the block.
    if (uint64_t(at) + 5 > size || uint64_t(at) + 5 + (block[at + 3] + 7u) / 8 > size) return false;
  }
  if (!TableFits(eds, eds.mySubObjectNameTable, eds.mySubObjectNameCount)) return false;
  uint32_t previous = 0;
  for (uint32_t i = 0; i < eds.mySubObjectNameCount; ++i) {
    uint32_t at = DYX_ReadLe32(block + eds.mySubObjectNameTable + 4 * i);
    // Demands the 4 header bytes and at least one byte of the name behind them.
    if (uint64_t(at) + 4 >= size) return false;
    // Searched by bisection: (index, sub-index) must ascend.
    uint32_t key = uint32_t(DYX_ReadLe16(block + at)) << 8 | block[at + 2];
    if (i > 0 && key <= previous) return false;
    previous = key;
    if (!CheckName(eds, at + 4, block[at + 2], block[at + 3] & PACKED_NAME_FLAGS)) return false;
  }
  return true;
}

}  // namespace

bool EdsFile::ValidatePackedBlock() const {
  if (CheckBlock(*this)) return true;
  DYX_ReportError(RIV_LOC_ERR_CFG_NOT_VALID);
  return false;
}
