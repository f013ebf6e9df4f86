// Heap and fixed texts, their raw bytes and truncation, and the hex text converters.
#include "core/DYX_String.h"
#include "core/DYX_Text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/DYX_Memory.h"

namespace {

class StringTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  void TearDown() override { DYX_TestFailAllocationsAfter(-1); }
};

TEST_F(StringTest, HeapStringAssignFormatAndEquals) {
  DYX_String s;
  EXPECT_EQ(s.Text(), nullptr);
  EXPECT_TRUE(s.Equals(nullptr));
  EXPECT_FALSE(s.Equals(u""));  // null differs from an empty text
  ASSERT_TRUE(s.Assign(u"hello", 4));
  EXPECT_TRUE(s.Equals(u"hell"));
  EXPECT_FALSE(s.Equals(u"Hell"));
  EXPECT_EQ(s.Length(), 4);

  // The string's own buffer changes nothing, also with a shorter length.
  const char16_t* before = s.Text();
  EXPECT_TRUE(s.Assign(s.Text(), 2));
  EXPECT_EQ(s.Text(), before);
  EXPECT_TRUE(s.Equals(u"hell"));

  // The old text may be one of the format's arguments.
  ASSERT_TRUE(s.Format(u"[%ls|%d]", s.Text(), 7));
  EXPECT_TRUE(s.Equals(u"[hell|7]"));

  EXPECT_TRUE(s.Assign(nullptr));
  EXPECT_EQ(s.Text(), nullptr);

  ASSERT_TRUE(s.AssignApplicationName());
  EXPECT_TRUE(s.Equals(u"ZEK CANopen"));
}

TEST_F(StringTest, OutOfMemoryKeepsTheOldText) {
  DYX_String s;
  ASSERT_TRUE(s.Assign(u"keep"));
  DYX_TestFailAllocationsAfter(0);
  EXPECT_FALSE(s.Assign(u"other"));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
  EXPECT_FALSE(s.Format(u"%d", 5));
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_TRUE(s.Equals(u"keep"));
}

TEST_F(StringTest, FormatOfAnInvalidFormatIsIllegal) {
  DYX_String s;
  ASSERT_TRUE(s.Assign(u"x"));
  EXPECT_FALSE(s.Format(u"%y"));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
  EXPECT_TRUE(s.Equals(u"x"));
}

TEST_F(StringTest, AsciiStringFollowsTheSameRules) {
  DYX_AsciiString s;
  EXPECT_TRUE(s.Equals(nullptr));
  ASSERT_TRUE(s.Assign("abc"));
  EXPECT_TRUE(s.Equals("abc"));
  EXPECT_FALSE(s.Equals("ABC"));
  EXPECT_EQ(s.Length(), 3);
}

TEST_F(StringTest, FixedStringAssignCutsSilentlyAndZeroFills) {
  DYX_StaticString<256> s;
  std::u16string longText(300, u'x');
  s.Assign(longText.c_str());
  EXPECT_EQ(s.Length(), 255);
  EXPECT_EQ(s.myText[255], 0);
  EXPECT_EQ(DYX_GetLastError(), 0u);

  // Raw bytes depend on the text alone.
  DYX_StaticString<16> a, b;
  a.Assign(u"a much longer t");
  a.Assign(u"ab");
  b.Assign(u"ab");
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  static_assert(sizeof(DYX_StaticString<16>) == 32);

  DYX_StaticString<8> c;
  c.AssignAscii("\xE4xyz");
  EXPECT_EQ(c.myText[0], u'\u00E4');
}

TEST_F(StringTest, FixedStringFormatOverflowLeavesItEmptyAndAllZero) {
  DYX_StaticString<5> s;
  EXPECT_TRUE(s.Format(u"%ls", u"abcd"));  // N-1 characters fit
  EXPECT_TRUE(s == u"abcd");
  EXPECT_FALSE(s.Format(u"%ls", u"abcde"));  // N characters do not
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
  for (char16_t unit : s.myText) EXPECT_EQ(unit, 0);

  DYX_StaticString<5> t;
  t.Assign(u"abcd");
  EXPECT_TRUE(t.Format(u"%d", 1));
  for (int i = 1; i < 5; ++i) EXPECT_EQ(t.myText[i], 0);
}

TEST_F(StringTest, FixedStringAppendFormatKeepsTheTextOnOverflow) {
  DYX_StaticString<10> s;
  s.Assign(u"abc");
  EXPECT_TRUE(s.AppendFormat(u"%d", 12));
  EXPECT_TRUE(s == u"abc12");
  EXPECT_FALSE(s.AppendFormat(u"%ls", u"toolong"));
  EXPECT_TRUE(s == u"abc12");
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);

  DYX_StaticAsciiString<8> a;
  a.Assign("ab");
  EXPECT_TRUE(a.AppendFormat("%02X", 0xAu));
  EXPECT_STREQ(a.Text(), "ab0A");
  EXPECT_FALSE(a.Format("%s", "12345678"));
  EXPECT_STREQ(a.Text(), "");
}

TEST_F(StringTest, BytesToHexText) {
  char16_t out[256];
  const uint8_t bytes[] = {0x0A, 0x1B, 0xFF};
  ASSERT_TRUE(DYX_BytesToHexText(out, bytes, 3));
  EXPECT_EQ(std::u16string(out), u"0A 1B FF");
  ASSERT_TRUE(DYX_BytesToHexText(out, bytes, 0));
  EXPECT_EQ(out[0], 0);

  uint8_t many[86] = {};
  ASSERT_TRUE(DYX_BytesToHexText(out, many, 85));
  EXPECT_EQ(DYX_WLen(out), 254u);  // 85 pairs and 84 blanks
  EXPECT_FALSE(DYX_BytesToHexText(out, many, 86));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
}

TEST_F(StringTest, HexTextToBytes) {
  struct Case {
    const char16_t* text;
    int count;
    bool ok;
    int countAfter;
    uint32_t error;
  };
  const Case kCases[] = {
      {u" 0a 1B", 4, true, 2, 0},
      {u"0a1B", 2, true, 2, 0},
      {u" 0a 1B ", 2, false, 2, RIV_LOC_ERR_BUFFER_TOO_SMALL},
      {u"0a 1B 2C", 2, false, 2, RIV_LOC_ERR_BUFFER_TOO_SMALL},
      {u"0G", 4, false, 0, RIV_LOC_ERR_INCORRECT_STRING},
      {u"0a 1", 4, false, 1, RIV_LOC_ERR_INCORRECT_STRING},
      {u"", 4, true, 0, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(DYX_ToUtf8(c.text)));
    DYX_SetLastError(0);
    uint8_t bytes[8] = {};
    int count = c.count;
    EXPECT_EQ(DYX_HexTextToBytes(c.text, bytes, &count), c.ok);
    EXPECT_EQ(count, c.countAfter);
    EXPECT_EQ(DYX_GetLastError(), c.error);
    if (c.countAfter >= 2) {
      EXPECT_EQ(bytes[0], 0x0A);
      EXPECT_EQ(bytes[1], 0x1B);
    }
  }
}

// Names of the system are bytes: whatever they hold survives the way through UTF-16 and
// back, valid UTF-8 as its characters, every other byte as an escape of its own.
TEST_F(StringTest, NameBytesSurviveTheWayThroughUtf16) {
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string wide;  // empty: only the way back is checked
  };
  const Case kCases[] = {
      {"ASCII", "plain.eds", u"plain.eds"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
      {"a Latin-1 byte", "caf\xE9.eds", u"caf\xDCE9.eds"},
      {"a stray continuation byte", "a\x80z", u"a\xDC80z"},
      {"a lead byte at the end", "a\xC3", u"a\xDCC3"},
      {"an overlong slash", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
      {"an escape after a four-byte character", "\xF0\x9F\x98\x80\xFF", u"\U0001F600\xDCFF"},
      {"every byte from 1 to 255", "", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string bytes = c.bytes;
    if (bytes.empty()) {
      for (int b = 1; b < 256; ++b) bytes += char(b);
    }
    std::u16string wide = DYX_FromUtf8(bytes.c_str());
    if (!c.wide.empty()) {
      EXPECT_EQ(wide, c.wide);
    }
    EXPECT_EQ(DYX_ToUtf8(wide.c_str()), bytes);
  }
  // A lone surrogate that is no escape has no bytes of its own.
  EXPECT_EQ(DYX_ToUtf8(u"a\xD800z\xDC10"), "a\xEF\xBF\xBDz\xEF\xBF\xBD");
}

}  // namespace
