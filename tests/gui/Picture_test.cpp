// Pictures: their own size, centred or stretched drawing, and the bitmap released with
// the picture.
#include <gtest/gtest.h>

#include "core/DYX_Error.h"
#include "gui/GOW_Picture.h"
#include "gui/GOW_System.h"
#include "gui/GOW_DrawBitmap.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Resources.h"
#include "platform/PLT_Window.h"
#include "BitmapFiles.h"
#include "GuiTestProbe.h"

namespace {

constexpr uint32_t kBlue = 0xFF2040E0;

COLORREF PixelOf(HWND window, int x, int y) {
  PumpMessages();
  HBITMAP shot = PLT_TestCaptureWindow(window);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, shot);
  COLORREF c = GetPixel(dc, x, y);
  DeleteDC(dc);
  DeleteObject(shot);
  return c;
}

}  // namespace

using PictureTest = GuiFixture;

TEST_F(PictureTest, APictureShowsItsBitmapInItsOwnSizeCentredOrStretched) {
  BitmapFiles files;
  std::u16string logo = files.Write32("logo.bmp", 40, 20, kBlue, kBlue);
  GOW_Picture* own = new GOW_Picture();
  ASSERT_TRUE(own->InitWindow(myDialog, logo.c_str(), 10, 10, 0, 0, GOW_PICTURE_OWN_SIZE));
  EXPECT_EQ(own->myWidth, 40);
  EXPECT_EQ(own->myHeight, 20);
  EXPECT_FALSE(own->CanTakeFocus());

  GOW_Picture* centred = new GOW_Picture();
  ASSERT_TRUE(centred->InitWindow(myDialog, logo.c_str(), 10, 40, 100, 60, 0));
  GOW_Picture* stretched = new GOW_Picture();
  ASSERT_TRUE(stretched->InitWindow(myDialog, logo.c_str(), 120, 40, 100, 60, GOW_PICTURE_STRETCH));
  Start();
  EXPECT_EQ(PixelOf(centred->myWindow, 50, 30), RGB(0x20, 0x40, 0xE0));
  EXPECT_NE(PixelOf(centred->myWindow, 5, 5), RGB(0x20, 0x40, 0xE0));  // outside the 40 x 20 centre
  EXPECT_EQ(PixelOf(stretched->myWindow, 5, 5), RGB(0x20, 0x40, 0xE0));

  // The bitmap goes with the picture.
  HBITMAP bitmap = own->myBitmap;
  BITMAP info;
  EXPECT_EQ(GetObject(bitmap, sizeof(info), &info), int(sizeof(info)));
  delete own;
  EXPECT_EQ(GetObject(bitmap, sizeof(info), &info), 0);
}

TEST_F(PictureTest, AnImageThatCannotBeLoadedMakesNoPicture) {
  DYX_SetLastError(0);
  GOW_Picture* picture = new GOW_Picture();
  EXPECT_FALSE(picture->InitWindow(myDialog, u"/no/such/logo.bmp", 0, 0, 0, 0, GOW_PICTURE_OWN_SIZE));
  EXPECT_EQ(DYX_GetLastError(), uint32_t(GOW_ERR_BITMAP));
  delete picture;
}

TEST_F(PictureTest, TheAboutLogoComesFromTheResourcesInItsOwnSize) {
  PLT_SetIconThemeUse(false);
  GOW_Picture* logo = GOW_Picture::Create(myDialog, MAKEINTRESOURCE(102));
  ASSERT_NE(logo, nullptr);
  int width = 0, height = 0;
  ASSERT_TRUE(GOW_BitmapSize(logo->myBitmap, &width, &height));
  EXPECT_EQ(logo->myLeft, 10);
  EXPECT_EQ(logo->myTop, 10);
  EXPECT_EQ(logo->myWidth, width);
  EXPECT_EQ(logo->myHeight, height);
  EXPECT_GT(width, 0);
  PLT_SetIconThemeUse(true);
}
