// DYX_TypedNumber: the grammar of a whole number as a user types it, one for every field
// that takes a number (the value edits read it through the value text module, the toolkit's
// number edits directly), so that a text gets the same verdict wherever it is typed.
#pragma once

#include <cstdint>

// A whole number read from a typed text.
struct DYX_TypedNumber {
  uint64_t myMagnitude = 0;  // the digits' value, without the sign
  bool myNegative = false;   // a minus sign stood before it
  bool myPattern = false;    // written as a bit pattern: "0x" or "0b"
  bool myOverflow = false;   // the digits need more than 64 bits (myMagnitude is then of no use)
  // Refused: a decimal number written with a 0 before more digits ("014"), which some read as
  // octal and others as decimal. myMagnitude holds its decimal reading, for the refusal that
  // says how to write it.
  bool myLeadingZero = false;
};

// Reads the whole text as one number: blanks, an optional sign ("+" or "-"), then "0x" and
// hexadecimal digits, "0b" and binary digits (blanks may part their groups, as the binary
// display writes them), or decimal digits; then blanks. Both prefixes in either case. False
// when the text is anything else: empty, "0x" or "-" alone, "12abc", "1,5", "1e3", " 0b"
// with no digit; and false with myLeadingZero for a decimal number whose first digit is a 0
// followed by more digits ("014", "-007", "09": never octal). A leading zero before more
// digits than 64 bits hold makes no such number: it is a number too large (myOverflow).
bool DYX_ReadTypedNumber(const char16_t* text, DYX_TypedNumber* number);

// How to write a number typed with a leading zero instead, for the refusal that says so: its
// decimal reading, and the same number in hexadecimal in whole bytes ("014": "14" and "0x0E";
// "-0100": "-100" and "-0x64"). Made from the text as DYX_ReadTypedNumber reads it.
struct DYX_NumberSpellings {
  explicit DYX_NumberSpellings(const char16_t* text);
  char16_t myDecimal[24];
  char16_t myHexadecimal[24];
};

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
