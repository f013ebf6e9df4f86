// ValueText: conversions between the bytes of an object value and its text (display,
// export, user input, description defaults), and the limit check of a value against an
// object's size, range and access.
#pragma once

#include <clocale>
#include <cstdint>
#include <locale.h>

// Application error codes of the limit check (texts in the application error table).
enum ValueCheckErrorType : uint32_t {
  VALUE_ERR_INVALID_DATA_LENGTH = 8,  // "LOC_ERROR_INVALID_DATA_LENGTH"
  VALUE_ERR_VALUE_TOO_SMALL = 9,      // "LOC_ERROR_VALUE_TOO_SMALL"
  VALUE_ERR_VALUE_TOO_LARGE = 10,     // "LOC_ERROR_VALUE_TOO_LARGE"
  VALUE_ERR_NO_WRITE_ACCESS = 11,     // "LOC_ERROR_NO_WRITE_ACCESS"
};

// Units of a value text buffer, terminator included.
inline constexpr int kValueTextCapacity = 256;

// The text of an integer in a display format (ValueDisplayFormatType). The automatic format
// asks the object display data for (index, subIndex) first. Written into `out`
// (kValueTextCapacity units) when given, else into a buffer of the calling thread that the
// next call on that thread overwrites.
const char16_t* FormatIntegerText(uint32_t subIndex, uint32_t displayFormat, uint32_t dataType, uint64_t value,
                                  uint32_t index, char16_t* out = nullptr);

// How a real is written in decimal: with "%g" (six significant digits, as the displays, the
// summary and the logs show it), or exactly, in the shortest text that reads back as the same
// bits (REAL32 123456792 is "123456790", not "1.23457e+08"), where a value is edited, so that a
// value shown and committed again is the value it was.
enum RealTextForm : uint32_t { REAL_TEXT_SIX_DIGITS = 0, REAL_TEXT_EXACT = 1 };

// The text of a value of any data type; bitLength is the number of value bits. Null on
// failure with the last error set. Same buffer rule as FormatIntegerText (a buffer of its own).
const char16_t* FormatValueText(const uint8_t* bytes, uint32_t dataType, uint32_t displayFormat,
                                uint32_t bitLength, uint32_t index, uint32_t subIndex, char16_t* out = nullptr,
                                RealTextForm reals = REAL_TEXT_SIX_DIGITS);

// Text to value bytes. On entry *bitLength is the room in `bytes` (in bits) for the
// variable-length types; fixed-size types need their own byte size (at most 8). On return
// it is the number of bits produced. The bytes may be partly written on failure.
bool ParseValueText(uint32_t dataType, const char16_t* text, uint8_t* bytes, uint32_t* bitLength);

// Why a typed text is no value of its data type.
enum TypedValueFault : uint32_t {
  TYPED_VALUE_OK = 0,
  TYPED_VALUE_EMPTY,          // blanks only, for a type of fixed size
  TYPED_VALUE_INVALID,        // not wholly one value of the type
  TYPED_VALUE_TOO_SMALL,      // a number below the type's range
  TYPED_VALUE_TOO_LARGE,      // a number above it
  TYPED_VALUE_BECOMES_ZERO,   // a real other than 0 that the type holds only as 0
  TYPED_VALUE_DAYS,           // a time's day count outside 0..65535
  TYPED_VALUE_MILLISECONDS,   // a time's milliseconds outside TypedTimeMillisecondsLimit
  TYPED_VALUE_TIME_PATTERN,   // a time's bit pattern wider than 48 bits
  TYPED_VALUE_NOT_BINARY,     // a bit string with a character other than 0 and 1
  TYPED_VALUE_LEADING_ZERO,   // a whole number written with a 0 before more digits ("014")
};

// A text the user typed, on every path that takes one (object access, the object dictionary
// tab, the device page and its PDO section, the link list, the options, the diagram): one
// strict reading per data type, so that a text gets the same value or the same refusal
// wherever it is typed. Description and project files keep ParseValueText's lenient reading.
// - Blanks around the text and a leading "+" are allowed for every type.
// - Integers (DYX_ReadTypedNumber's grammar): a decimal number must lie in the type's range as
//   the number it is (INTEGER8 200 is too large, not the pattern 0xC8; UNSIGNED64 -1 too
//   small); a minus makes a number in any base ("-0x1" is -1); "0x" and "0b" texts without a
//   minus are bit patterns no wider than the type (RIV_LOC_ERR_ILLEGAL). A decimal number with
//   a 0 before more digits ("014") is refused (TYPED_VALUE_LEADING_ZERO), never read as octal;
//   as too large or too small when its decimal reading lies outside the type (INTEGER8 "0200").
// - Reals: "0x" and a bit pattern no wider than the type (after blanks or "+"; a minus before
//   a pattern is refused), or a decimal number (exponent letter e, E, d or D) read once to the
//   nearest value of the type. NaN is no value; infinity or a number beyond the largest
//   finite one is too large or too small; a number other than 0 that the type holds only as 0
//   (REAL32 1e-50) is no value either.
// - Times: "0x" and at most 48 bits, or "<days> days, <ms> ms"; days 0..65535, milliseconds
//   up to TypedTimeMillisecondsLimit.
// - Bit strings: an optional "0b", then only the digits 0 and 1.
// - A text that holds no value ("0x", "-", ".", "12abc", "1,5", blanks for a fixed-size type)
//   is refused, never read as 0 or cut to its first number; so is a text of a variable-length
//   type that gives no byte (TYPED_VALUE_EMPTY: an empty VISIBLE_STRING, an OCTET_STRING or
//   bit string of blanks), which would be a value of length 0.
// Failure sets the last error (RIV_LOC_ERR_ILLEGAL, VALUE_ERR_VALUE_TOO_SMALL or _LARGE,
// VALUE_ERR_INVALID_DATA_LENGTH for a text that gives no value) and *fault, when given, says why. The
// object's own limits are CheckValueLimits' business.
bool ParseEnteredValueText(uint32_t dataType, const char16_t* text, uint8_t* bytes, uint32_t* bitLength,
                           TypedValueFault* fault = nullptr);
// Whether a typed real is a decimal number other than 0 that the data type holds only as 0:
// REAL32 "1e-50", REAL64 "1e-400"; "0.0" and "1e-40" (a REAL32 nearer 0 than its normal
// numbers, but not 0) are not.
bool EnteredRealBecomesZero(uint32_t dataType, const char16_t* text);
// The most milliseconds a typed time holds: one day less 1 ms for TIME_OF_DAY, the 28-bit
// field for TIME_DIFFERENCE.
uint32_t TypedTimeMillisecondsLimit(uint32_t dataType);
// Whether a typed text holds no value for the data type before it is read: blanks only, for a
// type of fixed size (a variable-length type is judged by the bytes it gives: " " is a
// VISIBLE_STRING of one blank).
bool IsEmptyEnteredValue(uint32_t dataType, const char16_t* text);
// Whether a text holds nothing but blanks (spaces, tabs, line ends); null counts as blank.
bool IsBlankText(const char16_t* text);

// Whether the value fits the object: its size (objectBitLength, or kTypeBitLength for the
// data type's bit size) and the limits given (null = none). Failure reports code 8, 9 or 10.
inline constexpr uint32_t kTypeBitLength = 0xFFFFFFFFu;
bool CheckValueLimits(uint32_t objectBitLength, const uint8_t* value, uint32_t dataType, uint32_t valueBitLength,
                      const uint8_t* lowLimit, const uint8_t* highLimit);
// The same judgement without a report: 0 when the value fits, else the ValueCheckErrorType.
uint32_t ValueLimitFault(uint32_t objectBitLength, const uint8_t* value, uint32_t dataType, uint32_t valueBitLength,
                         const uint8_t* lowLimit, const uint8_t* highLimit);
// Whether a value of the object's size lies below its low or above its high limit (a number
// of an integer or real type: the others have no range). Reports nothing.
bool IsValueOutsideLimits(uint32_t objectBitLength, const uint8_t* value, uint32_t dataType, uint32_t valueBitLength,
                          const uint8_t* lowLimit, const uint8_t* highLimit);

// The check of a value against an object's facts: CheckValueLimits, then an access type that
// cannot be written (IsWritableAccess) refuses with code 11. The object information's
// CheckValue passes its fields.
bool CheckObjectValue(uint32_t objectBitLength, uint32_t dataType, uint32_t accessType, const uint8_t* lowLimit,
                      const uint8_t* highLimit, uint32_t valueBitLength, const uint8_t* value);

// The numeric locale in which real numbers are read and written: decimal point, whatever
// the user's locale. One handle for the process, created on first use, never freed.
locale_t ValueTextNumberLocale();
// A decimal floating-point number read in that locale (strtod rules); *end, when given,
// receives the first character not used.
double ReadRealNumber(const char* text, const char** end = nullptr);
