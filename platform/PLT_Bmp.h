// PLT_Bmp: our own reader of BMP files (24 and 32 bits, alpha kept), which checks every
// header field and size before use, so a damaged file gives an error and never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/PLT_Types.h"

// Largest width or height of a bitmap the layer makes (32768 x 32768 pixels).
constexpr int64_t PLT_kMaxDibSide = 32768;

// Bytes per row of a DIB: rows are padded to a multiple of 4 bytes (3 pixels of 24 bits
// take 9 bytes and a row of 12).
constexpr int64_t PLT_DibStride(int64_t width, int bitCount) { return ((width * bitCount + 31) / 32) * 4; }

// The pixels of a DIB as stored: blue, green, red (, alpha); rows bottom-up when height > 0.
struct PLT_DibPixels {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  std::vector<uint8_t> data;  // PLT_DibStride(width, bitCount) * |height| bytes
};

// Reads a BMP image from memory. False with ERROR_BAD_FORMAT for anything damaged or not
// supported (other depths, compression, sizes beyond the data).
bool PLT_ReadBmp(const uint8_t* data, size_t size, PLT_DibPixels* out);
// The same from a file; ERROR_FILE_NOT_FOUND when it cannot be read.
bool PLT_ReadBmpFile(const char16_t* path, PLT_DibPixels* out);
// A DIB section holding the pixels (ERROR_BAD_FORMAT when their size does not fit).
HBITMAP PLT_CreateDibFromPixels(const PLT_DibPixels& pixels);
