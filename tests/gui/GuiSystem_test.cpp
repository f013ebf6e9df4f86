// The GUI system: start-up, input queued by the window procedures and handed out once
// per tick, frame keys, Tab, purging destroyed components, and the hover tooltip.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Error.h"
#include "core/DYX_Text.h"
#include "gui/GOW_Menu.h"
#include "gui/GOW_System.h"
#include "platform/PLT_CommonControls.h"
#include "platform/PLT_Cursor.h"
#include "platform/PLT_Dialogs.h"
#include "platform/PLT_Gdi.h"
#include "GuiTestProbe.h"

namespace {

std::u16string Name(const DYX_StaticString<256>& s) { return s.myText; }

bool EndsWith(const std::u16string& text, const std::u16string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const GOW_KeyEvent* FindFrameKey(int vk, bool down) {
  for (const GOW_KeyEvent& e : gGuiSystem->myFrameKeys) {
    if (e.myVk == vk && e.myDown == (down ? 1 : 0)) return &e;
  }
  return nullptr;
}

}  // namespace

// ---- Start-up ----------------------------------------------------------------------------------

using GOW_SystemStart = GuiFixture;

TEST_F(GOW_SystemStart, SecondInitializeIsRefusedWithInternalError) {
  GOW_System* first = gGuiSystem;
  EXPECT_FALSE(GOW_System::Initialize());
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
  EXPECT_EQ(gGuiSystem, first);
}

TEST_F(GOW_SystemStart, ClassNamesAreNumberedPerToolkitInstance) {
  // The two plain component classes of one instance take two numbers: 1 and 2 for the
  // first instance, 3 and 4 for the second; every other class ends in the instance's number.
  struct Case {
    int slot;
    const char16_t* first;
    const char16_t* second;
  };
  const Case kCases[] = {
      {GOW_CLASS_VIEW, u"TARVOGUI_VIEW_1", u"TARVOGUI_VIEW_2"},
      {GOW_CLASS_DIALOG, u"TARVOGUI_DIALOG_1", u"TARVOGUI_DIALOG_2"},
      {GOW_CLASS_PANEL, u"TARVOGUI_PANEL_1", u"TARVOGUI_PANEL_2"},
      {GOW_CLASS_COMPONENT, u"TARVOGUI_COMPONENT_1", u"TARVOGUI_COMPONENT_3"},
      {GOW_CLASS_COMPONENT_FACE, u"TARVOGUI_COMPONENT_2", u"TARVOGUI_COMPONENT_4"},
      {GOW_CLASS_HOLLOW, u"TARVOGUI_COMPONENT_HOLLOW_1", u"TARVOGUI_COMPONENT_HOLLOW_2"},
      {GOW_CLASS_HAND, u"TARVOGUI_COMPONENT_HAND_1", u"TARVOGUI_COMPONENT_HAND_2"},
      {GOW_CLASS_HSPLITTER, u"TARVOGUI_COMPONENT_HSIZE_1", u"TARVOGUI_COMPONENT_HSIZE_2"},
      {GOW_CLASS_VSPLITTER, u"TARVOGUI_COMPONENT_VSIZE_1", u"TARVOGUI_COMPONENT_VSIZE_2"},
  };
  GOW_System* first = gGuiSystem;
  gGuiSystem = nullptr;
  bool started = GOW_System::Initialize();
  GOW_System* second = gGuiSystem;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(Name(first->myClassNames[c.slot]), std::u16string(c.first));
    if (started) {
      EXPECT_EQ(Name(second->myClassNames[c.slot]), std::u16string(c.second));
    }
  }
  if (started) GOW_System::Shutdown();
  gGuiSystem = first;
  // The theme library is shared by the process: the second instance's shut-down gives back
  // only its own reference.
  EXPECT_TRUE(GOW_IsThemeLoaded());
  ASSERT_TRUE(started);
  // The first instance's classes are untouched by the second's shut-down.
  EXPECT_TRUE(EndsWith(Name(first->myClassNames[GOW_CLASS_DIALOG]), u"_1"));
}

TEST_F(GOW_SystemStart, DefaultFontIsSharedByStyleAndCounted) {
  GOW_Font* font = GOW_System::GetFont(0);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font, gGuiSystem->myDefaultFont);
  EXPECT_EQ(font->myRefCount, 2);
  GOW_Font* bold = GOW_System::GetFont(GOW_FONT_BOLD);
  ASSERT_NE(bold, nullptr);
  EXPECT_NE(bold, font);
  EXPECT_EQ(gGuiSystem->myFonts.Count(), 2);
  bold->Release();
  EXPECT_EQ(gGuiSystem->myFonts.Count(), 1);
  font->Release();
  EXPECT_EQ(font->myRefCount, 1);
}

TEST_F(GOW_SystemStart, MeasureWithoutWindowUsesCharacterWidthAndHeight) {
  GOW_Font* font = gGuiSystem->myDefaultFont;
  int width = -1, height = -1;
  font->Measure(u"abcd", &width, &height, nullptr);
  EXPECT_EQ(width, 4 * font->myCharWidth);
  EXPECT_EQ(height, font->myHeight);
  font->Measure(u"abcd", nullptr, nullptr, nullptr);  // either output may be omitted
}

// ---- Mouse queueing --------------------------------------------------------------------------

using GOW_SystemMouse = GuiFixture;

TEST_F(GOW_SystemMouse, MovesBetweenTwoTicksCoalesceIntoOneAtTheLastPoint) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Start();
  for (int i = 0; i < 10; ++i) PLT_TestMouse(a->myWindow, PLT_TEST_MOVE, 5 + i, 7 + i);
  PumpMessages();
  ASSERT_EQ(gGuiSystem->myMouseQueue.Count(), 1);
  GOW_System::ProcessInput();
  ASSERT_EQ(myLog.size(), 1u);
  EXPECT_EQ(myLog[0].type, GOW_MOUSE_MOVE);
  EXPECT_EQ(myLog[0].x, 14);
  EXPECT_EQ(myLog[0].y, 16);
  EXPECT_EQ(gGuiSystem->myMouseQueue.Count(), 0);
}

TEST_F(GOW_SystemMouse, MovingFromAToBGivesALeaveInItsCoordinatesBeforeBsMove) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Probe* b = Make(10, 100, 100, 50, "B");
  a->myHot = b->myHot = true;
  Start();
  PLT_TestMouse(a->myWindow, PLT_TEST_MOVE, 20, 20);
  Tick();
  myLog.clear();
  int aBefore = a->myInvalidations, bBefore = b->myInvalidations;
  PLT_TestMouse(b->myWindow, PLT_TEST_MOVE, 30, 5);
  Tick();
  ASSERT_EQ(myLog.size(), 2u);
  EXPECT_EQ(myLog[0].who, "A");
  EXPECT_EQ(myLog[0].type, GOW_MOUSE_LEAVE);
  // B's (30, 5) is (30, 95) for A, which lies 90 pixels higher.
  EXPECT_EQ(myLog[0].x, 30);
  EXPECT_EQ(myLog[0].y, 95);
  EXPECT_EQ(myLog[1].who, "B");
  EXPECT_EQ(myLog[1].type, GOW_MOUSE_MOVE);
  EXPECT_EQ(gGuiSystem->myHoveredComponent, b);
  EXPECT_GT(a->myInvalidations, aBefore);
  EXPECT_GT(b->myInvalidations, bBefore);
}

TEST_F(GOW_SystemMouse, LeftUpCarriesPressedBitOnlyOverThePressedComponent) {
  struct Case {
    const char* name;
    bool releaseOverOther;
    bool expectPressedBit;
  };
  const Case kCases[] = {{"same", false, true}, {"other", true, false}};
  Probe* a = Make(10, 10, 100, 50, "A");
  Probe* b = Make(10, 100, 100, 50, "B");
  Start();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    myLog.clear();
    PLT_TestMouse(a->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
    PLT_TestMouse(c.releaseOverOther ? b->myWindow : a->myWindow, PLT_TEST_LEFT_UP, 6, 6);
    Tick();
    const ProbeCall* down = nullptr;
    const ProbeCall* up = nullptr;
    for (const ProbeCall& call : myLog) {
      if (call.type == GOW_MOUSE_LEFT_DOWN) down = &call;
      if (call.type == GOW_MOUSE_LEFT_UP) up = &call;
    }
    ASSERT_NE(down, nullptr);
    ASSERT_NE(up, nullptr);
    EXPECT_EQ(down->who, "A");
    EXPECT_NE(down->state & GOW_MOUSE_STATE_PRESSED_HERE, 0u);
    EXPECT_EQ(up->who, c.releaseOverOther ? "B" : "A");
    EXPECT_EQ((up->state & GOW_MOUSE_STATE_PRESSED_HERE) != 0, c.expectPressedBit);
    EXPECT_EQ(gGuiSystem->myPressedComponent, nullptr);
  }
}

TEST_F(GOW_SystemMouse, FastSecondClickArrivesAsPlainPress) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Start();
  PLT_TestMouse(a->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
  PLT_TestMouse(a->myWindow, PLT_TEST_LEFT_UP, 5, 5);
  PLT_TestMouse(a->myWindow, PLT_TEST_LEFT_DOUBLE, 5, 5);
  PLT_TestMouse(a->myWindow, PLT_TEST_LEFT_UP, 5, 5);
  Tick();
  int presses = 0;
  for (const ProbeCall& call : myLog) {
    EXPECT_NE(call.type, GOW_MOUSE_LEFT_DOUBLE);
    if (call.type == GOW_MOUSE_LEFT_DOWN) ++presses;
  }
  EXPECT_EQ(presses, 2);
}

TEST_F(GOW_SystemMouse, EventsPassToWillingAncestorsAsPassedOnInTheirCoordinates) {
  Probe* parent = Make(10, 10, 200, 150, "parent");
  Probe* child = Make(20, 30, 50, 40, "child", 0, parent);
  Start();
  PLT_TestMouse(child->myWindow, PLT_TEST_RIGHT_DOWN, 4, 6);
  Tick();
  ASSERT_EQ(myLog.size(), 2u);
  EXPECT_EQ(myLog[0].who, "child");
  EXPECT_EQ(myLog[0].type, GOW_MOUSE_RIGHT_DOWN);
  EXPECT_EQ(myLog[0].x, 4);
  EXPECT_EQ(myLog[1].who, "parent");
  EXPECT_EQ(myLog[1].type, GOW_MOUSE_PASSED_ON);
  EXPECT_EQ(myLog[1].x, 24);
  EXPECT_EQ(myLog[1].y, 36);
  EXPECT_NE(myLog[1].state & GOW_MOUSE_STATE_RIGHT, 0u);
}

TEST_F(GOW_SystemMouse, WheelGoesToTheFirstScrollableOfTheHoveredChainInTicks) {
  struct Case {
    int delta;
    int ticks;
  };
  // Rolling towards the user (negative delta) gives positive ticks; 130 truncates to 1.
  const Case kCases[] = {{-240, 2}, {120, -1}, {130, -1}};
  Probe* parent = Make(10, 10, 200, 150, "parent");
  Probe* child = Make(20, 30, 50, 40, "child", 0, parent);
  parent->myScrollable = true;
  Start();
  PLT_TestMouse(child->myWindow, PLT_TEST_MOVE, 4, 6);
  Tick();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.delta);
    myLog.clear();
    PLT_TestMouse(child->myWindow, PLT_TEST_WHEEL, 4, 6, c.delta);
    Tick();
    ASSERT_EQ(myLog.size(), 1u);
    EXPECT_EQ(myLog[0].who, "parent");
    EXPECT_EQ(myLog[0].type, GOW_MOUSE_WHEEL);
    EXPECT_EQ(myLog[0].x, 0);
    EXPECT_EQ(myLog[0].y, c.ticks);
  }
}

TEST_F(GOW_SystemMouse, EventsOfHiddenOrDisabledComponentsAreDropped) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Start();
  PLT_TestMouse(a->myWindow, PLT_TEST_MOVE, 5, 5);
  PumpMessages();
  a->Enable(false);
  GOW_System::ProcessInput();
  EXPECT_TRUE(myLog.empty());
}

TEST_F(GOW_SystemMouse, ButtonPressHidesTheKeyboardCues) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Start();
  GOW_System::SetKeyboardCues(true);
  PLT_TestMouse(a->myWindow, PLT_TEST_MOVE, 5, 5);
  PumpMessages();
  EXPECT_EQ(gGuiSystem->myKeyboardCues, 1);
  PLT_TestMouse(a->myWindow, PLT_TEST_RIGHT_DOWN, 5, 5);
  PumpMessages();
  EXPECT_EQ(gGuiSystem->myKeyboardCues, 0);
}

// ---- Keys ------------------------------------------------------------------------------------------

using GOW_SystemKeys = GuiFixture;

TEST_F(GOW_SystemKeys, UnhandledCtrlSStaysInFrameKeysWithControlModifier) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Start();
  SetFocus(a->myWindow);
  PLT_TestKey(VK_CONTROL, true);
  PLT_TestKey('S', true);
  PLT_TestKey('S', false);
  PLT_TestKey(VK_CONTROL, false);
  Tick();
  const GOW_KeyEvent* s = FindFrameKey('S', true);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->myModifiers, uint32_t(GOW_MODIFIER_CONTROL));
  EXPECT_EQ(s->myComponent, a);
  const GOW_KeyEvent* control = FindFrameKey(VK_CONTROL, true);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->myModifiers, 0u);  // the modifiers as they were before the event
  EXPECT_EQ(gGuiSystem->myModifiers, 0u);
  // The frame keys last one tick.
  GOW_System::ProcessInput();
  EXPECT_EQ(gGuiSystem->myFrameKeys.Count(), 0);
}

TEST_F(GOW_SystemKeys, KeyHandledByChildNeverReachesParentNorFrameKeys) {
  Probe* parent = Make(10, 10, 200, 150, "parent");
  Probe* child = Make(20, 30, 50, 40, "child", 0, parent);
  child->myConsumed = {'H'};
  Start();
  SetFocus(child->myWindow);
  PLT_TestKey('H', true);
  PLT_TestKey('J', true);
  Tick();
  EXPECT_EQ(FindFrameKey('H', true), nullptr);
  EXPECT_NE(FindFrameKey('J', true), nullptr);
  EXPECT_EQ(parent->myKeys, std::vector<int>{'J'});
  EXPECT_EQ(child->myKeys, (std::vector<int>{'H', 'J'}));
}

TEST_F(GOW_SystemKeys, TabNeverAppearsInFrameKeysAndShowsTheCues) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Probe* b = Make(10, 100, 100, 50, "B");
  Start();
  SetFocus(a->myWindow);
  PLT_TestKey(VK_TAB, true);
  PLT_TestKey(VK_TAB, false);
  Tick();
  EXPECT_EQ(FindFrameKey(VK_TAB, true), nullptr);
  EXPECT_EQ(FindFrameKey(VK_TAB, false), nullptr);
  EXPECT_EQ(gGuiSystem->myKeyboardCues, 1);
  EXPECT_EQ(GetFocus(), b->myWindow);
  EXPECT_EQ(myDialog->myFocusedComponent, b);
}

TEST_F(GOW_SystemKeys, TabConsumedByTheFocusedComponentKeepsTheFocus) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Make(10, 100, 100, 50, "B");
  a->myConsumed = {VK_TAB};
  Start();
  SetFocus(a->myWindow);
  PLT_TestKey(VK_TAB, true);
  Tick();
  EXPECT_EQ(FindFrameKey(VK_TAB, true), nullptr);
  EXPECT_EQ(GetFocus(), a->myWindow);
}

TEST_F(GOW_SystemKeys, DialogKeysHaveNoComponentAndStayForTheApplication) {
  Start();
  SetFocus(myDialog->myWindow);
  PLT_TestKey(VK_F12, true);
  Tick();
  const GOW_KeyEvent* key = FindFrameKey(VK_F12, true);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->myComponent, nullptr);
}

TEST_F(GOW_SystemKeys, SuspendedInputIsThrownAway) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Start();
  SetFocus(a->myWindow);
  PLT_TestMouse(a->myWindow, PLT_TEST_MOVE, 5, 5);
  PLT_TestKey('K', true);
  PumpMessages();
  gGuiSystem->myInputSuspended = 1;
  GOW_System::ProcessInput();
  gGuiSystem->myInputSuspended = 0;
  EXPECT_TRUE(myLog.empty());
  EXPECT_TRUE(a->myKeys.empty());
  EXPECT_EQ(gGuiSystem->myFrameKeys.Count(), 0);
  EXPECT_EQ(gGuiSystem->myKeyQueue.Count(), 0);
}

// ---- Destroyed components --------------------------------------------------------------------------

using GOW_SystemPurge = GuiFixture;

TEST_F(GOW_SystemPurge, DestroyingAComponentRemovesItsQueuedEvents) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Probe* b = Make(10, 100, 100, 50, "B");
  Start();
  SetFocus(a->myWindow);
  PLT_TestMouse(a->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
  PLT_TestKey('Q', true);
  PLT_TestMouse(b->myWindow, PLT_TEST_MOVE, 5, 5);
  PumpMessages();
  delete a;
  for (const GOW_MouseEvent& e : gGuiSystem->myMouseQueue) EXPECT_NE(e.myComponent, static_cast<GOW_Component*>(a));
  for (const GOW_KeyEvent& e : gGuiSystem->myKeyQueue) EXPECT_NE(e.myComponent, static_cast<GOW_Component*>(a));
  EXPECT_NE(gGuiSystem->myPressedComponent, static_cast<GOW_Component*>(a));
  EXPECT_NE(gGuiSystem->myHoveredComponent, static_cast<GOW_Component*>(a));
  GOW_System::ProcessInput();
  for (const ProbeCall& call : myLog) EXPECT_EQ(call.who, "B");
  EXPECT_EQ(myDialog->myFocusedComponent, nullptr);
}

TEST_F(GOW_SystemPurge, ComponentDestroyedByAHandlerGetsNoLaterEvent) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Probe* b = Make(10, 100, 100, 50, "B");
  Start();
  bool deleted = false;
  a->myOnMouse = [&] {
    if (deleted) return;
    deleted = true;
    delete b;
  };
  PLT_TestMouse(a->myWindow, PLT_TEST_RIGHT_DOWN, 5, 5);
  PLT_TestMouse(b->myWindow, PLT_TEST_MOVE, 5, 5);
  PLT_TestMouse(b->myWindow, PLT_TEST_RIGHT_DOWN, 5, 5);
  Tick();
  EXPECT_TRUE(deleted);
  for (const ProbeCall& call : myLog) EXPECT_EQ(call.who, "A");
}

TEST_F(GOW_SystemPurge, FrameKeyOfADestroyedComponentLeavesTheFrameKeys) {
  Probe* a = Make(10, 10, 100, 50, "A");
  Start();
  SetFocus(a->myWindow);
  PLT_TestKey('W', true);
  Tick();
  ASSERT_NE(FindFrameKey('W', true), nullptr);
  delete a;
  EXPECT_EQ(FindFrameKey('W', true), nullptr);
}

// ---- Hover tooltip --------------------------------------------------------------------------------

class GOW_SystemTooltip : public GuiFixture {
 protected:
  // Starts the dialog with the focus and the cursor resting on probe at (20, 20): the move
  // restarts the tooltip timer, the next tick notes the tip id under the cursor and
  // restarts the timer again.
  void RestCursorOn(Probe* probe) {
    Start();
    SetFocus(probe->myWindow);
    POINT p{20, 20};
    ClientToScreen(probe->myWindow, &p);
    SetCursorPos(p.x, p.y);
    PLT_TestMouse(probe->myWindow, PLT_TEST_MOVE, 20, 20);
    Tick();
    Tick();
  }
};

namespace {

std::u16string ShownTip(HWND tooltip) {
  char16_t text[1024];
  PLT_TooltipShownText(tooltip, text, 1024);
  return text;
}

}  // namespace

TEST_F(GOW_SystemTooltip, TipAppearsOnlyAfterTheInitialDelayOnTheTestClock) {
  PLT_SetTestClock(true, 5000);
  Probe* a = Make(10, 10, 100, 50, "A");
  Probe* b = Make(10, 100, 100, 50, "B");
  ASSERT_TRUE(a->SetTipId(GOW_TIP_TOOLTIP, 7));
  RestCursorOn(a);
  uint32_t delay = uint32_t(SendMessage(myDialog->myTooltipWindow, TTM_GETDELAYTIME, TTDT_INITIAL, 0));
  ASSERT_GT(delay, 0u);
  PLT_AdvanceTestClock(delay);
  Tick();
  EXPECT_EQ(gGuiSystem->myTipComponent, nullptr);  // not longer than the delay yet
  EXPECT_EQ(ShownTip(myDialog->myTooltipWindow), u"");
  PLT_AdvanceTestClock(1);
  Tick();
  EXPECT_EQ(gGuiSystem->myTipComponent, a);
  EXPECT_EQ(ShownTip(myDialog->myTooltipWindow), u"Tip 7");
  // Moving to another component hides it.
  PLT_TestMouse(b->myWindow, PLT_TEST_MOVE, 5, 5);
  Tick();
  EXPECT_EQ(gGuiSystem->myTipComponent, nullptr);
  EXPECT_EQ(ShownTip(myDialog->myTooltipWindow), u"");
}

TEST_F(GOW_SystemTooltip, ComponentWithoutTooltipStyleNeverStartsTheTimer) {
  PLT_SetTestClock(true, 5000);
  Probe* a = Make(10, 10, 100, 50, "A");
  Start();
  SetFocus(a->myWindow);
  PLT_TestMouse(a->myWindow, PLT_TEST_MOVE, 20, 20);
  PumpMessages();
  EXPECT_EQ(gGuiSystem->myHoverStart, 0u);
}

TEST_F(GOW_SystemTooltip, AContextMenuOpenedOverTheTipHidesIt) {
  PLT_SetTestClock(true, 5000);
  Probe* a = Make(10, 10, 100, 50, "A");
  ASSERT_TRUE(a->SetTipId(GOW_TIP_TOOLTIP, 7));
  RestCursorOn(a);
  PLT_AdvanceTestClock(100000);
  Tick();
  ASSERT_EQ(gGuiSystem->myTipComponent, a);
  ASSERT_EQ(ShownTip(myDialog->myTooltipWindow), u"Tip 7");
  // The right-button release opens a context menu from inside the tick, as the lists and
  // the network diagram do; what is shown is noted right after the menu closed.
  GOW_Menu* menu = GOW_Menu::Create(GOW_MENU_POPUP);
  ASSERT_TRUE(myDialog->AttachMenu(menu));
  ASSERT_TRUE(menu->AddItem(u"Item", 1, 0, -1, 0));
  GOW_Component* tipDuringMenu = a;
  std::u16string shownDuringMenu = u"?";
  a->myOnMouse = [&] {
    if (myLog.back().type != GOW_MOUSE_RIGHT_UP) return;
    EXPECT_TRUE(menu->TrackPopup(40, 40));
    tipDuringMenu = gGuiSystem->myTipComponent;
    shownDuringMenu = ShownTip(myDialog->myTooltipWindow);
  };
  PLT_SetDialogScripting(true);  // the menu closes without a choice
  PLT_TestMouse(a->myWindow, PLT_TEST_RIGHT_DOWN, 20, 20);
  PLT_TestMouse(a->myWindow, PLT_TEST_RIGHT_UP, 20, 20);
  Tick();
  PLT_SetDialogScripting(false);
  EXPECT_EQ(tipDuringMenu, nullptr);
  EXPECT_EQ(shownDuringMenu, u"");
  a->myOnMouse = nullptr;
}

TEST_F(GOW_SystemTooltip, DestroyingTheTipComponentHidesTheTip) {
  PLT_SetTestClock(true, 5000);
  Probe* a = Make(10, 10, 100, 50, "A");
  ASSERT_TRUE(a->SetTipId(GOW_TIP_TOOLTIP, 3));
  RestCursorOn(a);
  PLT_AdvanceTestClock(100000);
  Tick();
  ASSERT_EQ(gGuiSystem->myTipComponent, a);
  delete a;
  EXPECT_EQ(gGuiSystem->myTipComponent, nullptr);
  EXPECT_EQ(ShownTip(myDialog->myTooltipWindow), u"");
  Tick();
}

TEST_F(GOW_SystemTooltip, AShownTipGoesWithItsItemThePointerOrTheDisplayTime) {
  struct Case {
    const char* what;
    void (*act)(Probe* tipped, HWND tooltip);
  } cases[] = {
      // The tooltip control's display time passed while the pointer rests.
      {"display time",
       [](Probe*, HWND tooltip) {
         PLT_AdvanceTestClock(uint32_t(SendMessage(tooltip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0)) + 1);
       }},
      // The pointer left the window for the desktop: no event comes for that.
      {"pointer gone", [](Probe*, HWND) { SetCursorPos(5000, 5000); }},
      // The item under the pointer went (another id answers there now).
      {"item gone", [](Probe* tipped, HWND) { tipped->SetTipId(GOW_TIP_TOOLTIP, 8); }},
  };
  PLT_SetTestClock(true, 5000);
  Probe* a = Make(10, 10, 100, 50, "A");
  bool started = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(a->SetTipId(GOW_TIP_TOOLTIP, 7));
    if (!started) RestCursorOn(a);
    started = true;
    POINT p{20, 20};
    ClientToScreen(a->myWindow, &p);
    SetCursorPos(p.x, p.y);
    PLT_TestMouse(a->myWindow, PLT_TEST_MOVE, 21, 20);
    Tick();
    Tick();
    PLT_AdvanceTestClock(100000);
    Tick();
    ASSERT_EQ(gGuiSystem->myTipComponent, a);
    c.act(a, myDialog->myTooltipWindow);
    Tick();
    EXPECT_EQ(gGuiSystem->myTipComponent, nullptr);
    EXPECT_EQ(ShownTip(myDialog->myTooltipWindow), u"");
    // Resting on, without a move, brings no tip back.
    PLT_AdvanceTestClock(100000);
    Tick();
    if (std::string(c.what) == "display time") {
      EXPECT_EQ(gGuiSystem->myTipComponent, nullptr);
    }
    gGuiSystem->HideTooltip();
  }
}
