// The BMP reader: small files built here, read back byte for byte (alpha kept), and
// damaged files refused without a crash.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/DYX_Text.h"
#include "platform/PLT_Bmp.h"
#include "platform/PLT_Gdi.h"
#include "tests/core/NamedPipe.h"

namespace {

// Offsets of the fields the damage cases change.
constexpr size_t kMagic = 0;
constexpr size_t kPixelOffset = 10;
constexpr size_t kInfoSize = 14;
constexpr size_t kWidth = 18;
constexpr size_t kHeight = 22;
constexpr size_t kPlanes = 26;
constexpr size_t kBitCount = 28;
constexpr size_t kCompression = 30;

// A BMP file: 14-byte file header, 40-byte info header, optional masks, then the rows.
std::vector<uint8_t> MakeBmp(int width, int height, int bitCount, const std::vector<uint8_t>& rows,
                             const std::vector<uint32_t>& masks = {}) {
  size_t headers = 14 + 40 + masks.size() * 4;
  std::vector<uint8_t> f(headers + rows.size(), 0);
  f[0] = 'B';
  f[1] = 'M';
  DYX_WriteLe32(&f[2], uint32_t(f.size()));
  DYX_WriteLe32(&f[kPixelOffset], uint32_t(headers));
  DYX_WriteLe32(&f[kInfoSize], 40);
  DYX_WriteLe32(&f[kWidth], uint32_t(width));
  DYX_WriteLe32(&f[kHeight], uint32_t(height));
  DYX_WriteLe16(&f[kPlanes], 1);
  DYX_WriteLe16(&f[kBitCount], uint16_t(bitCount));
  DYX_WriteLe32(&f[kCompression], masks.empty() ? 0 : 3);
  DYX_WriteLe32(&f[34], uint32_t(rows.size()));
  for (size_t i = 0; i < masks.size(); ++i) DYX_WriteLe32(&f[54 + 4 * i], masks[i]);
  std::copy(rows.begin(), rows.end(), f.begin() + long(headers));
  return f;
}

// 3 x 2 pixels of 24 bits: 9 bytes of pixels and 3 of padding per row.
const std::vector<uint8_t> kRows24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
// 2 x 2 pixels of 32 bits with varied alpha.
const std::vector<uint8_t> kRows32 = {10, 20, 30, 0, 40, 50, 60, 128, 70, 80, 90, 255, 1, 1, 1, 1};

TEST(BmpReader, ReadsPixelsAndAlphaByteForByte) {
  struct Case {
    const char* name;
    int width, height, bitCount;
    const std::vector<uint8_t>* rows;
    std::vector<uint32_t> masks;
  };
  const Case kCases[] = {
      {"24-bit bottom-up", 3, 2, 24, &kRows24, {}},
      {"24-bit top-down", 3, -2, 24, &kRows24, {}},
      {"32-bit with alpha", 2, 2, 32, &kRows32, {}},
      {"32-bit bit fields", 2, 2, 32, &kRows32, {0x00FF0000u, 0x0000FF00u, 0x000000FFu}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = MakeBmp(c.width, c.height, c.bitCount, *c.rows, c.masks);
    PLT_DibPixels px;
    ASSERT_TRUE(PLT_ReadBmp(file.data(), file.size(), &px));
    EXPECT_EQ(px.width, c.width);
    EXPECT_EQ(px.height, c.height);
    EXPECT_EQ(px.bitCount, c.bitCount);
    EXPECT_EQ(px.data, *c.rows);
    HBITMAP bmp = PLT_CreateDibFromPixels(px);
    ASSERT_NE(bmp, nullptr);
    DIBSECTION ds;
    ASSERT_EQ(GetObject(bmp, sizeof(ds), &ds), int(sizeof(ds)));
    EXPECT_EQ(ds.dsBmih.biHeight, c.height);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(ds.dsBm.bmBits),
                                   static_cast<uint8_t*>(ds.dsBm.bmBits) + c.rows->size()),
              *c.rows);
    DeleteObject(bmp);
  }
}

TEST(BmpReader, LoadImageReadsAFileIntoADibSection) {
  char folder[] = "/tmp/plt_bmp_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/alpha.bmp";
  std::vector<uint8_t> file = MakeBmp(2, 2, 32, kRows32);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);
  std::u16string wide = DYX_FromUtf8(path.c_str());
  HBITMAP bmp = PLT_AsBitmap(LoadImage(nullptr, wide.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  ASSERT_NE(bmp, nullptr);
  BITMAP bm;
  ASSERT_EQ(GetObject(bmp, sizeof(bm), &bm), int(sizeof(bm)));
  EXPECT_EQ(bm.bmBitsPixel, 32);
  // The alpha bytes survive (a general image loader would drop them).
  EXPECT_EQ(static_cast<uint8_t*>(bm.bmBits)[7], 128);
  DeleteObject(bmp);
  std::remove(path.c_str());
  std::u16string missing = DYX_FromUtf8((std::string(folder) + "/none.bmp").c_str());
  EXPECT_EQ(LoadImage(nullptr, missing.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  rmdir(folder);
}

// A bitmap file that is a named pipe is refused at once: opening it for reading would wait
// for a writer forever.
TEST(BmpReader, ANamedPipeIsRefusedWithoutWaiting) {
  char folder[] = "/tmp/plt_bmp_pipe_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string path = std::string(folder) + "/logo.bmp";
  ASSERT_TRUE(namedpipe::Make(path));
  bool read = true;
  PLT_DibPixels pixels;
  EXPECT_FALSE(namedpipe::WaitedOnPipe(path, [&] { read = PLT_ReadBmpFile(DYX_FromUtf8(path.c_str()).c_str(), &pixels); }))
      << "waited for a writer";
  EXPECT_FALSE(read);
  unlink(path.c_str());
  rmdir(folder);
}

TEST(BmpReader, DamagedHeadersAreRefused) {
  struct Case {
    const char* name;
    size_t offset;
    int bytes;  // 2 or 4
    uint32_t value;
  };
  const Case kCases[] = {
      {"wrong magic", kMagic, 2, 0x4142},
      {"8 bits per pixel", kBitCount, 2, 8},
      {"16 bits per pixel", kBitCount, 2, 16},
      {"no planes", kPlanes, 2, 0},
      {"run-length compression", kCompression, 4, 1},
      {"bit fields on 24 bits", kCompression, 4, 3},
      {"zero width", kWidth, 4, 0},
      {"negative width", kWidth, 4, 0xFFFFFFFFu},
      {"zero height", kHeight, 4, 0},
      {"most negative height", kHeight, 4, 0x80000000u},
      {"width beyond any data", kWidth, 4, 0x7FFFFFFFu},
      {"height beyond the data", kHeight, 4, 3},
      {"core header", kInfoSize, 4, 12},
      {"info header past the end", kInfoSize, 4, 0x10000},
      {"pixels inside the headers", kPixelOffset, 4, 20},
      {"pixels past the end", kPixelOffset, 4, 0xFFFFFFF0u},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = MakeBmp(3, 2, 24, kRows24);
    if (c.bytes == 2) DYX_WriteLe16(&file[c.offset], uint16_t(c.value));
    else DYX_WriteLe32(&file[c.offset], c.value);
    SetLastError(0);
    PLT_DibPixels px;
    EXPECT_FALSE(PLT_ReadBmp(file.data(), file.size(), &px));
    EXPECT_EQ(GetLastError(), ERROR_BAD_FORMAT);
  }
  // Bit fields in another channel order are not what the pixels are taken as.
  std::vector<uint8_t> swapped = MakeBmp(2, 2, 32, kRows32, {0x000000FFu, 0x0000FF00u, 0x00FF0000u});
  PLT_DibPixels px;
  EXPECT_FALSE(PLT_ReadBmp(swapped.data(), swapped.size(), &px));
}

TEST(BmpReader, EveryTruncationAndEverySingleByteDamageIsSafe) {
  std::vector<uint8_t> file = MakeBmp(3, 2, 24, kRows24);
  for (size_t length = 0; length < file.size(); ++length) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> cut(file.begin(), file.begin() + long(length));
    PLT_DibPixels px;
    EXPECT_FALSE(PLT_ReadBmp(cut.data(), cut.size(), &px));
  }
  // Any byte set to any of a few values: accepted or refused, never out of bounds
  // (the sanitizers of the debug build watch every read).
  for (size_t i = 0; i < file.size(); ++i) {
    for (uint8_t v : {uint8_t(0), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xFF)}) {
      std::vector<uint8_t> damaged = file;
      damaged[i] = v;
      PLT_DibPixels px;
      if (PLT_ReadBmp(damaged.data(), damaged.size(), &px)) {
        EXPECT_EQ(int64_t(px.data.size()), PLT_DibStride(px.width, px.bitCount) * std::abs(px.height));
      }
    }
  }
}

}  // namespace
