// EdsObjectChecks: the checks of the object sections of an EDS: the object lists, each
// listed object's index, keys, data type, limits, default, access and PDO mapping, its
// sub-objects, the names of compact objects, module objects, and the comparison with the
// CiA profile database. Converts the object keys into typed values for the compiler.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "eds/EdsValidation.h"

// The argument of an object section check: the index in the low 16 bits, the sub-index in
// the high 16 bits; kEdsObjectItself as sub-index means the object itself.
inline constexpr uint32_t kEdsObjectItself = 0xFFFF;
inline constexpr uint32_t MakeEdsObjectKey(uint32_t index, uint32_t subIndex) {
  return (index & 0xFFFFu) | (subIndex << 16);
}
inline constexpr uint32_t EdsObjectKeyIndex(uint32_t objectKey) { return objectKey & 0xFFFFu; }
inline constexpr uint32_t EdsObjectKeySubIndex(uint32_t objectKey) { return objectKey >> 16; }

// A section name built by a format; null when it does not fit (no such section can exist
// in a text whose lines stay readable, and a cut name must not find another section).
inline constexpr size_t kSectionNameSize = 256;
const char* FormatSectionName(char (&name)[kSectionNameSize], const char* format, ...);
const char* FormatSectionNameV(char (&name)[kSectionNameSize], const char* format, va_list args);
// The section of a formatted name, or null (also when the name does not fit). A miss
// records nothing.
EdsSection* FindFormattedSection(EdsDocument* document, const char* format, ...);
// True when the name is an object section's: exactly four hexadecimal digits of either
// case ("1A00", "1a00"), as "%04X" of the index in *index.
bool ReadObjectSectionName(const char* name, uint32_t* index);

// What an object is, from its ObjectType (a missing ObjectType with a DataType is a VAR).
enum EdsObjectKindType : uint32_t {
  EDS_OBJECT_KIND_VARIABLE = 0,    // DEFTYPE, VAR
  EDS_OBJECT_KIND_STRUCTURED = 1,  // DEFSTRUCT, ARRAY, RECORD without a non-zero CompactSubObj
  EDS_OBJECT_KIND_COMPACT = 2,     // DEFSTRUCT, ARRAY, RECORD with a non-zero CompactSubObj
  EDS_OBJECT_KIND_DOMAIN = 3,
};

// The key rules of object and sub-object sections (ObjectType, DataType, ...), ending
// with a row whose name is null.
extern const EdsKeyRule kEdsObjectKeyRules[];

// Handler of [MandatoryObjects], [OptionalObjects] and [ManufacturerObjects]: reads the
// list and checks every listed object's section.
bool CheckObjectList(EdsSection* list, EdsDocument* document, uint32_t argument);

// Checks one object or sub-object section (objectKey: index | sub-index << 16). The
// module-extension flag marks a sub-extension of a module ([M<n>SubExt<index>]); the
// callback processes sub-object sections. False after an error that stops the check.
bool CheckObjectSection(uint32_t objectKey, EdsSection* section, EdsDocument* document, bool moduleExtension,
                        EdsSectionHandler callback);
// Section callbacks: CheckObjectSection without (object lists, module fixed objects) and
// with the module-extension flag (module sub-extensions).
bool CheckModuleObject(EdsSection* section, EdsDocument* document, uint32_t objectKey);
bool CheckModuleExtendedObject(EdsSection* section, EdsDocument* document, uint32_t objectKey);
// Handlers of [M<n>FixedObjects] and [M<n>SubExtends].
bool CheckModuleFixedObjects(EdsSection* list, EdsDocument* document, uint32_t argument);
bool CheckModuleSubExtends(EdsSection* list, EdsDocument* document, uint32_t argument);

// The sub-objects of a structured object with SubNumber (the number of sub-indexes
// including 0).
bool CheckSubObjects(EdsKey* subNumber, EdsDocument* document, uint32_t index, EdsSection* object,
                     EdsSectionHandler callback);

// Compares two converted number keys of one value type (7 to 10) of the object (index,
// sub-index; kEdsObjectItself for the object): the lower key's value must not exceed the
// upper one's. Mode 0 reports at the lower key (45), mode 1 at the upper key (46), naming the
// object and the other key's value as the file writes it. An upper key written as a signed
// bit pattern that reads below zero (HighLimit=0xFF of an INTEGER8 reads -1) is the cause
// whatever the mode: the finding (46) is at its line and says what it reads as. A node-
// relative value compared with a plain one names the node id it was taken for (the lower
// one's 127, the upper one's 1). True when in order.
enum EdsLimitModeType : uint32_t {
  EDS_LIMIT_REPORT_LOWER = 0,
  EDS_LIMIT_REPORT_UPPER = 1,
};
bool CheckLimits(EdsKey* upper, uint32_t valueType, uint32_t width, EdsKey* lower, uint32_t mode,
                 EdsDocument* document, uint32_t index, uint32_t subIndex);
// True when a converted key of a signed value type reads below zero although its text
// writes no minus sign: a bit pattern with the sign bit set (0xFF of an INTEGER8 is -1).
bool ReadsAsNegativePattern(const EdsKey* key, uint32_t valueType);
// Whether a converted real key (value type float) holds a NaN.
bool IsNotANumber(const EdsKey* key, uint32_t valueType, uint32_t width);
// A DataType key against the expected code: an error (false) when the categories differ
// or the expected type is not a number, a warning (true) between two integer or two real
// types.
bool CheckDataType(EdsDocument* document, EdsKey* dataType, uint32_t expected);
// Handler of the "<object>Name" section of a compact object: its entries name the
// sub-objects (argument: the CompactSubObj value).
bool CheckExtensionSection(EdsSection* names, EdsDocument* document, uint32_t compactSubObj);

// A localised text with its parameters (%1, %2, ...), pooled in the document as a message
// argument. Without a language table the key and the parameters stand in for the text.
const char16_t* PoolLocalisedText(EdsDocument* document, const char* key, const char16_t* const* parameters,
                                  int32_t count);
const char16_t* PoolLocalisedText(EdsDocument* document, const char* key);
const char16_t* PoolLocalisedText(EdsDocument* document, const char* key, const char16_t* parameter);

// 1 for REAL32 and REAL64; 2 for the strings, time, bit string, DOMAIN, 23 and codes
// outside 1 to 27; 0 for integers and BOOLEAN.
uint32_t DataTypeCategory(uint32_t code);
