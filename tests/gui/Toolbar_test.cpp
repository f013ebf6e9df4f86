// The toolbar: button placement and growth, clicks, check buttons, disabled images,
// lookups and tooltips.
#include <gtest/gtest.h>

#include <string>

#include "core/DYX_Error.h"
#include "gui/GOW_System.h"
#include "gui/GOW_Toolbar.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Resources.h"
#include "platform/PLT_Window.h"
#include "BitmapFiles.h"
#include "GuiTestProbe.h"

namespace {

constexpr uint32_t kRed = 0xFFE02020;
constexpr uint32_t kDark = 0xFF202020;

bool IsGrey(COLORREF c) {
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  return std::abs(r - g) < 12 && std::abs(g - b) < 12;
}

}  // namespace

class ToolbarTest : public GuiFixture {
 protected:
  void SetUp() override {
    GuiFixture::SetUp();
    myToolbar = GOW_Toolbar::Create(myDialog);
    ASSERT_NE(myToolbar, nullptr);
  }
  std::u16string Image(int width, int height) {
    std::string name = "i" + std::to_string(width) + "x" + std::to_string(height) + ".bmp";
    return myFiles.Write32(name.c_str(), width, height, kRed, kDark);
  }
  void Add(int id, int width, int height, uint32_t flags = 0, const char16_t* tip = nullptr) {
    ASSERT_TRUE(myToolbar->AddButton(id, Image(width, height).c_str(), tip, flags));
  }
  void Click(int x) {
    PLT_TestMouse(myToolbar->myWindow, PLT_TEST_MOVE, x, 8);
    PLT_TestMouse(myToolbar->myWindow, PLT_TEST_LEFT_DOWN, x, 8);
    PLT_TestMouse(myToolbar->myWindow, PLT_TEST_LEFT_UP, x, 8);
    Tick();
  }
  COLORREF PixelAtButton(int index) {
    PumpMessages();
    HBITMAP shot = PLT_TestCaptureWindow(myToolbar->myWindow);
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, shot);
    const GOW_ToolbarButton* b = myToolbar->myButtons[index];
    COLORREF c = GetPixel(dc, b->myX + b->myWidth / 2, b->myY + b->myHeight / 2);
    DeleteDC(dc);
    DeleteObject(shot);
    return c;
  }

  BitmapFiles myFiles;
  GOW_Toolbar* myToolbar = nullptr;
};

TEST_F(ToolbarTest, ButtonsFollowEachOtherAndTheToolbarGrowsToTheTallestImage) {
  EXPECT_EQ(myToolbar->myHeight, 16 + 2);
  EXPECT_EQ(myToolbar->myWidth, myDialog->myWidth);
  EXPECT_TRUE(myToolbar->myStyle & GOW_STYLE_TOOLTIP);
  Add(1, 16, 16);
  Add(2, 24, 16);
  Add(3, 16, 16);
  // A 16-pixel image needs 24: the toolbar grows and centres it at (24 - 16 - 8) / 2 + 4.
  EXPECT_EQ(myToolbar->myHeight, 24);
  const int xs[] = {4, 25, 54};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(myToolbar->myButtons[i]->myX, xs[i]);
    EXPECT_EQ(myToolbar->myButtons[i]->myY, 4);
  }
  Add(4, 20, 32);
  EXPECT_EQ(myToolbar->myHeight, 40);
  EXPECT_EQ(myToolbar->myButtons[3]->myX, 54 + 16 + 5);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(myToolbar->myButtons[i]->myY, 12);  // (40 - 16 - 8) / 2 + 4
  EXPECT_EQ(myToolbar->myButtons[3]->myY, 4);
  // The toolbar keeps spanning its parent.
  MoveWindow(myFrame, 50, 50, 600, 300, TRUE);
  GOW_Dialog::FitToParent(myDialog);
  EXPECT_EQ(myToolbar->myWidth, myDialog->myWidth);
  EXPECT_EQ(myToolbar->myHeight, 40);
}

TEST_F(ToolbarTest, OnlyAReleaseOverThePressedEnabledButtonClicksForOneTick) {
  Add(10, 16, 16);
  Add(20, 16, 16);
  Add(30, 16, 16, GOW_TOOLBAR_DISABLED);
  Start();
  const int second = myToolbar->myButtons[1]->myX + 4;
  PLT_TestMouse(myToolbar->myWindow, PLT_TEST_LEFT_DOWN, 8, 8);
  PLT_TestMouse(myToolbar->myWindow, PLT_TEST_MOVE, second, 8);
  PLT_TestMouse(myToolbar->myWindow, PLT_TEST_LEFT_UP, second, 8);
  Tick();
  EXPECT_EQ(myToolbar->myClickedId, -1);
  Click(second);
  EXPECT_EQ(myToolbar->myClickedId, 20);
  Tick();
  EXPECT_EQ(myToolbar->myClickedId, -1);
  // A disabled button cannot be pressed and shows no hover frame.
  Click(myToolbar->myButtons[2]->myX + 4);
  EXPECT_EQ(myToolbar->myClickedId, -1);
  EXPECT_EQ(myToolbar->myHoveredButton, myToolbar->myButtons[2]);
  EXPECT_EQ(myToolbar->myPressedButton, nullptr);
}

TEST_F(ToolbarTest, ACheckButtonTogglesWithEachClick) {
  Add(5, 16, 16, GOW_TOOLBAR_CHECK);
  Start();
  Click(8);
  EXPECT_TRUE(myToolbar->IsButtonChecked(5));
  Click(8);
  EXPECT_FALSE(myToolbar->IsButtonChecked(5));
  DYX_SetLastError(0);
  EXPECT_FALSE(myToolbar->IsButtonChecked(99));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
  DYX_SetLastError(0);
  EXPECT_EQ(myToolbar->FindButton(99), nullptr);
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_NOT_FOUND));
  EXPECT_EQ(myToolbar->FindButton(5), myToolbar->myButtons[0]);
}

TEST_F(ToolbarTest, DisabledButtonsAndADisabledToolbarDrawTheDisabledImages) {
  Add(1, 16, 16);
  Add(2, 16, 16);
  Start();
  EXPECT_FALSE(IsGrey(PixelAtButton(0)));
  myToolbar->EnableButton(false, 1);
  EXPECT_FALSE(myToolbar->myButtons[0]->myEnabled);
  EXPECT_TRUE(IsGrey(PixelAtButton(0)));
  EXPECT_FALSE(IsGrey(PixelAtButton(1)));
  myToolbar->Enable(false);
  EXPECT_TRUE(IsGrey(PixelAtButton(1)));
  myToolbar->EnableButton(true, 77);  // no such button: nothing happens
}

TEST_F(ToolbarTest, TooltipsNeedTheToolbarStyleAndNameTheButtonUnderThePointer) {
  Add(1, 16, 16, 0, u"New project");
  Add(2, 16, 16);
  EXPECT_EQ(myToolbar->GetIdAt(8, 5, GOW_TIP_TOOLTIP), 1u);
  char16_t text[1024] = {};
  ASSERT_TRUE(myToolbar->GetTooltipText(1, text));
  EXPECT_EQ(std::u16string(text), u"New project");
  // The second button has no tip: the toolbar's own id answers (none set: 0).
  EXPECT_EQ(myToolbar->GetIdAt(myToolbar->myButtons[1]->myX + 2, 5, GOW_TIP_TOOLTIP), 0u);

  GOW_Toolbar* plain = new GOW_Toolbar();
  ASSERT_TRUE(plain->InitWindow(myDialog, 24, 0));
  DYX_SetLastError(0);
  EXPECT_FALSE(plain->AddButton(1, Image(16, 16).c_str(), u"tip", 0));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(RIV_LOC_ERR_INTERNAL));
  EXPECT_EQ(plain->myButtons.Count(), 0);
  // An image that cannot be loaded adds nothing either.
  EXPECT_FALSE(myToolbar->AddButton(3, u"/no/such/image.bmp", nullptr, 0));
  EXPECT_EQ(myToolbar->myButtons.Count(), 2);
  myToolbar->DeleteButtons();
  EXPECT_EQ(myToolbar->myButtons.Count(), 0);
  Add(4, 16, 16);
  EXPECT_EQ(myToolbar->myButtons[0]->myX, 4);
}

TEST_F(ToolbarTest, ResourceButtonsTakeTheProgramsImages) {
  PLT_SetIconThemeUse(false);
  ASSERT_TRUE(myToolbar->AddResourceButton(0, 4096, 903, u"New"));
  ASSERT_TRUE(myToolbar->AddResourceButton(GOW_TOOLBAR_DISABLED, 4116, 905, u"Save"));
  EXPECT_EQ(myToolbar->myButtons[0]->myWidth, 16);
  EXPECT_EQ(myToolbar->myButtons[1]->myX, 4 + 16 + 5);
  EXPECT_FALSE(myToolbar->AddResourceButton(0, 1, 4711, nullptr));  // no such resource
  EXPECT_EQ(myToolbar->myButtons.Count(), 2);
  PLT_SetIconThemeUse(true);
}
