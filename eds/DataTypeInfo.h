// DataTypeInfo: the CANopen data types (codes 0 to 27) with their value kinds, bit sizes and
// limits, the names by which descriptions and reference files spell them, and the byte layout
// of values.
#pragma once

#include <cstdint>

// How the bytes of a value are read.
enum ValueKindType : uint32_t {
  VALUE_KIND_UNSIGNED = 0,
  VALUE_KIND_SIGNED = 1,
  VALUE_KIND_REAL = 2,
  VALUE_KIND_TIME = 3,  // 48 bits: u32 (low 28 bits milliseconds), then u16 day count
  VALUE_KIND_VARIABLE = 4,
};

// The display format of an integer value.
enum ValueDisplayFormatType : uint32_t {
  VALUE_DISPLAY_DECIMAL = 0,
  VALUE_DISPLAY_HEXADECIMAL = 1,
  VALUE_DISPLAY_BINARY = 2,
  VALUE_DISPLAY_AUTOMATIC = 3,
};

// The data type codes of the table.
enum DataTypeCode : uint32_t {
  DATATYPE_NONE = 0,
  DATATYPE_BOOLEAN = 1,
  DATATYPE_INTEGER8 = 2,
  DATATYPE_INTEGER16 = 3,
  DATATYPE_INTEGER32 = 4,
  DATATYPE_UNSIGNED8 = 5,
  DATATYPE_UNSIGNED16 = 6,
  DATATYPE_UNSIGNED32 = 7,
  DATATYPE_REAL32 = 8,
  DATATYPE_VISIBLE_STRING = 9,
  DATATYPE_OCTET_STRING = 10,
  DATATYPE_UNICODE_STRING = 11,
  DATATYPE_TIME_OF_DAY = 12,
  DATATYPE_TIME_DIFFERENCE = 13,
  DATATYPE_BIT_STRING = 14,
  DATATYPE_DOMAIN = 15,
  DATATYPE_INTEGER24 = 16,
  DATATYPE_REAL64 = 17,
  DATATYPE_INTEGER40 = 18,
  DATATYPE_INTEGER48 = 19,
  DATATYPE_INTEGER56 = 20,
  DATATYPE_INTEGER64 = 21,
  DATATYPE_UNSIGNED24 = 22,
  DATATYPE_RESERVED23 = 23,
  DATATYPE_UNSIGNED40 = 24,
  DATATYPE_UNSIGNED48 = 25,
  DATATYPE_UNSIGNED56 = 26,
  DATATYPE_UNSIGNED64 = 27,
  DATATYPE_LAST = 27,
};

// One row of the table. Minimum and maximum are 64-bit patterns: a signed minimum is stored
// sign-extended (INTEGER8: 0xFFFFFFFFFFFFFF80), a real limit as the IEEE bits of the value.
struct DataTypeInfo {
  ValueKindType myKind = VALUE_KIND_VARIABLE;
  uint32_t myBitSize = 0;  // 0 = variable or not fixed
  uint64_t myMaximum = 0;
  uint64_t myMinimum = 0;

  // The row of a code, or null for a code above 27.
  static const DataTypeInfo* Find(uint32_t code);
};

// The bit size of a code; a code without a row counts as 0.
uint32_t DataTypeBitSize(uint32_t code);
// The bytes a value of the code occupies: (bits + 7) / 8, so 0 for the variable types.
uint32_t DataTypeByteSize(uint32_t code);

// The code of a type name ("UNSIGNED8", "FLOAT", any letter case), or 0 for an unknown name.
uint32_t DataTypeFromName(const char* name);
// The name of a code as descriptions write it, or null for 0, 14, 23 and codes above 27.
const char* DataTypeName(uint32_t code);
// The ordering of the name table: the one case-insensitive comparison of names.
int CompareNameKey(const char* a, const char* b);

// Integer values of n bits occupy (n + 7) / 8 bytes, least significant byte first.
uint64_t ReadValueBits(const uint8_t* bytes, uint32_t bitSize);
void WriteValueBits(uint8_t* bytes, uint32_t bitSize, uint64_t value);

// A TIME_OF_DAY or TIME_DIFFERENCE value: 6 bytes, the u32 of milliseconds (low 28 bits
// used) then the u16 day count.
struct TimeValue {
  uint32_t myMilliseconds = 0;
  uint16_t myDays = 0;
};
constexpr uint32_t kTimeValueBytes = 6;
TimeValue ReadTimeValue(const uint8_t* bytes);
void WriteTimeValue(uint8_t* bytes, const TimeValue& value);
