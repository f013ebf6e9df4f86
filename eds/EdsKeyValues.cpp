// EdsKeyValues: conversion of key texts into typed values, $NODEID formulas, the time and
// date forms, the range messages, object type names and access types.
#include "eds/EdsKeyValues.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/DYX_Format.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "eds/EdsDocument.h"
#include "eds/EdsObjectInfo.h"

namespace {

constexpr const char* kAccessTypeNames[] = {"ro", "wo", "rw", "const", "rwr", "rww"};

struct ObjectTypeText {
  uint32_t myCode;
  const char* myName;
};
constexpr ObjectTypeText kObjectTypeNames[] = {
    {EDS_OBJECT_DOMAIN, "DOMAIN"}, {EDS_OBJECT_DEFTYPE, "DEFTYPE"}, {EDS_OBJECT_DEFSTRUCT, "DEFSTRUCT"},
    {EDS_OBJECT_VAR, "VAR"},       {EDS_OBJECT_ARRAY, "ARRAY"},     {EDS_OBJECT_RECORD, "RECORD"},
};

constexpr char kNodeIdTerm[] = "$NODEID";
constexpr size_t kNodeIdTermLength = sizeof(kNodeIdTerm) - 1;

// Characters a decimal floating-point value may hold ("1.5e3", "-2D-1").
constexpr char kFloatCharacters[] = "0123456789+-dDeE.";

bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a hexadecimal digit, or -1.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The localised text of a key, pooled in the document, with one optional parameter. A
// missing table or key gives the key itself (and the parameter behind it), so that the
// finding still says what it is about.
const char16_t* PooledText(EdsDocument* document, const char* key, const char16_t* parameter) {
  char16_t buffer[EdsTextBlock::kCapacity];
  buffer[0] = 0;
  const char16_t* args[] = {parameter};
  if (DYX_GlobalLocalization && DYX_GlobalLocalization->SearchIndex(key)) {
    // A text whose placeholders do not fit the call comes back raw; it is still the text.
    DYX_GlobalLocalization->FormatText(key, args, parameter ? 1 : 0, buffer, EdsTextBlock::kCapacity);
    return document->AddText(buffer);
  }
  if (parameter) return document->AddFormattedText(u"%hs %ls", key, parameter);
  return document->AddFormattedText(u"%hs", key);
}

// An error at the value quoting the whole value: the verdict on a malformed formula.
bool InvalidValue(EdsKey* key, EdsDocument* document) {
  document->AddMessageNarrow(key->myText, EDS_MSG_INVALID_VALUE, key->myText, EDS_SEVERITY_ERROR);
  return false;
}

// The numeric locale of every floating-point value: the C locale, decimal point.
locale_t NumberLocale() {
  static locale_t locale = newlocale(LC_NUMERIC_MASK, "C", locale_t(0));
  return locale;
}

// A text limit: a maximum of 0 keeps the whole line within 255 characters.
int64_t TextLimit(const EdsKey* key, const EdsDocument* document, int64_t maximum) {
  if (maximum != 0) return maximum;
  if (document->myEdsVersion <= 3) return 255;
  int64_t limit = 254 - int64_t(std::strlen(key->myName));
  return limit < 0 ? 0 : limit;
}

bool CheckText(EdsKey* key, EdsDocument* document, int64_t maximum) {
  if (int64_t(std::strlen(key->myText)) <= TextLimit(key, document, maximum)) return true;
  document->AddMessageNarrow(key->myText, EDS_MSG_STRING_TOO_LONG, key->myText, EDS_SEVERITY_ERROR);
  return false;
}

// Two decimal digits at text, as a number; -1 when they are not two digits.
int TwoDigits(const char* text) {
  if (!IsDigit(text[0]) || !IsDigit(text[1])) return -1;
  return (text[0] - '0') * 10 + (text[1] - '0');
}

// Exactly "hh:mmAM" or "hh:mmPM", hour 00 to 12, minute 00 to 59: "09:05AM".
bool IsValidTime(const char* text) {
  if (std::strlen(text) != 7 || text[2] != ':') return false;
  int hour = TwoDigits(text), minute = TwoDigits(text + 3);
  if (hour < 0 || hour > 12 || minute < 0 || minute > 59) return false;
  return (text[5] == 'A' || text[5] == 'P') && text[6] == 'M';
}

// "mm-dd-yy" in a version-3 EDS, "mm-dd-yyyy" (year up to 9998) in version 4.
bool IsValidDate(const char* text, uint32_t version) {
  size_t yearDigits = version <= 3 ? 2 : 4;
  if (std::strlen(text) != 6 + yearDigits || text[2] != '-' || text[5] != '-') return false;
  int month = TwoDigits(text), day = TwoDigits(text + 3);
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  int year = 0;
  for (size_t i = 0; i < yearDigits; ++i) {
    if (!IsDigit(text[6 + i])) return false;
    year = year * 10 + (text[6 + i] - '0');
  }
  return version <= 3 || year < 9999;
}

bool CheckTime(EdsKey* key, EdsDocument* document) {
  if (IsValidTime(key->myText)) return true;
  document->AddMessage(key->myText, EDS_MSG_INVALID_VALUE, PooledText(document, "LOC_ERROR_EDS_WRONG_TIME_FORMAT", nullptr),
                       EDS_SEVERITY_WARNING);
  return true;
}

bool CheckDate(EdsKey* key, EdsDocument* document) {
  if (IsValidDate(key->myText, document->myEdsVersion)) return true;
  const char* textKey = document->myEdsVersion <= 3 ? "LOC_ERROR_EDS_WRONG_DATE_FORMAT_VER3"
                                                     : "LOC_ERROR_EDS_WRONG_DATE_FORMAT_VER4";
  document->AddMessage(key->myText, EDS_MSG_INVALID_VALUE, PooledText(document, textKey, nullptr), EDS_SEVERITY_WARNING);
  return true;
}

template <class Limit>
bool ReportLimit(EdsKey* key, EdsDocument* document, uint32_t code, const char* textKey, const char16_t* numberFormat,
                 Limit limit, uint32_t severity);

bool CheckFloat(EdsKey* key, EdsDocument* document, uint32_t width) {
  const char* text = key->myText;
  // "0x3F800000": the bit pattern itself, no wider than the type.
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return ParseIntegerExpression(key, document, width, 0,
                                  width < 64 ? int64_t((uint64_t(1) << width) - 1) : int64_t(-1));
  for (const char* p = text; *p; ++p) {
    if (std::strchr(kFloatCharacters, *p)) continue;
    document->AddMessageNarrow(p, EDS_MSG_INVALID_VALUE, p, EDS_SEVERITY_ERROR);
    return false;
  }
  double value = strtod_l(text, nullptr, NumberLocale());
  key->myMultiplier = 0;
  // A number beyond the type's largest would be held as infinity: no number the file wrote.
  double largest = width == 32 ? double(std::numeric_limits<float>::max()) : std::numeric_limits<double>::max();
  if (std::isinf(value) || (width == 32 && std::isinf(float(value)))) {
    return ReportLimit(key, document, value > 0 ? EDS_MSG_VALUE_TOO_LARGE : EDS_MSG_VALUE_TOO_SMALL,
                       value > 0 ? "LOC_ERROR_EDS_MAX_VALUE_IS" : "LOC_ERROR_EDS_MIN_VALUE_IS",
                       width == 32 ? u"%.8g" : u"%.17g",
                       value > 0 ? largest : -largest, EDS_SEVERITY_ERROR);
  }
  if (width == 32) {
    float single = float(value);
    uint32_t bits;
    std::memcpy(&bits, &single, sizeof bits);
    key->myValue = int64_t(bits);
    return true;
  }
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  key->myValue = int64_t(bits);
  return true;
}

// The number term of a node-id formula allows blanks and a comment behind "$NODEID" only:
// "$NODEID-1" is no formula this reader knows, and must not pass as $NODEID.
bool CheckNodeIdTerm(const char* start, const char* end, EdsKey* key, EdsDocument* document) {
  for (const char* p = start + kNodeIdTermLength; p < end; ++p) {
    if (IsBlankOrTab(*p)) continue;
    if (*p == ';') {
      uint32_t code = DYX_EqualsNoCase(key->myName, "Count") ? EDS_MSG_BIT_EXTENDED_SUBINDICES_NOT_SUPPORTED
                                                              : EDS_MSG_COMMENTS_NOT_ALLOWED_AT_END_OF_LINE;
      document->AddMessage(p, code, nullptr, EDS_SEVERITY_WARNING);
      return true;
    }
    return InvalidValue(key, document);
  }
  return true;
}

bool IsNodeIdTerm(const char* start, const char* end) {
  return size_t(end - start) >= kNodeIdTermLength && DYX_CompareNoCaseN(start, kNodeIdTerm, kNodeIdTermLength) == 0;
}

// The value of a signed number term. A number written with "-" is the magnitude as written,
// negated ("-0x80000000" is -2147483648); hexadecimal and octal without a sign are bit
// patterns of the width (0xFF in 8 bits is -1); a pattern wider than the width, or a
// decimal number, is the number as written. False when the number cannot be a 64-bit
// signed value; *below tells on which side it lies.
bool SignedValue(const EdsIntegerTerm& number, uint32_t width, int64_t* value, bool* below) {
  uint64_t magnitude = number.myValue;
  *below = number.myNegative;
  if (number.myOverflow) return false;
  if (number.myNegative) {
    if (magnitude > uint64_t(INT64_MAX) + 1) return false;
    *value = int64_t(uint64_t(0) - magnitude);
    return true;
  }
  bool pattern = number.myBase == 16 || number.myBase == 8;
  if (pattern && (width == 0 || width >= 64)) {
    *value = int64_t(magnitude);
    return true;
  }
  if (pattern && magnitude >> width == 0) {
    if ((magnitude >> (width - 1)) & 1) magnitude |= ~uint64_t(0) << width;
    *value = int64_t(magnitude);
    return true;
  }
  if (magnitude > uint64_t(INT64_MAX)) return false;
  *value = int64_t(magnitude);
  return true;
}

// Step 6 of a conversion: the range test of the number term, by the key's type.
bool CheckRange(EdsKey* key, EdsDocument* document, const EdsIntegerTerm& number, uint32_t width, int64_t minimum,
                int64_t maximum) {
  if (key->myValueType == EDS_VALUE_SIGNED) {
    int64_t value = 0;
    bool below = false;
    if (!SignedValue(number, width, &value, &below))
      return below ? ReportBelowMinimum(key, document, minimum) : ReportAboveSignedMaximum(key, document, maximum);
    key->myValue = value;
    if (value > maximum) return ReportAboveSignedMaximum(key, document, maximum);
    if (value < minimum) return ReportBelowMinimum(key, document, minimum);
    return true;
  }
  uint64_t value = number.myValue;
  key->myValue = int64_t(value);
  bool isUnsigned = key->myValueType == EDS_VALUE_BOOLEAN || key->myValueType == EDS_VALUE_UNSIGNED;
  // A real's bit pattern wider than the real (0x123456789 for a REAL32) is no pattern of it.
  if (!isUnsigned)
    return (!number.myOverflow && value <= uint64_t(maximum)) ||
           ReportLimit(key, document, EDS_MSG_VALUE_TOO_LARGE, "LOC_ERROR_EDS_MAX_VALUE_IS", u"0x%I64X",
                       uint64_t(maximum), EDS_SEVERITY_ERROR);
  // "-0" is 0; any other negative number lies below every unsigned minimum.
  if (number.myNegative && (value != 0 || number.myOverflow)) return ReportBelowMinimum(key, document, minimum);
  if (number.myOverflow) return ReportAboveMaximum(key, document, uint64_t(maximum), EDS_SEVERITY_ERROR);
  if (value < uint64_t(minimum)) return ReportBelowMinimum(key, document, minimum);
  if (value > uint64_t(maximum)) return ReportAboveMaximum(key, document, uint64_t(maximum), EDS_SEVERITY_ERROR);
  return true;
}

// A range finding at the key's value quoting the limit, formatted by numberFormat (one
// 64-bit number): "LOC_ERROR_EDS_MAX_VALUE_IS" with 255 reads "Maximum is 255". False, for
// the caller to return.
template <class Limit>
bool ReportLimit(EdsKey* key, EdsDocument* document, uint32_t code, const char* textKey, const char16_t* numberFormat,
                 Limit limit, uint32_t severity) {
  char16_t number[32];
  DYX_FormatWide(number, 32, numberFormat, limit);
  document->AddMessage(key->myText, code, PooledText(document, textKey, number), severity);
  return false;
}

}  // namespace

const char* ObjectTypeName(uint32_t code) {
  for (const ObjectTypeText& entry : kObjectTypeNames)
    if (entry.myCode == code) return entry.myName;
  return "ILLEGAL TYPE";
}

// The compiled description keeps an object section's access type as its code.
static_assert(uint32_t(EDS_ACCESS_RO) == ACCESS_CODE_RO && uint32_t(EDS_ACCESS_WO) == ACCESS_CODE_WO &&
              uint32_t(EDS_ACCESS_RW) == ACCESS_CODE_RW && uint32_t(EDS_ACCESS_CONST) == ACCESS_CODE_CONST &&
              uint32_t(EDS_ACCESS_RWR) == ACCESS_CODE_RWR && uint32_t(EDS_ACCESS_RWW) == ACCESS_CODE_RWW &&
              uint32_t(EDS_ACCESS_NONE) == ACCESS_CODE_UNDEFINED);

bool IsReadOnlyAccessType(uint32_t access) { return access < EDS_ACCESS_NONE && !IsWritableAccess(access); }

const char* AccessTypeName(uint32_t code) { return code < EDS_ACCESS_NONE ? kAccessTypeNames[code] : nullptr; }

uint32_t ParseAccessType(EdsSection* section) {
  if (const EdsKey* access = section->PeekKey("AccessType"))
    for (uint32_t code = 0; code < EDS_ACCESS_NONE; ++code)
      if (DYX_EqualsNoCase(access->myText, kAccessTypeNames[code])) return code;
  const EdsKey* type = section->FindKey("ObjectType");
  if (type && type->IsNumber() && type->myValue == EDS_OBJECT_DOMAIN) return EDS_ACCESS_RW;
  return EDS_ACCESS_NONE;
}

bool ReportBelowMinimum(EdsKey* key, EdsDocument* document, int64_t minimum) {
  return ReportLimit(key, document, EDS_MSG_VALUE_TOO_SMALL, "LOC_ERROR_EDS_MIN_VALUE_IS", u"%I64d", minimum,
                     EDS_SEVERITY_ERROR);
}

bool ReportAboveMaximum(EdsKey* key, EdsDocument* document, uint64_t maximum, uint32_t severity) {
  return ReportLimit(key, document, EDS_MSG_VALUE_TOO_LARGE, "LOC_ERROR_EDS_MAX_VALUE_IS", u"%I64u", maximum, severity);
}

bool ReportAboveSignedMaximum(EdsKey* key, EdsDocument* document, int64_t maximum) {
  return ReportLimit(key, document, EDS_MSG_VALUE_TOO_LARGE, "LOC_ERROR_EDS_MAX_VALUE_IS", u"%I64d", maximum,
                     EDS_SEVERITY_ERROR);
}

bool ParseInteger(const char* start, const char* end, EdsKey* key, EdsDocument* document, EdsIntegerTerm* term) {
  *term = EdsIntegerTerm();
  const char* p = start;
  auto skipBlanks = [&] {
    while (p < end && IsBlankOrTab(*p)) ++p;
  };
  skipBlanks();
  if (p < end && (*p == '-' || *p == '+')) {
    term->myNegative = *p == '-';
    ++p;
    skipBlanks();
  }
  if (p < end && *p == '0') {
    ++p;
    skipBlanks();
    if (p < end && (*p == 'x' || *p == 'X')) {
      term->myBase = 16;
      ++p;
    } else {
      // "032" is octal 26; the leading "0" is consumed.
      term->myBase = 8;
    }
  }
  bool badDigit = false;
  for (; p < end; ++p) {
    if (IsBlankOrTab(*p)) continue;  // "1 000" is 1000
    if (*p == ';') {
      uint32_t code = DYX_EqualsNoCase(key->myName, "Count") ? EDS_MSG_BIT_EXTENDED_SUBINDICES_NOT_SUPPORTED
                                                              : EDS_MSG_COMMENTS_NOT_ALLOWED_AT_END_OF_LINE;
      document->AddMessage(p, code, nullptr, EDS_SEVERITY_WARNING);
      break;
    }
    int digit = DigitValue(*p);
    if (digit < 0) {
      document->AddMessageNarrow(p, EDS_MSG_INVALID_VALUE, key->myText, EDS_SEVERITY_ERROR);
      return false;
    }
    // A digit outside the base ("089", "12abc") stops the number; the term fails below.
    if (badDigit || uint32_t(digit) >= term->myBase) {
      badDigit = true;
      continue;
    }
    // The digits of a number past 64 bits still count; the number is out of every range.
    if (term->myValue > (UINT64_MAX - uint64_t(digit)) / term->myBase) term->myOverflow = true;
    term->myValue = term->myValue * term->myBase + uint64_t(digit);
  }
  if (!badDigit) return true;
  const char* textKey = term->myBase == 8    ? "LOC_ERROR_EDS_BAD_OCTAL_VALUE"
                        : term->myBase == 10 ? "LOC_ERROR_EDS_BAD_DECIMAL_VALUE"
                                             : "LOC_ERROR_EDS_BAD_HEX_VALUE";
  document->AddMessage(key->myText, EDS_MSG_INVALID_VALUE, PooledText(document, textKey, nullptr), EDS_SEVERITY_ERROR);
  return false;
}

bool ParseIntegerExpression(EdsKey* key, EdsDocument* document, uint32_t width, int64_t minimum, int64_t maximum) {
  const char* text = key->myText;
  while (*text && uint8_t(*text) <= 0x20) ++text;

  // Split at "+" and "*" into at most three terms. Behind a ";" (a comment, which the
  // number reader warns about) they are no operators: "12 ; a+b" is the number 12.
  const char* starts[3];
  const char* ends[3];
  char operators[2] = {0, 0};
  int count = 0;
  const char* termStart = text;
  const char* p = text;
  bool inComment = false;
  for (;; ++p) {
    if (*p == ';') inComment = true;
    if (*p != 0 && (inComment || (*p != '+' && *p != '*'))) continue;
    starts[count] = termStart;
    ends[count] = p;
    ++count;
    if (*p == 0) break;
    // An operator behind the third term would begin a fourth.
    if (count == 3) return InvalidValue(key, document);
    operators[count - 1] = *p;
    termStart = p + 1;
    while (IsBlankOrTab(*termStart)) ++termStart;
  }

  // Every term is non-empty; at most one is $NODEID, and a formula has one.
  int nodeTerm = -1;
  for (int i = 0; i < count; ++i) {
    if (starts[i] == ends[i]) return InvalidValue(key, document);
    if (!IsNodeIdTerm(starts[i], ends[i])) continue;
    if (nodeTerm >= 0) return InvalidValue(key, document);
    nodeTerm = i;
  }
  if (count > 1 && nodeTerm < 0) return InvalidValue(key, document);
  if (nodeTerm >= 0 && !CheckNodeIdTerm(starts[nodeTerm], ends[nodeTerm], key, document)) return false;

  // Which term is the number and which the factor.
  int numberTerm = -1, factorTerm = -1;
  if (count == 1) {
    if (nodeTerm < 0) numberTerm = 0;
  } else if (count == 2) {
    int other = 1 - nodeTerm;
    (operators[0] == '+' ? numberTerm : factorTerm) = other;
  } else {
    if (operators[0] == operators[1]) return InvalidValue(key, document);
    // The "*" joins the terms on either side of it, and one of them must be $NODEID.
    int left = operators[0] == '*' ? 0 : 1;
    if (nodeTerm != left && nodeTerm != left + 1) return InvalidValue(key, document);
    factorTerm = nodeTerm == left ? left + 1 : left;
    numberTerm = left == 0 ? 2 : 0;
  }

  EdsIntegerTerm number;
  if (numberTerm >= 0 && !ParseInteger(starts[numberTerm], ends[numberTerm], key, document, &number)) return false;
  int64_t multiplier = nodeTerm >= 0 ? 1 : 0;
  bool factorFits = true;
  if (factorTerm >= 0) {
    EdsIntegerTerm factor;
    if (!ParseInteger(starts[factorTerm], ends[factorTerm], key, document, &factor)) return false;
    factorFits = !factor.myOverflow && factor.myValue <= uint64_t(kEdsMaxMultiplier) + 1;
    if (factorFits) multiplier = factor.myNegative ? -int64_t(factor.myValue) : int64_t(factor.myValue);
  }
  // Only the number term is tested; the node id is not part of the range.
  if (!CheckRange(key, document, number, width, minimum, maximum)) return false;
  if (nodeTerm >= 0 &&
      (number.myNegative || (key->myValueType != EDS_VALUE_UNSIGNED && key->myValueType != EDS_VALUE_SIGNED)))
    return InvalidValue(key, document);
  // The factor is stored in one signed byte: $NODEID*200 would be a different value.
  if (!factorFits || multiplier < kEdsMinMultiplier || multiplier > kEdsMaxMultiplier)
    return InvalidValue(key, document);
  key->myMultiplier = int32_t(multiplier);
  return true;
}

bool CheckKeyValue(EdsKey* key, EdsDocument* document, uint32_t width, int64_t minimum, int64_t maximum) {
  switch (key->myValueType) {
    case EDS_VALUE_TEXT:
    case EDS_VALUE_REPEATED:
    case EDS_VALUE_STRING:
      return CheckText(key, document, maximum);
    case EDS_VALUE_TIME:
      return CheckTime(key, document);
    case EDS_VALUE_DATE:
      return CheckDate(key, document);
    case EDS_VALUE_BOOLEAN:
    case EDS_VALUE_UNSIGNED:
    case EDS_VALUE_SIGNED:
      return ParseIntegerExpression(key, document, width, minimum, maximum);
    case EDS_VALUE_FLOAT:
      return CheckFloat(key, document, width);
    case EDS_VALUE_EMPTY:
      return true;
    case EDS_VALUE_FAILED:
    default:
      document->AddMessage(key->myText, RIV_LOC_ERR_NOT_IMPLEMENTED, nullptr, EDS_SEVERITY_ERROR);
      return false;
  }
}

bool CheckKeyOrInvalidate(EdsKey* key, EdsDocument* document, uint32_t width, int64_t minimum, int64_t maximum) {
  if (CheckKeyValue(key, document, width, minimum, maximum)) return true;
  key->myValueType = EDS_VALUE_FAILED;
  key->myValue = 0;
  key->myMultiplier = 0;
  return false;
}
