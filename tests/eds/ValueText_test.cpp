// Value text and limits: value bytes to text and back for every data type, the automatic
// display format, and the limit and access checks.
#include "eds/ValueText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "eds/DataTypeInfo.h"
#include "eds/EdsReferenceData.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns a refused format, which comes back as a null pointer, into the text "(null)". A comparison
// then fails with a readable message instead of reading through null, and a wrong character shows
// in the test output as text rather than as a number.
std::string Utf8(const char16_t* text) { return text ? DYX_ToUtf8(text) : std::string("(null)"); }

// Gives the low count bytes of the value, least significant first, which is the order the value
// functions read. Le(0x123456789A, 5) is 9A 78 56 34 12. Bits above count bytes are dropped, and
// count must not exceed 8, because a shift of a 64-bit number by 64 or more is undefined.
Bytes Le(uint64_t value, int count) {
  Bytes bytes(size_t(count), 0);
  for (int i = 0; i < count; ++i) bytes[size_t(i)] = uint8_t(value >> (8 * i));
  return bytes;
}

// The last error outlives the call that set it, so an earlier test could leave a code behind.
// Clearing it first lets a test compare it with 0 and know that its own calls set nothing. Loops
// that check the error per row clear it again for the same reason.
class ValueTextTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
};

// ---- FormatValueText ----

struct FormatCase {
  // Type codes are plain numbers, not an enumeration, so a row can also hold a code such as 0x40
  // that has no name here. Such a value is shown as hexadecimal bytes.
  uint32_t type;
  uint32_t format;
  // The length in bits need not fill whole bytes. The row of 12 bits with type 0x40 still shows
  // both of its bytes, "34 12", while a BIT_STRING of 3 bits shows exactly three digits.
  uint32_t bits;
  // Little-endian value bytes. The formatter gets just a pointer and the bit length, so a row must
  // hold at least that many bits rounded up to whole bytes; 10 bits need two bytes.
  Bytes bytes;
  const char16_t* text;
};

// The rows also fix the digit counts. Integers in hexadecimal drop leading zeros (0x0A is "0xA"),
// reals keep the full width ("0x00000001"), and binary shows whole bytes. A BIT_STRING starts with
// bit 0 of the first byte: 10 bits of 01 02 give "1", eight zeros and "1". A time holds
// milliseconds in its first four bytes and days in the last two, so F4 01 00 00 03 00 is 500 ms
// and 3 days, and in hexadecimal the same six bytes read as one number.
const FormatCase kFormatCases[] = {
    {DATATYPE_BOOLEAN, VALUE_DISPLAY_DECIMAL, 1, {1}, u"1"},
    {DATATYPE_BOOLEAN, VALUE_DISPLAY_BINARY, 1, {1}, u"0b00000001"},
    {DATATYPE_UNSIGNED8, VALUE_DISPLAY_DECIMAL, 8, {0xFF}, u"255"},
    {DATATYPE_UNSIGNED8, VALUE_DISPLAY_HEXADECIMAL, 8, {0x0A}, u"0xA"},
    {DATATYPE_UNSIGNED8, VALUE_DISPLAY_BINARY, 8, {0x81}, u"0b10000001"},
    {DATATYPE_UNSIGNED16, VALUE_DISPLAY_BINARY, 16, {0x34, 0x12}, u"0b00010010 00110100"},
    {DATATYPE_UNSIGNED16, VALUE_DISPLAY_DECIMAL, 16, {0x00, 0x01}, u"256"},
    {DATATYPE_UNSIGNED24, VALUE_DISPLAY_HEXADECIMAL, 24, {0x56, 0x34, 0x12}, u"0x123456"},
    {DATATYPE_UNSIGNED32, VALUE_DISPLAY_DECIMAL, 32, {0x78, 0x56, 0x34, 0x12}, u"305419896"},
    {DATATYPE_UNSIGNED40, VALUE_DISPLAY_HEXADECIMAL, 40, Le(0x123456789A, 5), u"0x123456789A"},
    {DATATYPE_UNSIGNED48, VALUE_DISPLAY_HEXADECIMAL, 48, Le(0xFFFFFFFFFFFF, 6), u"0xFFFFFFFFFFFF"},
    {DATATYPE_UNSIGNED56, VALUE_DISPLAY_DECIMAL, 56, Le(0xFFFFFFFFFFFFFF, 7), u"72057594037927935"},
    {DATATYPE_UNSIGNED64, VALUE_DISPLAY_DECIMAL, 64, Le(~0ull, 8), u"18446744073709551615"},
    {DATATYPE_INTEGER8, VALUE_DISPLAY_DECIMAL, 8, {0x80}, u"-128"},
    {DATATYPE_INTEGER8, VALUE_DISPLAY_HEXADECIMAL, 8, {0x80}, u"0x80"},
    {DATATYPE_INTEGER16, VALUE_DISPLAY_DECIMAL, 16, {0xFE, 0xFF}, u"-2"},
    {DATATYPE_INTEGER16, VALUE_DISPLAY_AUTOMATIC, 16, {0xFE, 0xFF}, u"-2"},
    {DATATYPE_INTEGER16, VALUE_DISPLAY_HEXADECIMAL, 16, {0xFE, 0xFF}, u"0xFFFE"},
    {DATATYPE_INTEGER16, VALUE_DISPLAY_BINARY, 16, {0xFE, 0xFF}, u"0b11111111 11111110"},
    {DATATYPE_INTEGER24, VALUE_DISPLAY_DECIMAL, 24, {0xFF, 0xFF, 0x7F}, u"8388607"},
    {DATATYPE_INTEGER24, VALUE_DISPLAY_DECIMAL, 24, {0x00, 0x00, 0x80}, u"-8388608"},
    {DATATYPE_INTEGER32, VALUE_DISPLAY_DECIMAL, 32, {0x00, 0x00, 0x00, 0x80}, u"-2147483648"},
    {DATATYPE_INTEGER40, VALUE_DISPLAY_DECIMAL, 40, Le(0x8000000000, 5), u"-549755813888"},
    {DATATYPE_INTEGER48, VALUE_DISPLAY_DECIMAL, 48, Le(0x7FFFFFFFFFFF, 6), u"140737488355327"},
    {DATATYPE_INTEGER56, VALUE_DISPLAY_DECIMAL, 56, Le(0xFFFFFFFFFFFFFF, 7), u"-1"},
    {DATATYPE_INTEGER64, VALUE_DISPLAY_DECIMAL, 64, Le(0x8000000000000000, 8), u"-9223372036854775808"},
    {DATATYPE_REAL32, VALUE_DISPLAY_DECIMAL, 32, Le(0x3F800000, 4), u"1"},
    {DATATYPE_REAL32, VALUE_DISPLAY_AUTOMATIC, 32, Le(0x3FC00000, 4), u"1.5"},
    {DATATYPE_REAL32, VALUE_DISPLAY_HEXADECIMAL, 32, Le(0x3F800000, 4), u"0x3F800000"},
    {DATATYPE_REAL32, VALUE_DISPLAY_HEXADECIMAL, 32, Le(0x00000001, 4), u"0x00000001"},
    {DATATYPE_REAL64, VALUE_DISPLAY_DECIMAL, 64, Le(0xC004000000000000, 8), u"-2.5"},
    {DATATYPE_REAL64, VALUE_DISPLAY_DECIMAL, 64, Le(0x412E848000000000, 8), u"1e+06"},
    {DATATYPE_REAL64, VALUE_DISPLAY_HEXADECIMAL, 64, Le(0x3FF0000000000000, 8), u"0x3FF0000000000000"},
    {DATATYPE_VISIBLE_STRING, VALUE_DISPLAY_AUTOMATIC, 24, {'a', 'b', 'c'}, u"abc"},
    {DATATYPE_VISIBLE_STRING, VALUE_DISPLAY_AUTOMATIC, 8, {0xE9}, u"\u00E9"},
    {DATATYPE_VISIBLE_STRING, VALUE_DISPLAY_AUTOMATIC, 0, {}, u""},
    {DATATYPE_OCTET_STRING, VALUE_DISPLAY_AUTOMATIC, 24, {0x0A, 0x1B, 0xFF}, u"0A 1B FF"},
    {DATATYPE_UNICODE_STRING, VALUE_DISPLAY_AUTOMATIC, 32, {'A', 0, 0xAC, 0x20}, u"A\u20AC"},
    {DATATYPE_TIME_OF_DAY, VALUE_DISPLAY_DECIMAL, 48, {0xF4, 0x01, 0, 0, 3, 0}, u"3 days, 500 ms"},
    {DATATYPE_TIME_OF_DAY, VALUE_DISPLAY_HEXADECIMAL, 48, {0xF4, 0x01, 0, 0, 3, 0}, u"0x0003000001F4"},
    {DATATYPE_TIME_DIFFERENCE, VALUE_DISPLAY_AUTOMATIC, 48, {0xF4, 0x01, 0, 0, 3, 0}, u"3 days, 500 ms"},
    // Only the low 28 bits of the first word are milliseconds.
    {DATATYPE_TIME_DIFFERENCE, VALUE_DISPLAY_DECIMAL, 48, {0x01, 0, 0, 0xF0, 0, 0}, u"0 days, 1 ms"},
    {DATATYPE_BIT_STRING, VALUE_DISPLAY_AUTOMATIC, 3, {0x05}, u"101"},
    {DATATYPE_BIT_STRING, VALUE_DISPLAY_AUTOMATIC, 10, {0x01, 0x02}, u"1000000001"},
    {DATATYPE_DOMAIN, VALUE_DISPLAY_AUTOMATIC, 16, {0xDE, 0xAD}, u"DE AD"},
    {DATATYPE_RESERVED23, VALUE_DISPLAY_AUTOMATIC, 8, {0x17}, u"17"},
    {0x40, VALUE_DISPLAY_AUTOMATIC, 12, {0x34, 0x12}, u"34 12"},
};

// Walks the table with one fixed object, index 0x2000 and sub-index 1. A new row with the
// automatic format and an integer type therefore follows the rule for an ordinary sub-index, not
// the special ones for 0 and 255.
TEST_F(ValueTextTest, FormatsEveryDataType) {
  for (const FormatCase& c : kFormatCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " format " << c.format << " bits " << c.bits);
    // Without a buffer from the caller the text lies in storage belonging to the thread, so it is
    // compared before the next row is formatted. A pointer kept across rows could show a later
    // row's text.
    const char16_t* text = FormatValueText(c.bytes.data(), c.type, c.format, c.bits, 0x2000, 1);
    EXPECT_EQ(Utf8(text), Utf8(c.text));
  }
}

// Where a real is edited its text is exact: the shortest that reads back as the same bits.
TEST_F(ValueTextTest, RealsForEditingAreShownInTheShortestTextThatReadsBackTheSameBits) {
  // These rows need more digits than the default six. REAL32 values near 123456792 lie 8 apart, so
  // nine digits are needed to name this one, while 0x3F9E0652 style rounding is avoided by taking
  // the patterns from bit_cast. The smallest subnormal needs a single digit, "1e-45", because no
  // other REAL32 lies nearer to it. Minus zero keeps its sign, since its bits differ from those of
  // 0.
  const FormatCase kCases[] = {
      {DATATYPE_REAL32, VALUE_DISPLAY_AUTOMATIC, 32, Le(std::bit_cast<uint32_t>(123456792.0f), 4), u"123456792"},
      {DATATYPE_REAL32, VALUE_DISPLAY_DECIMAL, 32, Le(std::bit_cast<uint32_t>(1.23456789f), 4), u"1.2345679"},
      {DATATYPE_REAL32, VALUE_DISPLAY_DECIMAL, 32, Le(std::bit_cast<uint32_t>(0.1f), 4), u"0.1"},
      {DATATYPE_REAL32, VALUE_DISPLAY_DECIMAL, 32, Le(0x7F7FFFFF, 4), u"3.4028235e+38"},
      {DATATYPE_REAL32, VALUE_DISPLAY_DECIMAL, 32, Le(0x00000001, 4), u"1e-45"},
      {DATATYPE_REAL32, VALUE_DISPLAY_DECIMAL, 32, Le(0x80000000, 4), u"-0"},
      {DATATYPE_REAL32, VALUE_DISPLAY_HEXADECIMAL, 32, Le(0x3F800000, 4), u"0x3F800000"},
      {DATATYPE_REAL64, VALUE_DISPLAY_DECIMAL, 64, Le(0xFFEFFFFFFFFFFFFF, 8), u"-1.7976931348623157e+308"},
      {DATATYPE_REAL64, VALUE_DISPLAY_DECIMAL, 64, Le(std::bit_cast<uint64_t>(1e6), 8), u"1e+06"},
      {DATATYPE_REAL64, VALUE_DISPLAY_DECIMAL, 64, Le(std::bit_cast<uint64_t>(0.1), 8), u"0.1"},
      // Other types are written as ever.
      {DATATYPE_INTEGER16, VALUE_DISPLAY_DECIMAL, 16, {0xFE, 0xFF}, u"-2"},
  };
  for (const FormatCase& c : kCases) {
    SCOPED_TRACE(Utf8(c.text));
    char16_t text[kValueTextCapacity];
    // The two last arguments are optional: the caller's own buffer, and the request for exact
    // text. Without REAL_TEXT_EXACT a real has six significant digits and 123456792 could not be
    // told from its neighbours.
    EXPECT_EQ(Utf8(FormatValueText(c.bytes.data(), c.type, c.format, c.bits, 0x2000, 1, text, REAL_TEXT_EXACT)),
              Utf8(c.text));
  }
  // Reals spread over every exponent, each sign and the subnormal ones: the text committed
  // again as typed gives back the bits shown.
  for (uint64_t step = 0; step < 20000; ++step) {
    // Both widths take the same step but their own factor, so one loop strides through the
    // patterns of each type. Step 0 gives the pattern 0, and the first REAL32 steps, up to 38,
    // stay below 0x00800000 and are thus subnormal.
    for (uint32_t type : {DATATYPE_REAL32, DATATYPE_REAL64}) {
      // Multiplying the bit pattern, not the number, spreads the samples evenly over the
      // exponents. For REAL32 the factor is 215735, so step 19908 gives 4294852380, just below
      // 2^32, and the samples reach the negative half as well.
      uint64_t pattern = step * (type == DATATYPE_REAL32 ? 0x34AB7ull : 0xD1B71758E219ull);
      uint32_t bitSize = DataTypeBitSize(type);
      // From step 19909 on the REAL32 product passes 2^32: 4295068115 becomes 100819. The surplus
      // must go here, because the whole pattern is compared with the 32 bits read back at the end.
      if (bitSize == 32) pattern &= 0xFFFFFFFF;
      double value = bitSize == 32 ? double(std::bit_cast<float>(uint32_t(pattern))) : std::bit_cast<double>(pattern);
      // Infinities and NaN are skipped because ParseEnteredValueText refuses them, as its own
      // table shows, so there is no round trip to test. The value decoded above serves this check
      // alone; the formatting works from the bits.
      if (!std::isfinite(value)) continue;
      // Eight zero bytes hold either width. WriteValueBits gets the width, so a REAL32 takes the
      // first four and the rest stay zero.
      uint8_t bytes[8] = {};
      WriteValueBits(bytes, bitSize, pattern);
      char16_t text[kValueTextCapacity];
      // An assertion that ends the test is used here because a refused format would leave nothing
      // usable in the buffer for the parser, and because thousands of further steps would repeat
      // the same failure.
      ASSERT_NE(FormatValueText(bytes, type, VALUE_DISPLAY_DECIMAL, bitSize, 0x2000, 1, text, REAL_TEXT_EXACT), nullptr);
      uint8_t parsed[8] = {};
      // The room offered may be 0 for a fixed-size type, whose length comes from the type itself.
      // A string type would need a real number of bits here.
      uint32_t bits = 0;
      ASSERT_TRUE(ParseEnteredValueText(type, text, parsed, &bits)) << Utf8(text);
      // Compares bits rather than numbers, which is stricter: 0 and -0 are equal as numbers but
      // have different patterns, and a text that lost the sign would otherwise pass.
      ASSERT_EQ(ReadValueBits(parsed, bitSize), pattern) << Utf8(text);
    }
  }
}

// Separates two cases that look alike. A length of 0 means there is no value, which gives an empty
// text and no error. A length that does not match the type, 16 bits for an UNSIGNED32, gives null
// and an error code.
TEST_F(ValueTextTest, FormatOfWrongSizeIsRefusedAndOfNoValueIsEmpty) {
  uint8_t bytes[8] = {};
  EXPECT_EQ(Utf8(FormatValueText(bytes, DATATYPE_UNSIGNED32, VALUE_DISPLAY_DECIMAL, 0, 0x2000, 0)), "");
  EXPECT_EQ(DYX_GetLastError(), 0u);
  EXPECT_EQ(FormatValueText(bytes, DATATYPE_UNSIGNED32, VALUE_DISPLAY_DECIMAL, 16, 0x2000, 0), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
  // The refusal sets the code alone and leaves the error text empty, so a caller that wants to
  // show a reason has to supply the words itself.
  EXPECT_TRUE(DYX_GetLastErrorText().IsEmpty());
}

// A length that a type cannot be formatted with, and the last error it leaves. The value bytes do
// not matter for these rows and are shared by them.
struct RefusedFormatCase {
  uint32_t type;
  uint32_t bits;
  uint32_t error;
};

// The limits follow from room for 255 characters and the end. Octets take two digits and a blank
// between them: 85 bytes need 85 * 3 - 1 = 254 characters and fit, 86 need 257 and do not. Other
// rows fail because the length cuts a unit: 12 bits are one and a half characters, 24 bits one and
// a half UTF-16 units. The two kinds of refusal carry different codes.
TEST_F(ValueTextTest, FormatRefusesLengthsItsTypeCannotHold) {
  const RefusedFormatCase kCases[] = {
      {DATATYPE_VISIBLE_STRING, 2048, RIV_LOC_ERR_ILLEGAL},   // 256 characters leave no room for the end
      {DATATYPE_VISIBLE_STRING, 12, RIV_LOC_ERR_ILLEGAL},
      {DATATYPE_UNICODE_STRING, 4096, RIV_LOC_ERR_ILLEGAL},
      {DATATYPE_UNICODE_STRING, 24, RIV_LOC_ERR_ILLEGAL},
      {DATATYPE_TIME_OF_DAY, 40, RIV_LOC_ERR_ILLEGAL},
      {DATATYPE_OCTET_STRING, 86 * 8, RIV_LOC_ERR_BUFFER_TOO_SMALL},
  };
  // Longer than the longest row, which reads 512 bytes, and filled with 'A' instead of zero. A
  // zero byte could end a text early and make the length checks below measure something else.
  std::vector<uint8_t> bytes(1024, 0x41);
  for (const RefusedFormatCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " bits " << c.bits);
    // Cleared for each row, so that the code read afterwards belongs to this row's call and not to
    // the refusal before it.
    DYX_SetLastError(0);
    EXPECT_EQ(FormatValueText(bytes.data(), c.type, VALUE_DISPLAY_AUTOMATIC, c.bits, 0x2000, 0), nullptr);
    EXPECT_EQ(DYX_GetLastError(), c.error);
  }
  // The longest texts that fit.
  EXPECT_EQ(DYX_WLen(FormatValueText(bytes.data(), DATATYPE_VISIBLE_STRING, 0, 2040, 0, 0)), 255u);
  // 85 octets give 85 * 3 - 1 = 254 characters, the longest octet text below the limit, since one
  // more octet would add three.
  EXPECT_EQ(DYX_WLen(FormatValueText(bytes.data(), DATATYPE_OCTET_STRING, 0, 85 * 8, 0, 0)), 254u);
  // A bit string that is too long is cut, not refused: 400 bits would need 400 digits, and the
  // text stops at 255. Code that formats bit strings cannot take a text without an error as the
  // complete value.
  EXPECT_EQ(DYX_WLen(FormatValueText(bytes.data(), DATATYPE_BIT_STRING, 0, 400, 0, 0)), 255u);
}

// ---- FormatIntegerText and the automatic format ----

struct IntegerCase {
  // The sub-index counts for the automatic format, where 0 and 255 have rules of their own.
  uint32_t sub;
  uint32_t format;
  uint32_t type;
  // The value comes as a number, unlike in FormatCase, because FormatIntegerText takes it already
  // read from its bytes.
  uint64_t value;
  const char16_t* text;
};

// Shows the order of the fallback rules. Sub-index 0 is decimal even for 4096, and sub-index 255
// is hexadecimal even for 1. For sub-index 3 the value decides: 255 is still decimal and 256 is
// already "0x100". Binary takes its digit count from the type, so DATATYPE_NONE leaves the bare
// prefix "0b".
TEST_F(ValueTextTest, AutomaticFormatWithoutDisplayDataFollowsSubIndexAndSize) {
  const IntegerCase kCases[] = {
      {0, VALUE_DISPLAY_AUTOMATIC, DATATYPE_UNSIGNED32, 4096, u"4096"},
      {255, VALUE_DISPLAY_AUTOMATIC, DATATYPE_UNSIGNED32, 1, u"0x1"},
      {3, VALUE_DISPLAY_AUTOMATIC, DATATYPE_UNSIGNED32, 256, u"0x100"},
      {3, VALUE_DISPLAY_AUTOMATIC, DATATYPE_UNSIGNED32, 255, u"255"},
      {3, VALUE_DISPLAY_BINARY, DATATYPE_NONE, 255, u"0b"},
      {3, VALUE_DISPLAY_HEXADECIMAL, DATATYPE_UNSIGNED64, ~0ull, u"0xFFFFFFFFFFFFFFFF"},
  };
  // The fallback rules apply when no display data is loaded. Data left behind by another test
  // could override them and make the rows fail for a reason that is hard to find, so the test
  // stops here in that case.
  ASSERT_EQ(gEdsReferenceData, nullptr);
  for (const IntegerCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "sub " << c.sub << " value " << c.value);
    EXPECT_EQ(Utf8(FormatIntegerText(c.sub, c.format, c.type, c.value, 0x2000)), Utf8(c.text));
  }
}

// Builds the smallest reference data that gives two objects a display format: 0x1000 hexadecimal
// and 0x2000 binary. Index 0x1001 lies in neither range and shows that the fallback rules still
// apply beside loaded data.
TEST_F(ValueTextTest, AutomaticFormatTakesTheObjectDisplayData) {
  EdsReferenceData reference;
  auto* section = new ObjectDataSection;
  section->myProfileNumber = 301;
  auto* range = new ObjectDataRange;
  range->myLowIndex = 0x1000;
  range->myHighIndex = 0x1000;
  // One entry object serves both ranges. It is appended to the first, then changed and appended to
  // the second, so the expected texts depend on the first range keeping its hexadecimal format
  // after the change.
  ObjectDataEntry entry;
  entry.myDataType = DATATYPE_UNSIGNED32;
  entry.myDisplayFormat = VALUE_DISPLAY_HEXADECIMAL;
  range->myEntries.Append(entry);
  section->myRanges.Append(range);
  auto* binary = new ObjectDataRange;
  binary->myLowIndex = 0x2000;
  binary->myHighIndex = 0x2000;
  // Widens the entry's sub-index range up to 255, so that the query for sub-index 7 of index
  // 0x2000 finds it. The first range was filled before this line and is queried at sub-index 0.
  entry.myHighSubIndex = 255;
  entry.myDisplayFormat = VALUE_DISPLAY_BINARY;
  binary->myEntries.Append(entry);
  section->myRanges.Append(binary);
  reference.myObjectDataSections.Append(section);
  // The global points at a local object until the end of the test. The checks in between use
  // EXPECT, which carries on after a failure; an ASSERT would return early and skip the line that
  // clears the pointer.
  gEdsReferenceData = &reference;

  struct Case {
    uint32_t index;
    uint32_t sub;
    uint32_t format;
    uint64_t value;
    const char16_t* text;
  };
  // The second row has the same object and value as the first, so the requested format alone makes
  // the difference between "0x5" and "5". The two rows for 0x1001 do the same for the sub-index:
  // 4096 is "4096" at 0 and "0x1000" at 2.
  const Case kCases[] = {
      {0x1000, 0, VALUE_DISPLAY_AUTOMATIC, 5, u"0x5"},          // HEX beats "sub-index 0 is decimal"
      {0x1000, 0, VALUE_DISPLAY_DECIMAL, 5, u"5"},              // only the automatic format asks
      {0x2000, 7, VALUE_DISPLAY_AUTOMATIC, 5, u"0b00000101"},
      {0x1001, 0, VALUE_DISPLAY_AUTOMATIC, 4096, u"4096"},      // no display data: sub-index 0 is decimal
      {0x1001, 2, VALUE_DISPLAY_AUTOMATIC, 4096, u"0x1000"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " sub " << c.sub << " value " << c.value);
    // The type is UNSIGNED8 for all rows, although 4096 needs 13 bits. The expected texts "4096"
    // and "0x1000" show that the value is not cut to its type; for the binary row the type gives
    // the eight digits.
    EXPECT_EQ(Utf8(FormatIntegerText(c.sub, c.format, DATATYPE_UNSIGNED8, c.value, c.index)), Utf8(c.text));
  }
  // Formatting leaves the last error alone, even when the display data has no entry.
  EXPECT_EQ(DYX_GetLastError(), 0u);
  // Must happen before the local reference data goes out of scope, or the global would point at a
  // destroyed object. The test of the fallback rules also expects to find it null, whatever the
  // order in which the tests run.
  gEdsReferenceData = nullptr;
}

TEST_F(ValueTextTest, UnknownDisplayFormatGivesAnEmptyTextNotThePreviousOne) {
  // Puts "42" into the thread's text first. If the unknown format 7 then left the storage
  // untouched, the next call would return this old text, and the check for an empty one would
  // notice it.
  FormatIntegerText(0, VALUE_DISPLAY_DECIMAL, DATATYPE_UNSIGNED8, 42, 0x2000);
  EXPECT_EQ(Utf8(FormatIntegerText(0, 7, DATATYPE_UNSIGNED8, 43, 0x2000)), "");
}

// Three texts are kept apart: one in the thread's own storage, one in the caller's buffer and one
// made by another thread. The value 1 stays readable in the first while the value 2 is written to
// the other two.
TEST_F(ValueTextTest, CallerBufferAndThreadBuffersAreSeparate) {
  char16_t mine[kValueTextCapacity];
  uint8_t one = 1, two = 2;
  const char16_t* shared = FormatValueText(&one, DATATYPE_UNSIGNED8, 0, 8, 0, 0);
  // With a buffer passed in, the result is that buffer's own address, so callers can use the
  // returned pointer and their array alike.
  EXPECT_EQ(FormatValueText(&two, DATATYPE_UNSIGNED8, 0, 8, 0, 0, mine), mine);
  EXPECT_EQ(Utf8(shared), "1");
  EXPECT_EQ(Utf8(mine), "2");
  const char16_t* workerText = nullptr;
  std::thread worker([&] { workerText = FormatValueText(&two, DATATYPE_UNSIGNED8, 0, 8, 0, 0); });
  // The join orders the worker's write to workerText before the reads below. After it only the
  // address is compared; the worker's text itself is not read, since it belonged to a thread that
  // has ended.
  worker.join();
  EXPECT_NE(workerText, shared);
  EXPECT_EQ(Utf8(shared), "1");
}

// ---- ParseValueText ----

struct ParseCase {
  uint32_t type;
  const char16_t* text;
  // Goes in as the space offered and comes back as the length written. The rows of fixed-size
  // types offer 0 and still succeed, because their length comes from the type.
  uint32_t room;     // bits offered
  bool ok;
  uint32_t error;    // last error after a failure
  Bytes bytes;       // the bytes written (checked on success and where given on failure)
  // Checked for failures too. A refused integer still reports the size of its type, while the
  // refused octet text "0G" reports 0.
  uint32_t bits;     // bit length after the call
};

// The rules for text from files, which are lenient: reading stops at the first character that does
// not belong to the number. "0b1012" is 101 in binary, so 5, and blanks between binary digits are
// skipped, so 0001 0010 0011 0100 is 0x1234, stored as 34 12. An offered room of 4 bits holds no
// whole character, so "abc" writes nothing and the length stays 4. For a day text, 268435457 ms is
// 2^28 + 1 and keeps its low 28 bits, 1.
const ParseCase kParseCases[] = {
    // Unsigned: automatic base, binary, the bit size as the limit.
    {DATATYPE_UNSIGNED8, u"255", 0, true, 0, {0xFF}, 8},
    {DATATYPE_UNSIGNED8, u"0x100", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 8},
    {DATATYPE_UNSIGNED8, u"256", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 8},
    {DATATYPE_UNSIGNED8, u"0b1012", 0, true, 0, {5}, 8},
    {DATATYPE_UNSIGNED8, u"12abc", 0, true, 0, {12}, 8},
    {DATATYPE_UNSIGNED8, u"  017", 0, true, 0, {15}, 8},      // octal
    {DATATYPE_UNSIGNED8, u"089", 0, true, 0, {0}, 8},         // octal stops at the 8
    {DATATYPE_UNSIGNED8, u"", 0, true, 0, {0}, 8},
    {DATATYPE_UNSIGNED8, u"-1", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 8},
    {DATATYPE_BOOLEAN, u"1", 0, true, 0, {1}, 1},
    {DATATYPE_BOOLEAN, u"2", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 1},
    {DATATYPE_UNSIGNED16, u"0B0001 0010 0011 0100", 0, true, 0, {0x34, 0x12}, 16},
    {DATATYPE_UNSIGNED16, u"0X1234", 0, true, 0, {0x34, 0x12}, 16},
    {DATATYPE_UNSIGNED24, u"0xFFFFFF", 0, true, 0, {0xFF, 0xFF, 0xFF}, 24},
    {DATATYPE_UNSIGNED24, u"0x1000000", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 24},
    {DATATYPE_UNSIGNED32, u"4294967295", 0, true, 0, Le(0xFFFFFFFF, 4), 32},
    {DATATYPE_UNSIGNED40, u"0xFFFFFFFFFF", 0, true, 0, Le(0xFFFFFFFFFF, 5), 40},
    {DATATYPE_UNSIGNED48, u"281474976710656", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 48},
    {DATATYPE_UNSIGNED56, u"0x12345678", 0, true, 0, Le(0x12345678, 7), 56},
    {DATATYPE_UNSIGNED64, u"18446744073709551615", 0, true, 0, Le(~0ull, 8), 64},
    {DATATYPE_UNSIGNED64, u"-1", 0, true, 0, Le(~0ull, 8), 64},   // the C library's modulo rule
    // Beyond 64 bits a number is refused instead of saturating or wrapping.
    {DATATYPE_UNSIGNED64, u"18446744073709551616", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 64},
    {DATATYPE_UNSIGNED64, u"0b10000000000000000000000000000000000000000000000000000000000000000", 0, false,
     RIV_LOC_ERR_ILLEGAL, {}, 64},
    // Signed: non-negative numbers up to 2^bits - 1 are bit patterns; negative ones must fit.
    {DATATYPE_INTEGER8, u"200", 0, true, 0, {0xC8}, 8},
    {DATATYPE_INTEGER8, u"-128", 0, true, 0, {0x80}, 8},
    {DATATYPE_INTEGER8, u"-129", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 8},
    {DATATYPE_INTEGER8, u"-257", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 8},
    {DATATYPE_INTEGER8, u"256", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 8},
    {DATATYPE_INTEGER8, u"0xFE", 0, true, 0, {0xFE}, 8},
    {DATATYPE_INTEGER8, u"0b11111110", 0, true, 0, {0xFE}, 8},
    {DATATYPE_INTEGER16, u"-2", 0, true, 0, {0xFE, 0xFF}, 16},
    {DATATYPE_INTEGER24, u"-8388608", 0, true, 0, {0x00, 0x00, 0x80}, 24},
    {DATATYPE_INTEGER32, u"-2147483649", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 32},
    {DATATYPE_INTEGER40, u"-1", 0, true, 0, Le(0xFFFFFFFFFF, 5), 40},
    {DATATYPE_INTEGER48, u"140737488355327", 0, true, 0, Le(0x7FFFFFFFFFFF, 6), 48},
    {DATATYPE_INTEGER56, u"-36028797018963968", 0, true, 0, Le(0x80000000000000, 7), 56},
    {DATATYPE_INTEGER64, u"-9223372036854775808", 0, true, 0, Le(0x8000000000000000, 8), 64},
    {DATATYPE_INTEGER64, u"0xFFFFFFFFFFFFFFFE", 0, true, 0, Le(0xFFFFFFFFFFFFFFFE, 8), 64},
    {DATATYPE_INTEGER64, u"-9223372036854775809", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 64},
    {DATATYPE_INTEGER64, u"99999999999999999999", 0, false, RIV_LOC_ERR_ILLEGAL, {}, 64},
    // Reals: "0x" is the bit pattern, anything else a number with a decimal point.
    {DATATYPE_REAL32, u"0x3F800000", 0, true, 0, Le(0x3F800000, 4), 32},
    {DATATYPE_REAL32, u"1,5", 0, true, 0, Le(0x3F800000, 4), 32},
    {DATATYPE_REAL32, u"1.5", 0, true, 0, Le(0x3FC00000, 4), 32},
    {DATATYPE_REAL32, u"-2.5e1", 0, true, 0, Le(0xC1C80000, 4), 32},
    {DATATYPE_REAL32, u"abc", 0, true, 0, Le(0, 4), 32},
    {DATATYPE_REAL64, u"0.1", 0, true, 0, Le(0x3FB999999999999A, 8), 64},
    {DATATYPE_REAL64, u"0x3FF0000000000000", 0, true, 0, Le(0x3FF0000000000000, 8), 64},
    // VISIBLE_STRING: the room caps the bytes; characters above 255 are refused.
    {DATATYPE_VISIBLE_STRING, u"ab", 32, true, 0, {'a', 'b'}, 16},
    {DATATYPE_VISIBLE_STRING, u"abcdef", 32, true, 0, {'a', 'b', 'c', 'd'}, 32},
    {DATATYPE_VISIBLE_STRING, u"abc", 4, true, 0, {}, 4},
    {DATATYPE_VISIBLE_STRING, u"a\u0100b", 32, false, RIV_LOC_ERR_INCORRECT_STRING, {'a', 'b'}, 16},
    {DATATYPE_VISIBLE_STRING, u"\u00E9", 32, true, 0, {0xE9}, 8},
    // Hexadecimal byte types.
    {DATATYPE_OCTET_STRING, u"0A 1b", 32, true, 0, {0x0A, 0x1B}, 16},
    {DATATYPE_OCTET_STRING, u"0G", 32, false, RIV_LOC_ERR_INCORRECT_STRING, {}, 0},
    {DATATYPE_DOMAIN, u"DE AD BE EF", 64, true, 0, {0xDE, 0xAD, 0xBE, 0xEF}, 32},
    {DATATYPE_RESERVED23, u"17", 8, true, 0, {0x17}, 8},
    {0x40, u"01 02", 16, true, 0, {0x01, 0x02}, 16},
    // UNICODE_STRING: the room rounded down to whole units, no terminator.
    {DATATYPE_UNICODE_STRING, u"A\u20ACc", 40, true, 0, {'A', 0, 0xAC, 0x20}, 32},
    {DATATYPE_UNICODE_STRING, u"A", 64, true, 0, {'A', 0}, 16},
    // Times: "%d days, %d ms" or the 48-bit pattern.
    {DATATYPE_TIME_OF_DAY, u"3 days, 500 ms", 0, true, 0, {0xF4, 0x01, 0, 0, 3, 0}, 48},
    {DATATYPE_TIME_DIFFERENCE, u"0x0003000001F4", 0, true, 0, {0xF4, 0x01, 0, 0, 3, 0}, 48},
    {DATATYPE_TIME_DIFFERENCE, u"5 days", 0, true, 0, {0, 0, 0, 0, 5, 0}, 48},
    {DATATYPE_TIME_DIFFERENCE, u"0 days, 268435457 ms", 0, true, 0, {1, 0, 0, 0, 0, 0}, 48},
    {DATATYPE_TIME_DIFFERENCE, u"soon", 0, true, 0, {0, 0, 0, 0, 0, 0}, 48},
    // Bit strings: bit 0 of the first byte first, other characters skipped.
    {DATATYPE_BIT_STRING, u"0b101", 16, true, 0, {0x05}, 3},
    {DATATYPE_BIT_STRING, u"1 1 1 1 1 1 1 1 1", 16, true, 0, {0xFF, 0x01}, 9},
    {DATATYPE_BIT_STRING, u"11111", 4, true, 0, {0x0F}, 4},
};

TEST_F(ValueTextTest, ParsesEveryDataType) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " text " << Utf8(c.text));
    DYX_SetLastError(0);
    // Large enough for the longest room in the table, 64 bits, with space left, and zeroed so that
    // bytes the call does not write are known.
    uint8_t bytes[64] = {};
    uint32_t bits = c.room;
    EXPECT_EQ(ParseValueText(c.type, c.text, bytes, &bits), c.ok);
    EXPECT_EQ(DYX_GetLastError(), c.error);
    // Compared whether the call succeeded or not, since the caller's length is changed by some
    // refusals as well.
    EXPECT_EQ(bits, c.bits);
    // Compares as many bytes as the row lists. A success with an empty list, such as the string
    // with room for half a character, is judged by its length alone.
    if (c.ok || !c.bytes.empty()) {
      EXPECT_EQ(Bytes(bytes, bytes + c.bytes.size()), c.bytes);
    }
  }
}

// Covers the strict counterpart of ParseValueText, meant for text a user types. The two differ on
// purpose for the same text, so a change to shared number reading has to satisfy this table and
// the lenient one together.
TEST_F(ValueTextTest, AnEnteredDecimalNumberMustFitItsTypeAsTheNumberItIs) {
  struct Case {
    uint32_t type;
    const char16_t* text;
    uint32_t error;  // 0: taken
    // The expected bytes of an accepted text. Refused rows leave the list empty, and nothing is
    // compared for them.
    Bytes bytes;
  };
  // Two rows pin the rounding. 16777217 is 2^24 + 1, halfway between two REAL32 values, and goes
  // to the even one, 16777216. 1.000000178813934326171874 lies just below the middle between
  // 0x3F800001 and 0x3F800002; read as a double first it would become exactly that middle and then
  // round to 0x3F800002, so the expected 0x3F800001 needs direct reading. For integers, "0310"
  // would be 200 in octal, the INTEGER8 pattern 0xC8, but is judged as 310.
  const Case kCases[] = {
      // A decimal number is the number typed: 200 is no INTEGER8 (ParseValueText takes it
      // as the bit pattern 0xC8); the hexadecimal and binary bit patterns stay so. A leading
      // 0 makes no octal pattern (files keep reading it as octal): "0764" is refused for it,
      // "0310" as the number 310 the INTEGER8 cannot hold.
      {DATATYPE_INTEGER8, u"200", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_INTEGER8, u"128", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_INTEGER8, u"127", 0, {0x7F}},
      {DATATYPE_INTEGER8, u"-128", 0, {0x80}},
      {DATATYPE_INTEGER8, u"-129", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_INTEGER8, u"0xC8", 0, {0xC8}},
      {DATATYPE_INTEGER8, u"0b11001000", 0, {0xC8}},
      {DATATYPE_INTEGER8, u"0310", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_UNSIGNED16, u"0764", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_UNSIGNED8, u"00", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_INTEGER8, u"0x0C8", 0, {0xC8}},
      {DATATYPE_INTEGER8, u"0b011001000", 0, {0xC8}},
      {DATATYPE_INTEGER8, u" +5", 0, {0x05}},
      {DATATYPE_INTEGER16, u"40000", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_INTEGER24, u"8388608", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_INTEGER64, u"-9223372036854775808", 0, Le(0x8000000000000000ull, 8)},
      {DATATYPE_INTEGER64, u"9223372036854775808", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_INTEGER64, u"-99999999999999999999", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_UNSIGNED8, u"256", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_UNSIGNED8, u"0x100", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_UNSIGNED64, u"-1", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_UNSIGNED64, u"18446744073709551615", 0, Le(~0ull, 8)},
      {DATATYPE_UNSIGNED64, u"18446744073709551616", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_BOOLEAN, u"2", VALUE_ERR_VALUE_TOO_LARGE, {}},
      // A blank text of a fixed-size type is no value, never 0; nor is a text that gives a
      // variable-length type no byte (a value of length 0). A blank is a character of a string.
      {DATATYPE_UNSIGNED32, u"", VALUE_ERR_INVALID_DATA_LENGTH, {}},
      {DATATYPE_INTEGER8, u"  ", VALUE_ERR_INVALID_DATA_LENGTH, {}},
      {DATATYPE_REAL32, u"", VALUE_ERR_INVALID_DATA_LENGTH, {}},
      {DATATYPE_VISIBLE_STRING, u"", VALUE_ERR_INVALID_DATA_LENGTH, {}},
      {DATATYPE_UNICODE_STRING, u"", VALUE_ERR_INVALID_DATA_LENGTH, {}},
      {DATATYPE_OCTET_STRING, u"", VALUE_ERR_INVALID_DATA_LENGTH, {}},
      {DATATYPE_OCTET_STRING, u"  ", VALUE_ERR_INVALID_DATA_LENGTH, {}},
      {DATATYPE_BIT_STRING, u"", VALUE_ERR_INVALID_DATA_LENGTH, {}},
      {DATATYPE_BIT_STRING, u" 0b ", VALUE_ERR_INVALID_DATA_LENGTH, {}},
      {DATATYPE_VISIBLE_STRING, u" ", 0, {0x20}},
      {DATATYPE_OCTET_STRING, u"0A", 0, {0x0A}},
      {DATATYPE_REAL32, u"1.5", 0, Le(std::bit_cast<uint32_t>(1.5f), 4)},
      // A text that holds no number is no value either (ParseValueText reads 0), nor is one
      // that holds more than the number ("12abc" would be 12, "1,5" would be 1).
      {DATATYPE_UNSIGNED8, u"0x", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_UNSIGNED8, u"0b", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_INTEGER8, u"-", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_INTEGER8, u"abc", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_UNSIGNED16, u"12abc", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_UNSIGNED16, u"09", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_UNSIGNED8, u"0b1012", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_UNSIGNED8, u"0b0000 0101", 0, {0x05}},
      {DATATYPE_UNSIGNED8, u"0", 0, {0x00}},
      {DATATYPE_UNSIGNED8, u" 7 ", 0, {0x07}},
      {DATATYPE_REAL32, u".", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"-.", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"-", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"0x", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"1e", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"1,5", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL64, u"1d3", 0, Le(std::bit_cast<uint64_t>(1000.0), 8)},
      {DATATYPE_REAL32, u"-.5", 0, Le(std::bit_cast<uint32_t>(-0.5f), 4)},
      {DATATYPE_REAL32, u"0x3F800000", 0, Le(0x3F800000, 4)},
      {DATATYPE_TIME_OF_DAY, u"0x", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_TIME_OF_DAY, u"abc", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_TIME_DIFFERENCE, u"3 days, 500 ms", 0, {0xF4, 0x01, 0x00, 0x00, 0x03, 0x00}},
      // The same text reads alike on every path: blanks around it, a "+", binary and "-0".
      {DATATYPE_UNSIGNED16, u"500 ", 0, {0xF4, 0x01}},
      {DATATYPE_UNSIGNED16, u" 500", 0, {0xF4, 0x01}},
      {DATATYPE_UNSIGNED16, u"\t500", 0, {0xF4, 0x01}},
      {DATATYPE_UNSIGNED16, u"+500", 0, {0xF4, 0x01}},
      {DATATYPE_UNSIGNED16, u"0b111110100", 0, {0xF4, 0x01}},
      {DATATYPE_UNSIGNED16, u"-0", 0, {0x00, 0x00}},
      {DATATYPE_UNSIGNED16, u"1e3", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_UNSIGNED8, u"1,5", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_UNSIGNED8, u"5 5", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_INTEGER8, u"-0b1", 0, {0xFF}},
      // Times: wholly a time, its day count in 0..65535, its milliseconds in their 28 bits
      // (a time of day within one day), a pattern of at most 48 bits; never wrapped or cut.
      {DATATYPE_TIME_DIFFERENCE, u"70000 days, 0 ms", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_TIME_DIFFERENCE, u"65535 days, 0 ms", 0, {0, 0, 0, 0, 0xFF, 0xFF}},
      {DATATYPE_TIME_DIFFERENCE, u"-1 days, 5 ms", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_TIME_DIFFERENCE, u"0 days, 300000000 ms", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_TIME_DIFFERENCE, u"0 days, 268435455 ms", 0, {0xFF, 0xFF, 0xFF, 0x0F, 0, 0}},
      {DATATYPE_TIME_DIFFERENCE, u"0 days, -1 ms", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_TIME_OF_DAY, u"0 days, 86400000 ms", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_TIME_OF_DAY, u"1 days, 86399999 ms", 0, {0xFF, 0x5B, 0x26, 0x05, 0x01, 0x00}},
      {DATATYPE_TIME_OF_DAY, u" 2 days,5 ms ", 0, {0x05, 0, 0, 0, 0x02, 0}},
      {DATATYPE_TIME_OF_DAY, u"0x10000000000000", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_TIME_OF_DAY, u"0x000300000005", 0, {0x05, 0, 0, 0, 0x03, 0}},
      {DATATYPE_TIME_DIFFERENCE, u"0x10000000", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_TIME_OF_DAY, u"1,5", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_TIME_OF_DAY, u"5 days", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_TIME_OF_DAY, u"5 days, 3 ms later", RIV_LOC_ERR_ILLEGAL, {}},
      // A bit string holds the digits 0 and 1 only: "1021" is no 101.
      {DATATYPE_BIT_STRING, u"1021", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_BIT_STRING, u"12", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_BIT_STRING, u"0b101", 0, {0x05}},
      {DATATYPE_BIT_STRING, u" 1101 ", 0, {0x0B}},
      // A real's bit pattern after blanks or a "+" is the pattern, never a C hexadecimal float;
      // a minus before a pattern is refused.
      {DATATYPE_REAL32, u" 0x3F800000", 0, Le(0x3F800000, 4)},
      {DATATYPE_REAL32, u"+0x3F800000", 0, Le(0x3F800000, 4)},
      {DATATYPE_REAL32, u"\t0x3F800000 ", 0, Le(0x3F800000, 4)},
      {DATATYPE_REAL64, u" 0x3FF0000000000000", 0, Le(0x3FF0000000000000ull, 8)},
      {DATATYPE_REAL32, u"-0x3F800000", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"0x1p3", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u" 0x1p3", RIV_LOC_ERR_ILLEGAL, {}},
      // A REAL32 decimal text is read once, to the nearest REAL32, never through a double.
      {DATATYPE_REAL32, u"1.000000178813934326171874", 0, Le(0x3F800001, 4)},
      {DATATYPE_REAL32, u"1e3", 0, Le(std::bit_cast<uint32_t>(1000.0f), 4)},
      // A decimal real is never octal: "014" is 14.
      {DATATYPE_REAL32, u"014", 0, Le(std::bit_cast<uint32_t>(14.0f), 4)},
      // A minus sign makes a number in any base, never all ones: -1 is no unsigned value.
      {DATATYPE_UNSIGNED64, u"-1", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_UNSIGNED64, u"-01", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_UNSIGNED64, u"-0x1", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_UNSIGNED8, u"-0x1", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_UNSIGNED64, u"-0", 0, Le(0, 8)},
      {DATATYPE_INTEGER8, u"-0x80", 0, {0x80}},
      {DATATYPE_INTEGER8, u"-0x81", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_INTEGER64, u"-0x8000000000000001", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_UNSIGNED64, u"0x10000000000000000", RIV_LOC_ERR_ILLEGAL, {}},
      // A real is the nearest value of its type (REAL32 123456789 is 123456792), its bit
      // pattern no wider than the type.
      {DATATYPE_REAL32, u"123456789", 0, Le(std::bit_cast<uint32_t>(123456792.0f), 4)},
      {DATATYPE_REAL32, u"16777217", 0, Le(std::bit_cast<uint32_t>(16777216.0f), 4)},
      {DATATYPE_REAL64, u"1.2345678901234567", 0, Le(std::bit_cast<uint64_t>(1.2345678901234567), 8)},
      {DATATYPE_REAL32, u"0x123456789", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"0x0000000000000001", 0, Le(1, 4)},
      {DATATYPE_REAL64, u"0x10000000000000000", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL64, u"0xFFEFFFFFFFFFFFFF", 0, Le(0xFFEFFFFFFFFFFFFF, 8)},
      // NaN is no number; infinity and numbers beyond the largest finite one lie outside the
      // type's range, as bit patterns too; the largest itself rounds in.
      {DATATYPE_REAL32, u"NaN", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL64, u"-nan", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"0x7FC00000", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"inf", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_REAL64, u"-Infinity", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_REAL32, u"0xFF800000", VALUE_ERR_VALUE_TOO_SMALL, {}},
      {DATATYPE_REAL32, u"1e39", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_REAL64, u"1e309", VALUE_ERR_VALUE_TOO_LARGE, {}},
      {DATATYPE_REAL32, u"3.4028235e38", 0, Le(0x7F7FFFFF, 4)},
      // A number other than 0 that the type holds only as 0 is no value of it; 0 is, and so
      // is a number the type holds nearer 0 than its normal numbers.
      {DATATYPE_REAL32, u"1e-50", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"-1d-46", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL64, u"1e-400", RIV_LOC_ERR_ILLEGAL, {}},
      {DATATYPE_REAL32, u"1e-45", 0, Le(1, 4)},
      {DATATYPE_REAL32, u"0.000e-50", 0, Le(0, 4)},
      {DATATYPE_REAL32, u"-0", 0, Le(0x80000000, 4)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " text " << Utf8(c.text));
    DYX_SetLastError(0);
    uint8_t bytes[8] = {};
    // The room matches the eight bytes above. It matters for the strings, octets and bit strings
    // in the table, which are all shorter; the fixed-size types bring their own length.
    uint32_t bits = 64;
    // Only a decimal real that would become 0 is told apart from the other refusals.
    bool becomesZero = false;
    // Lists the texts whose number is not 0 but is held as 0 by the row's type. A string view
    // compares the characters, where two plain pointers would compare addresses. A new row that
    // underflows has to be added here as well, or the check below expects false for it.
    // "0.000e-50" is missing because it really is 0.
    for (std::u16string_view text : {u"1e-50", u"-1d-46", u"1e-400"}) becomesZero |= text == c.text;
    EXPECT_EQ(EnteredRealBecomesZero(c.type, c.text), becomesZero);
    EXPECT_EQ(ParseEnteredValueText(c.type, c.text, bytes, &bits), c.error == 0);
    // A refusal has to leave the exact code, which is how too large, too small, wrong length and
    // malformed text are told apart. An accepted text must leave 0.
    EXPECT_EQ(DYX_GetLastError(), c.error);
    if (c.error == 0) {
      EXPECT_EQ(Bytes(bytes, bytes + c.bytes.size()), c.bytes);
    }
  }
}

// A refusal carries its reason, for the line the views write.
TEST_F(ValueTextTest, AnEnteredTextThatIsNoValueSaysWhy) {
  struct Case {
    uint32_t type;
    const char16_t* text;
    // Finer than the last error: a malformed number, a leading zero and a real that becomes 0
    // share one error code in the table above but have different faults here.
    TypedValueFault fault;
  };
  // The rows show which reason wins when several apply. "014abc" is malformed before its leading
  // zero counts. "0200" is read as 200, above the INTEGER8 maximum of 127, and is too large, while
  // "0127" fits and is refused for the leading zero alone. For times the fault names the part at
  // fault, so 70000 days and 300000000 ms give different reasons.
  const Case kCases[] = {
      {DATATYPE_UNSIGNED8, u" 12 ", TYPED_VALUE_OK},
      {DATATYPE_UNSIGNED8, u" ", TYPED_VALUE_EMPTY},
      {DATATYPE_UNSIGNED8, u"12abc", TYPED_VALUE_INVALID},
      {DATATYPE_UNSIGNED8, u"014", TYPED_VALUE_LEADING_ZERO},
      {DATATYPE_INTEGER64, u" -014 ", TYPED_VALUE_LEADING_ZERO},
      {DATATYPE_UNSIGNED16, u"09", TYPED_VALUE_LEADING_ZERO},
      {DATATYPE_UNSIGNED8, u"014abc", TYPED_VALUE_INVALID},
      // A leading 0 before a number the type cannot hold: refused as that number, never with a
      // spelling that is another number of the type (0xC8 is the INTEGER8 -56).
      {DATATYPE_INTEGER8, u"0200", TYPED_VALUE_TOO_LARGE},
      {DATATYPE_INTEGER8, u"-0200", TYPED_VALUE_TOO_SMALL},
      {DATATYPE_INTEGER8, u"0127", TYPED_VALUE_LEADING_ZERO},
      {DATATYPE_UNSIGNED8, u"0256", TYPED_VALUE_TOO_LARGE},
      {DATATYPE_VISIBLE_STRING, u"", TYPED_VALUE_EMPTY},
      {DATATYPE_OCTET_STRING, u" ", TYPED_VALUE_EMPTY},
      {DATATYPE_BIT_STRING, u"", TYPED_VALUE_EMPTY},
      {DATATYPE_OCTET_STRING, u"0G", TYPED_VALUE_INVALID},
      {DATATYPE_UNSIGNED8, u"-1", TYPED_VALUE_TOO_SMALL},
      {DATATYPE_UNSIGNED8, u"256", TYPED_VALUE_TOO_LARGE},
      {DATATYPE_REAL32, u"1e-50", TYPED_VALUE_BECOMES_ZERO},
      {DATATYPE_TIME_DIFFERENCE, u"70000 days, 0 ms", TYPED_VALUE_DAYS},
      {DATATYPE_TIME_DIFFERENCE, u"-1 days, 5 ms", TYPED_VALUE_DAYS},
      {DATATYPE_TIME_DIFFERENCE, u"0 days, 300000000 ms", TYPED_VALUE_MILLISECONDS},
      {DATATYPE_TIME_OF_DAY, u"0 days, 86400000 ms", TYPED_VALUE_MILLISECONDS},
      {DATATYPE_TIME_OF_DAY, u"0x10000000000000", TYPED_VALUE_TIME_PATTERN},
      {DATATYPE_TIME_OF_DAY, u"1,5", TYPED_VALUE_INVALID},
      {DATATYPE_BIT_STRING, u"1021", TYPED_VALUE_NOT_BINARY},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " text " << Utf8(c.text));
    uint8_t bytes[8] = {};
    uint32_t bits = 64;
    // Starts as OK, so a refusal that forgot to write its reason fails the comparison in the rows
    // that expect one.
    TypedValueFault fault = TYPED_VALUE_OK;
    EXPECT_EQ(ParseEnteredValueText(c.type, c.text, bytes, &bits, &fault), c.fault == TYPED_VALUE_OK);
    EXPECT_EQ(fault, c.fault);
  }
  // A time of day ends one millisecond before 24 hours: 24 * 60 * 60 * 1000 - 1 = 86399999. A time
  // difference may use all 28 bits of the field, up to 268435455.
  EXPECT_EQ(TypedTimeMillisecondsLimit(DATATYPE_TIME_OF_DAY), 86399999u);
  EXPECT_EQ(TypedTimeMillisecondsLimit(DATATYPE_TIME_DIFFERENCE), 0x0FFFFFFFu);
}

// The buffer and length are valid, so the missing text alone causes the refusal. An empty text is
// a different case, which ParseValueText reads as 0 for an UNSIGNED8.
TEST_F(ValueTextTest, ParseRefusesMissingArguments) {
  uint8_t bytes[8];
  uint32_t bits = 0;
  EXPECT_FALSE(ParseValueText(DATATYPE_UNSIGNED8, nullptr, bytes, &bits));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
}

// Every fixed-size type's limits go to text and back unchanged.
TEST_F(ValueTextTest, LimitsOfEveryFixedTypeRoundTripInEveryFormat) {
  // Runs over the codes themselves, not a list of types, so a type added below DATATYPE_LAST is
  // tested without a change here. A code without an entry in the type table ends the test.
  for (uint32_t code = 1; code <= DATATYPE_LAST; ++code) {
    const DataTypeInfo* info = DataTypeInfo::Find(code);
    ASSERT_NE(info, nullptr);
    // A size of 0 marks the types without a fixed length. They have no limits to convert and get a
    // round-trip test of their own further down.
    if (info->myBitSize == 0) continue;
    // The limits are bit patterns held in 64 bits, for signed integers and reals too. They can
    // therefore be written as bytes without regard to the kind of the type.
    for (uint64_t limit : {info->myMinimum, info->myMaximum}) {
      for (uint32_t format : {0u, 1u, 2u, 3u}) {
        // A time is read back from a day text or from a hexadecimal pattern, so there is no binary
        // text to test for it.
        if (info->myKind == VALUE_KIND_TIME && format == VALUE_DISPLAY_BINARY) continue;
        // "%g" keeps six digits: a real reads back only from its exact text.
        SCOPED_TRACE(testing::Message() << "code " << code << " limit " << limit << " format " << format);
        uint8_t bytes[8] = {};
        WriteValueBits(bytes, info->myBitSize, limit);
        char16_t text[kValueTextCapacity];
        ASSERT_NE(FormatValueText(bytes, code, format, info->myBitSize, 0x2000, 1, text, REAL_TEXT_EXACT), nullptr);
        uint8_t parsed[8] = {};
        uint32_t bits = 0;
        // Uses the lenient parser, which takes the non-negative patterns that the hexadecimal and
        // binary formats show for negative limits: INTEGER8 -128 is shown as "0x80" and has to
        // come back as the byte 80.
        ASSERT_TRUE(ParseValueText(code, text, parsed, &bits)) << Utf8(text);
        EXPECT_EQ(bits, info->myBitSize);
        // The day-and-millisecond text holds only the 28 bits of milliseconds.
        if (info->myKind == VALUE_KIND_TIME && format != VALUE_DISPLAY_HEXADECIMAL) bytes[3] &= 0x0F;
        // Compares all eight bytes, not just those of the type, so a parser that wrote past the
        // size of a shorter type would be noticed. For a time shown as days and milliseconds the
        // expected fourth byte was cut first: FF would come back as 0F.
        EXPECT_EQ(Bytes(parsed, parsed + 8), Bytes(bytes, bytes + 8)) << Utf8(text);
      }
    }
  }
}

TEST_F(ValueTextTest, VariableLengthValuesRoundTrip) {
  struct Case {
    uint32_t type;
    Bytes bytes;
  };
  // The time row holds 0x05265C00 = 86400000 ms, a full day, with 65535 days.
  // ParseEnteredValueText refuses that many milliseconds for a time of day, but a stored value has
  // to survive the way to text and back.
  const Case kCases[] = {
      {DATATYPE_VISIBLE_STRING, {'H', 'i', ' ', '!'}},
      {DATATYPE_OCTET_STRING, {0x00, 0x7F, 0x80, 0xFF}},
      {DATATYPE_UNICODE_STRING, {'x', 0, 0x3B, 0x04}},
      {DATATYPE_DOMAIN, {0x01}},
      {DATATYPE_TIME_OF_DAY, {0x00, 0x5C, 0x26, 0x05, 0xFF, 0xFF}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.type);
    uint32_t bitLength = uint32_t(c.bytes.size() * 8);
    // Copies the text out of the thread's storage before anything else runs. A string cannot be
    // built from a null pointer, so a new row needs a length that its type can be formatted with.
    std::u16string text = FormatValueText(c.bytes.data(), c.type, 0, bitLength, 0x2000, 1);
    uint8_t parsed[64] = {};
    // Offers the whole 64-byte buffer, 512 bits. The call has to shrink this to the length of the
    // text, which the next check compares with the original length.
    uint32_t bits = 512;
    ASSERT_TRUE(ParseValueText(c.type, text.c_str(), parsed, &bits));
    EXPECT_EQ(bits, bitLength);
    EXPECT_EQ(Bytes(parsed, parsed + c.bytes.size()), c.bytes);
  }
}

// The end pointer reports where the number stopped, which lets a caller notice trailing characters
// such as the "x". Without it the rest is silently ignored, and "1,5" gives 1 because the comma is
// no decimal point, whatever the locale of the process.
TEST_F(ValueTextTest, RealNumbersUseADecimalPointAndTheCLibraryRules) {
  const char* end = nullptr;
  EXPECT_EQ(ReadRealNumber("2.75x", &end), 2.75);
  EXPECT_STREQ(end, "x");
  EXPECT_EQ(ReadRealNumber("1,5"), 1.0);
  // A zero handle is what the C library returns when a locale could not be created, so this
  // confirms that the locale for numbers exists.
  EXPECT_NE(ValueTextNumberLocale(), locale_t(0));
}

// ---- CheckValueLimits ----

struct LimitCase {
  const char* what;
  // The size the object declares, which is compared with valueBits. kTypeBitLength stands for the
  // size of the type instead, and the rows of strings, times and domains give 0 because their size
  // is not compared.
  uint32_t objectBits;
  uint32_t type;
  uint32_t valueBits;
  Bytes value;
  // Little-endian bytes in the type of the value. A row may give one limit without the other, and
  // the missing one is not checked.
  Bytes low;    // empty = no limit
  Bytes high;
  uint32_t error;  // 0 = fits
};

// The 24-bit rows show why the sign matters: FF FF FF is -1 and lies between -8388608 and 16, but
// read as unsigned it would be 16777215 and too large. NaN passes both limits, since a comparison
// with it is false either way. A BOOLEAN is accepted in a byte although the type has one bit.
// Strings may hold 256 characters here, one more than FormatValueText can show.
const LimitCase kLimitCases[] = {
    {"signed below the low limit", 8, DATATYPE_INTEGER8, 8, {0xF5}, {0xF6}, {}, VALUE_ERR_VALUE_TOO_SMALL},
    {"signed at the low limit", 8, DATATYPE_INTEGER8, 8, {0xF6}, {0xF6}, {0x0A}, 0},
    {"signed above the high limit", 8, DATATYPE_INTEGER8, 8, {0x0B}, {0xF6}, {0x0A}, VALUE_ERR_VALUE_TOO_LARGE},
    {"signed 24-bit", 24, DATATYPE_INTEGER24, 24, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x80}, {0x10, 0, 0}, 0},
    {"signed 24-bit above", 24, DATATYPE_INTEGER24, 24, {0x11, 0, 0}, {0x00, 0x00, 0x80}, {0x10, 0, 0},
     VALUE_ERR_VALUE_TOO_LARGE},
    {"signed 64-bit", 64, DATATYPE_INTEGER64, 64, Le(0x8000000000000000, 8), Le(0xFFFFFFFFFFFFFFFF, 8), {},
     VALUE_ERR_VALUE_TOO_SMALL},
    {"unsigned above", 16, DATATYPE_UNSIGNED16, 16, {0x00, 0x01}, {0x10, 0x00}, {0xFF, 0x00}, VALUE_ERR_VALUE_TOO_LARGE},
    {"unsigned below", 16, DATATYPE_UNSIGNED16, 16, {0x0F, 0x00}, {0x10, 0x00}, {0xFF, 0x00}, VALUE_ERR_VALUE_TOO_SMALL},
    {"unsigned 64-bit top", 64, DATATYPE_UNSIGNED64, 64, Le(~0ull, 8), Le(1, 8), Le(~0ull, 8), 0},
    {"no limits", 32, DATATYPE_UNSIGNED32, 32, Le(0xFFFFFFFF, 4), {}, {}, 0},
    {"the type's size", kTypeBitLength, DATATYPE_UNSIGNED32, 32, Le(7, 4), {}, {}, 0},
    {"boolean in a byte", kTypeBitLength, DATATYPE_BOOLEAN, 8, {1}, {}, {}, 0},
    {"size differs", 8, DATATYPE_UNSIGNED8, 16, {0, 0}, {}, {}, VALUE_ERR_INVALID_DATA_LENGTH},
    {"integer wider than 8 bytes", 72, DATATYPE_UNSIGNED64, 72, Bytes(9, 0), {}, {}, VALUE_ERR_INVALID_DATA_LENGTH},
    {"real32 above", 32, DATATYPE_REAL32, 32, Le(0x40000000, 4), {}, Le(0x3FC00000, 4), VALUE_ERR_VALUE_TOO_LARGE},
    {"real32 below", 32, DATATYPE_REAL32, 32, Le(0xC0000000, 4), Le(0xBF800000, 4), {}, VALUE_ERR_VALUE_TOO_SMALL},
    {"real32 NaN", 32, DATATYPE_REAL32, 32, Le(0x7FC00000, 4), Le(0xBF800000, 4), Le(0x3F800000, 4), 0},
    {"real size differs", 64, DATATYPE_REAL32, 32, Le(0, 4), {}, {}, VALUE_ERR_INVALID_DATA_LENGTH},
    {"real64 above", 64, DATATYPE_REAL64, 64, Le(0x4000000000000000, 8), {}, Le(0x3FF0000000000000, 8),
     VALUE_ERR_VALUE_TOO_LARGE},
    {"real64 inside", 64, DATATYPE_REAL64, 64, Le(0x3FF0000000000000, 8), Le(0xBFF0000000000000, 8),
     Le(0x3FF0000000000000, 8), 0},
    {"visible string of 256 bytes", 0, DATATYPE_VISIBLE_STRING, 2048, Bytes(256, 'a'), {}, {}, 0},
    {"visible string of 257 bytes", 0, DATATYPE_VISIBLE_STRING, 2056, Bytes(257, 'a'), {}, {},
     VALUE_ERR_INVALID_DATA_LENGTH},
    {"octet string of 257 bytes", 0, DATATYPE_OCTET_STRING, 2056, Bytes(257, 0), {}, {}, VALUE_ERR_INVALID_DATA_LENGTH},
    {"unicode string of odd bytes", 0, DATATYPE_UNICODE_STRING, 24, Bytes(3, 0), {}, {}, VALUE_ERR_INVALID_DATA_LENGTH},
    {"unicode string of 512 bytes", 0, DATATYPE_UNICODE_STRING, 4096, Bytes(512, 0), {}, {}, 0},
    {"unicode string of 514 bytes", 0, DATATYPE_UNICODE_STRING, 4112, Bytes(514, 0), {}, {},
     VALUE_ERR_INVALID_DATA_LENGTH},
    {"time of any size", 0, DATATYPE_TIME_OF_DAY, 8, {0}, {}, {}, 0},
    {"domain of any size", 0, DATATYPE_DOMAIN, 80000, Bytes(10000, 0), {}, {}, 0},
    {"extended code", 8, 0x40, 64, Bytes(8, 0), {}, {}, 0},
};

TEST_F(ValueTextTest, CheckValueLimitsByKind) {
  for (const LimitCase& c : kLimitCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    // An empty list has to be turned into a null pointer by hand, because null is how "no limit"
    // is passed, and the data pointer of an empty vector is not certain to be null.
    bool fits = CheckValueLimits(c.objectBits, c.value.data(), c.type, c.valueBits,
                                 c.low.empty() ? nullptr : c.low.data(), c.high.empty() ? nullptr : c.high.data());
    EXPECT_EQ(fits, c.error == 0);
    EXPECT_EQ(DYX_GetLastError(), c.error);
  }
}

// The order of the checks is part of the result. The value 50 for a read-only object is reported
// as too large and not as a missing write access, so a user hears about the value first.
TEST_F(ValueTextTest, ReadOnlyAndConstantObjectsRefuseValuesThatFit) {
  struct Case {
    uint32_t access;
    uint8_t value;
    uint32_t error;
  };
  const Case kCases[] = {
      {0, 5, VALUE_ERR_NO_WRITE_ACCESS},  // RO
      {3, 5, VALUE_ERR_NO_WRITE_ACCESS},  // CONST
      {2, 5, 0},                          // RW
      {1, 5, 0},                          // WO
      {0, 50, VALUE_ERR_VALUE_TOO_LARGE}, // the limits come first
  };
  // Limits of 1 and 10 put the value 5 inside and 50 outside, so the access code alone decides the
  // first four rows.
  const uint8_t low = 1, high = 10;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "access " << c.access << " value " << int(c.value));
    DYX_SetLastError(0);
    // Here the limits come before the value and its length, while CheckValueLimits takes the value
    // first. The limits and the value are all pointers to bytes, so arguments in the wrong order
    // would still compile.
    EXPECT_EQ(CheckObjectValue(8, DATATYPE_UNSIGNED8, c.access, &low, &high, 8, &c.value), c.error == 0);
    EXPECT_EQ(DYX_GetLastError(), c.error);
  }
}

}  // namespace
