// A view's buttons: the standard ones lined up from the right along the bottom, custom ones
// from the left, what a click on close, ok, cancel and help does (a view that closes itself
// ignores them), the buttons Enter and Escape press, and the main view's toolbar whose
// clicks reach the dispatcher.
#include <gtest/gtest.h>

#include <cerrno>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Path.h"
#include "app/RIV_Dialog.h"
#include "gui/GOW_Button.h"
#include "gui/GOW_Dialog.h"
#include "gui/GOW_Edit.h"
#include "gui/GOW_Label.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "platform/PLT_Dialogs.h"
#include "tests/app/AppTestSupport.h"
#include "tests/platform/MessagePump.h"

namespace {

std::vector<std::u16string> theOpened;  // what the desktop's opener was asked to open

bool RecordOpen(const char16_t* target) {
  theOpened.push_back(target);
  return true;
}

// One tick of the program for the view: the toolkit's input and component ticks, then the view's.
void RunTick(RIV_View* view) {
  PumpMessages();
  GOW_System::ProcessInput();
  RIV_View::Tick(view);
}

// A press and release in the middle of the button, as the user clicks.
void Click(GOW_Button* button) {
  PLT_TestMouse(button->myWindow, PLT_TEST_MOVE, button->myWidth / 2, button->myHeight / 2);
  PLT_TestMouse(button->myWindow, PLT_TEST_LEFT_DOWN, button->myWidth / 2, button->myHeight / 2);
  PLT_TestMouse(button->myWindow, PLT_TEST_LEFT_UP, button->myWidth / 2, button->myHeight / 2);
}

// A view whose contents are one text field.
class FieldView : public TestView {
 public:
  using TestView::TestView;
  bool CreateContents(GOW_Core* parent) override {
    TestView::CreateContents(parent);
    myField = GOW_Edit::Create(GOW_STYLE_CLIENT_EDGE, GOW_EDIT_TEXT, parent, 10, 10, 100, 0);
    return myField != nullptr;
  }
  GOW_Edit* myField = nullptr;
};

class ViewButtonsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    StartWindows();
    myMain = std::make_unique<TestView>(&myApp, "MainView", ViewTypeMain, 0);
    myView = std::make_unique<TestView>(&myApp, "ButtonView", ViewTypeTool, 10);
    myView->myButtonMask = ViewButtonHelp | ViewButtonClose | ViewButtonApply | ViewButtonCancel | ViewButtonOk;
    myView->myPreferredWidth = 640;
    myView->myPreferredHeight = 300;
    myApp.myMainView = myMain.get();
    myApp.RegisterAll();
    myApp.myMainWindow = MakeMainWindow(40, 40, 700, 500);
    SetWindowLongPtr(myApp.myMainWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(myMain.get()));
    ASSERT_TRUE(myApp.SetupMainView());
    myApp.TakeCalls();
    theOpened.clear();
    DYX_SetShellOpenHook(RecordOpen);
  }
  void TearDown() override {
    DYX_SetShellOpenHook(nullptr);
    if (myView->IsOpen()) myApp.CloseView(myView->myId);
    RIV_View::DestroyDialog(myMain.get());
    myView.reset();
    myMain.reset();
    DestroyWindow(myApp.myMainWindow);
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    AppTest::TearDown();
  }

  GOW_Button* Standard(int slot) { return myView->myStandardButtons[slot]; }

  TestApplication myApp;
  std::unique_ptr<TestView> myMain;
  std::unique_ptr<TestView> myView;
};

TEST_F(ViewButtonsTest, StandardButtonsLineUpFromTheRightAlongTheBottom) {
  GOW_Button* apply = nullptr;
  GOW_Button* extra = nullptr;
  ASSERT_TRUE(RIV_View::AddCustomButton(myView.get(), &apply, "RIV_LOC_VIEW_BUTTON_APPLY"));
  ASSERT_TRUE(RIV_View::AddCustomButton(myView.get(), &extra, "RIV_LOC_VIEW_BUTTON_HELP"));
  ASSERT_NE(myApp.OpenView(myView.get()), nullptr);
  GOW_Dialog* dialog = myView->myDialog;
  EXPECT_EQ(myView->myButtonAreaHeight, 31);

  const char16_t* texts[] = {u"Help", u"Close", u"Apply", u"Cancel", u"OK"};
  int rightEdge = dialog->myWidth;
  for (int slot = 0; slot < RIV_StandardButtonCount; ++slot) {
    SCOPED_TRACE(slot);
    GOW_Button* button = Standard(slot);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(std::u16string(button->myText.Str()), texts[slot]);
    EXPECT_EQ(button->myRight, rightEdge - 10);
    EXPECT_EQ(button->myBottom, dialog->myHeight - 3);
    EXPECT_GE(button->myWidth, 100);
    rightEdge = button->myLeft;
  }
  // Help, Close and Cancel stay usable while the view is disabled.
  EXPECT_TRUE(Standard(0)->myAlwaysEnabled);
  EXPECT_FALSE(Standard(2)->myAlwaysEnabled);
  ASSERT_NE(apply, nullptr);
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(apply->myLeft, 10);
  EXPECT_EQ(extra->myLeft, apply->myRight + 10);
  EXPECT_EQ(extra->myBottom, dialog->myHeight - 3);

  // The row follows the dialog when the window grows.
  HWND frame = myApp.FrameWindowOf(myView.get());
  RECT rect;
  GetWindowRect(frame, &rect);
  SetWindowPos(frame, nullptr, 0, 0, rect.right - rect.left + 60, rect.bottom - rect.top + 40, SWP_NOMOVE | SWP_NOZORDER);
  PumpMessages();
  EXPECT_EQ(Standard(0)->myRight, dialog->myWidth - 10);
  EXPECT_EQ(Standard(4)->myBottom, dialog->myHeight - 3);
}

TEST_F(ViewButtonsTest, CloseOkAndCancelCloseTheViewUnlessItClosesItself) {
  for (int slot : {1, 4, 3}) {
    SCOPED_TRACE(slot);
    ASSERT_NE(myApp.OpenView(myView.get()), nullptr);
    Click(Standard(slot));
    RunTick(myView.get());
    EXPECT_FALSE(myView->IsOpen());
    EXPECT_EQ(Standard(slot), nullptr);  // the pointers go with the dialog
  }
  myView->myFlags |= ViewFlagOwnClose;
  ASSERT_NE(myApp.OpenView(myView.get()), nullptr);
  for (int slot : {1, 4, 3}) {
    Click(Standard(slot));
    RunTick(myView.get());
    EXPECT_TRUE(myView->IsOpen());
  }
  // Apply is the view's own business.
  Click(Standard(2));
  RunTick(myView.get());
  EXPECT_TRUE(myView->IsOpen());
}

TEST_F(ViewButtonsTest, EnterPressesTheDefaultButtonAndEscapeTheCancelButton) {
  constexpr int32_t kOptions = ViewButtonHelp | ViewButtonCancel | ViewButtonOk;
  constexpr int32_t kProgress = ViewButtonClose | ViewButtonCancel;
  struct Case {
    const char* name;
    int32_t mask;
    int disabledSlot;  // -1 none
    int key;
    int pressedSlot;   // -1 none: the key stays the application's
  };
  const Case kCases[] = {
      {"Escape is Cancel", kOptions, -1, VK_ESCAPE, ViewButtonSlotCancel},
      {"Enter is OK", kOptions, -1, VK_RETURN, ViewButtonSlotOk},
      {"a lone Close answers Escape", ViewButtonClose, -1, VK_ESCAPE, ViewButtonSlotClose},
      {"a lone Close answers Enter", ViewButtonClose, -1, VK_RETURN, ViewButtonSlotClose},
      {"running: Escape cancels", kProgress, ViewButtonSlotClose, VK_ESCAPE, ViewButtonSlotCancel},
      {"running: Enter has no button", kProgress, ViewButtonSlotClose, VK_RETURN, -1},
      {"done: Escape closes", kProgress, ViewButtonSlotCancel, VK_ESCAPE, ViewButtonSlotClose},
      {"done: Enter closes", kProgress, ViewButtonSlotCancel, VK_RETURN, ViewButtonSlotClose},
      {"a disabled OK is not pressed", kOptions, ViewButtonSlotOk, VK_RETURN, -1},
  };
  myView->myFlags |= ViewFlagOwnClose;  // stays open: the pressed button can be read
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    myView->myButtonMask = c.mask;
    ASSERT_NE(myApp.OpenView(myView.get()), nullptr);
    if (c.disabledSlot >= 0) Standard(c.disabledSlot)->Enable(false);
    RunTick(myView.get());  // the window's activation
    SetFocus(myView->myDialog->myWindow);  // nothing in the view takes the keys itself
    RunTick(myView.get());
    PLT_TestKey(c.key, true);
    PLT_TestKey(c.key, false);
    RunTick(myView.get());
    for (int slot = 0; slot < RIV_StandardButtonCount; ++slot) {
      if (!Standard(slot)) continue;
      EXPECT_EQ(Standard(slot)->myClicked, slot == c.pressedSlot ? 1 : 0) << slot;
    }
    bool keyLeft = false;
    for (const GOW_KeyEvent& key : gGuiSystem->myFrameKeys) keyLeft = keyLeft || key.myVk == c.key;
    EXPECT_EQ(keyLeft, c.pressedSlot < 0);
    myApp.CloseView(myView->myId);
  }
  // Enter in a field commits it and moves on to the next field, as Tab does; Escape in it
  // reverts it and stops there: only the next Escape cancels the view.
  myView->myButtonMask = kOptions;
  for (int key : {VK_RETURN, VK_ESCAPE}) {
    SCOPED_TRACE(key);
    ASSERT_NE(myApp.OpenView(myView.get()), nullptr);
    char16_t bound[16] = u"";
    GOW_Edit* edit = GOW_Edit::Create(GOW_STYLE_CLIENT_EDGE, GOW_EDIT_TEXT, myView->myDialog, 10, 10, 100, 0);
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->BindText(16, bound));
    RunTick(myView.get());
    SetFocus(edit->myWindow);
    RunTick(myView.get());
    for (char16_t ch : std::u16string(u"NEW")) {
      char16_t one[2] = {ch, 0};
      PLT_TestKey(int(ch), true, one);
      PLT_TestKey(int(ch), false);
    }
    PLT_TestKey(key, true);
    PLT_TestKey(key, false);
    RunTick(myView.get());
    EXPECT_EQ(std::u16string(bound), key == VK_RETURN ? u"NEW" : u"");
    EXPECT_EQ(Standard(ViewButtonSlotOk)->myClicked, 0);
    if (key == VK_RETURN) {
      EXPECT_NE(GetFocus(), edit->myWindow);
    }
    EXPECT_EQ(Standard(ViewButtonSlotCancel)->myClicked, 0);
    if (key == VK_ESCAPE) {
      EXPECT_EQ(std::u16string(edit->Text()), u"");
      PLT_TestKey(VK_ESCAPE, true);
      PLT_TestKey(VK_ESCAPE, false);
      RunTick(myView.get());
      EXPECT_EQ(Standard(ViewButtonSlotCancel)->myClicked, 1);
    }
    myApp.CloseView(myView->myId);
  }
}

TEST_F(ViewButtonsTest, AViewOpensWithTheFocusInItsContentsRatherThanOnAButton) {
  FieldView fields(&myApp, "FieldView", ViewTypeTool, 20);
  GOW_Button* custom = nullptr;
  ASSERT_TRUE(RIV_View::AddCustomButton(&fields, &custom, "RIV_LOC_VIEW_BUTTON_APPLY"));
  for (int32_t mask : {ViewButtonHelp | ViewButtonCancel | ViewButtonOk, ViewButtonCancel | ViewButtonOk}) {
    SCOPED_TRACE(mask);
    fields.myButtonMask = mask;
    ASSERT_NE(myApp.OpenView(&fields), nullptr);
    RunTick(&fields);
    ASSERT_EQ(fields.myDialog->myFocusedComponent, fields.myField);
    SetFocus(fields.myField->myWindow);  // where the window's activation puts it back
    RunTick(&fields);
    // Escape there cancels.
    PLT_TestKey(VK_ESCAPE, true);
    PLT_TestKey(VK_ESCAPE, false);
    RunTick(&fields);
    EXPECT_FALSE(fields.IsOpen());
  }
  // Without anything in the contents to take it, the focus stays on the first button.
  myView->myButtonMask = ViewButtonCancel | ViewButtonOk;
  ASSERT_NE(myApp.OpenView(myView.get()), nullptr);
  RunTick(myView.get());
  ASSERT_EQ(myView->myDialog->myFocusedComponent, Standard(ViewButtonSlotCancel));
  SetFocus(Standard(ViewButtonSlotCancel)->myWindow);
  RunTick(myView.get());
  PLT_TestKey(VK_ESCAPE, true);
  PLT_TestKey(VK_ESCAPE, false);
  RunTick(myView.get());
  EXPECT_FALSE(myView->IsOpen());
}

TEST_F(ViewButtonsTest, HelpOpensTheHelpFileOrWithoutOneTheSupportPage) {
  ASSERT_NE(myApp.OpenView(myView.get()), nullptr);
  Click(Standard(0));
  RunTick(myView.get());
  ASSERT_EQ(theOpened.size(), 1u);
  EXPECT_EQ(theOpened[0], TEM_DefaultSupportAddress);

  ASSERT_TRUE(myApp.myHelpFileName.Assign(u"/opt/zek/Languages/help.html"));
  RIV_View::SetDialogHelp(myView.get());
  Click(Standard(0));
  RunTick(myView.get());
  ASSERT_EQ(theOpened.size(), 2u);
  EXPECT_EQ(theOpened[1], u"/opt/zek/Languages/help.html");
  EXPECT_TRUE(myView->IsOpen());

  // Help that no program shows is said over the view, for the file and the page alike.
  PLT_TakeMessageBoxRecords();
  DYX_SetShellOpenHook([](const char16_t* target) {
    DYX_SetSystemFileError(RIV_LOC_ERR_FAILED_TO_OPEN_FILE, target, ENOENT, false);
    return false;
  });
  for (const char16_t* help : {u"/opt/zek/Languages/help.html", u""}) {
    ASSERT_TRUE(myApp.myHelpFileName.Assign(help));
    RIV_View::SetDialogHelp(myView.get());
    Click(Standard(0));
    RunTick(myView.get());
    std::vector<PLT_MessageBoxRecord> boxes = PLT_TakeMessageBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].owner, myApp.FrameWindowOf(myView.get()));
    EXPECT_NE(boxes[0].text.find(u": No such file or directory)"), std::u16string::npos);
  }
}

TEST_F(ViewButtonsTest, TheMainViewsToolbarIsFilledAndItsClicksReachTheDispatcher) {
  ASSERT_NE(myApp.myToolbar, nullptr);
  EXPECT_EQ(myApp.myToolbar->myParent, myMain->myDialog);
  // The contents live in a container below the toolbar that follows the dialog.
  ASSERT_EQ(myMain->myDialog->myChildren.Count(), 2);
  GOW_Component* container = myMain->myDialog->myChildren[1];
  EXPECT_EQ(container->myTop, myApp.myToolbar->myBottom);
  EXPECT_EQ(container->myRight, myMain->myDialog->myWidth);
  EXPECT_EQ(container->myBottom, myMain->myDialog->myHeight);

  myApp.myToolbar->myClickedId = ShellCommandNew;
  myApp.ProcessDeferredCommands();
  std::vector<std::string> calls = myApp.TakeCalls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "NewProject");
}

}  // namespace

namespace {

// A view with some contents above its buttons, for looking at on a real display.
class LookView : public TestView {
 public:
  explicit LookView(TestApplication* application) : TestView(application, "LookView", ViewTypeTool, 20) {}
  bool CreateContents(GOW_Core* parent) override {
    return GOW_Label::Create(parent, u"Download options of the selected nodes.", 10, 12, 0, 0, 0, 2, 2) != nullptr;
  }
};

// Runs the main window and a view with every button on the display for ZEK_SHOW_SECONDS,
// ticking as the program does, so that a person (or xdotool) can look and click.
TEST_F(ViewButtonsTest, DISABLED_ShowOnDisplay) {
  const char* seconds = std::getenv("ZEK_SHOW_SECONDS");
  if (!seconds) GTEST_SKIP() << "ZEK_SHOW_SECONDS says how long to show the windows";
  LookView look(&myApp);
  look.myButtonMask = ViewButtonHelp | ViewButtonClose | ViewButtonApply | ViewButtonCancel | ViewButtonOk;
  look.myPreferredWidth = 640;
  look.myPreferredHeight = 240;
  look.myReflectionType = myView->myReflectionType;
  ASSERT_NE(myApp.OpenView(&look), nullptr);
  DWORD end = GetTickCount() + DWORD(std::atoi(seconds)) * 1000;
  while (GetTickCount() < end) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    PumpMessages();
    GOW_System::ProcessInput();
    myApp.ProcessDeferredCommands();
    for (RIV_View* view = myApp.myFirstView; view; view = view->myNext)
      if (view->IsOpen()) RIV_View::Tick(view);
  }
  if (look.IsOpen()) myApp.CloseView(look.myId);
}

}  // namespace
