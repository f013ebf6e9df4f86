// ValueText: value bytes to text and back for every CANopen data type, and the limit check.
#include "eds/ValueText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Format.h"
#include "core/DYX_String.h"
#include "core/DYX_Text.h"
#include "core/DYX_TypedNumber.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsObjectInfo.h"
#include "eds/EdsReferenceData.h"

namespace {

// Per-thread result buffers: the download worker formats and parses values too, so the
// buffers of the GUI thread must not be shared with it.
thread_local char16_t theIntegerText[kValueTextCapacity];
thread_local char16_t theValueText[kValueTextCapacity];

// Longest text a real number is read from; the rest of a longer text is ignored.
constexpr int kRealTextCapacity = 512;

bool IsUnsignedCode(uint32_t code) {
  return code == DATATYPE_BOOLEAN || code == DATATYPE_UNSIGNED8 || code == DATATYPE_UNSIGNED16 ||
         code == DATATYPE_UNSIGNED32 || code == DATATYPE_UNSIGNED24 ||
         (code >= DATATYPE_UNSIGNED40 && code <= DATATYPE_UNSIGNED64);
}

bool IsSignedCode(uint32_t code) {
  return code == DATATYPE_INTEGER8 || code == DATATYPE_INTEGER16 || code == DATATYPE_INTEGER32 ||
         code == DATATYPE_INTEGER24 || (code >= DATATYPE_INTEGER40 && code <= DATATYPE_INTEGER64);
}

bool IsRealCode(uint32_t code) { return code == DATATYPE_REAL32 || code == DATATYPE_REAL64; }
bool IsTimeCode(uint32_t code) { return code == DATATYPE_TIME_OF_DAY || code == DATATYPE_TIME_DIFFERENCE; }

bool IsBlank(char16_t c) { return DYX_IsTypedBlank(c); }
int DigitValue(char16_t c) { return DYX_DigitValue(c); }
bool HasPrefix(const char16_t* text, char16_t lower) { return DYX_HasNumberPrefix(text, lower); }

// Bits from the bit size upward: UNSIGNED8 -> 0xFFFFFFFFFFFFFF00; 0 for 64 bits.
uint64_t BitsAbove(uint32_t bitSize) { return bitSize >= 64 ? 0 : ~uint64_t(0) << bitSize; }

uint64_t SignExtend(uint64_t value, uint32_t bitLength) {
  if (bitLength == 0 || bitLength >= 64) return value;
  uint64_t sign = uint64_t(1) << (bitLength - 1);
  value &= ~BitsAbove(bitLength);
  return (value ^ sign) - sign;
}

// The number at the start of a text as the C library's automatic-base conversion reads it:
// blanks, an optional sign, "0x" hexadecimal, a leading "0" octal, else decimal; it stops at
// the first character that is no digit of the base, and no digits give 0. Returns the
// magnitude; *overflow is set when it does not fit 64 bits.
uint64_t ReadAutoBase(const char16_t* p, bool* negative, bool* overflow) {
  *negative = false;
  *overflow = false;
  while (IsBlank(*p)) ++p;
  if (*p == u'-' || *p == u'+') *negative = *p++ == u'-';
  uint32_t base = 10;
  if (HasPrefix(p, u'x') && DigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (*p == u'0') {
    base = 8;
  }
  uint64_t value = 0;
  for (; DigitValue(*p) < int(base); ++p) {
    uint64_t digit = uint64_t(DigitValue(*p));
    if (value > (~uint64_t(0) - digit) / base) *overflow = true;
    value = value * base + digit;
  }
  return value;
}

// Hexadecimal digits from p up to the first other character, modulo 2^64.
uint64_t ReadHexDigits(const char16_t* p) {
  uint64_t value = 0;
  for (; DigitValue(*p) < 16; ++p) value = (value << 4) | uint64_t(DigitValue(*p));
  return value;
}

// The "%d" of a scanf pattern: blanks, a sign, decimal digits. False when there are none.
bool ScanDecimal(const char16_t** cursor, int32_t* out) {
  const char16_t* p = *cursor;
  while (IsBlank(*p)) ++p;
  bool negative = false;
  if (*p == u'-' || *p == u'+') negative = *p++ == u'-';
  if (*p < u'0' || *p > u'9') return false;
  int64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p)
    if (value < 0x80000000LL) value = value * 10 + (*p - u'0');
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  *out = int32_t(value);
  *cursor = p;
  return true;
}

// Walks the text along the pattern "%d days, %d ms" as scanf does: a blank of the pattern
// takes any run of blanks, other pattern characters must match; scan(&p, k) reads the k-th
// number. False where the text leaves the pattern (what was read before stays read); true
// with the cursor after the pattern.
template <typename Scan>
bool WalkTimePattern(const char16_t** cursor, Scan scan) {
  static const char16_t kPattern[] = u"%d days, %d ms";
  int next = 0;
  const char16_t* p = *cursor;
  for (const char16_t* f = kPattern; *f; ++f) {
    if (*f == u'%') {
      if (!scan(&p, next++)) return false;
      ++f;  // the 'd'
    } else if (*f == u' ') {
      while (IsBlank(*p)) ++p;
    } else if (*p == *f) {
      ++p;
    } else {
      return false;
    }
  }
  *cursor = p;
  return true;
}

// Reads a time's text leniently, as stored files hold it: numbers not reached stay 0.
void ScanTimeText(const char16_t* text, int32_t* days, int32_t* milliseconds) {
  int32_t* targets[2] = {days, milliseconds};
  WalkTimePattern(&text, [&](const char16_t** p, int k) { return ScanDecimal(p, targets[k]); });
}

const char16_t* FormatBinary(char16_t* out, uint32_t dataType, uint64_t value) {
  int byteCount = int(DataTypeByteSize(dataType));
  int n = 0;
  out[n++] = u'0';
  out[n++] = u'b';
  for (int byte = byteCount - 1; byte >= 0; --byte) {
    for (int bit = 7; bit >= 0; --bit) out[n++] = (value >> (byte * 8 + bit)) & 1 ? u'1' : u'0';
    if (byte > 0) out[n++] = u' ';
  }
  out[n] = 0;
  return out;
}

// Without object display data: sub-index 0 counts entries (decimal), sub-index 255 holds a
// structure description (hexadecimal); other values above 255 read better in hexadecimal.
uint32_t ResolveAutomaticFormat(uint32_t subIndex, uint64_t value, uint32_t index) {
  uint32_t format = VALUE_DISPLAY_AUTOMATIC;
  const ObjectDataEntry* entry = gEdsReferenceData ? gEdsReferenceData->LookUpObjectData(index, subIndex, 0) : nullptr;
  if (entry)
    format = entry->myDisplayFormat;
  else if (subIndex == 0)
    format = VALUE_DISPLAY_DECIMAL;
  else if (subIndex == 255)
    format = VALUE_DISPLAY_HEXADECIMAL;
  if (format == VALUE_DISPLAY_AUTOMATIC) format = value > 255 ? VALUE_DISPLAY_HEXADECIMAL : VALUE_DISPLAY_DECIMAL;
  return format;
}

// The shortest text that reads back as the same float or double: the REAL32 123456792 is
// "123456790" and 0.1f is "0.1", where "%g" would write "1.23457e+08" and lose the digits.
// std::to_chars writes no locale's separator, always a point.
template <typename Real>
const char16_t* FormatExactReal(char16_t* out, Real value) {
  char narrow[64];
  std::to_chars_result written = std::to_chars(narrow, narrow + sizeof narrow - 1, value);
  *written.ptr = 0;
  int n = 0;
  for (; narrow[n]; ++n) out[n] = char16_t(narrow[n]);
  out[n] = 0;
  return out;
}

const char16_t* FormatReal(char16_t* out, const uint8_t* bytes, uint32_t bitLength, uint32_t displayFormat,
                           RealTextForm form) {
  bool is32 = bitLength == 32;
  if (displayFormat == VALUE_DISPLAY_HEXADECIMAL) {
    if (is32)
      DYX_FormatWide(out, kValueTextCapacity, u"0x%08X", DYX_ReadLe32(bytes));
    else
      DYX_FormatWide(out, kValueTextCapacity, u"0x%016I64X", DYX_ReadLe64(bytes));
    return out;
  }
  if (form == REAL_TEXT_EXACT) {
    if (is32) return FormatExactReal(out, std::bit_cast<float>(DYX_ReadLe32(bytes)));
    return FormatExactReal(out, std::bit_cast<double>(DYX_ReadLe64(bytes)));
  }
  double value = is32 ? double(std::bit_cast<float>(DYX_ReadLe32(bytes))) : std::bit_cast<double>(DYX_ReadLe64(bytes));
  // The formatter writes numbers in the C locale, so the decimal separator is a point.
  DYX_FormatWide(out, kValueTextCapacity, u"%g", value);
  return out;
}

const char16_t* FormatVisibleString(char16_t* out, const uint8_t* bytes, uint32_t bitLength) {
  if (bitLength >= 2048 || bitLength % 8 != 0) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return nullptr;
  }
  uint32_t count = bitLength / 8;
  for (uint32_t i = 0; i < count; ++i) out[i] = char16_t(bytes[i]);
  out[count] = 0;
  return out;
}

const char16_t* FormatUnicodeString(char16_t* out, const uint8_t* bytes, uint32_t bitLength) {
  if (bitLength >= 4096 || bitLength % 16 != 0) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return nullptr;
  }
  uint32_t count = bitLength / 16;
  for (uint32_t i = 0; i < count; ++i) out[i] = char16_t(DYX_ReadLe16(bytes + 2 * i));
  out[count] = 0;
  return out;
}

const char16_t* FormatTime(char16_t* out, const uint8_t* bytes, uint32_t bitLength, uint32_t displayFormat) {
  if (bitLength != 48) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return nullptr;
  }
  if (displayFormat == VALUE_DISPLAY_HEXADECIMAL) {
    uint64_t value = uint64_t(DYX_ReadLe32(bytes)) | (uint64_t(DYX_ReadLe16(bytes + 4)) << 32);
    DYX_FormatWide(out, kValueTextCapacity, u"0x%012I64X", value);
    return out;
  }
  TimeValue time = ReadTimeValue(bytes);
  DYX_FormatWide(out, kValueTextCapacity, u"%d days, %d ms", int(time.myDays), int(time.myMilliseconds));
  return out;
}

const char16_t* FormatBitString(char16_t* out, const uint8_t* bytes, uint32_t bitLength) {
  uint32_t count = bitLength < kValueTextCapacity - 1 ? bitLength : kValueTextCapacity - 1;
  for (uint32_t i = 0; i < count; ++i) out[i] = (bytes[i / 8] >> (i % 8)) & 1 ? u'1' : u'0';
  out[count] = 0;
  return out;
}

const char16_t* FormatHexBytes(char16_t* out, const uint8_t* bytes, uint32_t bitLength) {
  uint32_t count = bitLength / 8 + (bitLength % 8 ? 1 : 0);
  if (!DYX_BytesToHexText(out, bytes, int(count > 0x7FFFFFFF ? 0x7FFFFFFF : count))) return nullptr;
  return out;
}

// ---- Parsing ----

bool ParseInteger(uint32_t dataType, const char16_t* text, uint8_t* bytes, uint32_t* bitLength) {
  uint32_t bitSize = DataTypeBitSize(dataType);
  *bitLength = bitSize;
  uint64_t value = 0;
  bool fits = true;
  if (HasPrefix(text, u'b')) {
    // Binary: every 0 and 1 shifts in, anything else (a blank between bytes) is skipped.
    for (const char16_t* p = text + 2; *p; ++p) {
      if (*p != u'0' && *p != u'1') continue;
      if (value >> 63) fits = false;  // a bit shifted out of 64: "0b1" + 64 zeros is no 0
      value = (value << 1) | uint64_t(*p - u'0');
    }
    if (value & BitsAbove(bitSize)) fits = false;
  } else {
    bool negative = false, overflow = false;
    uint64_t magnitude = ReadAutoBase(text, &negative, &overflow);
    // A number beyond 64 bits is refused rather than saturated: 99999999999999999999 would
    // otherwise be written as the largest value of the type.
    if (overflow) fits = false;
    if (IsSignedCode(dataType)) {
      // Non-negative numbers up to 2^bits - 1 are bit patterns (INTEGER8: 200 is 0xC8);
      // negative ones must lie in the type's range, -129 would wrap to +127 for INTEGER8.
      if (negative) {
        uint64_t lowest = bitSize >= 64 ? uint64_t(1) << 63 : uint64_t(1) << (bitSize - 1);
        if (magnitude > lowest) fits = false;
        value = uint64_t(0) - magnitude;
      } else {
        value = magnitude;
        if (value & BitsAbove(bitSize)) fits = false;
      }
    } else {
      // The C library's unsigned rule: a minus sign negates modulo 2^64 (-1 is all ones).
      value = negative ? uint64_t(0) - magnitude : magnitude;
      if (value & BitsAbove(bitSize)) fits = false;
    }
  }
  if (!fits) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  WriteValueBits(bytes, bitSize, value);
  return true;
}

// A real's text as 8-bit characters for the C library's reader, up to the first character
// outside ASCII (which can be no part of a number) or the end of the buffer; with exponentD the
// exponent letters d and D, which the value edit offers, become e ("1d3" is 1000). Returns how
// many characters were taken.
int NarrowRealText(const char16_t* text, char (&narrow)[kRealTextCapacity], bool exponentD) {
  int n = 0;
  for (; n < kRealTextCapacity - 1 && text[n] && text[n] < 0x80; ++n) {
    char16_t c = text[n];
    narrow[n] = exponentD && (c == u'd' || c == u'D') ? 'e' : char(c);
  }
  narrow[n] = 0;
  return n;
}

bool ParseReal(uint32_t dataType, const char16_t* text, uint8_t* bytes, uint32_t* bitLength) {
  *bitLength = dataType == DATATYPE_REAL32 ? 32 : 64;
  if (HasPrefix(text, u'x')) {
    WriteValueBits(bytes, *bitLength, ReadHexDigits(text + 2));
    return true;
  }
  char narrow[kRealTextCapacity];
  NarrowRealText(text, narrow, false);
  double value = ReadRealNumber(narrow);
  if (*bitLength == 32)
    DYX_WriteLe32(bytes, std::bit_cast<uint32_t>(float(value)));
  else
    DYX_WriteLe64(bytes, std::bit_cast<uint64_t>(value));
  return true;
}

bool ParseVisibleString(const char16_t* text, uint8_t* bytes, uint32_t* bitLength) {
  if (*bitLength < 8) return true;
  uint32_t capacity = *bitLength / 8;
  uint32_t stored = 0;
  bool skipped = false;
  const char16_t* p = text;
  for (; stored < capacity && *p; ++p) {
    if (*p > 0xFF) {
      skipped = true;
      continue;
    }
    bytes[stored++] = uint8_t(*p);
  }
  *bitLength = stored * 8;
  if (skipped) {
    DYX_ReportError(RIV_LOC_ERR_INCORRECT_STRING);
    return false;
  }
  return true;
}

bool ParseHexBytes(const char16_t* text, uint8_t* bytes, uint32_t* bitLength) {
  uint32_t capacity = *bitLength / 8;
  int count = int(capacity > 0x7FFFFFFF ? 0x7FFFFFFF : capacity);
  bool ok = DYX_HexTextToBytes(text, bytes, &count);
  *bitLength = uint32_t(count) * 8;
  return ok;
}

bool ParseUnicodeString(const char16_t* text, uint8_t* bytes, uint32_t* bitLength) {
  uint32_t capacity = *bitLength / 16;
  uint32_t length = uint32_t(DYX_WLen(text));
  uint32_t count = length < capacity ? length : capacity;
  for (uint32_t i = 0; i < count; ++i) DYX_WriteLe16(bytes + 2 * i, uint16_t(text[i]));
  *bitLength = count * 16;
  return true;
}

bool ParseTime(const char16_t* text, uint8_t* bytes, uint32_t* bitLength) {
  *bitLength = 48;
  if (HasPrefix(text, u'x')) {
    uint64_t value = ReadHexDigits(text + 2);
    DYX_WriteLe32(bytes, uint32_t(value));
    DYX_WriteLe16(bytes + 4, uint16_t(value >> 32));
    return true;
  }
  int32_t days = 0, milliseconds = 0;
  ScanTimeText(text, &days, &milliseconds);
  TimeValue time;
  time.myDays = uint16_t(days);
  time.myMilliseconds = uint32_t(milliseconds);
  WriteTimeValue(bytes, time);
  return true;
}

// Bit k of a bit string, bit 0 first in the lowest bit of the first byte.
void SetBit(uint8_t* bytes, uint32_t k, bool one) {
  const uint8_t mask = uint8_t(1u << (k % 8));
  if (one)
    bytes[k / 8] |= mask;
  else
    bytes[k / 8] &= uint8_t(~mask);
}

bool ParseBitString(const char16_t* text, uint8_t* bytes, uint32_t* bitLength) {
  uint32_t capacity = *bitLength;
  uint32_t count = 0;
  const char16_t* p = HasPrefix(text, u'b') ? text + 2 : text;
  for (; count < capacity && *p; ++p) {
    if (*p != u'0' && *p != u'1') continue;
    SetBit(bytes, count++, *p == u'1');
  }
  *bitLength = count;
  return true;
}

// ---- Limits ----

// A failed check of a value or a typed text: its code reported; false.
bool ReportLimit(uint32_t code) {
  DYX_ReportError(code);
  return false;
}

// The fault of an integer against the object's size and limits: 0, or a ValueCheckErrorType.
uint32_t IntegerLimitFault(uint32_t objectBitLength, const uint8_t* value, uint32_t dataType, uint32_t valueBitLength,
                           const uint8_t* lowLimit, const uint8_t* highLimit) {
  uint32_t byteCount = (valueBitLength + 7) / 8;
  // Integer values hold at most 8 bytes; a longer claim cannot be read as a number.
  if ((objectBitLength + 7) / 8 != byteCount || byteCount > 8) return VALUE_ERR_INVALID_DATA_LENGTH;
  uint64_t number = ReadValueBits(value, valueBitLength);
  uint64_t low = lowLimit ? ReadValueBits(lowLimit, valueBitLength) : 0;
  uint64_t high = highLimit ? ReadValueBits(highLimit, valueBitLength) : 0;
  if (IsSignedCode(dataType)) {
    int64_t signedNumber = int64_t(SignExtend(number, objectBitLength));
    if (lowLimit && signedNumber < int64_t(SignExtend(low, objectBitLength))) return VALUE_ERR_VALUE_TOO_SMALL;
    if (highLimit && signedNumber > int64_t(SignExtend(high, objectBitLength))) return VALUE_ERR_VALUE_TOO_LARGE;
    return 0;
  }
  if (lowLimit && number < low) return VALUE_ERR_VALUE_TOO_SMALL;
  if (highLimit && number > high) return VALUE_ERR_VALUE_TOO_LARGE;
  return 0;
}

template <typename Real, typename Bits>
uint32_t RealRangeFault(Real number, const uint8_t* lowLimit, const uint8_t* highLimit, Bits (*read)(const uint8_t*)) {
  // A NaN on either side fails neither comparison.
  if (lowLimit && number < std::bit_cast<Real>(read(lowLimit))) return VALUE_ERR_VALUE_TOO_SMALL;
  if (highLimit && number > std::bit_cast<Real>(read(highLimit))) return VALUE_ERR_VALUE_TOO_LARGE;
  return 0;
}

uint32_t RealLimitFault(uint32_t objectBitLength, const uint8_t* value, uint32_t dataType, uint32_t valueBitLength,
                        const uint8_t* lowLimit, const uint8_t* highLimit) {
  if (objectBitLength != valueBitLength) return VALUE_ERR_INVALID_DATA_LENGTH;
  if (dataType == DATATYPE_REAL32) {
    if (valueBitLength != 32) return VALUE_ERR_INVALID_DATA_LENGTH;
    return RealRangeFault<float, uint32_t>(std::bit_cast<float>(DYX_ReadLe32(value)), lowLimit, highLimit,
                                           DYX_ReadLe32);
  }
  if (valueBitLength != 64) return VALUE_ERR_INVALID_DATA_LENGTH;
  return RealRangeFault<double, uint64_t>(std::bit_cast<double>(DYX_ReadLe64(value)), lowLimit, highLimit,
                                          DYX_ReadLe64);
}

// ---- The strict reading of typed text ----

// A refusal of a typed text: the fault for the views, the code as the last error.
bool RefuseTyped(TypedValueFault* fault, TypedValueFault why, uint32_t code) {
  if (fault) *fault = why;
  return ReportLimit(code);
}

// Where a typed text's value begins: after its blanks and an optional sign.
const char16_t* AfterBlanksAndSign(const char16_t* text, bool* negative) {
  const char16_t* p = text;
  while (IsBlank(*p)) ++p;
  *negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  return p;
}

// A typed integer: a number in the type's range (INTEGER8 200 is too large, not the pattern
// 0xC8; a minus makes a number in any base, so UNSIGNED64 "-0x1" is -1, too small), or a bit
// pattern ("0x", "0b") no wider than the type; "014" is neither.
bool ReadTypedInteger(uint32_t dataType, const char16_t* text, uint8_t* bytes, uint32_t* bitLength,
                      TypedValueFault* fault) {
  DYX_TypedNumber number;
  bool read = DYX_ReadTypedNumber(text, &number);
  if (!read && !number.myLeadingZero) return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
  const DataTypeInfo* type = DataTypeInfo::Find(dataType);
  uint32_t bitSize = type->myBitSize;
  // The type's range as magnitudes: INTEGER8 -128..127, UNSIGNED8 0..255.
  uint64_t lowest = IsSignedCode(dataType) ? uint64_t(0) - type->myMinimum : 0;
  if (!read) {
    // "014" is refused for its leading 0, with how to write it; one whose decimal reading lies
    // outside the type is refused as that number, so that the hexadecimal spelling offered is
    // never another number of the type (INTEGER8 "0200": 0xC8 would be -56).
    if (number.myNegative && number.myMagnitude > lowest)
      return RefuseTyped(fault, TYPED_VALUE_TOO_SMALL, VALUE_ERR_VALUE_TOO_SMALL);
    if (!number.myNegative && number.myMagnitude > type->myMaximum)
      return RefuseTyped(fault, TYPED_VALUE_TOO_LARGE, VALUE_ERR_VALUE_TOO_LARGE);
    return RefuseTyped(fault, TYPED_VALUE_LEADING_ZERO, RIV_LOC_ERR_ILLEGAL);
  }
  uint64_t value = number.myMagnitude;
  if (number.myNegative) {
    if (number.myOverflow || number.myMagnitude > lowest)
      return RefuseTyped(fault, TYPED_VALUE_TOO_SMALL, VALUE_ERR_VALUE_TOO_SMALL);
    value = uint64_t(0) - number.myMagnitude;
  } else if (number.myPattern) {
    if (number.myOverflow || (value & BitsAbove(bitSize)))
      return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
  } else if (number.myOverflow || value > type->myMaximum) {
    return RefuseTyped(fault, TYPED_VALUE_TOO_LARGE, VALUE_ERR_VALUE_TOO_LARGE);
  }
  *bitLength = bitSize;
  WriteValueBits(bytes, bitSize, value);
  return true;
}

// A digit other than 0 before the exponent: the number written is not 0 ("0.0e5" is).
bool HasNonZeroDigit(const char* text) {
  for (const char* p = text; *p && *p != 'e' && *p != 'E'; ++p)
    if (*p >= '1' && *p <= '9') return true;
  return false;
}

// A typed real: its bit pattern after "0x" (blanks and a "+" may stand before it; a pattern
// has no minus), no wider than the type; or a decimal number read once to the nearest value
// of the type (a REAL32 text never passes through a double). NaN is no value, infinity (or a
// number beyond the largest finite one) lies outside the range, and a number other than 0
// that the type can only hold as 0 (REAL32 1e-50) would become another number.
bool ReadTypedReal(uint32_t dataType, const char16_t* text, uint8_t* bytes, uint32_t* bitLength,
                   TypedValueFault* fault) {
  bool is32 = dataType == DATATYPE_REAL32;
  uint32_t bits = is32 ? 32 : 64;
  bool negative = false;
  const char16_t* start = AfterBlanksAndSign(text, &negative);
  bool isNaN = false;
  int infinity = 0;  // -1 or +1
  if (HasPrefix(start, u'x')) {
    DYX_TypedNumber number;
    if (negative || !DYX_ReadTypedNumber(text, &number) || number.myOverflow ||
        (number.myMagnitude & BitsAbove(bits)))
      return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
    WriteValueBits(bytes, bits, number.myMagnitude);
    double value = is32 ? double(std::bit_cast<float>(uint32_t(number.myMagnitude)))
                        : std::bit_cast<double>(number.myMagnitude);
    isNaN = std::isnan(value);
    if (std::isinf(value)) infinity = value < 0 ? -1 : 1;
  } else {
    char narrow[kRealTextCapacity];
    int n = NarrowRealText(text, narrow, true);
    // A character outside ASCII, or a text longer than any number.
    if (text[n]) return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
    char* end = nullptr;
    locale_t locale = ValueTextNumberLocale();
    double value = 0;
    if (is32) {
      float single = locale ? strtof_l(narrow, &end, locale) : std::strtof(narrow, &end);
      DYX_WriteLe32(bytes, std::bit_cast<uint32_t>(single));
      value = single;
    } else {
      value = locale ? strtod_l(narrow, &end, locale) : std::strtod(narrow, &end);
      DYX_WriteLe64(bytes, std::bit_cast<uint64_t>(value));
    }
    if (end == narrow) return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
    for (; *end; ++end)
      if (!IsBlank(char16_t(*end))) return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
    if (value == 0 && HasNonZeroDigit(narrow))
      return RefuseTyped(fault, TYPED_VALUE_BECOMES_ZERO, RIV_LOC_ERR_ILLEGAL);
    isNaN = std::isnan(value);
    if (std::isinf(value)) infinity = value < 0 ? -1 : 1;
  }
  if (isNaN) return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
  if (infinity < 0) return RefuseTyped(fault, TYPED_VALUE_TOO_SMALL, VALUE_ERR_VALUE_TOO_SMALL);
  if (infinity > 0) return RefuseTyped(fault, TYPED_VALUE_TOO_LARGE, VALUE_ERR_VALUE_TOO_LARGE);
  *bitLength = bits;
  return true;
}

// Decimal digits after an optional sign, saturated far beyond any time field.
bool ScanTypedDecimal(const char16_t** cursor, int64_t* out) {
  const char16_t* p = *cursor;
  bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  if (*p < u'0' || *p > u'9') return false;
  int64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; ++p)
    if (value < (int64_t(1) << 40)) value = value * 10 + (*p - u'0');
  *out = negative ? -value : value;
  *cursor = p;
  return true;
}

// A typed time: "0x" and a pattern of at most 48 bits (milliseconds in the low 32, days
// above), or wholly "<days> days, <ms> ms" (a blank of that form stands for any run of
// blanks, none included). The day count must lie in 0..65535; the milliseconds in the 28 bits
// of their field and, for a time of day, within one day.
bool ReadTypedTime(uint32_t dataType, const char16_t* text, uint8_t* bytes, uint32_t* bitLength,
                   TypedValueFault* fault) {
  int64_t days = 0, milliseconds = 0;
  bool negative = false;
  const char16_t* start = AfterBlanksAndSign(text, &negative);
  if (HasPrefix(start, u'x')) {
    DYX_TypedNumber number;
    if (negative || !DYX_ReadTypedNumber(text, &number))
      return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
    if (number.myOverflow || (number.myMagnitude >> 48))
      return RefuseTyped(fault, TYPED_VALUE_TIME_PATTERN, RIV_LOC_ERR_ILLEGAL);
    days = int64_t(number.myMagnitude >> 32);
    milliseconds = int64_t(number.myMagnitude & 0xFFFFFFFFu);
  } else {
    int64_t* targets[2] = {&days, &milliseconds};
    const char16_t* p = text;
    while (IsBlank(*p)) ++p;
    if (!WalkTimePattern(&p, [&](const char16_t** q, int k) { return ScanTypedDecimal(q, targets[k]); }))
      return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
    while (IsBlank(*p)) ++p;
    if (*p) return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
  }
  if (days < 0) return RefuseTyped(fault, TYPED_VALUE_DAYS, VALUE_ERR_VALUE_TOO_SMALL);
  if (days > 0xFFFF) return RefuseTyped(fault, TYPED_VALUE_DAYS, VALUE_ERR_VALUE_TOO_LARGE);
  if (milliseconds < 0) return RefuseTyped(fault, TYPED_VALUE_MILLISECONDS, VALUE_ERR_VALUE_TOO_SMALL);
  if (milliseconds > int64_t(TypedTimeMillisecondsLimit(dataType)))
    return RefuseTyped(fault, TYPED_VALUE_MILLISECONDS, VALUE_ERR_VALUE_TOO_LARGE);
  TimeValue time;
  time.myDays = uint16_t(days);
  time.myMilliseconds = uint32_t(milliseconds);
  WriteTimeValue(bytes, time);
  *bitLength = 48;
  return true;
}

// A typed bit string: blanks, an optional "0b", the digits 0 and 1 (bit 0 first), blanks;
// every other character is refused, never skipped, and so are more bits than there is room for.
bool ReadTypedBitString(const char16_t* text, uint8_t* bytes, uint32_t* bitLength, TypedValueFault* fault) {
  const char16_t* p = text;
  while (IsBlank(*p)) ++p;
  if (HasPrefix(p, u'b')) p += 2;
  uint32_t count = 0;
  for (; *p == u'0' || *p == u'1'; ++p) {
    if (count >= *bitLength) return RefuseTyped(fault, TYPED_VALUE_INVALID, VALUE_ERR_INVALID_DATA_LENGTH);
    SetBit(bytes, count++, *p == u'1');
  }
  while (IsBlank(*p)) ++p;
  if (*p) return RefuseTyped(fault, TYPED_VALUE_NOT_BINARY, RIV_LOC_ERR_ILLEGAL);
  *bitLength = count;
  return true;
}

}  // namespace

const char16_t* FormatIntegerText(uint32_t subIndex, uint32_t displayFormat, uint32_t dataType, uint64_t value,
                                  uint32_t index, char16_t* out) {
  if (!out) out = theIntegerText;
  if (displayFormat == VALUE_DISPLAY_AUTOMATIC) displayFormat = ResolveAutomaticFormat(subIndex, value, index);
  switch (displayFormat) {
    case VALUE_DISPLAY_DECIMAL:
      DYX_FormatWide(out, kValueTextCapacity, u"%I64u", value);
      return out;
    case VALUE_DISPLAY_HEXADECIMAL:
      DYX_FormatWide(out, kValueTextCapacity, u"0x%I64X", value);
      return out;
    case VALUE_DISPLAY_BINARY:
      return FormatBinary(out, dataType, value);
    default:
      // An unknown format has no text; the previous call's text would show a wrong value.
      out[0] = 0;
      return out;
  }
}

const char16_t* FormatValueText(const uint8_t* bytes, uint32_t dataType, uint32_t displayFormat, uint32_t bitLength,
                                uint32_t index, uint32_t subIndex, char16_t* out, RealTextForm reals) {
  if (!out) out = theValueText;
  uint32_t bitSize = DataTypeBitSize(dataType);
  if (dataType <= DATATYPE_LAST && bitSize != 0 && bitSize != bitLength) {
    // No value yet (length 0) shows as an empty text; a value of the wrong size has none.
    out[0] = 0;
    if (bitLength == 0) return out;
    DYX_RecordError(RIV_LOC_ERR_ILLEGAL);
    return nullptr;
  }
  if (!bytes && bitLength > 0) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return nullptr;
  }
  if (IsUnsignedCode(dataType))
    return FormatIntegerText(subIndex, displayFormat, dataType, ReadValueBits(bytes, bitLength), index, out);
  if (IsSignedCode(dataType)) {
    uint64_t raw = ReadValueBits(bytes, bitLength);
    if (displayFormat == VALUE_DISPLAY_DECIMAL || displayFormat == VALUE_DISPLAY_AUTOMATIC) {
      DYX_FormatWide(out, kValueTextCapacity, u"%I64d", int64_t(SignExtend(raw, bitLength)));
      return out;
    }
    return FormatIntegerText(subIndex, displayFormat, dataType, raw, index, out);
  }
  if (IsRealCode(dataType)) return FormatReal(out, bytes, bitLength, displayFormat, reals);
  if (IsTimeCode(dataType)) return FormatTime(out, bytes, bitLength, displayFormat);
  switch (dataType) {
    case DATATYPE_VISIBLE_STRING:
      return FormatVisibleString(out, bytes, bitLength);
    case DATATYPE_UNICODE_STRING:
      return FormatUnicodeString(out, bytes, bitLength);
    case DATATYPE_BIT_STRING:
      return FormatBitString(out, bytes, bitLength);
    default:
      // OCTET_STRING, DOMAIN, the reserved codes and extended codes: hexadecimal bytes.
      return FormatHexBytes(out, bytes, bitLength);
  }
}

bool ParseValueText(uint32_t dataType, const char16_t* text, uint8_t* bytes, uint32_t* bitLength) {
  if (!text || !bytes || !bitLength) {
    DYX_ReportError(RIV_LOC_ERR_ILLEGAL);
    return false;
  }
  if (IsUnsignedCode(dataType) || IsSignedCode(dataType)) return ParseInteger(dataType, text, bytes, bitLength);
  if (IsRealCode(dataType)) return ParseReal(dataType, text, bytes, bitLength);
  if (IsTimeCode(dataType)) return ParseTime(text, bytes, bitLength);
  switch (dataType) {
    case DATATYPE_VISIBLE_STRING:
      return ParseVisibleString(text, bytes, bitLength);
    case DATATYPE_UNICODE_STRING:
      return ParseUnicodeString(text, bytes, bitLength);
    case DATATYPE_BIT_STRING:
      return ParseBitString(text, bytes, bitLength);
    default:
      return ParseHexBytes(text, bytes, bitLength);
  }
}

bool IsBlankText(const char16_t* text) {
  if (!text) return true;
  while (IsBlank(*text)) ++text;
  return *text == 0;
}

bool IsEmptyEnteredValue(uint32_t dataType, const char16_t* text) {
  return DataTypeBitSize(dataType) != 0 && IsBlankText(text);
}

bool ParseEnteredValueText(uint32_t dataType, const char16_t* text, uint8_t* bytes, uint32_t* bitLength,
                           TypedValueFault* fault) {
  if (fault) *fault = TYPED_VALUE_OK;
  if (!text || !bytes || !bitLength) return RefuseTyped(fault, TYPED_VALUE_INVALID, RIV_LOC_ERR_ILLEGAL);
  if (IsEmptyEnteredValue(dataType, text))
    return RefuseTyped(fault, TYPED_VALUE_EMPTY, VALUE_ERR_INVALID_DATA_LENGTH);
  if (IsUnsignedCode(dataType) || IsSignedCode(dataType))
    return ReadTypedInteger(dataType, text, bytes, bitLength, fault);
  if (IsRealCode(dataType)) return ReadTypedReal(dataType, text, bytes, bitLength, fault);
  if (IsTimeCode(dataType)) return ReadTypedTime(dataType, text, bytes, bitLength, fault);
  // Bit strings, strings, OCTET_STRING and DOMAIN: their own reading refuses what they cannot
  // hold; one that gives no byte ("" of a string, blanks of a bit string) holds no value.
  bool read = dataType == DATATYPE_BIT_STRING ? ReadTypedBitString(text, bytes, bitLength, fault)
                                              : ParseValueText(dataType, text, bytes, bitLength);
  if (!read) {
    if (fault && *fault == TYPED_VALUE_OK) *fault = TYPED_VALUE_INVALID;
    return false;
  }
  return *bitLength != 0 || RefuseTyped(fault, TYPED_VALUE_EMPTY, VALUE_ERR_INVALID_DATA_LENGTH);
}

bool EnteredRealBecomesZero(uint32_t dataType, const char16_t* text) {
  if (!IsRealCode(dataType)) return false;
  uint8_t bytes[8];
  uint32_t bits = 64;
  TypedValueFault fault = TYPED_VALUE_OK;
  DYX_QuietScope quiet;
  return !ParseEnteredValueText(dataType, text, bytes, &bits, &fault) && fault == TYPED_VALUE_BECOMES_ZERO;
}

uint32_t TypedTimeMillisecondsLimit(uint32_t dataType) {
  // A time of day lies within one day; a time difference fills its 28-bit field.
  return dataType == DATATYPE_TIME_OF_DAY ? 86399999u : 0x0FFFFFFFu;
}

uint32_t ValueLimitFault(uint32_t objectBitLength, const uint8_t* value, uint32_t dataType, uint32_t valueBitLength,
                         const uint8_t* lowLimit, const uint8_t* highLimit) {
  if (objectBitLength == kTypeBitLength) objectBitLength = DataTypeBitSize(dataType);
  if (dataType < DATATYPE_BOOLEAN || dataType > DATATYPE_LAST) return 0;
  if (IsUnsignedCode(dataType) || IsSignedCode(dataType))
    return IntegerLimitFault(objectBitLength, value, dataType, valueBitLength, lowLimit, highLimit);
  if (IsRealCode(dataType)) return RealLimitFault(objectBitLength, value, dataType, valueBitLength, lowLimit, highLimit);
  uint32_t byteCount = (valueBitLength + 7) / 8;
  switch (dataType) {
    case DATATYPE_VISIBLE_STRING:
    case DATATYPE_OCTET_STRING:
      return byteCount > 256 ? uint32_t(VALUE_ERR_INVALID_DATA_LENGTH) : 0;
    case DATATYPE_UNICODE_STRING:
      return byteCount % 2 != 0 || byteCount > 512 ? uint32_t(VALUE_ERR_INVALID_DATA_LENGTH) : 0;
    default:
      return 0;  // times, bit strings, DOMAIN and code 23 have no size or range rule
  }
}

bool CheckValueLimits(uint32_t objectBitLength, const uint8_t* value, uint32_t dataType, uint32_t valueBitLength,
                      const uint8_t* lowLimit, const uint8_t* highLimit) {
  uint32_t fault = ValueLimitFault(objectBitLength, value, dataType, valueBitLength, lowLimit, highLimit);
  return fault == 0 || ReportLimit(fault);
}

bool IsValueOutsideLimits(uint32_t objectBitLength, const uint8_t* value, uint32_t dataType, uint32_t valueBitLength,
                          const uint8_t* lowLimit, const uint8_t* highLimit) {
  uint32_t fault = ValueLimitFault(objectBitLength, value, dataType, valueBitLength, lowLimit, highLimit);
  return fault == VALUE_ERR_VALUE_TOO_SMALL || fault == VALUE_ERR_VALUE_TOO_LARGE;
}

bool CheckObjectValue(uint32_t objectBitLength, uint32_t dataType, uint32_t accessType, const uint8_t* lowLimit,
                      const uint8_t* highLimit, uint32_t valueBitLength, const uint8_t* value) {
  if (!CheckValueLimits(objectBitLength, value, dataType, valueBitLength, lowLimit, highLimit)) return false;
  if (!IsWritableAccess(accessType)) return ReportLimit(VALUE_ERR_NO_WRITE_ACCESS);
  return true;
}

locale_t ValueTextNumberLocale() {
  // The "C" numeric locale reads and writes a decimal point in every user locale.
  static const locale_t theLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
  return theLocale;
}

double ReadRealNumber(const char* text, const char** end) {
  char* stop = nullptr;
  locale_t locale = ValueTextNumberLocale();
  double value = locale ? strtod_l(text, &stop, locale) : std::strtod(text, &stop);
  if (end) *end = stop;
  return value;
}
