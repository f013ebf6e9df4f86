// EdsKeyValues: turns the text of an EDS key into the typed value its rule asks for
// (strings with a length limit, time and date, booleans, integers with $NODEID formulas,
// floats), reporting every violation as a message at the key's value; names the object
// types and reads a section's access type.
#pragma once

#include <cstdint>

class EdsDocument;
class EdsSection;
struct EdsKey;

// EDS ObjectType codes.
enum EdsObjectTypeCode : uint32_t {
  EDS_OBJECT_DOMAIN = 2,
  EDS_OBJECT_DEFTYPE = 5,
  EDS_OBJECT_DEFSTRUCT = 6,
  EDS_OBJECT_VAR = 7,
  EDS_OBJECT_ARRAY = 8,
  EDS_OBJECT_RECORD = 9,
};

// Access types in the order of their codes; EDS_ACCESS_NONE means no valid access type.
enum EdsAccessType : uint32_t {
  EDS_ACCESS_RO = 0,
  EDS_ACCESS_WO = 1,
  EDS_ACCESS_RW = 2,
  EDS_ACCESS_CONST = 3,
  EDS_ACCESS_RWR = 4,
  EDS_ACCESS_RWW = 5,
  EDS_ACCESS_NONE = 6,
};

// A valid access type of an object section that keeps its value from being written (ro,
// const), as the compiled description will judge it; EDS_ACCESS_NONE tells nothing.
bool IsReadOnlyAccessType(uint32_t access);

// One number term of a key value as ParseInteger read it.
struct EdsIntegerTerm {
  uint64_t myValue = 0;      // the digits, modulo 2^64
  bool myNegative = false;   // written with "-"
  bool myOverflow = false;   // the digits make a number past 64 bits
  uint32_t myBase = 10;      // 8, 10 or 16
};

// A node-id factor is stored in one signed byte ($NODEID*127 at most).
inline constexpr int32_t kEdsMinMultiplier = -128;
inline constexpr int32_t kEdsMaxMultiplier = 127;

// Converts and checks the key by its value type; true on success (also after warnings).
// Texts: a maximum of 0 means the whole line's limit (255 characters in a version-3 EDS,
// 254 minus the name's length in version 4). Numbers: width is the bit width of a signed
// bit pattern (0 for none), minimum and maximum the range; unsigned and boolean keys
// compare them without sign.
bool CheckKeyValue(EdsKey* key, EdsDocument* document, uint32_t width, int64_t minimum, int64_t maximum);
// CheckKeyValue; on failure the key becomes a failed text (EDS_VALUE_FAILED) that later
// checks can still quote.
bool CheckKeyOrInvalidate(EdsKey* key, EdsDocument* document, uint32_t width, int64_t minimum, int64_t maximum);
// Reads a number or a $NODEID formula ($NODEID+0x180, 2*$NODEID+1, ...) into the key's
// value and node-id multiplier.
bool ParseIntegerExpression(EdsKey* key, EdsDocument* document, uint32_t width, int64_t minimum, int64_t maximum);
// Reads one number term [start, end) of the key's value.
bool ParseInteger(const char* start, const char* end, EdsKey* key, EdsDocument* document, EdsIntegerTerm* term);

// The range messages at the key's value; each returns false (the conversion fails).
bool ReportBelowMinimum(EdsKey* key, EdsDocument* document, int64_t minimum);
bool ReportAboveMaximum(EdsKey* key, EdsDocument* document, uint64_t maximum, uint32_t severity);
bool ReportAboveSignedMaximum(EdsKey* key, EdsDocument* document, int64_t maximum);

// "VAR", "ARRAY", ...; "ILLEGAL TYPE" for a code without a name.
const char* ObjectTypeName(uint32_t code);
// "ro", "wo", "rw", "const", "rwr", "rww"; null for EDS_ACCESS_NONE and above.
const char* AccessTypeName(uint32_t code);
// The access type of an object section from its AccessType key; a DOMAIN object without a
// valid one is rw. EDS_ACCESS_NONE when there is none.
uint32_t ParseAccessType(EdsSection* section);
