// Buttons and check boxes: sizing from the measured text, clicks only where the press
// went down, Enter and Space, the state cycles, the bound bool and the veto.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "gui/GOW_Button.h"
#include "gui/GOW_CheckBox.h"
#include "gui/GOW_System.h"
#include "gui/GOW_TextMeasure.h"
#include "core/DYX_Error.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Resources.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

namespace {

struct VetoLog {
  int calls = 0;
  bool allow = true;
  int stateSeen = -1;
};

bool Veto(GOW_CheckBox* box, void* data) {
  auto* log = static_cast<VetoLog*>(data);
  ++log->calls;
  log->stateSeen = box->myState;
  return log->allow;
}

}  // namespace

class ButtonTest : public GuiFixture {
 protected:
  void Click(HWND window, int x, int y) {
    PLT_TestMouse(window, PLT_TEST_MOVE, x, y);
    PLT_TestMouse(window, PLT_TEST_LEFT_DOWN, x, y);
    PLT_TestMouse(window, PLT_TEST_LEFT_UP, x, y);
  }
  void Key(int vk) {
    PLT_TestKey(vk, true);
    PLT_TestKey(vk, false);
  }
};

TEST_F(ButtonTest, AButtonGrowsToItsMeasuredTextUnlessItKeepsItsSize) {
  int textWidth = 0;
  int textHeight = 0;
  GOW_TextMeasure measure(gGuiSystem->myDefaultFont);
  measure.Measure(u"Download configuration", -1, &textWidth, &textHeight);
  struct Case {
    int width, height;
    uint32_t style;
    int expectedWidth, expectedHeight;
  };
  const Case cases[] = {
      {20, 10, 0, textWidth + 8, textHeight + 8},
      {20, 10, GOW_BUTTON_KEEP_SIZE, 20, 10},
      {textWidth + 40, textHeight + 20, 0, textWidth + 40, textHeight + 20},  // already larger
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    GOW_Button* button = GOW_Button::Create(myDialog, u"Download configuration", 10, c.width, c.height, c.style);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->myWidth, c.expectedWidth);
    EXPECT_EQ(button->myHeight, c.expectedHeight);
    EXPECT_EQ(button->myTop, 0);
    delete button;
  }
}

TEST_F(ButtonTest, OnlyAReleaseOnThePressedButtonClicksForOneTick) {
  GOW_Button* ok = GOW_Button::Create(myDialog, u"OK", 10, 80, 25, 0);
  GOW_Button* cancel = GOW_Button::Create(myDialog, u"Cancel", 100, 80, 25, 0);
  ASSERT_NE(ok, nullptr);
  ASSERT_NE(cancel, nullptr);
  Start();
  // Pressed on OK, released on Cancel: neither clicks.
  PLT_TestMouse(ok->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
  PLT_TestMouse(cancel->myWindow, PLT_TEST_LEFT_UP, 5, 5);
  Tick();
  EXPECT_EQ(ok->myClicked, 0);
  EXPECT_EQ(cancel->myClicked, 0);
  Click(ok->myWindow, 5, 5);
  Tick();
  EXPECT_EQ(ok->myClicked, 1);
  Tick();
  EXPECT_EQ(ok->myClicked, 0);
  // A disabled button hears nothing.
  ok->Enable(false);
  Click(ok->myWindow, 5, 5);
  Tick();
  EXPECT_EQ(ok->myClicked, 0);
}

TEST_F(ButtonTest, EnterAndSpaceClickTheFocusedButtonOncePerPress) {
  GOW_Button* button = GOW_Button::Create(myDialog, u"Apply", 10, 80, 25, 0);
  ASSERT_NE(button, nullptr);
  Start();
  button->TakeFocus();
  for (int vk : {VK_SPACE, VK_RETURN}) {
    SCOPED_TRACE(vk);
    Key(vk);
    Tick();
    EXPECT_EQ(button->myClicked, 1);
    EXPECT_EQ(gGuiSystem->myFrameKeys.Count(), 0);
    Tick();
    EXPECT_EQ(button->myClicked, 0);
  }
  Key('A');
  Tick();
  EXPECT_EQ(button->myClicked, 0);
  EXPECT_EQ(gGuiSystem->myFrameKeys.Count(), 2);  // other keys are the application's
}

TEST_F(ButtonTest, ATextButtonIsPaintedWithItsFace) {
  GOW_Button* button = GOW_Button::Create(myDialog, u"Save", 10, 90, 28, 0);
  ASSERT_NE(button, nullptr);
  Start();
  PumpMessages();
  HBITMAP shot = PLT_TestCaptureWindow(button->myWindow);
  ASSERT_NE(shot, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, shot);
  // Some pixel of the face differs from the window background, and the text is dark.
  bool face = false;
  bool text = false;
  for (int x = 0; x < button->myWidth; ++x) {
    COLORREF c = GetPixel(dc, x, button->myHeight / 2);
    face |= c != GetSysColor(COLOR_WINDOW);
    text |= GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100;
  }
  EXPECT_TRUE(face);
  EXPECT_TRUE(text);
  DeleteDC(dc);
  DeleteObject(shot);
}

using CheckBoxTest = ButtonTest;

TEST_F(CheckBoxTest, ClicksCycleTheStatesAndTheBoundBoolFollowsTheCheckedState) {
  struct Case {
    uint32_t style;
    int start;
    int states[4];  // after each of four clicks
  };
  const Case cases[] = {
      {GOW_CHECK_THREE_STATE, GOW_UNCHECKED, {GOW_CHECKED, GOW_MIXED, GOW_UNCHECKED, GOW_CHECKED}},
      {0, GOW_UNCHECKED, {GOW_CHECKED, GOW_UNCHECKED, GOW_CHECKED, GOW_UNCHECKED}},
      {0, GOW_MIXED, {GOW_UNCHECKED, GOW_CHECKED, GOW_UNCHECKED, GOW_CHECKED}},  // mixed becomes unchecked
      {GOW_CHECK_DISPLAY_ONLY, GOW_CHECKED, {GOW_CHECKED, GOW_CHECKED, GOW_CHECKED, GOW_CHECKED}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " from " << c.start);
    GOW_CheckBox* box = GOW_CheckBox::Create(myDialog, false, 30, c.style);
    ASSERT_NE(box, nullptr);
    uint8_t bound = 7;
    VetoLog log;
    box->myBoundBool = &bound;
    box->myVeto = Veto;
    box->myVetoData = &log;
    box->SetState(c.start);
    EXPECT_EQ(bound, c.start == GOW_CHECKED);
    for (int i = 0; i < 4; ++i) {
      Click(box->myWindow, 3, 3);
      Tick();
      EXPECT_EQ(box->myState, c.states[i]) << i;
      EXPECT_EQ(box->myChecked, c.states[i] == GOW_CHECKED);
      EXPECT_EQ(bound, c.states[i] == GOW_CHECKED);
    }
    EXPECT_EQ(log.calls, 4);  // also for a box that only shows its state
    delete box;
  }
}

TEST_F(CheckBoxTest, AVetoKeepsTheBoxAndTheBoundBool) {
  GOW_CheckBox* box = GOW_CheckBox::Create(myDialog, true, 30, 0);
  ASSERT_NE(box, nullptr);
  uint8_t bound = 1;
  VetoLog log;
  log.allow = false;
  box->myBoundBool = &bound;
  box->myVeto = Veto;
  box->myVetoData = &log;
  Start();
  box->TakeFocus();
  Key(VK_SPACE);
  Tick();
  EXPECT_EQ(log.calls, 1);
  EXPECT_EQ(log.stateSeen, GOW_UNCHECKED);  // the callback sees the change it may refuse
  EXPECT_EQ(box->myState, GOW_CHECKED);
  EXPECT_EQ(bound, 1);
  log.allow = true;
  Key(VK_RETURN);
  Tick();
  EXPECT_EQ(box->myState, GOW_UNCHECKED);
  EXPECT_EQ(bound, 0);
}

// The darkest and the mean brightness (r + g + b) of a component's pixels as painted.
struct Brightness {
  int darkest = 3 * 255;
  int mean = 0;
};

Brightness PaintedBrightness(HWND window, int width, int height) {
  Brightness b;
  HBITMAP shot = PLT_TestCaptureWindow(window);
  EXPECT_NE(shot, nullptr);
  if (!shot) return b;
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, shot);
  long long sum = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      COLORREF c = GetPixel(dc, x, y);
      int v = GetRValue(c) + GetGValue(c) + GetBValue(c);
      b.darkest = std::min(b.darkest, v);
      sum += v;
    }
  }
  b.mean = int(sum / (long long)(width * height));
  DeleteDC(dc);
  DeleteObject(shot);
  return b;
}

TEST_F(CheckBoxTest, ADisabledBoxIsPaintedGreyedInEveryState) {
  // Side by side: the same box enabled and disabled, unchecked, checked and mixed.
  struct Case {
    const char* name;
    int clicks;  // on a three-state box: 0 unchecked, 1 checked, 2 mixed
    bool marked;
  };
  const Case kCases[] = {{"unchecked", 0, false}, {"checked", 1, true}, {"mixed", 2, true}};
  std::vector<std::pair<GOW_CheckBox*, GOW_CheckBox*>> boxes;
  int y = 10;
  for (size_t i = 0; i < std::size(kCases); ++i) {
    GOW_CheckBox* live = GOW_CheckBox::Create(myDialog, false, y, GOW_CHECK_THREE_STATE);
    GOW_CheckBox* dead = GOW_CheckBox::Create(myDialog, false, y + 30, GOW_CHECK_THREE_STATE);
    ASSERT_NE(live, nullptr);
    ASSERT_NE(dead, nullptr);
    boxes.emplace_back(live, dead);
    y += 60;
  }
  Start();
  for (size_t i = 0; i < boxes.size(); ++i) {
    for (int k = 0; k < kCases[i].clicks; ++k) {
      for (GOW_CheckBox* box : {boxes[i].first, boxes[i].second}) {
        PLT_TestMouse(box->myWindow, PLT_TEST_MOVE, 3, 3);
        PLT_TestMouse(box->myWindow, PLT_TEST_LEFT_DOWN, 3, 3);
        PLT_TestMouse(box->myWindow, PLT_TEST_LEFT_UP, 3, 3);
        Tick();
      }
    }
    boxes[i].second->Enable(false);
  }
  PLT_TestMouse(myFrame, PLT_TEST_MOVE, 390, 290);  // nothing hovered
  Tick();
  PumpMessages();
  for (size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(kCases[i].name);
    GOW_CheckBox* live = boxes[i].first;
    GOW_CheckBox* dead = boxes[i].second;
    ASSERT_EQ(live->myState, dead->myState);
    ASSERT_EQ(dead->myEnabled, 0);
    Brightness a = PaintedBrightness(live->myWindow, live->myWidth, live->myHeight);
    Brightness b = PaintedBrightness(dead->myWindow, dead->myWidth, dead->myHeight);
    // Greyed: a mark is lighter, and the box is not painted as the live one.
    if (kCases[i].marked) {
      EXPECT_GT(b.darkest, a.darkest);
    }
    EXPECT_NE(b.mean, a.mean);
  }
}

TEST_F(CheckBoxTest, APressReleasedOutsideTheBoxDoesNotToggle) {
  GOW_CheckBox* box = GOW_CheckBox::Create(myDialog, false, 30, 0);
  ASSERT_NE(box, nullptr);
  Start();
  PLT_TestMouse(box->myWindow, PLT_TEST_MOVE, 3, 3);
  PLT_TestMouse(box->myWindow, PLT_TEST_LEFT_DOWN, 3, 3);
  Tick();
  EXPECT_EQ(GetCapture(), box->myWindow);
  // The captured mouse is released far to the right of the box.
  PLT_TestMouse(box->myWindow, PLT_TEST_MOVE, 200, 3);
  PLT_TestMouse(box->myWindow, PLT_TEST_LEFT_UP, 200, 3);
  Tick();
  EXPECT_EQ(box->myState, GOW_UNCHECKED);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(box->myWidth, GetSystemMetrics(SM_CXMENUCHECK) + 4);
  EXPECT_EQ(box->myLeft, 5);
}

TEST_F(ButtonTest, AnImageButtonDrawsItsResourceImageInsteadOfItsText) {
  PLT_SetIconThemeUse(false);
  GOW_Button* remove = GOW_Button::Create(myDialog, u"", 10, 22, 20, GOW_BUTTON_KEEP_SIZE);
  ASSERT_NE(remove, nullptr);
  ASSERT_TRUE(remove->SetImage(MAKEINTRESOURCE(111)));
  ASSERT_NE(remove->myImage, nullptr);
  ASSERT_NE(remove->myDisabledImage, nullptr);
  DYX_SetLastError(0);
  EXPECT_FALSE(remove->SetImage(MAKEINTRESOURCE(4711)));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(GOW_ERR_BITMAP));
  EXPECT_NE(remove->myImage, nullptr);  // the failed load keeps the images it had
  PLT_SetIconThemeUse(true);
}
