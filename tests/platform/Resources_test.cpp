// The program's resources: bitmaps by id as DIB sections of their own size or the size
// asked for, icons by id and the system's icons drawn sharp, raw data by id, and clear
// failures for unknown ids and a missing folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/PLT_Gdi.h"
#include "platform/PLT_Resources.h"
#include "tests/core/NamedPipe.h"

namespace {

class ResourcesTest : public testing::Test {
 protected:
  void SetUp() override { PLT_SetIconThemeUse(false); }
  void TearDown() override {
    PLT_SetIconThemeUse(true);
    PLT_SetResourceFolder(nullptr);
  }
};

struct Pixel {
  int b, g, r, a;
};

Pixel PixelAt(const DIBSECTION& dib, int x, int row) {
  // Row 0 of a bottom-up DIB is the image's last row.
  int memoryRow = dib.dsBmih.biHeight > 0 ? dib.dsBm.bmHeight - 1 - row : row;
  const auto* p = static_cast<const uint8_t*>(dib.dsBm.bmBits) + size_t(memoryRow) * size_t(dib.dsBm.bmWidthBytes) +
                  size_t(x) * 4;
  return Pixel{p[0], p[1], p[2], p[3]};
}

TEST_F(ResourcesTest, BitmapsAre32BitDibSectionsOfTheirOwnOrTheAskedSize) {
  struct Case {
    uintptr_t id;
    int cx, cy;
    int width, height;
  };
  const Case kCases[] = {{905, 0, 0, 16, 16}, {904, 32, 32, 32, 32}, {140, 0, 0, 8, 8},
                         {200, 0, 0, 48, 48}, {102, 0, 0, 360, 72}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    HBITMAP bitmap = PLT_AsBitmap(LoadImage(nullptr, MAKEINTRESOURCE(c.id), IMAGE_BITMAP, c.cx, c.cy, LR_CREATEDIBSECTION));
    ASSERT_NE(bitmap, nullptr);
    DIBSECTION dib;
    ASSERT_EQ(GetObject(bitmap, sizeof(dib), &dib), int(sizeof(dib)));
    EXPECT_EQ(dib.dsBm.bmWidth, c.width);
    EXPECT_EQ(dib.dsBm.bmHeight, c.height);
    EXPECT_EQ(dib.dsBm.bmBitsPixel, 32);
    DeleteObject(bitmap);
  }
  // The disk: transparent in its corner beyond the cut, opaque blue in its body.
  HBITMAP save = PLT_AsBitmap(LoadImage(nullptr, MAKEINTRESOURCE(905), IMAGE_BITMAP, 0, 0, 0));
  DIBSECTION dib;
  GetObject(save, sizeof(dib), &dib);
  EXPECT_EQ(PixelAt(dib, 15, 0).a, 0);
  Pixel body = PixelAt(dib, 2, 7);
  EXPECT_EQ(body.a, 255);
  EXPECT_GT(body.b, body.r);
  DeleteObject(save);
}

TEST_F(ResourcesTest, UnknownIdsWrongKindsAndAMissingFolderFailClearly) {
  SetLastError(0);
  EXPECT_EQ(LoadImage(nullptr, MAKEINTRESOURCE(4711), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(LoadImage(nullptr, MAKEINTRESOURCE(103), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(905), u"DATA"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  char folder[] = "/tmp/plt-resources-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::u16string empty;
  for (const char* p = folder; *p; ++p) empty += char16_t(*p);
  PLT_SetResourceFolder(empty.c_str());
  EXPECT_EQ(LoadImage(nullptr, MAKEINTRESOURCE(905), IMAGE_BITMAP, 0, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_DATA_NOT_FOUND);
  EXPECT_EQ(FindResource(nullptr, MAKEINTRESOURCE(103), RT_RCDATA), nullptr);
  rmdir(folder);
}

// Resource files that are named pipes are refused at once: opening one for reading would
// wait for a writer forever.
TEST_F(ResourcesTest, NamedPipesInTheResourceFolderAreRefusedWithoutWaiting) {
  char folder[] = "/tmp/plt-resources-pipe-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::u16string wide;
  for (const char* p = folder; *p; ++p) wide += char16_t(*p);
  PLT_SetResourceFolder(wide.c_str());
  struct Case {
    const char* file;
    bool (*refused)();
  };
  const Case kCases[] = {
      {"save.svg", [] { return LoadImage(nullptr, MAKEINTRESOURCE(905), IMAGE_BITMAP, 0, 0, 0) == nullptr; }},
      {"logo.gif", [] { return FindResource(nullptr, MAKEINTRESOURCE(103), u"DATA") == nullptr; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    std::string path = std::string(folder) + "/" + c.file;
    ASSERT_TRUE(namedpipe::Make(path));
    bool refused = false;
    EXPECT_FALSE(namedpipe::WaitedOnPipe(path, [&] { refused = c.refused(); })) << "waited for a writer";
    EXPECT_TRUE(refused);
    unlink(path.c_str());
  }
  rmdir(folder);
}

TEST_F(ResourcesTest, TheLogoDataIsAGifImage) {
  HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(103), u"DATA");
  ASSERT_NE(found, nullptr);
  HGLOBAL loaded = LoadResource(nullptr, found);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  ASSERT_NE(bytes, nullptr);
  ASSERT_GT(SizeofResource(nullptr, found), 6u);
  EXPECT_EQ(std::string(bytes, 6), "GIF89a");
}

TEST_F(ResourcesTest, IconsAreSharedAndDrawSharpAtTheirSize) {
  HICON warning = LoadIcon(nullptr, IDI_WARNING);
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(LoadIcon(nullptr, IDI_WARNING), warning);
  EXPECT_NE(LoadIcon(nullptr, IDI_ERROR), warning);
  EXPECT_TRUE(DestroyIcon(warning));  // shared: still there
  HICON program = LoadIcon(reinterpret_cast<HINSTANCE>(1), 101);
  ASSERT_NE(program, nullptr);
  // A warning sign of 16 x 16 on white: yellow inside, untouched outside the triangle.
  BITMAPINFO info;
  info.bmiHeader.biWidth = 16;
  info.bmiHeader.biHeight = -16;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  std::memset(bits, 0xFF, 16 * 16 * 4);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, target);
  ASSERT_TRUE(DrawIconEx(dc, 0, 0, warning, 16, 16, 0, nullptr, DI_NORMAL));
  COLORREF inside = GetPixel(dc, 5, 13);
  COLORREF corner = GetPixel(dc, 0, 0);
  EXPECT_EQ(corner, RGB(255, 255, 255));
  EXPECT_GT(GetRValue(inside), 200);
  EXPECT_LT(GetBValue(inside), 120);
  DeleteDC(dc);
  DeleteObject(target);
  HICON sized = static_cast<HICON>(static_cast<void*>(LoadImage(reinterpret_cast<HINSTANCE>(1), MAKEINTRESOURCE(101), IMAGE_ICON, 24, 24, 0)));
  ASSERT_NE(sized, nullptr);
  EXPECT_TRUE(DestroyIcon(sized));
  EXPECT_FALSE(DestroyIcon(sized));
}

}  // namespace
