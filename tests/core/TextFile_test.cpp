// Text files: encodings and BOM detection, line splitting, line options, writing through a
// temporary file, and the encoders and decoders.
#include "core/DYX_TextFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stdlib.h>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_String.h"

namespace {

using Bytes = std::string;
using Lines = std::vector<std::u16string>;

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    char pattern[] = "/tmp/zek_textfile_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    myFolder = pattern;
  }
  void TearDown() override {
    DYX_TestFailAllocationsAfter(-1);
    DYX_TestFailTextFileWrites(false);
    std::filesystem::remove_all(myFolder);
  }

  std::string PathA(const char* name) const { return myFolder + "/" + name; }
  std::u16string Path(const char* name) const {
    std::string p = PathA(name);
    return std::u16string(p.begin(), p.end());
  }
  void WriteBytes(const char* name, const Bytes& bytes) const {
    std::ofstream out(PathA(name), std::ios::binary);
    out << bytes;
  }
  Bytes ReadBytes(const char* name) const {
    std::ifstream in(PathA(name), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  size_t FilesInFolder() const {
    size_t n = 0;
    for (auto& e : std::filesystem::directory_iterator(myFolder)) {
      (void)e;
      ++n;
    }
    return n;
  }
  static Lines LinesOf(const DYX_TextFile& file) {
    Lines lines;
    for (const char16_t* line : file.myLines) lines.push_back(line);
    return lines;
  }

  std::string myFolder;
};

TEST_F(TextFileTest, ReadsEveryEncodingAndDetectsTheBom) {
  struct Case {
    const char* what;
    Bytes bytes;
    DYX_TextEncodingType encoding;
    DYX_TextEncodingType detected;
    Lines lines;
  };
  const Case kCases[] = {
      {"8-bit", Bytes("a\xE9\r\n", 4), DYX_TEXT_8BIT, DYX_TEXT_8BIT, {u"a\u00E9"}},
      {"detect without BOM", "abc", DYX_TEXT_DETECT, DYX_TEXT_8BIT, {u"abc"}},
      {"FF FE 00 00 is 8-bit", Bytes("\xFF\xFE\0\0A", 5), DYX_TEXT_DETECT, DYX_TEXT_8BIT, {u"\u00FF\u00FE"}},
      {"UTF-8 BOM detected", "\xEF\xBB\xBFh\xC3\xA9\r\n", DYX_TEXT_DETECT, DYX_TEXT_UTF8, {u"h\u00E9"}},
      {"UTF-8 BOM read as text", "\xEF\xBB\xBFh\xC3\xA9", DYX_TEXT_UTF8, DYX_TEXT_UTF8, {u"\uFEFFh\u00E9"}},
      {"UTF-16LE BOM", Bytes("\xFF\xFE" "a\0\n\0b\0", 8), DYX_TEXT_DETECT, DYX_TEXT_UTF16LE_BOM, {u"a", u"b"}},
      {"UTF-16LE BOM only", "\xFF\xFE", DYX_TEXT_DETECT, DYX_TEXT_UTF16LE_BOM, {}},
      {"UTF-16BE BOM", Bytes("\xFE\xFF\0a\x04\x16", 6), DYX_TEXT_DETECT, DYX_TEXT_UTF16BE, {u"a\u0416"}},
      {"UTF-16LE without BOM", Bytes("a\0b\0", 4), DYX_TEXT_UTF16LE, DYX_TEXT_UTF16LE, {u"ab"}},
      {"odd last byte dropped", Bytes("a\0b", 3), DYX_TEXT_UTF16LE, DYX_TEXT_UTF16LE, {u"a"}},
      {"zero unit ends the text", Bytes("a\nb\0c\nd", 7), DYX_TEXT_8BIT, DYX_TEXT_8BIT, {u"a", u"b"}},
      {"empty file", "", DYX_TEXT_DETECT, DYX_TEXT_8BIT, {}},
      // Detection with UTF-8 as the default: the BOMs still decide, bytes without one are
      // UTF-8 when they decode as UTF-8, else the 8-bit text they always were.
      {"UTF-8 without BOM", "\xC2\xB5s \xC3\xA4 \xE4\xB8\xAD", DYX_TEXT_DETECT_UTF8, DYX_TEXT_UTF8,
       {u"\u00B5s \u00E4 \u4E2D"}},
      {"no UTF-8: 8-bit", "\xB5s \xE4", DYX_TEXT_DETECT_UTF8, DYX_TEXT_8BIT, {u"\u00B5s \u00E4"}},
      {"UTF-8 BOM with UTF-8 default", "\xEF\xBB\xBFh\xC3\xA9", DYX_TEXT_DETECT_UTF8, DYX_TEXT_UTF8, {u"h\u00E9"}},
      {"UTF-16LE BOM with UTF-8 default", Bytes("\xFF\xFE" "\xB5\0", 4), DYX_TEXT_DETECT_UTF8, DYX_TEXT_UTF16LE_BOM,
       {u"\u00B5"}},
      {"FF FE 00 00 with UTF-8 default", Bytes("\xFF\xFE\0\0A", 5), DYX_TEXT_DETECT_UTF8, DYX_TEXT_8BIT,
       {u"\u00FF\u00FE"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteBytes("in.txt", c.bytes);
    DYX_TextFile file;
    ASSERT_TRUE(file.Open(Path("in.txt").c_str(), c.encoding, DYX_TEXT_OPEN_READ));
    EXPECT_EQ(file.myEncoding, c.detected);
    EXPECT_EQ(LinesOf(file), c.lines);
  }
}

TEST_F(TextFileTest, SplitsAtCrLfAndCrLf) {
  struct Case {
    const char* bytes;
    Lines lines;
  };
  const Case kCases[] = {
      {"a\r\n\r\nb\r\n", {u"a", u"", u"b"}},
      {"a\rb\nc", {u"a", u"b", u"c"}},
      {"a\r\r\nb", {u"a", u"", u"b"}},
      {"\n", {u""}},
      {"a\n\n", {u"a", u""}},
      {"\n\r", {u"", u""}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.bytes);
    WriteBytes("in.txt", c.bytes);
    DYX_TextFile file;
    ASSERT_TRUE(file.Open(Path("in.txt").c_str(), DYX_TEXT_8BIT, DYX_TEXT_OPEN_READ));
    EXPECT_EQ(LinesOf(file), c.lines);
  }
}

TEST_F(TextFileTest, WritesEachEncodingWithCrLfAndReadsItBack) {
  struct Case {
    DYX_TextEncodingType encoding;
    Bytes bytes;
  };
  const Case kCases[] = {
      {DYX_TEXT_8BIT, Bytes("a\xE9\r\n\r\nb\r\n", 9)},
      {DYX_TEXT_UTF16LE, Bytes("a\0\xE9\0\r\0\n\0\r\0\n\0b\0\r\0\n\0", 18)},
      {DYX_TEXT_UTF8, Bytes("\xEF\xBB\xBF" "a\xC3\xA9\r\n\r\nb\r\n", 13)},
      {DYX_TEXT_UTF16LE_BOM, Bytes("\xFF\xFE" "a\0\xE9\0\r\0\n\0\r\0\n\0b\0\r\0\n\0", 20)},
      {DYX_TEXT_UTF16BE, Bytes("\xFE\xFF\0a\0\xE9\0\r\0\n\0\r\0\n\0b\0\r\0\n", 20)},
  };
  const Lines lines = {u"a\u00E9", u"", u"b"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.encoding));
    {
      DYX_TextFile file;
      ASSERT_TRUE(file.Open(Path("out.txt").c_str(), c.encoding, DYX_TEXT_OPEN_WRITE));
      for (const std::u16string& line : lines) ASSERT_TRUE(file.AppendLine(line.c_str()));
      ASSERT_TRUE(file.Close());
    }
    EXPECT_EQ(ReadBytes("out.txt"), c.bytes);
    DYX_TextFile file;
    DYX_TextEncodingType readAs = c.encoding == DYX_TEXT_UTF16LE ? DYX_TEXT_UTF16LE : DYX_TEXT_DETECT;
    ASSERT_TRUE(file.Open(Path("out.txt").c_str(), readAs, DYX_TEXT_OPEN_READ));
    EXPECT_EQ(LinesOf(file), lines);
    EXPECT_EQ(file.myEncoding, c.encoding);
  }
  EXPECT_EQ(FilesInFolder(), 1u);  // no temporary file left behind
}

TEST_F(TextFileTest, AFailedWriteLeavesTheLastGoodCopy) {
  WriteBytes("keep.txt", "old\r\n");
  {
    DYX_TextFile file;
    ASSERT_TRUE(file.Open(Path("keep.txt").c_str(), DYX_TEXT_8BIT, DYX_TEXT_OPEN_WRITE));
    ASSERT_TRUE(file.AppendLineA("new"));
    EXPECT_EQ(ReadBytes("keep.txt"), "old\r\n");  // nothing happens to the target before Close

    DYX_TestFailTextFileWrites(true);
    EXPECT_FALSE(file.Close());
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_WRITE_FILE);
    EXPECT_EQ(ReadBytes("keep.txt"), "old\r\n");

    // The lines are kept, so a second try after the fault is gone writes them all.
    DYX_TestFailTextFileWrites(false);
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadBytes("keep.txt"), "new\r\n");
  }
  {
    // Destroyed after a failed write: the target stays, the temporary file goes.
    DYX_TextFile file;
    ASSERT_TRUE(file.Open(Path("keep.txt").c_str(), DYX_TEXT_UTF8, DYX_TEXT_OPEN_WRITE));
    ASSERT_TRUE(file.AppendLineA("lost"));
    DYX_TestFailTextFileWrites(true);
  }
  EXPECT_EQ(ReadBytes("keep.txt"), "new\r\n");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(TextFileTest, OpenFailuresNameTheAbsoluteFile) {
  std::filesystem::create_directory(PathA("folder"));
  struct Case {
    const char* what;
    std::u16string name;
    DYX_TextEncodingType encoding;
    uint32_t flags;
    uint32_t error;
    bool detail;
  };
  const Case kCases[] = {
      {"missing file", Path("missing.txt"), DYX_TEXT_DETECT, DYX_TEXT_OPEN_READ, RIV_LOC_ERR_FAILED_TO_OPEN_FILE, true},
      {"a folder", Path("folder"), DYX_TEXT_DETECT, DYX_TEXT_OPEN_READ, RIV_LOC_ERR_FAILED_TO_OPEN_FILE, true},
      {"no read or write flag", Path("x.txt"), DYX_TEXT_8BIT, 4, RIV_LOC_ERR_FAILED_TO_OPEN_FILE, true},
      {"write into a missing folder", Path("none/x.txt"), DYX_TEXT_8BIT, DYX_TEXT_OPEN_WRITE,
       RIV_LOC_ERR_FAILED_TO_OPEN_FILE, true},
      {"write over a folder", Path("folder"), DYX_TEXT_8BIT, DYX_TEXT_OPEN_WRITE, RIV_LOC_ERR_FAILED_TO_OPEN_FILE, true},
      {"write with detection", Path("x.txt"), DYX_TEXT_DETECT, DYX_TEXT_OPEN_WRITE, RIV_LOC_ERR_ILLEGAL, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    DYX_TextFile file;
    EXPECT_FALSE(file.Open(c.name.c_str(), c.encoding, c.flags));
    EXPECT_EQ(DYX_GetLastError(), c.error);
    if (c.detail) {
      EXPECT_TRUE(DYX_GetLastErrorText() == c.name.c_str());
    }
    EXPECT_FALSE(file.IsWriting());
    EXPECT_EQ(file.myLines.Count(), 0);
  }
  EXPECT_FALSE(std::filesystem::exists(PathA("x.txt")));
}

TEST_F(TextFileTest, ReadLineAppliesItsOptions) {
  WriteBytes("in.txt", "// comment\r\n\r\nKEY\ttext\r\n  pad me  \r\na\\nb\\tc\\0d\\qe\\\r\nabcdef\r\n\r\n// last\r\n");
  DYX_TextFile file;
  ASSERT_TRUE(file.Open(Path("in.txt").c_str(), DYX_TEXT_DETECT, DYX_TEXT_OPEN_READ));
  char16_t buf[64];

  EXPECT_EQ(file.ReadLine(buf, 64, 0x23), 8);
  EXPECT_EQ(std::u16string(buf), u"KEY\ttext");

  EXPECT_EQ(file.ReadLine(buf, 64, DYX_LINE_SKIP_LEADING | DYX_LINE_TRIM_TRAILING), 6);
  EXPECT_EQ(std::u16string(buf), u"pad me");

  // Known escapes become one unit; an unknown one and a final backslash stay as they are.
  EXPECT_EQ(file.ReadLine(buf, 64, DYX_LINE_UNESCAPE), 11);
  EXPECT_EQ(std::u16string(buf, 11), std::u16string(u"a\nb\tc\0d\\qe\\", 11));

  EXPECT_EQ(file.ReadLine(buf, 4, 0), 3);  // cut to size-1 units
  EXPECT_EQ(std::u16string(buf), u"abc");

  // Empty lines are passed over, but the last line comes back even when it ends up empty.
  EXPECT_EQ(file.ReadLine(buf, 64, DYX_LINE_SKIP_EMPTY | DYX_LINE_CUT_COMMENT), 0);
  EXPECT_EQ(DYX_GetLastError(), 0u);
  EXPECT_FALSE(file.HasMoreLines());

  EXPECT_EQ(file.ReadLine(buf, 64, 0), 0);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_EOF);
  EXPECT_EQ(buf[0], 0);
}

TEST_F(TextFileTest, ReadLineAGivesProcessedEightBitText) {
  DYX_TextFile file;
  ASSERT_TRUE(file.AppendLine(std::u16string(300, u'x').c_str()));
  ASSERT_TRUE(file.AppendLine(u"   "));
  ASSERT_TRUE(file.AppendLine(u" \ta\\tb\\\\c\\qd\\0e\\n // comment  "));
  ASSERT_TRUE(file.AppendLine(u"a\u0416b\u00E9"));
  char buf[256];

  EXPECT_EQ(file.ReadLineA(buf), 255);
  EXPECT_EQ(std::string(buf), std::string(255, 'x'));

  // The blank line is passed over.
  EXPECT_EQ(file.ReadLineA(buf), 11);
  EXPECT_EQ(std::string(buf, 11), std::string("a\tb\\c\\qd\0e\n", 11));

  EXPECT_EQ(file.ReadLineA(buf), 3);  // a unit above 255 has no 8-bit form
  EXPECT_EQ(std::string(buf), "ab\xE9");

  EXPECT_EQ(file.ReadLineA(buf), 0);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FILE_EOF);
}

TEST_F(TextFileTest, BrokenUtf8FailsTheWholeOpen) {
  struct Case {
    const char* what;
    Bytes bytes;
  };
  const Case kCases[] = {
      {"stray continuation byte", "ok\n\x80"},
      {"four-byte lead", "ok\n\xF0\x9F\x98\x80"},
      {"missing continuation", "ok\n\xC3" "A"},
      {"sequence cut by the end", "ok\n\xE2\x82"},
      {"sequence cut by the end behind a BOM", "\xEF\xBB\xBF\xC3"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    WriteBytes("bad.txt", c.bytes);
    DYX_TextFile file;
    DYX_TextEncodingType encoding = c.bytes[0] == '\xEF' ? DYX_TEXT_DETECT : DYX_TEXT_UTF8;
    EXPECT_FALSE(file.Open(Path("bad.txt").c_str(), encoding, DYX_TEXT_OPEN_READ));
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_CONVERT_TEXT);
    EXPECT_EQ(file.myLines.Count(), 0);
  }
}

TEST_F(TextFileTest, EncodesAndDecodesUnits) {
  struct Case {
    std::u16string text;
    Bytes utf8;
  };
  const Case kCases[] = {
      {u"A", "A"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\xD83D", "\xED\xA0\xBD"},  // a surrogate unit is encoded on its own
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.utf8);
    uint8_t* bytes = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(DYX_EncodeText(c.text.c_str(), DYX_TEXT_UTF8, &bytes, &count));
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(bytes), count), c.utf8);
    char16_t* text = nullptr;
    ASSERT_TRUE(DYX_DecodeText(DYX_TEXT_UTF8, bytes, count, &text));
    EXPECT_EQ(std::u16string(text), c.text);
    DYX_Free(bytes);
    DYX_Free(text);
  }
  uint8_t* bytes = nullptr;
  uint32_t count = 0;
  EXPECT_FALSE(DYX_EncodeText(u"x", DYX_TEXT_DETECT, &bytes, &count));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
}

TEST_F(TextFileTest, AppendLineFormatRefusesOverlongText) {
  DYX_TextFile file;
  ASSERT_TRUE(file.AppendLineFormat(u"%d-%ls", 7, u"x"));
  std::u16string longText(8192, u'y');
  EXPECT_TRUE(file.AppendLineFormat(u"%ls", longText.c_str()));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
  std::u16string fits(8191, u'z');
  EXPECT_TRUE(file.AppendLineFormat(u"%ls", fits.c_str()));
  EXPECT_EQ(LinesOf(file), (Lines{u"7-x", u"", fits}));
}

TEST_F(TextFileTest, OpenReadATakesUtf8Names) {
  WriteBytes("gr\xC3\xBC\xC3\x9F.txt", "\xEF\xBB\xBFline\n");
  DYX_TextFile file;
  ASSERT_TRUE(file.OpenReadA(PathA("gr\xC3\xBC\xC3\x9F.txt").c_str()));
  EXPECT_EQ(file.myEncoding, DYX_TEXT_UTF8);
  EXPECT_EQ(LinesOf(file), Lines{u"line"});
}

TEST_F(TextFileTest, OutOfMemoryFailsTheOpenAndKeepsNothing) {
  WriteBytes("in.txt", "a\nb\nc\n");
  for (int successes = 0; successes < 3; ++successes) {
    SCOPED_TRACE(successes);
    DYX_SetLastError(0);
    DYX_TextFile file;
    DYX_TestFailAllocationsAfter(successes);
    EXPECT_FALSE(file.Open(Path("in.txt").c_str(), DYX_TEXT_8BIT, DYX_TEXT_OPEN_READ));
    DYX_TestFailAllocationsAfter(-1);
    EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_OUT_OF_MEMORY);
    EXPECT_EQ(file.myLines.Count(), 0);
  }
}

}  // namespace
