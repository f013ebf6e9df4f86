// Alpha bitmaps of the program's resources: a toolbar image and its disabled look, loaded
// by resource id (flag 0x100) as every widget that draws images loads them.
#include <gtest/gtest.h>

#include "gui/GOW_System.h"
#include "platform/PLT_Gdi.h"
#include "platform/PLT_Resources.h"

namespace {

TEST(ResourceBitmaps, AToolbarImageAndItsDisabledLookLoadByResourceId) {
  ASSERT_TRUE(GOW_System::Initialize());
  PLT_SetIconThemeUse(false);
  uint32_t normal = GOW_ALPHA_RESOURCE | GOW_ALPHA_PREMULTIPLY | GOW_ALPHA_TO_32BIT;
  HBITMAP image = GOW_System::LoadAlphaBitmap(normal, MAKEINTRESOURCE(905), 0);
  HBITMAP disabled = GOW_System::LoadAlphaBitmap(normal | GOW_ALPHA_DISABLED, MAKEINTRESOURCE(905), 0);
  ASSERT_NE(image, nullptr);
  ASSERT_NE(disabled, nullptr);
  BITMAP a;
  BITMAP b;
  GetObject(image, sizeof(a), &a);
  GetObject(disabled, sizeof(b), &b);
  EXPECT_EQ(a.bmWidth, 16);
  EXPECT_EQ(a.bmBitsPixel, 32);
  // The disabled look is grey: its colour channels agree where the image is blue.
  size_t at = size_t(a.bmWidthBytes) * 8 + 2 * 4;
  const auto* p = static_cast<const uint8_t*>(a.bmBits) + at;
  const auto* q = static_cast<const uint8_t*>(b.bmBits) + at;
  EXPECT_GT(p[0], p[2]);
  EXPECT_EQ(q[0], q[2]);
  EXPECT_EQ(GOW_System::LoadAlphaBitmap(normal, MAKEINTRESOURCE(4711), 0), nullptr);
  DeleteObject(image);
  DeleteObject(disabled);
  PLT_SetIconThemeUse(true);
  GOW_System::Shutdown();
}

}  // namespace
