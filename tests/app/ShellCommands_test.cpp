// The shell's commands: the deferred queue, the dispatcher's routing, the unsaved-changes
// question, connect and disconnect, and errors shown once (a cancel never).
#include <gtest/gtest.h>

#include <filesystem>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/DYX_Localization.h"
#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/RIV_Dialog.h"
#include "app/TEM_ApplicationSettings.h"
#include "platform/PLT_Dialogs.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/MessagePump.h"

namespace {

// A user command is a plain function with no place for test state, so the log is global. It
// outlives the fixture, and SetUp empties it for each test.
std::vector<std::string> theOrder;   // what the recording user commands ran, in order

bool RecordA(TEM_Application*) {
  theOrder.push_back("A");
  return true;
}
// Posts the user command with id 3, so a test that runs this one must register that id first. The
// ordering test gives it RecordC.
bool RecordB(TEM_Application* application) {
  theOrder.push_back("B");
  // Queued while the queue runs: taken in the same pass.
  application->PostDeferredCommand(RIV_UserCommandBase + 3, DeferredCommandExecute, false);
  return true;
}
bool RecordC(TEM_Application*) {
  theOrder.push_back("C");
  return true;
}
// A command tells of its failure in two parts: the reported code says why, and the false result
// says that it failed.
bool Fail(TEM_Application*) {
  DYX_ReportError(RIV_LOC_ERR_TRANSACTION_FAILED);
  return false;
}
// Returns false just as Fail does. The abort code alone makes the difference between a message box
// and silence.
bool Cancelled(TEM_Application*) {
  DYX_ReportError(RIV_LOC_ERR_USER_ABORT);
  return false;
}

bool theShellOpened = false;
// Stands in for the desktop's opener: no process starts, and the true result counts as a program
// found, so no message follows.
bool RecordShellOpen(const char16_t*) {
  theShellOpened = true;
  return true;
}

// Takes WM_QUIT (and anything else) out of the queue so that later tests start clean.
bool DrainQuit() {
  // Stays true once a WM_QUIT was seen, whatever messages come after it. The exit test needs this
  // result; TearDown calls the function only to empty the queue.
  bool quit = false;
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) quit = quit || msg.message == WM_QUIT;
  return quit;
}

class ShellCommandsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    StartWindows();
    // The views are built first, because the application takes plain pointers to them. Ownership
    // stays with the unique_ptr members, and the application must not outlast their use of it.
    myMain = std::make_unique<TestView>(&myApp, "MainView", ViewTypeMain, 0);
    myOther = std::make_unique<TestView>(&myApp, "OtherView", ViewTypeTool, 10);
    myApp.myMainView = myMain.get();
    myApp.RegisterAll();
    myApp.myMainWindow = MakeMainWindow(50, 40, 700, 500);
    SetWindowLongPtr(myApp.myMainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(myMain.get()));
    ASSERT_TRUE(myApp.SetupMainView());
    // Taking the calls also clears them, so a test sees only what its own commands did and not
    // what the setup logged.
    myApp.TakeCalls();
    theOrder.clear();
    DYX_SetShellOpenHook(RecordShellOpen);
    theShellOpened = false;
    // Message boxes and the last error are kept outside the fixture. Both are emptied here because
    // the tests compare exact box counts and exact codes.
    PLT_TakeMessageBoxRecords();
    DYX_SetLastError(0);
  }
  void TearDown() override {
    DYX_SetShellOpenHook(nullptr);
    // The dialog goes while its view still exists, since myMainView points into myMain. A view
    // that has no dialog any more is skipped.
    if (myApp.myMainView && myApp.myMainView->myDialog) RIV_View::DestroyDialog(myApp.myMainView);
    myOther.reset();
    myMain.reset();
    DestroyWindow(myApp.myMainWindow);
    // Comes after the window is destroyed, so that messages caused by the destruction are taken
    // out too.
    DrainQuit();
    AppTest::TearDown();
  }

  void AddRecentFile(const char16_t* name) {
    DYX_StaticString<512> entry;
    entry.Assign(name);
    // A failed ASSERT leaves only this helper; the calling test runs on. The same holds for
    // ChangeProject.
    ASSERT_TRUE(myApp.myTestSettings.myRecentFiles.Append(entry));
  }
  // Makes the project differ from the saved state.
  void ChangeProject() { ASSERT_TRUE(myApp.myProject.myValues.Append(99)); }
  // Counting takes the records away, so a second call gives 0 unless a new box came up in between.
  // The unsaved-changes test also calls it just to drop old boxes.
  size_t ErrorBoxes() { return PLT_TakeMessageBoxRecords().size(); }

  // Declared before the two views, which are given its address, so it is constructed before them
  // and destroyed after them.
  TestApplication myApp;
  std::unique_ptr<TestView> myMain;
  std::unique_ptr<TestView> myOther;
};

TEST_F(ShellCommandsTest, SetupGivesTheMainViewItsDialogAcceleratorsAndANewProject) {
  EXPECT_NE(myMain->myDialog, nullptr);
  EXPECT_EQ(myMain->myAccelerators.Count(), 5);
  ASSERT_EQ(myApp.myUserCommands.Count(), 1);
  const RIV_UserCommand* summary = myApp.myUserCommands[0];
  EXPECT_EQ(summary->myId, UserCommandProjectSummary);
  EXPECT_EQ(summary->myBitmap, 918);
  EXPECT_EQ(summary->myOrder, 99);
  // Both flags together: the command belongs to the offline state as well as the online one.
  EXPECT_EQ(summary->myStateMask, ViewFlagOnline | ViewFlagOffline);
  // Having no callback does not stop this command: ShellCommandProjectSummary still writes the
  // summary. The routing test shows that another user command without a callback ends in
  // RIV_LOC_ERR_INTERNAL.
  EXPECT_EQ(summary->myCallback, nullptr);
  EXPECT_EQ(myApp.myLanguageListeners.Count(), 1);
  EXPECT_EQ(myApp.myUndo.myCount, 1u);  // the new project's first snapshot
}

TEST_F(ShellCommandsTest, DeferredCommandsRunInOrderWithThoseQueuedMeanwhile) {
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_ERROR", "RIV_LOC_ERROR", 1, RecordA, -1, 1, 3));
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_WARNING", "RIV_LOC_WARNING", 2, RecordB, -1, 1, 3));
  // Registered but not posted by this test, so a C in the log can only come from RecordB.
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_OK", "RIV_LOC_OK", 3, RecordC, -1, 1, 3));
  // The queue starts as 1, 2, 1. When 2 runs, it appends 3 behind the second 1, which gives A, B,
  // A, C. Running the new command at once would give A, B, C, A.
  ASSERT_TRUE(myApp.PostDeferredCommand(RIV_UserCommandBase + 1, DeferredCommandExecute, false));
  ASSERT_TRUE(myApp.PostDeferredCommand(RIV_UserCommandBase + 2, DeferredCommandExecute, false));
  ASSERT_TRUE(myApp.PostDeferredCommand(RIV_UserCommandBase + 1, DeferredCommandExecute, false));
  EXPECT_TRUE(theOrder.empty());  // nothing runs before the tick

  myApp.ProcessDeferredCommands();
  EXPECT_EQ(theOrder, (std::vector<std::string>{"A", "B", "A", "C"}));
  EXPECT_EQ(myApp.myDeferredCommands.Count(), 0);
  EXPECT_EQ(myApp.myConnectionUpdates, 1);  // the plug-in's turn comes after the queue
  myApp.ProcessDeferredCommands();
  // The second pass finds the queue empty, so the log stays at four entries.
  EXPECT_EQ(theOrder.size(), 4u);
  EXPECT_EQ(ErrorBoxes(), 0u);
}

TEST_F(ShellCommandsTest, TwoCloseRequestsForOneViewQueueOneClose) {
  HWND window = myApp.OpenView(myOther.get());
  ASSERT_NE(window, nullptr);
  // Both requests are made before the queue is processed, so the second one meets the first still
  // waiting and adds nothing.
  PLT_TestClose(window);
  PLT_TestClose(window);
  PumpMessages();
  ASSERT_EQ(myApp.myDeferredCommands.Count(), 1);
  EXPECT_EQ(myApp.myDeferredCommands[0].myKind, DeferredCommandCloseView);
  // The queued entry names the view by its id and not by a pointer.
  EXPECT_EQ(myApp.myDeferredCommands[0].myValue, myOther->myId);
  EXPECT_TRUE(myOther->IsOpen());  // a window procedure only queues

  myApp.ProcessDeferredCommands();
  EXPECT_FALSE(myOther->IsOpen());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(ErrorBoxes(), 0u);
}

TEST_F(ShellCommandsTest, TheDispatcherRoutesEachCommandId) {
  // Nothing can be opened or written under these paths, so the file commands get as far as the
  // project calls and fail there.
  AddRecentFile(u"/nowhere/recent.kvt");
  myApp.myFileAnswer = u"/nowhere/chosen.kvt";
  myApp.myDroppedFileName = u"/nowhere/dropped.kvt";
  myApp.mySelectConnectionView = myOther.get();
  myApp.myAboutView = myOther.get();
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_ERROR", "RIV_LOC_ERROR", 5, RecordA, -1, 1, 3));
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_WARNING", "RIV_LOC_WARNING", 6, nullptr, -1, 1, 3));
  // One command id with the expected result, the logged calls and the last error afterwards.
  // Result and error are checked apart, because they do not always agree: Disconnect returns true
  // and leaves a code, while Undo returns false and leaves none.
  struct Case {
    int32_t myId;
    bool myResult;
    std::vector<std::string> myCalls;
    uint32_t myError;
  };
  const std::string recent = "OpenProject:/nowhere/recent.kvt";
  // The cases share one application, so their order counts: Connect comes before Disconnect, and
  // Upload and Download then find no connection. A failed open is followed by NewProject, which
  // leaves an empty project instead of a half-read one. A recent file's id is the base plus its
  // index: with one entry, +0 is found and +1 is an internal error.
  const Case cases[] = {
      {ShellCommandNew, true, {"NewProject", "OnConfigChanged:1", "AfterConfigChanged:1"}, 0},
      {ShellCommandOpen, false, {"AskFileName:open", "OpenProject:/nowhere/chosen.kvt", "NewProject",
                                 "OnConfigChanged:1", "AfterConfigChanged:1"}, RIV_LOC_ERR_FAILED_TO_OPEN_FILE},
      {ShellCommandOpenDropped, false, {"OpenProject:/nowhere/dropped.kvt", "NewProject", "OnConfigChanged:1",
                                        "AfterConfigChanged:1"}, RIV_LOC_ERR_FAILED_TO_OPEN_FILE},
      {ShellCommandRecentFile, false, {recent, "NewProject", "OnConfigChanged:1", "AfterConfigChanged:1"},
       RIV_LOC_ERR_FAILED_TO_OPEN_FILE},
      {ShellCommandRecentFile + 1, false, {}, RIV_LOC_ERR_INTERNAL},  // only one recent file
      {ShellCommandSaveAs, false, {"AskFileName:save", "SaveProject:/nowhere/chosen.kvt"},
       RIV_LOC_ERR_FAILED_TO_WRITE_FILE},
      {ShellCommandUndo, false, {}, 0},
      {ShellCommandRedo, false, {}, 0},
      {ShellCommandConnect, true, {"Connect", "UpdateCommandStates"}, 0},
      {ShellCommandDisconnect, true, {"Disconnect", "UpdateCommandStates"}, RIV_LOC_ERR_FAILED_TO_DISCONNECT},
      {ShellCommandUpload, false, {}, RIV_LOC_ERR_NOT_CONNECTED},
      {ShellCommandDownload, false, {}, RIV_LOC_ERR_NOT_CONNECTED},
      {ShellCommandSelectConnection, true, {}, 0},
      {ShellCommandAbout, true, {}, 0},
      {ShellCommandHelp, true, {}, 0},
      {4126, false, {}, RIV_LOC_ERR_INTERNAL},
      {4128, false, {}, RIV_LOC_ERR_INTERNAL},
      {ShellCommandOpenView + 99, false, {}, RIV_LOC_ERR_INTERNAL},
      {RIV_UserCommandBase + 5, true, {}, 0},
      {RIV_UserCommandBase + 6, false, {}, RIV_LOC_ERR_INTERNAL},  // no callback
      {ShellCommandProjectSummary, true, {"WriteProjectSummary"}, 0},
      {70000, false, {}, RIV_LOC_ERR_INTERNAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.myId);
    // Cleared for each case, or a code left by the case before would be taken for this one's.
    DYX_SetLastError(0);
    myApp.TakeCalls();
    EXPECT_EQ(myApp.ExecuteCommand(c.myId), c.myResult);
    EXPECT_EQ(myApp.TakeCalls(), c.myCalls);
    EXPECT_EQ(DYX_GetLastError(), c.myError);
    // Some commands open this view. Closing it lets the next case start with it closed.
    if (myOther->IsOpen()) myApp.CloseView(myOther->myId);
  }
  // Only user command 5 has RecordA as its callback, so one entry shows that no other id was
  // routed to it.
  EXPECT_EQ(theOrder, std::vector<std::string>{"A"});
  EXPECT_TRUE(theShellOpened);  // the summary, and Help without a help file
}

// A folder holding the desktop's opener as a script: it looks for a program until the test
// writes "go" beside it (at most 20 s), then ends with the exit code.
std::string FakeOpener(int exitCode) {
  std::string bin = NewTestFolder("opener");
  // 400 rounds of 0.05 s make the 20 s. The limit ends the script even if the test stops before it
  // writes the file.
  const std::string script = "#!/bin/sh\nn=0\nwhile [ ! -e '" + bin +
                             "/go' ] && [ $n -lt 400 ]; do sleep 0.05; n=$((n+1)); done\nexit " +
                             std::to_string(exitCode) + "\n";
  WriteRaw(bin + "/xdg-open", std::vector<uint8_t>(script.begin(), script.end()));
  // The search along PATH takes only files that may be executed, and a newly written file does not
  // have that right by itself.
  std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
  return bin;
}

// Fails at once, the way a missing opener does: the error holds the target and ENOENT, and the
// false result means that nothing was started.
bool NoOpener(const char16_t* target) {
  DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, target, ENOENT, false);
  return false;
}

// A summary that no program opens is said as that, with where the page is, and the page is
// kept at exit: at once when there is no opener, at the next tick when the opener ends with
// a failure. Any other target that no program opens is said the same way.
TEST_F(ShellCommandsTest, ASummaryThatNoProgramOpensIsSaidAndKept) {
  DYX_WCopy(myApp.mySummaryFolder, 512, u"/tmp");
  // Takes the boxes, so each use expects exactly one new box since the last. The expected text is
  // formatted from the same key and target, and the general open error must not be in it.
  auto expectNoProgram = [&](const char* key, const char16_t* target) {
    std::vector<PLT_MessageBoxRecord> boxes = PLT_TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    const char16_t* args[1] = {target};
    char16_t text[1024];
    ASSERT_NE(DYX_GlobalLocalization->FormatText(key, args, 1, text, 1024), nullptr);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].text.find(u"Failed to open the file"), std::u16string::npos);
  };
  DYX_SetShellOpenHook(NoOpener);
  // The command succeeds because the page was written. That nothing opens it is told in a message
  // and not as a failed command.
  EXPECT_TRUE(myApp.ExecuteOrShowError(ShellCommandProjectSummary));
  expectNoProgram("LOC_SUMMARY_NO_PROGRAM", u"/tmp/summary.html");
  EXPECT_TRUE(myApp.mySummaryKept);
  EXPECT_EQ(myApp.myBusyCount, 0);
  // Help without a help file goes the same way.
  myApp.mySummaryKept = false;
  EXPECT_TRUE(myApp.ExecuteCommand(ShellCommandHelp));
  expectNoProgram("LOC_SHELL_NO_PROGRAM", myApp.mySupportAddress);
  // Only a summary that was not opened is marked to be kept; another target leaves the mark alone.
  EXPECT_FALSE(myApp.mySummaryKept);

  // The real opener, played by a script that looks for a program until the test lets it
  // go (at most 20 s), then finds none. Meanwhile the busy cursor shows.
  std::string bin = FakeOpener(3);
  // Copied into a string, since the setenv below may invalidate the text that getenv returned.
  std::string path = std::getenv("PATH");
  // The script's folder comes first, so its xdg-open is found before an installed one.
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  DYX_SetShellOpenHook(nullptr);
  myApp.myLogLines.clear();
  // Succeeds here too: the opener has started, and its failure can be known only when it ends.
  EXPECT_TRUE(myApp.ExecuteOrShowError(ShellCommandProjectSummary));
  setenv("PATH", path.c_str(), 1);
  myApp.ProcessDeferredCommands();
  EXPECT_EQ(myApp.myBusyCount, 1) << "the busy cursor while the opener looks for a program";
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());
  // Lets the script leave its loop and end with exit code 3, which counts as no program found.
  WriteRaw(bin + "/go", {});
  // Waits until the opener has ended. Without this the next tick could come too early and still
  // find it running.
  DYX_WaitForShellOpeners();
  myApp.ProcessDeferredCommands();
  EXPECT_EQ(myApp.myBusyCount, 0);
  expectNoProgram("LOC_SUMMARY_NO_PROGRAM", u"/tmp/summary.html");
  EXPECT_TRUE(myApp.mySummaryKept);
  ASSERT_EQ(myApp.myLogLines.size(), 1u) << "the message is in the info log too";
  const char16_t* page[1] = {u"/tmp/summary.html"};
  char16_t said[1024];
  ASSERT_NE(DYX_GlobalLocalization->FormatText("LOC_SUMMARY_NO_PROGRAM", page, 1, said, 1024), nullptr);
  EXPECT_EQ(myApp.myLogLines[0], said);
  myApp.ProcessDeferredCommands();
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());  // once
  myApp.mySummaryFolder[0] = 0;
}

// An opener that runs on (a browser it started, say) shows the busy cursor for a while only;
// another one started shows it again.
TEST_F(ShellCommandsTest, TheBusyCursorOfARunningOpenerEndsAfterItsTime) {
  // Exit code 0 means that the opener found its program, so no message may follow.
  std::string bin = FakeOpener(0);
  std::string path = std::getenv("PATH");
  setenv("PATH", (bin + ":" + path).c_str(), 1);
  DYX_SetShellOpenHook(nullptr);
  // With the test clock, time moves only by the steps below, so the limit can be checked to the
  // millisecond without waiting.
  PLT_SetTestClock(true);
  ASSERT_TRUE(DYX_ShellOpen(u"/tmp/page.html"));
  myApp.ProcessDeferredCommands();
  EXPECT_EQ(myApp.myBusyCount, 1);
  // One millisecond before the limit the cursor is still busy; the step of 1 below reaches the
  // limit exactly and ends it.
  PLT_AdvanceTestClock(TEM_OpenerBusyMs - 1);
  myApp.ProcessDeferredCommands();
  EXPECT_EQ(myApp.myBusyCount, 1);
  PLT_AdvanceTestClock(1);
  myApp.ProcessDeferredCommands();
  EXPECT_EQ(myApp.myBusyCount, 0) << "its time is up";
  // The first opener still runs, but its time is up and it no longer counts, so the count goes to
  // 1 and not 2.
  ASSERT_TRUE(DYX_ShellOpen(u"/tmp/page.html"));
  myApp.ProcessDeferredCommands();
  EXPECT_EQ(myApp.myBusyCount, 1) << "another opener";
  setenv("PATH", path.c_str(), 1);
  // Both scripts look for the same file, so writing it once ends both.
  WriteRaw(bin + "/go", {});
  DYX_WaitForShellOpeners();
  myApp.ProcessDeferredCommands();
  EXPECT_EQ(myApp.myBusyCount, 0);
  EXPECT_TRUE(PLT_TakeMessageBoxRecords().empty());  // both found their program
  // The clock setting is not part of the fixture, so it is put back for later tests.
  PLT_SetTestClock(false);
}

TEST_F(ShellCommandsTest, SaveOfAnUntitledProjectAsksForANameAndATitledOneDoesNot) {
  std::string folder = NewTestFolder("shell");
  std::u16string path = DYX_FromUtf8((folder + "/a.kvt").c_str());
  myApp.myFileAnswer = path;
  ASSERT_TRUE(myApp.ExecuteCommand(ShellCommandSave));
  EXPECT_EQ(myApp.TakeCalls(), (std::vector<std::string>{"AskFileName:save", "SaveProject:" + folder + "/a.kvt"}));
  // The first save gave the project its file name, so this one goes straight to SaveProject.
  ASSERT_TRUE(myApp.ExecuteCommand(ShellCommandSave));
  EXPECT_EQ(myApp.TakeCalls(), (std::vector<std::string>{"SaveProject:" + folder + "/a.kvt"}));

  // A cancelled dialog is no failure, and nothing is shown.
  myApp.myCurrentFileName[0] = 0;
  // An empty answer plays a cancelled file dialog.
  myApp.myFileAnswer.clear();
  EXPECT_TRUE(myApp.ExecuteOrShowError(ShellCommandSave));
  EXPECT_EQ(ErrorBoxes(), 0u);
}

TEST_F(ShellCommandsTest, UnsavedChangesAreAskedAboutFirst) {
  struct Case {
    const char* myWhat;
    int32_t myAnswer;
    bool mySaveWorks;      // the Save As dialog gives a name in a folder that exists
    std::u16string myName; // empty: the dialog is cancelled
    std::vector<std::string> myCalls;
    size_t myBoxes;
  };
  std::string folder = NewTestFolder("unsaved");
  std::u16string good = DYX_FromUtf8((folder + "/saved.kvt").c_str());
  const Case cases[] = {
      {"cancel drops the command", QuestionCancel, true, good, {"ShowQuestion"}, 0},
      {"no runs it", QuestionNo, true, good,
       {"ShowQuestion", "NewProject", "OnConfigChanged:1", "AfterConfigChanged:1"}, 0},
      {"yes saves, then runs it", QuestionYes, true, good,
       {"ShowQuestion", "AskFileName:save", "SaveProject:" + folder + "/saved.kvt", "NewProject",
        "OnConfigChanged:1", "AfterConfigChanged:1"},
       0},
      {"yes and a cancelled save dialog do nothing", QuestionYes, true, u"", {"ShowQuestion", "AskFileName:save"}, 0},
      {"yes and a failed save show the error once", QuestionYes, false, u"/no/such/folder/x.kvt",
       {"ShowQuestion", "AskFileName:save", "SaveProject:/no/such/folder/x.kvt"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.myWhat);
    // Without a file name, answering yes has to go through the Save As dialog, which the expected
    // calls rely on.
    myApp.myCurrentFileName[0] = 0;
    // Needed in each round: after a round that saved or started a new project there would be no
    // unsaved change left to ask about.
    ChangeProject();
    myApp.myQuestionAnswer = c.myAnswer;
    myApp.myFileAnswer = c.myName;
    myApp.TakeCalls();
    ErrorBoxes();
    // The result is not checked here; the calls show how far the command got, and the boxes show
    // whether an error was said.
    myApp.ExecuteOrShowError(ShellCommandNew);
    EXPECT_EQ(myApp.TakeCalls(), c.myCalls);
    EXPECT_EQ(ErrorBoxes(), c.myBoxes);
  }
  // An unchanged project asks nothing; Save never asks.
  ASSERT_TRUE(myApp.ResetConfig());
  ASSERT_TRUE(myApp.ExecuteCommand(ShellCommandNew));
  // NewProject as the very first call means that no ShowQuestion came before it.
  EXPECT_EQ(myApp.TakeCalls().front(), "NewProject");
  ChangeProject();
  myApp.myFileAnswer = good;
  ASSERT_TRUE(myApp.ExecuteCommand(ShellCommandSave));
  EXPECT_EQ(myApp.TakeCalls().front(), "AskFileName:save");
}

TEST_F(ShellCommandsTest, ExitWithAnUnchangedProjectClosesTheMainViewAndEndsTheLoop) {
  ASSERT_TRUE(myApp.ExecuteCommand(ShellCommandExit));
  // The summary folder's removal is the only call, so no question was asked.
  EXPECT_EQ(myApp.TakeCalls(), std::vector<std::string>{"RemoveSummaryFolder"});
  EXPECT_FALSE(myMain->IsOpen());
  EXPECT_EQ(myApp.myToolbar, nullptr);
  // Ending the loop means a WM_QUIT in the queue. The check also takes it out.
  EXPECT_TRUE(DrainQuit());
  EXPECT_TRUE(IsWindow(myApp.myMainWindow));  // it goes with the process
}

TEST_F(ShellCommandsTest, AFailedConnectStaysOfflineAndShowsThePluginsError) {
  myApp.myConnectSucceeds = false;
  EXPECT_FALSE(myApp.ExecuteOrShowError(ShellCommandConnect));
  // The command states are updated after a failed connect as well as after a good one.
  EXPECT_EQ(myApp.TakeCalls(), (std::vector<std::string>{"Connect", "UpdateCommandStates"}));
  EXPECT_FALSE(myApp.IsConnected());
  // Showing the error does not clear it; the code can still be read afterwards.
  EXPECT_EQ(DYX_GetLastError(), RIV_LOC_ERR_FAILED_TO_CONNECT);
  std::vector<PLT_MessageBoxRecord> boxes = PLT_TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Error");
  EXPECT_EQ(boxes[0].text, myApp.GetErrorText(RIV_LOC_ERR_FAILED_TO_CONNECT, nullptr));
  // The busy count must return to 0 on the failing path too, or the busy cursor would stay.
  EXPECT_EQ(myApp.myBusyCount, 0);

  // Connected, but the menus cannot follow: disconnected again.
  myApp.myConnectSucceeds = true;
  // Connect itself works this time and only the update after it fails. The command then returns
  // false and must not leave the connection open.
  myApp.myCommandStatesSucceed = false;
  EXPECT_FALSE(myApp.ExecuteCommand(ShellCommandConnect));
  EXPECT_FALSE(myApp.IsConnected());
  EXPECT_EQ(myApp.myBusyCount, 0);
}

TEST_F(ShellCommandsTest, UploadAndDownloadOpenTheProgressViewWhileConnected) {
  myApp.myProgressView = myOther.get();
  // Sets the online state directly, so no Connect call appears among the expected ones.
  myApp.SetOnlineForTest(true);
  ASSERT_TRUE(myApp.ExecuteCommand(ShellCommandDownload));
  EXPECT_TRUE(myOther->IsOpen());
  EXPECT_EQ(myApp.TakeCalls(), std::vector<std::string>{"StartDownload"});
  // Closed in between so that the upload starts with the progress view closed, as the download
  // did.
  ASSERT_TRUE(myApp.CloseView(myOther->myId));
  ASSERT_TRUE(myApp.ExecuteCommand(ShellCommandUpload));
  EXPECT_EQ(myApp.TakeCalls(), std::vector<std::string>{"StartUpload"});
}

TEST_F(ShellCommandsTest, AFailingCommandShowsItsErrorOnceAndACancelNever) {
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_ERROR", "RIV_LOC_ERROR", 1, Fail, -1, 1, 3));
  ASSERT_TRUE(myApp.AddUserCommand("RIV_LOC_WARNING", "RIV_LOC_WARNING", 2, Cancelled, -1, 1, 3));
  myApp.PostDeferredCommand(RIV_UserCommandBase + 1, DeferredCommandExecute, false);
  myApp.PostDeferredCommand(RIV_UserCommandBase + 2, DeferredCommandExecute, false);
  myApp.ProcessDeferredCommands();
  std::vector<PLT_MessageBoxRecord> boxes = PLT_TakeMessageBoxRecords();
  // Two commands failed but there is one box, and its text belongs to the first. The cancelled one
  // added none.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, myApp.GetErrorText(RIV_LOC_ERR_TRANSACTION_FAILED, nullptr));
  EXPECT_EQ(boxes[0].owner, myApp.myMainWindow);
  // The type holds several flags in one number, so the icon bits are masked out before they are
  // compared.
  EXPECT_EQ(boxes[0].type & MB_ICONERROR, MB_ICONERROR);
  // Every view was disabled while the box was up, and is enabled again.
  EXPECT_EQ(myMain->myDisabledCount, 0);
  EXPECT_TRUE(IsWindowEnabled(myApp.myMainWindow));

  DYX_SetLastError(0);
  // With code 0 and no last error there is nothing to say, and no box may come up.
  myApp.ShowError(0, nullptr, nullptr, 0);
  EXPECT_EQ(ErrorBoxes(), 0u);
}

TEST_F(ShellCommandsTest, ControlSReachesTheSaveCommand) {
  myApp.myFileAnswer = DYX_FromUtf8((NewTestFolder("accel") + "/k.kvt").c_str());
  // Keys go to the window with the focus, so the main view's dialog has to have it before they are
  // pressed.
  SetFocus(myMain->myDialog->myWindow);
  PLT_TestKey(VK_CONTROL, true);
  // The text is the control character that Ctrl+S types: 'S' is 0x53, and its low five bits are
  // 0x13.
  PLT_TestKey('S', true, u"\x13");
  PLT_TestKey('S', false);
  PLT_TestKey(VK_CONTROL, false);
  // The keys pass through several stages, and the order matters: pending platform events are
  // processed, the messages are dispatched to their windows, the dialog system takes the input,
  // and the view's tick comes last.
  PLT_ProcessPending();
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  GOW_System::ProcessInput();
  RIV_View::Tick(myMain.get());
  std::vector<std::string> calls = myApp.TakeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "AskFileName:save");
  // One question for the name and one save: the key press ran the command once, and releasing the
  // keys did not run it again.
  EXPECT_EQ(calls.size(), 2u);
}

TEST_F(ShellCommandsTest, BusyCountRestoresTheCursorOnceAtTheOutermostEnd) {
  myApp.BeginBusy();
  myApp.BeginBusy();
  EXPECT_EQ(myApp.myBusyCount, 2);
  myApp.EndBusy();
  // The inner end only lowers the count; the saved cursor is given up when the count reaches 0.
  EXPECT_EQ(myApp.myBusyCount, 1);
  myApp.EndBusy();
  EXPECT_EQ(myApp.myBusyCount, 0);
  EXPECT_EQ(myApp.mySavedCursor, nullptr);
  myApp.EndBusy();  // an unmatched end changes nothing
  EXPECT_EQ(myApp.myBusyCount, 0);
}

TEST_F(ShellCommandsTest, ALanguageChangeRebuildsMenusToolbarAndEveryWindowTitle) {
  HWND window = myApp.OpenView(myOther.get());
  ASSERT_NE(window, nullptr);
  // A wrong title is set by hand, so the check at the end passes only if the language change
  // really writes the title again.
  SetWindowText(window, u"stale");
  myApp.TakeCalls();
  // The listener is a static function, so the application is handed over as its context argument.
  TEM_Application::OnLanguageSwitched(1031, &myApp);
  EXPECT_EQ(myApp.TakeCalls(), (std::vector<std::string>{"BuildMenu", "BuildToolbar", "UpdateTitle"}));
  char16_t title[64];
  GetWindowText(window, title, 64);
  EXPECT_EQ(std::u16string(title), myOther->myNameText.Text());
}

TEST_F(ShellCommandsTest, AViewsErrorIsShownOverItsOwnWindow) {
  HWND window = myApp.OpenView(myOther.get());
  ASSERT_NE(window, nullptr);
  myOther->ShowError(RIV_LOC_ERR_FILE_EOF, u"/data/net.kvt");
  std::vector<PLT_MessageBoxRecord> boxes = PLT_TakeMessageBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  // The owner is the view's own window, unlike a failing command's box, which belongs to the main
  // window.
  EXPECT_EQ(boxes[0].owner, window);
  EXPECT_NE(boxes[0].text.find(u"/data/net.kvt"), std::u16string::npos);
}

}  // namespace

// While the progress view of a download holds the main window disabled, its toolbar is
// drawn disabled too (and takes no click); it comes back with the window.
TEST_F(ShellCommandsTest, TheToolbarIsDisabledWithTheMainWindowWhileADownloadRuns) {
  myApp.myProgressView = myOther.get();
  // Added to the flags the view already has. As a modal view it holds the main window disabled for
  // as long as it is open.
  myOther->myFlags |= ViewFlagModal;
  myApp.SetOnlineForTest(true);
  ASSERT_NE(myApp.myToolbar, nullptr);
  EXPECT_NE(myApp.myToolbar->myEnabled, 0);
  ASSERT_TRUE(myApp.ExecuteCommand(ShellCommandDownload));
  EXPECT_FALSE(IsWindowEnabled(myApp.myMainWindow));
  EXPECT_EQ(myApp.myToolbar->myEnabled, 0);
  // Closing the modal view is what enables the window and the toolbar again; no further command is
  // needed.
  ASSERT_TRUE(myApp.CloseView(myOther->myId));
  EXPECT_TRUE(IsWindowEnabled(myApp.myMainWindow));
  EXPECT_NE(myApp.myToolbar->myEnabled, 0);
  myApp.SetOnlineForTest(false);
}
