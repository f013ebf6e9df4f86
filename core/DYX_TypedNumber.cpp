// DYX_TypedNumber: the strict reading of a typed whole number.
#include "core/DYX_TypedNumber.h"

#include <iterator>

#include "core/DYX_Format.h"

bool DYX_ReadTypedNumber(const char16_t* text, DYX_TypedNumber* number) {
  *number = DYX_TypedNumber{};
  if (!text) return false;
  const char16_t* p = text;
  while (DYX_IsTypedBlank(*p)) ++p;
  if (*p == u'-' || *p == u'+') number->myNegative = *p++ == u'-';
  int base = 10;
  bool binary = false;
  if (DYX_HasNumberPrefix(p, u'x')) {
    base = 16;
    p += 2;
  } else if (DYX_HasNumberPrefix(p, u'b')) {
    base = 2;
    binary = true;
    p += 2;
  }
  number->myPattern = base != 10;
  // "014" is no octal 12 and no decimal 14: the text is refused and says how to write it.
  bool leadingZero = base == 10 && p[0] == u'0' && DYX_DigitValue(p[1]) < 10;
  bool digits = false;
  uint64_t value = 0;
  for (;; ++p) {
    int digit = DYX_DigitValue(*p);
    if (digit < base) {
      if (value > (~uint64_t(0) - uint64_t(digit)) / uint64_t(base)) number->myOverflow = true;
      value = value * uint64_t(base) + uint64_t(digit);
      digits = true;
      continue;
    }
    // A blank between binary groups ("0b00010010 00110100"); the blanks at the end below.
    if (binary && digits && DYX_IsTypedBlank(*p) && DYX_DigitValue(p[1]) < 2) continue;
    break;
  }
  while (DYX_IsTypedBlank(*p)) ++p;
  if (!digits || *p) return false;
  number->myMagnitude = value;
  if (leadingZero && !number->myOverflow) {
    number->myLeadingZero = true;
    return false;
  }
  return true;
}

DYX_NumberSpellings::DYX_NumberSpellings(const char16_t* text) {
  DYX_TypedNumber number;
  DYX_ReadTypedNumber(text, &number);
  const char16_t* sign = number.myNegative ? u"-" : u"";
  int hexDigits = 2;
  for (uint64_t rest = number.myMagnitude >> 8; rest; rest >>= 8) hexDigits += 2;
  DYX_FormatWide(myDecimal, std::size(myDecimal), u"%ls%I64u", sign, number.myMagnitude);
  DYX_FormatWide(myHexadecimal, std::size(myHexadecimal), u"%ls0x%0*I64X", sign, hexDigits, number.myMagnitude);
}
