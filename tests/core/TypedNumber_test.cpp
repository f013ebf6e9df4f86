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
      {u"0764", true, 500, false, true, false},
      {u"18446744073709551615", true, ~uint64_t(0), false, false, false},
      {u"18446744073709551616", true, 0, false, false, true},
      {u"0x10000000000000000", true, 0, false, true, true},
      {u"", false, 0, false, false, false},
      {u"   ", false, 0, false, false, false},
      {u"-", false, 0, false, false, false},
      {u"+", false, 0, false, false, false},
      {u"0x", false, 0, false, false, false},
      {u"0b", false, 0, false, false, false},
      {u"09", false, 0, false, false, false},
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
