// Value lists: items, ranges, number notations and bounds.
#include "core/DYX_ValueList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(DYX_ValueList, ContainsItemsAndRangesWithTheirBounds) {
  struct Case {
    const char* list;
    int64_t value;
    bool contained;
  };
  const Case kCases[] = {
      {"1,0x10..0x1F,7", 20, true},
      {"1,0x10..0x1F,7", 7, true},
      {"1,0x10..0x1F,7", 8, false},
      {"1,0x10..0x1F,7", 0x10, true},
      {"1,0x10..0x1F,7", 0x1F, true},
      {"1,0x10..0x1F,7", 0x20, false},
      {"010", 8, true},                 // a leading 0 is octal
      {"0X1f", 31, true},
      {"-5..-1", -3, true},
      {"-5..-1", 0, false},
      {"2.5", 3, true},                 // any dot makes a range: 2.5 is 2..5
      {"2...5", 5, true},
      {",,3,", 3, true},                // empty items are skipped
      {",,3,", 0, false},
      {"", 0, false},
      {"0x8000000000000000", INT64_MAX, true},  // saturates like strtoll
      {"-9223372036854775808", INT64_MIN, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.list << " " << c.value);
    EXPECT_EQ(DYX_ValueListContains(c.list, c.value), c.contained);
  }
}

TEST(DYX_ValueList, BoundsTakeTheSmallestAndLargestEnds) {
  struct Case {
    const char* list;
    int64_t minimum;
    int64_t maximum;
  };
  const Case kCases[] = {
      {"1,0x10..0x1F,7", 1, 31},
      {"9,3..4", 3, 9},
      {"-10..-20", -10, -20},  // bounds as written, not reordered
      {"", INT64_MAX, INT64_MIN},
      {",,", INT64_MAX, INT64_MIN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.list);
    int64_t minimum = 0, maximum = 0;
    EXPECT_TRUE(DYX_ValueListBounds(c.list, &minimum, &maximum));
    EXPECT_EQ(minimum, c.minimum);
    EXPECT_EQ(maximum, c.maximum);
  }
  int64_t maximum = 0;
  EXPECT_TRUE(DYX_ValueListBounds("4,5", nullptr, &maximum));
  EXPECT_EQ(maximum, 5);
}

TEST(DYX_ValueList, OnlyTheFirst255CharactersOfANumberCount) {
  // 255 zeros then a 7: the 7 is cut off, the number is 0.
  std::string list = std::string(255, '0') + "7";
  EXPECT_TRUE(DYX_ValueListContains(list.c_str(), 0));
  EXPECT_FALSE(DYX_ValueListContains(list.c_str(), 7));
}

TEST(DYX_ValueList, ParsesTheCNotation) {
  struct Case {
    const char* text;
    int64_t value;
  };
  const Case kCases[] = {
      {"42", 42},        {" +42", 42},   {"-0x10", -16},  {"0777", 511},     {"08", 0},
      {"0x", 0},         {"12abc", 12},  {"", 0},         {"0xffffffffffffffff", INT64_MAX},
      {"-99999999999999999999", INT64_MIN},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DYX_ParseInt64(c.text), c.value);
  }
}

}  // namespace
