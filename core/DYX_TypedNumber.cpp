// DYX_TypedNumber: the strict reading of a typed whole number.
#include "core/DYX_TypedNumber.h"

namespace {

int DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 99;
}

bool IsPrefix(const char16_t* p, char16_t lower) {
  return p[0] == u'0' && (p[1] == lower || p[1] == char16_t(lower - 32));
}

}  // namespace

bool DYX_ReadTypedNumber(const char16_t* text, DYX_TypedNumber* number) {
  *number = DYX_TypedNumber{};
  if (!text) return false;
  const char16_t* p = text;
  while (DYX_IsTypedBlank(*p)) ++p;
  if (*p == u'-' || *p == u'+') number->myNegative = *p++ == u'-';
  int base = 10;
  bool binary = false;
  if (IsPrefix(p, u'x')) {
    base = 16;
    p += 2;
  } else if (IsPrefix(p, u'b')) {
    base = 2;
    binary = true;
    p += 2;
  } else if (p[0] == u'0' && DigitValue(p[1]) < 10) {
    base = 8;
    ++p;
  }
  number->myPattern = base != 10;
  bool digits = false;
  uint64_t value = 0;
  for (;; ++p) {
    int digit = DigitValue(*p);
    if (digit < base) {
      if (value > (~uint64_t(0) - uint64_t(digit)) / uint64_t(base)) number->myOverflow = true;
      value = value * uint64_t(base) + uint64_t(digit);
      digits = true;
      continue;
    }
    // A blank between binary groups ("0b00010010 00110100"); the blanks at the end below.
    if (binary && digits && DYX_IsTypedBlank(*p) && DigitValue(p[1]) < 2) continue;
    break;
  }
  while (DYX_IsTypedBlank(*p)) ++p;
  if (!digits || *p) return false;
  number->myMagnitude = value;
  return true;
}
