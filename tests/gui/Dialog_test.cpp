// Dialogs and containers: filling the parent, anchored relayout under one redraw freeze,
// the Tab order, child bookkeeping, tooltip texts and destruction.
#include "gui/GOW_Dialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DYX_Error.h"
#include "core/DYX_Localization.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Loop.h"
#include "platform/PLT_Window.h"
#include "tests/gui/GuiTestFrame.h"
#include "tests/platform/MessagePump.h"

namespace {

// A plain focusable component, as the views' own widgets are.
class Leaf : public GOW_Component {
 public:
  Leaf() : GOW_Component(GOW_KIND_APPLICATION) {}
};

HWND MakeFrame(int width, int height) {
  HWND frame = MakeTestFrame(u"frame", width, height);
  PumpMessagesThenPending();
  return frame;
}

SIZE ClientSize(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

Leaf* MakeLeaf(GOW_Core* parent, int x, int y, int width, int height, uint32_t style = 0) {
  auto* leaf = new Leaf;
  leaf->myWindow = CreateWindowEx(0, gGuiSystem->myClassNames[GOW_CLASS_COMPONENT].myText, nullptr,
                                  WS_CHILD | WS_CLIPSIBLINGS, x, y, width, height, parent->myWindow, nullptr,
                                  nullptr, nullptr);
  EXPECT_TRUE(leaf->Attach(parent, x, y, width, height, style, nullptr));
  if (!(style & GOW_STYLE_HIDDEN)) leaf->Show(true);
  return leaf;
}

// Counts the redraw switches of a window by wrapping its procedure.
struct RedrawCounter {
  static inline int off = 0;
  static inline int on = 0;
  static inline WNDPROC previous = nullptr;
  static LRESULT Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_SETREDRAW) ++(wParam ? on : off);
    return CallWindowProc(previous, hwnd, message, wParam, lParam);
  }
  static void Install(HWND window) {
    off = on = 0;
    previous = PLT_AsProc(SetWindowLongPtr(window, GWLP_WNDPROC, PLT_FromProc(&Proc)));
  }
};

class DialogTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GOW_System::Initialize()) << std::hex << DYX_GetLastError();
    DYX_SetLastError(0);
    myFrame = MakeFrame(400, 300);
    myDialog = new GOW_Dialog;
    ASSERT_TRUE(myDialog->InitWindow(myFrame)) << std::hex << DYX_GetLastError();
  }
  void TearDown() override {
    CloseDialogFrameAndToolkit(myDialog, myFrame);
    PumpMessagesThenPending();
  }

  // A real Tab press and release on the focused window, handed on by one tick.
  void PressTab() {
    PLT_TestKey(VK_TAB, true);
    PLT_TestKey(VK_TAB, false);
    PumpMessagesThenPending();
    GOW_System::ProcessInput();
  }

  HWND myFrame = nullptr;
  GOW_Dialog* myDialog = nullptr;
};

TEST_F(DialogTest, InitWindowFillsTheParentAndJoinsTheLiveDialogs) {
  SIZE client = ClientSize(myFrame);
  EXPECT_EQ(myDialog->myWidth, client.cx);
  EXPECT_EQ(myDialog->myHeight, client.cy);
  EXPECT_EQ(ClientSize(myDialog->myWindow).cx, client.cx);
  EXPECT_EQ(myDialog->myParentWindow, myFrame);
  EXPECT_EQ(myDialog->myTopWindow, myFrame);
  EXPECT_NE(myDialog->myTooltipWindow, nullptr);
  EXPECT_GE(gGuiSystem->myDialogs.IndexOf(myDialog), 0);
  EXPECT_EQ(GetWindowLongPtr(myDialog->myWindow, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(myDialog));
  // Created hidden: Show shows it.
  EXPECT_FALSE(IsWindowVisible(myDialog->myWindow));
  myDialog->Show();
  EXPECT_TRUE(IsWindowVisible(myDialog->myWindow));
}

TEST_F(DialogTest, InitWindowWithoutParentFailsWithTheWindowError) {
  GOW_Dialog dialog;
  EXPECT_FALSE(dialog.InitWindow(nullptr));
  EXPECT_EQ(DYX_GetLastError(), GOW_ERR_CREATE_WINDOW);
  EXPECT_EQ(gGuiSystem->myDialogs.IndexOf(&dialog), -1);
}

TEST_F(DialogTest, AnchoredEdgesFollowTheParentOnEveryResize) {
  // Right and bottom 10 pixels inside the dialog; a second component keeps its size.
  Leaf* stretched = MakeLeaf(myDialog, 10, 20, 50, 30, GOW_STYLE_NO_AUTO_ANCHORS);
  stretched->myRightAnchor = {&myDialog->myWidth, -10};
  stretched->myBottomAnchor = {&myDialog->myHeight, -10};
  Leaf* fixed = MakeLeaf(myDialog, 5, 5, 40, 12);
  myDialog->Show();

  struct Case {
    int width;
    int height;
  };
  const Case kCases[] = {{400, 300}, {640, 480}, {250, 120}, {15, 25}, {300, 200}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    SetWindowPos(myFrame, nullptr, 0, 0, c.width, c.height, SWP_NOMOVE | SWP_NOZORDER);
    GOW_Dialog::FitToParent(myDialog);
    SIZE client = ClientSize(myFrame);
    ASSERT_EQ(myDialog->myWidth, client.cx);
    ASSERT_EQ(myDialog->myHeight, client.cy);
    EXPECT_EQ(stretched->myRight, client.cx - 10);
    EXPECT_EQ(stretched->myBottom, client.cy - 10);
    // An edge anchored past its opposite edge gives size 0, never a negative size.
    EXPECT_EQ(stretched->myWidth, std::max(0, client.cx - 20));
    EXPECT_EQ(stretched->myHeight, std::max(0, client.cy - 30));
    EXPECT_EQ(ClientSize(stretched->myWindow).cx, stretched->myWidth);
    EXPECT_EQ(ClientSize(stretched->myWindow).cy, stretched->myHeight);
    EXPECT_EQ(fixed->myWidth, 40);
    EXPECT_EQ(fixed->myHeight, 12);
  }
}

TEST_F(DialogTest, ContainerChildrenFollowTheContainerOnRelayout) {
  GOW_Container* group = GOW_Container::Create(myDialog, 40, 200, 100, GOW_STYLE_NO_AUTO_ANCHORS);
  ASSERT_NE(group, nullptr);
  group->myRightAnchor = {&myDialog->myWidth, -20};
  Leaf* inner = MakeLeaf(group, 5, 5, 30, 20, GOW_STYLE_NO_AUTO_ANCHORS);
  inner->myRightAnchor = {&group->myWidth, -5};
  myDialog->Show();
  for (int width : {500, 260, 420}) {
    SCOPED_TRACE(width);
    SetWindowPos(myFrame, nullptr, 0, 0, width, 300, SWP_NOMOVE | SWP_NOZORDER);
    GOW_Dialog::FitToParent(myDialog);
    int dialogWidth = myDialog->myWidth;
    EXPECT_EQ(group->myWidth, dialogWidth - 20);
    EXPECT_EQ(inner->myRight, dialogWidth - 25);
    EXPECT_EQ(ClientSize(inner->myWindow).cx, dialogWidth - 30);
  }
}

TEST_F(DialogTest, FitToParentWithNullResizesEveryLiveDialog) {
  HWND otherFrame = MakeFrame(300, 200);
  auto* other = new GOW_Dialog;
  ASSERT_TRUE(other->InitWindow(otherFrame));
  SetWindowPos(myFrame, nullptr, 0, 0, 520, 310, SWP_NOMOVE | SWP_NOZORDER);
  SetWindowPos(otherFrame, nullptr, 0, 0, 333, 222, SWP_NOMOVE | SWP_NOZORDER);
  GOW_Dialog::FitToParent(nullptr);
  EXPECT_EQ(myDialog->myWidth, ClientSize(myFrame).cx);
  EXPECT_EQ(other->myWidth, ClientSize(otherFrame).cx);
  EXPECT_EQ(other->myHeight, ClientSize(otherFrame).cy);
  delete other;
  DestroyWindow(otherFrame);
}

TEST_F(DialogTest, ResizingRedrawsTheDialogOnceAtTheEndNotPerComponent) {
  for (int i = 0; i < 5; ++i) {
    Leaf* leaf = MakeLeaf(myDialog, 10, 10 + 25 * i, 50, 20, GOW_STYLE_NO_AUTO_ANCHORS);
    leaf->myRightAnchor = {&myDialog->myWidth, -10};
  }
  GOW_Container* group = GOW_Container::Create(myDialog, 150, 100, 50, 0);
  ASSERT_NE(group, nullptr);
  MakeLeaf(group, 0, 0, 10, 10);
  myDialog->Show();
  RedrawCounter::Install(myDialog->myWindow);
  SetWindowPos(myFrame, nullptr, 0, 0, 480, 360, SWP_NOMOVE | SWP_NOZORDER);
  GOW_Dialog::FitToParent(myDialog);
  EXPECT_EQ(RedrawCounter::off, 1);
  EXPECT_EQ(RedrawCounter::on, 1);
  EXPECT_EQ(myDialog->myFreeze, nullptr);
}

TEST_F(DialogTest, RelayoutInsideAnotherFreezeKeepsRedrawingOff) {
  Leaf* leaf = MakeLeaf(myDialog, 10, 10, 50, 20);
  myDialog->Show();
  RedrawCounter::Install(myDialog->myWindow);
  {
    GOW_RedrawFreeze outer(myDialog, myDialog->myWindow);
    EXPECT_EQ(RedrawCounter::off, 1);
    // Resizing a dialog child relays the whole dialog out: a nested freeze.
    leaf->Resize(60, 25);
    EXPECT_EQ(RedrawCounter::on, 0);
    EXPECT_EQ(myDialog->myFreeze, &outer);
  }
  EXPECT_EQ(RedrawCounter::off, 1);
  EXPECT_EQ(RedrawCounter::on, 1);
  EXPECT_EQ(myDialog->myFreeze, nullptr);
  EXPECT_EQ(ClientSize(leaf->myWindow).cx, 60);
}

TEST_F(DialogTest, MinimisedParentLeavesTheDialogSizeUntouched) {
  int width = myDialog->myWidth;
  int height = myDialog->myHeight;
  ShowWindow(myFrame, SW_MINIMIZE);
  PumpMessagesThenPending();
  if (!IsIconic(myFrame)) GTEST_SKIP() << "the window system here cannot minimise";
  SetWindowPos(myFrame, nullptr, 0, 0, 123, 77, SWP_NOMOVE | SWP_NOZORDER);
  GOW_Dialog::FitToParent(myDialog);
  EXPECT_EQ(myDialog->myWidth, width);
  EXPECT_EQ(myDialog->myHeight, height);
}

// Children: a, b (hidden), c (disabled), group {d, e (hidden), f}, g.
class TabOrderTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    a = MakeLeaf(myDialog, 0, 0, 20, 20);
    b = MakeLeaf(myDialog, 0, 30, 20, 20, GOW_STYLE_HIDDEN);
    c = MakeLeaf(myDialog, 0, 60, 20, 20);
    c->Enable(false);
    group = GOW_Container::Create(myDialog, 90, 200, 100, 0);
    d = MakeLeaf(group, 0, 0, 20, 20);
    e = MakeLeaf(group, 0, 30, 20, 20, GOW_STYLE_HIDDEN);
    f = MakeLeaf(group, 0, 60, 20, 20);
    g = MakeLeaf(myDialog, 0, 200, 20, 20);
  }
  Leaf *a, *b, *c, *d, *e, *f, *g;
  GOW_Container* group;
};

TEST_F(TabOrderTest, TabSkipsHiddenDisabledAndContainersAndWrapsToTheFirst) {
  myDialog->Show();
  ASSERT_EQ(GetFocus(), a->myWindow);
  struct Case {
    const char* name;
    Leaf* from;
    Leaf* to;
  };
  const Case kCases[] = {{"a to d", a, d}, {"d to f", d, f}, {"f to g", f, g}, {"g wraps to a", g, a}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    SetFocus(k.from->myWindow);
    ASSERT_EQ(myDialog->myFocusedComponent, k.from);
    PressTab();
    EXPECT_EQ(GetFocus(), k.to->myWindow);
    EXPECT_EQ(myDialog->myFocusedComponent, k.to);
    // The Tab key is the toolkit's: it never reaches the application's keys.
    for (const GOW_KeyEvent& key : gGuiSystem->myFrameKeys) EXPECT_NE(key.myVk, VK_TAB);
  }
}

TEST_F(TabOrderTest, ShiftTabStillMovesForward) {
  myDialog->Show();
  SetFocus(d->myWindow);
  PLT_TestKey(VK_SHIFT, true);
  PressTab();
  PLT_TestKey(VK_SHIFT, false);
  EXPECT_EQ(GetFocus(), f->myWindow);
}

TEST_F(TabOrderTest, TabFromTheLastGoesToTheFocusOnShowComponent) {
  f->myStyle |= GOW_STYLE_FOCUS_ON_SHOW;
  myDialog->Show();
  EXPECT_EQ(GetFocus(), f->myWindow);  // the initial focus prefers it too
  SetFocus(g->myWindow);
  PressTab();
  EXPECT_EQ(GetFocus(), f->myWindow);
}

TEST_F(TabOrderTest, HiddenFocusOnShowComponentNeverTakesTheFocus) {
  b->myStyle |= GOW_STYLE_FOCUS_ON_SHOW;
  e->myStyle |= GOW_STYLE_FOCUS_ON_SHOW;
  c->myStyle |= GOW_STYLE_FOCUS_ON_SHOW;
  GOW_Dialog::FocusNext(nullptr, myDialog);
  EXPECT_EQ(GetFocus(), a->myWindow);
}

TEST_F(TabOrderTest, RemovingAChildMovesTheLastChildIntoItsPlace) {
  // [a, b, c, group, g] less a gives [g, b, c, group]: g comes first now.
  delete a;
  a = nullptr;
  ASSERT_EQ(myDialog->myChildren.Count(), 4);
  EXPECT_EQ(myDialog->myChildren[0], g);
  GOW_Dialog::FocusNext(nullptr, myDialog);
  EXPECT_EQ(GetFocus(), g->myWindow);
  PressTab();
  EXPECT_EQ(GetFocus(), d->myWindow);
}

TEST_F(TabOrderTest, ShowFocusesTheFirstTabStopOnlyOnce) {
  myDialog->Show();
  EXPECT_EQ(GetFocus(), a->myWindow);
  SetFocus(f->myWindow);
  myDialog->Show();
  EXPECT_EQ(GetFocus(), f->myWindow);
  EXPECT_EQ(myDialog->myShown, 1);
}

TEST_F(TabOrderTest, CollectChildrenTakesWhatTheFlagsAllow) {
  struct Case {
    uint32_t flags;
    std::vector<GOW_Component*> expected;
  };
  const Case kCases[] = {
      {0, {a, group, g}},
      {GOW_COLLECT_HIDDEN, {a, b, group, g}},
      {GOW_COLLECT_DISABLED, {a, c, group, g}},
      {GOW_COLLECT_RECURSIVE, {a, group, d, f, g}},
      {GOW_COLLECT_RECURSIVE | GOW_COLLECT_HIDDEN | GOW_COLLECT_DISABLED, {a, b, c, group, d, e, f, g}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.flags);
    GOW_ComponentArray out;
    ASSERT_TRUE(myDialog->CollectChildren(out, k.flags));
    std::vector<GOW_Component*> got(out.begin(), out.end());
    EXPECT_EQ(got, k.expected);
  }
}

TEST_F(TabOrderTest, ContainerEnablePassesOnExceptToAlwaysEnabledChildren) {
  f->myAlwaysEnabled = 1;
  group->Enable(false);
  EXPECT_FALSE(d->myEnabled);
  EXPECT_TRUE(f->myEnabled);
  EXPECT_TRUE(group->myEnabled);  // the container's own state stays
  group->Enable(true);
  EXPECT_TRUE(d->myEnabled);
}

TEST_F(TabOrderTest, ContainersPassTheTickToTheirChildren) {
  struct Counting : Leaf {
    int ticks = 0;
    void Tick() override { ++ticks; }
  };
  auto* counting = new Counting;
  counting->myWindow = CreateWindowEx(0, gGuiSystem->myClassNames[GOW_CLASS_COMPONENT].myText, nullptr, WS_CHILD, 0,
                                      0, 5, 5, group->myWindow, nullptr, nullptr, nullptr);
  ASSERT_TRUE(counting->Attach(group, 0, 0, 5, 5, 0, nullptr));
  GOW_System::ProcessInput();
  EXPECT_EQ(counting->ticks, 1);
}

TEST_F(DialogTest, LookupTooltipTextFindsTheDecimalIdAsLanguageKey) {
  bool created = !DYX_GlobalLocalization;
  if (created) {
    ASSERT_TRUE(DYX_Localization::Create());
  }
  std::string path = (std::filesystem::temp_directory_path() / "h16_tooltips.loc").string();
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("4711\tSave the project\n", f);
  std::fclose(f);
  ASSERT_TRUE(DYX_GlobalLocalization->LoadTable(path.c_str()));
  char16_t text[1024] = {};
  EXPECT_TRUE(myDialog->LookupTooltipText(4711, nullptr, text));
  EXPECT_EQ(std::u16string(text), u"Save the project");
  char16_t missing[1024] = {};
  EXPECT_FALSE(myDialog->LookupTooltipText(4712, nullptr, missing));
  EXPECT_EQ(missing[0], 0);
  DYX_GlobalLocalization->UnloadTable(path.c_str());
  if (created) DYX_Localization::Destroy();
  std::remove(path.c_str());
}

TEST_F(DialogTest, DeletingTheDialogDeletesChildrenWindowsAndLeavesTheLiveList) {
  GOW_Container* group = GOW_Container::Create(myDialog, 0, 100, 100, 0);
  ASSERT_NE(group, nullptr);
  MakeLeaf(group, 0, 0, 10, 10);
  MakeLeaf(myDialog, 0, 0, 10, 10);
  myDialog->Show();
  SetFocus(group->myChildren[0]->myWindow);
  ASSERT_EQ(gGuiSystem->myActiveDialog, myDialog);
  int before = PLT_LiveWindowCount();
  delete myDialog;
  // Dialog, tooltip, container and two leaves.
  EXPECT_EQ(PLT_LiveWindowCount(), before - 5);
  EXPECT_EQ(gGuiSystem->myDialogs.Count(), 0);
  EXPECT_EQ(gGuiSystem->myActiveDialog, nullptr);
  EXPECT_EQ(GetFocus(), myFrame);
  myDialog = nullptr;
}

TEST_F(DialogTest, RestoreFocusForgetsTheFocusedComponentOfAnInactiveDialog) {
  Leaf* leaf = MakeLeaf(myDialog, 0, 0, 10, 10);
  myDialog->Show();
  ASSERT_EQ(myDialog->myFocusedComponent, leaf);
  GOW_System::SetActiveDialog(nullptr);
  myDialog->RestoreFocus();
  EXPECT_EQ(myDialog->myFocusedComponent, nullptr);
}

}  // namespace
