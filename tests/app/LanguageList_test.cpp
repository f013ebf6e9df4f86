// The language list built from the .loc headers in the Languages folder, choosing a language
// with its fall-backs, and the text handles that follow every language change.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LanguageFolder.h"
#include "app/RIV_Language.h"
#include "app/RIV_LocString.h"
#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "core/DYX_Text.h"
#include "tests/core/NamedPipe.h"

namespace {

using LanguageList = LanguageFolderTest;

std::vector<std::string> FilesOf(const RIV_Language* language) {
  std::vector<std::string> files;
  for (const DYX_AsciiString* file : language->myFiles) files.push_back(file->Str());
  return files;
}

TEST_F(LanguageList, OneEntryPerLcidInTheOrderFirstMetWithFilesInByteOrder) {
  // The folder is listed without regard to case (a, B, c, D), the files of one language are
  // kept byte by byte ("B" < "a").
  std::string english = Table("a_english.loc", "English", 1033, "LOC_HELLO\tHello\n");
  std::string german2 = Table("B_german.loc", "Deutsch (zwei)", 1031, "LOC_HELLO\tHallo B\n");
  std::string german1 = Table("c_german.loc", "Deutsch", 1031, "LOC_HELLO\tHallo c\n");
  std::string french = Table("D_french.LOC", "Francais", 1036, "LOC_HELLO\tBonjour\n");
  Write("notes.txt", "LANGUAGE_NAME\tNot a table\nLCID\t1040\n");
  Write("no_header.loc", "LOC_HELLO\tno header\n");
  std::filesystem::create_directory(Languages() + "/folder.loc");

  ASSERT_TRUE(RIV_Language::InitLanguages());
  ASSERT_NE(gLanguageList, nullptr);
  const auto& languages = gLanguageList->myLanguages;
  ASSERT_EQ(languages.Count(), 3);
  EXPECT_EQ(languages[0]->myLcid, 1033u);
  EXPECT_EQ(languages[1]->myLcid, 1031u);
  EXPECT_EQ(languages[2]->myLcid, 1036u);
  // The name comes from the first file met for the LCID.
  EXPECT_TRUE(languages[1]->myName == u"Deutsch (zwei)");
  EXPECT_EQ(FilesOf(languages[1]), (std::vector<std::string>{german2, german1}));
  EXPECT_EQ(gLanguageList->myDefault, languages[0]);
  // The default language is loaded at once.
  EXPECT_EQ(Text("LOC_HELLO"), u"Hello");

  // Two files of one language load in file-list order: the later one wins.
  RIV_Language::LoadLanguage(gLanguageList, languages[1]);
  EXPECT_EQ(Text("LOC_HELLO"), u"Hallo c");
}

TEST_F(LanguageList, FindsTheExactLanguageThenThePrimaryLanguageThenNone) {
  Table("en.loc", "English", 1033, "");
  Table("ch_de.loc", "Deutsch (Schweiz)", 2055, "");  // listed before de.loc
  Table("de.loc", "Deutsch", 1031, "");
  ASSERT_TRUE(RIV_Language::InitLanguages());

  struct Case {
    uint32_t asked;
    uint32_t found;  // 0: none
  };
  const Case kCases[] = {
      {1031, 1031},  // exact, although de_ch.loc was met first
      {2055, 2055},  // exact
      {3079, 2055},  // de-AT: primary language 7, first met is 2055
      {1033, 1033},
      {2057, 1033},  // en-GB: primary language 9
      {1036, 0},     // French: nothing fits
      {0, 0},
      {537, 0},      // "01031" read as octal by a careless default.lng
      {0xFFFFFFFF, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.asked);
    RIV_Language* language = RIV_Language::FindLanguage(c.asked, gLanguageList);
    EXPECT_EQ(language ? language->myLcid : 0u, c.found);
  }
  EXPECT_EQ(RIV_Language::FindLanguage(1033, nullptr), nullptr);
}

TEST_F(LanguageList, TheChosenLanguageWinsAndEnglishFillsItsGaps) {
  Table("English.loc", "English", 1033, "LOC_A\tA in English\nLOC_B\tB in English\n");
  Table("Deutsch.loc", "Deutsch", 1031, "LOC_A\tA auf Deutsch\nLOC_ONLY_DE\tnur Deutsch\n");
  ASSERT_TRUE(RIV_Language::InitLanguages());

  RIV_Language::LoadLanguage(gLanguageList, RIV_Language::FindLanguage(2055, gLanguageList));
  EXPECT_EQ(Text("LOC_A"), u"A auf Deutsch");
  EXPECT_EQ(Text("LOC_B"), u"B in English");
  EXPECT_EQ(Text("LOC_ONLY_DE"), u"nur Deutsch");

  // Back to English: the German tables are gone.
  RIV_Language::LoadLanguage(gLanguageList, gLanguageList->myDefault);
  EXPECT_EQ(Text("LOC_A"), u"A in English");
  EXPECT_EQ(Text("LOC_ONLY_DE"), u"");
}

// A key's text in every language there is, in the order the languages were met, whichever
// language is loaded: each text once, a file without the key adding nothing.
TEST_F(LanguageList, AKeysTextInEveryLanguageIsReadWithoutLoadingIt) {
  Table("en.loc", "English", 1033, "LOC_UNTITLED\tUntitled\n");
  Table("de.loc", "Deutsch", 1031, "LOC_UNTITLED\tUnbenannt\n");
  Table("de_extra.loc", "Deutsch", 1031, "LOC_OTHER\tx\n");
  Table("en_gb.loc", "English (UK)", 2057, "LOC_UNTITLED\tUntitled\n");
  Table("fr.loc", "Francais", 1036, "LOC_UNTITLED\tSans titre\n");
  EXPECT_TRUE(RIV_Language::TextInEveryLanguage(nullptr, "LOC_UNTITLED").empty());
  ASSERT_TRUE(RIV_Language::InitLanguages());
  EXPECT_EQ(RIV_Language::TextInEveryLanguage(gLanguageList, "LOC_UNTITLED"),
            (std::vector<std::u16string>{u"Unbenannt", u"Untitled", u"Sans titre"}));
  EXPECT_TRUE(RIV_Language::TextInEveryLanguage(gLanguageList, "LOC_NONE").empty());
  EXPECT_EQ(Text("LOC_OTHER"), u"");  // German was not loaded to read its text
}

TEST_F(LanguageList, EveryLiveHandleShowsTheNewTextAfterAChange) {
  Table("English.loc", "English", 1033,
        "LOC_TITLE\tTitle\nLOC_MENU\tMenu\nLOC_ARGS\tNode %1 of %2\nLOC_EN_ONLY\tEnglish only\n");
  // UTF-8 with its byte-order mark.
  Write("Deutsch.loc", "\xEF\xBB\xBFLANGUAGE_NAME\tDeutsch\nLCID\t1031\nLOC_TITLE\tTitel\nLOC_MENU\tMen\xC3\xBC\n");
  ASSERT_TRUE(RIV_Language::InitLanguages());

  // Handles made in any order and some destroyed again: the list stays whole.
  auto title = std::make_unique<RIV_LocString>("LOC_TITLE");
  auto doomed = std::make_unique<RIV_LocString>("LOC_MENU");
  RIV_LocString menu("LOC_MENU");
  RIV_LocString args("LOC_ARGS");
  RIV_LocString englishOnly("LOC_EN_ONLY");
  doomed.reset();
  RIV_LocString missing("LOC_MISSING");
  EXPECT_EQ(std::u16string(title->Text()), u"Title");
  EXPECT_EQ(std::u16string(missing.Text()), u"");

  RIV_Language::LoadLanguage(gLanguageList, RIV_Language::FindLanguage(1031, gLanguageList));
  EXPECT_EQ(std::u16string(title->Text()), u"Titel");
  EXPECT_EQ(std::u16string(menu.Text()), u"Men\u00FC");
  EXPECT_EQ(std::u16string(englishOnly.Text()), u"English only");
  EXPECT_EQ(std::u16string(missing.Text()), u"");
  // A text with placeholders is held raw, and says so in the last error.
  EXPECT_EQ(std::u16string(args.Text()), u"Node %1 of %2");
  DYX_SetLastError(0);
  args.Refresh();
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS);

  // The tail leaves the list, then the first handle: a refresh still reaches the rest.
  title.reset();
  RIV_Language::LoadLanguage(gLanguageList, gLanguageList->myDefault);
  EXPECT_EQ(std::u16string(menu.Text()), u"Menu");
  EXPECT_EQ(gLocStringTail, &missing);

  // After shut-down no handle points into the freed tables.
  RIV_Language::FreeLanguages();
  EXPECT_EQ(std::u16string(menu.Text()), u"");
}

TEST_F(LanguageList, WithoutEnglishAnUnknownLanguageLoadsNoTableAtAll) {
  Table("Deutsch.loc", "Deutsch", 1031, "LOC_A\tA auf Deutsch\n");
  ASSERT_TRUE(RIV_Language::InitLanguages());
  EXPECT_EQ(gLanguageList->myDefault, nullptr);
  EXPECT_EQ(Text("LOC_A"), u"");  // nothing is loaded at start-up

  RIV_Language::LoadLanguage(gLanguageList, RIV_Language::FindLanguage(1031, gLanguageList));
  EXPECT_EQ(Text("LOC_A"), u"A auf Deutsch");
  RIV_Language::LoadLanguage(gLanguageList, RIV_Language::FindLanguage(1036, gLanguageList));
  EXPECT_EQ(Text("LOC_A"), u"");
}

TEST_F(LanguageList, ADamagedTableIsPassedOverAndTheOthersOfItsLanguageLoad) {
  Table("a.loc", "English", 1033, "LOC_A\tfrom a\n");
  // A readable header, then a line without TAB: the whole table is refused.
  Table("b.loc", "English", 1033, "LOC_B\tfrom b\nLOC_BROKEN without a tab\n");
  Table("c.loc", "English", 1033, "LOC_C\tfrom c\nLOC_BAD\tonly %2\n");  // a placeholder above the count
  Table("d.loc", "English", 1033, "LOC_D\tfrom d\n");
  Write("e.loc", std::string("\xFF\xFE\x00\xD8garbage\x00\x00\x01\x02", 12));
  ASSERT_TRUE(RIV_Language::InitLanguages());
  ASSERT_EQ(gLanguageList->myLanguages.Count(), 1);
  EXPECT_EQ(gLanguageList->myDefault->myFiles.Count(), 4);  // e.loc has no header
  EXPECT_EQ(Text("LOC_A"), u"from a");
  EXPECT_EQ(Text("LOC_B"), u"");
  EXPECT_EQ(Text("LOC_C"), u"");
  EXPECT_EQ(Text("LOC_D"), u"from d");
}

// A named pipe among the tables is passed over at once: opening it for reading would wait
// for a writer, and the program would hang at start.
TEST_F(LanguageList, ANamedPipeAmongTheTablesIsPassedOverWithoutWaiting) {
  Table("a.loc", "English", 1033, "LOC_A\tfrom a\n");
  std::string pipe = Languages() + "/b.loc";
  ASSERT_TRUE(namedpipe::Make(pipe));
  bool started = false;
  EXPECT_FALSE(namedpipe::WaitedOnPipe(pipe, [&] { started = RIV_Language::InitLanguages(); })) << "waited for a writer";
  ASSERT_TRUE(started);
  ASSERT_EQ(gLanguageList->myLanguages.Count(), 1);
  EXPECT_EQ(gLanguageList->myDefault->myFiles.Count(), 1);
  EXPECT_EQ(Text("LOC_A"), u"from a");
}

// An English table that cannot be read leaves the program without its texts: the list says
// which file and why, so that the start-up can tell the user. Another language's table that
// cannot be read costs only that language, and is not told.
TEST_F(LanguageList, AnUnreadableEnglishTableIsNamedWithItsReason) {
  struct Case {
    const char* what;
    std::function<void(const std::string& path)> make;
    const char* reason;
  };
  const Case kCases[] = {
      {"named pipe", [](const std::string& path) { ASSERT_TRUE(namedpipe::Make(path)); }, "not a regular file"},
      {"link to nothing", [](const std::string& path) { std::filesystem::create_symlink("gone.loc", path); },
       "No such file or directory"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    RIV_Language::FreeLanguages();
    std::filesystem::remove_all(Languages());
    std::filesystem::create_directory(Languages());
    Table("Deutsch.loc", "Deutsch", 1031, "LOC_A\tA auf Deutsch\n");
    std::string english = Languages() + "/English.loc";
    c.make(english);
    ASSERT_TRUE(RIV_Language::InitLanguages());
    EXPECT_EQ(RIV_Language::UnreadableTablesText(gLanguageList),
              u"The language table " + DYX_FromUtf8(english.c_str()) + u" cannot be read (" +
                  DYX_FromUtf8(c.reason) + u"): the program's texts are missing.");
  }
  RIV_Language::FreeLanguages();
  std::filesystem::remove(Languages() + "/English.loc");
  Table("English.loc", "English", 1033, "LOC_A\tA\n");
  std::filesystem::remove(Languages() + "/Deutsch.loc");
  ASSERT_TRUE(namedpipe::Make(Languages() + "/Deutsch.loc"));
  ASSERT_TRUE(RIV_Language::InitLanguages());
  EXPECT_EQ(RIV_Language::UnreadableTablesText(gLanguageList), u"");
}

TEST_F(LanguageList, WithoutAListTheTablesLoadedStay) {
  // A program part that loads a table itself, before or without the start-up scan.
  std::string table = Table("Own.loc", "English", 1033, "LOC_A\tloaded by hand\n");
  ASSERT_TRUE(DYX_Localization::Create());
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  RIV_LocString text("LOC_A");
  RIV_Language::LoadLanguage(nullptr, RIV_Language::FindLanguage(1033, nullptr));
  EXPECT_EQ(std::u16string(text.Text()), u"loaded by hand");
}

TEST_F(LanguageList, StartUpFailsWithoutALanguagesFolderAndLeavesNoList) {
  std::filesystem::remove_all(Languages());
  EXPECT_FALSE(RIV_Language::InitLanguages());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_ACCESS_DIRECTORY);
  EXPECT_EQ(gLanguageList, nullptr);
}

TEST_F(LanguageList, AnEmptyFolderGivesAnEmptyListAndEmptyTexts) {
  ASSERT_TRUE(RIV_Language::InitLanguages());
  EXPECT_EQ(gLanguageList->myLanguages.Count(), 0);
  EXPECT_EQ(gLanguageList->myDefault, nullptr);
  RIV_LocString text("LOC_ANY");
  EXPECT_EQ(std::u16string(text.Text()), u"");
}

TEST_F(LanguageList, ASecondStartOrTheSamePathTwiceIsRefused) {
  Table("English.loc", "English", 1033, "");
  ASSERT_TRUE(RIV_Language::InitLanguages());
  EXPECT_FALSE(RIV_Language::InitLanguages());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);

  RIV_Language* english = gLanguageList->myDefault;
  std::string path = english->myFiles[0]->Str();
  EXPECT_FALSE(english->AddFile(path.c_str()));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_ILLEGAL);
  EXPECT_EQ(english->myFiles.Count(), 1);
}

}  // namespace
