// BMP files for the tests of widgets that load images (toolbars, pictures): written into a
// private temporary folder that goes with the object. Header only.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/DYX_Text.h"

class BitmapFiles {
 public:
  BitmapFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "gui-bitmaps-XXXXXX").string();
    if (mkdtemp(pattern.data())) myFolder = pattern;
    EXPECT_FALSE(myFolder.empty());
  }
  ~BitmapFiles() {
    std::error_code ignored;
    if (!myFolder.empty()) std::filesystem::remove_all(myFolder, ignored);
  }
  BitmapFiles(const BitmapFiles&) = delete;
  BitmapFiles& operator=(const BitmapFiles&) = delete;

  // A 32-bit image of one colour (0xAARRGGBB, alpha kept) with a one-pixel frame of
  // another, so that its edges are visible; returns its path as the toolkit takes it.
  std::u16string Write32(const char* name, int width, int height, uint32_t fill, uint32_t frame) {
    std::vector<uint8_t> file(54 + size_t(width) * size_t(height) * 4);
    file[0] = 'B';
    file[1] = 'M';
    DYX_WriteLe32(&file[2], uint32_t(file.size()));
    DYX_WriteLe32(&file[10], 54);
    DYX_WriteLe32(&file[14], 40);
    DYX_WriteLe32(&file[18], uint32_t(width));
    DYX_WriteLe32(&file[22], uint32_t(height));
    DYX_WriteLe16(&file[26], 1);
    DYX_WriteLe16(&file[28], 32);
    DYX_WriteLe32(&file[34], uint32_t(file.size() - 54));
    uint8_t* p = file.data() + 54;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x, p += 4) {
        bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
        DYX_WriteLe32(p, edge ? frame : fill);
      }
    }
    std::string path = myFolder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr) << path;
    if (f) {
      std::fwrite(file.data(), 1, file.size(), f);
      std::fclose(f);
    }
    return DYX_FromUtf8(path.c_str());
  }
  const std::string& Folder() const { return myFolder; }

 private:
  std::string myFolder;
};
