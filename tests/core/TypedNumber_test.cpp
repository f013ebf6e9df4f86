// The grammar of a typed whole number: every field that takes a number reads it so.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Text.h"
#include "core/DYX_TypedNumber.h"

TEST(TypedNumber, ReadsTheWholeTextAsOneNumberOrNothing) {
  struct Case {
    const char16_t* text;
    bool read;
    uint64_t magnitude;
    bool negative, pattern, overflow;
  };
  const Case kCases[] = {
      {u"500", true, 500, false, false, false},
      {u" 500", true, 500, false, false, false},
      {u"500 ", true, 500, false, false, false},
      {u"\t500\r\n", true, 500, false, false, false},
      {u"+500", true, 500, false, false, false},
      {u"-0", true, 0, true, false, false},
      {u"0", true, 0, false, false, false},
      {u"0b111110100", true, 500, false, true, false},
      {u"0B0000 0101", true, 5, false, true, false},
      {u" -0b1", true, 1, true, true, false},
      {u"0x1F4", true, 500, false, true, false},
      {u"+0X1f4", true, 500, false, true, false},
      {u"0x01F4", true, 500, false, true, false},
      {u"0b0111110100", true, 500, false, true, false},
      {u"18446744073709551615", true, ~uint64_t(0), false, false, false},
      {u"18446744073709551616", true, 0, false, false, true},
      {u"0x10000000000000000", true, 0, false, true, true},
      // A leading 0 before more digits than 64 bits hold: a number too large, whatever it meant.
      {u"018446744073709551616", true, 0, false, false, true},
      {u"", false, 0, false, false, false},
      {u"   ", false, 0, false, false, false},
      {u"-", false, 0, false, false, false},
      {u"+", false, 0, false, false, false},
      {u"0x", false, 0, false, false, false},
      {u"0b", false, 0, false, false, false},
      {u"0b12", false, 0, false, false, false},
      {u"0b1  1", false, 0, false, false, false},
      {u"12abc", false, 0, false, false, false},
      {u"1,5", false, 0, false, false, false},
      {u"1e3", false, 0, false, false, false},
      {u"1 2", false, 0, false, false, false},
      {u"--1", false, 0, false, false, false},
      {u"0x 1", false, 0, false, false, false},
      {u"\u0661", false, 0, false, false, false},  // an Arabic-Indic digit is no digit here
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(DYX_ToUtf8(c.text));
    DYX_TypedNumber number;
    ASSERT_EQ(DYX_ReadTypedNumber(c.text, &number), c.read);
    if (!c.read) continue;
    EXPECT_EQ(number.myOverflow, c.overflow);
    if (!c.overflow) {
      EXPECT_EQ(number.myMagnitude, c.magnitude);
    }
    EXPECT_EQ(number.myNegative, c.negative);
    EXPECT_EQ(number.myPattern, c.pattern);
  }
  DYX_TypedNumber number;
  EXPECT_FALSE(DYX_ReadTypedNumber(nullptr, &number));
}

// A decimal number with a 0 before more digits is no number: neither the octal 12 nor the
// decimal 14 of "014". The refusal says how to write it, from the decimal reading.
TEST(TypedNumber, ALeadingZeroBeforeMoreDigitsIsRefusedAndSpelledBothWays) {
  struct Case {
    const char16_t* text;
    bool leadingZero;
    const char* decimal;      // DYX_NumberSpellings, for a leading zero
    const char* hexadecimal;
  };
  const Case kCases[] = {
      {u"014", true, "14", "0x0E"},
      {u"0764", true, "764", "0x02FC"},
      {u"09", true, "9", "0x09"},
      {u"00", true, "0", "0x00"},
      {u" +0100 ", true, "100", "0x64"},
      {u"-014", true, "-14", "-0x0E"},
      {u"0603", true, "603", "0x025B"},
      {u"018446744073709551615", true, "18446744073709551615", "0xFFFFFFFFFFFFFFFF"},
      // Not a number with a leading zero: taken, or refused for something else.
      {u"0", false, nullptr, nullptr},
      {u"-0", false, nullptr, nullptr},
      {u"0x0E", false, nullptr, nullptr},
      {u"0b01", false, nullptr, nullptr},
      {u"014abc", false, nullptr, nullptr},
      {u"0 14", false, nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(DYX_ToUtf8(c.text));
    DYX_TypedNumber number;
    bool read = DYX_ReadTypedNumber(c.text, &number);
    EXPECT_EQ(number.myLeadingZero, c.leadingZero);
    if (!c.leadingZero) continue;
    EXPECT_FALSE(read);
    DYX_NumberSpellings write(c.text);
    EXPECT_EQ(DYX_ToUtf8(write.myDecimal), c.decimal);
    EXPECT_EQ(DYX_ToUtf8(write.myHexadecimal), c.hexadecimal);
  }
}
