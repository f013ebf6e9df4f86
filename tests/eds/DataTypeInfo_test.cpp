// The data type table, the type names and the layout of value bytes.
#include "eds/DataTypeInfo.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"

namespace {

// The limits are held unsigned at the top and signed at the bottom, so that both the largest
// 64-bit unsigned value and the negative minimums can be written as plain numbers.
struct TypeRow {
  uint32_t code;
  const char* name;  // null where the code has no name
  ValueKindType kind;
  uint32_t bits;
  uint64_t maximum;
  int64_t minimum;  // signed minimums as numbers; real minimums as bit patterns
};

// Codes 0, 14 and 23 have no name but still need a row of their own, because the first test
// expects a lookup to succeed for each code from 0 to 27.
constexpr TypeRow kTypeRows[] = {
    {0, nullptr, VALUE_KIND_VARIABLE, 0, 0, 0},
    {1, "BOOLEAN", VALUE_KIND_UNSIGNED, 1, 1, 0},
    {2, "INTEGER8", VALUE_KIND_SIGNED, 8, 0x7F, -128},
    {3, "INTEGER16", VALUE_KIND_SIGNED, 16, 0x7FFF, -32768},
    {4, "INTEGER32", VALUE_KIND_SIGNED, 32, 0x7FFFFFFF, -2147483648LL},
    {5, "UNSIGNED8", VALUE_KIND_UNSIGNED, 8, 0xFF, 0},
    {6, "UNSIGNED16", VALUE_KIND_UNSIGNED, 16, 0xFFFF, 0},
    {7, "UNSIGNED32", VALUE_KIND_UNSIGNED, 32, 0xFFFFFFFF, 0},
    {8, "REAL32", VALUE_KIND_REAL, 32, 0x7F7FFFFF, 0xFF7FFFFF},
    {9, "VISIBLE_STRING", VALUE_KIND_VARIABLE, 0, 0, 0},
    {10, "OCTET_STRING", VALUE_KIND_VARIABLE, 0, 0, 0},
    {11, "UNICODE_STRING", VALUE_KIND_VARIABLE, 0, 0, 0},
    {12, "TIME_OF_DAY", VALUE_KIND_TIME, 48, 0xFFFFFFFFFFFF, 0},
    {13, "TIME_DIFFERENCE", VALUE_KIND_TIME, 48, 0xFFFFFFFFFFFF, 0},
    {14, nullptr, VALUE_KIND_VARIABLE, 0, 0, 0},
    {15, "DOMAIN", VALUE_KIND_VARIABLE, 0, 0, 0},
    {16, "INTEGER24", VALUE_KIND_SIGNED, 24, 0x7FFFFF, -8388608},
    {17, "REAL64", VALUE_KIND_REAL, 64, 0x7FEFFFFFFFFFFFFF, int64_t(0xFFEFFFFFFFFFFFFFULL)},
    {18, "INTEGER40", VALUE_KIND_SIGNED, 40, 0x7FFFFFFFFF, -549755813888LL},
    {19, "INTEGER48", VALUE_KIND_SIGNED, 48, 0x7FFFFFFFFFFF, -140737488355328LL},
    {20, "INTEGER56", VALUE_KIND_SIGNED, 56, 0x7FFFFFFFFFFFFF, -36028797018963968LL},
    {21, "INTEGER64", VALUE_KIND_SIGNED, 64, 0x7FFFFFFFFFFFFFFF, INT64_MIN},
    {22, "UNSIGNED24", VALUE_KIND_UNSIGNED, 24, 0xFFFFFF, 0},
    {23, nullptr, VALUE_KIND_VARIABLE, 0, 0, 0},
    {24, "UNSIGNED40", VALUE_KIND_UNSIGNED, 40, 0xFFFFFFFFFF, 0},
    {25, "UNSIGNED48", VALUE_KIND_UNSIGNED, 48, 0xFFFFFFFFFFFF, 0},
    {26, "UNSIGNED56", VALUE_KIND_UNSIGNED, 56, 0xFFFFFFFFFFFFFF, 0},
    {27, "UNSIGNED64", VALUE_KIND_UNSIGNED, 64, 0xFFFFFFFFFFFFFFFF, 0},
};
// The count notices a row that is dropped or added, but not a code that is typed twice.
static_assert(sizeof(kTypeRows) / sizeof(kTypeRows[0]) == 28, "one case per code");

class DataTypeInfoTest : public ::testing::Test {
 protected:
  // The last error outlives a single test, so it is cleared here; a zero at the end of a test then
  // shows that its own calls set nothing.
  void SetUp() override { DYX_SetLastError(0); }
};

TEST_F(DataTypeInfoTest, EveryRowHoldsItsKindSizeAndLimits) {
  for (const TypeRow& c : kTypeRows) {
    SCOPED_TRACE(c.code);
    const DataTypeInfo* info = DataTypeInfo::Find(c.code);
    // An assertion rather than an expectation, since the next lines dereference the row.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->myKind, c.kind);
    EXPECT_EQ(info->myBitSize, c.bits);
    EXPECT_EQ(info->myMaximum, c.maximum);
    // The cast sign-extends to 64 bits: -128 is compared as 0xFFFFFFFFFFFFFF80. The REAL32 pattern
    // 0xFF7FFFFF is a positive number in the 64-bit field, so its upper half stays zero.
    EXPECT_EQ(info->myMinimum, uint64_t(c.minimum));
    EXPECT_EQ(DataTypeBitSize(c.code), c.bits);
    // Bits are rounded up to whole bytes: BOOLEAN gives (1 + 7) / 8 = 1, INTEGER24 gives 31 / 8 =
    // 3, and a type of variable length gives 7 / 8 = 0.
    EXPECT_EQ(DataTypeByteSize(c.code), (c.bits + 7) / 8);
  }
}

TEST_F(DataTypeInfoTest, EveryNamedCodeRoundTripsThroughItsName) {
  for (const TypeRow& c : kTypeRows) {
    SCOPED_TRACE(c.code);
    if (!c.name) {
      EXPECT_EQ(DataTypeName(c.code), nullptr);
      continue;
    }
    ASSERT_NE(DataTypeName(c.code), nullptr);
    EXPECT_STREQ(DataTypeName(c.code), c.name);
    EXPECT_EQ(DataTypeFromName(c.name), c.code);
  }
}

TEST_F(DataTypeInfoTest, SignedLimitsFollowFromTheBitSize) {
  for (const TypeRow& c : kTypeRows) {
    if (c.kind != VALUE_KIND_SIGNED) continue;
    SCOPED_TRACE(c.code);
    const DataTypeInfo* info = DataTypeInfo::Find(c.code);
    // For INTEGER8 this is (1 << 7) - 1 = 127. The largest shift is 63, for INTEGER64, which stays
    // within the 64-bit operand.
    EXPECT_EQ(info->myMaximum, (uint64_t(1) << (c.bits - 1)) - 1);
    // In two's complement the minimum is the complement of the maximum: ~127 is the 64-bit pattern
    // of -128.
    EXPECT_EQ(info->myMinimum, ~info->myMaximum);
  }
}

TEST_F(DataTypeInfoTest, RealLimitsAreTheLargestFiniteValues) {
  const DataTypeInfo* real32 = DataTypeInfo::Find(DATATYPE_REAL32);
  float maxFloat = 0;
  // The REAL32 pattern sits in the low half of a 64-bit field. It is narrowed by value first, so
  // the copy into the float does not depend on the byte order of the host.
  uint32_t bits32 = uint32_t(real32->myMaximum);
  std::memcpy(&maxFloat, &bits32, sizeof maxFloat);
  EXPECT_EQ(maxFloat, 3.40282347e38f);
  bits32 = uint32_t(real32->myMinimum);
  std::memcpy(&maxFloat, &bits32, sizeof maxFloat);
  EXPECT_EQ(maxFloat, -3.40282347e38f);

  const DataTypeInfo* real64 = DataTypeInfo::Find(DATATYPE_REAL64);
  double maxDouble = 0;
  std::memcpy(&maxDouble, &real64->myMaximum, sizeof maxDouble);
  EXPECT_EQ(maxDouble, 1.7976931348623157e308);
  std::memcpy(&maxDouble, &real64->myMinimum, sizeof maxDouble);
  EXPECT_EQ(maxDouble, -1.7976931348623157e308);
}

TEST_F(DataTypeInfoTest, CodesAboveTheTableHaveNoRowAndNoSize) {
  // 28 is the first code past the last row, and 0xFFFFFFFF would turn into -1 if the bounds check
  // were made on a signed number.
  for (uint32_t code : {28u, 0x40u, 0x25Fu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(DataTypeInfo::Find(code), nullptr);
    EXPECT_EQ(DataTypeBitSize(code), 0u);
    EXPECT_EQ(DataTypeByteSize(code), 0u);
    EXPECT_EQ(DataTypeName(code), nullptr);
  }
}

TEST_F(DataTypeInfoTest, NamesAreFoundInAnyLetterCase) {
  struct Case {
    const char* name;
    uint32_t code;
  };
  // FLOAT is accepted as a second name of code 8, although the code itself is named REAL32, so
  // going from name to code and back need not return the same text.
  constexpr Case kCases[] = {
      {"FLOAT", 8},        {"float", 8},          {"REAL32", 8},         {"Real32", 8},
      {"UNSIGNED8", 5},    {"unsigned8", 5},      {"DOMAIN", 15},        {"Visible_String", 9},
      {"boolean", 1},      {"INTEGER64", 21},     {"time_of_day", 12},   {"UNSIGNED64", 27},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DataTypeFromName(c.name), c.code);
  }
}

TEST_F(DataTypeInfoTest, UnknownNamesGiveZeroWithoutAnError) {
  // A name has to match as a whole: a shortened name, a longer one such as "unsigned80" and one
  // with a blank at either end all fail. "AAA" and "ZZZ" sort before and after the names in the
  // table.
  for (const char* name : {"", "UNSIGNED", "UNSIGNED9", "UNSIGNED8 ", " UNSIGNED8", "INT8", "BIT_STRING",
                           "AAA", "ZZZ", "REAL32,x", "unsigned80"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(DataTypeFromName(name), 0u);
  }
  EXPECT_EQ(DataTypeFromName(nullptr), 0u);
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

TEST_F(DataTypeInfoTest, IntegerValuesAreStoredLeastSignificantByteFirst) {
  struct Case {
    uint32_t code;
    uint64_t value;
    uint8_t bytes[8];
  };
  constexpr Case kCases[] = {
      {DATATYPE_UNSIGNED8, 0xAB, {0xAB}},
      {DATATYPE_UNSIGNED16, 0x1234, {0x34, 0x12}},
      {DATATYPE_UNSIGNED24, 0x123456, {0x56, 0x34, 0x12}},
      {DATATYPE_INTEGER40, 0x0102030405, {0x05, 0x04, 0x03, 0x02, 0x01}},
      {DATATYPE_UNSIGNED64, 0x0102030405060708, {8, 7, 6, 5, 4, 3, 2, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    uint32_t bits = DataTypeBitSize(c.code);
    uint32_t count = DataTypeByteSize(c.code);
    // One byte more than the widest value, so that even an 8-byte type leaves a marker byte behind
    // it to check.
    uint8_t buffer[9];
    std::memset(buffer, 0xEE, sizeof buffer);
    WriteValueBits(buffer, bits, c.value);
    EXPECT_EQ(std::memcmp(buffer, c.bytes, count), 0);
    EXPECT_EQ(buffer[count], 0xEE) << "nothing written past the value";
    EXPECT_EQ(ReadValueBits(buffer, bits), c.value);
  }
}

TEST_F(DataTypeInfoTest, TimeValuesOccupySixBytes) {
  EXPECT_EQ(DataTypeByteSize(DATATYPE_TIME_OF_DAY), kTimeValueBytes);
  EXPECT_EQ(DataTypeByteSize(DATATYPE_TIME_DIFFERENCE), kTimeValueBytes);

  // 3 days and 500 ms: the millisecond word first, then the day count.
  uint8_t bytes[7];
  std::memset(bytes, 0xEE, sizeof bytes);
  WriteTimeValue(bytes, TimeValue{500, 3});
  // 500 is 0x01F4, stored low byte first as F4 01 00 00; the 3 days follow as 03 00.
  const uint8_t expected[6] = {0xF4, 0x01, 0x00, 0x00, 0x03, 0x00};
  EXPECT_EQ(std::memcmp(bytes, expected, 6), 0);
  EXPECT_EQ(bytes[6], 0xEE);
  TimeValue back = ReadTimeValue(bytes);
  EXPECT_EQ(back.myMilliseconds, 500u);
  EXPECT_EQ(back.myDays, 3u);
}

TEST_F(DataTypeInfoTest, TimeValuesKeepOnlyTwentyEightMillisecondBits) {
  const uint8_t bytes[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00};
  // The top four bits of the millisecond word are dropped on reading, so 0xFFFFFFFF becomes
  // 0x0FFFFFFF.
  EXPECT_EQ(ReadTimeValue(bytes).myMilliseconds, 0x0FFFFFFFu);
  uint8_t written[6] = {};
  WriteTimeValue(written, TimeValue{0xF0000001u, 1});
  // Writing masks as well: 0xF0000001 loses its top four bits before it is stored and leaves 1.
  EXPECT_EQ(DYX_ReadLe32(written), 1u);
}

}  // namespace
