// The shell's file commands as a user drives them: New, Open, Save and Save As through the
// dialogs, the unsaved-changes question, a damaged file, the recent files and the title.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/TEM_ApplicationSettings.h"
#include "gui/GOW_Menu.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Menu.h"
#include "platform/PLT_Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/LongTexts.h"

namespace {

std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

class FileCommandsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    StartWindows();
    myMain = std::make_unique<TestView>(&myApp, "MainView", ViewTypeMain, 0);
    myApp.myRealShell = true;
    StartShell(&myApp, myMain.get());
    myFolder = NewTestFolder("files");
    PLT_TakeMessageBoxRecords();
    PLT_TakeFileDialogRecords();
    myApp.TakeCalls();
    DYX_SetLastError(0);
  }
  void TearDown() override {
    EndShell(&myApp);
    myMain.reset();
    PLT_TakeFileDialogRecords();
    AppTest::TearDown();
  }

  std::u16string Path(const char* name) { return Wide(myFolder + "/" + name); }
  std::u16string Title() {
    char16_t text[1100] = {};
    GetWindowText(myApp.myMainWindow, text, 1100);
    return text;
  }
  std::vector<std::u16string> RecentFiles() {
    std::vector<std::u16string> names;
    for (const DYX_StaticString<512>& name : myApp.myTestSettings.myRecentFiles) names.push_back(name.myText);
    return names;
  }
  // Saves the project under the name through Save As, as the user would.
  void SaveAs(const std::u16string& name) {
    PLT_ScriptFileDialogAnswer({name});
    ASSERT_TRUE(myApp.ExecuteOrShowError(ShellCommandSaveAs));
  }
  void ChangeProject(uint32_t value) { ASSERT_TRUE(myApp.myProject.myValues.Append(value)); }
  // The message boxes shown since the last look: questions and errors.
  std::vector<PLT_MessageBoxRecord> Boxes() { return PLT_TakeMessageBoxRecords(); }

  TestApplication myApp;
  std::unique_ptr<TestView> myMain;
  std::string myFolder;
};

TEST_F(FileCommandsTest, SaveThenOpenRestoresTheProjectTitleAndRecentFile) {
  EXPECT_EQ(Title(), u"Untitled - Corrin Configuration Manager - CANopen");
  ChangeProject(7);
  SaveAs(Path("Net.kvt"));
  EXPECT_FALSE(myApp.HasUnsavedChanges());
  EXPECT_EQ(Title(), u"Net.kvt - Corrin Configuration Manager - CANopen");
  EXPECT_EQ(RecentFiles(), std::vector<std::u16string>{Path("Net.kvt")});

  ASSERT_TRUE(myApp.ExecuteOrShowError(ShellCommandNew));
  EXPECT_EQ(myApp.myProject.myValues.Count(), 0);
  EXPECT_EQ(Title(), u"Untitled - Corrin Configuration Manager - CANopen");

  PLT_ScriptFileDialogAnswer({Path("Net.kvt")});
  ASSERT_TRUE(myApp.ExecuteOrShowError(ShellCommandOpen));
  ASSERT_EQ(myApp.myProject.myValues.Count(), 1);
  EXPECT_EQ(myApp.myProject.myValues[0], 7u);
  EXPECT_FALSE(myApp.HasUnsavedChanges());
  EXPECT_EQ(Title(), u"Net.kvt - Corrin Configuration Manager - CANopen");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(FileCommandsTest, FileDialogsOfferProjectFilesFromTheRecentFolder) {
  PLT_ScriptFileDialogAnswer({});
  EXPECT_TRUE(myApp.ExecuteOrShowError(ShellCommandOpen));  // a cancel is no failure
  SaveAs(Path("a.kvt"));
  PLT_ScriptFileDialogAnswer({});
  EXPECT_TRUE(myApp.ExecuteOrShowError(ShellCommandOpen));
  std::vector<PLT_FileDialogRecord> dialogs = PLT_TakeFileDialogRecords();
  ASSERT_EQ(dialogs.size(), 3u);
  // Without a recent file: the program's folder under the documents.
  const char16_t* documents = DYX_SpecialFolderFilePathW(DYX_FOLDER_DOCUMENTS, u"Tarvo/ZEK CANopen", nullptr);
  EXPECT_EQ(dialogs[0].initialDir, documents);
  EXPECT_FALSE(dialogs[0].save);
  EXPECT_EQ(dialogs[0].flags, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
  EXPECT_EQ(dialogs[0].defaultExtension, u"kvt");
  EXPECT_EQ(dialogs[0].filters,
            (std::vector<std::u16string>{u"Project files (*.kvt)", u"*.kvt", u"All files (*)", u"*"}));
  EXPECT_TRUE(dialogs[1].save);
  EXPECT_EQ(dialogs[1].flags, OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT);
  // With one: its folder.
  EXPECT_EQ(dialogs[2].initialDir, Wide(myFolder));
  EXPECT_TRUE(Boxes().empty());
}

// Under the test language, whose texts are a third longer, the file dialogs still offer the
// project files: the list of file types keeps its patterns and separators, and only the
// descriptions grow.
TEST_F(FileCommandsTest, ALongerLanguageKeepsTheFileTypesOfTheDialogs) {
  const std::string english = std::string(ZEK_SOURCE_DIR) + "/data/Languages/English.loc";
  const std::string table = myFolder + "/Long.loc";
  ASSERT_TRUE(WriteLongTextTable(english, table));
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(table.c_str()));
  PLT_ScriptFileDialogAnswer({});
  bool asked = myApp.ExecuteOrShowError(ShellCommandOpen);
  // The English texts again for the tests after this one (the table loaded last wins).
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(english.c_str()));
  EXPECT_TRUE(asked);
  std::vector<PLT_FileDialogRecord> dialogs = PLT_TakeFileDialogRecords();
  ASSERT_EQ(dialogs.size(), 1u);
  ASSERT_EQ(dialogs[0].filters.size(), 4u);
  EXPECT_EQ(dialogs[0].filters[1], u"*.kvt");
  EXPECT_EQ(dialogs[0].filters[3], u"*");
  const std::u16string& projects = dialogs[0].filters[0];
  EXPECT_GT(projects.size(), std::u16string(u"Project files (*.kvt)").size());
  EXPECT_TRUE(projects.ends_with(u" (*.kvt)")) << DYX_ToUtf8(projects.c_str());
  EXPECT_TRUE(dialogs[0].filters[2].ends_with(u" (*)")) << DYX_ToUtf8(dialogs[0].filters[2].c_str());
}

TEST(LongTextsTest, WordsGrowAndPatternsAndNamesStayAsTheyAre) {
  struct Case {
    const char* text;
    const char* longer;
  };
  const Case kCases[] = {
      {"Project files (*.kvt)|*.kvt|All files (*)|*|", "ProjectPro filesfi (*.kvt)|*.kvt|AllAl filesfi (*)|*|"},
      {"EDS files (*.eds)", "EDSED filesfi (*.eds)"},
      {"Boot time (ms)", "BootBo timeti (msm)"},
      {"Node %1 of %2\\n", "NodeNod %1 ofof %2\\n"},
      {"a\\0b\\0", "a\\0b\\0"},
      // Words around a placeholder build names: a file's, a number's notation.
      {"%1/%2.dcf.bin", "%1/%2.dcf.bin"},
      {"%1.eds exported.", "%1.eds exportedexport."},
      {"Vendor: %1 (0x%2)", "VendorVendor: %1 (0x%2)"},
  };
  for (const Case& c : kCases) EXPECT_EQ(LongerText(c.text), c.longer) << c.text;
}

// ---- The unsaved-changes question ----

TEST_F(FileCommandsTest, CancelAtTheQuestionDropsTheCommand) {
  ChangeProject(3);
  PLT_ScriptMessageBoxAnswer(IDCANCEL);
  EXPECT_TRUE(myApp.ExecuteOrShowError(ShellCommandNew));
  EXPECT_EQ(myApp.myProject.myValues.Count(), 1);
  std::vector<PLT_MessageBoxRecord> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Warning");
  EXPECT_EQ(boxes[0].type, MB_YESNOCANCEL | MB_ICONQUESTION | MB_SYSTEMMODAL | MB_SETFOREGROUND);
  EXPECT_TRUE(PLT_TakeFileDialogRecords().empty());
}

TEST_F(FileCommandsTest, YesThenACancelledSaveDialogDoesNothing) {
  ChangeProject(3);
  PLT_ScriptMessageBoxAnswer(IDYES);
  PLT_ScriptFileDialogAnswer({});
  EXPECT_TRUE(myApp.ExecuteOrShowError(ShellCommandNew));
  EXPECT_EQ(myApp.myProject.myValues.Count(), 1);
  EXPECT_EQ(Boxes().size(), 1u);  // the question, no error
  EXPECT_EQ(PLT_TakeFileDialogRecords().size(), 1u);
  EXPECT_TRUE(myApp.HasUnsavedChanges());
}

TEST_F(FileCommandsTest, YesThenAFailedSaveShowsOneErrorAndKeepsTheProject) {
  ChangeProject(3);
  PLT_ScriptMessageBoxAnswer(IDYES);
  PLT_ScriptFileDialogAnswer({Path("missing-folder/x.kvt")});
  EXPECT_FALSE(myApp.ExecuteOrShowError(ShellCommandNew));
  std::vector<PLT_MessageBoxRecord> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);  // the question, then one error
  EXPECT_EQ(boxes[1].caption, u"Error");
  EXPECT_EQ(myApp.myProject.myValues.Count(), 1);
  EXPECT_TRUE(RecentFiles().empty());
  EXPECT_EQ(Title(), u"Untitled - Corrin Configuration Manager - CANopen");
}

TEST_F(FileCommandsTest, YesSavesFirstThenRunsTheCommand) {
  ChangeProject(3);
  SaveAs(Path("first.kvt"));
  ChangeProject(4);
  PLT_ScriptMessageBoxAnswer(IDYES);
  EXPECT_TRUE(myApp.ExecuteOrShowError(ShellCommandNew));  // saved to the current file, no dialog
  EXPECT_EQ(PLT_TakeFileDialogRecords().size(), 1u);       // the Save As above only
  EXPECT_EQ(myApp.myProject.myValues.Count(), 0);
  ASSERT_TRUE(myApp.OpenProject(Path("first.kvt").c_str()));
  EXPECT_EQ(myApp.myProject.myValues.Count(), 2);
}

// ---- A damaged file ----

TEST_F(FileCommandsTest, ADamagedFileFallsBackToANewProjectAndShowsItsErrorOnce) {
  SaveAs(Path("good.kvt"));
  std::vector<uint8_t> bytes = ReadRaw(myFolder + "/good.kvt");
  bytes[1] ^= 0x55;  // the second magic letter, as it lies on disk
  WriteRaw(myFolder + "/bad.kvt", bytes);
  ChangeProject(9);

  PLT_ScriptMessageBoxAnswer(IDNO);  // the unsaved changes: asked first, not saved
  PLT_ScriptFileDialogAnswer({Path("bad.kvt")});
  myApp.TakeCalls();
  EXPECT_FALSE(myApp.ExecuteOrShowError(ShellCommandOpen));
  std::vector<PLT_MessageBoxRecord> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].caption, u"Warning");
  EXPECT_EQ(boxes[1].caption, u"Error");
  // The new untitled project replaced the old one before the error was shown.
  EXPECT_EQ(myApp.myProject.myValues.Count(), 0);
  EXPECT_FALSE(myApp.HasUnsavedChanges());
  EXPECT_EQ(Title(), u"Untitled - Corrin Configuration Manager - CANopen");
  EXPECT_EQ(RecentFiles(), std::vector<std::u16string>{Path("good.kvt")});
  std::vector<std::string> calls = myApp.TakeCalls();
  EXPECT_EQ(calls.front(), "ShowQuestion");
}

// Every failed open or save names the file, and the system's reason when there is one; a
// save that cannot create its file is told as a failed write.
// /sys refuses new files to every user, root included.
TEST_F(FileCommandsTest, FailedSavesAndOpensShowTheFileAndTheSystemsReason) {
  ASSERT_TRUE(myApp.LoadErrorTables());
  EXPECT_EQ(std::u16string(myApp.GetErrorText(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, nullptr)), u"Failed to open the file.");
  SaveAs(Path("good.kvt"));
  std::vector<uint8_t> good = ReadRaw(myFolder + "/good.kvt");
  WriteRaw(myFolder + "/empty.kvt", {});
  WriteRaw(myFolder + "/cut.kvt", std::vector<uint8_t>(good.begin(), good.begin() + 3));
  WriteRaw(myFolder + "/short.kvt", std::vector<uint8_t>(good.begin(), good.end() - 1));
  std::filesystem::create_directory(myFolder + "/folder.kvt");
  struct Case {
    const char* what;
    int32_t command;
    std::u16string name;
    uint32_t code;
    std::u16string detail;
  };
  const Case cases[] = {
      {"save refused", ShellCommandSaveAs, u"/sys/zek-denied.kvt", RIV_LOC_ERR_FAILED_TO_WRITE_FILE,
       u"/sys/zek-denied.kvt: Permission denied"},
      {"save into a missing folder", ShellCommandSaveAs, Path("none/x.kvt"), RIV_LOC_ERR_FAILED_TO_WRITE_FILE,
       Path("none/x.kvt") + u": No such file or directory"},
      {"open of a missing file", ShellCommandOpen, Path("gone.kvt"), RIV_LOC_ERR_FAILED_TO_OPEN_FILE,
       Path("gone.kvt") + u": No such file or directory"},
      {"open of a folder", ShellCommandOpen, Path("folder.kvt"), RIV_LOC_ERR_FAILED_TO_OPEN_FILE,
       Path("folder.kvt") + u": Is a directory"},
      {"an empty file", ShellCommandOpen, Path("empty.kvt"), RIV_LOC_ERR_FILE_EOF, Path("empty.kvt")},
      {"a file cut in its header", ShellCommandOpen, Path("cut.kvt"), RIV_LOC_ERR_FILE_EOF, Path("cut.kvt")},
      {"a file cut in its content", ShellCommandOpen, Path("short.kvt"), RIV_LOC_ERR_CFG_CHECKSUM_FAILED,
       Path("short.kvt")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PLT_ScriptFileDialogAnswer({c.name});
    EXPECT_FALSE(myApp.ExecuteOrShowError(c.command));
    std::vector<PLT_MessageBoxRecord> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::u16string(myApp.GetErrorText(c.code, nullptr)) + u" (" + c.detail + u")");
  }
}

TEST_F(FileCommandsTest, AFailedOpenKeepsTheOpensErrorAsTheLastError) {
  EXPECT_FALSE(myApp.OpenProject(Path("absent.kvt").c_str()));
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_OPEN_FILE);
  EXPECT_EQ(myApp.myCurrentFileName[0], 0);
}

TEST_F(FileCommandsTest, ADroppedFileOpensAndAFailureIsShown) {
  SaveAs(Path("dropped.kvt"));
  ASSERT_TRUE(myApp.ExecuteOrShowError(ShellCommandNew));
  EXPECT_TRUE(myApp.OpenDroppedFile(Path("dropped.kvt").c_str()));
  EXPECT_EQ(Title(), u"dropped.kvt - Corrin Configuration Manager - CANopen");
  EXPECT_FALSE(myApp.OpenDroppedFile(Path("gone.kvt").c_str()));
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(myApp.myDroppedFileName, nullptr);
}

// ---- Recent files ----

struct RecentCase {
  const char* myWhat;
  std::vector<std::u16string> myBefore;
  std::u16string myAdded;
  std::vector<std::u16string> myAfter;
};

TEST_F(FileCommandsTest, RecentFilesKeepTheFourLatestMostRecentFirst) {
  const RecentCase cases[] = {
      {"new name on top", {u"/a", u"/b"}, u"/c", {u"/c", u"/a", u"/b"}},
      {"listed at place 3 moves to the top", {u"/a", u"/b", u"/c", u"/d"}, u"/c", {u"/c", u"/a", u"/b", u"/d"}},
      {"listed first changes nothing", {u"/a", u"/b"}, u"/a", {u"/a", u"/b"}},
      {"a fifth drops the oldest", {u"/a", u"/b", u"/c", u"/d"}, u"/e", {u"/e", u"/a", u"/b", u"/c"}},
      // Linux file names differ by case: another file, not the listed one.
      {"case differs: another file", {u"/p/Net.kvt"}, u"/p/net.kvt", {u"/p/net.kvt", u"/p/Net.kvt"}},
  };
  for (const RecentCase& c : cases) {
    SCOPED_TRACE(c.myWhat);
    myApp.myTestSettings.myRecentFiles.Clear();
    for (const std::u16string& name : c.myBefore) {
      DYX_StaticString<512> entry;
      entry.Assign(name.c_str());
      ASSERT_TRUE(myApp.myTestSettings.myRecentFiles.Append(entry));
    }
    myApp.AddRecentFile(c.myAdded.c_str());
    EXPECT_EQ(RecentFiles(), c.myAfter);
  }
}

TEST_F(FileCommandsTest, RecentFileNamesAreAbsoluteAndCutTo511Characters) {
  myApp.AddRecentFile(u"relative.kvt");
  const char16_t* expected = DYX_AbsolutePathW(u"relative.kvt");
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(RecentFiles()[0], expected);

  std::u16string longest = u"/" + std::u16string(506, u'x') + u".kvt";  // 511 characters
  myApp.AddRecentFile(longest.c_str());
  EXPECT_EQ(RecentFiles()[0], longest);
  // The path operations refuse what is longer; the name is cut.
  std::u16string longer = longest + u"z";
  myApp.AddRecentFile(longer.c_str());
  EXPECT_EQ(RecentFiles()[0], longest);
  EXPECT_EQ(RecentFiles().size(), 2u);  // the cut name is the one listed already
}

TEST_F(FileCommandsTest, OpeningARecentFileMovesItToTheTopOfTheMenu) {
  for (const char* name : {"r1.kvt", "r2.kvt", "r3.kvt"}) SaveAs(Path(name));
  EXPECT_EQ(RecentFiles(), (std::vector<std::u16string>{Path("r3.kvt"), Path("r2.kvt"), Path("r1.kvt")}));
  EXPECT_TRUE(myApp.ExecuteOrShowError(ShellCommandRecentFile + 2));
  EXPECT_EQ(RecentFiles(), (std::vector<std::u16string>{Path("r1.kvt"), Path("r3.kvt"), Path("r2.kvt")}));
  EXPECT_EQ(Title(), u"r1.kvt - Corrin Configuration Manager - CANopen");
  EXPECT_TRUE(Boxes().empty());
}

// The user answers Yes to the unsaved-changes question of a recent file and saves under a new
// name: that save moves the list, and the file chosen is still the one that opens.
TEST_F(FileCommandsTest, ARecentFileChosenWithUnsavedChangesOpensThatFileAfterTheSave) {
  for (const char* name : {"r00.kvt", "r01.kvt", "r02.kvt"}) SaveAs(Path(name));
  ASSERT_TRUE(myApp.ExecuteOrShowError(ShellCommandNew));
  ChangeProject(5);
  PLT_ScriptMessageBoxAnswer(IDYES);
  PLT_ScriptFileDialogAnswer({Path("new.kvt")});
  EXPECT_TRUE(myApp.ExecuteOrShowError(ShellCommandRecentFile + 1));  // r01
  EXPECT_EQ(Title(), u"r01.kvt - Corrin Configuration Manager - CANopen");
  EXPECT_EQ(RecentFiles(),
            (std::vector<std::u16string>{Path("r01.kvt"), Path("new.kvt"), Path("r02.kvt"), Path("r00.kvt")}));
  EXPECT_EQ(Boxes().size(), 1u);  // the question only
}

// A settings file written with more recent files than the shell keeps: with 18 or more, the
// ids 4099 + i would reach Save, Save As and Exit. The list is cut when it is read, and the
// commands reach what they name.
TEST_F(FileCommandsTest, ASettingsFileWithTwentyRecentFilesKeepsFourAndEveryCommandItsOwnId) {
  std::vector<std::u16string> written;
  for (int i = 0; i < 20; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.kvt", i);
    written.push_back(Path(name));
    DYX_StaticString<512> entry;
    entry.Assign(written.back().c_str());
    ASSERT_TRUE(myApp.myTestSettings.myRecentFiles.Append(entry));
  }
  ASSERT_TRUE(myApp.SaveSettings());
  myApp.myTestSettings.myRecentFiles.Clear();
  ASSERT_TRUE(myApp.LoadSettings());
  EXPECT_EQ(RecentFiles(), std::vector<std::u16string>(written.begin(), written.begin() + TEM_MaxRecentFiles));

  ASSERT_TRUE(myApp.BuildMenu());
  GOW_MenuItem* first = myApp.myMenuBar->FindItem(ShellCommandRecentFile);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetMenuItemCount(first->myMenu), TEM_MaxRecentFiles);
  // Through the dispatcher as the menu, Ctrl+S and the window's close reach it.
  myApp.TakeCalls();
  PLT_ScriptFileDialogAnswer({});
  myApp.PostDeferredCommand(ShellCommandSave, DeferredCommandExecute, false);
  myApp.PostDeferredCommand(0, DeferredCommandExit, false);
  myApp.ProcessDeferredCommands();
  std::vector<std::string> calls = myApp.TakeCalls();
  EXPECT_EQ(calls, (std::vector<std::string>{"AskFileName:save", "RemoveSummaryFolder"}));
  EXPECT_FALSE(myMain->IsOpen());  // Exit closed the main view
  EXPECT_TRUE(TakeQueuedQuit());
  EXPECT_TRUE(Boxes().empty());
}

// ---- The question box ----

TEST_F(FileCommandsTest, QuestionAnswersMapToYesNoAndCancel) {
  const struct {
    int myButton;
    int32_t myAnswer;
  } cases[] = {{IDYES, QuestionYes}, {IDOK, QuestionYes}, {IDNO, QuestionNo}, {IDCANCEL, QuestionCancel},
               {0, QuestionCancel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.myButton);
    PLT_ScriptMessageBoxAnswer(c.myButton);
    EXPECT_EQ(myApp.ShowQuestion(u"caption", u"text"), c.myAnswer);
  }
  std::vector<PLT_MessageBoxRecord> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].owner, myApp.myMainWindow);
}

}  // namespace
