// The EDS document: tokenizing into sections and keys, the findings with their places,
// the argument pool, generated values, line lookup and loading from files and copies.
#include "eds/EdsDocument.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"
#include "core/DYX_Text.h"
#include "eds/EdsMessage.h"
#include "eds/EdsValidation.h"
#include "eds/EdsCompressedText.h"
#include "tests/eds/EdsTestSupport.h"

namespace {

// Each test starts with a cleared last error and ends with normal allocation, so neither a
// recorded code nor an allocation limit carries over from one test to the next.
class EdsDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override { DYX_SetLastError(0); }
  // Passing -1 lifts the limit. Doing it here matters when a test leaves early on a failed ASSERT
  // while its limit is still set.
  void TearDown() override { DYX_TestFailAllocationsAfter(-1); }
};

// ---------------------------------------------------------------------------------------
// Findings of the tokenizer

struct MessageCase {
  const char* what;
  std::string text;
  // The success flag LoadText reports. Only control bytes outside a value make it false; the other
  // findings in the table, errors included, leave tokenizing successful.
  bool tokenizes;
  uint32_t code;
  uint32_t severity;
  // Line and column count from 0, and the column counts bytes from the start of the line.
  uint32_t line;
  uint32_t column;
};

// Columns point at the byte or name complained about. In "Key=ab\x02cd" the bad byte follows six
// others, so column 6; a bad section name is at 1, behind its "[". For the line length, "K=" and
// 253 bytes make 255, and with CR LF 252 bytes suffice because the CR counts too. Literals such as
// "\x02" "cd" are split because a hex escape would otherwise take in the following hex digits.
const MessageCase kMessageCases[] = {
    {"control byte between tokens", "[FileInfo]\n\x01\n", false, 12, 2, 1, 0},
    {"control bytes 0x0B", "[FileInfo]\nA=1\n  \x0B", false, 12, 2, 2, 2},
    {"CR without LF after a header", "[FileInfo]\r[DeviceInfo]\n", false, 12, 2, 0, 10},
    {"control byte in a comment", "; note\x1F\n", false, 12, 2, 0, 6},
    {"control byte in a value keeps tokenizing", "[S1]\nKey=ab\x02" "cd\n", true, 12, 2, 1, 6},
    {"line of 255 bytes and LF", "[S1]\nK=" + std::string(253, 'x') + "\n", true, 15, 1, 1, 255},
    {"CR LF line of 254 visible bytes", "[S1]\nK=" + std::string(252, 'x') + "\r\n", true, 15, 1, 1, 255},
    {"repeated section", "[FileInfo]\n[fileinfo]\n", true, 17, 2, 1, 1},
    {"repeated key", "[S1]\nKey=1\nkey=2\n", true, 18, 2, 2, 0},
    {"key line before any section", "Key=1\n[S1]\n", true, 19, 2, 0, 0},
    {"key line without =", "[S1]\nKey 1\n", true, 19, 2, 1, 0},
    {"blank before =", "[S1]\n  Key =1\n", true, 19, 2, 1, 2},
    {"empty key name", "[S1]\n=1\n", true, 19, 2, 1, 0},
    {"key line after a repeated section", "[S1]\n[s1]\nA=1\n", true, 19, 2, 2, 0},
    {"one-character section name", "[a]\n", true, 34, 2, 0, 1},
    {"blank inside a section name", "[File Info]\n", true, 34, 2, 0, 1},
    {"header without ]", "[FileInfo\n", true, 34, 2, 0, 1},
};

TEST_F(EdsDocumentTest, EveryTokenizerFindingHasItsCodeSeverityAndPlace) {
  for (const MessageCase& c : kMessageCases) {
    SCOPED_TRACE(c.what);
    bool ok = false;
    auto document = LoadText(c.text, nullptr, 0, &ok);
    EXPECT_EQ(ok, c.tokenizes);
    // The finding is the last one of the text: earlier lines are clean by construction.
    ASSERT_GE(document->myMessages.Count(), 1);
    // The list is kept in text order, so the last entry is the finding furthest down. The key line
    // after a repeated section needs this: its text first gives 17 for the header and then 19 for
    // the key.
    const EdsMessage& message = document->myMessages[document->myMessages.Count() - 1];
    EXPECT_EQ(message.myCode, c.code);
    EXPECT_EQ(message.Severity(), c.severity);
    // 99 occurs in no expected place, so an output that GetMessageLine leaves unset fails the
    // comparison.
    uint32_t line = 99, column = 99;
    document->GetMessageLine(document->myMessages.Count() - 1, &line, &column);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(column, c.column);
    // All findings of one text share a class here, so the error count is either the whole list or
    // 0. The key line after a repeated section gives two errors, 17 and 19.
    EXPECT_EQ(document->myErrorCount, c.severity == EDS_SEVERITY_ERROR ? document->myMessages.Count() : 0);
  }
}

// A section missing from a file is found at its end: the finding names the file's last
// line, whether that line ends with LF, with CR LF, or the file ends without one.
TEST_F(EdsDocumentTest, AFindingAtTheEndOfTheFileNamesItsLastLine) {
  struct Case {
    const char* what;
    std::string text;
    uint32_t line;    // counted from 0
    uint32_t column;  // at the line's end (its line break)
  };
  const Case kCases[] = {
      {"last line with LF", "[FileInfo]\nFileName=a.eds\n", 1, 14},
      {"last line with CR LF", "[FileInfo]\r\nFileName=a.eds\r\n", 1, 15},
      {"last line without a line feed", "[FileInfo]\nFileName=a.eds", 1, 14},
      {"an empty last line", "[FileInfo]\nFileName=a.eds\n\n", 2, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    // The tokenizer accepts these texts; it is the validation that misses the sections a
    // description must have and records the finding looked for below.
    auto document = LoadText(c.text, ValidateEds);
    int32_t found = -1;
    for (int32_t i = 0; i < document->myMessages.Count(); ++i)
      if (document->myMessages[i].myCode == EDS_MSG_REQUIRED_SECTION_MISSING) found = i;
    // Validation may add other findings, so the wanted one is searched by code. If there is none,
    // the index stays -1 and the test must stop before using it; the listing then shows what was
    // found instead.
    ASSERT_GE(found, 0) << Listing(*document);
    uint32_t line = 99, column = 99;
    document->GetMessageLine(found, &line, &column);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(column, c.column);
  }
}

TEST_F(EdsDocumentTest, LinesUpToTheLimitGiveNoWarning) {
  struct Case {
    const char* what;
    std::string text;
  };
  // These are the counterparts of the two code 15 cases in the table, one byte shorter: 2 + 252 =
  // 254 bytes before the LF, or 2 + 251 and the CR. The last text shows that a line without LF is
  // not measured, even at 402 bytes.
  const Case cases[] = {
      {"254 bytes and LF", "[S1]\nK=" + std::string(252, 'x') + "\n"},
      {"253 bytes and CR LF", "[S1]\nK=" + std::string(251, 'x') + "\r\n"},
      {"long last line without LF", "[S1]\nK=" + std::string(400, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool ok = false;
    auto document = LoadText(c.text, nullptr, 0, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(document->myMessages.Count(), 0);
  }
}

// Dropping the second header leaves no current section, so B and C are not added to the first
// FileInfo. They are reported with 19, just like keys in front of the first header. The argument
// of 17 keeps the spelling of the repeated header.
TEST_F(EdsDocumentTest, RepeatedSectionIsDroppedAndItsKeysEachGetAFinding) {
  auto document = LoadText("[FileInfo]\nA=1\n[fileinfo]\nB=2\nC=3\n", nullptr);
  ASSERT_EQ(document->mySections.Count(), 1);
  EXPECT_STREQ(document->mySections[0]->myName, "FileInfo");
  EXPECT_EQ(document->mySections[0]->KeyCount(), 1u);
  ASSERT_EQ(document->myMessages.Count(), 3);
  EXPECT_EQ(document->myMessages[0].myCode, 17u);
  EXPECT_STREQ(document->myMessages[0].NarrowArgument(), "fileinfo");
  EXPECT_EQ(document->myMessages[1].myCode, 19u);
  EXPECT_EQ(document->myMessages[2].myCode, 19u);
}

// The second key stays in myKeys, marked EDS_VALUE_REPEATED, so code that walks the keys by index
// must expect it. FindKey ignores case and returns the entry with the lower index, here 0 with the
// value "1".
TEST_F(EdsDocumentTest, RepeatedKeyIsKeptAsTextAndLookupFindsTheFirst) {
  auto document = LoadText("[S1]\nKey=1\nKEY=2\n", nullptr);
  EdsSection* section = document->FindSection("s1");
  ASSERT_NE(section, nullptr);
  ASSERT_EQ(section->KeyCount(), 2u);
  int32_t index = -1;
  EdsKey* key = section->FindKey("key", &index);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(index, 0);
  EXPECT_STREQ(key->myText, "1");
  EXPECT_EQ(section->myKeys[1].myValueType, EDS_VALUE_REPEATED);
  ASSERT_EQ(document->myMessages.Count(), 1);
  EXPECT_STREQ(document->myMessages[0].NarrowArgument(), "KEY");
}

// A failed lookup returns null and leaves its reason in the last error. It adds nothing to the
// document's own findings, so the caller has to read the code before another call replaces it.
TEST_F(EdsDocumentTest, FailedLookupsRecordTheirCodes) {
  auto document = LoadText("[S1]\nA=1\n", nullptr);
  EXPECT_EQ(document->FindSection("S2"), nullptr);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(EDS_MSG_SECTION_NOT_FOUND));
  EXPECT_EQ(document->FindSection("S1")->FindKey("B"), nullptr);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(EDS_MSG_KEY_NOT_FOUND));
}

TEST_F(EdsDocumentTest, SectionsAreSortedWithoutRegardToCase) {
  // Plain byte order would put "C3" before "b1", since capitals come before small letters in
  // ASCII. The expected order therefore only comes out when case is ignored; digits still come
  // before letters.
  auto document = LoadText("[b1]\n[A2]\n[1018sub1]\n[C3]\n[1000]\n", nullptr);
  const char* expected[] = {"1000", "1018sub1", "A2", "b1", "C3"};
  ASSERT_EQ(document->mySections.Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_STREQ(document->mySections[i]->myName, expected[i]);
  EXPECT_NE(document->FindSection("1018SUB1"), nullptr);
}

// Validation is left out, so this is the state the tokenizer hands over: blanks, tabs and CR cut
// from both ends, and type TEXT or EMPTY. A control byte discards the whole value, so "x\x01y"
// becomes empty rather than "x".
TEST_F(EdsDocumentTest, ValuesAreTrimmedAndEmptyValuesKeepAPlaceInTheText) {
  auto document = LoadText("[S1]\nA=  some text \t\r\nB=\nC=   \r\nD=x\x01y\nE=last", nullptr);
  EdsSection* section = document->FindSection("S1");
  ASSERT_NE(section, nullptr);
  struct Case {
    const char* key;
    const char* text;
    EdsValueType type;
  };
  const Case cases[] = {
      {"A", "some text", EDS_VALUE_TEXT}, {"B", "", EDS_VALUE_EMPTY}, {"C", "", EDS_VALUE_EMPTY},
      {"D", "", EDS_VALUE_EMPTY},         {"E", "last", EDS_VALUE_TEXT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EdsKey* key = section->FindKey(c.key);
    ASSERT_NE(key, nullptr);
    EXPECT_STREQ(key->myText, c.text);
    EXPECT_EQ(key->myValueType, c.type);
    // Tokenizing does not interpret a value, so the multiplier is still 0 at this point.
    EXPECT_EQ(key->myMultiplier, 0);
    // Every value lies inside the text, so a finding at it has a line.
    EXPECT_GE(key->myText, document->Text());
    // The upper bound includes the end of the text itself, because an empty value may stand right
    // behind the last byte.
    EXPECT_LE(key->myText, document->Text() + document->TextLength());
  }
}

// Section names, key names and values may all hold bytes from 0x7F up, and lookup matches them
// unchanged. The literal is split after \x7F because the "e" would otherwise become part of the
// escape.
TEST_F(EdsDocumentTest, BytesFrom0x7FUpAreAccepted) {
  std::string text = "[S\x80\xFF]\nN\xE4me=Gr\xFC\xDF\x7F" "e\n";
  bool ok = false;
  auto document = LoadText(text, nullptr, 0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(document->myMessages.Count(), 0);
  ASSERT_EQ(document->mySections.Count(), 1);
  EdsKey* key = document->mySections[0]->FindKey("N\xE4me");
  ASSERT_NE(key, nullptr);
  EXPECT_STREQ(key->myText, "Gr\xFC\xDF\x7F" "e");
}

TEST_F(EdsDocumentTest, ZeroBytesBetweenTokensAreSkipped) {
  // The length is given because the literal holds zero bytes, at which a string built from the
  // pointer alone would end: 5 bytes of header, 2 zeros and 4 bytes of key line make 11.
  std::string text("[S1]\n\0\0A=1\n", 11);
  bool ok = false;
  auto document = LoadText(text, nullptr, 0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(document->myMessages.Count(), 0);
  EXPECT_NE(document->FindSection("S1")->FindKey("A"), nullptr);
}

// A comment becomes a key when exactly one blank stands between ";" and the name, in any letter
// case. The key keeps its spelling from the text, and its value is trimmed like others, so "=
// 0x100" gives "0x100".
TEST_F(EdsDocumentTest, MemoryOffsetCommentIsAKeyOfTheCurrentSection) {
  struct Case {
    const char* what;
    const char* text;
    const char* name;  // null: no key
    const char* value;
  };
  const Case cases[] = {
      {"in an object section", "[2000]\n; TARVO_MemoryOffset= 0x100\n", "TARVO_MemoryOffset", "0x100"},
      {"any letter case", "[2000]\n; tarvo_memoryoffset=5\n", "tarvo_memoryoffset", "5"},
      {"two blanks are an ordinary comment", "[2000]\n;  TARVO_MemoryOffset=5\n", nullptr, nullptr},
      {"no blank is an ordinary comment", "[2000]\n;TARVO_MemoryOffset=5\n", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto document = LoadText(c.text, nullptr);
    EXPECT_EQ(document->myMessages.Count(), 0);
    EdsSection* section = document->FindSection("2000");
    ASSERT_NE(section, nullptr);
    // A null name marks a case where the line must stay a plain comment, so the section may not
    // have gained a key.
    if (!c.name) {
      EXPECT_EQ(section->KeyCount(), 0u);
      continue;
    }
    ASSERT_EQ(section->KeyCount(), 1u);
    EXPECT_STREQ(section->myKeys[0].myName, c.name);
    EXPECT_STREQ(section->myKeys[0].myText, c.value);
    EXPECT_NE(section->FindKey("TARVO_MemoryOffset"), nullptr);
  }
}

// With no section to own the key, the line is passed over silently. An ordinary key line in the
// same place would give finding 19.
TEST_F(EdsDocumentTest, MemoryOffsetCommentBeforeAnySectionIsAComment) {
  bool ok = false;
  auto document = LoadText("; TARVO_MemoryOffset= 0x100\n[2000]\n", nullptr, 0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(document->myMessages.Count(), 0);
  EXPECT_EQ(document->FindSection("2000")->KeyCount(), 0u);
}

// The comment form skips the check behind finding 18: the second entry is an ordinary TEXT value
// and not REPEATED, so two usable entries of the same name can stand in one section.
TEST_F(EdsDocumentTest, MemoryOffsetCommentIsNotCheckedForRepetition) {
  auto document = LoadText("[2000]\nTARVO_MemoryOffset=1\n; TARVO_MemoryOffset=2\n", nullptr);
  EXPECT_EQ(document->myMessages.Count(), 0);
  EdsSection* section = document->FindSection("2000");
  ASSERT_EQ(section->KeyCount(), 2u);
  EXPECT_EQ(section->myKeys[1].myValueType, EDS_VALUE_TEXT);
}

TEST_F(EdsDocumentTest, EmptyTextTokenizesToNoSections) {
  bool ok = false;
  auto document = LoadText("", nullptr, 0, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(document->mySections.Count(), 0);
  ASSERT_EQ(document->myLineStarts.Count(), 2);
  EXPECT_EQ(document->myLineStarts[1], 1u);
}

TEST_F(EdsDocumentTest, StoppedTokenizingStillCoversTheBadByte) {
  bool ok = true;
  auto document = LoadText("[S1]\nA=1\n\x05" "B=2\n", nullptr, 0, &ok);
  EXPECT_FALSE(ok);
  // Nothing after the bad byte is read; everything before stays.
  EdsSection* section = document->FindSection("S1");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->KeyCount(), 1u);
  ASSERT_EQ(document->myLineStarts.Count(), 4);
  EXPECT_EQ(document->myLineStarts[3], 10u);
  uint32_t line, column;
  document->FindLine(9, &line, &column);
  EXPECT_EQ(line, 2u);
  EXPECT_EQ(column, 0u);
  // An offset behind the last recorded start belongs to that last line.
  document->FindLine(12, &line, &column);
  EXPECT_EQ(line, 3u);
  EXPECT_EQ(column, 2u);
}

TEST_F(EdsDocumentTest, FindLineMapsOffsetsToLinesAndColumns) {
  auto document = LoadText("[S1]\r\nAB=1\n\nC=2", nullptr);
  struct Case {
    uint32_t offset, line, column;
  };
  // The lines start at 0, 6, 11 and 12. Offset 5 is the LF of the first line and still belongs to
  // it; 11 is the empty line; 15 is the end of the text, three bytes into the last line.
  const Case cases[] = {{0, 0, 0}, {5, 0, 5}, {6, 1, 0}, {9, 1, 3}, {11, 2, 0}, {12, 3, 0}, {15, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    uint32_t line = 99, column = 99;
    document->FindLine(c.offset, &line, &column);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(column, c.column);
  }
  // A document that never got a text has no line starts to search. FindLine must still set both
  // outputs, and gives 0 and 0 whatever the offset.
  EdsDocument empty;
  uint32_t line = 9, column = 9;
  empty.FindLine(40, &line, &column);
  EXPECT_EQ(line, 0u);
  EXPECT_EQ(column, 0u);
}

// ---------------------------------------------------------------------------------------
// Messages, pool, generated values

TEST_F(EdsDocumentTest, MessagesStayInOffsetOrderLatestFirstAtOnePlace) {
  auto document = LoadText("[S1]\nA=1\nB=2\n", nullptr);
  EdsSection* section = document->FindSection("S1");
  const char* a = section->FindKey("A")->myText;
  const char* b = section->FindKey("B")->myText;
  // The findings are added out of text order on purpose: B's value comes first, then two at A's
  // value. A later finding at the same offset goes in front of the earlier one, so 41 precedes 40.
  document->AddMessage(b, 43, nullptr, EDS_SEVERITY_WARNING);
  document->AddMessage(a, 40, nullptr, EDS_SEVERITY_INFORMATION);
  document->AddMessageNarrow(a, 41, "second", EDS_SEVERITY_ERROR);
  // A null place means the tokenizer's cursor, which stands at the end of the text once tokenizing
  // is done; the offset is therefore TextLength().
  document->AddMessage(nullptr, 37, u"cursor", EDS_SEVERITY_ERROR);
  ASSERT_EQ(document->myMessages.Count(), 4);
  const uint32_t codes[] = {41, 40, 43, 37};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(document->myMessages[i].myCode, codes[i]) << i;
  EXPECT_TRUE(document->myMessages[0].IsNarrow());
  // mySeverity also carries the flag for a narrow argument. Code that compares severities has to
  // use Severity(), which returns the class without the flag.
  EXPECT_EQ(document->myMessages[0].mySeverity, EDS_SEVERITY_ERROR | EDS_ARGUMENT_NARROW);
  EXPECT_STREQ(document->myMessages[0].NarrowArgument(), "second");
  EXPECT_EQ(document->myMessages[3].myOffset, document->TextLength());
  EXPECT_EQ(Narrow(document->myMessages[3].WideArgument()), "cursor");
  EXPECT_EQ(document->myErrorCount, 2);
}

// The pointer belongs to no text of this document, so no offset can be derived from it; the
// finding is recorded at 0 instead of being lost.
TEST_F(EdsDocumentTest, MessageWithoutTextIsAtOffsetZero) {
  EdsDocument document;
  document.AddMessage("elsewhere", 12, nullptr, EDS_SEVERITY_ERROR);
  ASSERT_EQ(document.myMessages.Count(), 1);
  EXPECT_EQ(document.myMessages[0].myOffset, 0u);
}

// The first pointers are read again after 200 more texts have pushed the pool past one block.
// Growing the pool must not move texts already handed out, because findings hold bare pointers to
// them.
TEST_F(EdsDocumentTest, PooledTextsLiveAsLongAsTheDocument) {
  EdsDocument document;
  const char16_t* hex = document.AddHexText(0x1A);
  const char16_t* formatted = document.AddFormattedText(u"[%hs]", "FileInfo");
  std::vector<const char16_t*> many;
  for (int i = 0; i < 200; ++i) many.push_back(document.AddFormattedText(u"text number %d", i));
  EXPECT_EQ(Narrow(hex), "0x1A");
  EXPECT_EQ(Narrow(formatted), "[FileInfo]");
  for (int i = 0; i < 200; ++i) EXPECT_EQ(Narrow(many[i]), "text number " + std::to_string(i));
  EXPECT_GT(document.myTextPool.Count(), 1);
  // A text longer than a block is cut to 1023 characters.
  std::u16string longText(1500, u'y');
  const char16_t* cut = document.AddText(longText.c_str());
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(DYX_WLen(cut), 1023u);
}

// Entries are ordered by the first number, then the second: 0x1003/5, 0x2000/1, 0x2000/2. Adding
// 0x2000/2 again reports success but keeps the old text "two", so a true result does not mean that
// the new text was stored.
TEST_F(EdsDocumentTest, GeneratedValuesAreOrderedAndNotRepeated) {
  EdsDocument document;
  EdsGeneratedValueList& list = document.myGeneratedNames;
  EXPECT_TRUE(document.AddGeneratedValue(0x2000, 2, "two", 0, &list));
  EXPECT_TRUE(document.AddGeneratedValue(0x1003, 5, "first", 0, &list));
  EXPECT_TRUE(document.AddGeneratedValue(0x2000, 1, "one", 7, &list));
  EXPECT_TRUE(document.AddGeneratedValue(0x2000, 2, "again", 0, &list));
  std::string longText(300, 'z');
  // A text longer than the entry's buffer is cut to 255 characters, and the call still succeeds.
  EXPECT_TRUE(document.AddGeneratedValue(0x3000, 0, longText.c_str(), 0, &document.myGeneratedDefaults));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_STREQ(list[0]->myText, "first");
  EXPECT_STREQ(list[1]->myText, "one");
  EXPECT_EQ(list[1]->myExtra, 7u);
  EXPECT_STREQ(list[2]->myText, "two");
  EXPECT_EQ(std::strlen(document.myGeneratedDefaults[0]->myText), 255u);
}

TEST_F(EdsDocumentTest, ResetRestoresTheFacts) {
  EdsDocument document;
  // The two lists sit on both sides of the borders: 22 is enabled and 23 is not, 0x3E is not and
  // 0x3F is. 0x25F is 607, so the 608 asked for below lies just past the last enabled code and
  // must read as disabled.
  const uint32_t disabled[] = {0, 23, 0x1C, 0x3E};
  const uint32_t enabled[] = {1, 7, 11, 22, 27, 0x3F, 0x25F};
  for (uint32_t code : disabled) EXPECT_FALSE(document.IsDataTypeEnabled(code)) << code;
  for (uint32_t code : enabled) EXPECT_TRUE(document.IsDataTypeEnabled(code)) << code;
  EXPECT_FALSE(document.IsDataTypeEnabled(608));
  EXPECT_EQ(document.myEdsVersion, 4u);
  EXPECT_EQ(document.myGranularity, 8);
  EXPECT_EQ(document.myIdentity.myVendorId, 0xFFFFFFFFu);
  document.myCheckOptions = 1;
  document.myGranularity = 0;
  document.myEdsVersion = 3;
  // Reset puts facts learned from a text back to their defaults but leaves the check options
  // alone: those are the caller's choice and not part of the description.
  document.Reset();
  EXPECT_EQ(document.myCheckOptions, 1u);
  EXPECT_EQ(document.myGranularity, 8);
  EXPECT_EQ(document.myEdsVersion, 4u);
}

// ---------------------------------------------------------------------------------------
// Loading

bool gValidateResult = true;
// FakeValidate is passed as a plain function and can carry no state, so its result and call count
// are globals. A test that uses it sets them before each load.
int gValidateCalls = 0;
// The error is added even when the result is true. The tests can thus tell that the validator's
// return value, not the error count, decides whether a load succeeds.
bool FakeValidate(EdsDocument* document) {
  ++gValidateCalls;
  document->AddMessage(nullptr, 37, nullptr, EDS_SEVERITY_ERROR);
  return gValidateResult;
}

// Without the keep flag a failed read returns null and leaves only the last error. With it the
// caller gets, and must delete, a document without text whose single finding carries that same
// code at offset 0.
TEST_F(EdsDocumentTest, MissingFileFailsOrIsKeptWithItsReason) {
  std::u16string path = u"/nonexistent_folder_for_eds_test/none.eds";
  EXPECT_EQ(EdsDocument::LoadFromFile(path.c_str(), nullptr, false, 0, nullptr), nullptr);
  EXPECT_NE(DYX_GetLastError(), 0u);
  DYX_SetLastError(0);
  std::unique_ptr<EdsDocument> kept(EdsDocument::LoadFromFile(path.c_str(), nullptr, true, 0, nullptr));
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(kept->myMessages.Count(), 1);
  EXPECT_EQ(kept->myMessages[0].myCode, DYX_GetLastError());
  EXPECT_NE(kept->myMessages[0].myCode, 0u);
  EXPECT_EQ(kept->myMessages[0].myOffset, 0u);
  EXPECT_EQ(kept->myMessages[0].Severity(), uint32_t(EDS_SEVERITY_ERROR));
  EXPECT_EQ(kept->myErrorCount, 1);
}

TEST_F(EdsDocumentTest, ValidationRunsAfterTokenizingAndDecidesTheResult) {
  TempFolder folder("eds_document_test_");
  std::string path = WriteFileIn(folder.Path(), "Device.eds", "[FileInfo]\nFileName=Device.eds\n");
  std::u16string wide = Wide(path);
  struct Case {
    bool result;
    bool keep;
    bool loaded;
  };
  // A refused validation loses the document unless the keep flag is set. Both documents that do
  // come back hold the one error from FakeValidate.
  const Case cases[] = {{true, false, true}, {false, false, false}, {false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.result << c.keep);
    gValidateResult = c.result;
    gValidateCalls = 0;
    std::unique_ptr<EdsDocument> document(EdsDocument::LoadFromFile(wide.c_str(), nullptr, c.keep, 5, FakeValidate));
    EXPECT_EQ(gValidateCalls, 1);
    EXPECT_EQ(document != nullptr, c.loaded);
    if (!document) continue;
    EXPECT_EQ(document->myCheckOptions, 5u);
    EXPECT_EQ(document->myErrorCount, 1);
    EXPECT_EQ(Narrow(document->myPath.Str()), path);
    EXPECT_NE(document->FindSection("FileInfo"), nullptr);
  }
}

// The validator would return true here, so the null result can only come from the tokenizer.
// Validation must not run on a text that was read only in part.
TEST_F(EdsDocumentTest, InvalidControlByteFailsTheLoadWithoutValidation) {
  TempFolder folder("eds_document_test_");
  std::string path = WriteFileIn(folder.Path(), "bad.eds", "[FileInfo]\n\x02\n");
  gValidateCalls = 0;
  gValidateResult = true;
  EXPECT_EQ(EdsDocument::LoadFromFile(Wide(path).c_str(), nullptr, false, 0, FakeValidate), nullptr);
  EXPECT_EQ(gValidateCalls, 0);
}

TEST_F(EdsDocumentTest, CompressedCopyRoundTripsToTheSameDocument) {
  TempFolder folder("eds_document_test_");
  // The text covers three details: CR LF line ends, an extension in capitals that must still be
  // removed from the base name, and a ";" inside a value, which does not start a comment there and
  // stays part of the value.
  const std::string text = "[FileInfo]\r\nFileName=Drive.EDS\r\n[1000]\r\nDefaultValue=0x191 ; profile\r\n";
  std::string path = WriteFileIn(folder.Path(), "Drive.EDS", text);
  EdsCompressedText compressed;
  std::unique_ptr<EdsDocument> original(EdsDocument::LoadFromFile(Wide(path).c_str(), &compressed, false, 0, nullptr));
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(compressed.myTextSize, text.size());
  // Size and checksum describe the unpacked text. 1 is the start value of Adler-32 in zlib.
  EXPECT_EQ(compressed.myAdler32, uint32_t(adler32(1L, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()))));
  EXPECT_GT(compressed.myPackedSize, 5u);
  EXPECT_EQ(Narrow(compressed.myBaseName.Str()), "Drive");

  std::unique_ptr<EdsDocument> copy(EdsDocument::LoadFromCompressed(compressed, false, 0, nullptr));
  ASSERT_NE(copy, nullptr);
  // A copy has no file behind it, so its path is just the stored base name.
  EXPECT_EQ(Narrow(copy->myPath.Str()), "Drive");
  ASSERT_EQ(copy->mySections.Count(), original->mySections.Count());
  for (int32_t i = 0; i < copy->mySections.Count(); ++i)
    EXPECT_STREQ(copy->mySections[i]->myName, original->mySections[i]->myName);
  EXPECT_STREQ(copy->FindSection("1000")->FindKey("DefaultValue")->myText, "0x191 ; profile");
}

TEST_F(EdsDocumentTest, BaseNameKeepsANameThatIsOnlyTheExtension) {
  struct Case {
    const char* file;
    const char* base;
  };
  // One ".eds" is removed from the end, and only if something remains in front of it:
  // "two.eds.eds" keeps its first one, ".eds" stays whole, and other extensions are not touched.
  const Case cases[] = {{"a.eds", "a"}, {".eds", ".eds"}, {"x.dcf", "x.dcf"}, {"two.eds.eds", "two.eds"}};
  TempFolder folder("eds_document_test_");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::string path = WriteFileIn(folder.Path(), c.file, "[S1]\n");
    EdsCompressedText compressed;
    std::unique_ptr<EdsDocument> document(EdsDocument::LoadFromFile(Wide(path).c_str(), &compressed, false, 0, nullptr));
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Narrow(compressed.myBaseName.Str()), c.base);
  }
}

TEST_F(EdsDocumentTest, DamagedCompressedCopyFailsWithInternalError) {
  TempFolder folder("eds_document_test_");
  std::string path = WriteFileIn(folder.Path(), "d.eds", "[S1]\nA=1\n");
  EdsCompressedText compressed;
  std::unique_ptr<EdsDocument> original(EdsDocument::LoadFromFile(Wide(path).c_str(), &compressed, false, 0, nullptr));
  ASSERT_NE(original, nullptr);
  struct Case {
    const char* what;
    uint32_t textSize;
  };
  // The true size is saved because each case overwrites the stored one, while the packed bytes
  // stay intact. Even the huge size has to end in the internal error and not in an out-of-memory
  // code.
  const uint32_t size = compressed.myTextSize;
  const Case cases[] = {{"stored size too large", size + 10}, {"size beyond any file", 0xFFFFFFF0u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    compressed.myTextSize = c.textSize;
    EXPECT_EQ(EdsDocument::LoadFromCompressed(compressed, false, 0, nullptr), nullptr);
    EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
    std::unique_ptr<EdsDocument> kept(EdsDocument::LoadFromCompressed(compressed, true, 0, nullptr));
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->myMessages.Count(), 1);
    EXPECT_EQ(kept->myMessages[0].myCode, uint32_t(RIV_LOC_ERR_INTERNAL));
  }
  compressed.myTextSize = size;
}

TEST_F(EdsDocumentTest, OutOfMemoryAnywhereNeverCrashesOrLeaks) {
  TempFolder folder("eds_document_test_");
  std::string text = "[FileInfo]\nA=1\n";
  // Forty sections, each with a repeated key, make the lists of sections and findings grow during
  // the load. Finding 18 does not stop the tokenizer, so the load still succeeds once memory
  // suffices.
  for (int i = 0; i < 40; ++i) text += "[S" + std::to_string(i) + "]\nKey=" + std::to_string(i) + "\nKey=x\n";
  std::string path = WriteFileIn(folder.Path(), "big.eds", text);
  std::u16string wide = Wide(path);
  DYX_TestFailAllocationsAfter(0);
  // With no allocation at all there is not even a document to hold the finding, so the keep flag
  // cannot help and the result is null.
  EXPECT_EQ(EdsDocument::LoadFromFile(wide.c_str(), nullptr, true, 0, nullptr), nullptr);
  DYX_TestFailAllocationsAfter(-1);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_OUT_OF_MEMORY));
  // Every allocation point in turn fails, until the whole load gets through.
  bool loaded = false;
  // Each round lets one more allocation through before failures begin. The bound of 1000 ends the
  // loop if the load never succeeds, and the check after it then fails.
  for (int successes = 1; successes < 1000 && !loaded; ++successes) {
    SCOPED_TRACE(successes);
    // Asking for the compressed copy as well brings its allocations into the sweep.
    EdsCompressedText compressed;
    DYX_TestFailAllocationsAfter(successes);
    std::unique_ptr<EdsDocument> document(EdsDocument::LoadFromFile(wide.c_str(), &compressed, false, 0, nullptr));
    DYX_TestFailAllocationsAfter(-1);
    loaded = document != nullptr;
  }
  EXPECT_TRUE(loaded);
}

// Every sample file reads into a document with a line for every line of the file and a
// place for every finding; what the rules make of them is checked with the rules.
TEST_F(EdsDocumentTest, SharedSampleFilesTokenize) {
  ZEK_SKIP_WITHOUT_SAMPLE_EDS();
  const std::vector<std::string> files = SampleFiles();
  ASSERT_FALSE(files.empty()) << SampleFolder();
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::vector<uint8_t> content = ReadFileBytes(file);
    int sectionHeaders = 0;
    int32_t lineFeeds = 0;
    // These counts come from the raw bytes, independent of the tokenizer. The headers are an upper
    // bound for the sections, since a repeated or malformed header gives none.
    for (size_t i = 0; i < content.size(); ++i) {
      if (content[i] == '\n') ++lineFeeds;
      if (content[i] == '[' && (i == 0 || content[i - 1] == '\n')) ++sectionHeaders;
    }
    std::u16string path = Wide(file);
    EdsCompressedText compressed;
    std::unique_ptr<EdsDocument> document(EdsDocument::LoadFromFile(path.c_str(), &compressed, false, EDS_CHECK_ALL, nullptr));
    ASSERT_NE(document, nullptr);
    // The text is held byte for byte, without conversion, so offsets in findings are offsets in
    // the file.
    EXPECT_EQ(document->TextLength(), content.size());
    EXPECT_GE(document->mySections.Count(), 2);
    EXPECT_LE(document->mySections.Count(), sectionHeaders);
    // The first line, one per line feed, and the end.
    EXPECT_EQ(document->myLineStarts.Count(), lineFeeds + 2);
    for (const EdsMessage& message : document->myMessages) {
      EXPECT_LE(message.myOffset, document->TextLength());
      uint32_t line, column;
      document->FindLine(message.myOffset, &line, &column);
      // Lines count from 0, so a file with n line feeds has n as its highest line number.
      EXPECT_LE(line, uint32_t(lineFeeds));
    }
    std::unique_ptr<EdsDocument> copy(EdsDocument::LoadFromCompressed(compressed, false, 0, nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->mySections.Count(), document->mySections.Count());
    EXPECT_EQ(copy->myMessages.Count(), document->myMessages.Count());
  }
  // Guards against a nearly empty sample folder, with which the loop above would pass after
  // checking almost nothing.
  EXPECT_GT(files.size(), 10u);
}

}  // namespace
