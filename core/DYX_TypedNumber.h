// DYX_TypedNumber: the grammar of a whole number as a user types it, one for every field
// that takes a number (the value edits read it through the value text module, the toolkit's
// number edits directly), so that a text gets the same verdict wherever it is typed.
#pragma once

#include <cstdint>

// A whole number read from a typed text.
struct DYX_TypedNumber {
  uint64_t myMagnitude = 0;  // the digits' value, without the sign
  bool myNegative = false;   // a minus sign stood before it
  bool myPattern = false;    // written as a bit pattern: "0x", "0b" or a leading-0 octal number
  bool myOverflow = false;   // the digits need more than 64 bits (myMagnitude is then of no use)
};

// Reads the whole text as one number: blanks, an optional sign ("+" or "-"), then "0x" and
// hexadecimal digits, "0b" and binary digits (blanks may part their groups, as the binary
// display writes them), a leading 0 and octal digits, or decimal digits; then blanks. Both
// prefixes in either case. False when the text is anything else: empty, "0x" or "-" alone,
// "09" (the octal 0 and a 9), "12abc", "1,5", "1e3", " 0b" with no digit.
bool DYX_ReadTypedNumber(const char16_t* text, DYX_TypedNumber* number);

// The value of a hexadecimal digit in either case, 99 for any other character (so that a test
// against a base refuses it): '7' -> 7, 'b' -> 11, 'g' -> 99.
inline int DYX_DigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return 99;
}

// Whether the text starts with "0" and the prefix letter given in lower case, in either case:
// DYX_HasNumberPrefix(u"0X1F", u'x') holds.
inline bool DYX_HasNumberPrefix(const char16_t* p, char16_t lower) {
  return p[0] == u'0' && (p[1] == lower || p[1] == char16_t(lower - 32));
}

// Whether a character is a blank of a typed text: space, tab, line feed, vertical tab, form
// feed or carriage return.
inline bool DYX_IsTypedBlank(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }
