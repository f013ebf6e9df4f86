// Language tables: loading and refusing tables, the entry loaded last winning, unloading,
// placeholders, the table header and the rotating format buffers.
#include "core/DYX_Localization.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <stdlib.h>

#include "core/DYX_Error.h"
#include "core/DYX_Memory.h"

namespace {

// Each test gets its own temporary folder and a fresh global localization. Create refuses while
// one exists, so TearDown has to destroy it or the next SetUp would fail.
class LocalizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DYX_SetLastError(0);
    // mkdtemp replaces the six X in place, so the pattern must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zek_loc_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    myFolder = pattern;
    ASSERT_TRUE(DYX_Localization::Create());
  }
  void TearDown() override {
    // Switched off before anything else: a test that ends early on a failed ASSERT may leave the
    // allocation failures on, and they would then reach Destroy and the tests that follow.
    DYX_TestFailAllocationsAfter(-1);
    DYX_Localization::Destroy();
    std::filesystem::remove_all(myFolder);
  }

  // Writes a table file and returns its name.
  std::string Table(const char* name, const std::string& bytes) const {
    std::string path = myFolder + "/" + name;
    // Binary mode keeps \r\n, BOMs and broken bytes as given. The stream is flushed and closed on
    // return, so the caller can load the file at once, and a name used again overwrites the
    // earlier file.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return path;
  }
  static DYX_Localization& Loc() { return *DYX_GlobalLocalization; }
  // Looks a key up without recording an error, so that probing for a missing key leaves the last
  // error alone. Tests that check the error of the lookup itself call DYX_GetText directly. The
  // result is a copy and stays valid when the table is unloaded.
  static std::u16string Text(const char* key) {
    DYX_QuietScope quiet;
    return DYX_GetText(key);
  }

  // Has no slash at its end; Table adds one. Whatever a test puts in the folder goes with it in
  // TearDown.
  std::string myFolder;
};

TEST_F(LocalizationTest, LoadsKeysTextsAndEscapes) {
  // A doubled backslash here is a single one in the file, so the loader sees the two characters \n
  // or \t and must turn them into a line feed or a tab itself. A real tab separates key and text.
  std::string path = Table("English.loc",
                           "// header\r\n"
                           "LANGUAGE_NAME\tEnglish\r\n"
                           "\r\n"
                           "LOC_A\tfirst line\\nsecond\\tcolumn\r\n"
                           "\tthis line has no key and is ignored\r\n"
                           "  LOC_B extra words\tkey is the first word\r\n"
                           "LOC_C\ta //b\r\n"
                           "LOC_EMPTY\t\r\n"
                           "LOC_FILTER\tText files\\0*.txt\\0\r\n"
                           "// last line is a comment");
  ASSERT_TRUE(Loc().LoadTable(path.c_str()));
  // A text with zeros in it (a file dialog's filter list) ends at the first one as a text,
  // and keeps the rest behind it, ended by two zeros.
  const char16_t* filter = DYX_GetText("LOC_FILTER");
  // The length is given because a plain comparison would stop at the first zero: "Text files" and
  // its zero make 11, "*.txt" and its zero 6 more, and the zero that ends the whole text is the
  // 18th.
  EXPECT_EQ(std::u16string(filter, 18), std::u16string(u"Text files\0*.txt\0\0", 18));
  EXPECT_EQ(Text("LOC_A"), u"first line\nsecond\tcolumn");
  EXPECT_EQ(Text("LOC_B"), u"key is the first word");
  EXPECT_EQ(Text("LOC_C"), u"a ");  // the comment is cut, the blank before it kept
  EXPECT_EQ(Text("LOC_EMPTY"), u"");
  EXPECT_EQ(Text("LANGUAGE_NAME"), u"English");
  // Text is quiet, so this speaks for the load and for the direct lookup of LOC_FILTER.
  EXPECT_EQ(DYX_GetLastError(), 0u);

  // Keys are case-sensitive; a missing key gives an empty text and names itself.
  EXPECT_EQ(std::u16string(DYX_GetText("loc_a")), u"");
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
  EXPECT_TRUE(DYX_GetLastErrorText() == u"loc_a");
}

TEST_F(LocalizationTest, TheTableLoadedLastWinsUntilItIsUnloaded) {
  std::string first = Table("first.loc", "LOC_KEY\tfirst\nLOC_ONLY_FIRST\tone\n");
  std::string second = Table("second.loc", "LOC_KEY\tsecond\n");
  ASSERT_TRUE(Loc().LoadTable(first.c_str()));
  ASSERT_TRUE(Loc().LoadTable(second.c_str()));
  EXPECT_EQ(Text("LOC_KEY"), u"second");
  EXPECT_EQ(Text("LOC_ONLY_FIRST"), u"one");

  // The first table's LOC_KEY was shadowed and not overwritten, so taking the second table away
  // brings "first" back.
  ASSERT_TRUE(Loc().UnloadTable(second.c_str()));
  EXPECT_EQ(Text("LOC_KEY"), u"first");

  // Loaded again it wins again.
  ASSERT_TRUE(Loc().LoadTable(second.c_str()));
  EXPECT_EQ(Text("LOC_KEY"), u"second");
}

// Loading does not merge equal paths: each load needs an unload of its own, and the texts stay
// until the last one.
TEST_F(LocalizationTest, TheSameTableTwiceNeedsTwoUnloads) {
  std::string path = Table("t.loc", "LOC_KEY\tvalue\n");
  ASSERT_TRUE(Loc().LoadTable(path.c_str()));
  ASSERT_TRUE(Loc().LoadTable(path.c_str()));
  ASSERT_TRUE(Loc().UnloadTable(path.c_str()));
  EXPECT_EQ(Text("LOC_KEY"), u"value");
  ASSERT_TRUE(Loc().UnloadTable(path.c_str()));
  EXPECT_EQ(Text("LOC_KEY"), u"");

  // Cleared so that the code checked below can come from the third unload alone.
  DYX_SetLastError(0);
  EXPECT_FALSE(Loc().UnloadTable(path.c_str()));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_LOC_TABLE_ISNT_LOADED);
}

// The order of loading carries the meaning: the default language goes in first and the chosen one
// over it. LOC_HELP is missing from the German table and therefore still gives the English text.
TEST_F(LocalizationTest, TheChosenLanguageOverTheDefaultOneFillsItsGaps) {
  std::string english = Table("English.loc", "LOC_YES\tYes\nLOC_NO\tNo\nLOC_HELP\tHelp\n");
  std::string german = Table("Deutsch.loc", "LOC_YES\tJa\nLOC_NO\tNein\n");
  ASSERT_TRUE(Loc().LoadTable(english.c_str()));
  ASSERT_TRUE(Loc().LoadTable(german.c_str()));
  EXPECT_EQ(Text("LOC_YES"), u"Ja");
  EXPECT_EQ(Text("LOC_NO"), u"Nein");
  EXPECT_EQ(Text("LOC_HELP"), u"Help");

  // A language change starts over.
  Loc().UnloadAll();
  EXPECT_EQ(Text("LOC_YES"), u"");
  ASSERT_TRUE(Loc().LoadTable(english.c_str()));
  EXPECT_EQ(Text("LOC_YES"), u"Yes");
}

// The bad tables begin with a valid LOC_NEW line, so a loader that published entries while still
// reading would be caught by the lookup of LOC_NEW. Two of them also redefine LOC_KEEP, whose old
// text must survive.
TEST_F(LocalizationTest, ADamagedTableIsRefusedWhole) {
  std::string good = Table("good.loc", "LOC_KEEP\tkept\n");
  ASSERT_TRUE(Loc().LoadTable(good.c_str()));
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t error;
  };
  // A text may not use a number above its count of placeholders: "%2 only" has one placeholder but
  // asks for the second, and "%1 and %3" has two but asks for the third. In the last case \xC3
  // starts a two-byte character that the line end breaks off; the BOM declares UTF-8, so the file
  // is not read as 8-bit text instead.
  const Case kCases[] = {
      {"line without TAB", "LOC_NEW\tnew\nLOC_KEEP\tover\nLOC_BROKEN no tab\n", RIV_LOC_ERR_NOT_FOUND},
      {"placeholder above the count", "LOC_NEW\tnew\nLOC_KEEP\tover\nLOC_P\t%2 only\n",
       RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS},
      {"placeholders 1 and 3", "LOC_NEW\tnew\nLOC_P\t%1 and %3\n", RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS},
      {"broken UTF-8", "\xEF\xBB\xBFLOC_NEW\tnew\xC3\n", RIV_LOC_ERR_FAILED_TO_CONVERT_TEXT},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DYX_SetLastError(0);
    std::string bad = Table("bad.loc", c.bytes);
    EXPECT_FALSE(Loc().LoadTable(bad.c_str()));
    EXPECT_EQ(DYX_GetLastError(), c.error);
    EXPECT_EQ(Text("LOC_NEW"), u"");
    EXPECT_EQ(Text("LOC_KEEP"), u"kept");
    // The good table is still the one table loaded; a refused one does not count.
    EXPECT_EQ(Loc().TableCount(), 1);
  }
  EXPECT_FALSE(Loc().LoadTable((myFolder + "/missing.loc").c_str()));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
}

TEST_F(LocalizationTest, OutOfMemoryWhileLoadingLeavesNothingOfTheTable) {
  std::string good = Table("good.loc", "LOC_KEEP\tkept\n");
  ASSERT_TRUE(Loc().LoadTable(good.c_str()));
  std::string path = Table("t.loc", "LOC_A\t%1 a\nLOC_B\tb\nLOC_C\tc %1 %2\n");
  bool loaded = false;
  // Lets one more allocation succeed in each round, so that every allocation of the load gets its
  // turn to fail, until the load goes through. The limit of 100 ends the loop if it never does,
  // and the ASSERT after it reports that.
  for (int successes = 0; successes < 100 && !loaded; ++successes) {
    SCOPED_TRACE(successes);
    DYX_TestFailAllocationsAfter(successes);
    loaded = Loc().LoadTable(path.c_str());
    // Back to normal before the checks, which would otherwise run with failing allocations
    // themselves.
    DYX_TestFailAllocationsAfter(-1);
    if (loaded) break;
    EXPECT_EQ(Text("LOC_B"), u"");
    EXPECT_EQ(Loc().TableCount(), 1);
  }
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Text("LOC_B"), u"b");
  EXPECT_EQ(Text("LOC_KEEP"), u"kept");
}

TEST_F(LocalizationTest, FormatTextPlacesArgumentsByNumber) {
  // In LOC_PERCENT neither %0 nor %9 nor the lone % is a placeholder, so that text takes no
  // arguments and comes out unchanged.
  std::string path = Table("t.loc",
                           "LOC_SWAP\t%2 and %1\n"
                           "LOC_TWICE\t%1-%1\n"
                           "LOC_SEVEN\t%1%2%3%4%5%6%7\n"
                           "LOC_PLAIN\tno arguments\n"
                           "LOC_PERCENT\t100%0 %9 %\n");
  ASSERT_TRUE(Loc().LoadTable(path.c_str()));
  char16_t buf[64];

  // Success is told by returning the caller's buffer, failure by null.
  EXPECT_EQ(DYX_FormatText2(u"A", u"B", "LOC_SWAP", buf, 64), buf);
  EXPECT_EQ(std::u16string(buf), u"B and A");

  // A placeholder that appears twice counts twice: "%1-%1" takes two arguments and uses the first.
  const char16_t* two[] = {u"x", u"y"};
  EXPECT_NE(Loc().FormatText("LOC_TWICE", two, 2, buf, 64), nullptr);
  EXPECT_EQ(std::u16string(buf), u"x-x");

  // The seventh placeholder stays plain text.
  const char16_t* six[] = {u"a", u"b", u"c", u"d", u"e", u"f"};
  EXPECT_NE(Loc().FormatText("LOC_SEVEN", six, 6, buf, 64), nullptr);
  EXPECT_EQ(std::u16string(buf), u"abcdef%7");

  EXPECT_NE(Loc().FormatText("LOC_PERCENT", nullptr, 0, buf, 64), nullptr);
  EXPECT_EQ(std::u16string(buf), u"100%0 %9 %");
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

TEST_F(LocalizationTest, FormatTextFailures) {
  std::string path = Table("t.loc", "LOC_GREET\tHello %1, bye\nLOC_PAIR\t%1=%2\n");
  ASSERT_TRUE(Loc().LoadTable(path.c_str()));
  char16_t buf[64];

  // Too small: the pieces that fitted stay.
  const char16_t* world[] = {u"World"};
  // "Hello " takes 6 of the 10 units and "World" would need 5 more, so the argument is left out as
  // a whole and not cut. The buffer still ends with a zero.
  EXPECT_EQ(Loc().FormatText("LOC_GREET", world, 1, buf, 10), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::u16string(buf), u"Hello ");

  // The wrong number of arguments gives the raw text.
  DYX_SetLastError(0);
  // Three arguments meet two placeholders. The result is null although the buffer holds a readable
  // text, so a caller has to look at the result and not at the buffer.
  EXPECT_EQ(DYX_FormatText3(u"a", u"b", u"c", "LOC_PAIR", buf, 64), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS);
  EXPECT_EQ(std::u16string(buf), u"%1=%2");

  DYX_SetLastError(0);
  EXPECT_EQ(DYX_FormatText2(u"a", u"b", "LOC_MISSING", buf, 64), nullptr);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_NOT_FOUND);
  // With no text to fall back on the buffer becomes an empty string, so a caller that shows it
  // regardless shows nothing stale.
  EXPECT_EQ(buf[0], 0);

  // A text with placeholders fetched without arguments comes back raw.
  DYX_SetLastError(0);
  EXPECT_EQ(std::u16string(DYX_GetText("LOC_PAIR")), u"%1=%2");
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS);
}

TEST_F(LocalizationTest, ReadsTheHeaderOfTablesInEitherEncoding) {
  std::string utf8 = Table("English.loc", "\xEF\xBB\xBF// English\nLANGUAGE_NAME\tEnglish\nLCID\t1033\nLOC_A\ta\n");
  std::u16string wide = u"LCID\t1031\r\nLANGUAGE_NAME\tDeutsch \u00C4\r\n";
  std::string utf16("\xFF\xFE");
  // Writes the low byte first, to match the FF FE mark in front: U+00C4 becomes C4 00.
  for (char16_t c : wide) utf16 += {char(c & 0xFF), char(c >> 8)};
  std::string german = Table("Deutsch.loc", utf16);
  // 80 letters do not fit the name buffer of 64 units; 63 and the closing zero do. The LCID behind
  // the long name must still be found.
  std::string longName = Table("Long.loc", "LANGUAGE_NAME\t" + std::string(80, 'n') + "\nLCID\t7\n");
  std::string noLcid = Table("NoLcid.loc", "LANGUAGE_NAME\tX\nLOC_A\ta\nbroken\nLCID\t1\n");

  struct Case {
    std::string file;
    bool askLcid;
    bool found;
    uint32_t lcid;
    std::u16string name;
  };
  // The same file gives both results for noLcid: the name alone is found before the line without
  // TAB, while asking for the LCID as well runs into that line. The name read up to there is still
  // delivered with the failure.
  const Case kCases[] = {
      {utf8, true, true, 1033, u"English"},
      {german, true, true, 1031, u"Deutsch \u00C4"},
      {longName, true, true, 7, std::u16string(63, u'n')},
      {noLcid, false, true, 0, u"X"},
      {noLcid, true, false, 0, u"X"},  // the search ends at the line without TAB
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    DYX_SetLastError(0);
    uint32_t lcid = 0;
    char16_t name[64];
    // A null pointer for the LCID means that it is not wanted, and the name is then enough for
    // success.
    EXPECT_EQ(DYX_Localization::ReadTableHeader(c.file.c_str(), c.askLcid ? &lcid : nullptr, name), c.found);
    EXPECT_EQ(std::u16string(name), c.name);
    EXPECT_EQ(lcid, c.lcid);
    EXPECT_EQ(DYX_GetLastError(), c.found ? 0u : RIV_LOC_ERR_NOT_FOUND);
  }
  // The UTF-16 table loads as well.
  ASSERT_TRUE(Loc().LoadTable(german.c_str()));
  EXPECT_EQ(Text("LANGUAGE_NAME"), u"Deutsch \u00C4");
}

// One key's text read from a table without loading it, as a load would read it: escapes
// resolved, comments cut, the last of two lines of the key.
TEST_F(LocalizationTest, ReadsOneTextOfATableWithoutLoadingIt) {
  // LOC_B stands twice, and nothing of its first text, with its escape and its comment, may show
  // in the result.
  std::string table = Table("Deutsch.loc",
                            "LANGUAGE_NAME\tDeutsch\nLCID\t1031\n// Netzwerk\nLOC_NETWORK_UNTITLED_CONFIG\tOhne Titel"
                            "\nLOC_B\tb\\nc // comment\nLOC_B\tlast\n");
  struct Case {
    const char* key;
    bool found;
    std::u16string text;
  };
  const Case kCases[] = {
      {"LOC_NETWORK_UNTITLED_CONFIG", true, u"Ohne Titel"},
      {"LOC_B", true, u"last"},
      {"LOC_MISSING", false, u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    DYX_SetLastError(0);
    std::u16string text;
    EXPECT_EQ(DYX_Localization::ReadTableText(table.c_str(), c.key, &text), c.found);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(DYX_GetLastError(), c.found ? 0u : RIV_LOC_ERR_NOT_FOUND);
  }
  EXPECT_EQ(Loc().TableCount(), 0);  // nothing was loaded
  std::u16string text;
  // A table that cannot be opened fails like a missing key does, by returning false.
  EXPECT_FALSE(DYX_Localization::ReadTableText((table + ".gone").c_str(), "LOC_B", &text));
}

TEST_F(LocalizationTest, TablesWithoutBomAreReadAsUtf8) {
  // The shipped tables are UTF-8 without a BOM: "100 \u00B5s" must not become "100 \u00C2\u00B5s".
  struct Case {
    const char* what;
    std::string bytes;
    std::u16string text;
  };
  // C2 B5 is U+00B5 and E4 B8 AD is U+4E2D in UTF-8. In the last case E4 is followed by a line
  // feed, which no UTF-8 sequence allows, so the file is taken as 8-bit text and byte E4 becomes
  // U+00E4.
  const Case kCases[] = {
      {"UTF-8 without BOM", "LANGUAGE_NAME\tT\xC3\xA4\nLOC_A\t100 \xC2\xB5s, \xC3\xA4, \xE4\xB8\xAD\n",
       u"100 \u00B5s, \u00E4, \u4E2D"},
      {"UTF-8 with BOM", "\xEF\xBB\xBFLANGUAGE_NAME\tT\xC3\xA4\nLOC_A\t\xC2\xB5\n", u"\u00B5"},
      {"8-bit that is no UTF-8", "LANGUAGE_NAME\tT\xE4\nLOC_A\t\xB5s \xE4\n", u"\u00B5s \u00E4"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string path = Table("Table.loc", c.bytes);
    ASSERT_TRUE(Loc().LoadTable(path.c_str()));
    EXPECT_EQ(Text("LOC_A"), c.text);
    // The header reader must choose the encoding the same way as the loader, or a language's name
    // would differ from its texts.
    char16_t name[64];
    ASSERT_TRUE(DYX_Localization::ReadTableHeader(path.c_str(), nullptr, name));
    EXPECT_EQ(std::u16string(name), u"T\u00E4");
    // The next round writes other bytes under the same name, so this round's entries have to go
    // first.
    ASSERT_TRUE(Loc().UnloadTable(path.c_str()));
  }
}

TEST_F(LocalizationTest, OddKeysNeverPassTheSentinel) {
  // Keys of 0xFF bytes sort with the sentinel; they must still be found and never break the
  // lookup of other keys.
  std::string path = Table("t.loc", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\tff\n\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\tmore\nLOC_A\ta\n");
  ASSERT_TRUE(Loc().LoadTable(path.c_str()));
  EXPECT_EQ(Text("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), u"ff");
  EXPECT_EQ(Text("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), u"more");
  EXPECT_EQ(Text("LOC_A"), u"a");
  // This key is not in the table and is longer than both stored ones, so its search runs to the
  // very end of the index and must stop there.
  EXPECT_EQ(Text("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"), u"");
  // The shared pointer keeps the index alive while its slots are looked at.
  std::shared_ptr<const DYX_LocIndex> index = Loc().Index();
  ASSERT_NE(index, nullptr);
  // The last slot belongs to the sentinel even with keys of 0xFF bytes in the table.
  EXPECT_EQ(index->mySlots[index->mySlots.Count() - 1], &Loc().mySentinel);
}

// SetUp has already created the instance, so this call is the second. The existing one stays in
// place for TearDown to destroy.
TEST_F(LocalizationTest, CreateTwiceIsAnInternalError) {
  EXPECT_FALSE(DYX_Localization::Create());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
}

// A file of no bytes loads and counts as a table, so it needs its unload like the others.
TEST_F(LocalizationTest, AnEmptyFileIsAnEmptyTable) {
  std::string path = Table("empty.loc", "");
  ASSERT_TRUE(Loc().LoadTable(path.c_str()));
  EXPECT_EQ(Loc().TableCount(), 1);
  EXPECT_TRUE(Loc().UnloadTable(path.c_str()));
}

TEST(DYX_TempFormat, RotatesOverEightBuffers) {
  DYX_SetLastError(0);
  std::set<const char16_t*> buffers;
  const char16_t* first = DYX_TempFormat(u"%d", 0);
  buffers.insert(first);
  // Together with the call above these are eight calls, and each must give a different buffer.
  for (int i = 1; i < 8; ++i) buffers.insert(DYX_TempFormat(u"%d", i));
  EXPECT_EQ(buffers.size(), 8u);
  EXPECT_EQ(std::u16string(first), u"0");  // still valid after seven more calls
  // The ninth call comes round to the first buffer and overwrites it: a result lasts for seven
  // further calls and no longer.
  EXPECT_EQ(DYX_TempFormat(u"%I64X", int64_t(0x1F)), first);
  EXPECT_EQ(std::u16string(first), u"1F");

  // 128 characters and the closing zero are one unit too many for a buffer. The result is then an
  // empty text, not a shortened one, while 127 characters fit exactly.
  std::u16string tooLong(128, u'x');
  const char16_t* empty = DYX_TempFormat(u"%ls", tooLong.c_str());
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_BUFFER_TOO_SMALL);
  std::u16string fits(127, u'y');
  EXPECT_EQ(std::u16string(DYX_TempFormat(u"%ls", fits.c_str())), fits);
}

TEST(DYX_TempFormat, EachThreadRotatesOverBuffersOfItsOwn) {
  // A worker formats its argument texts while the GUI thread formats its own: eight calls
  // of another thread leave this thread's text as it was.
  const char16_t* mine = DYX_TempFormat(u"%d", 7);
  std::thread other([] {
    // Sixteen calls would overwrite a shared set of eight buffers twice over, whichever of them
    // this thread's text was in.
    for (int i = 0; i < 16; ++i) DYX_TempFormat(u"%d", 1000 + i);
  });
  other.join();
  EXPECT_EQ(std::u16string(mine), u"7");
}

}  // namespace
