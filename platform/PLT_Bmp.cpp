// PLT_Bmp: the BMP reader. The file's own size fields are never trusted: every offset
// and length is checked against the data actually read.
#include "platform/PLT_Bmp.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/DYX_Path.h"
#include "core/DYX_Text.h"

namespace {

// File header: "BM", file size (u32), two reserved u16, offset of the pixels (u32).
constexpr size_t kFileHeaderSize = 14;
// Info headers: 40 (BITMAPINFOHEADER), 52/56 (with masks), 108 (V4), 124 (V5).
constexpr uint32_t kInfoHeaderSize = 40;
// Largest file read whole (a 32768 x 32768 image of 32 bits is 4 GiB; 512 MiB is plenty).
constexpr long kMaxFileSize = 512L * 1024 * 1024;

bool Fail() {
  SetLastError(ERROR_BAD_FORMAT);
  return false;
}

// 32-bit pixels with bit-field masks are accepted only in the plain blue-green-red-alpha
// layout that the pixels are stored in anyway.
bool MasksArePlain(const uint8_t* masks) {
  return DYX_ReadLe32(masks) == 0x00FF0000u && DYX_ReadLe32(masks + 4) == 0x0000FF00u &&
         DYX_ReadLe32(masks + 8) == 0x000000FFu;
}

}  // namespace

bool PLT_ReadBmp(const uint8_t* data, size_t size, PLT_DibPixels* out) {
  if (!data || !out) return Fail();
  if (size < kFileHeaderSize + kInfoHeaderSize) return Fail();
  if (data[0] != 'B' || data[1] != 'M') return Fail();
  uint32_t pixelOffset = DYX_ReadLe32(data + 10);
  const uint8_t* info = data + kFileHeaderSize;
  uint32_t infoSize = DYX_ReadLe32(info);
  if (infoSize < kInfoHeaderSize || infoSize > size - kFileHeaderSize) return Fail();
  int32_t width = int32_t(DYX_ReadLe32(info + 4));
  int32_t height = int32_t(DYX_ReadLe32(info + 8));
  uint16_t planes = DYX_ReadLe16(info + 12);
  uint16_t bitCount = DYX_ReadLe16(info + 14);
  uint32_t compression = DYX_ReadLe32(info + 16);
  if (planes != 1 || (bitCount != 24 && bitCount != 32)) return Fail();
  if (width <= 0 || height == 0 || height == INT32_MIN) return Fail();
  int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
  if (width > PLT_kMaxDibSide || rows > PLT_kMaxDibSide) return Fail();
  if (compression == 3) {  // BI_BITFIELDS: masks follow a 40-byte header or lie inside a larger one
    if (bitCount != 32) return Fail();
    size_t masksAt = kFileHeaderSize + kInfoHeaderSize;
    if (masksAt + 12 > size) return Fail();
    if (!MasksArePlain(data + masksAt)) return Fail();
  } else if (compression != 0) {
    return Fail();
  }
  int64_t stride = PLT_DibStride(width, bitCount);
  int64_t bytes = stride * rows;
  // The pixels lie after both headers and wholly within the data.
  if (pixelOffset < kFileHeaderSize + infoSize) return Fail();
  if (uint64_t(pixelOffset) > size || uint64_t(bytes) > uint64_t(size) - pixelOffset) return Fail();
  out->width = width;
  out->height = height;
  out->bitCount = bitCount;
  out->data.assign(data + pixelOffset, data + pixelOffset + bytes);
  return true;
}

bool PLT_ReadBmpFile(const char16_t* path, PLT_DibPixels* out) {
  if (!path) return Fail();
  std::string name = DYX_ToUtf8(path);
  // Never waits on a named pipe: anything but a regular file is refused before it is read.
  int fd = DYX_OpenRegularFile(name.c_str());
  FILE* f = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!f) {
    if (fd >= 0) close(fd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
  }
  std::vector<uint8_t> bytes;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long length = ok ? std::ftell(f) : -1;
  ok = ok && length >= 0 && length <= kMaxFileSize && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    bytes.resize(size_t(length));
    ok = length == 0 || std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
  }
  std::fclose(f);
  if (!ok) return Fail();
  return PLT_ReadBmp(bytes.data(), bytes.size(), out);
}
