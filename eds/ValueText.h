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

// A value the user typed, read as ParseValueText reads it, but kept the value typed:
// - a decimal integer (no "0x", "0b" or leading-0 prefix) is the number it reads and must lie
//   in the data type's range before it becomes bytes: INTEGER8 200 is too large
//   (VALUE_ERR_VALUE_TOO_LARGE) where ParseValueText stores the bit pattern 0xC8 (-56), and
//   UNSIGNED64 -1 is too small (VALUE_ERR_VALUE_TOO_SMALL); "0xC8" stays the bit pattern -56;
// - a blank text of a fixed-size type is no value (VALUE_ERR_INVALID_DATA_LENGTH), never 0;
// - a number type's text must be one whole number (RIV_LOC_ERR_ILLEGAL otherwise): "0x", "0b",
//   "-", "." and "abc" hold none (ParseValueText reads them as 0), "12abc" and "1,5" more
//   than one; a real's exponent may be written with d or D ("1d3" is 1000);
// - an integer with a minus sign is a number in any base: UNSIGNED64 "-0x1" and "-01" are -1,
//   too small, where ParseValueText stores all ones;
// - a real's bit pattern may be no wider than the type (REAL32 "0x123456789" and a 65-bit
//   REAL64 pattern are no value: ParseValueText keeps their low bits); NaN is no value and
//   infinity (or a number beyond the largest finite value, REAL32 1e39) too large or too small;
//   a number other than 0 that the type can only hold as 0 (REAL32 1e-50) is no value either
//   (EnteredRealBecomesZero tells that case apart).
// The object's own limits are CheckValueLimits' business.
bool ParseEnteredValueText(uint32_t dataType, const char16_t* text, uint8_t* bytes, uint32_t* bitLength);
// Whether a typed real is a decimal number other than 0 that the data type holds only as 0:
// REAL32 "1e-50", REAL64 "1e-400"; "0.0" and "1e-40" (a REAL32 nearer 0 than its normal
// numbers, but not 0) are not.
bool EnteredRealBecomesZero(uint32_t dataType, const char16_t* text);
// Whether a typed text holds no value for the data type: blanks only, for a type of fixed
// size (a string may be empty).
bool IsEmptyEnteredValue(uint32_t dataType, const char16_t* text);
// Whether a text holds nothing but blanks (spaces, tabs, line ends); null counts as blank.
bool IsBlankText(const char16_t* text);

// Whether the value fits the object: its size (objectBitLength, or kTypeBitLength for the
// data type's bit size) and the limits given (null = none). Failure reports code 8, 9 or 10.
inline constexpr uint32_t kTypeBitLength = 0xFFFFFFFFu;
bool CheckValueLimits(uint32_t objectBitLength, const uint8_t* value, uint32_t dataType, uint32_t valueBitLength,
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
