// Error texts: the order of the tables (the application's before the framework's), the
// plug-in's texts, the unknown-code text, the "text (detail)" form, code 0 as the last error,
// the show-error path, and the language change that every text and listener follows.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "LanguageFolder.h"
#include "app/RIV_ErrorTable.h"
#include "app/RIV_FrameworkErrorTable.h"
#include "app/RIV_Language.h"
#include "core/DYX_Error.h"
#include "platform/PLT_Dialogs.h"
#include "tests/app/AppTestSupport.h"

namespace {

constexpr uint32_t kOwnCode = 7;            // only in the application's table
constexpr uint32_t kSharedCode = RIV_LOC_ERR_NOT_FOUND;  // in both tables
constexpr uint32_t kPluginCode = 0x20000001;
constexpr uint32_t kKeylessCode = 8;        // a row whose key no table holds

const RIV_ErrorCodeKey kApplicationRows[] = {
    {kOwnCode, "LOC_TEST_OWN"},
    {kSharedCode, "LOC_TEST_SHARED"},
    {kKeylessCode, "LOC_TEST_NOT_IN_ANY_TABLE"},
};

const char16_t* PluginText(uint32_t code) {
  if (code == kPluginCode) return u"plug-in says %s%n%ls";
  if (code == 0x20000002) return u"";
  return nullptr;
}

// The test application with an error table of its own.
class TextsApplication : public TestApplication {
 public:
  bool GetErrorTable(const RIV_ErrorTableEntry** table, int32_t* count) override {
    if (!myHasTable) {
      DYX_ReportError(RIV_LOC_ERR_INTERNAL);
      return false;
    }
    return myTable.HandOut(table, count);
  }

  RIV_ErrorTable myTable{kApplicationRows, int32_t(std::size(kApplicationRows))};
  bool myHasTable = true;
};

// A view that records the language changes it is told about.
class LanguageView : public TestView {
 public:
  LanguageView(TestApplication* application, const char* name, uint32_t order, std::vector<std::string>* events)
      : TestView(application, name, ViewTypeTool, order), myEvents(events) {}
  void OnLanguageChanged() override { myEvents->push_back(std::string("view ") + TypeName()); }

  std::vector<std::string>* myEvents;
};

std::vector<std::u16string> TakeShownTexts() {
  std::vector<std::u16string> texts;
  for (const PLT_MessageBoxRecord& record : PLT_TakeMessageBoxRecords()) texts.push_back(record.text);
  return texts;
}

const char* const kEnglish =
    "RIV_LOC_ERR_NOT_FOUND\tNot found.\n"
    "RIV_LOC_ERR_FAILED_TO_OPEN_FILE\tFailed to open the file.\n"
    "RIV_LOC_ERR_NOT_CONNECTED\tNot connected.\n"
    "RIV_LOC_ERR_USER_ABORT\tCancelled by the user.\n"
    "RIV_LOC_ERR_UNKNOWN\tUnknown error.\n"
    "LOC_TEST_OWN\tOwn text.\n"
    "LOC_TEST_SHARED\tThe application's text.\n"
    "RIV_LOC_VIEW_BUTTON_HELP\tHelp\n"
    "HELPFILE\tmanual.html\n";
const char* const kGerman =
    "RIV_LOC_ERR_NOT_CONNECTED\tNicht verbunden.\n"
    "LOC_TEST_OWN\tEigener Text.\n"
    "RIV_LOC_VIEW_BUTTON_HELP\tHilfe\n";

class ErrorTexts : public LanguageFolderTest {
 protected:
  void SetUp() override {
    LanguageFolderTest::SetUp();
    Table("English.loc", "English", 1033, kEnglish);
    Table("Deutsch.loc", "Deutsch", 1031, kGerman);
    ASSERT_TRUE(RIV_Language::InitLanguages());
    ASSERT_TRUE(myApp.LoadErrorTables());
    DYX_SetLastError(0);
    PLT_TakeMessageBoxRecords();
  }
  // Starts the language list again, so that tables written since are listed.
  void Restart() {
    RIV_Language::FreeLanguages();
    ASSERT_TRUE(RIV_Language::InitLanguages());
    ASSERT_TRUE(myApp.LoadErrorTables());
  }
  std::u16string TextOf(uint32_t code, const char16_t* detail = nullptr) {
    return myApp.GetErrorText(code, detail);
  }

  TextsApplication myApp;
};

TEST_F(ErrorTexts, CodesAreLookedUpInTheTablesThenThePluginThenAsUnknown) {
  myApp.myPluginErrorText = PluginText;
  struct Case {
    uint32_t code;
    const char16_t* text;
  };
  const Case kCases[] = {
      {kOwnCode, u"Own text."},
      {kSharedCode, u"The application's text."},            // the application's table first
      {RIV_LOC_ERR_NOT_CONNECTED, u"Not connected."},      // the framework's table
      {RIV_LOC_ERR_USER_ABORT, u"Cancelled by the user."},
      {kPluginCode, u"plug-in says %s%n%ls"},              // a plug-in's string, as it stands
      {0x20000002, u"Unknown error."},                     // an empty plug-in string counts as none
      {0x10000021, u"Unknown error."},                     // no send entry point: no text of its own
      {0x10000020, u"Unknown error."},
      {DYX_ERR_QUIT, u"Unknown error."},
      {106, u"Unknown error."},
      // A row whose key no table holds would show nothing at all; the user sees the
      // unknown-error text instead.
      {kKeylessCode, u"Unknown error."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(TextOf(c.code), c.text);
  }
  myApp.myPluginErrorText = nullptr;
  EXPECT_EQ(TextOf(kPluginCode), u"Unknown error.");
}

TEST_F(ErrorTexts, ADetailFollowsTheTextInParenthesesAndIsNeverAFormat) {
  myApp.myPluginErrorText = PluginText;
  EXPECT_EQ(TextOf(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u"/home/me/net.kvt"), u"Failed to open the file. (/home/me/net.kvt)");
  EXPECT_EQ(TextOf(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u""), u"Failed to open the file.");
  // Texts from outside (a file name, a device name, a plug-in's string) go in as they are.
  EXPECT_EQ(TextOf(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u"%ls%n%s %d.kvt"), u"Failed to open the file. (%ls%n%s %d.kvt)");
  EXPECT_EQ(TextOf(kPluginCode, u"Node %1 %%"), u"plug-in says %s%n%ls (Node %1 %%)");
}

TEST_F(ErrorTexts, CodeZeroStandsForTheLastErrorWithItsDetail) {
  EXPECT_EQ(TextOf(0), u"");
  EXPECT_EQ(TextOf(0, u"ignored"), u"");

  DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u"/data/%s.kvt", false);
  EXPECT_EQ(TextOf(0), u"Failed to open the file. (/data/%s.kvt)");
  EXPECT_EQ(TextOf(0, u"the caller's detail is not used"), u"Failed to open the file. (/data/%s.kvt)");

  DYX_ReportError(RIV_LOC_ERR_NOT_CONNECTED);
  EXPECT_EQ(TextOf(0), u"Not connected.");

  // The system's reason follows the name; a later failure without one drops it.
  DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u"/ro/net.kvt", EACCES, false);
  EXPECT_EQ(TextOf(0), u"Failed to open the file. (/ro/net.kvt: Permission denied)");
  DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u"", ENOSPC, false);
  EXPECT_EQ(TextOf(0), u"Failed to open the file. (No space left on device)");
  DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u"/data/net.kvt", false);
  EXPECT_EQ(TextOf(0), u"Failed to open the file. (/data/net.kvt)");
}

TEST_F(ErrorTexts, AnOverlongTextIsCutToTheBufferNotLost) {
  std::u16string detail(255, u'd');
  Table("Long.loc", "English", 1033, "LOC_TEST_OWN\t" + std::string(400, 'T') + "\n");
  Restart();  // Long.loc loads after English.loc: its text wins

  std::u16string text = TextOf(kOwnCode, detail.c_str());
  ASSERT_EQ(text.size(), size_t(511));
  EXPECT_EQ(text.substr(0, 400), std::u16string(400, u'T'));
  EXPECT_EQ(text.substr(400, 2), u" (");
}

TEST_F(ErrorTexts, EachThreadFormatsIntoItsOwnBuffer) {
  const char16_t* mine = myApp.GetErrorText(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u"gui.kvt");
  std::u16string theirs;
  std::thread worker([&] { theirs = myApp.GetErrorText(RIV_LOC_ERR_NOT_CONNECTED, u"worker"); });
  worker.join();
  EXPECT_EQ(theirs, u"Not connected. (worker)");
  EXPECT_EQ(std::u16string(mine), u"Failed to open the file. (gui.kvt)");
}

TEST_F(ErrorTexts, ShowErrorShowsOnceAndNeverAnEmptyTextOrACancel) {
  myApp.ShowError(0, nullptr, nullptr, 0);  // no last error: nothing
  DYX_SetLastError(RIV_LOC_ERR_USER_ABORT);
  myApp.ShowError(0, nullptr, nullptr, 0);  // a cancelled dialog: nothing
  myApp.ShowError(RIV_LOC_ERR_USER_ABORT, nullptr, nullptr, 0);
  EXPECT_TRUE(TakeShownTexts().empty());

  DYX_SetFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, u"/x/y.kvt", false);
  myApp.ShowError(0, nullptr, nullptr, 0);
  myApp.ShowError(RIV_LOC_ERR_NOT_CONNECTED, u"module 3", nullptr, 0);
  EXPECT_EQ(TakeShownTexts(), (std::vector<std::u16string>{u"Failed to open the file. (/x/y.kvt)",
                                                           u"Not connected. (module 3)"}));
}

TEST_F(ErrorTexts, ALanguageChangeReachesTextsListenersViewsAndThePlugin) {
  std::vector<std::string> events;
  LanguageView later(&myApp, "LaterView", 20, &events);
  LanguageView earlier(&myApp, "EarlierView", 10, &events);
  auto first = [](uint32_t lcid, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back("first " + std::to_string(lcid));
  };
  auto second = [](uint32_t lcid, void* data) {
    static_cast<std::vector<std::string>*>(data)->push_back("second " + std::to_string(lcid));
  };
  ASSERT_TRUE(myApp.AddLanguageListener(first, &events));
  ASSERT_TRUE(myApp.AddLanguageListener(second, &events));

  myApp.SetLanguage(2055);  // de-CH: the German tables; everyone hears the LCID asked for
  EXPECT_EQ(events, (std::vector<std::string>{"first 2055", "second 2055", "view EarlierView", "view LaterView"}));
  EXPECT_EQ(myApp.myPluginLanguage, 2055u);
  EXPECT_EQ(TextOf(kOwnCode), u"Eigener Text.");
  EXPECT_EQ(TextOf(RIV_LOC_ERR_NOT_CONNECTED, u"x"), u"Nicht verbunden. (x)");
  EXPECT_EQ(TextOf(kSharedCode), u"The application's text.");  // English fills the gap
  EXPECT_EQ(std::u16string(earlier.myNameText.Text()), u"Hilfe");  // a view's title follows too

  myApp.SetLanguage(1036);  // no French: English
  EXPECT_EQ(TextOf(kOwnCode), u"Own text.");
  EXPECT_EQ(std::u16string(earlier.myNameText.Text()), u"Help");
}

TEST_F(ErrorTexts, TheHelpFileIsOneFileInTheLanguagesFolder) {
  std::string languages = Languages();
  std::u16string folder(languages.begin(), languages.end());
  EXPECT_EQ(std::u16string(myApp.myHelpFileName.Str()), folder + u"/manual.html");

  struct Case {
    const char* text;
    const char16_t* file;  // "" when there is no help file
  };
  const Case kCases[] = {
      {"../../etc/passwd", u"_.._etc_passwd"},
      {"/abs/help.html", u"_abs_help.html"},
      {"..", u"_"},
      {"", u""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    Table("zz_help.loc", "English", 1033, std::string("HELPFILE\t") + c.text + "\n");
    Restart();  // this table loads last
    std::u16string expected = c.file[0] ? folder + u"/" + c.file : u"";
    EXPECT_EQ(std::u16string(myApp.myHelpFileName.Str()), expected);
  }

  // No key at all: no help file, and the lookup leaves no error behind.
  std::filesystem::remove(Languages() + "/zz_help.loc");
  Table("English.loc", "English", 1033, "RIV_LOC_ERR_UNKNOWN\tUnknown error.\n");
  Restart();
  DYX_SetLastError(0);
  ASSERT_TRUE(myApp.LoadHelpFileName());
  EXPECT_EQ(std::u16string(myApp.myHelpFileName.Str()), u"");
  EXPECT_EQ(DYX_GetLastError(), 0u);
}

TEST_F(ErrorTexts, LoadingTheTablesFailsWhenTheApplicationHasNone) {
  myApp.myHasTable = false;
  EXPECT_FALSE(myApp.LoadErrorTables());
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_INTERNAL);
  EXPECT_EQ(myApp.myApplicationErrorTable, nullptr);
  EXPECT_EQ(TextOf(kOwnCode), u"Unknown error.");
  EXPECT_EQ(TextOf(RIV_LOC_ERR_NOT_CONNECTED), u"Not connected.");
}

TEST(FrameworkErrorTable, HoldsEveryFrameworkAndCommunicationCodeExceptTheSilentOnes) {
  const RIV_ErrorTableEntry* table = nullptr;
  int32_t count = 0;
  ASSERT_TRUE(GetFrameworkErrorTable(&table, &count));
  EXPECT_EQ(count, 26 + 33);
  const RIV_ErrorTableEntry* again = nullptr;
  int32_t countAgain = 0;
  GetFrameworkErrorTable(&again, &countAgain);
  EXPECT_EQ(again, table);

  struct Case {
    uint32_t code;
    const char* key;  // null: no entry
  };
  const Case kCases[] = {
      {0x80000000, "RIV_LOC_ERR_NOT_IMPLEMENTED"},
      {0x80000013, "RIV_LOC_ERR_WRONG_NUMBER_OF_LOC_PARAMS"},
      {0x80000019, "RIV_LOC_ERR_CSV_INVALID_INDEX"},
      {0x8000001A, nullptr},
      {0x10000000, "RIV_LOC_ERR_USER_ABORT"},
      {0x1000000D, "RIV_LOC_ERR_NOT_CONNECTED"},
      {0x1000001F, "RIV_LOC_ERR_CONNECTION_NOT_VALID"},
      {0x10000020, nullptr},
      {0x10000021, nullptr},
      {0x10000022, "RIV_LOC_ERR_COMM_NO_DEVICES_FOUND"},
      {0x10000023, nullptr},
      {0, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code);
    const RIV_ErrorTableEntry* entry = RIV_FindErrorEntry(table, count, c.code);
    if (!c.key) {
      EXPECT_EQ(entry, nullptr);
      continue;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->myText.Key(), c.key);
  }
  // Each code once.
  for (int32_t i = 0; i < count; ++i)
    EXPECT_EQ(RIV_FindErrorEntry(table, count, table[i].myCode), table + i) << std::hex << table[i].myCode;
}

}  // namespace
