// The printf notation of the formatter, 8-bit and wide, with its overflow results.
#include "core/DYX_Format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <memory>
#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_String.h"

namespace {

std::string Narrow(const char* format, ...) {
  char buf[512];
  va_list args;
  va_start(args, format);
  bool ok = DYX_FormatV(buf, sizeof buf, format, args);
  va_end(args);
  return ok ? std::string(buf) : std::string("<overflow>");
}

std::u16string Wide(const char16_t* format, ...) {
  char16_t buf[512];
  va_list args;
  va_start(args, format);
  bool ok = DYX_FormatWideV(buf, 512, format, args);
  va_end(args);
  return ok ? std::u16string(buf) : std::u16string(u"<overflow>");
}

class FormatTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
};

TEST_F(FormatTest, IntegersWithWidthPrecisionAndFlags) {
  struct Case {
    std::string got;
    const char* want;
  };
  const Case kCases[] = {
      {Narrow("%d", -42), "-42"},
      {Narrow("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
      {Narrow("%+d % d", 7, 7), "+7  7"},
      {Narrow("%.3d", 7), "007"},
      {Narrow("%.0d", 0), ""},
      {Narrow("%u", 4294967295u), "4294967295"},
      {Narrow("%x %X %#x %#X", 0xabcu, 0xabcu, 0xabcu, 0u), "abc ABC 0xabc 0"},
      {Narrow("%08X", 0x1F80u), "00001F80"},
      {Narrow("%04X", 0x12345u), "12345"},
      {Narrow("%o %#o", 8u, 8u), "10 010"},
      {Narrow("%I64d", int64_t(INT64_MIN)), "-9223372036854775808"},
      {Narrow("%I64u", uint64_t(UINT64_MAX)), "18446744073709551615"},
      {Narrow("%I64X", uint64_t(0x8000000000000000ull)), "8000000000000000"},
      {Narrow("0x%I64X..0x%I64X", int64_t(-1), int64_t(0x1FF)), "0xFFFFFFFFFFFFFFFF..0x1FF"},
      {Narrow("%lld %llu", -1LL, 1ULL), "-1 1"},
      {Narrow("%hd %hu", 70000, 70000), "4464 4464"},
      {Narrow("%*d|%-*d", 4, 1, 3, 2), "   1|2  "},
      {Narrow("100%%"), "100%"},
  };
  for (const Case& c : kCases) EXPECT_EQ(c.got, c.want);
}

TEST_F(FormatTest, TextsOfBothWidthsInBothFunctions) {
  EXPECT_EQ(Narrow("%s|%hs|%ls", "a", "b", u"c"), "a|b|c");
  EXPECT_EQ(Wide(u"%s|%hs|%ls", u"a", "b", u"c"), u"a|b|c");
  EXPECT_EQ(Wide(u"%S|%S", "8", "bit"), u"8|bit");
  EXPECT_EQ(Narrow("%c%hc%lc", 'x', 'y', u'z'), "xyz");
  EXPECT_EQ(Wide(u"%c%hc", char16_t(0x20AC), 'y'), u"\u20ACy");
  EXPECT_EQ(Narrow("[%5s][%-5s][%.2s]", "ab", "ab", "abcdef"), "[   ab][ab   ][ab]");
  EXPECT_EQ(Wide(u"[%5ls][%.1hs]", u"ab", "xyz"), u"[   ab][x]");
  // Bytes above 0x7F widen to the unit of the same value.
  EXPECT_EQ(Wide(u"%hs", "\xE4"), u"\u00E4");
  EXPECT_EQ(Narrow("%ls", static_cast<const char16_t*>(nullptr)), "(null)");
}

// A precision lets a text be an unterminated buffer of that many units: nothing behind it is
// read (AddressSanitizer catches a read of the unit after the buffer).
TEST_F(FormatTest, PrecisionBoundsTheTextRead) {
  std::unique_ptr<char[]> bytes(new char[3]{'a', 'b', 'c'});
  std::unique_ptr<char16_t[]> units(new char16_t[3]{u'x', u'y', u'z'});
  EXPECT_EQ(Narrow("[%.3hs][%.3ls]", bytes.get(), units.get()), "[abc][xyz]");
  EXPECT_EQ(Wide(u"[%.3hs][%.3ls]", bytes.get(), units.get()), u"[abc][xyz]");
}

TEST_F(FormatTest, FloatingPointAlwaysInTheCLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  // A locale with a decimal comma, where one is installed, must not change our output.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(Narrow("%g %g %g", 0.5, 1e20, 100.0), "0.5 1e+20 100");
  EXPECT_EQ(Narrow("%.3f|%8.2f|%e", 3.14159, -2.5, 1234.5), "3.142|   -2.50|1.234500e+03");
  EXPECT_EQ(Wide(u"%g", 0.25), u"0.25");
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(FormatTest, OverflowEmptiesTheBufferAndReports) {
  char buf[4] = {'x', 'x', 'x', 'x'};
  EXPECT_TRUE(DYX_Format(buf, 4, "%s", "abc"));
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(DYX_GetLastError(), 0u);

  EXPECT_FALSE(DYX_Format(buf, 4, "%s", "abcd"));
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);

  DYX_SetLastError(0);
  char16_t wbuf[2] = {u'q', u'q'};
  EXPECT_FALSE(DYX_FormatWide(wbuf, 0, u"x"));
  EXPECT_EQ(wbuf[0], u'q');  // size 0: nothing written
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
}

TEST_F(FormatTest, InvalidFormatCountsAsOverflow) {
  char buf[16];
  EXPECT_FALSE(DYX_Format(buf, sizeof buf, "%y"));
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
}

TEST_F(FormatTest, StaticFormatKeepsAtMost255Bytes) {
  std::string s255(255, 'a');
  EXPECT_EQ(std::string(DYX_StaticFormatA("%s", s255.c_str())), s255);
  std::string s256(256, 'a');
  EXPECT_STREQ(DYX_StaticFormatA("%s", s256.c_str()), "");
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
  EXPECT_STREQ(DYX_StaticFormatA("DYX_GrowingArray<%hs,%d>", "ConfigGroup *", 16), "DYX_GrowingArray<ConfigGroup *,16>");
}

}  // namespace
