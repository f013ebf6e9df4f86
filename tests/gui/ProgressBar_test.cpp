// The progress bar: the wrapped control at its place, driven by its own messages, taking
// neither the focus nor the mouse.
#include <gtest/gtest.h>

#include "gui/GOW_ProgressBar.h"
#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Progress.h"
#include "platform/PLT_Window.h"
#include "GuiTestProbe.h"

using ProgressBarTest = GuiFixture;

TEST_F(ProgressBarTest, TheBarShowsThePositionItsOwnerSets) {
  GOW_ProgressBar* bar = GOW_ProgressBar::Create(myDialog);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->myLeft, 10);
  EXPECT_EQ(bar->myTop, 30);
  EXPECT_EQ(bar->myWidth, 355);
  EXPECT_EQ(bar->myHeight, 15);
  EXPECT_FALSE(bar->CanTakeFocus());
  SendMessage(bar->myWindow, PBM_SETRANGE32, 0, 100);
  bar->myMaximum = 100;
  SendMessage(bar->myWindow, PBM_SETPOS, 25, 0);
  bar->myPosition = 25;
  EXPECT_EQ(SendMessage(bar->myWindow, PBM_GETPOS, 0, 0), 25);
  Start();
  // The mouse over it is the toolkit's (queued, handed to nobody): nothing breaks.
  PLT_TestMouse(bar->myWindow, PLT_TEST_LEFT_DOWN, 5, 5);
  PLT_TestMouse(bar->myWindow, PLT_TEST_LEFT_UP, 5, 5);
  Tick();
  PumpMessages();
  HBITMAP shot = PLT_TestCaptureWindow(bar->myWindow);
  ASSERT_NE(shot, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, shot);
  // A quarter is filled: the done part and the rest look different.
  EXPECT_NE(GetPixel(dc, 355 / 8, 7), GetPixel(dc, 355 * 7 / 8, 7));
  DeleteDC(dc);
  DeleteObject(shot);
  delete bar;
}
