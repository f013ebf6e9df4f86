// The shell's standard views: the progress view fed by a worker thread, with cancel and close,
// the About view, and the set-up view that makes no dialog.
#include <gtest/gtest.h>

#include <cerrno>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "core/DYX_Text.h"
#include "app/RIV_Dialog.h"
#include "app/TEM_StandardViews.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_Picture.h"
#include "gui/GOW_ProgressBar.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Progress.h"
#include "platform/PLT_Window.h"
#include "platform/PLT_Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/MessagePump.h"
#include "tests/support/WaitFor.h"

namespace {

std::vector<std::u16string> theOpened;
bool RecordOpen(const char16_t* target) {
  theOpened.push_back(target);
  return true;
}

void Click(GOW_Core* component) {
  PLT_TestMouse(component->myWindow, PLT_TEST_MOVE, component->myWidth / 2, component->myHeight / 2);
  PLT_TestMouse(component->myWindow, PLT_TEST_LEFT_DOWN, component->myWidth / 2, component->myHeight / 2);
  PLT_TestMouse(component->myWindow, PLT_TEST_LEFT_UP, component->myWidth / 2, component->myHeight / 2);
}

class StandardViewsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    StartWindows();
    myMain = std::make_unique<TestView>(&myApp, "MainView", ViewTypeMain, 0);
    myViews = std::make_unique<TEM_StandardViews>(&myApp);
    StartShell(&myApp, myMain.get());
    myApp.TakeCalls();
    theOpened.clear();
    DYX_SetShellOpenHook(RecordOpen);
  }
  void TearDown() override {
    DYX_SetShellOpenHook(nullptr);
    for (RIV_View* view : {static_cast<RIV_View*>(&myViews->myProgressView), static_cast<RIV_View*>(&myViews->myAboutView)})
      if (view->IsOpen()) myApp.CloseView(view->myId);
    EndShell(&myApp);
    myViews.reset();
    myMain.reset();
    AppTest::TearDown();
  }
  // One tick of the program for the view.
  void Tick(RIV_View* view) {
    PumpMessages();
    GOW_System::ProcessInput();
    if (view->IsOpen()) RIV_View::Tick(view);
  }
  TEM_ProgressView& Progress() { return myViews->myProgressView; }
  GOW_Button* Button(int slot) { return Progress().myStandardButtons[slot]; }
  int BarPosition() { return int(SendMessage(Progress().myProgressBar->myWindow, PBM_GETPOS, 0, 0)); }
  std::u16string LabelText() { return Progress().myLabel->myText.Text() ? Progress().myLabel->myText.Text() : u""; }
  std::vector<std::string> Cancels() {
    std::vector<std::string> cancels;
    for (const std::string& call : myApp.TakeCalls())
      if (call.rfind("Cancel:", 0) == 0) cancels.push_back(call);
    return cancels;
  }

  TestApplication myApp;
  std::unique_ptr<TestView> myMain;
  std::unique_ptr<TEM_StandardViews> myViews;
};

TEST_F(StandardViewsTest, StandardViewsAreFrameworkViewsWithTheirSizesAndButtons) {
  EXPECT_EQ(myApp.myProgressView, &Progress());
  EXPECT_EQ(myApp.myAboutView, &myViews->myAboutView);
  EXPECT_EQ(Progress().myParentView, myMain.get());
  const struct {
    RIV_View* myView;
    int myWidth, myHeight, myButtons;
    uint32_t myOrder;
  } cases[] = {{&Progress(), 380, 115, ViewButtonClose | ViewButtonCancel, 0},
               {&myViews->mySetupView, 480, 350, ViewButtonClose, 0},
               {&myViews->myAboutView, 425, 350, ViewButtonClose, 99}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.myView->TypeName());
    EXPECT_EQ(c.myView->myType, ViewTypeFramework);
    EXPECT_EQ(c.myView->myBitmap, -1);
    EXPECT_EQ(c.myView->myOrder, c.myOrder);
    EXPECT_TRUE(c.myView->myFlags & ViewFlagModal);
    EXPECT_EQ(c.myView->myPreferredWidth, c.myWidth);
    EXPECT_EQ(c.myView->myPreferredHeight, c.myHeight);
    EXPECT_EQ(c.myView->myButtonMask, c.myButtons);
  }
  EXPECT_TRUE(myViews->mySetupView.myCreatesDialog);  // the page area above its Close button
  EXPECT_FALSE(Progress().myFlags & ViewFlagResizable);
}

// ---- The progress view ----

// The progress view disables the main window, modal as the shell makes it or not as the
// application makes it (tool views stay usable): either way it is owned by the main window,
// transient for it so that the window manager keeps it in front, and opens over its middle.
TEST_F(StandardViewsTest, TheProgressViewIsOwnedByTheMainWindowAndOpensOverItsMiddle) {
  const int32_t shellFlags = Progress().myFlags;
  for (bool modal : {true, false}) {
    SCOPED_TRACE(modal ? "modal" : "not modal");
    Progress().myFlags = modal ? shellFlags : shellFlags & ~ViewFlagModal;
    HWND window = myApp.OpenView(&Progress());
    ASSERT_NE(window, nullptr);
    PumpMessages();
    EXPECT_FALSE(IsWindowEnabled(myApp.myMainWindow));
    PLT_TestWindowManagerHints hints;
    ASSERT_TRUE(PLT_TestWindowManagerHintsOf(window, &hints));
    EXPECT_EQ(hints.kind, PLT_TEST_WINDOW_DIALOG);
    EXPECT_EQ(hints.transientFor, myApp.myMainWindow);
    RECT box, main;
    ASSERT_TRUE(GetWindowRect(window, &box));
    ASSERT_TRUE(GetWindowRect(myApp.myMainWindow, &main));
    EXPECT_NEAR((box.left + box.right) / 2, (main.left + main.right) / 2, 1);
    EXPECT_NEAR((box.top + box.bottom) / 2, (main.top + main.bottom) / 2, 1);
    ASSERT_TRUE(myApp.CloseView(Progress().myId));
    Progress().myViewX = Progress().myViewY = RIV_NotSet;  // opens without a saved place again
  }
  Progress().myFlags = shellFlags;
}

TEST_F(StandardViewsTest, ProgressShowsTextAndPercentThenDoneEnablesCloseOnly) {
  ASSERT_NE(myApp.OpenView(&Progress()), nullptr);
  Tick(&Progress());
  EXPECT_TRUE(Button(ViewButtonSlotCancel)->myEnabled);
  EXPECT_FALSE(Button(ViewButtonSlotClose)->myEnabled);
  EXPECT_EQ(BarPosition(), 0);

  TEM_ProgressView::SetProgress(u"Node 3", &Progress(), 40, false);
  Tick(&Progress());
  EXPECT_EQ(BarPosition(), 40);
  EXPECT_EQ(LabelText(), u"Node 3");
  EXPECT_TRUE(Progress().myRunning);

  // Done shows 100 whatever percent comes with it.
  TEM_ProgressView::SetProgress(u"Finished.", &Progress(), 70, true);
  Tick(&Progress());
  EXPECT_EQ(BarPosition(), 100);
  EXPECT_EQ(LabelText(), u"Finished.");
  EXPECT_FALSE(Button(ViewButtonSlotCancel)->myEnabled);
  EXPECT_TRUE(Button(ViewButtonSlotClose)->myEnabled);
  EXPECT_FALSE(Progress().myRunning);

  // Closing a finished operation cancels nothing.
  Click(Button(ViewButtonSlotClose));
  Tick(&Progress());
  EXPECT_FALSE(Progress().IsOpen());
  EXPECT_TRUE(Cancels().empty());
}

TEST_F(StandardViewsTest, CancelWhileRunningCancelsOnceAndCloses) {
  ASSERT_NE(myApp.OpenView(&Progress()), nullptr);
  Tick(&Progress());
  Click(Button(ViewButtonSlotCancel));
  Tick(&Progress());
  EXPECT_FALSE(Progress().IsOpen());
  EXPECT_EQ(Cancels(), std::vector<std::string>{"Cancel:3"});
  // Reports that arrive after the cancel change nothing shown and open nothing.
  TEM_ProgressView::SetProgress(u"late", &Progress(), 10, true);
  Tick(&Progress());
  EXPECT_TRUE(Cancels().empty());
}

TEST_F(StandardViewsTest, ClosingTheWindowWhileRunningCancels) {
  ASSERT_NE(myApp.OpenView(&Progress()), nullptr);
  TEM_ProgressView::SetProgress(u"Node 1", &Progress(), 10, false);
  Tick(&Progress());
  // The window's close box: the request is queued and runs in the next tick.
  PostMessage(myApp.FrameWindowOf(&Progress()), WM_CLOSE, 0, 0);
  PumpMessages();
  myApp.ProcessDeferredCommands();
  EXPECT_FALSE(Progress().IsOpen());
  EXPECT_EQ(Cancels(), std::vector<std::string>{"Cancel:3"});
  // Opening again starts a new run at 0 with an empty text.
  ASSERT_NE(myApp.OpenView(&Progress()), nullptr);
  Tick(&Progress());
  EXPECT_EQ(BarPosition(), 0);
  EXPECT_EQ(LabelText(), u"");
  EXPECT_TRUE(Button(ViewButtonSlotCancel)->myEnabled);
}

TEST_F(StandardViewsTest, AWorkerReportsProgressWhileTheGuiTicks) {
  ASSERT_NE(myApp.OpenView(&Progress()), nullptr);
  std::atomic<bool> finished{false};
  std::thread worker([this, &finished] {
    char16_t text[32];
    for (int step = 0; step <= 200; ++step) {
      DYX_StaticString<32> line;
      line.Format(u"Step %d", step);
      DYX_WCopy(text, 32, line.myText);
      TEM_ProgressView::SetProgress(text, &Progress(), step / 2, step == 200);
    }
    finished = true;
  });
  // The GUI thread ticks meanwhile, as the program does. A worker that never finishes is
  // left unjoined, which ends the program.
  ASSERT_TRUE(WaitFor([&] {
    Tick(&Progress());
    return finished.load();
  })) << "the worker never finished";
  worker.join();
  Tick(&Progress());
  EXPECT_EQ(BarPosition(), 100);
  EXPECT_EQ(LabelText(), u"Step 200");
  EXPECT_FALSE(Button(ViewButtonSlotCancel)->myEnabled);
  EXPECT_TRUE(Cancels().empty());
}

// ---- The About view ----

TEST_F(StandardViewsTest, AboutShowsLogoTitleVersionAndOpensTheLink) {
  ASSERT_TRUE(myApp.ExecuteCommand(ShellCommandAbout));
  RIV_AboutView& about = myViews->myAboutView;
  ASSERT_TRUE(about.IsOpen());
  Tick(&about);
  RIV_AboutText text;
  ASSERT_TRUE(RIV_AboutView::FormatAboutText(&text));
  EXPECT_EQ(std::u16string(text.myText), u"Corrin Configuration Manager - CANopen\n\nVersion 1.3.1.3\n");

  GOW_Label* link = about.myLinkLabel;
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(std::u16string(link->myText.Text()), RIV_DefaultProductAddress);
  // The link lies at the text's left edge right under it, and the text under the logo.
  GOW_Label* textLabel = nullptr;
  GOW_Picture* logo = nullptr;
  GOW_ComponentArray children;
  ASSERT_TRUE(about.myDialog->CollectChildren(children, GOW_COLLECT_RECURSIVE));
  for (GOW_Component* child : children) {
    if (auto* label = dynamic_cast<GOW_Label*>(child); label && label != link && label->myText.Equals(text.myText))
      textLabel = label;
    if (auto* picture = dynamic_cast<GOW_Picture*>(child)) logo = picture;
  }
  ASSERT_NE(textLabel, nullptr);
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(textLabel->myTop, logo->myHeight + 20);
  EXPECT_EQ(link->myLeft, textLabel->myLeft);
  EXPECT_EQ(link->myTop, textLabel->myBottom);
  EXPECT_GE(textLabel->myHeight, 3 * textLabel->myLineHeight);

  Click(link);
  Tick(&about);
  EXPECT_EQ(theOpened, std::vector<std::u16string>{RIV_DefaultProductAddress});

  // An address that no program opens is said.
  PLT_TakeMessageBoxRecords();
  DYX_SetShellOpenHook([](const char16_t* target) {
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, target, ENOENT, false);
    return false;
  });
  Click(link);
  Tick(&about);
  EXPECT_EQ(PLT_TakeMessageBoxRecords().size(), 1u);
}

}  // namespace
