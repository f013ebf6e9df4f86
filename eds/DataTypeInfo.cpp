// DataTypeInfo: the data type table, the type name table and the value byte layout.
#include "eds/DataTypeInfo.h"

#include <cstddef>

#include "core/DYX_Text.h"

namespace {

// Indexed by code. Signed minimums are sign-extended 64-bit patterns; real limits are the
// IEEE bits of the largest and most negative finite value (REAL32 max 0x7F7FFFFF = 3.4e38).
constexpr DataTypeInfo kDataTypes[DATATYPE_LAST + 1] = {
    {VALUE_KIND_VARIABLE, 0, 0, 0},                                           // 0 (none)
    {VALUE_KIND_UNSIGNED, 1, 1, 0},                                           // BOOLEAN
    {VALUE_KIND_SIGNED, 8, 0x7F, uint64_t(-128)},                             // INTEGER8
    {VALUE_KIND_SIGNED, 16, 0x7FFF, uint64_t(-32768)},                        // INTEGER16
    {VALUE_KIND_SIGNED, 32, 0x7FFFFFFF, uint64_t(-2147483648LL)},             // INTEGER32
    {VALUE_KIND_UNSIGNED, 8, 0xFF, 0},                                        // UNSIGNED8
    {VALUE_KIND_UNSIGNED, 16, 0xFFFF, 0},                                     // UNSIGNED16
    {VALUE_KIND_UNSIGNED, 32, 0xFFFFFFFF, 0},                                 // UNSIGNED32
    {VALUE_KIND_REAL, 32, 0x7F7FFFFF, 0xFF7FFFFF},                            // REAL32
    {VALUE_KIND_VARIABLE, 0, 0, 0},                                           // VISIBLE_STRING
    {VALUE_KIND_VARIABLE, 0, 0, 0},                                           // OCTET_STRING
    {VALUE_KIND_VARIABLE, 0, 0, 0},                                           // UNICODE_STRING
    {VALUE_KIND_TIME, 48, 0xFFFFFFFFFFFF, 0},                                 // TIME_OF_DAY
    {VALUE_KIND_TIME, 48, 0xFFFFFFFFFFFF, 0},                                 // TIME_DIFFERENCE
    {VALUE_KIND_VARIABLE, 0, 0, 0},                                           // bit string
    {VALUE_KIND_VARIABLE, 0, 0, 0},                                           // DOMAIN
    {VALUE_KIND_SIGNED, 24, 0x7FFFFF, uint64_t(-8388608LL)},                  // INTEGER24
    {VALUE_KIND_REAL, 64, 0x7FEFFFFFFFFFFFFF, 0xFFEFFFFFFFFFFFFF},            // REAL64
    {VALUE_KIND_SIGNED, 40, 0x7FFFFFFFFF, uint64_t(-549755813888LL)},         // INTEGER40
    {VALUE_KIND_SIGNED, 48, 0x7FFFFFFFFFFF, uint64_t(-140737488355328LL)},    // INTEGER48
    {VALUE_KIND_SIGNED, 56, 0x7FFFFFFFFFFFFF, uint64_t(-36028797018963968LL)}, // INTEGER56
    {VALUE_KIND_SIGNED, 64, 0x7FFFFFFFFFFFFFFF, 0x8000000000000000},          // INTEGER64
    {VALUE_KIND_UNSIGNED, 24, 0xFFFFFF, 0},                                   // UNSIGNED24
    {VALUE_KIND_VARIABLE, 0, 0, 0},                                           // 23 (reserved)
    {VALUE_KIND_UNSIGNED, 40, 0xFFFFFFFFFF, 0},                               // UNSIGNED40
    {VALUE_KIND_UNSIGNED, 48, 0xFFFFFFFFFFFF, 0},                             // UNSIGNED48
    {VALUE_KIND_UNSIGNED, 56, 0xFFFFFFFFFFFFFF, 0},                           // UNSIGNED56
    {VALUE_KIND_UNSIGNED, 64, 0xFFFFFFFFFFFFFFFF, 0},                         // UNSIGNED64
};

// One spelling and the code it stands for. Several rows may share a code, as FLOAT and REAL32 do,
// so the way back from code to name needs the separate table kCodeNames.
struct NameCode {
  const char* myName;
  uint32_t myCode;
};

// Kept in case-insensitive alphabetical order for the bisection; FLOAT is the older name
// of REAL32. Codes 0, 14 and 23 have no name.
constexpr NameCode kTypeNames[] = {
    {"BOOLEAN", DATATYPE_BOOLEAN},
    {"DOMAIN", DATATYPE_DOMAIN},
    {"FLOAT", DATATYPE_REAL32},
    {"INTEGER16", DATATYPE_INTEGER16},
    {"INTEGER24", DATATYPE_INTEGER24},
    {"INTEGER32", DATATYPE_INTEGER32},
    {"INTEGER40", DATATYPE_INTEGER40},
    {"INTEGER48", DATATYPE_INTEGER48},
    {"INTEGER56", DATATYPE_INTEGER56},
    {"INTEGER64", DATATYPE_INTEGER64},
    {"INTEGER8", DATATYPE_INTEGER8},
    {"OCTET_STRING", DATATYPE_OCTET_STRING},
    {"REAL32", DATATYPE_REAL32},
    {"REAL64", DATATYPE_REAL64},
    {"TIME_DIFFERENCE", DATATYPE_TIME_DIFFERENCE},
    {"TIME_OF_DAY", DATATYPE_TIME_OF_DAY},
    {"UNICODE_STRING", DATATYPE_UNICODE_STRING},
    {"UNSIGNED16", DATATYPE_UNSIGNED16},
    {"UNSIGNED24", DATATYPE_UNSIGNED24},
    {"UNSIGNED32", DATATYPE_UNSIGNED32},
    {"UNSIGNED40", DATATYPE_UNSIGNED40},
    {"UNSIGNED48", DATATYPE_UNSIGNED48},
    {"UNSIGNED56", DATATYPE_UNSIGNED56},
    {"UNSIGNED64", DATATYPE_UNSIGNED64},
    {"UNSIGNED8", DATATYPE_UNSIGNED8},
    {"VISIBLE_STRING", DATATYPE_VISIBLE_STRING},
};
// Catches a row lost or added by accident, but not a row in the wrong place: a misplaced name
// compiles and the bisection may then miss it. A new type also needs its rows in kDataTypes and
// kCodeNames, which are indexed by code.
static_assert(sizeof(kTypeNames) / sizeof(kTypeNames[0]) == 26, "26 type names");

// The name of each code for the reverse lookup; REAL32 is written with its current name.
constexpr const char* kCodeNames[DATATYPE_LAST + 1] = {
    nullptr,         "BOOLEAN",         "INTEGER8",       "INTEGER16",   "INTEGER32",
    "UNSIGNED8",     "UNSIGNED16",      "UNSIGNED32",     "REAL32",      "VISIBLE_STRING",
    "OCTET_STRING",  "UNICODE_STRING",  "TIME_OF_DAY",    "TIME_DIFFERENCE", nullptr,
    "DOMAIN",        "INTEGER24",       "REAL64",         "INTEGER40",   "INTEGER48",
    "INTEGER56",     "INTEGER64",       "UNSIGNED24",     nullptr,       "UNSIGNED40",
    "UNSIGNED48",    "UNSIGNED56",      "UNSIGNED64",
};

}  // namespace

// The code is the table index, so the result points into constant data and must not be freed. Null
// comes only for codes above DATATYPE_LAST; codes 0, 14 and 23 yield a row of variable kind with
// size 0.
const DataTypeInfo* DataTypeInfo::Find(uint32_t code) {
  if (code > DATATYPE_LAST) return nullptr;
  return &kDataTypes[code];
}

// 0 stands both for an unknown code and for a type without fixed size, such as DOMAIN; callers
// that must tell them apart need Find.
uint32_t DataTypeBitSize(uint32_t code) {
  const DataTypeInfo* info = DataTypeInfo::Find(code);
  return info ? info->myBitSize : 0;
}

// Rounds up to whole bytes: BOOLEAN (1 bit) gives 8 / 8 = 1, INTEGER24 gives 31 / 8 = 3, and size
// 0 stays 7 / 8 = 0.
uint32_t DataTypeByteSize(uint32_t code) { return (DataTypeBitSize(code) + 7) / 8; }

// The order of kTypeNames must agree with this comparison, since the bisection relies on its sign.
int CompareNameKey(const char* a, const char* b) { return DYX_CompareNoCase(a, b); }

// The whole text must match apart from letter case; nothing is trimmed or cut, which is why
// ResolveDataType retries with the part before the comma.
uint32_t DataTypeFromName(const char* name) {
  if (!name) return 0;
  size_t low = 0;
  size_t high = sizeof(kTypeNames) / sizeof(kTypeNames[0]);
  // The name, if present, lies in [low, high). "UNSIGNED8" probes rows 13, 20, 23, 25 and then 24,
  // where it matches.
  while (low < high) {
    size_t middle = (low + high) / 2;
    int order = CompareNameKey(name, kTypeNames[middle].myName);
    if (order == 0) return kTypeNames[middle].myCode;
    // high is exclusive, so middle itself drops out; middle - 1 would skip an unchecked row and
    // wrap around at row 0.
    if (order < 0)
      high = middle;
    else
      low = middle + 1;
  }
  // No row carries code 0, so 0 clearly means an unknown name.
  return 0;
}

// Null for codes above DATATYPE_LAST and for the nameless codes. A type read as FLOAT comes back
// as REAL32.
const char* DataTypeName(uint32_t code) {
  if (code > DATATYPE_LAST) return nullptr;
  return kCodeNames[code];
}

// Lowest byte first: 0x34 0x12 with 16 bits gives 0x1234. The result is not sign-extended, so an
// INTEGER8 of -1 reads as 0xFF, unlike the signed minimums in kDataTypes.
uint64_t ReadValueBits(const uint8_t* bytes, uint32_t bitSize) {
  uint32_t count = (bitSize + 7) / 8;
  // A ninth byte would need a shift by 64, which is undefined for a 64-bit value.
  if (count > 8) count = 8;
  uint64_t value = 0;
  // Widened before the shift, because a byte promotes only to int and could not be shifted by 32
  // or more.
  for (uint32_t i = 0; i < count; ++i) value |= uint64_t(bytes[i]) << (8 * i);
  return value;
}

// Stores the low bytes and drops the rest, so a sign-extended -2 written with 24 bits becomes FE
// FF FF. Size 0 writes nothing.
void WriteValueBits(uint8_t* bytes, uint32_t bitSize, uint64_t value) {
  uint32_t count = (bitSize + 7) / 8;
  if (count > 8) count = 8;
  for (uint32_t i = 0; i < count; ++i) bytes[i] = uint8_t(value >> (8 * i));
}

// Only the low 28 bits of the first word count as milliseconds (a day has 86,400,000).
constexpr uint32_t kTimeMillisecondMask = 0x0FFFFFFF;

// Needs six readable bytes: four for the milliseconds, then two for the days, matching the 48 bits
// of the time types in kDataTypes.
TimeValue ReadTimeValue(const uint8_t* bytes) {
  TimeValue value;
  value.myMilliseconds = DYX_ReadLe32(bytes) & kTimeMillisecondMask;
  value.myDays = DYX_ReadLe16(bytes + 4);
  return value;
}

void WriteTimeValue(uint8_t* bytes, const TimeValue& value) {
  // The top four bits are written as zero, so bits set there in a value that was read do not
  // survive being written back.
  DYX_WriteLe32(bytes, value.myMilliseconds & kTimeMillisecondMask);
  DYX_WriteLe16(bytes + 4, value.myDays);
}
