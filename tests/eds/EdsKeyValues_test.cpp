// EDS key values: numbers and $NODEID formulas, range findings, time and date forms,
// floats, string limits, object type names and access types.
#include "eds/EdsKeyValues.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "eds/EdsDocument.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

constexpr int64_t kAllOnes = -1;  // maximum 0xFFFFFFFFFFFFFFFF, compared without sign

// The texts the findings quote, as a language table would give them.
const char kTable[] =
    "LOC_ERROR_EDS_MAX_VALUE_IS\tMaximum is %1\n"
    "LOC_ERROR_EDS_MIN_VALUE_IS\tMinimum is %1\n"
    "LOC_ERROR_EDS_BAD_OCTAL_VALUE\tBad octal\n"
    "LOC_ERROR_EDS_BAD_DECIMAL_VALUE\tBad decimal\n"
    "LOC_ERROR_EDS_BAD_HEX_VALUE\tBad hex\n"
    "LOC_ERROR_EDS_WRONG_TIME_FORMAT\tTime hh:mmAM\n"
    "LOC_ERROR_EDS_WRONG_DATE_FORMAT_VER3\tDate mm-dd-yy\n"
    "LOC_ERROR_EDS_WRONG_DATE_FORMAT_VER4\tDate mm-dd-yyyy\n";

// The findings quote localized texts, so the suite loads its own small table once for all its
// tests. Each test then gets a cleared last error and builds its own document.
class EdsKeyValuesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // If the process already has a localization object, it is used as it is, and ourCreated stays
    // false so that the teardown does not destroy what this suite did not create.
    if (DYX_GlobalLocalization) return;
    // mkstemp writes the generated name back into its argument, so this has to be a writable array
    // and not a pointer to a literal.
    char path[] = "/tmp/eds_key_values_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The size less one leaves out the literal's terminating zero, which does not belong in the
    // text file.
    ASSERT_EQ(write(fd, kTable, sizeof kTable - 1), ssize_t(sizeof kTable - 1));
    close(fd);
    ASSERT_TRUE(DYX_Localization::Create());
    ourCreated = true;
    // An expectation and not an assertion, so that a failed load still reaches the removal of the
    // temporary file.
    EXPECT_TRUE(DYX_GlobalLocalization->LoadTable(path));
    unlink(path);
  }
  static void TearDownTestSuite() {
    if (ourCreated) DYX_Localization::Destroy();
    ourCreated = false;
  }
  void SetUp() override { DYX_SetLastError(0); }

  // A document with one section [S1] holding the key; the key is at line 1.
  EdsKey* MakeKey(const char* name, const std::string& value, EdsValueType type, uint32_t version = 4) {
    // The value type is set by hand because CheckKeyValue chooses its conversion by it. The
    // returned key lives in myDocument, which the next call replaces, so a key must not be used
    // after another MakeKey.
    bool tokenized = false;
    myDocument = LoadText(std::string("[S1]\n") + name + "=" + value + "\n", nullptr, 0, &tokenized);
    EXPECT_TRUE(tokenized);
    myDocument->myEdsVersion = version;
    EdsKey* key = myDocument->FindSection("S1")->FindKey(name);
    key->myValueType = type;
    return key;
  }

  // Owned by the fixture so that keys and messages stay readable after MakeKey returns.
  std::unique_ptr<EdsDocument> myDocument;
  static inline bool ourCreated = false;
};

// ---------------------------------------------------------------------------------------
// Integers and $NODEID formulas

struct IntegerCase {
  const char* value;
  EdsValueType type;
  // Bits of the target type. For signed values it decides when a hexadecimal or octal number is a
  // negative pattern: 0xFF with width 8 is -1, while 0xFFFF with width 0 stays 65535.
  uint32_t width;
  int64_t minimum;
  // For unsigned values the bits are compared without sign, so -1 here allows the full 64-bit
  // range.
  int64_t maximum;
  // Independent of code: a comment behind a number gives a warning, and yet the conversion
  // succeeds.
  bool ok;
  // Signed storage, so the unsigned 18446744073709551615 is expected as -1.
  int64_t expected;        // the value held on success
  int32_t multiplier;      // the node-id factor on success
  uint32_t code;           // the finding, 0 for none
  uint32_t severity;
  uint32_t column;         // of the finding, counted from the value's start
  const char* argument;    // of the finding
};

constexpr EdsValueType U = EDS_VALUE_UNSIGNED;
constexpr EdsValueType S = EDS_VALUE_SIGNED;
constexpr EdsValueType B = EDS_VALUE_BOOLEAN;
constexpr uint32_t W = EDS_SEVERITY_WARNING;
constexpr uint32_t E = EDS_SEVERITY_ERROR;

// Code 43 is an invalid value, 45 too large, 46 too small and 16 a comment behind the number. A
// leading zero means octal, so 032 is 3 * 8 + 2 = 26 and 089 is invalid. A formula has one
// $NODEID, at most one factor and at most one added number. For $NODEID+0x200 with maximum 0x1FF
// the added 512 alone exceeds 511; the node id is not counted. With width 8, 0x80 is 128 - 256 =
// -128, but -0xFF is -255 and too small. The factor 128 no longer fits a signed byte.
const IntegerCase kIntegerCases[] = {
    // Bases and digits.
    {"0x1A", U, 0, 0, 255, true, 26, 0, 0, 0, 0, nullptr},
    {"0X1a", U, 0, 0, 255, true, 26, 0, 0, 0, 0, nullptr},
    {"032", U, 0, 0, 255, true, 26, 0, 0, 0, 0, nullptr},
    {"0", U, 0, 0, 255, true, 0, 0, 0, 0, 0, nullptr},
    {"1 000", U, 0, 0, kAllOnes, true, 1000, 0, 0, 0, 0, nullptr},
    {"18446744073709551615", U, 0, 0, kAllOnes, true, -1, 0, 0, 0, 0, nullptr},
    {"089", U, 0, 0, 255, false, 0, 0, 43, E, 0, "Bad octal"},
    {"12abc", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "Bad decimal"},
    {"0x1G", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 3, "0x1G"},
    {"1.5", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 1, "1.5"},
    // Comments behind the number.
    {"12 ; twelve", U, 0, 0, 255, true, 12, 0, 16, W, 3, ""},
    {"12;a+b*c", U, 0, 0, 255, true, 12, 0, 16, W, 2, ""},
    // Formulas.
    {"$NODEID+0x180", U, 0, 0, kAllOnes, true, 0x180, 1, 0, 0, 0, nullptr},
    {"0x180 + $nodeid", U, 0, 0, kAllOnes, true, 0x180, 1, 0, 0, 0, nullptr},
    {"$NODEID", U, 0, 0, kAllOnes, true, 0, 1, 0, 0, 0, nullptr},
    {"2*$NODEID+1", U, 0, 0, kAllOnes, true, 1, 2, 0, 0, 0, nullptr},
    {"$NODEID*2+1", U, 0, 0, kAllOnes, true, 1, 2, 0, 0, 0, nullptr},
    {"1+$NODEID*2", U, 0, 0, kAllOnes, true, 1, 2, 0, 0, 0, nullptr},
    {"1+2*$NODEID", U, 0, 0, kAllOnes, true, 1, 2, 0, 0, 0, nullptr},
    {"$NODEID*3", U, 0, 0, kAllOnes, true, 0, 3, 0, 0, 0, nullptr},
    {"-2*$NODEID+0x10", S, 32, INT32_MIN, INT32_MAX, true, 0x10, -2, 0, 0, 0, nullptr},
    {"$NODEID ;id", U, 0, 0, kAllOnes, true, 0, 1, 16, W, 8, ""},
    {"$NODEID+$NODEID", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "$NODEID+$NODEID"},
    {"$NODEID+1+2", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "$NODEID+1+2"},
    {"1+2", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "1+2"},
    {"2*$NODEID*2", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "2*$NODEID*2"},
    {"$NODEID+1*2", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "$NODEID+1*2"},
    {"1+2+3+4", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "1+2+3+4"},
    {"$NODEID+", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "$NODEID+"},
    {"$NODEID-1", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "$NODEID-1"},
    {"$NODEID+-5", S, 32, INT32_MIN, INT32_MAX, false, 0, 0, 43, E, 0, "$NODEID+-5"},
    {"$NODEID+1", B, 0, 0, 1, false, 0, 0, 43, E, 0, "$NODEID+1"},
    // Ranges.
    {"255", U, 0, 0, 255, true, 255, 0, 0, 0, 0, nullptr},
    {"256", U, 0, 0, 255, false, 0, 0, 45, E, 0, "Maximum is 255"},
    {"0xFFFFFFFF", U, 0, 0, 0xFFFFFFFF, true, 0xFFFFFFFF, 0, 0, 0, 0, nullptr},
    {"-5", U, 0, 0, 255, false, 0, 0, 46, E, 0, "Minimum is 0"},
    {"-0", B, 0, 0, 1, true, 0, 0, 0, 0, 0, nullptr},
    {"-0", U, 0, 0, 255, true, 0, 0, 0, 0, 0, nullptr},
    {"-0x0", U, 0, 0, 255, true, 0, 0, 0, 0, 0, nullptr},
    {"2", B, 0, 0, 1, false, 0, 0, 45, E, 0, "Maximum is 1"},
    {"5", U, 0, 10, 20, false, 0, 0, 46, E, 0, "Minimum is 10"},
    {"$NODEID+0x200", U, 0, 0, 0x1FF, false, 0, 0, 45, E, 0, "Maximum is 511"},
    // Signed: hexadecimal and octal numbers are bit patterns of the width.
    {"0xFF", S, 8, -128, 127, true, -1, 0, 0, 0, 0, nullptr},
    {"0x80", S, 8, -128, 127, true, -128, 0, 0, 0, 0, nullptr},
    {"0377", S, 8, -128, 127, true, -1, 0, 0, 0, 0, nullptr},
    {"0x7F", S, 8, -128, 127, true, 127, 0, 0, 0, 0, nullptr},
    {"255", S, 8, -1000, 1000, true, 255, 0, 0, 0, 0, nullptr},
    {"255", S, 8, -128, 127, false, 0, 0, 45, E, 0, "Maximum is 127"},
    {"-0x01", S, 8, -128, 127, true, -1, 0, 0, 0, 0, nullptr},
    {"-129", S, 8, -128, 127, false, 0, 0, 46, E, 0, "Minimum is -128"},
    {"0xFFFF", S, 0, INT64_MIN, INT64_MAX, true, 0xFFFF, 0, 0, 0, 0, nullptr},
    // Signed: a number written with "-" is the magnitude as written, negated; only then is
    // the range tested.
    {"-0x80000000", S, 32, INT32_MIN, INT32_MAX, true, INT32_MIN, 0, 0, 0, 0, nullptr},
    {"-020000000000", S, 32, INT32_MIN, INT32_MAX, true, INT32_MIN, 0, 0, 0, 0, nullptr},
    {"-0x80", S, 8, -128, 127, true, -128, 0, 0, 0, 0, nullptr},
    {"-0xFF", S, 8, -128, 127, false, 0, 0, 46, E, 0, "Minimum is -128"},
    {"-0x81", S, 8, -128, 127, false, 0, 0, 46, E, 0, "Minimum is -128"},
    {"-0", S, 8, -128, 127, true, 0, 0, 0, 0, 0, nullptr},
    {"-0x8000000000000000", S, 64, INT64_MIN, INT64_MAX, true, INT64_MIN, 0, 0, 0, 0, nullptr},
    {"-0x8000000000000001", S, 64, INT64_MIN, INT64_MAX, false, 0, 0, 46, E, 0, "Minimum is -9223372036854775808"},
    // A pattern wider than the type is a number too large for it, not a negative one.
    {"0x1FF", S, 8, -128, 127, false, 0, 0, 45, E, 0, "Maximum is 127"},
    {"0x180", S, 8, -128, 127, false, 0, 0, 45, E, 0, "Maximum is 127"},
    {"0xFFFFFFFFFFFFFFFF", S, 64, INT64_MIN, INT64_MAX, true, -1, 0, 0, 0, 0, nullptr},
    {"18446744073709551615", S, 64, INT64_MIN, INT64_MAX, false, 0, 0, 45, E, 0, "Maximum is 9223372036854775807"},
    // Numbers past 64 bits are out of every range; they never wrap.
    {"18446744073709551616", U, 0, 0, 0xFFFFFFFF, false, 0, 0, 45, E, 0, "Maximum is 4294967295"},
    {"18446744073709551615", U, 0, 0, kAllOnes, true, -1, 0, 0, 0, 0, nullptr},
    {"0x10000000000000000", U, 0, 0, kAllOnes, false, 0, 0, 45, E, 0, "Maximum is 18446744073709551615"},
    {"-18446744073709551616", U, 0, 0, 255, false, 0, 0, 46, E, 0, "Minimum is 0"},
    {"0x10000000000000001", S, 8, -128, 127, false, 0, 0, 45, E, 0, "Maximum is 127"},
    {"-0x10000000000000000", S, 8, -128, 127, false, 0, 0, 46, E, 0, "Minimum is -128"},
    {"$NODEID+18446744073709551616", U, 0, 0, kAllOnes, false, 0, 0, 45, E, 0, "Maximum is 18446744073709551615"},
    // The node-id factor is stored in one signed byte.
    {"$NODEID*127+1", U, 0, 0, kAllOnes, true, 1, 127, 0, 0, 0, nullptr},
    {"-128*$NODEID", S, 32, INT32_MIN, INT32_MAX, true, 0, -128, 0, 0, 0, nullptr},
    {"$NODEID*128+1", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "$NODEID*128+1"},
    {"-129*$NODEID", S, 32, INT32_MIN, INT32_MAX, false, 0, 0, 43, E, 0, "-129*$NODEID"},
    {"$NODEID*0x100000001", U, 0, 0, kAllOnes, false, 0, 0, 43, E, 0, "$NODEID*0x100000001"},
};

// Each row gets a new document, so the message count belongs to that row alone.
TEST_F(EdsKeyValuesTest, IntegersAndNodeIdFormulas) {
  for (const IntegerCase& c : kIntegerCases) {
    SCOPED_TRACE(c.value);
    EdsKey* key = MakeKey("Value", c.value, c.type);
    EXPECT_EQ(CheckKeyValue(key, myDocument.get(), c.width, c.minimum, c.maximum), c.ok);
    // Value and multiplier are compared on success alone; the rows that fail carry zeros there as
    // fillers.
    if (c.ok) {
      EXPECT_EQ(key->myValue, c.expected);
      EXPECT_EQ(key->myMultiplier, c.multiplier);
    }
    // A row without a code must leave no message at all, not even a warning.
    if (!c.code) {
      EXPECT_EQ(myDocument->myMessages.Count(), 0);
      continue;
    }
    // An assertion, because the lines below index the first message.
    ASSERT_EQ(myDocument->myMessages.Count(), 1);
    const EdsMessage& message = myDocument->myMessages[0];
    EXPECT_EQ(message.myCode, c.code);
    EXPECT_EQ(message.Severity(), c.severity);
    EXPECT_EQ(ArgumentOf(&message), c.argument);
    uint32_t line, column;
    myDocument->GetMessageLine(0, &line, &column);
    EXPECT_EQ(line, 1u);
    // Columns count from 0 at the start of the line. For 0x1G the finding is at the letter G, 3
    // characters into the value, so column 9 is expected.
    EXPECT_EQ(column, 6 + c.column);  // the value starts behind "Value="
  }
}

// The same kind of comment gives code 16 for the key Value but another warning for Count, so the
// key's name matters. The number 3 in front of it is still taken.
TEST_F(EdsKeyValuesTest, CommentInACountKeyIsTheSubIndexFinding) {
  EdsKey* key = MakeKey("Count", "3 ; three", U);
  EXPECT_TRUE(CheckKeyValue(key, myDocument.get(), 0, 0, 255));
  EXPECT_EQ(key->myValue, 3);
  ASSERT_EQ(myDocument->myMessages.Count(), 1);
  EXPECT_EQ(myDocument->myMessages[0].myCode, uint32_t(EDS_MSG_BIT_EXTENDED_SUBINDICES_NOT_SUPPORTED));
  EXPECT_EQ(myDocument->myMessages[0].Severity(), uint32_t(EDS_SEVERITY_WARNING));
}

// A failed key is marked as failed instead of keeping its requested type. Its text stays as
// written and its value is 0, so later code can still show the text.
TEST_F(EdsKeyValuesTest, FailedConversionLeavesAReadableText) {
  EdsKey* key = MakeKey("DefaultValue", "0x1G", U);
  EXPECT_FALSE(CheckKeyOrInvalidate(key, myDocument.get(), 0, 0, 255));
  EXPECT_EQ(key->myValueType, EDS_VALUE_FAILED);
  EXPECT_STREQ(key->myText, "0x1G");
  EXPECT_EQ(key->myValue, 0);
  // Converting a failed text again is refused with the framework's code.
  EXPECT_FALSE(CheckKeyValue(key, myDocument.get(), 0, 0, 255));
  // Two messages now exist, and the one from the second call stands at index 0. The order in the
  // list is thus not the order in which the messages were raised.
  ASSERT_EQ(myDocument->myMessages.Count(), 2);
  EXPECT_EQ(myDocument->myMessages[0].myCode, uint32_t(RIV_LOC_ERR_NOT_IMPLEMENTED));
  EXPECT_EQ(myDocument->myMessages[0].Severity(), uint32_t(EDS_SEVERITY_ERROR));
  EXPECT_EQ(myDocument->myErrorCount, 2);
}

// The three functions return false, so a check can report and fail in one statement. Each formats
// its limit by its own rule: all ones is 18446744073709551615 for the unsigned maximum but would
// be -1 for the signed one.
TEST_F(EdsKeyValuesTest, RangeReportsQuoteTheirLimit) {
  struct Case {
    const char* what;
    int which;
    uint32_t code;
    const char* argument;
  };
  const Case cases[] = {
      {"below a negative minimum", 0, 46, "Minimum is -10"},
      {"above an unsigned maximum", 1, 45, "Maximum is 18446744073709551615"},
      {"above a signed maximum", 2, 45, "Maximum is -1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EdsKey* key = MakeKey("K", "1", U);
    bool result = c.which == 0   ? ReportBelowMinimum(key, myDocument.get(), -10)
                  : c.which == 1 ? ReportAboveMaximum(key, myDocument.get(), ~uint64_t(0), EDS_SEVERITY_WARNING)
                                 : ReportAboveSignedMaximum(key, myDocument.get(), -1);
    EXPECT_FALSE(result);
    ASSERT_EQ(myDocument->myMessages.Count(), 1);
    EXPECT_EQ(myDocument->myMessages[0].myCode, c.code);
    EXPECT_EQ(ArgumentOf(&myDocument->myMessages[0]), c.argument);
    // The unsigned report takes its severity from the caller, here a warning (1). The other two
    // have no such argument and record an error (2).
    EXPECT_EQ(myDocument->myMessages[0].Severity(), c.which == 1 ? 1u : 2u);
  }
}

// ---------------------------------------------------------------------------------------
// Time, date, floats, strings

struct FormCase {
  const char* value;
  EdsValueType type;
  uint32_t version;
  const char* warning;  // the argument of the warning, null for none
};

// A time needs two digits for hour and minute, upper-case AM or PM and nothing behind it; hours 00
// to 12 pass, 13 does not, and neither does minute 60. A date is month, day, year, with two year
// digits in version 3 and four in version 4. Month 13 and day 0 are reported, and the last year
// taken is 9998.
const FormCase kFormCases[] = {
    {"09:05AM", EDS_VALUE_TIME, 4, nullptr},
    {"12:59PM", EDS_VALUE_TIME, 4, nullptr},
    {"00:00AM", EDS_VALUE_TIME, 3, nullptr},
    {"9:05AM", EDS_VALUE_TIME, 4, "Time hh:mmAM"},
    {"09:05 am", EDS_VALUE_TIME, 4, "Time hh:mmAM"},
    {"09:05am", EDS_VALUE_TIME, 4, "Time hh:mmAM"},
    {"13:00PM", EDS_VALUE_TIME, 4, "Time hh:mmAM"},
    {"10:60AM", EDS_VALUE_TIME, 4, "Time hh:mmAM"},
    {"09:05AMX", EDS_VALUE_TIME, 4, "Time hh:mmAM"},
    {"-1:05AM", EDS_VALUE_TIME, 4, "Time hh:mmAM"},
    {"03-27-2008", EDS_VALUE_DATE, 4, nullptr},
    {"03-27-2008", EDS_VALUE_DATE, 3, "Date mm-dd-yy"},
    {"03-27-08", EDS_VALUE_DATE, 3, nullptr},
    {"03-27-08", EDS_VALUE_DATE, 4, "Date mm-dd-yyyy"},
    {"3-27-2008", EDS_VALUE_DATE, 4, "Date mm-dd-yyyy"},
    {"3-27-2008", EDS_VALUE_DATE, 3, "Date mm-dd-yy"},
    {"13-01-2008", EDS_VALUE_DATE, 4, "Date mm-dd-yyyy"},
    {"02-00-2008", EDS_VALUE_DATE, 4, "Date mm-dd-yyyy"},
    {"12-31-9998", EDS_VALUE_DATE, 4, nullptr},
    {"01-01-9999", EDS_VALUE_DATE, 4, "Date mm-dd-yyyy"},
    {"2008-03-27", EDS_VALUE_DATE, 4, "Date mm-dd-yyyy"},
};

// A wrong form is no reason to reject the key: the check returns true for each row, and a warning
// is the sole trace.
TEST_F(EdsKeyValuesTest, TimeAndDateFormsWarnButPass) {
  for (const FormCase& c : kFormCases) {
    SCOPED_TRACE(testing::Message() << c.value << " version " << c.version);
    // The key name is the same for times and dates; the value type passed here selects the check.
    EdsKey* key = MakeKey("CreationDate", c.value, c.type, c.version);
    EXPECT_TRUE(CheckKeyValue(key, myDocument.get(), 0, 0, 0));
    if (!c.warning) {
      EXPECT_EQ(myDocument->myMessages.Count(), 0);
      continue;
    }
    ASSERT_EQ(myDocument->myMessages.Count(), 1);
    const EdsMessage& message = myDocument->myMessages[0];
    EXPECT_EQ(message.myCode, uint32_t(EDS_MSG_INVALID_VALUE));
    EXPECT_EQ(message.Severity(), uint32_t(EDS_SEVERITY_WARNING));
    EXPECT_EQ(ArgumentOf(&message), c.warning);
    // The key's text points into the document's own text, so the difference is the value's offset.
    // The whole value is marked, not the character that broke the form.
    EXPECT_EQ(message.myOffset, uint32_t(key->myText - myDocument->Text()));
  }
}

// The decimal separator is a point: 1,5 fails at the comma. The trailing f of a C literal is
// refused as well, and a leading plus is allowed.
TEST_F(EdsKeyValuesTest, FloatsAreReadWithADecimalPoint) {
  struct Case {
    const char* value;
    uint32_t width;
    bool ok;
    double expected;
    uint32_t errorColumn;  // of message 43 when not ok
  };
  const Case cases[] = {
      {"1.5e3", 64, true, 1500.0, 0}, {"1.5e3", 32, true, 1500.0, 0}, {"-2.25", 64, true, -2.25, 0},
      {"+4", 32, true, 4.0, 0},       {"1,5", 64, false, 0, 7},       {"1.5f", 32, false, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " width " << c.width);
    EdsKey* key = MakeKey("Value", c.value, EDS_VALUE_FLOAT);
    EXPECT_EQ(CheckKeyValue(key, myDocument.get(), c.width, 0, 0), c.ok);
    if (!c.ok) {
      ASSERT_EQ(myDocument->myMessages.Count(), 1);
      EXPECT_EQ(myDocument->myMessages[0].myCode, uint32_t(EDS_MSG_INVALID_VALUE));
      EXPECT_EQ(myDocument->myMessages[0].Severity(), uint32_t(EDS_SEVERITY_ERROR));
      uint32_t line, column;
      myDocument->GetMessageLine(0, &line, &column);
      EXPECT_EQ(column, c.errorColumn);
      // The argument is the rest of the value from the offending character on. Column 7 less the 6
      // characters of the key and its equals sign is 1, which leaves ",5" of 1,5.
      EXPECT_STREQ(myDocument->myMessages[0].NarrowArgument(), c.value + (c.errorColumn - 6));
      continue;
    }
    EXPECT_EQ(myDocument->myMessages.Count(), 0);
    // A 32-bit real is held as float bits in the low half with the high half 0, and a 64-bit real
    // fills all of myValue. Reading the wrong width would give another number, so the two are
    // unpacked separately, with memcpy because the bits must not be converted.
    if (c.width == 32) {
      EXPECT_EQ(key->High(), 0);
      uint32_t bits = key->Low();
      float value;
      std::memcpy(&value, &bits, sizeof value);
      EXPECT_EQ(value, float(c.expected));
    } else {
      uint64_t bits = uint64_t(key->myValue);
      double value;
      std::memcpy(&value, &bits, sizeof value);
      EXPECT_EQ(value, c.expected);
    }
  }
}

TEST_F(EdsKeyValuesTest, FloatBitPatternInHexadecimal) {
  EdsKey* key = MakeKey("DefaultValue", "0x3F800000", EDS_VALUE_FLOAT);
  EXPECT_TRUE(CheckKeyValue(key, myDocument.get(), 32, 0, 0));
  EXPECT_EQ(key->Low(), 0x3F800000u);
  EXPECT_EQ(key->High(), 0);
  key = MakeKey("DefaultValue", "$NODEID+0x3F800000", EDS_VALUE_FLOAT);
  EXPECT_FALSE(CheckKeyValue(key, myDocument.get(), 32, 0, 0));
}

TEST_F(EdsKeyValuesTest, ARealBeyondItsTypeIsRefused) {
  // A bit pattern wider than the type: its low bits would be another number (0x123456789 is
  // no REAL32); a decimal number beyond the type's largest would be infinity.
  struct Case {
    const char* value;
    uint32_t width;
    const char* largest;  // the finding's limit (a minus: the least); null: taken
  };
  // 0x100000000 needs 33 bits and 0x10000000000000000 needs 65, one more than their types have.
  // 3.5e38 is refused as a REAL32 but taken as a REAL64, while 3.4028235e38 rounds to the largest
  // REAL32 and passes.
  const Case cases[] = {
      {"0xFFFFFFFF", 32, nullptr},
      {"0x100000000", 32, "0xFFFFFFFF"},
      {"0x123456789", 32, "0xFFFFFFFF"},
      {"0xFFFFFFFFFFFFFFFF", 64, nullptr},
      {"0x10000000000000000", 64, "0xFFFFFFFFFFFFFFFF"},
      // A number beyond the type's largest would be held as infinity.
      {"3.4028235e38", 32, nullptr},
      {"3.5e38", 32, "3.4028235e+38"},
      {"-3.5e38", 32, "-3.4028235e+38"},
      {"3.5e38", 64, nullptr},
      {"1e309", 64, "1.7976931348623157e+308"},
      {"-1e309", 64, "-1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " width " << c.width);
    EdsKey* key = MakeKey("DefaultValue", c.value, EDS_VALUE_FLOAT);
    EXPECT_EQ(CheckKeyValue(key, myDocument.get(), c.width, 0, 0), c.largest == nullptr);
    if (!c.largest) {
      EXPECT_EQ(myDocument->myMessages.Count(), 0);
      continue;
    }
    ASSERT_EQ(myDocument->myMessages.Count(), 1);
    // The sign in the expected limit chooses the code: below the least value is too small, above
    // the largest too large.
    EXPECT_EQ(myDocument->myMessages[0].myCode,
              uint32_t(c.largest[0] == '-' ? EDS_MSG_VALUE_TOO_SMALL : EDS_MSG_VALUE_TOO_LARGE));
    EXPECT_EQ(myDocument->myMessages[0].Severity(), uint32_t(EDS_SEVERITY_ERROR));
    // The limit is searched for inside the argument, since the message text puts words around the
    // number.
    EXPECT_NE(ArgumentOf(&myDocument->myMessages[0]).find(c.largest), std::string::npos)
        << ArgumentOf(&myDocument->myMessages[0]);
  }
}

// A maximum of 0 means no explicit limit, and then the rule of the EDS version applies.
TEST_F(EdsKeyValuesTest, StringLengthLimits) {
  struct Case {
    const char* what;
    const char* name;
    size_t length;
    uint32_t version;
    int64_t maximum;
    bool ok;
  };
  // In version 3 the value alone may have 255 characters. In version 4 the name and the value are
  // added without the equals sign: Name with 250 characters makes 254 and passes, with 251 it
  // makes 255 and is refused. An explicit limit is inclusive, so 7 characters fit a limit of 7.
  const Case cases[] = {
      {"255 characters in version 3", "Description", 255, 3, 0, true},
      {"256 characters in version 3", "Description", 256, 3, 0, false},
      {"line of 254 in version 4", "Name", 250, 4, 0, true},
      {"line of 255 in version 4", "Name", 251, 4, 0, false},
      {"explicit limit 7", "LMT_ProductName", 7, 4, 7, true},
      {"eight characters over limit 7", "LMT_ProductName", 8, 4, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string value(c.length, 's');
    EdsKey* key = MakeKey(c.name, value, EDS_VALUE_STRING, c.version);
    EXPECT_EQ(CheckKeyValue(key, myDocument.get(), 0, 0, c.maximum), c.ok);
    if (c.ok) {
      // Errors are counted instead of messages, because a long line may have brought a warning
      // when it was loaded.
      EXPECT_EQ(myDocument->myErrorCount, 0);
      continue;
    }
    // The long line itself may also carry the tokenizer's length warning.
    const EdsMessage* found = nullptr;
    // For the same reason the finding is searched by its code and not expected at a fixed
    // position.
    for (const EdsMessage& message : myDocument->myMessages)
      if (message.myCode == EDS_MSG_STRING_TOO_LONG) found = &message;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Severity(), uint32_t(EDS_SEVERITY_ERROR));
    EXPECT_EQ(found->myOffset, uint32_t(key->myText - myDocument->Text()));
    EXPECT_STREQ(found->NarrowArgument(), key->myText);
  }
}

TEST_F(EdsKeyValuesTest, EmptyValuesPassUnchanged) {
  EdsKey* key = MakeKey("DefaultValue", "", U);
  // MakeKey has just set the unsigned type, so the empty type has to be put back before the check.
  // An unsigned conversion of the empty text is not what this test is about.
  key->myValueType = EDS_VALUE_EMPTY;
  EXPECT_TRUE(CheckKeyValue(key, myDocument.get(), 0, 0, 255));
  EXPECT_EQ(key->myValueType, EDS_VALUE_EMPTY);
  EXPECT_EQ(myDocument->myMessages.Count(), 0);
}

// ---------------------------------------------------------------------------------------
// Names and access types

TEST_F(EdsKeyValuesTest, ObjectTypeNames) {
  struct Case {
    uint32_t code;
    const char* name;
  };
  const Case cases[] = {{2, "DOMAIN"}, {5, "DEFTYPE"}, {6, "DEFSTRUCT"}, {7, "VAR"},
                        {8, "ARRAY"},  {9, "RECORD"},  {0, "ILLEGAL TYPE"}, {3, "ILLEGAL TYPE"}};
  for (const Case& c : cases) EXPECT_STREQ(ObjectTypeName(c.code), c.name) << c.code;
}

// Access names are matched without regard to case. A domain, object type 2, falls back to rw when
// the access is missing or unknown; a variable gives no access type in both cases.
TEST_F(EdsKeyValuesTest, AccessTypeOfASection) {
  struct Case {
    const char* keys;
    uint32_t access;
  };
  const Case cases[] = {
      {"ObjectType=7\nAccessType=ro\n", EDS_ACCESS_RO},
      {"ObjectType=7\nAccessType=RW\n", EDS_ACCESS_RW},
      {"ObjectType=7\nAccessType=const\n", EDS_ACCESS_CONST},
      {"ObjectType=7\nAccessType=rww\n", EDS_ACCESS_RWW},
      {"ObjectType=2\nAccessType=xx\n", EDS_ACCESS_RW},
      {"ObjectType=0x2\n", EDS_ACCESS_RW},
      {"ObjectType=7\nAccessType=xx\n", EDS_ACCESS_NONE},
      {"ObjectType=7\n", EDS_ACCESS_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    bool tokenized = false;
    // Loaded directly, because MakeKey builds a section with a single key and these rows need two.
    myDocument = LoadText(std::string("[2000]\n") + c.keys, nullptr, 0, &tokenized);
    ASSERT_TRUE(tokenized);
    EdsSection* section = myDocument->FindSection("2000");
    EdsKey* type = section->FindKey("ObjectType");
    type->myValueType = EDS_VALUE_UNSIGNED;
    // The object type is converted before the access type is parsed, so that 2 and 0x2 hold the
    // same number in the key. The maximum 9 is the code of RECORD.
    ASSERT_TRUE(CheckKeyValue(type, myDocument.get(), 0, 0, 9));
    EXPECT_EQ(ParseAccessType(section), c.access);
  }
}

// Without an ObjectType key the result is no access type, and the failed key lookup stays visible
// in the last error, which SetUp had cleared.
TEST_F(EdsKeyValuesTest, AccessTypeWithoutObjectTypeRecordsTheKeyLookup) {
  bool tokenized = false;
  myDocument = LoadText("[2000]\nDataType=7\n", nullptr, 0, &tokenized);
  ASSERT_TRUE(tokenized);
  EXPECT_EQ(ParseAccessType(myDocument->FindSection("2000")), uint32_t(EDS_ACCESS_NONE));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(EDS_MSG_KEY_NOT_FOUND));
  EXPECT_STREQ(AccessTypeName(EDS_ACCESS_RWR), "rwr");
  // No access type has no name, so a caller must test for null before printing the result.
  EXPECT_EQ(AccessTypeName(EDS_ACCESS_NONE), nullptr);
}

}  // namespace
