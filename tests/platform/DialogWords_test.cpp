// The words of the message boxes and the file dialogs come from the language tables: after a
// language change their buttons, labels, tool tips and context menus show the new language,
// not Qt's English.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/DYX_Localization.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/support/WaitFor.h"

namespace {

// The loops tick every 50 ms.
constexpr int kDeadlineTicks = int(kWaitDeadline / std::chrono::milliseconds(50));
std::vector<std::u16string> gShown;
int gTicks = 0;

// The user at the dialog: reads it at its second tick, then presses Escape, and Enter for a
// box without an answer for Escape. One that stands long after ends the test program.
bool ReadThenClose() {
  if (!PLT_TestModalWindowOpen()) return true;
  ++gTicks;
  if (gTicks == 2) gShown = PLT_TestModalWindowTexts();
  if (gTicks >= 2) {
    int key = gTicks == 2 ? VK_ESCAPE : VK_RETURN;
    PLT_TestKey(key, true, key == VK_RETURN ? u"\r" : u"\x1b");
    PLT_TestKey(key, false);
  }
  if (gTicks > kDeadlineTicks) {
    std::fprintf(stderr, "A dialog did not close: the test program ends.\n");
    std::fflush(nullptr);
    std::_Exit(1);
  }
  return true;
}

// Another language than English, as a table of the program's.
constexpr const char* kTable =
    "LANGUAGE_NAME\tDeutsch (Test)\n"
    "LCID\t1031\n"
    "RIV_LOC_VIEW_BUTTON_OK\tGut\n"
    "RIV_LOC_VIEW_BUTTON_CANCEL\tAbbrechen\n"
    "RIV_LOC_DIALOG_YES\t&Ja\n"
    "RIV_LOC_DIALOG_NO\t&Nein\n"
    "RIV_LOC_DIALOG_ABORT\tAbbruch\n"
    "RIV_LOC_DIALOG_RETRY\tWiederholen\n"
    "RIV_LOC_DIALOG_IGNORE\tUebergehen\n"
    "RIV_LOC_DIALOG_OPEN\t&Oeffnen\n"
    "RIV_LOC_DIALOG_SAVE\t&Speichern\n"
    "RIV_LOC_DIALOG_LOOK_IN\tSuchen in:\n"
    "RIV_LOC_DIALOG_FILE_NAME\tDatei&name:\n"
    "RIV_LOC_DIALOG_FILE_TYPE\tDateityp:\n"
    "RIV_LOC_DIALOG_SHOW_COLUMN\tZeige \n"
    "RIV_LOC_DIALOG_RENAME\t&Umbenennen\n"
    "RIV_LOC_DIALOG_DELETE\t&Loeschen\n"
    "RIV_LOC_DIALOG_SHOW_HIDDEN\tVersteckte Dateien &anzeigen\n"
    "RIV_LOC_DIALOG_NEW_FOLDER\t&Neuer Ordner\n"
    "RIV_LOC_DIALOG_BACK\tZurueck\n"
    "RIV_LOC_DIALOG_FORWARD\tVor\n"
    "RIV_LOC_DIALOG_PARENT_FOLDER\tUebergeordneter Ordner\n"
    "RIV_LOC_DIALOG_CREATE_FOLDER\tNeuen Ordner erstellen\n"
    "RIV_LOC_DIALOG_LIST_VIEW\tListe\n"
    "RIV_LOC_DIALOG_DETAIL_VIEW\tDetails\n"
    "RIV_LOC_DIALOG_TITLE_OPEN\tOeffnen\n"
    "RIV_LOC_DIALOG_TITLE_SAVE\tSpeichern unter\n";

class DialogWordsTest : public testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/zek_dialog_words_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    myFolder = folder;
    std::ofstream(myFolder + "/Deutsch.loc") << kTable;
    myMadeTables = !DYX_GlobalLocalization;
    if (myMadeTables) {
      ASSERT_TRUE(DYX_Localization::Create());
    }
    ASSERT_TRUE(DYX_GlobalLocalization->LoadTable((myFolder + "/Deutsch.loc").c_str()));
    PLT_SetModalTickHook(ReadThenClose);
  }
  void TearDown() override {
    PLT_SetModalTickHook(nullptr);
    if (myMadeTables) DYX_Localization::Destroy();
    std::remove((myFolder + "/Deutsch.loc").c_str());
    rmdir(myFolder.c_str());
  }
  // What the dialog showed, read by the user before closing it.
  std::vector<std::u16string> Shown(const std::function<void()>& show) {
    gShown.clear();
    gTicks = 0;
    show();
    return gShown;
  }

  std::string myFolder;
  bool myMadeTables = false;
};

std::string Joined(const std::vector<std::u16string>& texts) {
  std::string out;
  for (const std::u16string& t : texts) out += std::string(t.begin(), t.end()) + " | ";
  return out;
}

TEST_F(DialogWordsTest, BoxesAndFileDialogsShowTheLanguageOfTheTables) {
  std::u16string folder(myFolder.begin(), myFolder.end());
  auto fileDialog = [&](bool save) {
    char16_t name[512] = {};
    OPENFILENAME ofn;
    ofn.lpstrFilter = u"Projects\0*.kvt\0";
    ofn.lpstrFile = name;
    ofn.nMaxFile = 512;
    ofn.lpstrInitialDir = folder.c_str();
    return save ? GetSaveFileName(&ofn) : GetOpenFileName(&ofn);
  };
  struct Case {
    const char* name;
    std::function<void()> show;
    std::vector<std::u16string> words;
  };
  const Case kCases[] = {
      {"OK and Cancel", [] { MessageBox(nullptr, u"Go on?", u"Question", MB_OKCANCEL); }, {u"Gut", u"Abbrechen"}},
      {"Yes and No", [] { MessageBox(nullptr, u"Go on?", u"Question", MB_YESNO); }, {u"&Ja", u"&Nein"}},
      {"Yes, No and Cancel", [] { MessageBox(nullptr, u"Save?", u"Question", MB_YESNOCANCEL); },
       {u"&Ja", u"&Nein", u"Abbrechen"}},
      {"Abort, Retry and Ignore", [] { MessageBox(nullptr, u"Failed.", u"Error", MB_ABORTRETRYIGNORE); },
       {u"Abbruch", u"Wiederholen", u"Uebergehen"}},
      {"an error box", [] { MessageBox(nullptr, u"Failed.", u"Error", MB_OK | MB_ICONERROR); }, {u"Gut"}},
      {"the open dialog", [&] { fileDialog(false); },
       {u"Oeffnen", u"&Oeffnen", u"Abbrechen", u"Suchen in:", u"Datei&name:", u"Dateityp:", u"&Umbenennen",
        u"&Loeschen", u"Versteckte Dateien &anzeigen", u"&Neuer Ordner", u"Zurueck", u"Vor", u"Uebergeordneter Ordner",
        u"Neuen Ordner erstellen", u"Liste", u"Details", u"Zeige Size"}},
      {"the save dialog", [&] { fileDialog(true); },
       {u"Speichern unter", u"&Speichern", u"Abbrechen", u"Suchen in:", u"Datei&name:", u"Dateityp:",
        u"Versteckte Dateien &anzeigen", u"&Neuer Ordner"}},
  };
  const std::u16string english[] = {u"OK", u"Cancel", u"&Yes", u"&No", u"Abort", u"Retry", u"Ignore",
                                    u"&Open", u"&Save", u"Look in:", u"File &name:", u"Files of type:",
                                    u"&Rename", u"&Delete", u"Show &hidden files", u"&New Folder", u"Back",
                                    u"Forward", u"Parent Directory", u"Create New Folder", u"List View",
                                    u"Detail View", u"Show Size", u"Open", u"Save As"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<std::u16string> shown = Shown(c.show);
    ASSERT_FALSE(shown.empty()) << "the dialog was not read";
    for (const std::u16string& word : c.words)
      EXPECT_NE(std::find(shown.begin(), shown.end(), word), shown.end())
          << std::string(word.begin(), word.end()) << " is not among " << Joined(shown);
    for (const std::u16string& word : english)
      EXPECT_EQ(std::find(shown.begin(), shown.end(), word), shown.end())
          << "Qt's " << std::string(word.begin(), word.end()) << " among " << Joined(shown);
  }
}

}  // namespace
