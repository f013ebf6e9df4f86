// BmpFile: the bytes of a BMP file of given stored pixel rows, and writing them, for the
// toolkit's tests and the widget gallery's images. Header only, free of GoogleTest.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/DYX_Text.h"

// A BMP file of the stored rows (bottom-up, each already padded to a multiple of 4 bytes).
inline std::vector<uint8_t> BmpFileBytes(int width, int height, int bitCount, const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> file(54 + rows.size());
  file[0] = 'B';
  file[1] = 'M';
  DYX_WriteLe32(&file[2], uint32_t(file.size()));
  DYX_WriteLe32(&file[10], 54);
  DYX_WriteLe32(&file[14], 40);
  DYX_WriteLe32(&file[18], uint32_t(width));
  DYX_WriteLe32(&file[22], uint32_t(height));
  DYX_WriteLe16(&file[26], 1);
  DYX_WriteLe16(&file[28], uint16_t(bitCount));
  DYX_WriteLe32(&file[34], uint32_t(rows.size()));
  std::copy(rows.begin(), rows.end(), file.begin() + 54);
  return file;
}

// The rows of a 32-bit image from top-down pixels 0xAARRGGBB.
inline std::vector<uint8_t> BmpRows32(int width, int height, const std::vector<uint32_t>& topDown) {
  std::vector<uint8_t> rows(size_t(width) * size_t(height) * 4);
  uint8_t* p = rows.data();
  for (int y = height - 1; y >= 0; --y) {
    for (int x = 0; x < width; ++x, p += 4) DYX_WriteLe32(p, topDown[size_t(y) * size_t(width) + size_t(x)]);
  }
  return rows;
}

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
